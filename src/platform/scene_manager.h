#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/object.h"
#include "platform/result.h"

namespace pitlane::platform {

class ContentPreparation;
class Engine;
class Scene;
struct PreparedFiles;

enum class LoadMode { Single, Additive };

// A scene load running in the background. Progress runs from 0 to 0.9 while the files are read
// and prepared on a worker thread (or, without threads, one file at the end of each frame); it
// stays at exactly 0.9 until activation is allowed, then the scene is built and activated at the
// end of a frame and progress becomes 1.
class AsyncLoad {
 public:
  AsyncLoad();
  ~AsyncLoad();
  float progress() const;
  bool isDone() const { return done_; }
  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }
  bool allowSceneActivation() const { return allowActivation_; }
  void SetAllowSceneActivation(bool allow) { allowActivation_ = allow; }
  const std::string& sceneName() const { return sceneName_; }
  // The built scene once done; nullptr before and after a failure.
  Scene* scene() const { return scene_; }

 private:
  friend class SceneManager;
  std::string sceneName_;
  int buildIndex_ = -1;
  LoadMode mode_ = LoadMode::Single;
  std::atomic<float> readProgress_{0.0f};
  std::atomic<bool> prepared_{false};
  std::shared_ptr<PreparedFiles> files_;
  std::thread worker_;
  std::unique_ptr<ContentPreparation> steps_;  // without a worker
  bool allowActivation_ = true;
  bool done_ = false;
  bool failed_ = false;
  std::string error_;
  Scene* scene_ = nullptr;
};

// Scenes, templates and data assets under the content folder. Scenes load only by a name or
// an index of the build list (content/build.json); names are never turned into paths outside
// the content folder.
class SceneManager {
 public:
  explicit SceneManager(Engine& engine);
  ~SceneManager();

  // Reads content/build.json. Until this succeeds the build list is empty.
  Status SetContentRoot(const std::filesystem::path& root);
  const std::filesystem::path& contentRoot() const { return root_; }
  const std::vector<std::string>& buildList() const { return buildList_; }
  int BuildIndexOf(std::string_view sceneName) const;

  // Loads and activates a scene at once (start-up, tools, tests). Not from inside a hook.
  Result<Scene*> LoadNow(std::string_view sceneName, LoadMode mode = LoadMode::Single);
  Result<Scene*> LoadNow(int buildIndex, LoadMode mode = LoadMode::Single);
  // Requests a load at the end of this frame (what game code calls).
  Status Load(std::string_view sceneName, LoadMode mode = LoadMode::Single);
  Status Load(int buildIndex, LoadMode mode = LoadMode::Single);
  // Starts a background load. A name outside the build list gives a failed load at once.
  std::shared_ptr<AsyncLoad> LoadAsync(std::string_view sceneName,
                                       LoadMode mode = LoadMode::Single);
  std::shared_ptr<AsyncLoad> LoadAsync(int buildIndex, LoadMode mode = LoadMode::Single);

  // A template from content/templates (e.g. "cars/Car_01"), loaded once and kept.
  Result<GameObject*> Template(std::string_view name);
  // A data asset from content/data (e.g. "InventoryCar"), loaded once and kept.
  Result<Object*> Asset(std::string_view name);

  // Set when a deferred or background load failed; the message names the file and the field.
  const std::string& lastError() const { return lastError_; }
  bool hadError() const { return !lastError_.empty(); }

  // Called by the frame loop: activates deferred loads and ready background loads.
  void EndOfFrame();
  // Waits until every background load has read its files (headless runs call it between
  // frames, so that a load lands on the same frame whatever the worker's speed).
  void FinishBackgroundReads();

  // Told the name of every scene about to be built as the new active one (a single load), before
  // any of its objects wakes: what the scene starts from then is what it will start from.
  void SetActivationObserver(std::function<void(const std::string& sceneName)> observer) {
    activationObserver_ = std::move(observer);
  }

  // Whether background loads read their files on a worker thread (the default where there are
  // threads) or on the main thread, one file at the end of each frame (the browser).
  void SetBackgroundThreads(bool on) { backgroundThreads_ = on; }
  static constexpr bool kThreadsAvailable =
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
      false;
#else
      true;
#endif

 private:
  friend class SceneLoader;
  Result<std::string> ResolveScene(std::string_view sceneName) const;
  Result<Scene*> Activate(const std::string& sceneName, int buildIndex, LoadMode mode,
                          PreparedFiles& files);
  void Fail(const std::string& message);
  // Without a worker: reads a load's next file, and marks it prepared after its last.
  static void ReadNextFile(AsyncLoad& load);

  Engine& engine_;
  std::function<void(const std::string&)> activationObserver_;
  std::filesystem::path root_;
  std::vector<std::string> buildList_;
  std::map<std::string, GameObject*, std::less<>> templates_;
  std::map<std::string, std::unique_ptr<Object>, std::less<>> assets_;
  std::vector<std::pair<std::string, LoadMode>> deferred_;
  std::vector<std::shared_ptr<AsyncLoad>> background_;
  std::string lastError_;
  bool backgroundThreads_ = kThreadsAvailable;
};

}  // namespace pitlane::platform
