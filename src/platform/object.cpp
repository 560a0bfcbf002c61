/*
 * Implements object lifetime, the transform tree, activation and component access for the scene.
 * Each Object takes a handle from a shared registry and gives it back on destruction, which makes
 * old handles detectable. Transforms store local values and work out world values when asked,
 * caching them until the object or an ancestor moves. Activation runs down the same tree: a change
 * of the active flag or of the parent recomputes the effective state, stops routines or awakens
 * components, and goes on to the children. Components reach the engine through their owner and its
 * scene, so both must be set before they use it.
 */
#include "platform/object.h"

#include <algorithm>
#include <atomic>
#include <cassert>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene.h"

namespace pitlane::platform {
namespace {

// Generation per slot; a slot's generation changes when its object dies, so stale handles
// never match again. Slot 0 is never used, so a default Handle is never alive.
struct HandleRegistry {
  std::vector<std::uint32_t> generations{1};
  std::vector<std::uint32_t> freeSlots;

  // Reuses the most recently freed slot first. Release has already raised its generation, so after
  // the handle {3, 1} dies the slot returns as {3, 2} and the old handle does not match.
  Handle Allocate() {
    if (!freeSlots.empty()) {
      const std::uint32_t index = freeSlots.back();
      freeSlots.pop_back();
      return {index, generations[index]};
    }
    // Growing the vector may move its storage, so the published pointer and count must be
    // refreshed here. Reusing a slot or releasing one leaves the storage in place.
    generations.push_back(1);
    detail::handleGenerations = generations.data();
    detail::handleSlots = generations.size();
    return {static_cast<std::uint32_t>(generations.size() - 1), 1};
  }
  void Release(Handle handle) {
    ++generations[handle.index];
    freeSlots.push_back(handle.index);
  }
};

// Running totals over the whole process. A reader compares a total with the one it saw before to
// learn that something changed. Relaxed order is enough for the count itself but does not publish
// other data between threads.
std::atomic<std::uint64_t> gLayerChanges{0};
std::atomic<std::uint64_t> gActivationChanges{0};

// Never destroyed: objects of other static lifetimes may still die, and references be checked,
// while the program exits.
HandleRegistry& Registry() {
  static HandleRegistry& registry = *new HandleRegistry;
  return registry;
}

}  // namespace

Object::Object() : handle_(Registry().Allocate()) {}
// The base destructor runs after those of derived classes, so the handle still counts as alive
// while they clean up.
Object::~Object() {
  Registry().Release(handle_);
}

// --- Transform ----------------------------------------------------------------------------

void Transform::SetLocalPosition(const Vec3& position) {
  localPosition_ = position;
  Moved();
}

void Transform::SetLocalRotation(const Quat& rotation) {
  // Keeps the stored rotation at unit length, so rounding errors do not build up over repeated
  // turns.
  localRotation_ = glm::normalize(rotation);
  Moved();
}

void Transform::SetLocalScale(const Vec3& scale) {
  localScale_ = scale;
  Moved();
}

// Raises the version of this transform alone. Children lose their cached values through Forget,
// but their own versions stay the same.
void Transform::Moved() {
  ++version_;
  Forget();
}

// Stopping early is correct because a child's world value is computed from the parent's, which
// fills the parent's cache first. If neither value is known here, no descendant can know one. Code
// that fills a cache without asking the parent would break this.
void Transform::Forget() {
  if (!matrixKnown_ && !rotationKnown_) return;  // and so is everything below
  matrixKnown_ = false;
  inverseKnown_ = false;
  rotationKnown_ = false;
  for (GameObject* child : children_) child->transform_.Forget();
}

const Mat4& Transform::WorldMatrix() const {
  if (!matrixKnown_) {
    // Read from right to left: a point is scaled, then rotated, then moved, and after that taken
    // through the parent's matrix.
    const Mat4 local = glm::translate(Mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) *
                       glm::scale(Mat4(1.0f), localScale_);
    worldMatrix_ = parent_ != nullptr ? parent_->transform_.WorldMatrix() * local : local;
    matrixKnown_ = true;
  }
  return worldMatrix_;
}

const Mat4& Transform::InverseWorldMatrix() const {
  if (!inverseKnown_) {
    inverseWorldMatrix_ = glm::inverse(WorldMatrix());
    inverseKnown_ = true;
  }
  return inverseWorldMatrix_;
}

// Kept apart from the matrix, so that scale does not get mixed into the rotation.
const Quat& Transform::WorldRotation() const {
  if (!rotationKnown_) {
    worldRotation_ =
        parent_ != nullptr ? parent_->transform_.WorldRotation() * localRotation_ : localRotation_;
    rotationKnown_ = true;
  }
  return worldRotation_;
}

Mat4 Transform::localToWorld() const {
  return WorldMatrix();
}

Mat4 Transform::worldToLocal() const {
  return InverseWorldMatrix();
}

// Goes through the parent's matrix, so asking for a position does not build this object's own
// matrix.
Vec3 Transform::position() const {
  if (parent_ == nullptr) return localPosition_;
  return parent_->transform_.TransformPoint(localPosition_);
}

Quat Transform::rotation() const {
  return WorldRotation();
}

// Multiplies the scales axis by axis and ignores rotation: (2, 1, 1) above (3, 1, 1) gives (6, 1,
// 1). Under a rotated parent with uneven scale this is an approximation.
Vec3 Transform::lossyScale() const {
  if (parent_ == nullptr) return localScale_;
  return parent_->transform().lossyScale() * localScale_;
}

Vec3 Transform::TransformPoint(const Vec3& local) const {
  return Vec3(WorldMatrix() * Vec4(local, 1.0f));
}

Vec3 Transform::InverseTransformPoint(const Vec3& world) const {
  return Vec3(InverseWorldMatrix() * Vec4(world, 1.0f));
}

// Undoes just the rotation, so the length is kept and neither position nor scale matters.
Vec3 Transform::InverseTransformDirection(const Vec3& world) const {
  return glm::inverse(rotation()) * world;
}

void Transform::SetPosition(const Vec3& position) {
  SetLocalPosition(parent_ == nullptr ? position
                                      : parent_->transform().InverseTransformPoint(position));
}

void Transform::SetRotation(const Quat& rotation) {
  // World rotation is parent * local, so the parent's inverse has to stand on the left.
  SetLocalRotation(parent_ == nullptr ? rotation
                                      : glm::inverse(parent_->transform().rotation()) * rotation);
}

void Transform::SetPositionAndRotation(const Vec3& position, const Quat& rotation) {
  SetPosition(position);
  SetRotation(rotation);
}

void Transform::Rotate(const Vec3& degrees, Space space) {
  // Multiplying on the right turns about the object's own axes, on the left about the world axes.
  const Quat turn = QuatFromEuler(degrees);
  if (space == Space::Self)
    SetLocalRotation(localRotation_ * turn);
  else
    SetRotation(turn * rotation());
}

void Transform::Translate(const Vec3& offset, Space space) {
  SetPosition(position() + (space == Space::Self ? TransformDirection(offset) : offset));
}

void Transform::LookAt(const Vec3& worldPoint, const Vec3& worldUp) {
  const Vec3 direction = worldPoint - position();
  // A target at almost the same point gives no direction, so the rotation is kept.
  if (glm::length(direction) < 1e-6f) return;
  SetRotation(LookRotation(direction, worldUp));
}

GameObject* Transform::GetChild(std::size_t index) const {
  return index < children_.size() ? children_[index] : nullptr;
}

// Follows one name per level and takes the first child that matches, without going back: if two
// children are called "A", "A/B" looks only in the first. An empty path gives null.
GameObject* Transform::Find(std::string_view path) const {
  const Transform* current = this;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    // For "Car/Wheel" the part is "Car" and "Wheel" remains. "Car/" leaves nothing and so finds
    // the same object as "Car".
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    GameObject* next = nullptr;
    for (GameObject* child : current->children_)
      if (child->name() == part) {
        next = child;
        break;
      }
    if (next == nullptr) return nullptr;
    if (path.empty()) return next;
    current = &next->transform();
  }
  return nullptr;
}

