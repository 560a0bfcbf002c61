/*
 * Builds scenes, templates and data assets from JSON documents. ContentPreparation can read a
 * document and those it names ahead of time into PreparedFiles; SceneLoader takes documents from
 * there and reads the ones not yet present. Scenes and templates are built in three passes:
 * CreateTree makes the objects and lists their field values as pending, ApplyObjectFields writes
 * those values through ApplyValue, and ValidateTree asks the components for problems. The order
 * matters because a field may refer to an object that comes later in the document. Templates are
 * built once into a library scene and cloned from there, and the first error stops the build with
 * a message naming file, object and field.
 */
#include "platform/scene/scene_loader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include "platform/core/scene.h"
#include "platform/input/input.h"
#include "platform/scene/scene_host.h"
#include "platform/scene/scene_manager.h"
#include "platform/scene/type_registry.h"

namespace pitlane::platform {

using nlohmann::json;

namespace {

// The link check comes before the read, so a path that leads outside the content folder is never
// opened here.
Result<json> ReadJson(const std::filesystem::path& root, const std::string& relativePath) {
  if (!IsInsideContent(root, root / relativePath))
    return Error{relativePath + ": a link that leads out of the content folder"};
  Result<std::string> text = ReadContentFile(root / relativePath, relativePath);
  if (!text) return text.error();
  return ParseContentJson(*text, relativePath);
}

// Every template and asset a document names, so they can be read ahead too.
void CollectNames(const json& value, std::vector<std::string>& templates,
                  std::vector<std::string>& assets) {
  if (value.is_object()) {
    for (const auto& [key, inner] : value.items()) {
      if (key == "template" && inner.is_string()) templates.push_back(inner.get<std::string>());
      if (key == "asset" && inner.is_string()) assets.push_back(inner.get<std::string>());
      CollectNames(inner, templates, assets);
    }
  } else if (value.is_array()) {
    for (const auto& inner : value) CollectNames(inner, templates, assets);
  }
}

// The resulting text, such as "templates/Car.json", is also the key under which PreparedFiles
// holds the document. Reading ahead and Document must build it the same way, or files would be
// read twice.
std::string TemplatePath(std::string_view name) {
  return "templates/" + std::string(name) + ".json";
}
std::string AssetPath(std::string_view name) {
  return "data/" + std::string(name) + ".json";
}

// The length must match exactly, so callers can index up to size - 1 without a further check.
bool IsNumberArray(const json& value, std::size_t size) {
  if (!value.is_array() || value.size() != size) return false;
  for (const auto& element : value)
    if (!IsContentFloat(element)) return false;
  return true;
}

// Numbers are taken as they are, without clamping; three of them get an alpha of 1. In a text each
// pair of hex digits is one channel: "#FF8000" gives 255, 128, 0 and the preset alpha 255, so (1,
// 0.502, 0, 1). The messages name no field, since ApplyValue adds it.
Result<Color> ParseColor(const json& value) {
  if (IsNumberArray(value, 4))
    return Color(value[0].get<float>(), value[1].get<float>(), value[2].get<float>(),
                 value[3].get<float>());
  if (IsNumberArray(value, 3))
    return Color(value[0].get<float>(), value[1].get<float>(), value[2].get<float>(), 1.0f);
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    if ((text.size() == 7 || text.size() == 9) && text[0] == '#') {
      unsigned bytes[4] = {0, 0, 0, 255};
      for (std::size_t i = 0; i * 2 + 1 < text.size(); ++i) {
        const char* begin = text.data() + 1 + i * 2;
        // from_chars stops at the first character that is no hex digit, so a pair like "1G" ends
        // one short and is refused.
        if (std::from_chars(begin, begin + 2, bytes[i], 16).ptr != begin + 2)
          return Error{"is not a colour"};
      }
      return Color(bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f, bytes[3] / 255.0f);
    }
  }
  return Error{"expects a colour: [r, g, b, a] or \"#RRGGBBAA\""};
}

std::string Describe(const json& value) {
  return DescribeContentValue(value);
}

// Plain values, shared by single fields and lists. Each returns false when the value does not
// have the type, and names what it expects.
bool Read(const json& value, bool& out) {
  if (!value.is_boolean()) return false;
  out = value.get<bool>();
  return true;
}
// A value written with a fraction, even 3.0, is not an integer to the JSON library and is refused.
// On failure out keeps its old value, as in the other overloads.
bool Read(const json& value, int& out) {
  // A number above the signed range is kept unsigned; reading it signed would wrap it.
  if (value.is_number_unsigned()) {
    // 3000000000 is refused here, and 18446744073709551615 would have passed as -1 if read as
    // signed.
    if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT32_MAX)) return false;
  } else if (!value.is_number_integer() || value.get<std::int64_t>() < INT32_MIN ||
             value.get<std::int64_t>() > INT32_MAX) {
    return false;
  }
  out = value.get<int>();
  return true;
}
bool Read(const json& value, float& out) {
  if (!IsContentFloat(value)) return false;
  out = value.get<float>();
  return true;
}
bool Read(const json& value, std::string& out) {
  if (!value.is_string()) return false;
  out = value.get<std::string>();
  return true;
}
bool Read(const json& value, Vec2& out) {
  if (!IsNumberArray(value, 2)) return false;
  out = Vec2(value[0].get<float>(), value[1].get<float>());
  return true;
}
bool Read(const json& value, Vec3& out) {
  if (!IsNumberArray(value, 3)) return false;
  out = Vec3(value[0].get<float>(), value[1].get<float>(), value[2].get<float>());
  return true;
}

