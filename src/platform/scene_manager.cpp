/*
 * Loads scenes by build-list name or index in three ways that all end in Activate: LoadNow reads
 * and builds at once, Load queues the name until EndOfFrame, and LoadAsync reads files ahead, on a
 * worker thread or one file a frame, and leaves the building to EndOfFrame. SetContentRoot has to
 * run first, since scene names are checked against the list it fills. Template and Asset build
 * single items by name, and built assets are kept for reuse.
 */
#include "platform/scene_manager.h"

#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "platform/scene_loader.h"

namespace pitlane::platform {

AsyncLoad::AsyncLoad() = default;
AsyncLoad::~AsyncLoad() = default;

// Reading moves within the range below 0.9, 0.9 means read but not yet built, and 1.0 means
// finished, failed loads included.
float AsyncLoad::progress() const {
  if (done_) return 1.0f;
  return prepared_ ? 0.9f : readProgress_.load();
}

SceneManager::SceneManager(Engine& engine) : engine_(engine) {}

SceneManager::~SceneManager() {
  // Destroying a joinable std::thread terminates the program, and the workers write through raw
  // pointers to these loads, so each one is joined while background_ still owns them.
  for (auto& load : background_)
    if (load->worker_.joinable()) load->worker_.join();
}

Status SceneManager::SetContentRoot(const std::filesystem::path& root) {
  root_ = root;
  // Cleared first, so names from an earlier root do not outlive a failed read. A bad entry stops
  // the loop with the names before it already stored: if scenes[2] is bad, two remain.
  buildList_.clear();
  const std::string file = "build.json";
  Result<std::string> text = ReadContentFile(root / file, file);
  if (!text)
    return Error{text.error().message + " (in the content folder \"" + root.string() + "\")"};
  Result<nlohmann::json> parsed = ParseContentJson(*text, file);
  if (!parsed) return parsed.error();
  const nlohmann::json document = std::move(*parsed);
  if (!document.is_object() || !document.contains("scenes") || !document["scenes"].is_array())
    return Error{file + ": field \"scenes\": expects a list of scene names"};
  const auto& scenes = document["scenes"];
  for (std::size_t i = 0; i < scenes.size(); ++i) {
    // The type test must come first, because get<std::string>() throws on a non-string. A slash is
    // refused since the name goes straight into "scenes/<name>.json".
    if (!scenes[i].is_string() || !IsSafeContentName(scenes[i].get<std::string>()) ||
        scenes[i].get<std::string>().find('/') != std::string::npos)
      return Error{file + ": field \"scenes[" + std::to_string(i) + "]\": not a scene name"};
    buildList_.push_back(scenes[i].get<std::string>());
  }
  return Ok{};
}

// A name listed twice gives its first index; -1 means it is not listed.
int SceneManager::BuildIndexOf(std::string_view sceneName) const {
  for (std::size_t i = 0; i < buildList_.size(); ++i)
    if (buildList_[i] == sceneName) return static_cast<int>(i);
  return -1;
}

Result<std::string> SceneManager::ResolveScene(std::string_view sceneName) const {
  if (BuildIndexOf(sceneName) < 0) {
    std::string known;
    for (const std::string& scene : buildList_) known += (known.empty() ? "" : ", ") + scene;
    return Error{"Scene " + DescribeContentValue(std::string(sceneName)) +
                 " is not in the build list (build.json); the scenes are: " + known};
  }
  return "scenes/" + std::string(sceneName) + ".json";
}

Result<Scene*> SceneManager::Activate(const std::string& sceneName, int buildIndex, LoadMode mode,
                                      PreparedFiles& files) {
  // Read and parse errors return before anything is unloaded, so the running scenes survive them.
  // A build error comes later, when a Single load has already unloaded the others.
  if (!files.error.empty()) return Error{files.error};
  if (mode == LoadMode::Single) {
    // Everything goes but the keep-alive objects.
    for (Scene* scene : engine_.loadedScenes()) engine_.UnloadScene(*scene);
    // And the scene steps in a physics world of its own. Bullet's broadphase and pair cache
    // keep traces of every object that was ever in them, and the order in which they find and
    // solve contacts follows those traces: in a world that hosted other scenes, the same race
    // drives otherwise than in a fresh one, and a replay of it goes otherwise than the race.
    if (PhysicsBackend* physics = engine_.physics(); physics != nullptr && physics->world())
      InstallPhysics(engine_);
  }
  // Called once the old scenes are unloaded and before the new one is created, so the observer
  // runs ahead of the new components. Additional scenes do not trigger it.
  if (mode == LoadMode::Single && activationObserver_) activationObserver_(sceneName);
  Scene& scene = engine_.CreateScene(sceneName, buildIndex);
  // Set before building, so code that runs during the build already finds this scene active.
  if (mode == LoadMode::Single) engine_.SetActiveScene(&scene);
  SceneLoader loader(engine_, *this, files);
  if (Status status = loader.BuildScene("scenes/" + sceneName + ".json", scene); !status) {
    // A failed build may leave some objects made, so the partly filled scene is removed whole.
    engine_.UnloadScene(scene);
    return status.error();
  }
  return &scene;
}

Result<Scene*> SceneManager::LoadNow(std::string_view sceneName, LoadMode mode) {
  Result<std::string> path = ResolveScene(sceneName);
  if (!path) return path.error();
  PreparedFiles files;
  // Returns nothing; a failure lands in files.error, which Activate checks first.
  PrepareContent(root_, *path, files, nullptr);
  return Activate(std::string(sceneName), BuildIndexOf(sceneName), mode, files);
}

Result<Scene*> SceneManager::LoadNow(int buildIndex, LoadMode mode) {
  if (buildIndex < 0 || buildIndex >= static_cast<int>(buildList_.size()))
    return Error{"Build index " + std::to_string(buildIndex) + " is not in the build list"};
  return LoadNow(buildList_[buildIndex], mode);
}

Status SceneManager::Load(std::string_view sceneName, LoadMode mode) {
  Result<std::string> path = ResolveScene(sceneName);
  // The name is checked now, so the caller learns of an unknown scene at once. Later read or build
  // failures surface through Fail in EndOfFrame.
  if (!path) {
    Log::Warning(path.error().message);
    return path.error();
  }
  deferred_.emplace_back(std::string(sceneName), mode);
  return Ok{};
}

Status SceneManager::Load(int buildIndex, LoadMode mode) {
  if (buildIndex < 0 || buildIndex >= static_cast<int>(buildList_.size())) {
    Error error{"Build index " + std::to_string(buildIndex) + " is not in the build list"};
    Log::Warning(error.message);
    return error;
  }
  return Load(buildList_[buildIndex], mode);
}

std::shared_ptr<AsyncLoad> SceneManager::LoadAsync(std::string_view sceneName, LoadMode mode) {
  auto load = std::make_shared<AsyncLoad>();
  load->sceneName_ = std::string(sceneName);
  load->mode_ = mode;
  Result<std::string> path = ResolveScene(sceneName);
  if (!path) {
    Log::Warning(path.error().message);
    // An unknown name still yields a handle, already done and failed, so callers can poll it like
    // the others. It never enters background_.
    load->failed_ = true;
    load->done_ = true;
    load->error_ = path.error().message;
    return load;
  }
  load->buildIndex_ = BuildIndexOf(sceneName);
  load->files_ = std::make_shared<PreparedFiles>();
  if (!backgroundThreads_) {
    load->steps_ = std::make_unique<ContentPreparation>(root_, *path);
    background_.push_back(load);
    return load;
  }
  // The worker only reads and parses files; objects are built on the main thread.
  load->worker_ =
      std::thread([root = root_, relative = *path, files = load->files_, raw = load.get()] {
        PrepareContent(root, relative, *files, [raw](int done, int known) {
          raw->readProgress_ = 0.9f * static_cast<float>(done) / static_cast<float>(known + 1);
        });
        raw->prepared_ = true;
      });
  // This shared_ptr keeps the load alive for the worker's raw pointer, even if the caller drops
  // the handle, until the thread is joined.
  background_.push_back(load);
  return load;
}

std::shared_ptr<AsyncLoad> SceneManager::LoadAsync(int buildIndex, LoadMode mode) {
  // A bad index such as 7 is passed on as the name "#7", to end as a failed handle instead of an
  // out-of-range access.
  if (buildIndex < 0 || buildIndex >= static_cast<int>(buildList_.size()))
    return LoadAsync(std::string_view("#" + std::to_string(buildIndex)), mode);
  return LoadAsync(buildList_[buildIndex], mode);
}

void SceneManager::Fail(const std::string& message) {
  Log::Error(message);
  // Keeps the first error until lastError_ is emptied; later ones are just logged.
  if (lastError_.empty()) lastError_ = message;
}

void SceneManager::ReadNextFile(AsyncLoad& load) {
  ContentPreparation& steps = *load.steps_;
  // With 3 of 5 known files read, progress is 0.9 * 3 / 6 = 0.45. It can drop when a file names
  // many others, as known() then grows.
  if (steps.Step(*load.files_))
    load.readProgress_ =
        0.9f * static_cast<float>(steps.done()) / static_cast<float>(steps.known() + 1);
  else
    load.prepared_ = true;
}

void SceneManager::EndOfFrame() {
  for (auto& load : background_)
    if (load->steps_ && !load->prepared_) ReadNextFile(*load);
  // Background loads in the order they were started; a load waits for the one before it.
  while (!background_.empty()) {
    AsyncLoad& load = *background_.front();
    // A load held back by allowActivation_ also holds those queued behind it, but not the deferred
    // loads below.
    if (!load.prepared_ || !load.allowActivation_) break;
    // Setting prepared_ is the worker's last statement, so this join hardly waits.
    if (load.worker_.joinable()) load.worker_.join();
    Result<Scene*> scene = Activate(load.sceneName_, load.buildIndex_, load.mode_, *load.files_);
    load.files_.reset();
    load.done_ = true;
    if (scene) {
      load.scene_ = *scene;
    } else {
      load.failed_ = true;
      load.error_ = scene.error().message;
      Fail(load.error_);
    }
    background_.erase(background_.begin());
  }
  // Taken out before the loop, so a Load call made while these scenes build waits for the next
  // EndOfFrame and cannot disturb the iteration.
  std::vector<std::pair<std::string, LoadMode>> requests = std::move(deferred_);
  deferred_.clear();
  for (const auto& [name, mode] : requests) {
    Result<Scene*> scene = LoadNow(name, mode);
    if (!scene) Fail(scene.error().message);
  }
}

// Blocks until the reads are over but builds nothing; activation still waits for EndOfFrame.
void SceneManager::FinishBackgroundReads() {
  for (auto& load : background_) {
    if (load->worker_.joinable()) load->worker_.join();
    while (load->steps_ && !load->prepared_) ReadNextFile(*load);
  }
}

Result<GameObject*> SceneManager::Template(std::string_view name) {
  if (!IsSafeContentName(name)) return Error{"Not a template name: \"" + std::string(name) + "\""};
  PreparedFiles files;
  SceneLoader loader(engine_, *this, files);
  return loader.BuildTemplate(std::string(name));
}

Result<Object*> SceneManager::Asset(std::string_view name) {
  // A repeated name returns the same shared object, still owned by assets_, so callers must not
  // delete it.
  if (auto it = assets_.find(name); it != assets_.end()) return it->second.get();
  if (!IsSafeContentName(name)) return Error{"Not an asset name: \"" + std::string(name) + "\""};
  PreparedFiles files;
  SceneLoader loader(engine_, *this, files);
  Result<std::unique_ptr<Object>> asset = loader.BuildAsset(std::string(name));
  if (!asset) return asset.error();
  // Taken before the move, which empties the unique_ptr but leaves the object's address unchanged.
  Object* raw = asset->get();
  assets_.emplace(std::string(name), std::move(*asset));
  return raw;
}

}  // namespace pitlane::platform
