#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/math.h"
#include "platform/routine.h"

namespace pitlane::platform {

class Collider;
class Component;
class Engine;
class Input;
struct Collision;
struct Time;
class FieldVisitor;
class GameObject;
class MethodVisitor;
class Scene;

// Identity of every engine object (game objects, components, data assets). Handles are
// generational: once an object is destroyed its handle never matches a live object again.
// Objects are created and destroyed on the main thread only.
struct Handle {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;
  friend bool operator==(Handle, Handle) = default;
};

namespace detail {
// The generation of every handle slot, kept by the handle registry in object.cpp. Plain
// pointers, zero before the first object exists, so that the check below inlines and needs no
// start-up order.
inline const std::uint32_t* handleGenerations = nullptr;
inline std::size_t handleSlots = 0;
}  // namespace detail

inline bool IsAlive(Handle handle) {
  return handle.index != 0 && handle.index < detail::handleSlots &&
         detail::handleGenerations[handle.index] == handle.generation;
}

class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  Handle handle() const { return handle_; }
  // The registered type name ("CarController", "GameObject", "InventoryCar").
  virtual std::string_view TypeName() const = 0;
  // Authored fields: drives loading, cloning and debug dumps. Names are part of the data format.
  virtual void Fields(FieldVisitor&) {}

 private:
  Handle handle_;
};

// A checked reference: reads as empty once its target is destroyed, by Destroy or with its
// scene. Components keep these instead of raw pointers across frames.
class RefBase {
 public:
  RefBase() = default;
  explicit RefBase(Object* target) { Reset(target); }

  Object* GetObject() const { return target_ != nullptr && IsAlive(handle_) ? target_ : nullptr; }
  void Reset(Object* target = nullptr) {
    target_ = target;
    handle_ = target != nullptr ? target->handle() : Handle{};
  }
  friend bool operator==(const RefBase& a, const RefBase& b) {
    return a.GetObject() == b.GetObject();
  }

 private:
  Object* target_ = nullptr;
  Handle handle_;
};

template <class T>
class Ref : public RefBase {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}               // NOLINT: implicit like a pointer
  Ref(T* target) : RefBase(target) {}  // NOLINT: implicit like a pointer
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : RefBase(other.get()) {}  // NOLINT

  T* get() const { return static_cast<T*>(GetObject()); }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return GetObject() != nullptr; }
  Ref& operator=(T* target) {
    Reset(target);
    return *this;
  }
};

enum class Space { Self, World };