// The pointer only selects the overload and is never read, which lets ApplyValue pass a null
// pointer to get the wording for a list's element type.
const char* Expected(const bool*) {
  return "true or false";
}
const char* Expected(const int*) {
  return "a whole number";
}
const char* Expected(const float*) {
  return "a number";
}
const char* Expected(const std::string*) {
  return "a text";
}
const char* Expected(const Vec2*) {
  return "[x, y]";
}
const char* Expected(const Vec3*) {
  return "[x, y, z]";
}

// Tells ApplyValue at compile time whether a field is a pointer to a vector, so one branch serves
// lists of every readable element type.
template <class T>
struct IsList : std::false_type {};
template <class E>
struct IsList<std::vector<E>*> : std::true_type {};

}  // namespace

// Failure is not returned: the loop ends the same way when all is read and when a file fails, and
// files.error tells the two apart. The callback runs after each file that was read, not after the
// failing one.
void PrepareContent(const std::filesystem::path& root, const std::string& relativePath,
                    PreparedFiles& files, const std::function<void(int, int)>& onFile) {
  ContentPreparation preparation(root, relativePath);
  while (preparation.Step(files))
    if (onFile) onFile(preparation.done(), preparation.known());
}

// The first path is also marked as seen, so a document that names it again does not queue it
// twice.
ContentPreparation::ContentPreparation(std::filesystem::path root, const std::string& relativePath)
    : root_(std::move(root)), queue_{relativePath}, seen_{relativePath} {}

// Reads one document per call, breadth first, so a caller can do other work in between. False
// means finished or failed.
bool ContentPreparation::Step(PreparedFiles& files) {
  if (next_ >= queue_.size() || !files.error.empty()) return false;
  const std::string& path = queue_[next_];
  Result<json> document = ReadJson(root_, path);
  if (!document) {
    files.error = document.error().message;
    // Moves to the end of the queue so that later calls have nothing left to read.
    next_ = queue_.size();
    return false;
  }
  std::vector<std::string> templates;
  std::vector<std::string> assets;
  // The names must be collected before the document is moved into files.documents. path refers
  // into queue_, so its last use also comes before enqueue makes the queue grow.
  CollectNames(*document, templates, assets);
  files.documents.emplace(path, std::move(*document));
  auto enqueue = [&](const std::string& name, std::string named) {
    // Unsafe names are reported where they are used, with the field that holds them.
    if (IsSafeContentName(name) && seen_.insert(named).second) queue_.push_back(std::move(named));
  };
  for (const auto& name : templates) enqueue(name, TemplatePath(name));
  for (const auto& name : assets) enqueue(name, AssetPath(name));
  ++next_;
  return true;
}

// --- Building -------------------------------------------------------------------------------

struct SceneLoader::Place {
  std::string file;
  std::string objectPath;                 // "Canvas/Button_Play"
  const std::vector<GameObject*>* roots;  // where reference paths start

  std::string At(const std::string& what) const {
    return file + ": object \"" + objectPath + "\": " + what;
  }
};

// Field values set aside by CreateTree until all objects exist. fields points into the parsed
// document, not to a copy, so that document has to stay in files_ until the list is worked off.
struct SceneLoader::PendingFields {
  Object* target;
  const json* fields;
  Place place;
};

SceneLoader::SceneLoader(SceneHost& host, SceneManager& manager, PreparedFiles& files)
    : host_(host), manager_(manager), files_(files) {}

// Documents read ahead are found at once; others are read now and kept for the next request. A
// failed read is not remembered, so asking again reads again. The pointer leads into
// files_.documents.
Result<const json*> SceneLoader::Document(const std::string& relativePath) {
  auto it = files_.documents.find(relativePath);
  if (it == files_.documents.end()) {
    Result<json> document = ReadJson(manager_.contentRoot(), relativePath);
    if (!document) return document.error();
    it = files_.documents.emplace(relativePath, std::move(*document)).first;
  }
  return &it->second;
}

