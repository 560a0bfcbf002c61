/*
 * Drives the frame: RunFrame advances the clock and runs starts, physics steps, updates, routines,
 * drawing and sound in a fixed order, then frees what was destroyed. Components enter through
 * RegisterComponent, which puts raw pointers on the loop's lists, and leave through
 * UnregisterComponent, which flags them, and CompactLists, which drops the flagged ones. The rest
 * creates, searches, copies and unloads the scenes that own the objects. Scenes reach the engine's
 * parts through services_, so replacing one of those parts means updating that struct too.
 */
#include "platform/engine.h"

#include <algorithm>
#include <unordered_map>

#include "platform/ads/ads.h"
#include "platform/audio/audio.h"
#include "platform/core/log.h"
#include "platform/physics/physics_bullet.h"
#include "platform/platform_types.h"
#include "platform/scene/fields.h"
#include "platform/scene/scene_manager.h"
#include "platform/scene/type_registry.h"
#include "platform/settings/settings.h"

namespace pitlane::platform {

// Settings, audio, ads and analytics begin with in-memory, silent or offline versions, and their
// setters ignore null, so the frame code uses audio_ without a check. The renderer, input backend
// and physics may be absent and are tested before use. Scenes hold the address of services_, so
// filling it in the body is early enough.
Engine::Engine()
    : types_(std::make_unique<TypeRegistry>()),
      settings_(SettingsStore::InMemory()),
      audio_(AudioSystem::CreateSilent()),
      ads_(std::make_unique<OfflineAds>()),
      analytics_(std::make_unique<OfflineAnalytics>()),
      keepAlive_(std::make_unique<Scene>(&services_, "KeepAlive", -1)),
      templates_(std::make_unique<Scene>(&services_, "Templates", -1)),
      sceneManager_(std::make_unique<SceneManager>(*this)) {
  services_.engine = this;
  services_.time = &time_;
  services_.input = &input_;
  services_.routines = &routines_;
  services_.audio = audio_.get();
  services_.registerComponent = [this](Component& component) { RegisterComponent(component); };
  // A scene that is not live neither registers nor wakes its components, so templates can be
  // copied without running themselves.
  templates_->live_ = false;
  audio_->Attach(*sceneManager_);
  RegisterPlatformTypes(*types_);
}

// UnloadScene takes the scene out of loaded_, which is what ends the loop; keepAlive_ is only
// emptied by it.
Engine::~Engine() {
  // Scenes go first, while the services their components use in OnDestroy still exist.
  while (!loaded_.empty()) UnloadScene(*loaded_.back());
  UnloadScene(*keepAlive_);
  sceneManager_.reset();
  templates_.reset();
}

void Engine::SetSettings(std::unique_ptr<SettingsStore> settings) {
  if (settings) settings_ = std::move(settings);
}

// Returns the store that was in use, so the caller can put it back later. Null changes nothing and
// returns null.
std::unique_ptr<SettingsStore> Engine::SwapSettings(std::unique_ptr<SettingsStore> settings) {
  if (!settings) return nullptr;
  std::swap(settings_, settings);
  return settings;
}

void Engine::SetAudio(std::unique_ptr<AudioSystem> audio) {
  if (!audio) return;
  // The old system must still exist while the new one takes over from it. The raw pointer in
  // services_ is renewed afterwards, as it would otherwise dangle.
  audio->TakeOver(*audio_);
  audio_ = std::move(audio);
  services_.audio = audio_.get();
}

void Engine::SetAds(std::unique_ptr<AdsProvider> ads) {
  if (ads) ads_ = std::move(ads);
}

void Engine::SetAnalytics(std::unique_ptr<AnalyticsProvider> analytics) {
  if (analytics) analytics_ = std::move(analytics);
}

// One frame. The order matters:
// - input first, so every later phase of the frame sees the same key states;
// - Start runs before a component's first physics step and before its first Update, also for
//   components created during the previous frame or during this frame's physics callbacks;
// - physics steps come before Update so that Update sees this frame's placements;
// - routines resume after Update, so a routine waiting for the next frame sees the values that
//   Update wrote this frame, and end-of-frame routines run after drawing;
// - sound follows drawing: every play, stop and volume change of the frame's physics steps,
//   Updates and routines reaches the output at once, and play positions advance by the frame
//   (what end-of-frame routines start is heard from the next frame);
// - destruction is deferred to the very end so no phase meets a half-destroyed object;
// - scene loads activate last, so the new scene starts cleanly with the next frame.
void Engine::RunFrame(float frameSeconds) {
  time_.frameCount += 1;
  time_.frameDeltaTime = frameSeconds;
  time_.time += frameSeconds;

  input_.BeginFrame();
  if (inputBackend_)
    inputBackend_->Poll(input_, static_cast<int>(time_.frameCount - 1), time_.time);

  RunPendingStarts();
  int steps = 0;
  // Only whole steps run and the remainder carries over: a first frame of 0.05 s makes two steps,
  // to 0.04, and leaves 0.01 for the next frame. The 1e-9 keeps rounding from putting off a step
  // that is just due.
  while (time_.fixedTime + Time::kFixedStep <= time_.time + 1e-9) {
    if (steps == kMaxFixedStepsPerFrame) {
      // Drop the backlog: the game runs slower rather than spiralling.
      time_.fixedTime = time_.time;
      break;
    }
    RunFixedStep();
    ++steps;
  }

  RunPendingStarts();
  // Indexing up to a size read beforehand lets an Update add components: push_back may move the
  // vector's storage, and newcomers past n wait for the next frame.
  for (std::size_t i = 0, n = updateList_.size(); i < n; ++i) {
    Component* component = updateList_[i];
    if (Runs(component)) component->Update();
  }

  routines_.ResumeFrame(time_);
  if (drawing_) Draw();
  audio_->Update(frameSeconds);
  routines_.ResumeEndOfFrame(time_);

  DestroyMarked();
  sceneManager_->EndOfFrame();
  for (const auto& observer : frameObservers_) observer();
}

bool Engine::Runs(const Component* component) {
  // Null entries are removed components awaiting compaction at the end of the frame.
  return component != nullptr && component->started_ && component->enabled &&
         component->owner_->activeInHierarchy_ && !component->owner_->markedForDestroy_;
}

void Engine::RunFixedStep() {
  // The time moves first, so FixedUpdate sees the time of the step being made. While inFixedStep
  // is set, deltaTime() returns the step length, for the observers below as well.
  time_.fixedTime += Time::kFixedStep;
  time_.inFixedStep = true;
  for (std::size_t i = 0, n = fixedList_.size(); i < n; ++i) {
    Component* component = fixedList_[i];
    if (Runs(component)) component->FixedUpdate();
  }
  if (physics_) {
    physics_->Step(Time::kFixedStep);
    physics_->DeliverEvents();
  }
  for (const auto& observer : fixedStepObservers_) observer();
  time_.inFixedStep = false;
}

// pendingStart_ holds components that have not started, in registration order. Those on inactive
// objects move to waitingStart_ and are not looked at again until the activation counter differs
// from activationsSeen_. Entries that are done with are nulled, not erased, so index i stays valid
// during the loop; the nulls go at the end.
void Engine::RunPendingStarts() {
  bool startedAny = false;
  if (!waitingStart_.empty() && GameObject::ActivationChanges() != activationsSeen_) {
    TakeBackWaiting(0);
    startedAny = true;
  }
  activationsSeen_ = GameObject::ActivationChanges();
  // Start may create further components; they are appended and handled in the same pass.
  for (std::size_t i = 0; i < pendingStart_.size(); ++i) {
    Component* component = pendingStart_[i];
    if (component == nullptr) continue;
    if (component->destroyed_) {
      pendingStart_[i] = nullptr;
      startedAny = true;
      continue;
    }
    if (!component->owner_->activeInHierarchy_) {
      waitingStart_.push_back(component);
      pendingStart_[i] = nullptr;
      startedAny = true;
      continue;
    }
    // A component that is disabled or not yet awake keeps its place and is tested again at the
    // next call.
    if (!component->awoken_ || !component->enabled) continue;
    pendingStart_[i] = nullptr;
    startedAny = true;
    component->started_ = true;
    component->Start();
    // A Start that turned objects active: the waiting components after this one are looked at
    // in this pass, as they would have been had they stayed in the list.
    if (!waitingStart_.empty() && GameObject::ActivationChanges() != activationsSeen_) {
      // The entry is put back briefly so that TakeBackWaiting can find its new position, then
      // nulled so it does not start twice. Say component 2 starts in the list null, 2, 4 and
      // activates 1 and 3, which were waiting: the merged list is 1, 2, 3, 4 and i becomes 1, so 3
      // and 4 follow in this pass and 1 stays for the next call.
      pendingStart_[i] = component;
      i = TakeBackWaiting(i);
      pendingStart_[i] = nullptr;
      activationsSeen_ = GameObject::ActivationChanges();
    }
  }
  if (startedAny) std::erase(pendingStart_, nullptr);
}

// Merges waitingStart_ back by registration number and returns the new index of the entry that was
// at position after, or 0 if there was none. Nulls go first because the comparison dereferences
// its arguments. The merge needs both halves sorted: waitingStart_ is sorted here, and
// pendingStart_ already is, since components are appended with rising numbers.
std::size_t Engine::TakeBackWaiting(std::size_t after) {
  const Component* mark = after < pendingStart_.size() ? pendingStart_[after] : nullptr;
  std::erase(pendingStart_, nullptr);
  const auto byRegistration = [](const Component* a, const Component* b) {
    return a->registration_ < b->registration_;
  };
  std::sort(waitingStart_.begin(), waitingStart_.end(), byRegistration);
  const std::size_t middle = pendingStart_.size();
  pendingStart_.insert(pendingStart_.end(), waitingStart_.begin(), waitingStart_.end());
  waitingStart_.clear();
  std::inplace_merge(pendingStart_.begin(), pendingStart_.begin() + static_cast<long>(middle),
                     pendingStart_.end(), byRegistration);
  if (mark == nullptr) return 0;
  return static_cast<std::size_t>(
      std::find(pendingStart_.begin(), pendingStart_.end(), mark) - pendingStart_.begin());
}

// Each component awaits a Start, but only those with the matching hook bit join the update or
// fixed list. The rising number fixes the order of Start calls.
void Engine::RegisterComponent(Component& component) {
  if (component.hooks_ & kHookUpdate) updateList_.push_back(&component);
  if (component.hooks_ & kHookFixedUpdate) fixedList_.push_back(&component);
  component.registration_ = ++registrations_;
  pendingStart_.push_back(&component);
}

// Only flags the component and stops its routines. The lists keep the raw pointer until
// CompactLists, which must run before the component is freed.
void Engine::UnregisterComponent(Component& component) {
  component.destroyed_ = true;
  routines_.StopAll(component);
  listsDirty_ = true;
}

void Engine::CompactLists() {
  if (!listsDirty_) return;
  auto gone = [](Component* component) { return component == nullptr || component->destroyed_; };
  std::erase_if(updateList_, gone);
  std::erase_if(fixedList_, gone);
  std::erase_if(pendingStart_, gone);
  std::erase_if(waitingStart_, gone);
  listsDirty_ = false;
}

void Engine::StopRoutinesInTree(GameObject& root) {
  for (auto& component : root.components_) routines_.StopAll(*component);
  for (GameObject* child : root.transform().children()) StopRoutinesInTree(*child);
}

void InstallPhysics(Engine& engine) {
  engine.SetPhysics(nullptr);
  auto world = std::make_unique<PhysicsWorld>();
  // Taken before the move, since world is null afterwards. AddExisting also needs the keep-alive
  // scene, which loadedScenes() leaves out.
  PhysicsWorld& installed = *world;
  engine.SetPhysics(std::move(world));
  std::vector<Scene*> scenes = engine.loadedScenes();
  scenes.push_back(&engine.keepAliveScene());
  installed.AddExisting(scenes);
}

void Engine::RenewPhysics() {
  if (physics_ != nullptr && physics_->world() != nullptr) InstallPhysics(*this);
}

void Engine::Draw() {
  if (!renderer_) return;
  std::vector<Scene*> scenes = loadedScenes();
  scenes.push_back(keepAlive_.get());
  renderer_->Draw(DrawnFrame{scenes, qualityLevel_, time_.time});
}

// --- Scenes ---------------------------------------------------------------------------------

Scene& Engine::CreateScene(std::string name, int buildIndex) {
  loaded_.push_back(std::make_unique<Scene>(&services_, std::move(name), buildIndex));
  Scene& scene = *loaded_.back();
  if (activeScene_ == nullptr) activeScene_ = &scene;
  return scene;
}

std::vector<Scene*> Engine::loadedScenes() const {
  std::vector<Scene*> scenes;
  for (const auto& scene : loaded_) scenes.push_back(scene.get());
  return scenes;
}

// Works in passes: OnDestroy runs while the scene's objects still exist, then the components are
// flagged and dropped from the lists, and only then is memory freed. The keep-alive scene is
// emptied but kept. Any other scene is deleted, so the reference is dead on return; if it was the
// active one, the first scene left in loaded_ takes over.
void Engine::UnloadScene(Scene& scene) {
  for (const auto& object : scene.objects_)
    for (const auto& component : object->components_)
      if (component->awoken_ && !component->destroyed_) component->OnDestroy();
  for (const auto& object : scene.objects_) {
    object->markedForDestroy_ = true;
    for (const auto& component : object->components_) UnregisterComponent(*component);
  }
  CompactLists();
  if (&scene == keepAlive_.get()) {
    scene.objects_.clear();
    return;
  }
  if (activeScene_ == &scene) activeScene_ = nullptr;
  std::erase_if(loaded_, [&scene](const auto& owned) { return owned.get() == &scene; });
  if (activeScene_ == nullptr && !loaded_.empty()) activeScene_ = loaded_.front().get();
}

// --- Objects --------------------------------------------------------------------------------

GameObject* Engine::Find(std::string_view name) const {
  // Loaded scenes come before the keep-alive scene, so a name present in both gives the loaded
  // scene's object. Templates are not searched.
  for (const auto& scene : loaded_)
    if (GameObject* found = scene->Find(name)) return found;
  return keepAlive_->Find(name);
}

GameObject* Engine::FindWithTag(std::string_view tag) const {
  for (const auto& scene : loaded_)
    if (GameObject* found = scene->FindWithTag(tag)) return found;
  return keepAlive_->FindWithTag(tag);
}

std::vector<GameObject*> Engine::FindAllWithTag(std::string_view tag) const {
  std::vector<GameObject*> found;
  for (const auto& scene : loaded_) scene->FindAllWithTag(tag, found);
  keepAlive_->FindAllWithTag(tag, found);
  return found;
}

namespace {

// State of one copy operation: mapping leads from each original object or component to its copy,
// and copies lists the new components whose references still have to be remapped.
struct CloneContext {
  Scene& target;
  TypeRegistry& types;
  std::unordered_map<Object*, Object*> mapping;
  std::vector<Component*> copies;
};

GameObject* CloneTree(const GameObject& original, GameObject* parent, CloneContext& context) {
  GameObject* copy = context.target.CreateObject(original.name(), parent);
  copy->SetTag(original.tag());
  copy->SetLayer(original.layer());
  copy->transform().SetLocalPosition(original.transform().localPosition());
  copy->transform().SetLocalRotation(original.transform().localRotation());
  copy->transform().SetLocalScale(original.transform().localScale());
  context.mapping[const_cast<GameObject*>(&original)] = copy;
  for (const auto& component : original.components()) {
    // A component of an unregistered type is left out of the copy and gets no mapping entry, so
    // the lookup in CloneInto yields null for it.
    std::unique_ptr<Component> clone = context.types.CreateComponent(component->TypeName());
    if (!clone) {
      Log::Warning("Cannot copy component " + std::string(component->TypeName()) + " of \"" +
                   original.Path() + "\": the type is not registered");
      continue;
    }
    clone->enabled = component->enabled;
    CopyFields(*component, *clone);
    context.mapping[component.get()] = clone.get();
    context.copies.push_back(clone.get());
    copy->AddComponent(std::move(clone));
  }
  for (GameObject* child : original.transform().children()) CloneTree(*child, copy, context);
  // Activation last, so the children inherit the right state.
  copy->SetActive(original.activeSelf());
  return copy;
}

}  // namespace

// References are remapped once the whole tree exists, because a component may refer to an object
// copied after it. The batch holds back Awake until that is done. Objects outside the tree are not
// in the mapping, and the lookup gives null for them.
GameObject* Engine::CloneInto(const GameObject& original, Scene& target, GameObject* parent) {
  CloneContext context{target, *types_, {}, {}};
  target.BeginBatch();
  GameObject* root = CloneTree(original, parent, context);
  auto remap = [&context](Object* object) -> Object* {
    auto it = context.mapping.find(object);
    return it != context.mapping.end() ? it->second : nullptr;
  };
  for (Component* copy : context.copies) RemapReferences(*copy, remap);
  target.EndBatch();
  return root;
}

// A parent decides the scene, so it must be in one. Without a parent the active scene is used, or
// a new one, which CreateScene makes active.
Scene& Engine::InstantiateTarget(GameObject* parent) {
  if (parent != nullptr) return *parent->scene();
  return activeScene_ != nullptr ? *activeScene_ : CreateScene("Untitled");
}

GameObject* Engine::Instantiate(const GameObject& original, GameObject* parent) {
  return CloneInto(original, InstantiateTarget(parent), parent);
}

GameObject* Engine::Instantiate(const GameObject& original, const Vec3& position,
                                const Quat& rotation, GameObject* parent) {
  Scene& target = InstantiateTarget(parent);
  // Placed before Awake runs, so the copy's components see their final placement.
  target.BeginBatch();
  // CloneInto closes its own batch, but that only lowers the depth from 2 to 1, so Awake waits for
  // the EndBatch below.
  GameObject* root = CloneInto(original, target, parent);
  root->transform().SetPositionAndRotation(position, rotation);
  target.EndBatch();
  return root;
}

// Marks the whole tree at once, so the frame loop and the Find functions skip it from now on,
// while the memory stays until DestroyMarked. Only the root is queued, since the descendants are
// reached from it again.
void Engine::Destroy(GameObject* object) {
  if (object == nullptr || object->markedForDestroy_ || object->scene() == nullptr) return;
  std::vector<GameObject*> stack{object};
  while (!stack.empty()) {
    GameObject* current = stack.back();
    stack.pop_back();
    current->markedForDestroy_ = true;
    for (GameObject* child : current->transform().children()) stack.push_back(child);
  }
  markedObjects_.push_back(object);
}

// The component is queued but not flagged, so its hooks keep running until DestroyMarked. The
// search keeps a second call from queuing it twice.
void Engine::Destroy(Component* component) {
  if (component == nullptr || component->destroyed_) return;
  if (std::find(markedComponents_.begin(), markedComponents_.end(), component) ==
      markedComponents_.end())
    markedComponents_.push_back(component);
}

void Engine::DestroyMarked() {
  // OnDestroy may destroy further objects; keep going until nothing is left.
  while (!markedObjects_.empty() || !markedComponents_.empty()) {
    std::vector<GameObject*> roots = std::move(markedObjects_);
    std::vector<Component*> components = std::move(markedComponents_);
    markedObjects_.clear();
    markedComponents_.clear();

    std::vector<GameObject*> doomed;
    for (GameObject* root : roots) {
      std::vector<GameObject*> stack{root};
      while (!stack.empty()) {
        GameObject* current = stack.back();
        stack.pop_back();
        doomed.push_back(current);
        for (GameObject* child : current->transform().children()) stack.push_back(child);
      }
    }
    for (GameObject* object : doomed)
      for (const auto& component : object->components_)
        if (component->awoken_ && !component->destroyed_) component->OnDestroy();
    for (Component* component : components)
      if (component->awoken_ && !component->destroyed_) component->OnDestroy();

    for (GameObject* object : doomed)
      for (const auto& component : object->components_) UnregisterComponent(*component);
    for (Component* component : components) UnregisterComponent(*component);
    CompactLists();

    // The scenes are collected before any removal, because RemoveMarked frees the roots and
    // scene() could not be read from them afterwards. Two roots in one scene give one entry.
    std::vector<Scene*> touched;
    for (GameObject* root : roots)
      if (std::find(touched.begin(), touched.end(), root->scene()) == touched.end())
        touched.push_back(root->scene());
    for (Scene* scene : touched) scene->RemoveMarked();
    for (Component* component : components) {
      GameObject* owner = component->owner_;
      if (owner == nullptr || owner->markedForDestroy_) continue;
      std::erase_if(owner->components_,
                    [component](const auto& owned) { return owned.get() == component; });
    }
  }
}

// Hands the object and its descendants to a scene outside loaded_, so they outlive the scene they
// came from. The object leaves its parent first, because that parent stays behind.
void Engine::KeepAlive(GameObject& object) {
  if (object.scene() == nullptr || object.scene() == keepAlive_.get()) return;
  if (object.transform().parent() != nullptr) object.transform().SetParent(nullptr, true);
  object.scene()->MoveTree(object, *keepAlive_);
}

}  // namespace pitlane::platform
