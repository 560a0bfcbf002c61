// The menu's costs on the game side (no drawing): loading the menu scene with its first frame
// (the car stands, the track table, the seeding on a fresh store), a frame of the car page with
// its turning cars, and Play to the race's grid: the track loaded in the background while the
// menu keeps running, activated, and its first frame (the cars spawned on the grid).

#include <memory>

#include <benchmark/benchmark.h>

#include "app/game_run.h"
#include "frontend/car_selection.h"
#include "frontend/menu_manager.h"
#include "frontend/ui_buttons.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/engine.h"
#include "platform/scene/scene_manager.h"
#include "race/game_manager.h"

namespace {

using pitlane::platform::Engine;

std::unique_ptr<Engine> MakeEngine() {
  pitlane::platform::Log::SetQuiet(true);
  pitlane::app::RunOptions run;
  run.content = PITLANE_SOURCE_DIR "/content";
  run.scratchSettings = true;
  auto made = pitlane::app::MakeGameEngine(run);
  return made ? std::move(*made) : nullptr;
}

void MenuSceneToItsFirstFrame(benchmark::State& state) {
  auto engine = MakeEngine();
  for (auto _ : state) {
    auto scene = engine->scenes().LoadNow("Menu");
    if (!scene) state.SkipWithError("the menu does not load");
    engine->RunFrame(1.0f / 60.0f);
    engine->RunFrame(1.0f / 60.0f);
  }
}
BENCHMARK(MenuSceneToItsFirstFrame)->Unit(benchmark::kMillisecond);

void CarPageFrame(benchmark::State& state) {
  auto engine = MakeEngine();
  (void)engine->scenes().LoadNow("Menu");
  engine->RunFrame(1.0f / 60.0f);
  auto* pages = engine->Find("Canvas_MainMenu")->GetComponent<pitlane::Menu_Manager>();
  pages->GoToOtherPageWithHisNumber(3);
  engine->Find("CarSelection")->GetComponent<pitlane::CarSelection>()->initCarSelection(0);
  engine->RunFrame(1.0f / 60.0f);
  for (auto _ : state) engine->RunFrame(1.0f / 60.0f);
}
BENCHMARK(CarPageFrame)->Unit(benchmark::kMicrosecond);

void PlayToTheGrid(benchmark::State& state) {
  auto engine = MakeEngine();
  for (auto _ : state) {
    state.PauseTiming();
    (void)engine->scenes().LoadNow("Menu");
    engine->RunFrame(1.0f / 60.0f);
    engine->RunFrame(1.0f / 60.0f);
    auto* play = engine->Find("TrackSelection")->GetComponent<pitlane::UIButtons>();
    state.ResumeTiming();
    play->LoadASceneWhenPlayIsPressed_MainMenu();
    // Real frames while the worker reads: what a player waits through.
    int frames = 0;
    while (!pitlane::Game_Manager::instance || pitlane::Game_Manager::instance->list_Cars.empty()) {
      engine->RunFrame(1.0f / 60.0f);
      if (++frames > 10000) {
        state.SkipWithError("the race never reached its grid");
        break;
      }
    }
    state.counters["frames"] = frames;
  }
}
BENCHMARK(PlayToTheGrid)->Unit(benchmark::kMillisecond);

}  // namespace