namespace {

// A key outside this set fails the load, which catches misspelt fields. A new key handled in
// CreateTree must be added here too. Template files are held to the same set, since their top
// level is one object.
const std::set<std::string, std::less<>> kObjectKeys = {
    "name",  "tag",        "layer",    "active",   "position", "rotation",
    "scale", "components", "children", "template", "set"};

// An absent key succeeds and leaves out alone, so the caller's starting value stands.
Status ReadVec3(const json& node, const char* key, Vec3& out, const std::string& where) {
  if (!node.contains(key)) return Ok{};
  if (!IsNumberArray(node[key], 3))
    return Error{where + "field \"" + key + "\": expects [x, y, z], got " + Describe(node[key])};
  out = Vec3(node[key][0].get<float>(), node[key][1].get<float>(), node[key][2].get<float>());
  return Ok{};
}

// The object and everything below it.
std::size_t CountObjects(const GameObject& root) {
  std::size_t count = 0;
  std::vector<const GameObject*> open{&root};
  while (!open.empty()) {
    const GameObject* object = open.back();
    open.pop_back();
    ++count;
    for (const GameObject* child : object->transform().children()) open.push_back(child);
  }
  return count;
}

// Asks every component of the tree whether its authored set-up can run.
Status ValidateTree(const GameObject& object, const std::string& file) {
  for (const auto& component : object.components())
    if (std::string problem = component->Validate(); !problem.empty())
      return Error{file + ": object \"" + object.Path() +
                   "\": " + std::string(component->TypeName()) + ": " + problem};
  for (const GameObject* child : object.transform().children())
    if (Status s = ValidateTree(*child, file); !s) return s;
  return Ok{};
}

}  // namespace

