#include "app/game_run.h"

#include <cstdio>

#include "app/game_types.h"
#include "platform/input_script.h"
#include "platform/log.h"
#include "platform/scene_manager.h"
#include "platform/settings.h"
#include "platform/type_registry.h"

namespace pitlane::app {

namespace fs = std::filesystem;
using platform::Engine;
using platform::Error;
using platform::Result;

fs::path FindContent(const fs::path& programPath) {
  std::error_code ignored;
  const fs::path programDir = fs::weakly_canonical(programPath, ignored).parent_path();
  for (const fs::path& candidate :
       {programDir / "content", programDir.parent_path() / "content", fs::current_path() / "content"})
    if (fs::exists(candidate / "build.json")) return candidate;
  return programDir.parent_path() / "content";
}

Result<std::unique_ptr<Engine>> MakeGameEngine(const RunOptions& options) {
  auto engine = std::make_unique<Engine>();
  RegisterGameTypes(engine->types());
  engine->random().Seed(options.seed);
  engine->SetSettings(platform::SettingsStore::Open(
      options.settings.empty() ? platform::DefaultSettingsPath() : options.settings));
  if (platform::Status status = engine->scenes().SetContentRoot(options.content); !status)
    return status.error();
  if (!options.input.empty()) {
    auto script = platform::ScriptedInput::Load(options.input);
    if (!script) return script.error();
    engine->SetInputBackend(std::move(*script));
  }
  return engine;
}

int RunHeadless(const RunOptions& options) {
  Result<std::unique_ptr<Engine>> made = MakeGameEngine(options);
  if (!made) {
    std::fprintf(stderr, "%s\n", made.error().message.c_str());
    return kExitBadInput;
  }
  Engine& engine = **made;
  if (auto scene = engine.scenes().LoadNow(options.scene); !scene) {
    std::fprintf(stderr, "%s\n", scene.error().message.c_str());
    return kExitBadInput;
  }
  const float frameSeconds = options.frameSeconds.value_or(1.0f / 60.0f);
  for (int frame = 0; frame < options.frames; ++frame) {
    engine.RunFrame(frameSeconds);
    if (engine.scenes().hadError()) {
      std::fprintf(stderr, "%s\n", engine.scenes().lastError().c_str());
      return kExitBadInput;
    }
  }
  const platform::Scene* active = engine.activeScene();
  std::printf("%d frames, %.2f s of game time, scene %s\n", options.frames, engine.time().time,
              active != nullptr ? active->name().c_str() : "(none)");
  return kExitOk;
}

int RunDemo(RunOptions options) {
  // The drive demo needs the tuning scene; a content folder without it shows the boot scene.
  const std::filesystem::path timeline = options.content / "timelines" / "demo.json";
  if (std::filesystem::exists(options.content / "scenes" / "TuningZone.json")) {
    options.scene = "TuningZone";
    if (options.input.empty() && std::filesystem::exists(timeline)) options.input = timeline;
    options.frames = 600;
  }
  return RunHeadless(options);
}

}  // namespace pitlane::app
