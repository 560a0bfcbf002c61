// A player's controls online: what the keys and the on-screen buttons hold, sent together.

#include <gtest/gtest.h>

#include "net/protocol.h"
#include "net/race_link.h"
#include "vehicle/drive_world.h"

namespace pitlane::net {
namespace {

TEST(OnlineControls, TheOnScreenButtonsJoinTheKeysAndARespawnAskedOnScreenIsSentOnce) {
  vehicle_testing::DriveWorld world;
  CarController* car = world.SpawnCar();
  world.Step(5);
  car->b_CountdownActivate = false;
  car->Btn_AccelerationActivate();
  car->Btn_LeftActivate();
  // Forward before reverse and left before right, whichever held them.
  EXPECT_EQ(WithTouch(kBrake | kRight, *car), kAccelerate | kLeft);
  car->Btn_LeftDeactivate();
  EXPECT_EQ(WithTouch(kRight, *car), kAccelerate | kRight);
  car->Btn_AccelerationDeactivate();
  EXPECT_EQ(WithTouch(0, *car), 0);
  car->Btn_BreakActivate();
  car->Btn_Respawn();
  EXPECT_EQ(WithTouch(0, *car), kBrake | kRespawn);
  EXPECT_EQ(WithTouch(0, *car), kBrake);
}

}  // namespace
}  // namespace pitlane::net
