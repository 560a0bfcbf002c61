// One physics step of a four-car race in full flight on a shipped track, as the frame loop runs
// it, split into its parts: the drive steps (CarController), the computer drivers (CarAI), the
// lap counter with the path followers (their per-frame work, one frame per step), and the
// rigid-body world. This binary counts every operator new made while the parts run: steady
// racing makes none (routines started on the way use recycled frames); a respawn, counted
// beside, clones its cloud and logs, which does.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ai/car_ai.h"
#include "ai/car_path_follow.h"
#include "app/game_types.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/scene_manager.h"
#include "platform/settings.h"
#include "race/game_manager.h"
#include "race/lap_counter.h"
#include "support/allocation_counter.h"
#include "vehicle/car_controller.h"

namespace pitlane {
namespace {

using Clock = std::chrono::steady_clock;
using platform::Engine;
using test_support::Allocations;
using test_support::CountAllocations;

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Seconds spent in each part of one step.
struct StepTimes {
  long long driverAllocations = 0;
  long long driveAllocations = 0;
  long long lapCounterAllocations = 0;
  double drivers = 0.0;
  double drive = 0.0;
  double world = 0.0;
  double lapCounter = 0.0;
  double total() const { return drivers + drive + world + lapCounter; }
};

class RaceInFlight {
 public:
  RaceInFlight(const std::string& track, int cars) {
    platform::Log::SetQuiet(true);
    app::RegisterGameTypes(engine_.types());
    platform::InstallPhysics(engine_);
    if (!engine_.scenes().SetContentRoot(PITLANE_SOURCE_DIR "/content")) std::abort();
    platform::SettingsStore& settings = engine_.settings();
    settings.SetString("Which_GameMode", "Arcade");
    settings.SetInt("HowManyPlayers", 1);
    settings.SetInt("DifficultyChoise", 1);
    for (int slot = 0; slot < cars; ++slot)
      settings.SetInt("Player_" + std::to_string(slot) + "_CarLastSelection", slot % 3);
    if (!engine_.scenes().LoadNow(track)) std::abort();
    race_ = engine_.Find("Game_Manager")->GetComponent<Game_Manager>();
    referee_ = engine_.Find("StartLine_lapCounter")->GetComponent<LapCounter>();
    race_->howManyCarsInRace = cars;
    referee_->lapNumber = 99;  // the race never ends while the benchmark runs
    engine_.RunFrame(platform::Time::kFixedStep);
    for (const auto& car : race_->list_Cars) {
      if (!car) continue;
      cars_.push_back(car.get());
      auto* driver = car->gameObject().GetComponent<CarAI>();
      // Nobody at the keys: the computer drives player 1's car too.
      driver->enabled = true;
      car->carAI = driver;
      car->b_AutoAcceleration = true;
      drivers_.push_back(driver);
      followers_.push_back(car->carPathFollow.get());
    }
    // Past the countdown and the first bends: every car racing.
    for (int frame = 0; frame < 500; ++frame) engine_.RunFrame(platform::Time::kFixedStep);
  }

  // One frame's worth of the race's own work in the frame loop's order, each part timed.
  StepTimes Step() {
    StepTimes times;
    platform::Time& time = engine_.time();
    time.time += platform::Time::kFixedStep;
    time.frameDeltaTime = platform::Time::kFixedStep;
    time.fixedTime += platform::Time::kFixedStep;
    time.inFixedStep = true;
    CountAllocations(true);
    long long before = Allocations();
    auto start = Clock::now();
    for (CarAI* driver : drivers_) driver->FixedUpdate();
    times.drivers = Since(start);
    times.driverAllocations = Allocations() - before;
    before = Allocations();
    start = Clock::now();
    for (CarController* car : cars_) car->FixedUpdate();
    times.drive = Since(start);
    times.driveAllocations = Allocations() - before;
    CountAllocations(false);
    start = Clock::now();
    engine_.physics()->Step(platform::Time::kFixedStep);
    engine_.physics()->DeliverEvents();
    times.world = Since(start);
    time.inFixedStep = false;
    CountAllocations(true);
    before = Allocations();
    start = Clock::now();
    for (CarPathFollow* follower : followers_) follower->Update();
    referee_->Update();
    times.lapCounter = Since(start);
    times.lapCounterAllocations = Allocations() - before;
    CountAllocations(false);
    return times;
  }

  Engine& engine() { return engine_; }
  int Respawns() const {
    int respawns = 0;
    for (const CarController* car : cars_) respawns += car->respawnCount();
    return respawns;
  }

 private:
  Engine engine_;
  Game_Manager* race_ = nullptr;
  LapCounter* referee_ = nullptr;
  std::vector<CarController*> cars_;
  std::vector<CarAI*> drivers_;
  std::vector<CarPathFollow*> followers_;
};

enum class Part { Whole, Drivers, Drive, World, LapCounter };

void BM_RaceStep(benchmark::State& state, Part part) {
  RaceInFlight race("Pinewood_Circuit", 4);
  const long long before = Allocations();
  long long drivers = 0, drive = 0, lapCounter = 0;
  for (auto _ : state) {
    const StepTimes times = race.Step();
    drivers += times.driverAllocations;
    drive += times.driveAllocations;
    lapCounter += times.lapCounterAllocations;
    state.SetIterationTime(part == Part::Drivers      ? times.drivers
                           : part == Part::Drive      ? times.drive
                           : part == Part::World      ? times.world
                           : part == Part::LapCounter ? times.lapCounter
                                                      : times.total());
  }
  const long long allocations = Allocations() - before;
  state.counters["allocations"] = static_cast<double>(allocations);
  state.counters["driver_allocations"] = static_cast<double>(drivers);
  state.counters["drive_allocations"] = static_cast<double>(drive);
  state.counters["lap_counter_allocations"] = static_cast<double>(lapCounter);
  // Steady racing allocates nothing; a respawn clones its cloud and logs, which does.
  state.counters["respawns"] = static_cast<double>(race.Respawns());
}
BENCHMARK_CAPTURE(BM_RaceStep, Whole, Part::Whole)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RaceStep, ComputerDrivers, Part::Drivers)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RaceStep, DriveSteps, Part::Drive)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RaceStep, PhysicsWorld, Part::World)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RaceStep, LapCounterAndFollowers, Part::LapCounter)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// A whole engine frame of the same race (one physics step, every component, the routines).
void BM_RaceFrame(benchmark::State& state) {
  RaceInFlight race("Pinewood_Circuit", static_cast<int>(state.range(0)));
  for (auto _ : state) race.engine().RunFrame(platform::Time::kFixedStep);
}
BENCHMARK(BM_RaceFrame)->Arg(4)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pitlane
