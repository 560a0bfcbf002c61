// One physics step of a four-car race in full flight on a shipped track, as the frame loop runs
// it, split into its parts: the drive steps (CarController, the surface check included), the
// computer drivers (CarAI), the slow-down rays, the skid marks, the impact gauges (per-frame
// work) and contacts, the lap counter with the path followers (their per-frame work, one frame
// per step), and the rigid-body world. This binary counts every operator new made while the
// parts run: steady racing makes none (routines started on the way use recycled frames); a
// respawn, counted beside, clones its cloud and logs, which does.
//
// Two more measure the race-life parts on their own: the surface check per car, and the memory
// the skid marks of a whole three-lap race take, with the cars skidding hard all the way.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ai/car_ai.h"
#include "ai/car_path_follow.h"
#include "app/game_types.h"
#include "platform/core/log.h"
#include "platform/engine.h"
#include "platform/physics/physics.h"
#include "platform/scene/scene_manager.h"
#include "platform/settings/settings.h"
#include "race/game_manager.h"
#include "race/lap_counter.h"
#include "support/allocation_counter.h"
#include "vehicle/car_controller.h"
#include "vehicle/impact.h"
#include "vehicle/skid_trail.h"
#include "vehicle/slow_down_car.h"
#include "vehicle/zarvo_skid.h"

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
  long long raceLifeAllocations = 0;
  double drivers = 0.0;
  double drive = 0.0;
  double world = 0.0;
  double lapCounter = 0.0;
  double slowDown = 0.0;
  double skids = 0.0;
  double impacts = 0.0;  // the gauges of the frame and the contacts of the step
  double total() const { return drivers + drive + world + lapCounter + slowDown + skids + impacts; }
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
      slowDowns_.push_back(car->gameObject()
                               .transform()
                               .Find("Grp_Nose/Grp_SlowDown/SlowDownCar")
                               ->GetComponent<SlowDownCar>());
      skids_.push_back(car->gameObject().GetComponent<Zarvo_Skid>());
      impacts_.push_back(car->gameObject().GetComponent<impact>());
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
    ++time.frameCount;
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
    before = Allocations();
    start = Clock::now();
    for (SlowDownCar* ray : slowDowns_) ray->FixedUpdate();
    times.slowDown = Since(start);
    start = Clock::now();
    for (Zarvo_Skid* skid : skids_) skid->FixedUpdate();
    times.skids = Since(start);
    times.raceLifeAllocations = Allocations() - before;
    CountAllocations(false);
    start = Clock::now();
    engine_.physics()->Step(platform::Time::kFixedStep);
    times.world = Since(start);
    // The contacts of the step: the impacts and the contact sounds happen in these callbacks.
    start = Clock::now();
    engine_.physics()->DeliverEvents();
    times.impacts = Since(start);
    time.inFixedStep = false;
    CountAllocations(true);
    before = Allocations();
    start = Clock::now();
    for (impact* reaction : impacts_) reaction->Update();
    times.impacts += Since(start);
    times.raceLifeAllocations += Allocations() - before;
    before = Allocations();
    start = Clock::now();
    for (CarPathFollow* follower : followers_) follower->Update();
    referee_->Update();
    times.lapCounter = Since(start);
    times.lapCounterAllocations = Allocations() - before;
    CountAllocations(false);
    // The routines wait frame by frame (impacts, stalls, respawns, landings): untimed.
    engine_.routines().ResumeFrame(time);
    engine_.routines().ResumeEndOfFrame(time);
    return times;
  }

  Engine& engine() { return engine_; }
  const std::vector<CarController*>& cars() const { return cars_; }
  const std::vector<Zarvo_Skid*>& skids() const { return skids_; }
  int Impacts() const {
    int count = 0;
    for (const CarController* car : cars_) count += car->b_AccelerationImpact ? 1 : 0;
    return count;
  }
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
  std::vector<SlowDownCar*> slowDowns_;
  std::vector<Zarvo_Skid*> skids_;
  std::vector<impact*> impacts_;
};

enum class Part { Whole, Drivers, Drive, World, LapCounter, SlowDown, Skids, Impacts };