// The walk starts at the object itself, so it counts as its own child. SetParent relies on that to
// refuse an object as its own parent.
bool Transform::IsChildOf(const GameObject& ancestor) const {
  for (const GameObject* object = owner_; object != nullptr; object = object->transform().parent())
    if (object == &ancestor) return true;
  return false;
}

void Transform::SetParent(GameObject* parent, bool worldPositionStays) {
  if (parent == parent_) return;
  if (parent != nullptr && parent->transform().IsChildOf(*owner_)) {
    Log::Warning("Cannot put \"" + owner_->name() + "\" under its own child \"" + parent->name() +
                 "\"");
    return;
  }
  assert(parent == nullptr || parent->scene() == owner_->scene());
  // The world values must be read while the old parent is still linked; afterwards they would come
  // out relative to the new one.
  const Vec3 worldPosition = position();
  const Quat worldRotation = rotation();
  const Vec3 worldScale = lossyScale();
  if (parent_ != nullptr) std::erase(parent_->transform().children_, owner_);
  parent_ = parent;
  // The cached values belong to the old parent. They must go even if no local value changes, since
  // a new parent without cached values would stop its own Forget before reaching this object.
  Forget();
  if (parent_ != nullptr) parent_->transform().children_.push_back(owner_);
  if (worldPositionStays) {
    SetPosition(worldPosition);
    SetRotation(worldRotation);
    // Dividing by the parent's scale keeps the size: world scale 2 under a parent of scale 4
    // becomes local 0.5.
    const Vec3 parentScale = parent_ != nullptr ? parent_->transform().lossyScale() : Vec3(1.0f);
    SetLocalScale(worldScale / parentScale);
  }
  // Needed when the local values stay as they were, because the object has still moved in the
  // world and its version must show it.
  Moved();
  // The object may have gone from an active parent to an inactive one or the other way round.
  // Without a parent only its own flag counts.
  owner_->UpdateActiveInHierarchy(parent_ == nullptr || parent_->activeInHierarchy());
}

