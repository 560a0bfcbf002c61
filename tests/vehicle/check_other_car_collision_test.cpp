/*
 * Checks how CheckOtherCarCollision gets its references on a spawned car: empty ones are filled in
 * by the first frame, while one set beforehand survives it.
 */
#include "vehicle/check_other_car_collision.h"

#include <gtest/gtest.h>

#include "ai/car_ai.h"
#include "vehicle/drive_world.h"

namespace pitlane {
namespace {

using platform::GameObject;
using vehicle_testing::DriveWorld;

TEST(CheckOtherCarCollision, AClonedCarFindsItsDriverAndItsPlayersSteeringPoint) {
  DriveWorld world;
  GameObject* mine = world.scene->CreateObject("P3_Target_Part2");
  // A decoy for player 1: the car below is player 3, so picking this object would fail the test.
  world.scene->CreateObject("P1_Target_Part2");
  CarController* car =
      world.SpawnCar(vehicle_testing::kCarTemplates[0], {0.0f, 0.16f, 0.0f}, {0.0f, 0.0f, 0.0f}, 3);
  auto* steering = car->gameObject().GetComponent<CheckOtherCarCollision>();
  ASSERT_NE(steering, nullptr);
  world.Step();
  EXPECT_EQ(steering->CarTarget.get(), mine);
  EXPECT_EQ(steering->car.get(), car->gameObject().GetComponent<CarAI>());

  steering->ChangeCarTargetPosition(0.15f);
  // The offset lands on the local x axis of the target object, not on the car.
  EXPECT_EQ(mine->transform().localPosition(), platform::Vec3(0.15f, 0.0f, 0.0f));
}

TEST(CheckOtherCarCollision, AuthoredReferencesAreKept) {
  DriveWorld world;
  world.scene->CreateObject("P1_Target_Part2");
  GameObject* authored = world.scene->CreateObject("Elsewhere");
  CarController* car = world.SpawnCar();
  auto* steering = car->gameObject().GetComponent<CheckOtherCarCollision>();
  // Assigned before the first step, although an object matching the default player 1 exists and
  // could have been picked instead.
  steering->CarTarget = authored;
  world.Step();
  EXPECT_EQ(steering->CarTarget.get(), authored);
}

}  // namespace
}  // namespace pitlane
