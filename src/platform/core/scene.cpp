/*
 * Owns a scene's objects and decides when their components join the frame loop and get Awake.
 * RegisterComponent registers and wakes a component at once, or parks it in batched_ while a batch
 * is open; the last EndBatch then does both for the whole group. Removal is a separate step:
 * objects are marked elsewhere, the Find functions skip them from then on, and RemoveMarked frees
 * them.
 */
#include "platform/core/scene.h"

#include <algorithm>
#include <cassert>

namespace pitlane::platform {

Scene::Scene(Services* services, std::string name, int buildIndex)
    : services_(services), name_(std::move(name)), buildIndex_(buildIndex) {}

Scene::~Scene() = default;

GameObject* Scene::CreateObject(std::string name, GameObject* parent) {
  assert(parent == nullptr || parent->scene() == this);
  GameObject* object = Adopt(std::make_unique<GameObject>(std::move(name)));
  if (parent != nullptr) object->transform().SetParent(parent, false);
  return object;
}

GameObject* Scene::Adopt(std::unique_ptr<GameObject> object) {
  object->scene_ = this;
  GameObject* adopted = object.get();
  objects_.push_back(std::move(object));
  for (auto& component : adopted->components_) RegisterComponent(*component);
  return adopted;
}

void Scene::RegisterComponent(Component& component) {
  if (!live_ || services_ == nullptr) return;
  if (batchDepth_ > 0) {
    batched_.push_back(&component);
    return;
  }
  services_->registerComponent(component);
  Awaken(component);
}

void Scene::Awaken(Component& component) {
  if (!live_ || batchDepth_ > 0 || component.awoken_ || component.destroyed_) return;
  if (component.gameObject().markedForDestroy()) return;
  if (!component.gameObject().activeInHierarchy()) return;
  // Set before the call, so a nested Awaken cannot wake the component twice. The early returns
  // above leave it false, so a component whose object was inactive can still be woken later.
  component.awoken_ = true;
  component.Awake();
}

void Scene::EndBatch() {
  assert(batchDepth_ > 0);
  // Batches nest: at depth 2 the first close leaves 1 and wakes nothing, and the second does the
  // work.
  if (--batchDepth_ > 0) return;
  std::vector<Component*> woken = std::move(batched_);
  batched_.clear();
  // The whole group is registered before any of it wakes, so whatever an Awake creates lands
  // behind it on the frame loop's lists.
  for (Component* component : woken) services_->registerComponent(*component);
  // Awake may create further objects (which register at once) or destroy some of these
  // (destruction is deferred, so the pointers stay valid).
  for (Component* component : woken) Awaken(*component);
}

GameObject* Scene::Find(std::string_view name) const {
  for (const auto& object : objects_)
    if (object->activeInHierarchy() && !object->markedForDestroy() && object->name() == name)
      return object.get();
  return nullptr;
}

GameObject* Scene::FindWithTag(std::string_view tag) const {
  for (const auto& object : objects_)
    if (object->activeInHierarchy() && !object->markedForDestroy() && object->tag() == tag)
      return object.get();
  return nullptr;
}

void Scene::FindAllWithTag(std::string_view tag, std::vector<GameObject*>& out) const {
  for (const auto& object : objects_)
    if (object->activeInHierarchy() && !object->markedForDestroy() && object->tag() == tag)
      out.push_back(object.get());
}

std::vector<GameObject*> Scene::RootObjects() const {
  std::vector<GameObject*> roots;
  for (const auto& object : objects_)
    if (object->transform().parent() == nullptr) roots.push_back(object.get());
  return roots;
}

void Scene::MoveTree(GameObject& root, Scene& target) {
  std::vector<GameObject*> tree;
  std::vector<GameObject*> stack{&root};
  while (!stack.empty()) {
    GameObject* object = stack.back();
    stack.pop_back();
    tree.push_back(object);
    for (GameObject* child : object->transform().children()) stack.push_back(child);
  }
  // Only the owning pointers change hands: the objects keep their addresses, and their components
  // are not registered or woken again.
  for (GameObject* object : tree) {
    auto it = std::find_if(objects_.begin(), objects_.end(),
                           [object](const auto& owned) { return owned.get() == object; });
    if (it == objects_.end()) continue;
    object->scene_ = &target;
    target.objects_.push_back(std::move(*it));
    objects_.erase(it);
  }
}

void Scene::RemoveMarked() {
  // Children first is not needed: the hierarchy holds raw pointers only, and every object of a
  // marked tree is marked, so the whole tree goes in this one pass.
  for (const auto& object : objects_) {
    if (!object->markedForDestroy()) continue;
    GameObject* parent = object->transform().parent();
    // Only a parent that stays needs its child list corrected; a marked one is freed in the same
    // pass.
    if (parent != nullptr && !parent->markedForDestroy())
      std::erase(parent->transform().children_, object.get());
  }
  std::erase_if(objects_, [](const auto& object) { return object->markedForDestroy(); });
}

}  // namespace pitlane::platform
