// The rigid-body world under a race's load: a track-sized static ring road (a bumpy triangle
// mesh, counter-clockwise from above) and small car-like bodies (a box and two capsules, the box
// and capsules on child objects) driving round it on four ray-cast springs, each casting 9 rays
// per step (4 wheels, 4 slope rays, 1 landing ray). Reported per step, as medians: the rays, the
// cars' own force work, and the world's step; and the operator-new calls made by the world step.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/engine.h"
#include "platform/physics/physics.h"
#include "ring_road.h"
#include "support/allocation_counter.h"

namespace pitlane::platform {
namespace {

using bench::AddRingRoad;
using bench::kPi;
using bench::kRingRadius;
using test_support::Allocations;
using test_support::CountAllocations;

constexpr float kDt = Time::kFixedStep;

// A small car held up by four ray springs, driving anticlockwise round the ring near its
// centre line at about 3 units/s. Sense casts the rays; Act turns them into forces.
struct SpringCar {
  // The ray reaches 0.05 past the rest length, so a wheel can count as grounded while its spring
  // is still uncompressed.
  static constexpr float kRest = 0.3f;     // spring length at rest
  static constexpr float kReach = 0.35f;   // wheel ray length
  static constexpr float kSpring = 60.0f;  // N per unit of compression
  static constexpr float kDamper = 4.0f;
  static constexpr float kTopSpeed = 3.0f;
  // Bit 0 alone: the cars sit on layer 8, so wheel rays, which start inside the car's own box,
  // pass through its colliders.
  static constexpr LayerMask kRoad{1u << 0};

  SpringCar(Scene& scene, int index, int count) {
    // Cars are spaced evenly, each facing along the circle's tangent: index 1 of 4 gives a quarter
    // turn, so it starts on the +z axis heading toward -x.
    const float angle = 2.0f * kPi * static_cast<float>(index) / static_cast<float>(count);
    root = scene.CreateObject("Car" + std::to_string(index));
    root->SetLayer(8);
    const Vec3 start(kRingRadius * std::cos(angle), 0.35f, kRingRadius * std::sin(angle));
    const Vec3 heading(-std::sin(angle), 0.0f, std::cos(angle));
    root->transform().SetPositionAndRotation(start, LookRotation(heading));
    body = root->AddComponent<Rigidbody>();
    body->mass = 1.0f;
    body->drag = 0.1f;
    body->angularDrag = 2.0f;
    const auto part = [&](const char* name, const Vec3& at) {
      GameObject* object = scene.CreateObject(name, root);
      object->SetLayer(8);
      object->transform().SetLocalPosition(at);
      return object;
    };
    part("BodyCollider", {0.0f, 0.15f, 0.0f})->AddComponent<BoxCollider>()->size = {0.5f, 0.2f,
                                                                                    1.0f};
    for (float z : {0.35f, -0.35f}) {
      auto* capsule = part(z > 0 ? "Capsule_Front" : "Capsule_Rear", {0.0f, 0.12f, z})
                          ->AddComponent<CapsuleCollider>();
      capsule->radius = 0.1f;
      capsule->height = 0.5f;
      capsule->direction = 0;
    }
    // Wheels are bare objects without colliders, marking where rays start and spring forces push;
    // the index order (front pair, then rear) is shared by all the per-wheel arrays.
    const Vec3 wheelSpots[4] = {
        {-0.22f, 0.1f, 0.35f}, {0.22f, 0.1f, 0.35f}, {-0.22f, 0.1f, -0.35f}, {0.22f, 0.1f, -0.35f}};
    for (int w = 0; w < 4; ++w) wheels[w] = part("Wheel", wheelSpots[w]);
  }