void BM_RaceStep(benchmark::State& state, Part part) {
  RaceInFlight race("Pinewood_Circuit", 4);
  const long long before = Allocations();
  long long drivers = 0, drive = 0, lapCounter = 0, raceLife = 0, squealing = 0, impacts = 0;
  for (auto _ : state) {
    const StepTimes times = race.Step();
    for (const Zarvo_Skid* skid : race.skids())
      if (skid->squeal() && !skid->squeal()->mute) ++squealing;
    impacts += race.Impacts();
    drivers += times.driverAllocations;
    drive += times.driveAllocations;
    lapCounter += times.lapCounterAllocations;
    raceLife += times.raceLifeAllocations;
    state.SetIterationTime(part == Part::Drivers      ? times.drivers
                           : part == Part::Drive      ? times.drive
                           : part == Part::World      ? times.world
                           : part == Part::LapCounter ? times.lapCounter
                           : part == Part::SlowDown   ? times.slowDown
                           : part == Part::Skids      ? times.skids
                           : part == Part::Impacts    ? times.impacts
                                                      : times.total());
  }
  const long long allocations = Allocations() - before;
  state.counters["allocations"] = static_cast<double>(allocations);
  state.counters["driver_allocations"] = static_cast<double>(drivers);
  state.counters["drive_allocations"] = static_cast<double>(drive);
  state.counters["lap_counter_allocations"] = static_cast<double>(lapCounter);
  state.counters["race_life_allocations"] = static_cast<double>(raceLife);
  // Shares of car-steps with the squeal playing (marks being laid) and in an impact.
  const double carSteps = static_cast<double>(state.iterations()) * 4.0;
  state.counters["squealing_share"] = static_cast<double>(squealing) / carSteps;
  state.counters["impact_share"] = static_cast<double>(impacts) / carSteps;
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
// The four cars' slow-down rays, skid components and impacts (gauges and contacts): divide by
// four for a car's share.
BENCHMARK_CAPTURE(BM_RaceStep, SlowDownRays, Part::SlowDown)
    ->Iterations(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RaceStep, SkidMarks, Part::Skids)
    ->Iterations(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RaceStep, Impacts, Part::Impacts)
    ->Iterations(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The surface check of one car (the ray to the ground and the table look-up), the four cars in
// turn, on a track whose cars change ground now and then.
void BM_CheckSurface(benchmark::State& state) {
  RaceInFlight race("Pinewood_Circuit", 4);
  std::size_t next = 0;
  for (auto _ : state) {
    race.cars()[next]->CheckSurface();
    next = (next + 1) % race.cars().size();
  }
}
BENCHMARK(BM_CheckSurface)->Unit(benchmark::kMicrosecond);

// A whole three-lap race of four cars that skid over and over (each squeals for half a second
// in every second and a half): the skid marks' objects and bytes at the start, at their peak and
// at the end.
void BM_SkidMarksOfAThreeLapRace(benchmark::State& state) {
  for (auto _ : state) {
    RaceInFlight race("Pinewood_Circuit", 4);
    const auto measure = [&race](std::size_t& trails, std::size_t& bytes, std::size_t& points) {
      trails = bytes = points = 0;
      for (const Zarvo_Skid* skid : race.skids())
        for (const SkidTrail* trail : skid->Trails()) {
          ++trails;
          bytes += trail->capacityBytes();
          points += trail->pointCount();
        }
    };
    std::size_t trails0 = 0, bytes0 = 0, points0 = 0;
    measure(trails0, bytes0, points0);
    std::size_t peakTrails = 0, peakBytes = 0, peakPoints = 0;
    long long skidAllocations = 0;
    // Three laps of the circuit at racing pace.
    const int frames = static_cast<int>(3 * 35.0f / platform::Time::kFixedStep);
    for (int frame = 0; frame < frames; ++frame) {
      const bool squeal = frame % 75 < 25;
      for (CarController* car : race.cars())
        if (car->objSkid_Sound) car->objSkid_Sound->mute = !squeal;
      const long long before = Allocations();
      CountAllocations(true);
      for (Zarvo_Skid* skid : race.skids()) skid->FixedUpdate();
      CountAllocations(false);
      skidAllocations += Allocations() - before;
      race.engine().RunFrame(platform::Time::kFixedStep);
      std::size_t trails = 0, bytes = 0, points = 0;
      measure(trails, bytes, points);
      peakTrails = std::max(peakTrails, trails);
      peakBytes = std::max(peakBytes, bytes);
      peakPoints = std::max(peakPoints, points);
    }
    state.counters["trails_at_start"] = static_cast<double>(trails0);
    state.counters["trails_at_peak"] = static_cast<double>(peakTrails);
    state.counters["point_bytes_at_start"] = static_cast<double>(bytes0);
    state.counters["point_bytes_at_peak"] = static_cast<double>(peakBytes);
    state.counters["points_at_peak"] = static_cast<double>(peakPoints);
    state.counters["skid_allocations"] = static_cast<double>(skidAllocations);
  }
}
BENCHMARK(BM_SkidMarksOfAThreeLapRace)->Iterations(1)->Unit(benchmark::kMillisecond);

// A whole engine frame of the same race (one physics step, every component, the routines).
void BM_RaceFrame(benchmark::State& state) {
  RaceInFlight race("Pinewood_Circuit", static_cast<int>(state.range(0)));
  for (auto _ : state) race.engine().RunFrame(platform::Time::kFixedStep);
}
BENCHMARK(BM_RaceFrame)->Arg(4)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pitlane
