/*
 * Copies, redirects and calls into objects through the fields and operations they declare
 * themselves, with no code here for any particular type. An object's declaration is run against a
 * collector, giving a flat list of pointers into the live object; copying walks two such lists
 * side by side, and remapping walks one, both descending into nested records. Button calls are
 * resolved by name in the same way, by running a component's method declaration against a finder.
 * The range checks at the end return their complaint as text, with an empty string meaning no
 * problem.
 */
#include "platform/fields.h"

#include <cstdio>

#include "platform/log.h"

namespace pitlane::platform {
namespace {

class RecordCollector final : public FieldVisitor {
 public:
  std::vector<FieldRef> fields;
  void Visit(std::string_view, FieldRef field) override { fields.push_back(field); }
};

// The result points into the record itself, so it is usable only while that record stays where it
// is. The move is needed because returning a member of a local would otherwise copy the vector.
std::vector<FieldRef> CollectRecord(const RecordField& record) {
  RecordCollector collector;
  record.visit(record.record, collector);
  return std::move(collector.fields);
}

std::vector<FieldRef> CollectRecordAt(const RecordListField& list, std::size_t index) {
  RecordCollector collector;
  list.visitAt(list.list, index, collector);
  return std::move(collector.fields);
}

void CopyFieldList(const std::vector<FieldRef>& from, const std::vector<FieldRef>& to);

void CopyField(const FieldRef& from, const FieldRef& to) {
  // Differing kinds leave the target untouched; past this check std::get below cannot throw.
  if (from.index() != to.index()) return;
  std::visit(
      [&to](auto source) {
        using T = decltype(source);
        auto target = std::get<T>(to);
        if constexpr (std::is_pointer_v<T>) {
          *target = *source;
        } else if constexpr (std::is_same_v<T, RefField>) {
          *target.ref = *source.ref;
        } else if constexpr (std::is_same_v<T, RefListField>) {
          const std::size_t size = source.size(source.list);
          target.resize(target.list, size);
          for (std::size_t i = 0; i < size; ++i)
            target.at(target.list, i) = source.at(source.list, i);
        } else if constexpr (std::is_same_v<T, RecordField>) {
          CopyFieldList(CollectRecord(source), CollectRecord(target));
        } else if constexpr (std::is_same_v<T, RecordListField>) {
          const std::size_t size = source.size(source.list);
          // Resizing comes before any element is collected, since it may reallocate the list and
          // leave collected pointers dangling. With 3 source records and 5 in the target, the last
          // 2 are dropped and the rest overwritten.
          target.resize(target.list, size);
          for (std::size_t i = 0; i < size; ++i)
            CopyFieldList(CollectRecordAt(source, i), CollectRecordAt(target, i));
        }
      },
      from);
}

// Pairs fields by position, not name, so both sides must declare them in the same order. Surplus
// fields on the longer side are ignored.
void CopyFieldList(const std::vector<FieldRef>& from, const std::vector<FieldRef>& to) {
  const std::size_t count = std::min(from.size(), to.size());
  for (std::size_t i = 0; i < count; ++i) CopyField(from[i], to[i]);
}

// A null answer from `remap` means "not mapped" and keeps the reference as it is, which is how
// references to objects outside a copied tree survive.
void RemapRef(RefBase& ref, const std::function<Object*(Object*)>& remap) {
  if (Object* target = ref.GetObject())
    if (Object* mapped = remap(target)) ref.Reset(mapped);
}

void RemapFieldList(const std::vector<FieldRef>& fields,
                    const std::function<Object*(Object*)>& remap) {
  for (const FieldRef& field : fields) {
    if (auto* ref = std::get_if<RefField>(&field)) {
      RemapRef(*ref->ref, remap);
    } else if (auto* list = std::get_if<RefListField>(&field)) {
      for (std::size_t i = 0, n = list->size(list->list); i < n; ++i)
        RemapRef(list->at(list->list, i), remap);
    } else if (auto* record = std::get_if<RecordField>(&field)) {
      RemapFieldList(CollectRecord(*record), remap);
    } else if (auto* records = std::get_if<RecordListField>(&field)) {
      for (std::size_t i = 0, n = records->size(records->list); i < n; ++i)
        RemapFieldList(CollectRecordAt(*records, i), remap);
    } else if (auto* calls = std::get_if<PersistentCallList*>(&field)) {
      // A wired call can hold two references, its target and an object argument, and both need
      // redirecting. Plain values match no branch and are skipped.
      for (PersistentCall& call : (*calls)->calls) {
        RemapRef(call.target, remap);
        if (auto* argument = std::get_if<RefBase>(&call.argument)) RemapRef(*argument, remap);
      }
    }
  }
}

std::vector<FieldRef> CollectObject(Object& object) {
  RecordCollector collector;
  object.Fields(collector);
  return std::move(collector.fields);
}

class MethodFinder final : public MethodVisitor {
 public:
  // Keeps only a view, so the text behind `wanted` must outlive the finder.
  explicit MethodFinder(std::string_view wanted) : wanted_(wanted) {}
  void Visit(const MethodInfo& method) override {
    // Once a callable match is held, later operations of the same name are ignored.
    if (!found.call && method.name == wanted_) found = method;
  }
  MethodInfo found;