// Makes one object and, by recursion, its children. Component fields are only added to pending,
// not written. created is set at the very end, so after an error the caller's pointer is unchanged
// even if objects were already made.
Status SceneLoader::CreateTree(const json& node, Scene& scene, GameObject* parent, Place place,
                               std::vector<PendingFields>& pending, GameObject*& created) {
  if (!node.is_object()) return Error{place.At("expects an object, got " + Describe(node))};
  for (const auto& [key, value] : node.items())
    if (!kObjectKeys.contains(key)) return Error{place.At("unknown field \"" + key + "\"")};

  GameObject* object = nullptr;
  if (node.contains("template")) {
    const json& name = node["template"];
    if (!name.is_string() || !IsSafeContentName(name.get<std::string>()))
      return Error{place.At("field \"template\": not a template name: " + Describe(name))};
    Result<GameObject*> original = BuildTemplate(name.get<std::string>());
    if (!original) return original.error();
    // Counted after BuildTemplate, because a first build runs CreateTree too and raises the same
    // objectsMade_.
    const std::size_t copies = CountObjects(**original);
    // Compared with what is left rather than by adding, so a huge count cannot overflow. The
    // subtraction does not wrap because both branches check the limit before they raise
    // objectsMade_.
    if (copies > kMaxObjectsPerScene - objectsMade_)
      return Error{place.At("field \"template\": " + Describe(name) + " takes the scene past " +
                            std::to_string(kMaxObjectsPerScene) + " objects")};
    objectsMade_ += copies;
    object = host_.CloneInto(**original, scene, parent);
  } else {
    if (objectsMade_ >= kMaxObjectsPerScene)
      return Error{
          place.At("the scene has more than " + std::to_string(kMaxObjectsPerScene) + " objects")};
    ++objectsMade_;
    object = scene.CreateObject("GameObject", parent);
  }

  // The object has no path yet, so messages about its name use the place handed in: "objects[2]"
  // for a root, the parent's path for a child.
  const std::string here = place.At("");
  if (node.contains("name")) {
    if (!node["name"].is_string()) return Error{here + "field \"name\": expects a text"};
    object->SetName(node["name"].get<std::string>());
  } else if (!node.contains("template")) {
    // Only a plain object must have a name; a template copy without one keeps the name it came
    // with.
    return Error{here + "field \"name\": missing"};
  }
  // From here on messages and the children use the object's real path, so the name has to be
  // settled first.
  place.objectPath = parent != nullptr ? parent->Path() + "/" + object->name() : object->name();
  const std::string where = place.At("");
  if (node.contains("tag")) {
    if (!node["tag"].is_string()) return Error{where + "field \"tag\": expects a text"};
    object->SetTag(node["tag"].get<std::string>());
  }
  if (node.contains("layer")) {
    const json& layer = node["layer"];
    int number = -1;
    // The range matches the 32 bits of a layer mask, which ApplyValue sets with 1u << number.
    if (!Read(layer, number) || number < 0 || number > 31)
      return Error{where + "field \"layer\": expects a layer number 0..31, got " + Describe(layer)};
    object->SetLayer(number);
  }
  // Starts from the present values, so a template copy keeps its own placement for each key the
  // node leaves out.
  Vec3 position = object->transform().localPosition();
  Vec3 rotation = object->transform().localEulerAngles();
  Vec3 scale = object->transform().localScale();
  if (Status s = ReadVec3(node, "position", position, where); !s) return s;
  if (Status s = ReadVec3(node, "rotation", rotation, where); !s) return s;
  if (Status s = ReadVec3(node, "scale", scale, where); !s) return s;
  object->transform().SetLocalPosition(position);
  // Written only when given, so a template's rotation is not turned into Euler angles and back for
  // nothing.
  if (node.contains("rotation")) object->transform().SetLocalEulerAngles(rotation);
  object->transform().SetLocalScale(scale);

  if (node.contains("components")) {
    const json& components = node["components"];
    if (!components.is_array()) return Error{where + "field \"components\": expects a list"};
    for (std::size_t i = 0; i < components.size(); ++i) {
      const json& entry = components[i];
      const std::string at = where + "components[" + std::to_string(i) + "]";
      if (!entry.is_object() || !entry.contains("type") || !entry["type"].is_string())
        return Error{at + ": field \"type\": missing"};
      const std::string type = entry["type"].get<std::string>();
      std::unique_ptr<Component> component = host_.types().CreateComponent(type);
      if (!component)
        return Error{at + ": field \"type\": unknown component type \"" + type + "\""};
      if (entry.contains("enabled")) {
        if (!entry["enabled"].is_boolean())
          return Error{at + ": field \"enabled\": expects true or false"};
        component->enabled = entry["enabled"].get<bool>();
      }
      // Ownership passes to the object; the returned pointer is what the pending entry uses.
      Component* added = object->AddComponent(std::move(component));
      pending.push_back({added, &entry, place});
    }
  }
  // Handled after "components" and before "children": it can change components just added, and
  // since its values are queued later they win. Child paths reach what the template brought along,
  // not the children this node lists, which do not exist yet.
  if (node.contains("set")) {
    const json& overrides = node["set"];
    if (!overrides.is_object()) return Error{where + "field \"set\": expects an object"};
    for (const auto& [key, fields] : overrides.items()) {
      // "Type" names a component of this object, "Child/Path:Type" one further down.
      const std::size_t colon = key.rfind(':');
      // "Door/Handle:Light" splits at its last colon into the child path "Door/Handle" and the
      // type "Light"; without a colon the object itself is the holder.
      GameObject* holder = object;
      std::string type = key;
      if (colon != std::string::npos) {
        holder = object->transform().Find(key.substr(0, colon));
        type = key.substr(colon + 1);
        if (holder == nullptr)
          return Error{where + "field \"set\": no child \"" + key.substr(0, colon) + "\""};
      }
      Component* component = holder->GetComponent(type);
      if (component == nullptr)
        return Error{where + "field \"set\": no component " + type + " on \"" + holder->name() +
                     "\""};
      // Messages about these fields should name the holder, while references still start at the
      // same roots.
      Place at = place;
      at.objectPath = holder->Path();
      pending.push_back({component, &fields, at});
    }
  }
  if (node.contains("children")) {
    const json& children = node["children"];
    if (!children.is_array()) return Error{where + "field \"children\": expects a list"};
    for (const json& child : children) {
      GameObject* made = nullptr;
      if (Status s = CreateTree(child, scene, object, place, pending, made); !s) return s;
    }
  }
  if (node.contains("active")) {
    if (!node["active"].is_boolean())
      return Error{where + "field \"active\": expects true or false"};
    object->SetActive(node["active"].get<bool>());
  }
  created = object;
  return Ok{};
}

// Walks the JSON keys, not the object's fields, so a field that is not mentioned keeps its value,
// such as one copied from a template. After an error the fields before it stay written.
Status SceneLoader::ApplyFieldMap(const FieldCollector& collector, const json& fields,
                                  const Place& place, const std::string& owner,
                                  bool componentEntry) {
  // The JSON library visits keys in sorted order, not in file order, so no field may depend on
  // another being applied first.
  for (const auto& [key, value] : fields.items()) {
    // A component entry in a scene also names its type and enabled flag beside the fields.
    if (componentEntry && (key == "type" || key == "enabled")) continue;
    const FieldCollector::Entry* entry = nullptr;
    for (const auto& candidate : collector.entries)
      if (candidate.name == key) {
        entry = &candidate;
        break;
      }
    if (entry == nullptr) return Error{place.At(owner + ": unknown field \"" + key + "\"")};
    if (Status s = ApplyValue(entry->field, value, place, owner + "." + key); !s) return s;
  }
  return Ok{};
}