// --- GameObject ---------------------------------------------------------------------------

GameObject::GameObject(std::string name) : name_(std::move(name)) {}

GameObject::~GameObject() = default;

void GameObject::SetLayer(int layer) {
  // A layer out of range is reported and the old one kept, so layer_ stays within 0..31.
  if (layer < 0 || layer > 31) {
    Log::Warning("Object \"" + name_ + "\": layer " + std::to_string(layer) +
                 " is outside 0..31; kept " + std::to_string(layer_));
    return;
  }
  // Only a real change counts: clones copy their template's layer onto a fresh object.
  if (layer == layer_) return;
  layer_ = layer;
  gLayerChanges.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t GameObject::LayerChanges() {
  return gLayerChanges.load(std::memory_order_relaxed);
}

std::uint64_t GameObject::ActivationChanges() {
  return gActivationChanges.load(std::memory_order_relaxed);
}

// Puts ancestors in front one at a time, giving for example "Root/Car/Wheel".
std::string GameObject::Path() const {
  std::string path = name_;
  for (const GameObject* parent = transform_.parent(); parent != nullptr;
       parent = parent->transform().parent())
    path = parent->name() + "/" + path;
  return path;
}

Component* GameObject::GetComponent(std::string_view typeName) const {
  for (const auto& component : components_)
    if (component->TypeName() == typeName) return component.get();
  return nullptr;
}

Component* GameObject::AddComponent(std::unique_ptr<Component> component) {
  // The plain pointer is taken before ownership moves into the list, and is valid for as long as
  // the list keeps the component.
  Component* added = component.get();
  // Set before registration, so that the scene can already reach the object through the component.
  added->owner_ = this;
  components_.push_back(std::move(component));
  if (scene_ != nullptr) scene_->RegisterComponent(*added);
  return added;
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  UpdateActiveInHierarchy(transform_.parent() == nullptr ||
                          transform_.parent()->activeInHierarchy());
}

void GameObject::UpdateActiveInHierarchy(bool parentActive) {
  const bool now = parentActive && activeSelf_;
  // If the effective state stays the same, the children see no change either and the walk can
  // stop. This is the case when an object is switched on under an inactive parent.
  if (now == activeInHierarchy_) return;
  // Must be set before components are awakened: StartRoutine refuses to run while the object reads
  // inactive.
  activeInHierarchy_ = now;
  gActivationChanges.fetch_add(1, std::memory_order_relaxed);
  Engine* engine = scene_ != nullptr ? scene_->engine() : nullptr;
  if (!now && engine != nullptr)
    for (auto& component : components_) engine->routines().StopAll(*component);
  if (now && scene_ != nullptr)
    for (auto& component : components_) scene_->Awaken(*component);
  // Children follow after this object's own components, so a parent is awakened before what lies
  // below it.
  for (GameObject* child : transform_.children()) child->UpdateActiveInHierarchy(now);
}

// --- Component ----------------------------------------------------------------------------

Transform& Component::transform() const {
  return owner_->transform();
}
// Requires an owner that is in a scene; there is no null test here. The engine, input and time
// accessors build on the same condition.
Scene& Component::scene() const {
  return *owner_->scene();
}
Engine& Component::engine() const {
  return *owner_->scene()->engine();
}
Input& Component::input() const {
  return engine().input();
}
const Time& Component::time() const {
  return engine().time();
}

// A component not yet added to an object has no owner and reads as inactive.
bool Component::isActiveAndEnabled() const {
  return enabled && owner_ != nullptr && owner_->activeInHierarchy();
}

void Component::StartRoutine(std::string_view name, Routine routine) {
  // A routine cannot run on an inactive object: it would be stopped at once anyway.
  if (!owner_->activeInHierarchy() || owner_->scene() == nullptr ||
      owner_->scene()->engine() == nullptr || destroyed_)
    return;
  engine().routines().Start(*this, name, std::move(routine), engine().time());
}

void Component::StopRoutine(std::string_view name) {
  // The scene and engine are tested first because engine() follows both pointers unchecked.
  // Without them the call does nothing.
  if (owner_->scene() && owner_->scene()->engine()) engine().routines().Stop(*this, name);
}

void Component::StopAllRoutines() {
  if (owner_->scene() && owner_->scene()->engine()) engine().routines().StopAll(*this);
}

int Component::RunningRoutineCount(std::string_view name) const {
  // Without a scene or an engine no routine could have been started, so the count is 0.
  if (!owner_->scene() || !owner_->scene()->engine()) return 0;
  return engine().routines().Count(*this, name);
}

}  // namespace pitlane::platform