  // Returns the number of rays cast. A wheel in the air skips its slope ray, so a car casts 9 with
  // all wheels down and 5 with none.
  int Sense(Engine& engine) {
    int rays = 0;
    const Quat rotation = root->transform().rotation();
    const Vec3 down = rotation * -kUp;
    const Vec3 ahead = glm::normalize(rotation * Vec3(0.0f, -1.0f, 1.0f));
    for (int w = 0; w < 4; ++w) {
      const Vec3 origin = wheels[w]->transform().position();
      ++rays;
      grounded[w] = Physics::Raycast(engine.physics(), origin, down, kReach, kRoad, wheelHit[w]);
      if (!grounded[w]) continue;
      ++rays;
      slopeSeen[w] = Physics::Raycast(engine.physics(), origin, ahead, 0.5f, kRoad, slopeHit[w]);
    }
    ++rays;
    landing = Physics::Raycast(engine.physics(), body->worldCenterOfMass(), -kUp, 2.0f, kRoad,
                               landingHit);
    return rays;
  }

  // Uses the hits of the latest Sense, so it must follow Sense in the same step; the forces take
  // effect in the world's step after it.
  void Act() {
    const Quat rotation = body->rotation();
    const Vec3 up = rotation * kUp;
    int down = 0;
    for (int w = 0; w < 4; ++w) {
      // A wheel in the air counts as a spring at rest, and a hit beyond the rest length is clamped
      // to zero compression.
      const float length = grounded[w] ? std::min(wheelHit[w].distance, kRest) : kRest;
      const float compression = kRest - length;
      const float speed = (compression - previousCompression[w]) / kDt;
      // Stored before the airborne check, so a landing is damped from zero: touching down at 0.25
      // with a 0.02 s step gives compression 0.05, speed 2.5 and a force of 3 + 10 = 13.
      previousCompression[w] = compression;
      if (!grounded[w]) continue;
      ++down;
      body->AddForceAtPosition(up * (kSpring * compression + kDamper * speed),
                               wheels[w]->transform().position());
    }
    body->SetCenterOfMass({0.0f, -0.05f, 0.0f});
    // With no wheel on the road there is no throttle, grip or steering.
    if (down == 0) return;
    const Vec3 velocity = body->velocity();
    const Vec3 local = glm::inverse(rotation) * velocity;
    const Vec3 forward = rotation * kForward;
    if (local.z < kTopSpeed) body->AddForce(forward * 3.0f * body->mass);
    // Mass times sideways speed over kDt would cancel the slide in one step; the 0.3 takes away
    // about 30% of it per step, so 0.5 units/s loses 0.15.
    body->AddForce(-(rotation * kRight) * local.x * body->mass / kDt * 0.3f);
    // Steer toward the tangent of the circle, pulled back toward the centre line.
    const Vec3 p = body->position();
    const float radius = std::sqrt(p.x * p.x + p.z * p.z);
    const Vec3 tangent(-p.z / radius, 0.0f, p.x / radius);
    const Vec3 toCentre(-p.x / radius, 0.0f, -p.z / radius);
    // The pull changes sign with the side of the line: one unit outside leans the wish about 11
    // degrees inward, one unit inside the same amount outward.
    const Vec3 wish = glm::normalize(tangent + toCentre * 0.2f * (radius - kRingRadius));
    const Vec3 flatForward = glm::normalize(Vec3(forward.x, 0.0f, forward.z));
    // The y of the cross product is the sine of the heading error, signed by the side to turn to.
    // The turn rate hits its limit of 2 rad/s at a sine of 0.5, an error of 30 degrees.
    const float turn = std::clamp(glm::cross(flatForward, wish).y * 4.0f, -2.0f, 2.0f);
    // A car that is stopped or rolling backward is not turned on the spot. The factor 57.2958
    // converts radians to degrees.
    if (local.z > 0.1f)
      body->MoveRotation(rotation * QuatFromEuler({0.0f, turn * kDt * 57.2958f, 0.0f}));
  }

