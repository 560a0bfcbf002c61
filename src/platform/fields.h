#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/curve.h"
#include "platform/math.h"
#include "platform/object.h"

namespace pitlane::platform {

enum class KeyCode : std::uint16_t;

// A set of physics layers (bit n = layer n).
struct LayerMask {
  std::uint32_t bits = 0;
  bool Contains(int layer) const { return layer >= 0 && layer < 32 && (bits >> layer) & 1u; }
  friend bool operator==(LayerMask, LayerMask) = default;
};
inline constexpr LayerMask kAllLayers{0xffffffffu};

// An RGBA colour, components 0..1.
using Color = Vec4;

// A reference field of any object type, erased for the loader and the cloner.
struct RefField {
  RefBase* ref;
  // True when `object` has the field's type.
  bool (*accepts)(Object* object);
  // For component-typed fields: the first component of the field's type on `object`.
  Object* (*pickOn)(GameObject& object);
};

struct RefListField {
  void* list;
  std::size_t (*size)(void* list);
  void (*resize)(void* list, std::size_t size);
  RefBase& (*at)(void* list, std::size_t index);
  bool (*accepts)(Object* object);
  Object* (*pickOn)(GameObject& object);
};

// A plain record (a struct with a `void Fields(FieldVisitor&)` member) held by value, or a list
// of them.
struct RecordField {
  void* record;
  void (*visit)(void* record, FieldVisitor& visitor);
};

struct RecordListField {
  void* list;
  std::size_t (*size)(void* list);
  void (*resize)(void* list, std::size_t size);
  void (*visitAt)(void* list, std::size_t index, FieldVisitor& visitor);
};

struct PersistentCallList;

using FieldRef =
    std::variant<bool*, int*, float*, std::string*, Vec2*, Vec3*, Vec4*, Quat*, KeyCode*,
                 LayerMask*, ResponseCurve*, std::vector<bool>*, std::vector<int>*,
                 std::vector<float>*, std::vector<std::string>*, std::vector<Vec3>*, RefField,
                 RefListField, RecordField, RecordListField, PersistentCallList*>;

// Walks the authored fields of an object. Components and data assets declare their fields
// once, in `Fields(FieldVisitor& v)`: `v("MaxSpeed", MaxSpeed); v("RayCastWheels", RayCastWheels);`
class FieldVisitor {
 public:
  virtual ~FieldVisitor() = default;
  virtual void Visit(std::string_view name, FieldRef field) = 0;

  void operator()(std::string_view name, bool& v) { Visit(name, &v); }
  void operator()(std::string_view name, int& v) { Visit(name, &v); }
  void operator()(std::string_view name, float& v) { Visit(name, &v); }
  void operator()(std::string_view name, std::string& v) { Visit(name, &v); }
  void operator()(std::string_view name, Vec2& v) { Visit(name, &v); }
  void operator()(std::string_view name, Vec3& v) { Visit(name, &v); }
  void operator()(std::string_view name, Vec4& v) { Visit(name, &v); }
  void operator()(std::string_view name, Quat& v) { Visit(name, &v); }
  void operator()(std::string_view name, KeyCode& v) { Visit(name, &v); }
  void operator()(std::string_view name, LayerMask& v) { Visit(name, &v); }
  void operator()(std::string_view name, ResponseCurve& v) { Visit(name, &v); }
  void operator()(std::string_view name, std::vector<bool>& v) { Visit(name, &v); }
  void operator()(std::string_view name, std::vector<int>& v) { Visit(name, &v); }
  void operator()(std::string_view name, std::vector<float>& v) { Visit(name, &v); }
  void operator()(std::string_view name, std::vector<std::string>& v) { Visit(name, &v); }
  void operator()(std::string_view name, std::vector<Vec3>& v) { Visit(name, &v); }
  void operator()(std::string_view name, PersistentCallList& v) { Visit(name, &v); }

  template <class T>
  void operator()(std::string_view name, Ref<T>& ref) {
    Visit(name, RefField{&ref, &Accepts<T>, &PickOn<T>});
  }

  template <class T>
  void operator()(std::string_view name, std::vector<Ref<T>>& list) {
    using List = std::vector<Ref<T>>;
    Visit(name, RefListField{
                    &list, [](void* l) { return static_cast<List*>(l)->size(); },
                    [](void* l, std::size_t n) { static_cast<List*>(l)->resize(n); },
                    [](void* l, std::size_t i) -> RefBase& { return (*static_cast<List*>(l))[i]; },
                    &Accepts<T>, &PickOn<T>});
  }

  // Plain records and lists of them.
  template <class R>
  requires requires(R& r, FieldVisitor& v) { r.Fields(v); }
  void operator()(std::string_view name, R& record) {
    Visit(name,
          RecordField{&record, [](void* r, FieldVisitor& v) { static_cast<R*>(r)->Fields(v); }});
  }

  template <class R>
  requires requires(R& r, FieldVisitor& v) { r.Fields(v); }
  void operator()(std::string_view name, std::vector<R>& list) {
    using List = std::vector<R>;
    Visit(name, RecordListField{&list, [](void* l) { return static_cast<List*>(l)->size(); },
                                [](void* l, std::size_t n) { static_cast<List*>(l)->resize(n); },
                                [](void* l, std::size_t i, FieldVisitor& v) {
                                  (*static_cast<List*>(l))[i].Fields(v);
                                }});
  }