// The object lists its fields as typed pointers into itself, and the values are written through
// them. Passing true also suits data assets, whose document holds "type" at the same level as the
// fields.
Status SceneLoader::ApplyObjectFields(Object& object, const json& fields, const Place& place) {
  FieldCollector collector;
  object.Fields(collector);
  return ApplyFieldMap(collector, fields, place, std::string(object.TypeName()), true);
}

// Turns one of three reference forms into an object. accepts and pickOn come from the field and
// carry its type: pickOn finds the right part on a game object, accepts tests the result. Null is
// valid and clears the reference.
Result<Object*> SceneLoader::ResolveReference(const json& value, bool (*accepts)(Object*),
                                              Object* (*pickOn)(GameObject&), const Place& place,
                                              const std::string& fieldPath) {
  auto fail = [&](const std::string& what) { return Error{place.At(fieldPath + ": " + what)}; };
  if (value.is_null()) return static_cast<Object*>(nullptr);
  // Exactly one key is allowed, so a value with both "ref" and "asset" is refused instead of one
  // being preferred.
  if (!value.is_object() || value.size() != 1 ||
      !(value.contains("ref") || value.contains("template") || value.contains("asset")) ||
      !value.begin()->is_string())
    return fail("expects {\"ref\": path}, {\"template\": name} or {\"asset\": name}, got " +
                Describe(value));
  const std::string name = value.begin()->get<std::string>();
  Object* target = nullptr;
  if (value.contains("ref")) {
    GameObject* found = nullptr;
    const std::size_t slash = name.find('/');
    // "Canvas/Panel/Play" looks for a root "Canvas" and then "Panel/Play" below it. Without a
    // slash substr takes the whole text. Roots may share a name, so the search goes on until one
    // of them has the path.
    const std::string rootName = name.substr(0, slash);
    for (GameObject* root : *place.roots)
      if (root->name() == rootName) {
        found = slash == std::string::npos ? root : root->transform().Find(name.substr(slash + 1));
        if (found != nullptr) break;
      }
    if (found == nullptr) return fail("no object \"" + name + "\"");
    target = pickOn(*found);
    if (target == nullptr)
      return fail("object \"" + name + "\" has no component of the field's type");
  } else if (value.contains("template")) {
    if (!IsSafeContentName(name)) return fail("not a template name: \"" + name + "\"");
    // The reference leads to the template in the library itself, not to a copy of it.
    Result<GameObject*> original = BuildTemplate(name);
    if (!original) return original.error();
    target = pickOn(**original);
    if (target == nullptr)
      return fail("template \"" + name + "\" has no component of the field's type");
  } else {
    if (!IsSafeContentName(name)) return fail("not an asset name: \"" + name + "\"");
    Result<Object*> asset = manager_.Asset(name);
    if (!asset) return asset.error();
    target = *asset;
  }
  // For assets this is the only type check, since pickOn works on game objects alone.
  if (!accepts(target)) return fail("\"" + name + "\" is not of the field's type");
  return target;
}

