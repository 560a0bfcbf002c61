// The results side of a race: a Time Trial leaderboard read, sorted and shown (10,000 rows), a
// new row appended to it (one committed write), the size of a minute of ghost, and what the
// ghost costs a physics step of a real Time Trial (its own step, timed and with its heap
// allocations counted, and whole frames with and without it).

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "ai/car_ai.h"
#include "app/game_types.h"
#include "championship/leaderboard_system.h"
#include "platform/core/log.h"
#include "platform/engine.h"
#include "platform/physics/physics.h"
#include "platform/scene/scene_manager.h"
#include "platform/settings/settings.h"
#include "platform/ui/ui.h"
#include "race/game_manager.h"
#include "race/ghost_car.h"
#include "race/ghost_record.h"
#include "race/lap_counter.h"
#include "support/allocation_counter.h"
#include "vehicle/car_controller.h"

namespace pitlane {
namespace {

namespace fs = std::filesystem;
using platform::Engine;

std::string Leaderboard(int rows) {
  std::string value;
  for (int i = 0; i < rows; ++i) {
    // Times spread out and not in order, names of up to five letters.
    const int time = 20000 + (i * 7919) % 40000;
    value += "P" + std::to_string(i % 10000) + "," + std::to_string(time) + ",," +
             std::to_string(time) + ",";
  }
  return value;
}

// An engine with a scene holding a leaderboard with its four columns.
struct BoardScene {
  BoardScene() {
    platform::Log::SetQuiet(true);
    app::RegisterGameTypes(engine.types());
    platform::Scene& scene = engine.CreateScene("Harbour_Oval");
    engine.SetActiveScene(&scene);
    board = scene.CreateObject("LeaderboardSystem")->AddComponent<LeaderboardSystem>();
    for (platform::Ref<platform::Text>* column :
         {&board->txt_OnLeaderboard_Name, &board->txt_OnLeaderboard_Position,
          &board->txt_OnLeaderboard_Score, &board->txt_OnLeaderboard_Loop,
          &board->txt_OnLeaderboard_LCD_Name})
      *column = scene.CreateObject("Column", &board->gameObject())->AddComponent<platform::Text>();
    engine.RunFrame(platform::Time::kFixedStep);
  }
  Engine engine;
  LeaderboardSystem* board = nullptr;
};

void BM_LeaderboardReadSortShow(benchmark::State& state) {
  BoardScene scene;
  scene.engine.settings().SetString("Harbour_Oval_Lead",
                                    Leaderboard(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    scene.board->UpdateLeaderboard();
    benchmark::DoNotOptimize(scene.board->txt_OnLeaderboard_Name->text.data());
  }
  state.counters["rows"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_LeaderboardReadSortShow)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_LeaderboardAppendCommitted(benchmark::State& state) {
  const fs::path folder =
      fs::temp_directory_path() / ("pitlane-results-bench-" + std::to_string(getpid()));
  fs::remove_all(folder);
  {
    BoardScene scene;
    scene.engine.SetSettings(platform::SettingsStore::Open(folder / "settings.db"));
    platform::SettingsStore& settings = scene.engine.settings();
    if (!settings.persistent()) state.SkipWithError("the store could not open its file");
    settings.SetString("Harbour_Oval_Lead", Leaderboard(10000));
    settings.SetInt("CurrentScore", 25920);
    for (auto _ : state) scene.board->Validate();
    state.counters["bytes"] = static_cast<double>(settings.GetString("Harbour_Oval_Lead").size());
  }
  fs::remove_all(folder);
}
BENCHMARK(BM_LeaderboardAppendCommitted)->Unit(benchmark::kMicrosecond);

void BM_GhostOfAMinuteEncoded(benchmark::State& state) {
  GhostRecord record;
  record.carName = "Car_01";
  // A pose every fifth 0.02 s step for 60 s.
  for (int k = 0; k <= 600; ++k)
    record.keys.push_back({platform::Vec3(0.1f * k, 0.15f, 0.2f * k),
                           platform::QuatFromEuler({0.0f, 0.6f * k, 0.0f})});
  std::size_t bytes = 0;
  for (auto _ : state) bytes = record.Encode().size();
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["KB"] = static_cast<double>(bytes) / 1024.0;
}
BENCHMARK(BM_GhostOfAMinuteEncoded)->Unit(benchmark::kMicrosecond);

// A Time Trial of Harbour_Oval in flight, its ghost (from an earlier run) riding along unless
// ghosts are off.
class TrialInFlight {
 public:
  explicit TrialInFlight(bool ghostOn) {
    platform::Log::SetQuiet(true);
    app::RegisterGameTypes(engine_.types());
    platform::InstallPhysics(engine_);
    if (!engine_.scenes().SetContentRoot(PITLANE_SOURCE_DIR "/content")) std::abort();
    platform::SettingsStore& settings = engine_.settings();
    settings.SetString("Which_GameMode", "TimeTrial");
    settings.SetInt("HowManyPlayers", 1);
    // The first run leaves the ghost.
    Race(true);
    if (!settings.GetRecord(GhostKey("Harbour_Oval"))) std::abort();
    settings.SetInt(std::string(GhostCar::kOffKey), ghostOn ? 0 : 1);
    Race(false);
  }
  void Step() { engine_.RunFrame(platform::Time::kFixedStep); }
  GhostCar* ghost() const { return ghost_; }

 private:
  // Loads the track and drives on the computer driver; to the finish when `finish`, otherwise
  // to ten seconds after the release.
  void Race(bool finish) {
    if (!engine_.scenes().LoadNow("Harbour_Oval")) std::abort();
    Game_Manager* race = engine_.Find("Game_Manager")->GetComponent<Game_Manager>();
    LapCounter* referee = engine_.Find("StartLine_lapCounter")->GetComponent<LapCounter>();
    ghost_ = engine_.Find("TimeTrialGhost")->GetComponent<GhostCar>();
    referee->lapNumber = 1;
    bool engaged = false;
    for (int frame = 0; frame < 5000; ++frame) {
      Step();
      if (!engaged && referee->initDone()) {
        engaged = true;
        CarController* car = race->list_Cars[0].get();
        auto* driver = car->gameObject().GetComponent<CarAI>();
        driver->enabled = true;
        car->carAI = driver;
        car->b_AutoAcceleration = true;
      }
      if (finish && !referee->raceFinished.empty() && referee->raceFinished[0]) break;
      if (!finish && ghost_->step() > 500) break;
    }
    Step();
  }

  Engine engine_;
  GhostCar* ghost_ = nullptr;
};

// The ghost's own step: one pose recorded every fifth step, the replay moved every step.
void BM_GhostCarStep(benchmark::State& state) {
  TrialInFlight trial(true);
  GhostCar& ghost = *trial.ghost();
  if (ghost.ghost() == nullptr || !ghost.recording()) state.SkipWithError("no ghost in flight");
  long long allocations = 0;
  long long steps = 0;
  for (auto _ : state) {
    test_support::CountAllocations(true);
    const long long before = test_support::Allocations();
    ghost.FixedUpdate();
    allocations += test_support::Allocations() - before;
    test_support::CountAllocations(false);
    ++steps;
  }
  state.counters["allocations/step"] =
      static_cast<double>(allocations) / static_cast<double>(std::max(steps, 1LL));
}
BENCHMARK(BM_GhostCarStep)->Iterations(3000)->Unit(benchmark::kNanosecond);

// Whole frames (one physics step each) of the Time Trial, with and without the ghost.
void BM_TimeTrialFrame(benchmark::State& state) {
  TrialInFlight trial(state.range(0) == 1);
  for (auto _ : state) trial.Step();
  state.SetLabel(state.range(0) == 1 ? "ghost" : "no ghost");
}
BENCHMARK(BM_TimeTrialFrame)->Arg(0)->Arg(1)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pitlane