  template <class T>
  static bool Accepts(Object* object) {
    return dynamic_cast<T*>(object) != nullptr;
  }
  template <class T>
  static Object* PickOn(GameObject& object) {
    if constexpr (std::is_same_v<T, GameObject> || std::is_same_v<T, Object>) {
      return &object;
    } else if constexpr (std::is_base_of_v<Component, T>) {
      return object.GetComponent<T>();
    } else {
      return nullptr;
    }
  }
};

// Collects an object's fields in declaration order, for pairwise work (cloning, comparing).
class FieldCollector final : public FieldVisitor {
 public:
  struct Entry {
    std::string_view name;
    FieldRef field;
  };
  std::vector<Entry> entries;
  void Visit(std::string_view name, FieldRef field) override { entries.push_back({name, field}); }
};

// Copies every field of `from` into `to` (both must be of the same type).
void CopyFields(Object& from, Object& to);
// Points every reference field of `object` whose target is a key of `remap` at the mapped object.
void RemapReferences(Object& object, const std::function<Object*(Object*)>& remap);

// --- Operations callable by name (button clicks wired in scene files) -----------------------

// The argument of a persistent call: none, int, float, text, bool or an object.
using CallArgument = std::variant<std::monostate, int, float, std::string, bool, RefBase>;

enum class ArgumentKind { None, Int, Float, Text, Bool, Object };

struct MethodInfo {
  std::string_view name;
  ArgumentKind argument = ArgumentKind::None;
  // For object arguments: whether an object has the parameter's type / picks it on an object.
  bool (*accepts)(Object*) = nullptr;
  Object* (*pickOn)(GameObject&) = nullptr;
  std::function<void(Component& self, const CallArgument& argument)> call;
};

class MethodVisitor {
 public:
  virtual ~MethodVisitor() = default;
  virtual void Visit(const MethodInfo& method) = 0;

  template <class C>
  void operator()(std::string_view name, void (C::*fn)()) {
    Visit({name, ArgumentKind::None, nullptr, nullptr,
           [fn](Component& self, const CallArgument&) { (static_cast<C&>(self).*fn)(); }});
  }
  template <class C>
  void operator()(std::string_view name, void (C::*fn)(int)) {
    Visit({name, ArgumentKind::Int, nullptr, nullptr, [fn](Component& self, const CallArgument& a) {
             (static_cast<C&>(self).*fn)(std::holds_alternative<int>(a) ? std::get<int>(a) : 0);
           }});
  }
  template <class C>
  void operator()(std::string_view name, void (C::*fn)(float)) {
    Visit(
        {name, ArgumentKind::Float, nullptr, nullptr, [fn](Component& self, const CallArgument& a) {
           (static_cast<C&>(self).*fn)(std::holds_alternative<float>(a) ? std::get<float>(a)
                                                                        : 0.0f);
         }});
  }
  template <class C>
  void operator()(std::string_view name, void (C::*fn)(bool)) {
    Visit(
        {name, ArgumentKind::Bool, nullptr, nullptr, [fn](Component& self, const CallArgument& a) {
           (static_cast<C&>(self).*fn)(std::holds_alternative<bool>(a) && std::get<bool>(a));
         }});
  }
  template <class C>
  void operator()(std::string_view name, void (C::*fn)(const std::string&)) {
    Visit(
        {name, ArgumentKind::Text, nullptr, nullptr, [fn](Component& self, const CallArgument& a) {
           static const std::string kEmpty;
           (static_cast<C&>(self).*
            fn)(std::holds_alternative<std::string>(a) ? std::get<std::string>(a) : kEmpty);
         }});
  }
  // Object arguments arrive as a pointer that is null when the wired object is gone.
  template <class C, class T>
  void operator()(std::string_view name, void (C::*fn)(T*)) {
    Visit({name, ArgumentKind::Object, &FieldVisitor::Accepts<T>, &FieldVisitor::PickOn<T>,
           [fn](Component& self, const CallArgument& a) {
             T* target = nullptr;
             if (const RefBase* ref = std::get_if<RefBase>(&a))
               target = dynamic_cast<T*>(ref->GetObject());
             (static_cast<C&>(self).*fn)(target);
           }});
  }
};

// One "on click call Component.Operation(argument)" wired in a scene file.
struct PersistentCall {
  RefBase target;  // a component, or a game object (for "SetActive")
  std::string method;
  CallArgument argument;
};

struct PersistentCallList {
  std::vector<PersistentCall> calls;
  // Calls every wired operation in order; targets that are gone are skipped.
  void Invoke() const;
};

// Finds an operation of `component` by name; an empty MethodInfo (no call) when there is none.
MethodInfo FindMethod(Component& component, std::string_view name);

// For a component's Validate: empty when `value` lies within `low`..`high` (NaN never does), else
// one line naming the field, its value and the range, such as
// "field \"mass\" is 1e-30, outside 0.001 to 1e+06". A vector is checked component by component.
std::string OutsideRange(std::string_view field, float value, float low, float high);
std::string OutsideRange(std::string_view field, const Vec3& value, float low, float high);
// The first of several checks' messages that is not empty; empty when none is.
std::string FirstProblem(std::initializer_list<std::string> problems);

}  // namespace pitlane::platform