// Replaces the whole list, so calls from a template are not kept beside the new ones. Each entry
// is resolved at load time: target, component and method must exist, and the argument must be of
// the method's kind.
Status SceneLoader::ApplyCalls(PersistentCallList& calls, const json& value, const Place& place,
                               const std::string& fieldPath) {
  if (!value.is_array()) return Error{place.At(fieldPath + ": expects a list of calls")};
  calls.calls.clear();
  for (std::size_t i = 0; i < value.size(); ++i) {
    const json& node = value[i];
    const std::string at = fieldPath + "[" + std::to_string(i) + "]";
    auto fail = [&](const std::string& what) { return Error{place.At(at + ": " + what)}; };
    if (!node.is_object() || !node.contains("target") || !node["target"].is_string() ||
        !node.contains("method") || !node["method"].is_string())
      return fail("expects {\"target\": path, \"component\": type, \"method\": name, ...}");
    PersistentCall call;
    call.method = node["method"].get<std::string>();
    const std::string targetPath = node["target"].get<std::string>();
    // The path is wrapped as a "ref" so that it follows the same rules as any reference. Picking
    // for GameObject is what makes the cast below correct, and a text never resolves to null.
    Result<Object*> object =
        ResolveReference(json{{"ref", targetPath}}, &FieldVisitor::Accepts<GameObject>,
                         &FieldVisitor::PickOn<GameObject>, place, at + ".target");
    if (!object) return object.error();
    auto* targetObject = static_cast<GameObject*>(*object);
    MethodInfo method;
    if (node.contains("component")) {
      if (!node["component"].is_string()) return fail("field \"component\": expects a type name");
      const std::string type = node["component"].get<std::string>();
      Component* component = targetObject->GetComponent(type);
      if (component == nullptr)
        return fail("field \"component\": no component " + type + " on \"" + targetPath + "\"");
      method = FindMethod(*component, call.method);
      if (!method.call)
        return fail("field \"method\": no operation \"" + call.method + "\" on " + type);
      call.target.Reset(component);
    } else {
      // Without a component the call goes to the object itself. SetActive is the one name
      // accepted, and its argument kind is set by hand because no FindMethod lookup takes place.
      if (call.method != "SetActive")
        return fail("field \"component\": missing (only \"SetActive\" can be called on an object)");
      method.argument = ArgumentKind::Bool;
      call.target.Reset(targetObject);
    }
    const std::pair<const char*, ArgumentKind> kinds[] = {{"int", ArgumentKind::Int},
                                                          {"float", ArgumentKind::Float},
                                                          {"string", ArgumentKind::Text},
                                                          {"bool", ArgumentKind::Bool},
                                                          {"object", ArgumentKind::Object}};
    ArgumentKind given = ArgumentKind::None;
    const char* givenKey = nullptr;
    // The key names the argument's kind. If a node holds several, the last one in the table's
    // order counts.
    for (const auto& [key, kind] : kinds)
      if (node.contains(key)) {
        given = kind;
        givenKey = key;
      }
    // An argument may be left out for any method, and call.argument then keeps its default. One
    // that is given must match exactly: "int" for a method taking a float is refused.
    if (given != method.argument && !(given == ArgumentKind::None))
      return fail("field \"" + std::string(givenKey) + "\": \"" + call.method +
                  "\" takes no argument of that kind");
    const json* argument = givenKey != nullptr ? &node[givenKey] : nullptr;
    switch (given) {
      case ArgumentKind::None:
        break;
      case ArgumentKind::Int:
        if (int number = 0; Read(*argument, number))
          call.argument = number;
        else
          return fail("field \"int\": expects a whole number");
        break;
      case ArgumentKind::Float:
        if (float number = 0; Read(*argument, number))
          call.argument = number;
        else
          return fail("field \"float\": expects a number");
        break;
      case ArgumentKind::Text:
        if (!argument->is_string()) return fail("field \"string\": expects a text");
        call.argument = argument->get<std::string>();
        break;
      case ArgumentKind::Bool:
        if (!argument->is_boolean()) return fail("field \"bool\": expects true or false");
        call.argument = argument->get<bool>();
        break;
      case ArgumentKind::Object: {
        if (!argument->is_string()) return fail("field \"object\": expects an object path");
        // The method's own accepts and pickOn are used, so the argument is checked against the
        // type that method takes.
        Result<Object*> picked =
            ResolveReference(json{{"ref", argument->get<std::string>()}}, method.accepts,
                             method.pickOn, place, at + ".object");
        if (!picked) return picked.error();
        call.argument = RefBase(*picked);
        break;
      }
    }
    calls.calls.push_back(std::move(call));
  }
  return Ok{};
}

