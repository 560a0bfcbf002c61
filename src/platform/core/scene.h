#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/services.h"

namespace pitlane::platform {

// A loaded scene: owns its objects. Objects are kept in creation order, which is also the order
// in which the frame loop visits their components, so runs are deterministic.
class Scene {
 public:
  // `services` (kept by whoever runs the scene, and outliving it) may be nullptr: a scene no
  // frame loop runs.
  Scene(Services* services, std::string name, int buildIndex);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& name() const { return name_; }
  int buildIndex() const { return buildIndex_; }
  // What the frame loop that runs this scene hands it; nullptr when none does.
  Services* services() const { return services_; }
  Engine* engine() const { return services_ != nullptr ? services_->engine : nullptr; }

  // A new empty active object, under `parent` when given (which must be in this scene).
  GameObject* CreateObject(std::string name, GameObject* parent = nullptr);

  // Active objects only, in creation order.
  GameObject* Find(std::string_view name) const;
  GameObject* FindWithTag(std::string_view tag) const;
  void FindAllWithTag(std::string_view tag, std::vector<GameObject*>& out) const;

  std::vector<GameObject*> RootObjects() const;
  const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }

  // While a batch is open, components added to this scene are neither registered with the
  // frame loop nor woken: the loader and Instantiate first link every reference, then close
  // the batch, which wakes the new components in creation order.
  void BeginBatch() { ++batchDepth_; }
  void EndBatch();

  // True for scenes whose objects run; false for the template library.
  bool live() const { return live_; }

 private:
  friend class Engine;
  friend class GameObject;

  // Takes ownership of an object created elsewhere (and not yet in a scene).
  GameObject* Adopt(std::unique_ptr<GameObject> object);
  // Moves an object tree (root and descendants) into another scene.
  void MoveTree(GameObject& root, Scene& target);
  void RegisterComponent(Component& component);
  void Awaken(Component& component);
  // Deletes every object marked for destruction (their components are already unregistered).
  void RemoveMarked();

  Services* services_;
  std::string name_;
  int buildIndex_;
  bool live_ = true;
  int batchDepth_ = 0;
  std::vector<Component*> batched_;
  std::vector<std::unique_ptr<GameObject>> objects_;
};

}  // namespace pitlane::platform
