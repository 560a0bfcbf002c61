#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/random.h"
#include "platform/core/routine_scheduler.h"
#include "platform/core/scene.h"
#include "platform/core/services.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/physics/physics_backend.h"
#include "platform/render/renderer.h"
#include "platform/scene/scene_host.h"

namespace pitlane::platform {

class SceneManager;
class SettingsStore;
class TypeRegistry;
class AudioSystem;
class PhysicsWorld;
class AdsProvider;
class AnalyticsProvider;

// The engine: owns the scenes and every service, and runs the frame loop. The services below it
// are handed the narrow parts they use (a scene's `Services`, the `SceneHost`), never this.
class Engine final : public SceneHost {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // One frame of the game, `frameSeconds` long. The only place that decides what runs
  // before what.
  void RunFrame(float frameSeconds);
  // The windowed game passes real frame times; never more than this many physics steps run in
  // one frame, so a long stall slows the game down instead of freezing it.
  static constexpr int kMaxFixedStepsPerFrame = 5;
  // The longest frame whose game time the physics fully steps through (0.1 s). Game time of a
  // longer frame outruns the cars: callers that care (the race clock counts game time) pass
  // frames no longer than this.
  static constexpr float kLongestSteppedFrame = kMaxFixedStepsPerFrame * Time::kFixedStep;

  Time& time() { return time_; }
  const Time& time() const { return time_; }
  Input& input() { return input_; }
  Random& random() { return random_; }
  RoutineScheduler& routines() { return routines_; }
  TypeRegistry& types() override { return *types_; }
  void RenewPhysics() override;
  SceneManager& scenes() { return *sceneManager_; }
  // The settings store of this run. Never null: an in-memory store until one is set.
  SettingsStore& settings() { return *settings_; }
  void SetSettings(std::unique_ptr<SettingsStore> settings);
  // The sound output. Never null: the silent system until another is set; a new one takes
  // over the sources, listeners and master volume of the old.
  AudioSystem& audio() { return *audio_; }
  void SetAudio(std::unique_ptr<AudioSystem> audio);
  // Advertising and analytics providers. Never null: the offline ones until others are set.
  AdsProvider& ads() { return *ads_; }
  void SetAds(std::unique_ptr<AdsProvider> ads);
  AnalyticsProvider& analytics() { return *analytics_; }
  void SetAnalytics(std::unique_ptr<AnalyticsProvider> analytics);

  void SetInputBackend(std::unique_ptr<InputBackend> backend) {
    inputBackend_ = std::move(backend);
  }
  InputBackend* inputBackend() { return inputBackend_.get(); }
  void SetPhysics(std::unique_ptr<PhysicsBackend> physics) {
    physics_ = std::move(physics);
    services_.physics = physics_.get();
  }
  PhysicsBackend* physics() { return physics_.get(); }
  void SetRenderer(std::unique_ptr<Renderer> renderer) { renderer_ = std::move(renderer); }
  // Whether RunFrame draws (when there is a renderer). Frames run undrawn behave exactly as
  // drawn ones: a screenshot draws only its last frame, a replay skips ahead without drawing.
  bool drawing() const { return drawing_; }
  void SetDrawing(bool drawing) { drawing_ = drawing; }
  // Draws the scenes as they stand, without running a frame (a replay held still).
  void Draw();
  // How much the renderer draws: 0 (Low, cheapest) to kQualityLevels - 1 (High, everything).
  // The renderer reads it every frame, so a change shows at the next one; headless runs have no
  // renderer and nothing else reads it.
  static constexpr int kQualityLevels = platform::kQualityLevels;
  int qualityLevel() const { return qualityLevel_; }
  void SetQualityLevel(int level) { qualityLevel_ = std::clamp(level, 0, kQualityLevels - 1); }
  // Called after every physics step and its callbacks (traces, tools, tests).
  void AddFixedStepObserver(std::function<void()> observer) {
    fixedStepObservers_.push_back(std::move(observer));
  }
  // Called at the very end of every frame, after scene loads (race recordings).
  void AddFrameObserver(std::function<void()> observer) {
    frameObservers_.push_back(std::move(observer));
  }
  // Hands over the settings store and the input back-end, putting others in their place (a
  // replay plays on a store and an input of its own, then gives the player's back).
  std::unique_ptr<SettingsStore> SwapSettings(std::unique_ptr<SettingsStore> settings);
  std::unique_ptr<InputBackend> SwapInputBackend(std::unique_ptr<InputBackend> backend) {
    std::swap(inputBackend_, backend);
    return backend;
  }