// Writes one JSON value through a typed field pointer. The variant's type selects the branch at
// compile time; a new alternative without a branch here would return Ok and write nothing.
Status SceneLoader::ApplyValue(const FieldRef& field, const json& value, const Place& place,
                               const std::string& fieldPath) {
  auto fail = [&](const std::string& what) {
    return Status(Error{place.At(fieldPath + ": " + what + ", got " + Describe(value))});
  };
  return std::visit(
      [&](auto target) -> Status {
        using T = decltype(target);
        if constexpr (std::is_same_v<T, bool*> || std::is_same_v<T, int*> ||
                      std::is_same_v<T, float*> || std::is_same_v<T, std::string*> ||
                      std::is_same_v<T, Vec2*> || std::is_same_v<T, Vec3*>) {
          if (!Read(value, *target)) return fail(std::string("expects ") + Expected(target));
        } else if constexpr (std::is_same_v<T, Vec4*>) {
          Result<Color> color = ParseColor(value);
          if (!color) return fail(color.error().message);
          *target = *color;
        } else if constexpr (std::is_same_v<T, Quat*>) {
          // Three numbers are Euler angles, four a quaternion. The document puts w last while the
          // constructor takes it first, hence value[3] in front. Normalizing lets rounded numbers
          // still give a pure rotation.
          if (IsNumberArray(value, 3))
            *target = QuatFromEuler(
                Vec3(value[0].get<float>(), value[1].get<float>(), value[2].get<float>()));
          else if (IsNumberArray(value, 4))
            *target = glm::normalize(Quat(value[3].get<float>(), value[0].get<float>(),
                                          value[1].get<float>(), value[2].get<float>()));
          else
            return fail("expects Euler angles [x, y, z] or a quaternion [x, y, z, w]");
        } else if constexpr (std::is_same_v<T, KeyCode*>) {
          if (!value.is_string()) return fail("expects a key name");
          const std::string name = value.get<std::string>();
          const KeyCode code = KeyCodeFromName(name);
          // KeyCodeFromName also gives None for names it does not know, so None is accepted only
          // for an empty text or the name itself.
          if (code == KeyCode::None && !name.empty() && name != "None")
            return fail("unknown key name");
          *target = code;
        } else if constexpr (std::is_same_v<T, LayerMask*>) {
          // A number is taken as bits and a list as layers: 5 and [0, 2] both select layers 0 and
          // 2. Negative numbers are refused, as they are not stored unsigned. The list builds a
          // separate mask, so a bad entry leaves the field untouched.
          if (value.is_number_unsigned() && value.get<unsigned long long>() <= 0xffffffffull) {
            target->bits = value.get<std::uint32_t>();
          } else if (value.is_array()) {
            LayerMask mask;
            for (const auto& layer : value) {
              int number = -1;
              if (!Read(layer, number) || number < 0 || number > 31)
                return fail("expects layer numbers 0..31");
              mask.bits |= 1u << number;
            }
            *target = mask;
          } else {
            return fail("expects a layer mask (bits, or a list of layer numbers)");
          }
        } else if constexpr (std::is_same_v<T, ResponseCurve*>) {
          // Keys may stand alone as a list or inside an object under "keys". [0.5, 1] becomes time
          // 0.5, value 1 with in and out at 0. The curve changes only after every key has been
          // read.
          const json& keys = value.is_object() && value.contains("keys") ? value["keys"] : value;
          if (!keys.is_array()) return fail("expects a list of keys [time, value, in, out]");
          std::vector<CurveKey> parsed;
          for (const auto& key : keys) {
            if (IsNumberArray(key, 2))
              parsed.push_back({key[0].get<float>(), key[1].get<float>(), 0, 0});
            else if (IsNumberArray(key, 4))
              parsed.push_back({key[0].get<float>(), key[1].get<float>(), key[2].get<float>(),
                                key[3].get<float>()});
            else
              return fail("expects keys [time, value] or [time, value, in, out]");
          }
          target->SetKeys(std::move(parsed));
        } else if constexpr (IsList<T>::value) {
          using Element = typename std::remove_pointer_t<T>::value_type;
          const std::string expected =
              std::string("expects a list of ") + Expected(static_cast<const Element*>(nullptr));
          if (!value.is_array()) return fail(expected);
          // The list is replaced, not extended, so values from a template do not remain in front.
          target->clear();
          for (const auto& element : value) {
            // Read into a plain element: a list of bools has no element references.
            Element read{};
            if (!Read(element, read)) return fail(expected);
            target->push_back(std::move(read));
          }
        } else if constexpr (std::is_same_v<T, RefField>) {
          Result<Object*> resolved =
              ResolveReference(value, target.accepts, target.pickOn, place, fieldPath);
          if (!resolved) return resolved.error();
          target.ref->Reset(*resolved);
        } else if constexpr (std::is_same_v<T, RefListField>) {
          if (!value.is_array()) return fail("expects a list of references");
          // The list takes its final size first, then each entry is set in place; a null in the
          // document clears its entry. The element type is known only to the functions the field
          // brings along.
          target.resize(target.list, value.size());
          for (std::size_t i = 0; i < value.size(); ++i) {
            Result<Object*> resolved =
                ResolveReference(value[i], target.accepts, target.pickOn, place,
                                 fieldPath + "[" + std::to_string(i) + "]");
            if (!resolved) return resolved.error();
            target.at(target.list, i).Reset(*resolved);
          }
        } else if constexpr (std::is_same_v<T, RecordField>) {
          if (!value.is_object()) return fail("expects an object of fields");
          FieldCollector collector;
          // The record lists its own fields into the collector, and ApplyFieldMap handles them
          // like an object's, so records can be nested. Passing false means "type" and "enabled"
          // are ordinary field names here.
          target.visit(target.record, collector);
          return ApplyFieldMap(collector, value, place, fieldPath, false);
        } else if constexpr (std::is_same_v<T, RecordListField>) {
          if (!value.is_array()) return fail("expects a list of records");
          // Resized before any record is visited, because the collected fields point into the
          // records and must not be moved while in use.
          target.resize(target.list, value.size());
          for (std::size_t i = 0; i < value.size(); ++i) {
            const std::string at = fieldPath + "[" + std::to_string(i) + "]";
            if (!value[i].is_object())
              return Error{
                  place.At(at + ": expects an object of fields, got " + Describe(value[i]))};
            FieldCollector collector;
            target.visitAt(target.list, i, collector);
            if (Status s = ApplyFieldMap(collector, value[i], place, at, false); !s) return s;
          }
        } else if constexpr (std::is_same_v<T, PersistentCallList*>) {
          return ApplyCalls(*target, value, place, fieldPath);
        }
        return Ok{};
      },
      field);
}

