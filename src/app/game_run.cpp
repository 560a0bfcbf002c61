/*
 * Builds an engine from the run options, drives it frame by frame without a window, and turns what
 * happened into an exit status. MakeGameEngine prepares types, physics, settings, content and
 * input; RunScene then attaches the observers, loads the scene and loops until the frame limit, a
 * quit request or the end of the scripted input. FlowDriver and the replay check run after each
 * frame. A run that gets through its loop ends in FinishRun, which can still turn success into
 * failure. RunHeadless and RunDemo differ only in the options and the logger they pass.
 */
#include "app/game_run.h"

#include <algorithm>
#include <cstdio>

#include "app/flow_driver.h"
#include "app/game_types.h"
#include "app/replay_viewer.h"
#include "frontend/menu_manager.h"
#include "frontend/ui_buttons.h"
#include "platform/input_script.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/scene_manager.h"
#include "platform/settings.h"
#include "platform/type_registry.h"
#include "race/race_recorder.h"
#include "vehicle/car_controller.h"
#include "vehicle/car_trace.h"

namespace pitlane::app {

namespace fs = std::filesystem;
using platform::Engine;
using platform::Error;
using platform::Result;

// When no candidate holds a build.json, the folder above the program's is returned unchecked, so
// callers must be ready for one that does not exist.
fs::path FindContent(const fs::path& programPath) {
  std::error_code ignored;
  // Resolving symbolic links first lets a program started through a link find the content beside
  // the real executable.
  const fs::path programDir = fs::weakly_canonical(programPath, ignored).parent_path();
  for (const fs::path& candidate : {programDir / "content", programDir.parent_path() / "content",
                                    fs::current_path() / "content"})
    if (fs::exists(candidate / "build.json")) return candidate;
  return programDir.parent_path() / "content";
}

// Stops at the first failure and returns its error; the partly built engine is destroyed on the
// way out. Types are registered before the content root is set, so they are known by the time a
// scene is loaded.
Result<std::unique_ptr<Engine>> MakeGameEngine(const RunOptions& options) {
  auto engine = std::make_unique<Engine>();
  RegisterGameTypes(engine->types());
  platform::InstallPhysics(*engine);
  engine->random().Seed(options.seed);
  // An explicit settings path wins over scratchSettings; the flag matters only when no path was
  // given.
  if (options.settings.empty() && options.scratchSettings)
    engine->SetSettings(platform::SettingsStore::InMemory());
  else {
    auto store = platform::SettingsStore::Open(
        options.settings.empty() ? platform::DefaultSettingsPath() : options.settings);
    // Playing on would read nothing the player stored and could never save: say so instead.
    if (!store->refusal().empty()) return Error{"settings: " + store->refusal()};
    engine->SetSettings(std::move(store));
  }
  // A store that never had a choice draws everything; "QualityLevel" absent would read as Low.
  if (engine->settings().HasKey("QualityLevel"))
    engine->SetQualityLevel(engine->settings().GetInt("QualityLevel"));
  if (platform::Status status = engine->scenes().SetContentRoot(options.content); !status)
    return status.error();
  if (!options.input.empty()) {
    auto script = platform::ScriptedInput::Load(options.input);
    if (!script) return script.error();
    engine->SetInputBackend(std::move(*script));
  }
  return engine;
}

// With no trace path this succeeds and leaves trace null, which FinishRun takes as nothing to
// close.
bool TraceCars(const RunOptions& options, Engine& engine, std::unique_ptr<CarTrace>& trace) {
  if (options.trace.empty()) return true;
  auto opened = CarTrace::Open(options.trace);
  if (!opened) {
    std::fprintf(stderr, "%s\n", opened.error().message.c_str());
    return false;
  }
  trace = std::move(*opened);
  trace->Attach(engine);
  return true;
}

// Both checks run even if the first fails, so a run can report a broken trace and unsaved settings
// together.
int FinishRun(int status, Engine& engine, std::unique_ptr<CarTrace>& trace) {
  bool kept = true;
  if (trace) {
    if (platform::Status closed = trace->Finish(); !closed) {
      std::fprintf(stderr, "%s\n", closed.error().message.c_str());
      kept = false;
    }
  }
  // A result the player will not find at the next start must not look like a clean run.
  const platform::SettingsStore& settings = engine.settings();
  if (const int unsaved = settings.unsavedChanges(); unsaved > 0) {
    std::fprintf(stderr, "settings: %d change%s of this run could not be saved (%s); %s lost\n",
                 unsaved, unsaved == 1 ? "" : "s", settings.lastSaveProblem().c_str(),
                 unsaved == 1 ? "it is" : "they are");
    kept = false;
  }
  // A problem found here replaces only a success: status 0 becomes 1, while status 2 stays 2.
  return kept || status != kExitOk ? status : kExitFailure;
}

namespace {

// How one car did in a demo drive.
struct DriveLog {
  int playerNumber = 0;
  std::string name;
  float distance = 0.0f;
  float topSpeed = 0.0f;
  platform::Vec3 last{0.0f};
  bool started = false;
};

// Follows every car after each physics step: path length and top speed.
class DriveLogger {
 public:
  // The observer keeps a pointer to this logger, so the logger must stay alive while the engine
  // steps. RunDemo creates it before RunScene creates the engine, and it is destroyed after it.
  void Attach(Engine& engine) {
    engine.AddFixedStepObserver([this, &engine] { Step(engine); });
  }
  void Print() const {
    for (const DriveLog& car : cars_)
      std::printf("car %d (%s): %.1f units driven, top speed %.2f units/s (%d km/h)\n",
                  car.playerNumber, car.name.c_str(), car.distance, car.topSpeed,
                  static_cast<int>(CarController::SpeedReadout(car.topSpeed)));
  }