  // --- Scenes -------------------------------------------------------------------------------
  // A new, empty, loaded scene (the scene loader fills it; tests build scenes in code).
  Scene& CreateScene(std::string name, int buildIndex = -1) override;
  Scene* activeScene() const { return activeScene_; }
  void SetActiveScene(Scene* scene) override { activeScene_ = scene; }
  // Loaded scenes in load order; the keep-alive scene is not among them.
  std::vector<Scene*> loadedScenes() const override;
  Scene& keepAliveScene() { return *keepAlive_; }
  // Destroys a scene and everything in it now (never call from inside a hook).
  void UnloadScene(Scene& scene) override;
  // The library that holds templates: its objects never run and are never found by look-ups.
  Scene& templates() override { return *templates_; }

  // --- Objects ------------------------------------------------------------------------------
  // Look-ups across every loaded scene (keep-alive objects included); active objects only.
  GameObject* Find(std::string_view name) const;
  // The T of the active object called `name`; null when there is no such object or it has none.
  template <class T>
  T* FindComponent(std::string_view name) const {
    GameObject* object = Find(name);
    return object != nullptr ? object->GetComponent<T>() : nullptr;
  }
  GameObject* FindWithTag(std::string_view tag) const;
  std::vector<GameObject*> FindAllWithTag(std::string_view tag) const;

  // Deep copy of an object tree with its components and field values. References that point
  // inside the original tree point to the copies. The copy goes under `parent` (or into the
  // active scene) and its components' Awake runs before this returns.
  GameObject* Instantiate(const GameObject& original, GameObject* parent = nullptr);
  GameObject* Instantiate(const GameObject& original, const Vec3& position, const Quat& rotation,
                          GameObject* parent = nullptr);
  // The same copy into a given scene; when that scene has a batch open, Awake waits for it.
  GameObject* CloneInto(const GameObject& original, Scene& target, GameObject* parent) override;
  // Marks for destruction at the end of the frame (children go with their parent).
  void Destroy(GameObject* object) override;
  void Destroy(Component* component);
  // Moves a root object to the keep-alive scene, so that it survives scene loads.
  void KeepAlive(GameObject& object);

  // --- Used by the engine's own parts -------------------------------------------------------
  void RegisterComponent(Component& component);
  void UnregisterComponent(Component& component);
  void RunPendingStarts();
  // Stops the routines of every component in the tree (deactivation, destruction).
  void StopRoutinesInTree(GameObject& root);

 private:
  // Whether a registered component's Update / FixedUpdate is called this frame.
  static bool Runs(const Component* component);
  // Where Instantiate puts a copy: the parent's scene, else the active one.
  Scene& InstantiateTarget(GameObject* parent);
  void RunFixedStep();
  void DestroyMarked();
  void CompactLists();
  // Takes every waiting component back into pendingStart_; returns where `after` (an entry of
  // pendingStart_, or null) now stands.
  std::size_t TakeBackWaiting(std::size_t after);

  Time time_;
  Input input_;
  Random random_;
  RoutineScheduler routines_;
  // What every scene is handed: pointers into the members above and below, kept current.
  Services services_;
  std::unique_ptr<TypeRegistry> types_;
  std::unique_ptr<SettingsStore> settings_;
  std::unique_ptr<AudioSystem> audio_;
  std::unique_ptr<AdsProvider> ads_;
  std::unique_ptr<AnalyticsProvider> analytics_;
  std::unique_ptr<InputBackend> inputBackend_;
  std::unique_ptr<PhysicsBackend> physics_;
  std::unique_ptr<Renderer> renderer_;
  int qualityLevel_ = kQualityLevels - 1;
  bool drawing_ = true;
  std::vector<std::function<void()>> fixedStepObservers_;
  std::vector<std::function<void()>> frameObservers_;

  std::vector<std::unique_ptr<Scene>> loaded_;
  std::unique_ptr<Scene> keepAlive_;
  std::unique_ptr<Scene> templates_;
  Scene* activeScene_ = nullptr;
  std::unique_ptr<SceneManager> sceneManager_;

  // Components in creation order, by the hooks they override. Removed entries become null and
  // are compacted at the end of the frame.
  std::vector<Component*> updateList_;
  std::vector<Component*> fixedList_;
  std::vector<Component*> pendingStart_;
  // Components not yet started whose object was inactive when last looked at: they are looked at
  // again only once some object's activation has changed (GameObject::ActivationChanges), so a
  // scene full of hidden pages costs nothing a frame. Taken back into pendingStart_ in
  // registration order, so components start in the order they would have.
  std::vector<Component*> waitingStart_;
  std::uint64_t activationsSeen_ = 0;
  std::uint64_t registrations_ = 0;
  std::vector<GameObject*> markedObjects_;
  std::vector<Component*> markedComponents_;
  bool listsDirty_ = false;
};

// Creates the rigid-body world and installs it in the engine (replacing any earlier one).
// Physics components that already exist join it.
void InstallPhysics(Engine& engine);

}  // namespace pitlane::platform
