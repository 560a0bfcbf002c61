// Skid marks and the computer cars' squeal.

#include "vehicle/zarvo_skid.h"

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/car_ai.h"
#include "platform/core/scene.h"
#include "vehicle/car_controller.h"
#include "vehicle/drive_world.h"
#include "vehicle/skid_trail.h"

namespace pitlane {
namespace {

using platform::GameObject;
using platform::KeyCode;
using platform::Vec3;
using vehicle_testing::DriveWorld;

constexpr std::size_t kWheels = 4;

Zarvo_Skid& SkidOf(const CarController& car) {
  return *car.gameObject().GetComponent<Zarvo_Skid>();
}

bool Squealing(const CarController& car) {
  return !SkidOf(car).squeal()->mute;
}

int MarkingWheels(const CarController& car) {
  int marking = 0;
  for (const auto& trail : SkidOf(car).currentTrails())
    if (trail) ++marking;
  return marking;
}

SkidTrail* TrailOn(const CarController& car, std::size_t wheel) {
  const auto& trail = SkidOf(car).currentTrails()[wheel];
  return trail ? trail->GetComponent<SkidTrail>() : nullptr;
}

std::size_t TrailsInScene(const DriveWorld& world) {
  std::size_t count = 0;
  for (const auto& object : world.scene->objects())
    if (object->GetComponent<SkidTrail>() != nullptr) ++count;
  return count;
}

// Steps until `done` holds, at most `steps` steps; whether it did.
template <class Predicate>
bool StepUntil(DriveWorld& world, Predicate done, int steps = 100) {
  for (int i = 0; i < steps; ++i) {
    world.Step();
    if (done()) return true;
  }
  return false;
}

TEST(Zarvo_Skid, AHardTurningCarMarksBehindEveryWheelUntilItStopsSliding) {
  DriveWorld world;
  CarController* car = world.SpawnCar();
  world.Hold(KeyCode::UpArrow);
  world.Seconds(2.0f);
  ASSERT_FALSE(Squealing(*car));
  EXPECT_EQ(MarkingWheels(*car), 0);

  // Full right lock: the drive step starts the squeal, and each wheel gets its trail.
  world.Hold(KeyCode::RightArrow);
  ASSERT_TRUE(StepUntil(world, [&] { return Squealing(*car); })) << "no squeal at full lock";
  ASSERT_EQ(MarkingWheels(*car), 4);
  for (std::size_t i = 0; i < kWheels; ++i)
    EXPECT_EQ(SkidOf(*car).currentTrails()[i]->transform().parent(),
              car->Wheel_X_Rotate[i]->transform().parent())
        << "wheel " << i;

  world.Seconds(1.0f);
  ASSERT_TRUE(Squealing(*car));
  ASSERT_EQ(MarkingWheels(*car), 4);
  std::vector<std::vector<Vec3>> marks;
  for (std::size_t i = 0; i < kWheels; ++i) {
    const SkidTrail* trail = TrailOn(*car, i);
    ASSERT_NE(trail, nullptr);
    const std::vector<Vec3> points = trail->Points();
    // A second of sliding at speed leaves a long mark on the ground, ending at the wheel.
    EXPECT_GT(points.size(), 20u) << "wheel " << i;
    for (std::size_t p = 0; p < points.size(); ++p) {
      EXPECT_GT(points[p].y, -0.01f) << "wheel " << i << " point " << p;
      EXPECT_LT(points[p].y, 0.03f) << "wheel " << i << " point " << p;
      if (p > 0) {
        EXPECT_GE(glm::length(points[p] - points[p - 1]), trail->minVertexDistance * 0.999f);
      }
    }
    const Vec3 hub = car->Wheel_X_Rotate[i]->transform().parent()->transform().position();
    EXPECT_LT(glm::length(Vec3(hub.x, 0.0f, hub.z) - Vec3(points.back().x, 0.0f, points.back().z)),
              0.1f)
        << "wheel " << i;
    // Behind the car: the mark starts well back along the way it came.
    EXPECT_GT(glm::length(points.front() - points.back()), 1.0f) << "wheel " << i;
    marks.push_back(points);
  }

  // Straight again: the squeal stops and every mark is left where it lies.
  std::vector<GameObject*> left;
  for (const auto& trail : SkidOf(*car).currentTrails()) left.push_back(trail.get());
  world.Hold(KeyCode::RightArrow, false);
  ASSERT_TRUE(StepUntil(world, [&] { return !Squealing(*car); }));
  EXPECT_EQ(MarkingWheels(*car), 0);
  world.Seconds(1.0f);
  for (std::size_t i = 0; i < kWheels; ++i) {
    EXPECT_EQ(left[i]->transform().parent(), nullptr) << "wheel " << i;
    const std::vector<Vec3> points = left[i]->GetComponent<SkidTrail>()->Points();
    ASSERT_GE(points.size(), marks[i].size()) << "wheel " << i;
    // At most the last step of the slide was added; nothing since the mark ended.
    EXPECT_LE(points.size(), marks[i].size() + 3) << "wheel " << i;
    EXPECT_EQ(points.front(), marks[i].front()) << "wheel " << i;
  }
}

TEST(Zarvo_Skid, AComputerCarSquealsAndMarksOnlyWhileAnImpactShakesIt) {
  DriveWorld world;
  CarController* car = world.SpawnCar();
  DriveWorld::MakeComputerCar(*car);
  // Parked: the computer driver waits as on the grid.
  car->b_CountdownActivate = true;
  CarController* human = world.SpawnCar(vehicle_testing::kCarTemplates[0], {3.0f, 0.16f, 0.0f});
  world.Step(10);
  ASSERT_FALSE(Squealing(*car));

  car->carAI->b_Impact = true;
  human->carAI->b_Impact = true;  // a disabled driver's flag squeals nothing
  world.Step();
  EXPECT_TRUE(Squealing(*car));
  EXPECT_EQ(MarkingWheels(*car), 4);
  EXPECT_FALSE(Squealing(*human));
  world.Step(10);
  EXPECT_EQ(MarkingWheels(*car), 4);

  car->carAI->b_Impact = false;
  world.Step();
  EXPECT_FALSE(Squealing(*car));
  EXPECT_EQ(MarkingWheels(*car), 0);
}

TEST(Zarvo_Skid, ASquealStartingInTheAirLeavesAShortMarkAtEachWheel) {
  DriveWorld world;
  CarController* car = world.SpawnCar(vehicle_testing::kCarTemplates[0], {0.0f, 3.0f, 0.0f});
  world.Step();
  SkidOf(*car).squeal()->mute = false;
  world.Step();
  // Hung and left in the same step: one point at each wheel, none still marking.
  EXPECT_EQ(MarkingWheels(*car), 0);
  int shortMarks = 0;
  for (SkidTrail* trail : SkidOf(*car).Trails())
    if (trail->pointCount() == 1 && trail->transform().parent() == nullptr) ++shortMarks;
  EXPECT_EQ(shortMarks, 4);
}

TEST(Zarvo_Skid, ASquealThatStopsAndStartsAgainLeavesTheOldMarksAndHangsNewOnes) {
  DriveWorld world;
  CarController* car = world.SpawnCar();
  world.Step(10);
  auto& squeal = *SkidOf(*car).squeal();
  squeal.mute = false;
  world.Step();
  std::vector<GameObject*> first;
  for (const auto& trail : SkidOf(*car).currentTrails()) first.push_back(trail.get());
  squeal.mute = true;
  world.Step();
  squeal.mute = false;
  world.Step();
  ASSERT_EQ(MarkingWheels(*car), 4);
  for (std::size_t i = 0; i < kWheels; ++i) {
    EXPECT_NE(SkidOf(*car).currentTrails()[i].get(), first[i]) << "wheel " << i;
    EXPECT_EQ(first[i]->transform().parent(), nullptr) << "wheel " << i;
  }
}

TEST(Zarvo_Skid, TheNoseLeavingTheGroundEndsTheMarksAndACarWithoutNoseRayMarksOnItsWheels) {
  for (const bool withNose : {true, false}) {
    DriveWorld world;
    CarController* car = world.SpawnCar();
    GameObject* nose = car->gameObject().transform().Find("Front_Ray_SlowCar");
    // Renamed before the car's first frame, the nose ray is not found at all.
    if (!withNose) nose->SetName("Front");
    world.Step(10);
    // Lifted high above the ground, the nose ray finds nothing.
    nose->transform().SetLocalPosition({0.0f, 1.0f, 0.5f});
    SkidOf(*car).squeal()->mute = false;
    world.Step(3);
    EXPECT_EQ(MarkingWheels(*car), withNose ? 0 : 4) << (withNose ? "nose ray" : "no nose ray");
  }
}

TEST(Zarvo_Skid, TheMarksOfAWholeRaceCostAFixedAmountOfMemory) {
  DriveWorld world;
  CarController* car = world.SpawnCar();
  world.Step();
  const std::size_t trails = TrailsInScene(world);
  EXPECT_EQ(trails, kWheels * Zarvo_Skid::kTrailsPerWheel);
  std::size_t bytes = 0;
  for (SkidTrail* trail : SkidOf(*car).Trails()) bytes += trail->capacityBytes();

  // Skid after skid, far more than there are trails, each one long.
  world.Hold(KeyCode::UpArrow);
  world.Seconds(2.0f);
  std::set<const SkidTrail*> used;
  for (std::size_t skid = 0; skid < 3 * Zarvo_Skid::kTrailsPerWheel; ++skid) {
    world.Hold(KeyCode::RightArrow);
    ASSERT_TRUE(StepUntil(world, [&] { return Squealing(*car); })) << "skid " << skid;
    used.insert(TrailOn(*car, 0));
    world.Seconds(0.5f);
    world.Hold(KeyCode::RightArrow, false);
    ASSERT_TRUE(StepUntil(world, [&] { return !Squealing(*car); })) << "skid " << skid;
  }
  EXPECT_EQ(used.size(), Zarvo_Skid::kTrailsPerWheel) << "every trail of a wheel is reused";
  EXPECT_EQ(TrailsInScene(world), trails);
  std::size_t after = 0;
  for (SkidTrail* trail : SkidOf(*car).Trails()) {
    after += trail->capacityBytes();
    EXPECT_LE(trail->pointCount(), static_cast<std::size_t>(trail->maxPoints));
  }
  EXPECT_EQ(after, bytes);
}

TEST(SkidTrail, AMarkLongerThanItsPointsKeepsItsLatestStretch) {
  DriveWorld world;
  GameObject* holder = world.scene->CreateObject("Trail");
  auto* trail = holder->AddComponent<SkidTrail>();
  const std::size_t capacity = static_cast<std::size_t>(trail->maxPoints);
  const std::size_t bytes = trail->capacityBytes();
  for (int i = 0; i < 100; ++i) {
    holder->transform().SetPosition({0.1f * static_cast<float>(i), 0.0f, 0.0f});
    trail->Mark();
    // Standing still adds nothing.
    trail->Mark();
  }
  ASSERT_EQ(trail->pointCount(), capacity);
  EXPECT_FLOAT_EQ(trail->Point(0).x, 0.1f * static_cast<float>(100 - capacity));
  EXPECT_FLOAT_EQ(trail->Point(capacity - 1).x, 9.9f);
  EXPECT_EQ(trail->capacityBytes(), bytes);
  trail->Clear();
  EXPECT_EQ(trail->pointCount(), 0u);
}

}  // namespace
}  // namespace pitlane