  GameObject* root = nullptr;
  Rigidbody* body = nullptr;
  GameObject* wheels[4] = {};
  bool grounded[4] = {};
  bool slopeSeen[4] = {};
  bool landing = false;
  // A wheel's hit is meaningful only while its grounded flag is set.
  RaycastHit wheelHit[4];
  RaycastHit slopeHit[4];
  RaycastHit landingHit;
  // Carried from step to step; Act derives the damper speed from it.
  float previousCompression[4] = {};
};

struct Track {
  Track(int triangles, int carCount) {
    Log::SetQuiet(true);
    InstallPhysics(engine);
    Scene& scene = engine.CreateScene("Ring");
    AddRingRoad(scene, triangles);
    cars.reserve(static_cast<std::size_t>(carCount));
    for (int k = 0; k < carCount; ++k) cars.emplace_back(scene, k, carCount);
    engine.RunFrame(kDt);  // wakes, starts and places everything
    // Lets the cars settle on their springs and gather speed before anything is measured; these
    // timings are dropped.
    for (int i = 0; i < 150; ++i) Step();
  }

  struct Split {
    double rays, cars, world;
    int rayCount;
    long long allocations;
  };
  // Every car senses before any car acts, and neighbouring phases share a clock reading, so the
  // three times add up to the whole step. Allocations are counted only around the world's step and
  // its events.
  Split Step() {
    using Clock = std::chrono::steady_clock;
    // The zeroing matters: rayCount is summed into.
    Split split{};
    const auto start = Clock::now();
    for (SpringCar& car : cars) split.rayCount += car.Sense(engine);
    const auto sensed = Clock::now();
    for (SpringCar& car : cars) car.Act();
    const auto acted = Clock::now();
    const long long before = Allocations();
    CountAllocations(true);
    engine.physics()->Step(kDt);
    engine.physics()->DeliverEvents();
    CountAllocations(false);
    const auto stepped = Clock::now();
    split.allocations = Allocations() - before;
    split.rays = std::chrono::duration<double, std::micro>(sensed - start).count();
    split.cars = std::chrono::duration<double, std::micro>(acted - sensed).count();
    split.world = std::chrono::duration<double, std::micro>(stepped - acted).count();
    return split;
  }

  // Has to live as long as the cars, whose raw pointers refer to objects in its scene.
  Engine engine;
  std::vector<SpringCar> cars;
};

// Sorts the caller's vector in place. An even count yields the upper middle value (1, 2, 3, 4
// gives 3), an empty one 0.
double Median(std::vector<double>& values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

// Arguments: triangles in the road, cars.
void BM_RingRoadStep(benchmark::State& state) {
  // Built outside the timed loop, so creating the mesh and warming up cost no measured time.
  Track track(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::vector<double> rays, cars, world;
  long long allocations = 0;
  double rayCount = 0.0;
  for (auto _ : state) {
    const Track::Split split = track.Step();
    rays.push_back(split.rays);
    cars.push_back(split.cars);
    world.push_back(split.world);
    allocations += split.allocations;
    rayCount += split.rayCount;
    // The split is in microseconds, while the benchmark library expects seconds.
    state.SetIterationTime((split.rays + split.cars + split.world) * 1e-6);
  }
  // Speed and wheel contact are read once, after the last step, to show the cars were still
  // driving: four cars with every wheel down report 16.
  float speed = 0.0f;
  int wheels = 0;
  for (const SpringCar& car : track.cars) {
    speed += glm::length(car.body->velocity());
    for (bool down : car.grounded) wheels += down ? 1 : 0;
  }
  state.counters["rays_us"] = Median(rays);
  state.counters["cars_us"] = Median(cars);
  state.counters["world_us"] = Median(world);
  state.counters["rays_per_step"] = rayCount / static_cast<double>(state.iterations());
  // A total over all iterations, unlike the medians and the per-step ray count.
  state.counters["world_allocs"] = static_cast<double>(allocations);
  state.counters["mean_speed"] = speed / static_cast<float>(track.cars.size());
  state.counters["wheels_down"] = wheels;
}
// The first two cases differ only in mesh size, the last two only in car count, so each cost can
// be compared on its own.
BENCHMARK(BM_RingRoadStep)
    ->ArgNames({"triangles", "cars"})
    ->Args({20000, 4})
    ->Args({80000, 4})
    ->Args({80000, 32})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pitlane::platform