// Each pass runs over the whole scene before the next begins, and the status in the loop
// conditions skips the rest after an error. No return stands between BeginBatch and EndBatch, so
// the batch is closed on failure too.
Status SceneLoader::BuildScene(const std::string& relativePath, Scene& scene) {
  Result<const json*> document = Document(relativePath);
  if (!document) return document.error();
  const json& root = **document;
  if (!root.is_object() || !root.contains("objects") || !root["objects"].is_array())
    return Error{relativePath + ": field \"objects\": expects a list of objects"};
  for (const auto& [key, value] : root.items())
    if (key != "objects") return Error{relativePath + ": unknown field \"" + key + "\""};

  std::vector<GameObject*> roots;
  std::vector<PendingFields> pending;
  scene.BeginBatch();
  Status status = Ok{};
  const json& objects = root["objects"];
  for (std::size_t i = 0; i < objects.size() && status; ++i) {
    GameObject* created = nullptr;
    // The index stands in for the object's path until its name has been read.
    status = CreateTree(objects[i], scene, nullptr,
                        Place{relativePath, "objects[" + std::to_string(i) + "]", &roots}, pending,
                        created);
    if (created != nullptr) roots.push_back(created);
  }
  for (std::size_t i = 0; i < pending.size() && status; ++i)
    status = ApplyObjectFields(*pending[i].target, *pending[i].fields, pending[i].place);
  for (std::size_t i = 0; i < roots.size() && status; ++i)
    status = ValidateTree(*roots[i], relativePath);
  if (!status) {
    // Nothing of a broken scene may run: mark its objects so that none of them wakes.
    for (const auto& object : scene.objects()) host_.Destroy(object.get());
  }
  scene.EndBatch();
  return status;
}

// Returns the shared original from the library, building it on first use; callers that want an
// instance clone it. Fields are applied to the original, so copies start with them and an instance
// adds only its own changes.
Result<GameObject*> SceneLoader::BuildTemplate(const std::string& name) {
  auto cached = manager_.templates_.find(name);
  if (cached != manager_.templates_.end()) {
    // A null entry means the template is still being built. If A holds B and B holds A, the second
    // request for A ends here; B and then A fail and drop their entries.
    if (cached->second == nullptr)
      return Error{TemplatePath(name) + ": the template includes itself"};
    return cached->second;
  }
  const std::string path = TemplatePath(name);
  // The cache cannot stop a long chain of different templates, so the depth is limited apart from
  // it, before the next file is read.
  if (templateDepth_ >= kMaxTemplateDepth)
    return Error{path + ": templates instance each other more than " +
                 std::to_string(kMaxTemplateDepth) + " deep"};
  Result<const json*> document = Document(path);
  if (!document) return document.error();
  // Set only once the document is there, so a failed read leaves no entry behind that would look
  // like a template including itself.
  manager_.templates_[name] = nullptr;  // guards against a template that includes itself
  // Lowers the depth again on every way out, including the error returns.
  struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
  } depthGuard(templateDepth_);

  Scene& library = host_.templates();
  std::vector<GameObject*> roots;
  std::vector<PendingFields> pending;
  GameObject* created = nullptr;
  Status status =
      CreateTree(**document, library, nullptr, Place{path, name, &roots}, pending, created);
  if (created != nullptr) roots.push_back(created);
  for (std::size_t i = 0; i < pending.size() && status; ++i)
    status = ApplyObjectFields(*pending[i].target, *pending[i].fields, pending[i].place);
  if (status && created != nullptr) status = ValidateTree(*created, path);
  if (!status) {
    // Removing the entry lets a later request try again; left at null it would report an inclusion
    // that does not exist.
    manager_.templates_.erase(name);
    if (created != nullptr) host_.Destroy(created);
    return status.error();
  }
  manager_.templates_[name] = created;
  return created;
}

// Makes a new object on each call and hands it to the caller; nothing is cached here.
Result<std::unique_ptr<Object>> SceneLoader::BuildAsset(const std::string& name) {
  const std::string path = AssetPath(name);
  Result<const json*> document = Document(path);
  if (!document) return document.error();
  const json& root = **document;
  if (!root.is_object() || !root.contains("type") || !root["type"].is_string())
    return Error{path + ": field \"type\": missing"};
  const std::string type = root["type"].get<std::string>();
  std::unique_ptr<Object> asset = host_.types().CreateAsset(type);
  if (!asset) return Error{path + ": field \"type\": unknown data type \"" + type + "\""};
  // An asset belongs to no scene, so a "ref" in it finds no object and fails, while "template" and
  // "asset" references work. It is static so that the pointer in Place stays valid.
  static const std::vector<GameObject*> kNoRoots;
  Place place{path, name, &kNoRoots};
  if (Status s = ApplyObjectFields(*asset, root, place); !s) return s.error();
  return asset;
}

}  // namespace pitlane::platform
