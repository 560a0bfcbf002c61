/*
 * Runs CarController in a small simulated world and checks how presses, axes, contacts and time
 * change its state. Most tests build a fresh DriveWorld, spawn a car, set keys, axes or public
 * fields, advance the world with Step or Seconds, and then read the car's fields back. Input set
 * between steps takes effect when the world is next stepped, so the order of set, step and check
 * matters. The on-screen button handlers only change flags at once, which is why their tables can
 * use a bare CarController with no world. Cases are held in tables of rows, and the failure
 * messages name the row, since one loop covers them all.
 */
#include "vehicle/car_controller.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/car_ai.h"
#include "input/init_mobile_inputs.h"
#include "platform/audio.h"
#include "platform/settings.h"
#include "vehicle/check_car_on_his_back.h"
#include "vehicle/drive_world.h"

namespace pitlane {
namespace {

using platform::KeyCode;
using platform::Vec3;
using vehicle_testing::DriveWorld;

// Seconds in one fixed step. A rate per second times this value is the change expected from a
// single world.Step().
constexpr float kStep = platform::Time::kFixedStep;

// --- On-screen buttons ------------------------------------------------------------------------

struct Flags {
  bool acce, brake, left, right;
  // Comparing all members at once means a handler that disturbs a flag it has no business with
  // fails the test too.
  friend bool operator==(const Flags&, const Flags&) = default;
};

// The braces fill Flags by position, so this order has to match the order of its members.
Flags FlagsOf(const CarController& car) {
  return {car.b_btn_Acce, car.b_btn_Break, car.b_btn_Left, car.b_btn_Right};
}

TEST(CarController, ButtonHandlersFollowTheirTruthTable) {
  // Keep demands that the flag comes out as it went in. It can only be told from Set or Clear by
  // starting from both values, which is why every starting state is tried.
  enum Effect { Keep, Set, Clear };
  struct Row {
    const char* handler;
    void (CarController::*press)();
    Effect acce, brake, left, right;
  };
  // The four effects stand for accelerate, brake, left and right. Pressing one steering side
  // clears the other, while releasing a side touches that side alone.
  const Row rows[] = {
      {"Btn_AccelerationActivate", &CarController::Btn_AccelerationActivate, Set, Clear, Keep,
       Keep},
      {"Btn_AccelerationDeactivate", &CarController::Btn_AccelerationDeactivate, Clear, Clear, Keep,
       Keep},
      // Pressing brake leaves accelerate as it was; releasing it releases both pedals.
      {"Btn_BreakActivate", &CarController::Btn_BreakActivate, Keep, Set, Keep, Keep},
      {"Btn_BreakDeactivate", &CarController::Btn_BreakDeactivate, Clear, Clear, Keep, Keep},
      {"Btn_LeftActivate", &CarController::Btn_LeftActivate, Keep, Keep, Set, Clear},
      {"Btn_LeftDeactivate", &CarController::Btn_LeftDeactivate, Keep, Keep, Clear, Keep},
      {"Btn_RightActivate", &CarController::Btn_RightActivate, Keep, Keep, Clear, Set},
      {"Btn_RightDeactivate", &CarController::Btn_RightDeactivate, Keep, Keep, Keep, Clear},
  };
  auto apply = [](Effect effect, bool before) { return effect == Keep ? before : effect == Set; };
  for (const Row& row : rows) {
    // Every combination of the four flags before the press.
    for (int state = 0; state < 16; ++state) {
      CarController car;
      // Bits 0 to 3 of state are accelerate, brake, left and right. State 5 (binary 0101) starts
      // with accelerate and left held, so Btn_RightActivate must end with accelerate and right.
      const Flags before{(state & 1) != 0, (state & 2) != 0, (state & 4) != 0, (state & 8) != 0};
      car.b_btn_Acce = before.acce;
      car.b_btn_Break = before.brake;
      car.b_btn_Left = before.left;
      car.b_btn_Right = before.right;
      (car.*row.press)();
      const Flags expected{apply(row.acce, before.acce), apply(row.brake, before.brake),
                           apply(row.left, before.left), apply(row.right, before.right)};
      EXPECT_EQ(FlagsOf(car), expected) << row.handler << " from state " << state;
    }
  }
}

TEST(CarController, RespawnButtonIsIgnoredWhileFinishedCountingDownOrRespawning) {
  struct Row {
    bool finished, countdown, respawning, requested;
  };
  // Each blocking flag is tried alone and then all three together. The request gets through only
  // when none is set.
  const Row rows[] = {
      {false, false, false, true}, {true, false, false, false}, {false, true, false, false},
      {false, false, true, false}, {true, true, true, false},
  };
  for (const Row& row : rows) {
    CarController car;
    car.raceIsFinished = row.finished;
    car.b_CountdownActivate = row.countdown;
    car.b_CarIsRespawning = row.respawning;
    car.Btn_Respawn();
    EXPECT_EQ(car.b_RespawnMobile, row.requested)
        << "finished " << row.finished << " countdown " << row.countdown << " respawning "
        << row.respawning;
  }
}

// b_RespawnMobile acts as a latch: it stays up while a respawn blocks it, and the step that starts
// the new respawn takes it down.
TEST(CarController, OnScreenRespawnIsActedOnByTheNextDriveStepOnceNothingBlocksIt) {
  DriveWorld world;
  CarController* car = world.SpawnCar();
  world.Step(5);

  // A request made while a respawn runs waits for it to end.
  car->b_RespawnMobile = true;
  // Set by hand with no respawn behind it, so the test decides exactly when the block ends.
  car->b_CarIsRespawning = true;
  // Clears what the first five steps may have logged, so the text checks below speak only of the
  // steps that follow.
  platform::Log::ClearCaptured();
  world.Step();
  EXPECT_TRUE(car->b_RespawnMobile);
  EXPECT_FALSE(platform::Log::CapturedContains("Respawn"));

  car->b_CarIsRespawning = false;
  world.Step();
  EXPECT_FALSE(car->b_RespawnMobile);
  EXPECT_TRUE(platform::Log::CapturedContains("Car Respawn"));
  // The respawn itself has begun: the car is out of play.
  EXPECT_EQ(car->respawnCount(), 1);
  EXPECT_TRUE(car->b_CarIsRespawning);
  EXPECT_TRUE(car->isDeactivated());
  EXPECT_TRUE(car->rb->isKinematic);
  EXPECT_FALSE(car->BodyCollider->activeSelf());

  // During the countdown the button itself does nothing.
  car->b_CountdownActivate = true;
  // Two blocks hold at this point, the countdown and the respawn that has just begun. The table in
  // the previous test tries each one separately.
  car->Btn_Respawn();
  EXPECT_FALSE(car->b_RespawnMobile);
}

// --- Throttle -------------------------------------------------------------------------------

TEST(CarController, PedalAxesAndButtonsGiveForwardReverseOrNeither) {
  // From rest the throttle gains 8 per second forwards but only 4 per second in reverse. With a
  // 0.02 s step that is 0.16 or -0.08 after one step.
  const float forward = 8.0f * kStep;
  const float reverse = -4.0f * kStep;
  // Bound to both pedals, this one axis chooses the direction by its sign: negative drives
  // forward, positive reverses. The two trigger axes below give each pedal its own axis.
  const std::string stick = "Joystick1Axis2";
  const std::string rightTrigger = "Joystick1Axis6";
  const std::string leftTrigger = "Joystick1Axis5";
  struct Row {
    const char* what;
    std::string accelerator, brake;  // the axis names bound to the pedals
    float acceleratorValue, brakeValue;
    bool acceButton, brakeButton;
    float throttleAfterOneStep;
    // b_CarMoveForward before and after the step.
    bool moveForwardBefore, moveForwardAfter;
  };
  // The rows pin the thresholds. A shared axis does nothing at 0.5 but reverses at 0.6, the
  // accelerator trigger needs its full 1.0, and the brake trigger answers to 0.01. Where a step
  // should change b_CarMoveForward, the row starts it at the opposite value so the change can be
  // seen.
  const Row rows[] = {
      {"both buttons: forward wins", rightTrigger, leftTrigger, 0, 0, true, true, forward, false,
       true},
      // With one pedal axis b_CarMoveForward is left alone.
      {"one pedal axis pushed up", stick, stick, -0.6f, 0, false, false, forward, false, false},
      {"one pedal axis pulled back", stick, stick, 0.6f, 0, false, false, reverse, true, true},
      {"one pedal axis at half travel", stick, stick, 0.5f, 0, false, false, 0.0f, true, true},
      {"accelerator trigger at 0.99", rightTrigger, leftTrigger, 0.99f, 0, false, false, 0.0f,
       false, false},
      {"accelerator trigger fully down", rightTrigger, leftTrigger, 1.0f, 0, false, false, forward,
       false, true},
      {"a touch of the brake trigger", rightTrigger, leftTrigger, 0, 0.01f, false, false, reverse,
       true, false},
      {"both triggers fully down: forward wins", rightTrigger, leftTrigger, 1.0f, 1.0f, false,
       false, forward, false, true},
  };
  for (const Row& row : rows) {
    DriveWorld world;
    CarController* car = world.SpawnCar();
    car->InitPlayerButton("Joystick1Axis1", "Joystick1Axis1", row.accelerator, row.brake, "");
    world.Step(10);
    // The expected throttle is the gain of one step from exactly zero, so a leftover from the
    // settling steps would spoil the comparison.
    ASSERT_EQ(car->Input_Acceleration, 0.0f) << row.what;
    car->b_CarMoveForward = row.moveForwardBefore;
    car->b_btn_Acce = row.acceButton;
    car->b_btn_Break = row.brakeButton;
    world.SetAxis(row.accelerator, row.acceleratorValue);
    // With one shared axis a second write would replace the accelerator value with brakeValue,
    // which is 0 in those rows.
    if (row.brake != row.accelerator) world.SetAxis(row.brake, row.brakeValue);
    world.Step();
    EXPECT_FLOAT_EQ(car->Input_Acceleration, row.throttleAfterOneStep) << row.what;
    EXPECT_EQ(car->b_CarMoveForward, row.moveForwardAfter) << row.what;
  }
}

TEST(CarController, BothPedalButtonsTogetherDriveTheCarForward) {
  DriveWorld world;
  CarController* car = world.SpawnCar();
  world.Step(10);
  // Accelerate has to be pressed first. Btn_AccelerationActivate clears the brake flag, so the
  // opposite order would leave only one pedal down.
  car->Btn_AccelerationActivate();
  car->Btn_BreakActivate();
  world.Seconds(1.0f);
  EXPECT_TRUE(car->b_btn_Acce && car->b_btn_Break);
  EXPECT_GT(vehicle_testing::ForwardSpeed(*car), 0.5f);
  EXPECT_GT(car->transform().position().z, 0.1f);
}

// --- Steering -------------------------------------------------------------------------------

TEST(CarController, HumanSwappingFullLeftToFullRightSpendsOneStepCentring) {
  struct Row {
    const char* what;
    std::function<void(DriveWorld&)> left, right;
  };
  // Keys change in two calls, a release and a press, while the axis jumps from -1 to 1 in a single
  // write. The car has to pass through turnDirection 0 either way.
  const Row rows[] = {
      {"keys",
       [](DriveWorld& w) {
         w.Hold(KeyCode::RightArrow, false);
         w.Hold(KeyCode::LeftArrow);
       },
       [](DriveWorld& w) {
         w.Hold(KeyCode::LeftArrow, false);
         w.Hold(KeyCode::RightArrow);
       }},
      {"one stick axis", [](DriveWorld& w) { w.SetAxis("Joystick1Axis1", -1.0f); },
       [](DriveWorld& w) { w.SetAxis("Joystick1Axis1", 1.0f); }},
  };
  for (const Row& row : rows) {
    DriveWorld world;
    CarController* car = world.SpawnCar();
    car->InitPlayerButton("Joystick1Axis1", "Joystick1Axis1", "Joystick1Axis6", "Joystick1Axis5",
                          "");
    world.Step(5);
    row.left(world);
    // Long enough for btn_Rotation to reach its limit of -1, which gives the centring step a known
    // starting value.
    world.Seconds(0.5f);
    ASSERT_EQ(car->turnDirection, -1) << row.what;
    ASSERT_EQ(car->btn_Rotation, -1.0f) << row.what;

    row.right(world);
    world.Step();
    EXPECT_EQ(car->turnDirection, 0) << row.what;
    // Centring moves btn_Rotation back towards zero at 5 per second, so one 0.02 s step takes it
    // from -1 to -0.9. The turn to the right starts only in the step after that.
    EXPECT_FLOAT_EQ(car->btn_Rotation, -1.0f + 5.0f * kStep) << row.what << ": centring";
    world.Step();
    EXPECT_EQ(car->turnDirection, 1) << row.what;
  }
}

TEST(CarController, ComputerCarWithBothSteerFlagsSteersLeft) {
  DriveWorld world;
  CarController* car = world.SpawnCar();
  DriveWorld::MakeComputerCar(*car);
  world.Step();
  ASSERT_TRUE(car->b_AutoAcceleration);
  // Written directly because each steering handler clears the opposite side, so the handlers could
  // not leave both flags up.
  car->b_btn_Left = true;
  car->b_btn_Right = true;
  world.Step(3);
  EXPECT_EQ(car->turnDirection, -1);
  EXPECT_LT(car->btn_Rotation, 0.0f);
}

TEST(CarController, ComputerCarIgnoresKeysAndPads) {
  DriveWorld world;
  CarController* car = world.SpawnCar();
  DriveWorld::MakeComputerCar(*car);
  // The driver keeps its hands off: only the car's own reading of devices is under test.
  car->gameObject().GetComponent<CarAI>()->b_Impact = true;
  // Throttle key, steering key and trigger are all held at once. If the car read any of them, the
  // throttle or the turn direction below would leave zero.
  world.Hold(KeyCode::UpArrow);
  world.Hold(KeyCode::LeftArrow);
  world.SetAxis("Joystick1Axis6", 1.0f);
  world.Seconds(1.0f);
  EXPECT_EQ(car->Input_Acceleration, 0.0f);
  EXPECT_EQ(car->turnDirection, 0);
  // A small limit instead of zero leaves room for slight motion of a body resting on its springs.
  EXPECT_LT(glm::length(car->rb->velocity()), 0.05f);
}

TEST(CarController, FullLockTakesAFifthOfASecondRightAndLongerLeft) {
  struct Row {
    KeyCode key;
    float side;
    // With 0.02 s steps the right side gains 2 per step and arrives after 10. The left gains 1.4,
    // stands at 19.6 after 14 steps and needs the 15th.
    int steps;  // 20 at 100 per second, and at 70 per second
  };
  for (const Row& row : {Row{KeyCode::RightArrow, 1.0f, 10}, Row{KeyCode::LeftArrow, -1.0f, 15}}) {
    DriveWorld world;
    CarController* car = world.SpawnCar();
    world.Seconds(0.5f);
    // Already at full steering, rolling: only the lock gauge is left to build.
    car->btn_Rotation = row.side;
    car->ReachMaxRotation = 1.0f;
    // Matches the key held below, so the first step finds the turn already under way and no step
    // goes to changing direction.
    car->turnDirection = static_cast<int>(row.side);
    car->b_btn_Acce = true;
    world.Hold(row.key);
    const float gripBefore = car->CoeffZ;
    int steps = 0;
    // The limit of 100 ends the loop if the angle stays short of 20; the step count check then
    // fails instead of the test hanging.
    while (std::abs(car->tmpAngle[0]) < 20.0f && steps < 100) {
      // Checked before each step, so it covers only angles short of full lock. The step that
      // reaches 20 is free to lower the grip.
      EXPECT_GE(car->CoeffZ, gripBefore) << "grip drops before full lock, step " << steps;
      world.Step();
      ++steps;
    }
    EXPECT_EQ(steps, row.steps) << "side " << row.side;
    // Exact on purpose: 15 left steps of 1.4 would add up to 21, so the angle has to be held at
    // 20.
    EXPECT_EQ(car->tmpAngle[0], 20.0f * row.side);
    EXPECT_LT(car->CoeffZ, gripBefore) << "grip drops once at full lock";
    world.Seconds(0.5f);
    // The grip falls over several steps once at full lock, and half a second later it rests on its
    // lower bound.
    EXPECT_FLOAT_EQ(car->CoeffZ, car->refCoeffZ_Min);
  }
}

// --- Wheels -----------------------------------------------------------------------------------

TEST(CarController, AWallUnderAWheelRayStopsTheDriveAndTheLaterWheels) {
  // A value that the settled car would not write as a length, so finding it afterwards shows that
  // the entry was left alone.
  constexpr float kSentinel = 123.0f;
  constexpr int kSteps = 10;
  // Without a wall the same throttle builds up and gets the car rolling within those steps.
  {
    DriveWorld world;
    CarController* car = world.SpawnCar();
    world.Seconds(0.5f);
    world.Hold(KeyCode::UpArrow);
    world.Step(kSteps);
    EXPECT_GT(car->ReachMaxRotationAcc, 0.0f);
    EXPECT_GT(vehicle_testing::ForwardSpeed(*car), 0.03f);
  }
  // Wheels are handled in index order and a wall ends the pass. With the slab under wheel 1, wheel
  // 0 alone counts as touching the ground, and the entries for wheels 2 and 3 keep the sentinel.
  for (int wheel = 0; wheel < 4; ++wheel) {
    DriveWorld world;
    CarController* car = world.SpawnCar();
    world.Seconds(0.5f);
    // A thin slab tagged "Wall", just proud of the road, under this wheel's ray only.
    const Vec3 under = car->RayCastWheels[wheel]->transform().position();
    world.AddBox("Kerb", {under.x, 0.0f, under.z}, {0.1f, 0.003f, 0.1f}, "Wall");
    // Planted after the settling time, because steps on the open road write these entries and
    // would wipe it out.
    for (int later = wheel + 1; later < 4; ++later) car->current_Length2[later] = kSentinel;
    world.Hold(KeyCode::UpArrow);
    for (int step = 0; step < kSteps; ++step) {
      world.Step();
      ASSERT_TRUE(car->StopAcceleration) << "wheel " << wheel << ", step " << step;
      ASSERT_EQ(car->NumberOfWheelThatTouchGround, wheel) << "wheel " << wheel;
      // No drive force: the throttle build-up never starts.
      EXPECT_EQ(car->ReachMaxRotationAcc, 0.0f) << "wheel " << wheel;
    }
    for (int later = wheel + 1; later < 4; ++later)
      EXPECT_EQ(car->current_Length2[later], kSentinel) << "wheel " << later << " after " << wheel;
    // On the last wheel the car still stands level on all four springs, and stays put.
    if (wheel == 3) {
      EXPECT_LT(std::abs(vehicle_testing::ForwardSpeed(*car)), 0.01f);
    }
  }
}

// --- Stuck check ------------------------------------------------------------------------------

TEST(CarController, StoppedCarsAreRespawnedAfterTheirTime) {
  struct Row {
    const char* what;
    bool onRoof, computer;
    float respawnAfter;  // seconds stopped; 0: never
  };
  // A human car is left alone as long as it stands on its wheels, however long it waits. A
  // computer car is put back after the same 3 seconds whichever way up it is.
  const Row rows[] = {
      {"human car on its roof", true, false, 2.0f},
      {"human car on its wheels", false, false, 0.0f},
      {"computer car on its wheels", false, true, 3.0f},
      {"computer car on its roof", true, true, 3.0f},
  };
  for (const char* name : vehicle_testing::kCarTemplates) {
    for (const Row& row : rows) {
      DriveWorld world;
      // A roll of 180 degrees about z puts the roof underneath, and this case gives its own
      // starting height for that pose.
      CarController* car = row.onRoof
                               ? world.SpawnCar(name, {0.0f, 0.22f, 0.0f}, {0.0f, 0.0f, 180.0f})
                               : world.SpawnCar(name);
      if (row.computer) {
        DriveWorld::MakeComputerCar(*car);
        // The driver keeps its hands off, so the car stays where it stopped.
        car->gameObject().GetComponent<CarAI>()->b_Impact = true;
      }
      // The roof sensor would respawn a car on its roof by itself; this is about the clock.
      car->ColliderCarOnBack->gameObject().GetComponent<CheckCarOnHisBack>()->enabled = false;
      const auto* body = car->gameObject().GetComponent<platform::Rigidbody>();
      // The clock runs from the last step in which the car still counted as moving (for a
      // human car: moving, or with a wheel on the ground).
      float lastMoving = 0.0f;
      float respawnedAt = 0.0f;
      // 300 steps are 6 seconds, twice the longest delay in the table. The loop ends at the first
      // respawn, so respawnedAt holds the time of that one.
      for (int step = 1; step <= 300 && respawnedAt == 0.0f; ++step) {
        // Sampled before the step, because this is the state the step starts from. It restates the
        // car's own rule for being stopped, so the two have to change together.
        const bool moving = glm::length(body->velocity()) >= 0.1f ||
                            (!row.computer && car->NumberOfWheelThatTouchGround > 0);
        world.Step();
        // Time counts from the start of the last moving step but to the end of the respawning one.
        // If a roofed human car last moves in step 50 (0.98 s) and respawns in step 150 (3.00 s),
        // the difference is 2.02 s, inside the allowance of 2.5 steps.
        if (moving) lastMoving = (step - 1) * kStep;
        if (car->respawnCount() > 0) respawnedAt = step * kStep;
      }
      if (row.respawnAfter == 0.0f) {
        EXPECT_EQ(respawnedAt, 0.0f) << name << ": " << row.what;
        // Shows that the car really stood on its wheels, so the missing respawn is not owed to
        // some other pose.
        EXPECT_EQ(car->NumberOfWheelThatTouchGround, 4) << name << ": " << row.what;
      } else {
        ASSERT_GT(respawnedAt, 0.0f) << name << ": " << row.what;
        EXPECT_NEAR(respawnedAt - lastMoving, row.respawnAfter, 2.5f * kStep)
            << name << ": " << row.what;
      }
    }
  }
}

// --- Landing --------------------------------------------------------------------------------

TEST(CarController, ALandingStartsOneLandingRoutineThatHoldsWhilePausedAndRearmsAfterASecond) {
  DriveWorld world;
  CarController* car = world.SpawnCar(vehicle_testing::kCarTemplates[0], {0.0f, 0.5f, 0.0f});
  int steps = 0;
  // The car is spawned above the road and drops. The start of the routine marks the landing, and
  // it has 50 steps, or 1 second, to appear.
  while (car->RunningRoutineCount("I_AllowRandomCarValue") == 0 && steps < 50) {
    world.Step();
    ++steps;
  }
  ASSERT_EQ(car->RunningRoutineCount("I_AllowRandomCarValue"), 1) << "no landing seen";
  // The landing takes this flag down, and it comes back up when the routine's second is over.
  EXPECT_FALSE(car->b_allowRandomCarValue);
  EXPECT_LT(car->t, 0.1f);

  world.Seconds(0.2f);
  // Pause is a toggle: this call halts the car, and the same call further down resumes it.
  car->Pause();
  // Longer than the routine's whole wait, so a timer that ran on through the pause would have
  // raised the flag by now.
  world.Seconds(2.0f);
  EXPECT_FALSE(car->b_allowRandomCarValue) << "the second holds while paused";
  car->Pause();
  steps = 0;
  while (!car->b_allowRandomCarValue && steps < 100) {
    EXPECT_LE(car->RunningRoutineCount("I_AllowRandomCarValue"), 1) << "bounces start no more";
    world.Step();
    ++steps;
  }
  // Only time outside the pause counts. The 0.2 s before it leaves 0.8 s, or about 40 steps, and
  // three steps of slack are allowed.
  EXPECT_NEAR(0.2f + steps * kStep, 1.0f, 3 * kStep);
  // The routine may still be listed in the step that raises the flag, so it gets one more step to
  // end.
  world.Step();
  EXPECT_EQ(car->RunningRoutineCount("I_AllowRandomCarValue"), 0);
}

// --- Speed readout ----------------------------------------------------------------------------

TEST(CarController, SpeedReadoutRoundsHalfToEvenAndShowsNothingBelowOne) {
  struct Row {
    float speed, readout;
  };
  // The readout is 44 per unit of speed, rounded to a whole number with halves going to the even
  // neighbour. So 2.5 gives 2, 3.5 gives 4 and 132.5 gives 132, where rounding halves up would
  // give 3, 4 and 133.
  const Row rows[] = {
      {0.0f, 0.0f},
      {0.01f, 0.0f},  // 0.44 rounds to 0
      {3.0f, 132.0f},
      {1.0f, 44.0f},
      // speed / 5 * 220 lands exactly on a half at these speeds.
      {0.0568181835f, 2.0f},  // 2.5
      {0.0795454532f, 4.0f},  // 3.5
      {3.01136374f, 132.0f},  // 132.5
  };
  DriveWorld world(false);
  CarController* car = world.SpawnCar();
  world.Step();
  for (const Row& row : rows) {
    // The velocity points across the car's heading, so the readout has to come from total speed
    // and not from forward speed. No step runs before the reading, so physics cannot alter the
    // value.
    car->rb->SetVelocity({row.speed, 0.0f, 0.0f});
    EXPECT_EQ(car->Zarvo_KMH(), row.readout) << "speed " << row.speed;
  }
}

// --- Pause ------------------------------------------------------------------------------------

TEST(CarController, PauseFreezesTheCarAndResumeRestoresTheExactVelocity) {
  DriveWorld world;
  CarController* car = world.SpawnCar();
  world.Hold(KeyCode::UpArrow);
  world.Hold(KeyCode::RightArrow);
  world.Seconds(1.5f);
  // Taken immediately before the pause, because the comparison after resuming is exact.
  const Vec3 velocity = car->rb->velocity();
  ASSERT_GT(glm::length(velocity), 1.0f);

  car->Pause();
  EXPECT_TRUE(car->b_Pause);
  const Vec3 frozenAt = car->transform().position();
  const float throttle = car->Input_Acceleration;
  const float volume = car->audio_->volume;
  // The keys stay held through this second, so the standstill cannot be put down to released
  // controls.
  world.Seconds(1.0f);
  EXPECT_EQ(car->transform().position(), frozenAt);
  EXPECT_EQ(car->Input_Acceleration, throttle) << "no input is read while paused";
  EXPECT_EQ(car->audio_->volume, volume) << "the engine fade-in holds while paused";

  car->Pause();
  EXPECT_FALSE(car->b_Pause);
  // Checked before any further step, since the first one after resuming would already change the
  // velocity.
  EXPECT_EQ(car->rb->velocity(), velocity);
  world.Step();
  EXPECT_NE(car->transform().position(), frozenAt);
}

TEST(CarController, ResumingDuringARespawnLeavesTheBodyFrozenUntilTheCarIsPutBack) {
  DriveWorld world;
  CarController* car = world.SpawnCar();
  world.Hold(KeyCode::UpArrow);
  world.Seconds(1.0f);
  car->RespawnTheCar();
  world.Seconds(0.5f);  // in the cloud
  // Pauses and resumes with no step between. Resuming normally sets the body moving again, but
  // here it must not undo the kinematic state that the respawn relies on.
  car->Pause();
  car->Pause();
  EXPECT_TRUE(car->rb->isKinematic);
  const Vec3 at = car->transform().position();
  // Brings the total since the respawn began to 0.8 s, a moment at which the car has not yet been
  // put back.
  world.Seconds(0.3f);
  EXPECT_EQ(car->transform().position(), at) << "still in the cloud";
  EXPECT_TRUE(car->rb->isKinematic);
}

// --- Bindings ---------------------------------------------------------------------------------

TEST(CarController, UpdateCarInputsReadsThePlayersStoredBindings) {
  DriveWorld world;
  platform::SettingsStore& settings = world.engine.settings();
  // The player number is part of the setting's name. The values are stored before the car's first
  // step because, with b_InitInputWhenGameStart set, the car loads them when it starts.
  settings.SetString("PP_2_Pad_Left", "Joystick2Axis1");
  settings.SetString("PP_2_Pad_Right", "Joystick2Axis3");
  settings.SetString("PP_2_Pad_Acceleration", "Joystick2Axis6");
  settings.SetString("PP_2_Pad_Break", "Joystick2Axis5");
  settings.SetString("PP_2_Desktop_Left", "S");
  settings.SetString("PP_2_Desktop_Right", "F");
  settings.SetString("PP_2_Desktop_Acceleration", "E");
  // A name that matches no key must end as KeyCode::None, the same result as the absent respawn
  // entry.
  settings.SetString("PP_2_Desktop_Break", "NoSuchKey");
  // "PP_2_Pad_Respawn" and "PP_2_Desktop_Respawn" are absent.
  settings.SetString("PP_1_Desktop_Acceleration", "W");

  CarController* car =
      world.SpawnCar(vehicle_testing::kCarTemplates[0], {0, 0.16f, 0}, {0, 0, 0}, 2);
  car->b_InitInputWhenGameStart = true;
  world.Step(5);
  EXPECT_EQ(car->Input_Left, "Joystick2Axis1");
  EXPECT_EQ(car->Input_Right, "Joystick2Axis3");
  EXPECT_EQ(car->Input_Accelerator, "Joystick2Axis6");
  EXPECT_EQ(car->Input_Break, "Joystick2Axis5");
  EXPECT_EQ(car->Respawn, "");
  EXPECT_EQ(car->key_Left, KeyCode::S);
  EXPECT_EQ(car->key_Right, KeyCode::F);
  EXPECT_EQ(car->key_Up, KeyCode::E);
  EXPECT_EQ(car->key_Down, KeyCode::None);
  EXPECT_EQ(car->key_Respawn, KeyCode::None);

  // The loaded bindings drive the car; player 1's do not.
  world.Hold(KeyCode::W);
  world.Step(5);
  EXPECT_EQ(car->Input_Acceleration, 0.0f);
  // Released so that the throttle checked next can come only from player 2's axis.
  world.Hold(KeyCode::W, false);
  world.SetAxis("Joystick2Axis6", 1.0f);
  world.Step();
  EXPECT_GT(car->Input_Acceleration, 0.0f);

  // An online game keeps what the car has.
  settings.SetString("Which_GameMode", "OnlineMultiPlayer");
  // The stored key is changed before the call, so a reload would show as A. Staying at S proves
  // that the setting was not read.
  settings.SetString("PP_2_Desktop_Left", "A");
  car->UpdateCarInputs();
  EXPECT_EQ(car->key_Left, KeyCode::S);
}

TEST(CarController, PlayerOneAttachesTheTouchButtonsWhenItReadsItsBindings) {
  // Both players go through the same start-up, which shows that it is the player number that
  // decides who claims the touch buttons.
  for (int player : {1, 2}) {
    DriveWorld world;
    platform::GameObject* canvas = world.scene->CreateObject("Canvas_MobileButtons");
    // Has to exist before the step in which the car reads its bindings, as that is when the
    // buttons are attached.
    auto* buttons = canvas->AddComponent<InitMobileInputs>();
    CarController* car =
        world.SpawnCar(vehicle_testing::kCarTemplates[0], {0, 0.16f, 0}, {0, 0, 0}, player);
    car->b_InitInputWhenGameStart = true;
    world.Step();
    EXPECT_EQ(buttons->carController.get(), player == 1 ? car : nullptr) << "player " << player;
  }
}

TEST(CarController, BadBindingsAndEmptyCurvesLeaveADrivableCarWithoutNaN) {
  struct Row {
    const char* what;
    std::function<void(CarController&)> spoil;
    bool drivesOff;  // whether the arrow keys still move it
  };
  // Useless pad axes leave the arrow keys working, so the first two cars drive off. The other rows
  // take away something the drive needs, and those cars must stay put with finite values.
  const Row rows[] = {
      {"pad bindings naming nothing",
       [](CarController& c) { c.InitPlayerButton("", "", "", "", ""); }, true},
      {"axes that do not exist",
       [](CarController& c) { c.InitPlayerButton("Nope", "Nada", "Zilch", "None", "Nothing"); },
       true},
      {"nothing bound at all",
       [](CarController& c) {
         // InitPlayerButton replaces only the pad axes, as the first row shows, so the keys have
         // to be cleared one by one.
         c.InitPlayerButton("", "", "", "", "");
         c.key_Left = c.key_Right = c.key_Up = c.key_Down = c.key_Respawn = KeyCode::None;
       },
       false},
      {"curves with no keys",
       [](CarController& c) {
         // An empty curve has no key to read a value from, yet whatever the car gets from it must
         // stay finite.
         c.curveRotation = {};
         c.curveAcceleration = {};
         c.curve_01 = {};
       },
       false},
      {"no speed limit", [](CarController& c) { c.MaxSpeed = 0.0f; }, false},
  };
  for (const Row& row : rows) {
    DriveWorld world;
    CarController* car = world.SpawnCar();
    // Lets the car finish starting up first, so that its own set-up cannot overwrite what the row
    // spoils.
    world.Step();
    row.spoil(*car);
    world.Hold(KeyCode::UpArrow);
    world.Hold(KeyCode::RightArrow);
    world.Seconds(2.0f);
    const Vec3 position = car->transform().position();
    // A single NaN in a force or an angle would spread into position and velocity and stay there,
    // so checking at the end is enough to catch it.
    EXPECT_TRUE(platform::IsFinite(position)) << row.what;
    EXPECT_TRUE(platform::IsFinite(car->rb->velocity())) << row.what;
    EXPECT_TRUE(std::isfinite(car->audio_->pitch)) << row.what;
    EXPECT_TRUE(std::isfinite(car->btn_Rotation) && std::isfinite(car->Input_Acceleration))
        << row.what;
    EXPECT_EQ(car->NumberOfWheelThatTouchGround, 4) << row.what;
    // Using the car's own height cancels y, leaving the horizontal distance from the start. The
    // comparison with drivesOff fails a car that should move and does not, as well as one that
    // should stay and moves.
    EXPECT_EQ(glm::length(position - Vec3(0, position.y, 0)) > 0.5f, row.drivesOff) << row.what;
  }
}

// --- Sound ------------------------------------------------------------------------------------

TEST(CarController, EngineSoundIsSetUpForHumanAndComputerCarsAndFadesIn) {
  struct Row {
    bool computer, onMenuStand;
    float engine, skid, impact;
  };
  // A blend of 0 plays a sound flat and 1 places it fully in space. The human car's engine and
  // impact are mostly flat and its skid wholly so, while a computer car is heard from where it is.
  // The menu stand changes only the mute.
  for (const Row& row : {Row{false, false, 0.25f, 0.0f, 0.25f}, Row{true, false, 1, 1, 1},
                         Row{false, true, 0.25f, 0.0f, 0.25f}}) {
    DriveWorld world;
    // Created before the first step, since that is when the car settles whether its engine is
    // muted.
    if (row.onMenuStand) world.scene->CreateObject("MenuCamera")->SetTag("CameraMainMenu");
    CarController* car = world.SpawnCar();
    if (row.computer) DriveWorld::MakeComputerCar(*car);
    // Read before the first step, because the fade-in starts by dropping the volume to silence.
    // This is the level it has to climb back to.
    const float authored = car->audio_->volume;
    world.Step();
    EXPECT_EQ(car->audio_->mute, row.onMenuStand) << "menu " << row.onMenuStand;
    EXPECT_EQ(car->audio_->spatialBlend, row.engine);
    EXPECT_EQ(car->objSkid_Sound->spatialBlend, row.skid);
    EXPECT_EQ(car->obj_CarImpact_Sound->spatialBlend, row.impact);
    // 0.2 of volume per second, from silence.
    EXPECT_LT(car->audio_->volume, 0.01f);
    world.Seconds(1.0f);
    EXPECT_NEAR(car->audio_->volume, 0.2f, 0.01f);
    // This alone is time for the whole fade, for example 2.5 s for a volume of 0.5, and one second
    // has already passed. The exact comparison then shows that the volume stops at its target and
    // does not overshoot.
    world.Seconds(authored / 0.2f);
    EXPECT_EQ(car->audio_->volume, authored);
    EXPECT_EQ(car->RunningRoutineCount("Zarvo_I_audioFadeIn"), 0);
  }
}

TEST(CarController, SquealPlaysAtFullLockOnlyWhileRolling) {
  DriveWorld world;
  CarController* car = world.SpawnCar();
  world.Hold(KeyCode::UpArrow);
  world.Seconds(1.5f);
  // Speed alone must not sound the squeal: the car is rolling, but its wheels are still straight.
  EXPECT_TRUE(car->objSkid_Sound->mute);
  world.Hold(KeyCode::RightArrow);
  // Ample time, as the lock to the right takes 0.2 s once the steering itself has built up.
  world.Seconds(1.0f);
  // Once and the mute change together: true with the sound on at full lock, false with it muted
  // after the key is let go.
  EXPECT_TRUE(car->Once);
  EXPECT_FALSE(car->objSkid_Sound->mute);
  world.Hold(KeyCode::RightArrow, false);
  world.Seconds(0.5f);
  EXPECT_FALSE(car->Once);
  EXPECT_TRUE(car->objSkid_Sound->mute);
}

}  // namespace
}  // namespace pitlane