 private:
  void Step(Engine& engine) {
    CarController::CollectActiveCars(engine, active_);
    std::size_t index = 0;
    for (const CarController* driving : active_) {
      const CarController& car = *driving;
      if (!car.rb) continue;
      // A log is added the first time an index is reached, so the number and name printed later
      // are those of that moment.
      if (index == cars_.size()) cars_.push_back({car.playerNumber, car.gameObject().name()});
      DriveLog& log = cars_[index++];
      const platform::Vec3 position = car.transform().position();
      // The first sighting only stores the position; otherwise the distance from the world origin
      // would be added. Later steps add up straight segments, so one unit forward and one back
      // count as two.
      if (log.started) log.distance += glm::length(position - log.last);
      log.started = true;
      log.last = position;
      log.topSpeed = std::max(log.topSpeed, glm::length(car.rb->velocity()));
    }
  }
  std::vector<CarController*> active_;  // reused every step
  std::vector<DriveLog> cars_;
};

// The trace and the logger are attached before the scene loads, so they are in place for its first
// physics step. Set-up and scene errors return kExitBadInput after one message.
int RunScene(const RunOptions& options, DriveLogger* logger) {
  Result<std::unique_ptr<Engine>> made = MakeGameEngine(options);
  if (!made) {
    std::fprintf(stderr, "%s\n", made.error().message.c_str());
    return kExitBadInput;
  }
  Engine& engine = **made;
  // Declared after the engine's owner, so it is destroyed first, while the engine it was attached
  // to still exists.
  std::unique_ptr<CarTrace> trace;
  if (!TraceCars(options, engine, trace)) return kExitBadInput;
  if (logger != nullptr) logger->Attach(engine);
  if (auto scene = engine.scenes().LoadNow(options.scene); !scene) {
    std::fprintf(stderr, "%s\n", scene.error().message.c_str());
    return kExitBadInput;
  }
  // Every race is recorded, so that "Watch replay" plays it again.
  RaceRecorder recorder(engine, options.seed);
  recorder.SetAutopilot(options.autopilot, true);
  const float frameSeconds = options.frameSeconds.value_or(1.0f / 60.0f);
  FlowDriver flow;
  flow.laps = options.laps;
  flow.autopilot = options.autopilot;
  // Null when the input is not scripted; untilInputEnds then has no effect and the frame limit
  // decides.
  const auto* script = dynamic_cast<const platform::ScriptedInput*>(engine.inputBackend());
  // The flag is static and would carry a quit request over from an earlier run in the same
  // process.
  UIButtons::quitRequested = false;
  int frames = 0;
  // Counts only frames after the script has finished, because the condition below stops at its
  // first false part. At 1/60 s per frame the run ends about 60 frames later.
  int afterInput = 0;
  while (frames < options.frames) {
    engine.RunFrame(frameSeconds);
    ++frames;
    if (engine.scenes().hadError()) {
      std::fprintf(stderr, "%s\n", engine.scenes().lastError().c_str());
      return kExitBadInput;
    }
    // Runs only after the error check, so the flow never acts on a frame whose scene failed to
    // load.
    flow.AfterFrame(engine);
    // Nobody watches a headless run: a replay asked for plays through at once.
    if (auto replay = OpenAskedReplay(engine, recorder)) replay->RunToTheEnd();
    if (UIButtons::quitRequested) break;
    // A second after the last scripted event, for what it set off to show.
    if (options.untilInputEnds && script != nullptr && script->Finished() &&
        ++afterInput * frameSeconds >= 1.0f)
      break;
  }
  const platform::Scene* active = engine.activeScene();
  std::string where;
  if (platform::GameObject* canvas = engine.Find("Canvas_MainMenu"))
    if (const auto* pages = canvas->GetComponent<Menu_Manager>())
      where += ", page " + std::to_string(pages->CurrentPage);
  if (active != nullptr)
    if (const platform::EventSystem* focus = platform::EventSystem::InScene(*active))
      if (const platform::GameObject* selected = focus->currentSelectedGameObject())
        where += ", focus " + selected->name();
  std::printf("%d frames, %.2f s of game time, scene %s%s\n", frames, engine.time().time,
              active != nullptr ? active->name().c_str() : "(none)", where.c_str());
  if (logger != nullptr) logger->Print();
  return FinishRun(kExitOk, engine, trace);
}

}  // namespace

int RunHeadless(const RunOptions& options) {
  return RunScene(options, nullptr);
}

// Takes the options by value because it rewrites them. With the tuning scene present the frame
// count is always 600, ten seconds at the default step; an input timeline chosen by the caller is
// kept.
int RunDemo(RunOptions options) {
  // The drive demo needs the tuning scene; a content folder without it shows the boot scene.
  const std::filesystem::path timeline = options.content / "timelines" / "demo.json";
  if (std::filesystem::exists(options.content / "scenes" / "TuningZone.json")) {
    options.scene = "TuningZone";
    if (options.input.empty() && std::filesystem::exists(timeline)) options.input = timeline;
    options.frames = 600;
  }
  DriveLogger logger;
  return RunScene(options, &logger);
}

}  // namespace pitlane::app
