// The slow-down ray at the nose.

#include "vehicle/slow_down_car.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/log.h"
#include "vehicle/car_controller.h"
#include "vehicle/drive_world.h"

namespace pitlane {
namespace {

using platform::GameObject;
using platform::Vec3;
using vehicle_testing::DriveWorld;

SlowDownCar& SlowDownOf(const CarController& car) {
  return *car.gameObject()
              .transform()
              .Find("Grp_Nose/Grp_SlowDown/SlowDownCar")
              ->GetComponent<SlowDownCar>();
}

TEST(SlowDownCar, BleedsATenthOfTheVelocityOnlyWhileDrivingForwardIntoWhatTheRayTouches) {
  struct Case {
    const char* what;
    Vec3 velocity;
    bool moveForward;
    const char* obstacle;  // "wall", "car", "road" (a layer the ray does not see) or none
    bool paused;
    bool slowed;
  };
  const Case cases[] = {
      // Walls are the physics' to handle: a car meeting one at an angle slides along it.
      {"driving at a wall", {0.0f, 0.0f, 2.0f}, true, "wall", false, false},
      {"driving at a car", {0.3f, 0.0f, 2.0f}, true, "car", false, true},
      {"reversing with the pedals", {0.0f, 0.0f, -1.0f}, false, "car", false, false},
      {"braking with the pedals, still rolling on", {0.0f, 0.0f, 1.0f}, false, "car", false, false},
      // One pedal axis (the computer drivers) never clears b_CarMoveForward.
      {"backing away with one pedal", {0.0f, 0.0f, -1.0f}, true, "car", false, false},
      {"nothing ahead", {0.0f, 0.0f, 2.0f}, true, "", false, false},
      {"a box on a layer the ray does not see", {0.0f, 0.0f, 2.0f}, true, "road", false, false},
      {"paused at a car", {0.0f, 0.0f, 2.0f}, true, "car", true, false},
  };
  for (const Case& c : cases) {
    DriveWorld world;
    CarController* car = world.SpawnCar();
    const std::string obstacle = c.obstacle;
    // Just ahead of the nose: the ray from the nose reaches 0.58 forward of the car's origin.
    if (obstacle == "wall" || obstacle == "road") {
      GameObject* box = world.AddBox("Box", {0.0f, 0.2f, 0.55f}, {2.0f, 0.4f, 0.1f},
                                     obstacle == "wall" ? "Wall" : "");
      box->SetLayer(obstacle == "wall" ? 16 : 0);
    } else if (obstacle == "car") {
      world.SpawnCar(vehicle_testing::kCarTemplates[1], {0.0f, 0.16f, 1.05f}, {0.0f, 0.0f, 0.0f},
                     2);
    }
    world.Step();
    car->b_CarMoveForward = c.moveForward;
    if (c.paused) car->Pause();
    car->rb->SetVelocity(c.velocity);
    SlowDownOf(*car).FixedUpdate();
    const Vec3 expected = c.slowed ? c.velocity * SlowDownCar::kKeptVelocity : c.velocity;
    EXPECT_EQ(car->rb->velocity(), expected) << c.what;
  }
}

TEST(SlowDownCar, ACarEasesOffAtTheCarAheadAndPushesItGently) {
  // Two runs: a car at full throttle driving up behind a parked car, with and without its ray.
  struct Run {
    float atContact = 0.0f;  // forward speed when the two first touch
    float pushing = 0.0f;    // mean forward speed while pressing on against it
  };
  Run runs[2];
  for (const bool ray : {true, false}) {
    DriveWorld world;
    CarController* car = world.SpawnCar();
    CarController* parked = world.SpawnCar(vehicle_testing::kCarTemplates[1], {0.0f, 0.16f, 3.5f},
                                           {0.0f, 0.0f, 0.0f}, 2);
    parked->b_CountdownActivate = true;
    SlowDownOf(*car).enabled = ray;
    world.Hold(platform::KeyCode::UpArrow);
    Run& run = runs[ray ? 0 : 1];
    int pressing = 0;
    for (int step = 0; step < 150; ++step) {
      world.Step();
      const float gap = parked->transform().position().z - car->transform().position().z;
      if (gap >= 1.0f) continue;
      if (run.atContact == 0.0f) {
        run.atContact = car->_localVelovity();
      } else {
        run.pushing += car->_localVelovity();
        ++pressing;
      }
    }
    ASSERT_GT(pressing, 0) << (ray ? "with" : "without") << " the ray the cars never touch";
    run.pushing /= static_cast<float>(pressing);
  }
  EXPECT_LT(runs[0].atContact, 0.85f * runs[1].atContact);
  EXPECT_LT(runs[0].pushing, 0.7f * runs[1].pushing);
}

TEST(SlowDownCar, WithoutACarThreeLevelsUpItIsReportedAndSlowsNothing) {
  DriveWorld world;
  platform::Log::ClearCaptured();
  CarController* car = world.SpawnCar();
  // Moved up one level: now only two levels below the car.
  GameObject* ray = car->gameObject().transform().Find("Grp_Nose/Grp_SlowDown/SlowDownCar");
  ray->transform().SetParent(car->gameObject().transform().Find("Grp_Nose"));
  world.Step();
  EXPECT_FALSE(ray->GetComponent<SlowDownCar>()->car());
  EXPECT_TRUE(platform::Log::CapturedContains("needs a CarController three levels up"));
}

}  // namespace
}  // namespace pitlane
