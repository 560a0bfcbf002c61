// A player's controls online: what the keys and the on-screen buttons hold, sent together.

#include <gtest/gtest.h>

#include "ai/ai_world.h"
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

// A computer driver holding a silent player's car writes its own turn rate, small while it
// settles in; the player who takes the car back steers with the car's own again, or a car
// handed back early could barely turn and would never finish.
TEST(OnlineControls, ACarHandedBackByTheComputerDriverTurnsAtItsOwnRateAgain) {
  ai_testing::AiWorld world;
  CarController* car = world.SpawnCar();
  const platform::Vec3 own = car->eulerAngleVelocity;
  ASSERT_GT(own.y, 1.0f);
  world.AddTarget(1, car->transform().position() + platform::Vec3(3.0f, 0.0f, 6.0f));
  SetComputerDriver(*car, true);
  world.Step(5);
  ASSERT_LT(car->eulerAngleVelocity.y, own.y / 10.0f);
  SetComputerDriver(*car, false);
  EXPECT_EQ(car->eulerAngleVelocity, own);
  // Handed over and back again before the driver has steered.
  SetComputerDriver(*car, true);
  SetComputerDriver(*car, false);
  EXPECT_EQ(car->eulerAngleVelocity, own);
}

}  // namespace
}  // namespace pitlane::net
