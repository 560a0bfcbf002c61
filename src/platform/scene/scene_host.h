#pragma once

#include <string>
#include <vector>

namespace pitlane::platform {

class GameObject;
class Scene;
class TypeRegistry;

// What the scene manager and the loader need of whatever runs the scenes (the engine): making
// and ending scenes, the template library, copying and destroying objects, and the registry of
// types the files name.
class SceneHost {
 public:
  // A new, empty, loaded scene.
  virtual Scene& CreateScene(std::string name, int buildIndex = -1) = 0;
  // Destroys a scene and everything in it now (never from inside a hook).
  virtual void UnloadScene(Scene& scene) = 0;
  // Loaded scenes in load order; the keep-alive scene is not among them.
  virtual std::vector<Scene*> loadedScenes() const = 0;
  virtual void SetActiveScene(Scene* scene) = 0;
  // The library that holds templates: its objects never run.
  virtual Scene& templates() = 0;
  // A deep copy of an object tree into `target`, under `parent`.
  virtual GameObject* CloneInto(const GameObject& original, Scene& target, GameObject* parent) = 0;
  // Marks for destruction at the end of the frame.
  virtual void Destroy(GameObject* object) = 0;
  virtual TypeRegistry& types() = 0;
  // A fresh rigid-body world in place of the installed one, when one is (for a scene that
  // replaces the others; none installed stays none).
  virtual void RenewPhysics() = 0;

 protected:
  ~SceneHost() = default;
};

}  // namespace pitlane::platform