 private:
  std::string_view wanted_;
};

}  // namespace

void CopyFields(Object& from, Object& to) {
  CopyFieldList(CollectObject(from), CollectObject(to));
}

void RemapReferences(Object& object, const std::function<Object*(Object*)>& remap) {
  RemapFieldList(CollectObject(object), remap);
}

MethodInfo FindMethod(Component& component, std::string_view name) {
  MethodFinder finder(name);
  component.Methods(finder);
  return finder.found;
}

void PersistentCallList::Invoke() const {
  // Copied first: a call may rewire or destroy the widget that owns this list.
  const std::vector<PersistentCall> snapshot = calls;
  for (const PersistentCall& call : snapshot) {
    // Resolved just before its own call, so a target that an earlier call in the list removed is
    // skipped.
    Object* target = call.target.GetObject();
    if (target == nullptr) continue;
    if (auto* object = dynamic_cast<GameObject*>(target)) {
      // An argument that is missing or not a bool counts as false and deactivates the object.
      // Other method names on a game object are ignored without a warning.
      if (call.method == "SetActive")
        object->SetActive(std::holds_alternative<bool>(call.argument) &&
                          std::get<bool>(call.argument));
      continue;
    }
    auto* component = dynamic_cast<Component*>(target);
    if (component == nullptr) continue;
    const MethodInfo method = FindMethod(*component, call.method);
    if (method.call)
      method.call(*component, call.argument);
    else
      Log::Warning("No operation \"" + call.method + "\" on " + std::string(component->TypeName()));
  }
}

std::string OutsideRange(std::string_view field, float value, float low, float high) {
  if (value >= low && value <= high) return {};
  char text[160];
  // The precision argument bounds the name, as a string_view need not end in a null. Text beyond
  // the buffer is cut off.
  std::snprintf(text, sizeof text, "field \"%.*s\" is %g, outside %g to %g",
                static_cast<int>(field.size()), field.data(), static_cast<double>(value),
                static_cast<double>(low), static_cast<double>(high));
  return text;
}

std::string OutsideRange(std::string_view field, const Vec3& value, float low, float high) {
  // The first axis outside the range ends the search, but the message shows the whole vector: [0,
  // 5, 0] against 0 to 1 fails at y and reports all three numbers.
  for (int axis = 0; axis < 3; ++axis)
    if (!(value[axis] >= low && value[axis] <= high)) {
      char text[200];
      std::snprintf(text, sizeof text, "field \"%.*s\" is [%g, %g, %g], outside %g to %g",
                    static_cast<int>(field.size()), field.data(), static_cast<double>(value.x),
                    static_cast<double>(value.y), static_cast<double>(value.z),
                    static_cast<double>(low), static_cast<double>(high));
      return text;
    }
  return {};
}

// The checks have all run before this is entered, as they are its arguments; their order only
// decides which message wins. From {"", "a", "b"} it returns "a".
std::string FirstProblem(std::initializer_list<std::string> problems) {
  for (const std::string& problem : problems)
    if (!problem.empty()) return problem;
  return {};
}

}  // namespace pitlane::platform
