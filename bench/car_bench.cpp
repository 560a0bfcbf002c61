// One physics step of four cars driving on a track-sized road mesh (the physics benchmark's
// 80,000-triangle bumpy ring): the whole step, and its two halves (the four drive steps, and the
// rigid-body world). The drive steps must not allocate: this binary counts every operator new
// made while they run.

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "ai/car_ai.h"
#include "app/game_types.h"
#include "platform/core/log.h"
#include "platform/engine.h"
#include "platform/physics/physics.h"
#include "platform/scene/scene_manager.h"
#include "ring_road.h"
#include "support/allocation_counter.h"
#include "vehicle/car_controller.h"

namespace pitlane {
namespace {

using bench::AddRingRoad;
using bench::kPi;
using bench::kRingRadius;
using platform::Engine;
using platform::Vec3;
using test_support::Allocations;
using test_support::CountAllocations;

struct FourCars {
  FourCars() {
    platform::Log::SetQuiet(true);
    app::RegisterGameTypes(engine.types());
    platform::InstallPhysics(engine);
    (void)engine.scenes().SetContentRoot(PITLANE_SOURCE_DIR "/content");
    platform::Scene& scene = engine.CreateScene("Bench");
    AddRingRoad(scene, 80000);
    const char* templates[] = {"cars/Car_01", "cars/Car_02", "cars/Car_03", "cars/Car_01"};
    for (int k = 0; k < 4; ++k) {
      auto original = engine.scenes().Template(templates[k]);
      if (!original.ok()) std::abort();
      // Spread round the ring's centre line.
      const float angle = 0.5f * kPi * static_cast<float>(k);
      const Vec3 start(kRingRadius * std::cos(angle), 0.2f, kRingRadius * std::sin(angle));
      platform::GameObject* object =
          engine.Instantiate(**original, start, platform::QuatFromEuler({0, 0, 0}));
      auto* car = object->GetComponent<CarController>();
      car->playerNumber = k + 1;
      car->b_InitInputWhenGameStart = false;
      object->GetComponent<CarAI>()->enabled = true;
      cars.push_back(car);
    }
    engine.RunFrame(platform::Time::kFixedStep);
    // Full throttle in circles, two each way: every car keeps its wheels, drag, grip and
    // turning busy.
    for (int k = 0; k < 4; ++k) {
      cars[k]->b_btn_Acce = true;
      (k % 2 == 0 ? cars[k]->b_btn_Left : cars[k]->b_btn_Right) = true;
    }
    for (int i = 0; i < 200; ++i) engine.RunFrame(platform::Time::kFixedStep);
  }

  // The fixed step as the frame loop runs it, with the drive steps and the world timed apart.
  void Step(double& driveSeconds, double& physicsSeconds) {
    using Clock = std::chrono::steady_clock;
    platform::Time& time = engine.time();
    time.time += platform::Time::kFixedStep;
    time.fixedTime += platform::Time::kFixedStep;
    time.inFixedStep = true;
    const auto start = Clock::now();
    CountAllocations(true);
    for (CarController* car : cars) car->FixedUpdate();
    CountAllocations(false);
    const auto driven = Clock::now();
    engine.physics()->Step(platform::Time::kFixedStep);
    engine.physics()->DeliverEvents();
    const auto stepped = Clock::now();
    time.inFixedStep = false;
    driveSeconds = std::chrono::duration<double>(driven - start).count();
    physicsSeconds = std::chrono::duration<double>(stepped - driven).count();
  }

  Engine engine;
  std::vector<CarController*> cars;
};

void Report(benchmark::State& state, FourCars& world, long long allocationsBefore) {
  const long long allocations = Allocations() - allocationsBefore;
  state.counters["drive_allocations"] = static_cast<double>(allocations);
  int wheels = 0;
  float speed = 0.0f;
  for (CarController* car : world.cars) {
    wheels += car->NumberOfWheelThatTouchGround;
    speed += glm::length(car->rb->velocity()) / 4.0f;
  }
  state.counters["wheels_down"] = wheels;
  state.counters["mean_speed"] = speed;
  if (allocations != 0) state.SkipWithError("the drive step allocated");
}

// Which part of the fixed step a benchmark times; every run steps the whole world.
enum class Part { Both, Drive, World };

// Both: the whole step (four drive steps, then the world). Drive: the four CarController drive
// steps alone. World: the rigid-body world's step alone (bodies, contacts, events).
void BM_FourCars(benchmark::State& state, Part part) {
  FourCars world;
  const long long before = Allocations();
  for (auto _ : state) {
    double drive = 0.0;
    double physics = 0.0;
    world.Step(drive, physics);
    state.SetIterationTime(part == Part::Drive   ? drive
                           : part == Part::World ? physics
                                                 : drive + physics);
  }
  Report(state, world, before);
}
BENCHMARK_CAPTURE(BM_FourCars, PhysicsStep, Part::Both)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FourCars, DriveStep, Part::Drive)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FourCars, WorldStep, Part::World)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// A whole frame of the engine with one physics step, as the game runs it.
void BM_FourCarsFrame(benchmark::State& state) {
  FourCars world;
  for (auto _ : state) world.engine.RunFrame(platform::Time::kFixedStep);
}
BENCHMARK(BM_FourCarsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pitlane