// Placement of an object: local position, rotation and scale relative to its parent.
// World placement composes the parents' placements (parent * translate * rotate * scale).
class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(&owner) {}

  const Vec3& localPosition() const { return localPosition_; }
  const Quat& localRotation() const { return localRotation_; }
  const Vec3& localScale() const { return localScale_; }
  Vec3 localEulerAngles() const { return EulerFromQuat(localRotation_); }
  void SetLocalPosition(const Vec3& position);
  void SetLocalRotation(const Quat& rotation);
  void SetLocalEulerAngles(const Vec3& degrees) { SetLocalRotation(QuatFromEuler(degrees)); }
  void SetLocalScale(const Vec3& scale);

  Vec3 position() const;
  Quat rotation() const;
  Vec3 eulerAngles() const { return EulerFromQuat(rotation()); }
  Vec3 lossyScale() const;
  void SetPosition(const Vec3& position);
  void SetRotation(const Quat& rotation);
  void SetEulerAngles(const Vec3& degrees) { SetRotation(QuatFromEuler(degrees)); }
  void SetPositionAndRotation(const Vec3& position, const Quat& rotation);

  Vec3 forward() const { return rotation() * kForward; }
  Vec3 right() const { return rotation() * kRight; }
  Vec3 up() const { return rotation() * kUp; }

  Mat4 localToWorld() const;
  Mat4 worldToLocal() const;
  Vec3 TransformPoint(const Vec3& local) const;
  Vec3 InverseTransformPoint(const Vec3& world) const;
  Vec3 TransformDirection(const Vec3& local) const { return rotation() * local; }
  Vec3 InverseTransformDirection(const Vec3& world) const;

  // Turns by Euler angles (degrees) about the object's own axes or the world's.
  void Rotate(const Vec3& degrees, Space space = Space::Self);
  void Translate(const Vec3& offset, Space space = Space::Self);
  void LookAt(const Vec3& worldPoint, const Vec3& worldUp = kUp);

  GameObject* parent() const { return parent_; }
  // Re-parents (nullptr: to the scene root). With worldPositionStays the world placement is kept.
  void SetParent(GameObject* parent, bool worldPositionStays = true);
  const std::vector<GameObject*>& children() const { return children_; }
  GameObject* GetChild(std::size_t index) const;
  // A descendant by a path of child names ("Body/Wheel_FL"), active or not; nullptr if none.
  GameObject* Find(std::string_view path) const;
  // True when this object is `ancestor` or lies below it.
  bool IsChildOf(const GameObject& ancestor) const;
  GameObject& gameObject() const { return *owner_; }

  // Increases on every change of this object's own placement; lets the physics back-end
  // notice when game code moved a body by hand.
  std::uint32_t version() const { return version_; }

 private:
  friend class GameObject;
  friend class Scene;
  // The world placement is kept once worked out, and forgotten when this object or one above
  // it moves. It is worked out with the same products in the same order as from scratch, so a
  // kept value is bit for bit the one a fresh computation would give. A forgotten placement
  // means every one below is forgotten too, which lets Forget stop early.
  const Mat4& WorldMatrix() const;
  const Mat4& InverseWorldMatrix() const;
  const Quat& WorldRotation() const;
  void Moved();
  void Forget();

  GameObject* owner_;
  GameObject* parent_ = nullptr;
  std::uint32_t version_ = 0;  // beside the parent: the physics back-end reads both every step
  std::vector<GameObject*> children_;
  Vec3 localPosition_{0.0f};
  Quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 localScale_{1.0f};
  mutable bool matrixKnown_ = false;
  mutable bool inverseKnown_ = false;
  mutable bool rotationKnown_ = false;
  mutable Quat worldRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  mutable Mat4 worldMatrix_{1.0f};
  mutable Mat4 inverseWorldMatrix_{1.0f};
};

// Tag given to objects that have none.
inline constexpr std::string_view kUntagged = "Untagged";

class GameObject final : public Object {
 public:
  explicit GameObject(std::string name = "GameObject");
  ~GameObject() override;

  std::string_view TypeName() const override { return "GameObject"; }

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }
  int layer() const { return layer_; }
  void SetLayer(int layer);
  // How many times any object's layer changed so far (any thread): lets the physics
  // back-end tell when what it keeps about layers may be stale.
  static std::uint64_t LayerChanges();
  // How many times any object turned active or inactive in the hierarchy so far (any thread):
  // lets the engine leave components of inactive objects alone until one may have turned.
  static std::uint64_t ActivationChanges();

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  // Own flag, and the effective one (this object and every parent active).
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  // Deactivating hides the object and its children from look-ups, stops their components'
  // calls and ends their routines. Activating for the first time runs their Awake.
  void SetActive(bool active);

  // The scene this object lives in; nullptr for templates.
  Scene* scene() const { return scene_; }
  // "Root/Child/Object" from the scene root, for messages.
  std::string Path() const;

  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Look-ups by class are for set-up code (Awake, Start), not for per-step paths.
  template <class T>
  T* GetComponent() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;
  template <class T>
  std::vector<T*> GetComponents() const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  Component* GetComponent(std::string_view typeName) const;

  // Adds a component; its Awake runs at once when the object is active in a live scene.
  template <class T>
  T* AddComponent();
  Component* AddComponent(std::unique_ptr<Component> component);

  bool markedForDestroy() const { return markedForDestroy_; }

 private:
  friend class Scene;
  friend class Engine;
  friend class Transform;
  void UpdateActiveInHierarchy(bool parentActive);

  std::string name_;
  std::string tag_{kUntagged};
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool markedForDestroy_ = false;
  Scene* scene_ = nullptr;
  Transform transform_{*this};
  std::vector<std::unique_ptr<Component>> components_;
};

// Which hooks a component class overrides, worked out at compile time so the frame loop only
// visits components that have something to do in a phase.
enum HookFlags : std::uint8_t {
  kHookNone = 0,
  kHookUpdate = 1 << 0,
  kHookFixedUpdate = 1 << 1,
};

// A game behaviour on an object. Hooks, in the order the engine calls them:
//   Awake        when the component is created on an active object (or its object is first
//                activated); other objects of the same load already exist and are linked.
//   Start        once, before the component's first FixedUpdate or Update.
//   FixedUpdate  every physics step (0.02 s), before the physics engine steps.
//   collisions   after each physics step: OnCollisionEnter, OnTriggerEnter, OnTriggerExit.
//   Update       every drawn frame.
//   OnDestroy    when the component or its object is destroyed (also with its scene).
// Hooks run only while the object is active in the hierarchy and `enabled` is true.
class Component : public Object {
 public:
  Component() = default;

  bool enabled = true;

  virtual void Awake() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void FixedUpdate() {}
  virtual void OnCollisionEnter(const Collision&) {}
  virtual void OnTriggerEnter(Collider&) {}
  virtual void OnTriggerExit(Collider&) {}
  virtual void OnDestroy() {}
  // Operations that scene files may call by name (button clicks).
  virtual void Methods(MethodVisitor&) {}
  // Checks the authored set-up once a template or scene file has set every field: empty when
  // the component can run, else one line for the author saying what is missing. The loader
  // turns a message into a load error naming the file and the object.
  virtual std::string Validate() const { return {}; }

  GameObject& gameObject() const { return *owner_; }
  Transform& transform() const;
  Scene& scene() const;
  Engine& engine() const;
  Input& input() const;
  const Time& time() const;
  bool isActiveAndEnabled() const;
  bool started() const { return started_; }

  template <class T>
  T* GetComponent() const;

  // Starts a routine under a name: it runs at once up to its first wait. Starting a name that
  // is already running starts a second copy.
  void StartRoutine(std::string_view name, Routine routine);
  // Ends every running copy of that name.
  void StopRoutine(std::string_view name);
  void StopAllRoutines();
  int RunningRoutineCount(std::string_view name) const;

  std::uint8_t hooks() const { return hooks_; }
  void SetHooks(std::uint8_t hooks) { hooks_ = hooks; }

 private:
  friend class GameObject;
  friend class Scene;
  friend class Engine;
  friend class RoutineScheduler;
  GameObject* owner_ = nullptr;
  int routineCount_ = 0;
  std::uint64_t registration_ = 0;  // the engine's count of components when it was registered
  bool awoken_ = false;
  bool started_ = false;
  bool destroyed_ = false;
  std::uint8_t hooks_ = kHookUpdate | kHookFixedUpdate;
};

template <class T>
constexpr std::uint8_t HookFlagsOf() {
  std::uint8_t flags = kHookNone;
  if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) flags |= kHookUpdate;
  if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>)
    flags |= kHookFixedUpdate;
  return flags;
}

// Declares the registered type name of a component or data asset class.
#define PITLANE_TYPE(ClassName)                             \
 public:                                                    \
  static constexpr std::string_view kTypeName = #ClassName; \
  std::string_view TypeName() const override {              \
    return kTypeName;                                       \
  }                                                         \
                                                            \
 private:

template <class T>
T* GameObject::GetComponent() const {
  for (const auto& component : components_)
    if (auto* match = dynamic_cast<T*>(component.get())) return match;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
  std::vector<T*> found;
  for (const auto& component : components_)
    if (auto* match = dynamic_cast<T*>(component.get())) found.push_back(match);
  return found;
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_) return nullptr;
  if (T* own = GetComponent<T>()) return own;
  for (GameObject* child : transform_.children())
    if (T* found = child->GetComponentInChildren<T>(includeInactive)) return found;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> found;
  if (!includeInactive && !activeInHierarchy_) return found;
  for (T* own : GetComponents<T>()) found.push_back(own);
  for (GameObject* child : transform_.children())
    for (T* below : child->GetComponentsInChildren<T>(includeInactive)) found.push_back(below);
  return found;
}

template <class T>
T* GameObject::GetComponentInParent() const {
  for (const GameObject* object = this; object != nullptr; object = object->transform_.parent())
    if (T* found = object->GetComponent<T>()) return found;
  return nullptr;
}

template <class T>
T* GameObject::AddComponent() {
  auto component = std::make_unique<T>();
  component->SetHooks(HookFlagsOf<T>());
  return static_cast<T*>(AddComponent(std::move(component)));
}

template <class T>
T* Component::GetComponent() const {
  return owner_->GetComponent<T>();
}

}  // namespace pitlane::platform
