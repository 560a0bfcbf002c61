/*
 * Checks the computer driver through what it leaves behind after a step: the car's button flags
 * and turn rate, the driver's routine counts and timers, steering point offsets and log lines.
 * Driving cases run cars in a stepped AiWorld, while difficulty and random-value cases use a bare
 * DriverRig that runs one frame. Order matters in both: steering points must exist before the
 * first step, table rows before the rig's Start, and all racers before StartRace. Captured log
 * lines are shared by the whole process, so the tests that count them clear them first, directly
 * or through the rig.
 */
#include "ai/car_ai.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/car_path_follow.h"
#include "ai_world.h"
#include "data/difficulty_manager.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/random.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "race/game_manager.h"
#include "vehicle/car_controller.h"
#include "vehicle/check_other_car_collision.h"

namespace pitlane {
namespace {

using ai_testing::AiWorld;
using ai_testing::DriverOf;
using ai_testing::Layers;
using platform::GameObject;
using platform::Vec2;
using platform::Vec3;

// Simulated time is counted as steps times this value, and the time tolerances below are fractions
// or multiples of it, so the checks follow the engine's step if it changes.
constexpr float kStep = platform::Time::kFixedStep;

// Counts lines, not occurrences: a line holding the fragment twice adds one. The search is for a
// substring, so "Car need to" matches both the backing-up and the respawn message, which lets one
// call prove that neither was logged.
int LogCount(const std::string& fragment) {
  int count = 0;
  for (const auto& line : platform::Log::Captured())
    count += line.text.find(fragment) != std::string::npos ? 1 : 0;
  return count;
}

// Looks at the level alone, whatever the text, so an unrelated warning raised during a rig's frame
// also breaks the exact counts expected below.
int WarningCount() {
  int count = 0;
  for (const auto& line : platform::Log::Captured())
    count += line.level == platform::Log::Level::Warning ? 1 : 0;
  return count;
}

// Builds a contact by hand so that a test can pick the exact speed. The relative velocity lies
// along z alone, so its length is the given speed, and the remaining fields keep their defaults.
platform::Collision ContactWith(GameObject* other, float relativeSpeed) {
  platform::Collision contact;
  contact.gameObject = other;
  contact.relativeVelocity = {0.0f, 0.0f, relativeSpeed};
  return contact;
}

// A car that cannot drive: its drive step never runs, so it stays where it stands.
void Immobilise(CarController& car) {
  // The same flag also lowers the driver's obstacle turn gain from 9 to 0.1, as the avoidance
  // table below shows, so a test that measures normal avoidance rates must not use this helper.
  car.b_UseSlidingSystem = true;
}

// --- Geometry -------------------------------------------------------------------------------

TEST(CarAI, SignedAngleAndAngleDirTellTheSides) {
  // The angle runs from a to b and is positive when a lies to the right of b: (1, 0) against (0,
  // 1) gives 90 and (-1, 0) gives -90. Inputs need not be unit length, as (1, 1) gives 45, and a
  // zero vector must give 0 instead of a NaN.
  struct AngleRow {
    Vec2 a, b;
    float degrees;
  };
  const AngleRow angles[] = {
      // A surface met head-on: its normal opposite to the heading.
      {{0, -1}, {0, 1}, 180.0f}, {{1, 0}, {0, 1}, 90.0f}, {{-1, 0}, {0, 1}, -90.0f},
      {{0, 1}, {0, 1}, 0.0f},    {{1, 1}, {0, 1}, 45.0f}, {{0, 0}, {0, 1}, 0.0f},
  };
  for (const AngleRow& row : angles)
    EXPECT_NEAR(CarAI::SignedAngle(row.a, row.b), row.degrees, 1e-3f)
        << row.a.x << "," << row.a.y << " to " << row.b.x << "," << row.b.y;

  // The side is 1 for right, -1 for left and 0 on the line of the heading. A point straight behind
  // also gives 0, so the side alone cannot tell ahead from behind.
  struct SideRow {
    Vec3 target;
    float side;
  };
  const SideRow sides[] = {
      {{1, 0, 1}, 1.0f},  {{-1, 0, 1}, -1.0f}, {{0, 0, 5}, 0.0f},
      {{0, 0, -5}, 0.0f}, {{3, 0, -1}, 1.0f},
  };
  // Neither object belongs to a scene or has been started, so AngleDir has to work from its
  // arguments alone.
  const CarAI driver;
  const CarController car;
  for (const SideRow& row : sides) {
    EXPECT_EQ(driver.AngleDir(platform::kForward, row.target, platform::kUp), row.side)
        << row.target.x << "," << row.target.z;
    // Driver and controller each have their own AngleDir. A change to one that is not made to the
    // other fails here.
    EXPECT_EQ(driver.AngleDir(platform::kForward, row.target, platform::kUp),
              car.AngleDir(platform::kForward, row.target, platform::kUp));
  }
}

// --- Steering -------------------------------------------------------------------------------

TEST(CarAIDriving, SteeringFlagsFollowTheSteeringPointWithASmallRateWithinTwoDegrees) {
  // The two flags carry the direction and the rate carries only a size. Within two degrees both
  // flags stay off, though the rate is still set: 1.5 degrees gives 0.01 * 1.5 / 15 * 70 = 0.07.
  struct Row {
    float bearing;  // degrees, positive to the right
    bool left, right;
  };
  const Row rows[] = {
      {0.0f, false, false}, {1.5f, false, false},  {-1.5f, false, false},
      {30.0f, false, true}, {-30.0f, true, false}, {120.0f, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bearing);
    AiWorld world;
    CarController* car = world.SpawnComputerCar({0.0f, 0.16f, 0.0f});
    CarAI& driver = DriverOf(*car);
    // An empty mask leaves the rays nothing to hit, so no obstacle can take over and the result
    // comes from the heading error alone.
    driver.myLayerMask = {};
    const Vec3 nose = car->frontCapsuleCollider->transform().position();
    const float radians = glm::radians(row.bearing);
    // The point is placed around the nose, not the car's centre, because the heading error is
    // measured from there. A bearing of 30 degrees puts it 3 units right and about 5.2 ahead.
    // Measured from the centre, the same point would give a different angle.
    world.AddTarget(2, nose + 6.0f * Vec3(std::sin(radians), 0.0f, std::cos(radians)));
    world.Step();
    // The expected value is the bearing without its sign. The tolerance leaves room for the small
    // distance the car may move during the step.
    EXPECT_NEAR(driver.angle, std::abs(row.bearing), 0.2f);
    EXPECT_EQ(car->b_btn_Left, row.left);
    EXPECT_EQ(car->b_btn_Right, row.right);
    // The rate grows with the heading error and with smoothAvoid, 0.01 after one step.
    EXPECT_NEAR(car->eulerAngleVelocity.y, 0.01f * driver.angle / 15.0f * 70.0f, 1e-4f);
    if (row.bearing != 0.0f) {
      // Holds for left bearings too: at -30 degrees the rate is 0.01 * 30 / 15 * 70 = 1.4,
      // positive, and the left flag alone says which way.
      EXPECT_GT(car->eulerAngleVelocity.y, 0.0f);
    }
  }
}

TEST(CarAIDriving, AvoidingAndBackingUpChooseTheirSideAndRate) {
  // Going forward, the car turns away from the obstacle; backing up, it turns toward the
  // obstacle's side. Distance 1 on a ray of 4 leaves a weight of 0.75, so the rates are 472.5
  // normally and 5.25 with the sliding system, while the clear back-up gives 71.4.
  struct Row {
    const char* what;
    bool backingUp;
    const char* obstacles;
    bool sliding;
    bool left, right;
    float rate;
  };
  // Base 70; obstacle rate 70 * 9 (or 0.1 with the sliding system) * curve(1 - 1 / 4).
  const Row rows[] = {
      {"obstacle on the left", false, "Left", false, false, true, 70.0f * 9.0f * 0.75f},
      {"obstacle on the right", false, "Right", false, true, false, 70.0f * 9.0f * 0.75f},
      {"sliding car avoiding", false, "Left", true, false, true, 70.0f * 0.1f * 0.75f},
      {"backing up, obstacle right", true, "Right", false, false, true, 70.0f * 9.0f * 0.75f},
      {"backing up, obstacle left", true, "Left", false, true, false, 70.0f * 9.0f * 0.75f},
      // Backing up with a clear way: gain 2, smoothAvoid 0.5 + one step.
      {"backing up, clear", true, "Null", false, true, false, 0.51f * 2.0f * 70.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    AiWorld world;
    world.AddTarget(2, {0.0f, 0.0f, 10.0f});
    CarController* car = world.SpawnComputerCar({0.0f, 0.16f, 0.0f});
    world.Step();
    CarAI& driver = DriverOf(*car);
    // The state is written after the step and TurnLeftAndRight is called directly. Another full
    // step would scan with the rays again and could replace the obstacle and distance set here.
    driver.b_DisableRotation = row.backingUp;
    driver.Obstacles = row.obstacles;
    driver.ObstacleDistance = 1.0f;
    driver.raycastLength = 4.0f;
    // A straight line from (0, 0) to (1, 1) returns its input, so the expected rate can be worked
    // out by hand instead of depending on a template's curve.
    driver.curveOvaidObstacle = platform::ResponseCurve::Linear(0, 0, 1, 1);
    // Starting halfway makes both outcomes visible: a clear way adds one step's 0.01 and gives
    // 0.51, while an avoidance drops the value to 0.
    driver.smoothAvoid = 0.5f;
    car->b_UseSlidingSystem = row.sliding;
    driver.TurnLeftAndRight();
    EXPECT_EQ(car->b_btn_Left, row.left);
    EXPECT_EQ(car->b_btn_Right, row.right);
    EXPECT_NEAR(car->eulerAngleVelocity.y, row.rate, 1e-3f);
    // An avoidance restarts the slow return to the normal rate.
    EXPECT_EQ(driver.smoothAvoid, std::string(row.obstacles) == "Null" ? 0.51f : 0.0f);
  }
}

TEST(CarAIDriving, AWallMetHeadOnCountsAsRightSoTheCarSteersLeft) {
  // The side comes from the sign of the angle between the wall's normal and the heading. Exactly
  // head-on that angle is +180, which counts as right, so a car facing a square wall still picks
  // one side instead of wavering.
  struct Row {
    const char* what;
    float wallYaw;  // degrees
    const char* obstacles;
    bool left, right;
  };
  // Only the nose ray reaches the wall: the shorter wheel rays stop before it.
  const Row rows[] = {
      {"head-on: +180", 0.0f, "Right", true, false},
      {"normal leaning left of the reversed heading: negative", 25.0f, "Left", false, true},
      {"normal leaning right: positive", -25.0f, "Right", true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    AiWorld world;
    world.AddTarget(2, {0.0f, 0.0f, 30.0f});
    CarController* car = world.SpawnComputerCar({0.0f, 0.16f, 0.0f});
    CarAI& driver = DriverOf(*car);
    driver.myLayerMask = Layers({ai_testing::kWallLayer});
    driver.raycastLength = 4.0f;
    driver.curveOvaidObstacle = platform::ResponseCurve::Linear(0, 0, 1, 1);
    // Held in place so the nose points exactly along +z.
    car->gameObject().GetComponent<platform::Rigidbody>()->SetKinematic(true);
    // The wall is centred at 3.8 and is 0.2 thick, so its near face is at 3.7 when square. That
    // keeps it within reach of the 4-unit nose ray, and it sits on the layer the mask above
    // selects.
    world.AddWall({0.0f, 0.2f, 3.8f}, {6.0f, 1.0f, 0.2f}, row.wallYaw);
    world.Step();
    EXPECT_EQ(driver.Obstacles, row.obstacles);
    if (row.wallYaw == 0.0f) {
      EXPECT_EQ(driver.angleObstacle, 180.0f);
    } else {
      // Turning the wall by 25 degrees takes 25 from the head-on 180, leaving 155 with either
      // sign. The sign is what the expected obstacle side checks.
      EXPECT_NEAR(std::abs(driver.angleObstacle), 155.0f, 0.01f);
    }
    EXPECT_EQ(car->b_btn_Left, row.left);
    EXPECT_EQ(car->b_btn_Right, row.right);
    EXPECT_GT(driver.ObstacleDistance, 2.5f);
    EXPECT_LT(driver.ObstacleDistance, 4.0f);
    // The nearer the wall, the harder the turn: a distance of 3 on the 4-unit ray would give 630 *
    // 0.25 = 157.5, and a hit at the very end of the ray would give 0. The measured distance is
    // used because the nose lies ahead of the car's centre.
    EXPECT_NEAR(car->eulerAngleVelocity.y, 70.0f * 9.0f * (1.0f - driver.ObstacleDistance / 4.0f),
                1e-2f);
  }
}

TEST(CarAIDriving, ALoneCarsRaysDoNotSeeTheCarItselfButSeeACarAhead) {
  for (const char* name : vehicle_testing::kCarTemplates) {
    SCOPED_TRACE(name);
    AiWorld world;
    world.AddTarget(2, {0.0f, 0.0f, 30.0f});
    CarController* car = world.SpawnComputerCar({0.0f, 0.16f, 0.0f}, 0.0f, 2, name);
    CarAI& driver = DriverOf(*car);
    // The car layer must be in the mask here. Without it the car could not see itself in any case,
    // and the first half would pass without proving anything.
    driver.myLayerMask = Layers({ai_testing::kCarLayer, ai_testing::kWallLayer});
    driver.raycastLength = 2.0f;
    for (int step = 0; step < 25; ++step) {
      world.Step();
      // Checked after each step, since a ray that touched the car's own body for one step only
      // would be missed by a single look at the end.
      ASSERT_EQ(driver.Obstacles, "Null") << "step " << step;
      ASSERT_FALSE(driver.IsTouchingCar_OnHisRight) << "step " << step;
    }
    EXPECT_EQ(driver.ObstacleDistance, 0.0f);

    // Another car parked ahead is seen.
    const Vec3 nose = car->frontCapsuleCollider->transform().position();
    // The second car is 1.2 units beyond the nose, within the 2-unit ray, and stands across the
    // road so that it shows its long side.
    world.SpawnCar(name, {nose.x, 0.16f, nose.z + 1.2f}, {0, 90, 0}, 1);
    world.Step(2);
    EXPECT_NE(driver.Obstacles, "Null");
    EXPECT_GT(driver.ObstacleDistance, 0.0f);
  }
}

// --- Side by side ---------------------------------------------------------------------------

TEST(CarAIDriving, ACarPressedOnTheRightMakesBothCarsMakeRoom) {
  // Two very different forces show that the car gives up a share of its force and not a fixed
  // amount: a drop that suits 120 could take 30 to zero or below.
  for (const float force : {120.0f, 30.0f}) {
    SCOPED_TRACE(force);
    AiWorld world;
    GameObject* ownPoint = world.AddTarget(2, {0.0f, 0.0f, 20.0f});
    GameObject* otherPoint = world.AddTarget(3, {0.5f, 0.0f, 20.0f});
    CarController* car = world.SpawnComputerCar({0.0f, 0.16f, 0.0f});
    CarController* other = world.SpawnComputerCar({0.5f, 0.16f, 0.0f}, 0.0f, 3);
    // Both cars are held so that they stay half a unit apart for the whole decision. If either
    // drove off, the contact on the right would end and the timings below would mean nothing.
    Immobilise(*car);
    Immobilise(*other);
    DriverOf(*other).b_Impact = true;  // the car alongside just stands there
    car->Force = force;
    CarAI& driver = DriverOf(*car);

    world.Step();
    EXPECT_TRUE(driver.IsTouchingCar_OnHisRight);
    EXPECT_EQ(driver.SecondCarOnRight.get(), &other->gameObject());
    EXPECT_EQ(driver.RunningRoutineCount(CarAI::kSideBySideRoutine), 1);
    // Both drivers set up their side-by-side links to their own steering points.
    EXPECT_EQ(other->gameObject().GetComponent<CheckOtherCarCollision>()->CarTarget.get(),
              otherPoint);

    world.Seconds(1.05f);
    // Each steering point moves away from the other car, this one 0.15 to its left and the
    // neighbour's 0.15 to its right, so the gap between the two lines opens by 0.3.
    EXPECT_FLOAT_EQ(ownPoint->transform().localPosition().x, -0.15f);
    EXPECT_FLOAT_EQ(otherPoint->transform().localPosition().x, 0.15f);
    // The force has begun to fall but need not have reached its lowest value yet; that is checked
    // after the next fifty steps.
    EXPECT_LT(car->Force, force);
    // A second after the decision the drive force is down by the car's share of it, never to
    // nothing.
    for (int step = 0; step < 50; ++step) {
      world.Step();
      ASSERT_GT(car->Force, 0.0f);
    }
    EXPECT_FLOAT_EQ(car->Force, force * (1.0f - driver.sideBySideYield));

    world.Seconds(2.1f);
    // Compared exactly, so the driver has to put back the value it started with. Adding the share
    // back in small steps could leave a rounding error that grows with each decision in a race.
    EXPECT_EQ(car->Force, force) << "restored exactly";
    EXPECT_EQ(ownPoint->transform().localPosition().x, 0.0f);
    EXPECT_EQ(otherPoint->transform().localPosition().x, 0.0f);
    // Still side by side: the next decision has begun and counts from zero.
    EXPECT_LT(driver.WaitBeforeTakingDecision, 0.2f);
  }
}

TEST(CarAIDriving, ACarLettingAnotherByYieldsWithoutStopping) {
  // Each car with its authored share, at full speed on a clear straight, takes the decision.
  for (const char* name : vehicle_testing::kCarTemplates) {
    SCOPED_TRACE(name);
    AiWorld world;
    world.AddTarget(2, {0.0f, 0.0f, 200.0f});
    // SpawnCar with MakeComputerCar is used instead of SpawnComputerCar, which would replace the
    // template's turn rate and line shift rate with test values. This case is about the cars as
    // they are tuned.
    CarController* car = world.SpawnCar(name, {0.0f, 0.16f, 0.0f}, {0.0f, 0.0f, 0.0f}, 2);
    AiWorld::MakeComputerCar(*car);
    world.Seconds(5.0f);
    const float cruising = glm::length(car->rb->velocity());
    // The comparison needs a car that is already at pace. One still speeding up could gain speed
    // while it yields and hide the loss.
    ASSERT_GT(cruising, 0.9f * car->MaxSpeed);
    CarAI& driver = DriverOf(*car);
    // No car is set as the one on the right, so the routine must also run through and restore the
    // force without a partner.
    driver.StartRoutine(CarAI::kSideBySideRoutine,
                        driver.Take_Decision_Because_Car_Touch_Other_Car_On_His_Right());
    const float force = car->Force;
    float slowest = cruising;
    float weakest = force;
    for (int step = 0; step < 250; ++step) {
      world.Step();
      // The lowest speed and force are tracked at each step because both recover before the loop
      // ends, so the final values alone would show nothing of the yield.
      slowest = std::min(slowest, glm::length(car->rb->velocity()));
      weakest = std::min(weakest, car->Force);
    }
    EXPECT_GT(slowest, 0.6f * cruising) << "it stopped beside the car it let by";
    EXPECT_FLOAT_EQ(weakest, force * (1.0f - driver.sideBySideYield)) << "its own share";
    EXPECT_LT(weakest, 0.9f * force) << "it did not yield";
    EXPECT_EQ(car->Force, force) << "restored";
  }
}

// --- Difficulty and random values -----------------------------------------------------------

// A bare computer car (controller and driver, no body) in a scene with or without the
// difficulty table; Start runs on the first frame.
struct DriverRig {
  // Settings and table are in place before the first frame, when the driver reads them. Captured
  // lines are cleared here, so each rig counts its own warnings from zero. The steering point gets
  // the name the driver looks up for this player number.
  explicit DriverRig(int playerNumber, bool withTable = true, int storedDifficulty = 0) {
    platform::Log::SetQuiet(true);
    platform::Log::ClearCaptured();
    engine.settings().SetInt("DifficultyChoise", storedDifficulty);
    if (withTable) table = scene.CreateObject("Game_Manager")->AddComponent<DifficultyManager>();
    point = scene.CreateObject("P" + std::to_string(playerNumber) + "_Target_Part2");
    GameObject* car = scene.CreateObject("Car");
    controller = car->AddComponent<CarController>();
    controller->playerNumber = playerNumber;
    controller->b_InitInputWhenGameStart = false;
    driver = car->AddComponent<CarAI>();
  }
  // Kept apart from the constructor so that a test can fill the table first; rows added after this
  // call come too late for the copy.
  void Start() { engine.RunFrame(kStep); }

  platform::Engine engine;
  // Members are initialised in the order they are declared, so the engine has to stay above this
  // reference, which is bound to a scene that the engine creates.
  platform::Scene& scene = engine.CreateScene("Race");
  DifficultyManager* table = nullptr;
  GameObject* point = nullptr;
  CarController* controller = nullptr;
  CarAI* driver = nullptr;
};

// Row r, opponent i holds 10 r + i (rates) or (10 r + i) / 100 (offsets).
_difficulties DifficultyRow(int r, int entries) {
  // Each list gets its own shift, so a value copied from the wrong list, row or entry shows up.
  // Row 1, entry 1 gives rates 11, 12 and 13 and offsets of -0.11, -0.61, 0.61, -0.36 and -1.11.
  // Entries must stay below 10, or two rows would share numbers.
  _difficulties row;
  for (int i = 0; i < entries; ++i) {
    const int rate = 10 * r + i;
    const float offset = static_cast<float>(rate) / 100.0f;
    row.addGlobalSpeedOffset.push_back(-offset);
    row.waypointSuccesRate.push_back(rate);
    row.waypointMinTarget.push_back(-offset - 0.5f);
    row.waypointMaxTarget.push_back(offset + 0.5f);
    row.speedSuccesRate.push_back(rate + 1);
    row.speedOffset.push_back(-offset - 0.25f);
    row.rotationSuccesRate.push_back(rate + 2);
    row.rotationOffset.push_back(-offset - 1.0f);
  }
  return row;
}

void ExpectCopied(const DriverRig& rig, int r, int i, const std::string& what) {
  // Repeats the arithmetic of DifficultyRow, so the two must change together. The index is the
  // entry expected after any clamping, not the one the car asked for.
  const float offset = static_cast<float>(10 * r + i) / 100.0f;
  const CarAI& d = *rig.driver;
  EXPECT_FLOAT_EQ(rig.controller->offsetSpeedDifficultyManager, -offset) << what;
  EXPECT_EQ(d.successRate_BestTargetPos, 10 * r + i) << what;
  EXPECT_FLOAT_EQ(d.TargetPosMin, -offset - 0.5f) << what;
  EXPECT_FLOAT_EQ(d.TargetPosMax, offset + 0.5f) << what;
  EXPECT_EQ(d.successRate_BestOffsetSpeed, 10 * r + i + 1) << what;
  EXPECT_FLOAT_EQ(d.offsetSpeedMin, -offset - 0.25f) << what;
  EXPECT_EQ(d.successRate_BestOffsetRandomEulerAngle, 10 * r + i + 2) << what;
  EXPECT_FLOAT_EQ(d.offsetRandomEulerAngleMin, -offset - 1.0f) << what;
  // The upper bounds are never taken from the table.
  EXPECT_EQ(d.offsetSpeedMax, 0.0f) << what;
  EXPECT_EQ(d.offsetRandomEulerAngleMax, 0.0f) << what;
}

// These are the values a driver holds when nothing is copied. Changing a default in CarAI means
// changing it here as well.
void ExpectDefaults(const DriverRig& rig, const std::string& what) {
  const CarAI& d = *rig.driver;
  EXPECT_EQ(rig.controller->offsetSpeedDifficultyManager, 0.0f) << what;
  EXPECT_EQ(d.successRate_BestTargetPos, 100) << what;
  EXPECT_EQ(d.TargetPosMin, -0.15f) << what;
  EXPECT_EQ(d.TargetPosMax, 0.15f) << what;
  EXPECT_EQ(d.successRate_BestOffsetSpeed, 100) << what;
  EXPECT_EQ(d.offsetSpeedMin, -0.15f) << what;
  EXPECT_EQ(d.successRate_BestOffsetRandomEulerAngle, 100) << what;
  EXPECT_EQ(d.offsetRandomEulerAngleMin, -10.0f) << what;
}

TEST(CarAI, TheDifficultyRowIsCopiedForComputerCarsWithTheNearestEntryOutOfRange) {
  // A computer car reads entry playerNumber - 2, as car 2 is the first possible opponent: car 3
  // reads entry 1. A row or entry outside the table is moved to the nearest one that exists, and
  // each such move is logged.
  struct Row {
    const char* what;
    int playerNumber, stored;
    int row, index;  // -1: nothing copied
    int warnings;
    const char* named;  // in the first warning
  };
  const Row rows[] = {
      {"car 3 on Medium", 3, 1, 1, 1, 0, ""},
      {"car 2 on Easy", 2, 0, 0, 0, 0, ""},
      {"player 1 is never a computer opponent", 1, 1, -1, -1, 0, ""},
      {"a stored difficulty past the table", 2, 7, 2, 0, 1, "\"DifficultyChoise\" is 7"},
      {"a negative stored difficulty", 4, -1, 0, 2, 1, "\"DifficultyChoise\" is -1"},
      // Entry 4 of three: each of the eight lists says so and gives its last entry.
      {"an opponent past the lists", 6, 2, 2, 2, 8, "addGlobalSpeedOffset"},
  };
  for (const Row& row : rows) {
    DriverRig rig(row.playerNumber, true, row.stored);
    for (int r = 0; r < 3; ++r) rig.table->difficulties.push_back(DifficultyRow(r, 3));
    rig.Start();
    if (row.row < 0)
      ExpectDefaults(rig, row.what);
    else
      ExpectCopied(rig, row.row, row.index, row.what);
    EXPECT_EQ(WarningCount(), row.warnings) << row.what;
    if (row.warnings > 0) {
      EXPECT_TRUE(platform::Log::CapturedContains(row.named)) << row.what;
    }
    // Once per driver.
    rig.driver->initRandomValue();
    // The second call must add no warning. Without that rule each further call would repeat the
    // messages, eight at a time for the opponent past the lists.
    EXPECT_EQ(WarningCount(), row.warnings) << row.what;
  }
}

TEST(CarAI, APacedDifficultySetsTheFieldOnThePlayersCarsWhateverCarsItDrew) {
  // Opponents of three speed limits of their own; the players' cars are 3.0 and 2.8.
  struct Row {
    const char* what;
    int players;
    float pace;
    float expected;  // each opponent's limit, before its spread and trim
  };
  // The pace multiplies the players' mean speed limit: 0.9 * 3.0 = 2.7 for one player, and 1.02 *
  // (3.0 + 2.8) / 2 = 2.958 for two.
  const Row rows[] = {
      {"one player: the pace of player 1's car", 1, 0.9f, 0.9f * 3.0f},
      {"two players: of the mean of theirs", 2, 1.02f, 1.02f * 2.9f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    platform::Engine engine;
    platform::Scene& scene = engine.CreateScene("Race");
    engine.settings().SetInt("DifficultyChoise", 0);
    engine.settings().SetInt("HowManyPlayers", row.players);
    auto* table = scene.CreateObject("Game_Manager")->AddComponent<DifficultyManager>();
    table->difficulties.push_back(DifficultyRow(0, 4));
    table->difficulties[0].playerPace = row.pace;
    const float limits[] = {3.0f, 2.8f, 2.6f, 3.4f, 3.2f};
    std::vector<CarController*> cars;
    for (int n = 1; n <= 5; ++n) {
      scene.CreateObject("P" + std::to_string(n) + "_Target_Part2");
      GameObject* object = scene.CreateObject("Car_" + std::to_string(n));
      object->SetTag("Car");
      auto* car = object->AddComponent<CarController>();
      car->playerNumber = n;
      car->b_InitInputWhenGameStart = false;
      car->MaxSpeed = limits[n - 1];
      auto* driver = object->AddComponent<CarAI>();
      // One car has a trim other than 1, to show that the trim scales the pace before the spread
      // is added. With one player, car 5 gets 2.7 * 0.98 - 0.03 = 2.616.
      driver->paceTrim = n == 5 ? 0.98f : 1.0f;
      cars.push_back(car);
    }
    engine.RunFrame(kStep);
    for (int n = 1; n <= 5; ++n) {
      const CarController& car = *cars[static_cast<std::size_t>(n - 1)];
      // Car 2 is an opponent with one player and a human car with two, though it carries a driver
      // component in both cases. The entry index below stays n - 2 either way.
      const bool opponent = n > row.players;
      const float spread = -static_cast<float>(n - 2) / 100.0f;  // entry n - 2 of row 0
      const float trim = n == 5 ? 0.98f : 1.0f;
      // The correction makes up for the car's own limit, so it can have either sign. With one
      // player, car 3 has 2.6 and needs 2.69, a gain of 0.09, while car 4 has 3.4 and needs 2.68,
      // a loss of 0.72.
      const float limit = car.MaxSpeed + car.offsetSpeedDifficultyManager;
      if (opponent)
        EXPECT_NEAR(limit, row.expected * trim + spread, 1e-4f) << "car " << n;
      else
        EXPECT_EQ(car.offsetSpeedDifficultyManager, 0.0f) << "player " << n;
    }
  }
}

TEST(CarAI, WithoutATableOrWithAnEmptyListTheDefaultsStay) {
  {
    DriverRig rig(3, false, 1);
    rig.Start();
    ExpectDefaults(rig, "no Game_Manager");
    // Having no table at all is a normal setup and stays silent, and so does a table without rows.
    // Only a single empty list inside an existing row is worth a warning, as the last block shows.
    EXPECT_EQ(WarningCount(), 0);
  }
  {
    DriverRig rig(3, true, 0);
    rig.Start();
    ExpectDefaults(rig, "an empty table");
    EXPECT_EQ(WarningCount(), 0);
  }
  {
    DriverRig rig(2, true, 0);
    rig.table->difficulties.push_back(DifficultyRow(0, 1));
    rig.table->difficulties[0].speedOffset.clear();
    rig.Start();
    EXPECT_EQ(rig.driver->offsetSpeedMin, -0.15f) << "kept";
    // An empty list affects its own value only. The rate next to it comes from a list that is
    // still filled, where row 0, entry 0 holds 1.
    EXPECT_EQ(rig.driver->successRate_BestOffsetSpeed, 1) << "the other lists still copy";
    EXPECT_EQ(WarningCount(), 1);
    EXPECT_TRUE(platform::Log::CapturedContains("speedOffset"));
  }
}

TEST(CarAI, RandomValuesKeepTheBestExactlyWhenTheDrawIsAtMostTheRate) {
  for (const int rate : {100, 37, 0}) {
    SCOPED_TRACE(rate);
    DriverRig rig(2, false);
    rig.Start();
    CarAI& d = *rig.driver;
    d.successRate_BestTargetPos = rate;
    d.successRate_BestOffsetSpeed = rate;
    d.successRate_BestOffsetRandomEulerAngle = rate;
    rig.engine.random().Seed(static_cast<std::uint64_t>(rate) + 3);
    // A copy of the generator replays the same numbers as the engine's own. It stays in step only
    // while the driver makes the same draws in the same order, so the test fixes the number and
    // order of draws as well as the results.
    platform::Random shadow = rig.engine.random();
    int kept = 0;
    for (int call = 0; call < 200; ++call) {
      auto expect = [&](float min, float max) {
        // The best value is kept when the draw equals the rate, which is why a rate of 100 can
        // never fail. The second draw happens only after a failed first one; drawing it regardless
        // would shift every later number.
        if (!(rate < shadow.Range(0, 100))) {
          ++kept;
          return 0.0f;
        }
        return shadow.Range(min, max);
      };
      // The three values are drawn in separate statements because their order matters: steering
      // point, then speed, then turning. Putting the calls in one argument list would leave that
      // order to the language.
      const float point = expect(d.TargetPosMin, d.TargetPosMax);
      const float speed = expect(d.offsetSpeedMin, d.offsetSpeedMax);
      const float turn = expect(d.offsetRandomEulerAngleMin, d.offsetRandomEulerAngleMax);
      d.F_RandomCarValues();
      ASSERT_EQ(rig.point->transform().localPosition(), Vec3(point, 0.0f, 0.0f)) << call;
      ASSERT_EQ(rig.controller->randomSpeedOffset, speed) << call;
      ASSERT_EQ(d.offsetRandomEulerAngle, turn) << call;
      // Random penalties only ever slow the car or dull its steering.
      ASSERT_LE(speed, 0.0f);
      ASSERT_LE(turn, 0.0f);
    }
    if (rate == 100) {
      EXPECT_EQ(kept, 600);
    }
    if (rate == 0) {
      // At a rate of 0 only a draw of exactly 0 keeps the best value, roughly one in a hundred.
      // Over the 600 decisions that makes about six, so 25 is a wide bound.
      EXPECT_LT(kept, 25) << "at 0 the draws almost always happen";
    }
  }

  // With random values off nothing changes and nothing is drawn.
  DriverRig rig(2, false);
  rig.Start();
  rig.driver->allowRandomValues = false;
  rig.driver->successRate_BestOffsetSpeed = 0;
  rig.controller->randomSpeedOffset = -0.1f;
  platform::Random shadow = rig.engine.random();
  rig.driver->F_RandomCarValues();
  EXPECT_EQ(rig.controller->randomSpeedOffset, -0.1f);
  // If the call had drawn anything, the engine's generator would be ahead of the copy and its next
  // number would most likely differ.
  EXPECT_EQ(rig.engine.random().Range(0, 100), shadow.Range(0, 100));
}

// --- Contact --------------------------------------------------------------------------------

TEST(CarAIDriving, ContactWithAHumanCarCoastsForItsTime) {
  enum Other { Human, Computer, Wall };
  struct Row {
    const char* what;
    Other other;
    float relativeSpeed;
    float coast;  // seconds; 0: no reaction
  };
  // Both limits are strict: 1.5 gives no reaction and 1.51 gives half a second, while 5 still
  // gives half a second and 5.01 a full one. Only human cars count, so even a contact at 8 with a
  // computer car or a wall changes nothing.
  const Row rows[] = {
      {"human car at 5", Human, 5.0f, 0.5f},       {"human car above 5", Human, 5.01f, 1.0f},
      {"human car at 1.5", Human, 1.5f, 0.0f},     {"human car just above 1.5", Human, 1.51f, 0.5f},
      {"computer car at 8", Computer, 8.0f, 0.0f}, {"wall at 8", Wall, 8.0f, 0.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    AiWorld world;
    world.AddTarget(2, {0.0f, 0.0f, 20.0f});
    CarController* car = world.SpawnComputerCar({0.0f, 0.16f, 0.0f});
    Immobilise(*car);
    CarController* human = world.SpawnCar(vehicle_testing::kCarTemplates[1], {6, 0.16f, 0});
    CarController* computer = world.SpawnComputerCar({-6.0f, 0.16f, 0.0f}, 0.0f, 3);
    Immobilise(*computer);
    GameObject* wall = world.AddWall({0.0f, 0.5f, -8.0f}, {4.0f, 1.0f, 0.2f});
    world.Step();
    CarAI& driver = DriverOf(*car);

    // The last steering before the contact: kept while coasting.
    car->b_btn_Left = true;
    // An arbitrary rate that the steering would not produce here. Finding it unchanged shows that
    // the steering was skipped, not that it worked out the same result again.
    car->eulerAngleVelocity.y = 12.5f;
    GameObject* other = row.other == Human      ? &human->gameObject()
                        : row.other == Computer ? &computer->gameObject()
                                                : wall;
    // The handler is called directly. The other objects stand at least six units away, so no real
    // contact can add to the one being tested.
    driver.OnCollisionEnter(ContactWith(other, row.relativeSpeed));
    if (row.coast == 0.0f) {
      EXPECT_FALSE(driver.b_contactWithOtherCar);
      world.Step();
      // The steering point is straight ahead, so the first step that steers switches off the left
      // flag set above. That makes the flag a sign of whether steering ran.
      EXPECT_FALSE(car->b_btn_Left) << "steering goes on";
      continue;
    }
    ASSERT_TRUE(driver.b_contactWithOtherCar);
    int frames = 0;
    // The frame limit ends the loop if the flag is never cleared; the duration check after it then
    // fails instead of the test hanging.
    while (driver.b_contactWithOtherCar && frames < 200) {
      EXPECT_FALSE(car->b_btn_Acce);
      EXPECT_FALSE(car->b_btn_Break);
      EXPECT_TRUE(car->b_btn_Left);
      EXPECT_EQ(car->eulerAngleVelocity.y, 12.5f);
      world.Step();
      ++frames;
    }
    EXPECT_NEAR(frames * kStep, row.coast, 1.5f * kStep);
    world.Step();
    EXPECT_TRUE(car->b_btn_Acce || car->b_btn_Break) << "speed control is back";
  }
}

TEST(CarAIDriving, DrivingIntoAParkedHumanCarMakesTheDriverCoast) {
  AiWorld world;
  world.AddTarget(2, {0.0f, 0.0f, 40.0f});
  CarController* car = world.SpawnComputerCar({0.0f, 0.16f, 0.0f});
  CarAI& driver = DriverOf(*car);
  driver.myLayerMask = {};  // blind: it does not swerve
  world.SpawnCar(vehicle_testing::kCarTemplates[1], {0.0f, 0.16f, 5.0f}, {0, 0, 0}, 1);
  bool coasted = false;
  // The loop stops at the first coasting step because the flag clears itself after a second at
  // most, so a look after all 250 steps could come too late.
  for (int step = 0; step < 250 && !coasted; ++step) {
    world.Step();
    coasted = driver.b_contactWithOtherCar;
  }
  EXPECT_TRUE(coasted);
}

// --- Stalls ---------------------------------------------------------------------------------

TEST(CarAIDriving, TheFirstStepsAfterTheCountdownStartTheStallRoutineWhichEndsQuietly) {
  platform::Log::ClearCaptured();
  AiWorld world;
  world.AddTarget(2, {0.0f, 0.0f, 40.0f});
  CarController* car = world.SpawnComputerCar({0.0f, 0.16f, 0.0f});
  CarAI& driver = DriverOf(*car);
  car->b_CountdownActivate = true;
  world.Seconds(1.0f);
  // Standing still during the countdown must not count as a stall, or cars would back up on the
  // grid as soon as the race begins.
  EXPECT_EQ(driver.RunningRoutineCount(CarAI::kStallRoutine), 0);
  EXPECT_FALSE(car->b_btn_Acce);
  EXPECT_FALSE(car->b_btn_Break);

  car->b_CountdownActivate = false;
  world.Step();
  // On its first free step the car still has no speed, which looks the same as being stuck, so the
  // routine does start. It is the movement during the next two seconds that lets it end without
  // backing up.
  EXPECT_EQ(driver.RunningRoutineCount(CarAI::kStallRoutine), 1);
  EXPECT_TRUE(driver.b_endBackward);
  EXPECT_TRUE(car->b_btn_Acce);

  world.Seconds(2.1f);
  EXPECT_EQ(driver.RunningRoutineCount(CarAI::kStallRoutine), 0);
  EXPECT_FALSE(driver.b_endBackward);
  EXPECT_TRUE(driver.CarMoveForward);
  EXPECT_EQ(driver.HowManyTimeCarCantMove, 0);
  EXPECT_EQ(LogCount("Car need to"), 0);
  EXPECT_GT(car->_localVelovity(), 0.2f);
}

TEST(CarAIDriving, AStuckCarBacksUpThreeTimesThenAsksForARespawn) {
  platform::Log::ClearCaptured();
  AiWorld world;
  world.AddTarget(2, {0.0f, 0.0f, 40.0f});
  CarController* car = world.SpawnComputerCar({0.0f, 0.16f, 0.0f});
  Immobilise(*car);
  CarAI& driver = DriverOf(*car);

  std::vector<float> backUps;
  float respawnAskedAt = 0.0f;
  bool respawnFollowedTheAsk = false;
  for (int step = 1; step <= 600 && respawnAskedAt == 0.0f; ++step) {
    // Comparing the count before and after the step finds the step in which the message appeared,
    // which gives its time to within one step.
    const int before = LogCount("Car need to go Backward");
    world.Step();
    const float now = step * kStep;
    if (LogCount("Car need to go Backward") > before) {
      backUps.push_back(now);
      EXPECT_EQ(driver.HowManyTimeCarCantMove, static_cast<int>(backUps.size()));
      EXPECT_FALSE(driver.CarMoveForward);
      world.Step();
      // Backing up: brake held, steering reversed.
      EXPECT_TRUE(car->b_btn_Break);
      EXPECT_FALSE(car->b_btn_Acce);
      EXPECT_TRUE(driver.b_DisableRotation);
      // The extra step taken inside the branch has to be added to the counter, or each back-up
      // would put the measured time one step behind the simulation.
      ++step;
    }
    if (LogCount("Car need to be respawn") > 0) {
      respawnAskedAt = now;
      const auto& lines = platform::Log::Captured();
      // Written as i + 1 < size because size is unsigned: with an empty log, size - 1 would wrap
      // round to a huge number. The two messages must be neighbours, so nothing else may be logged
      // between the request and the respawn.
      for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].text == "Car need to be respawn" && lines[i + 1].text == "Car Respawn")
          respawnFollowedTheAsk = true;
    }
  }
  // A stall lasts 2 s and backing up 1 s; the fourth stall ends in the respawn.
  ASSERT_EQ(backUps.size(), 3u);
  EXPECT_NEAR(backUps[0], 2.0f, 0.1f);
  EXPECT_NEAR(backUps[1] - backUps[0], 3.0f, 0.1f);
  EXPECT_NEAR(backUps[2] - backUps[1], 3.0f, 0.1f);
  // Altogether the request comes about 2 + 3 * 3 = 11 seconds after the start, which the 600 steps
  // of the loop have to cover.
  EXPECT_NEAR(respawnAskedAt - backUps[2], 3.0f, 0.1f);
  EXPECT_TRUE(respawnFollowedTheAsk);
  EXPECT_EQ(driver.HowManyTimeCarCantMove, 0);
}

TEST(CarAIDriving, PausingFreezesEveryRoutineTimer) {
  platform::Log::ClearCaptured();
  AiWorld world;
  world.AddTarget(2, {0.0f, 0.0f, 20.0f});
  CarController* car = world.SpawnComputerCar({0.0f, 0.16f, 0.0f});
  Immobilise(*car);
  CarController* human = world.SpawnCar(vehicle_testing::kCarTemplates[1], {6, 0.16f, 0});
  car->Force = 120.0f;
  world.Step();  // the stall routine starts
  CarAI& driver = DriverOf(*car);
  // The human car stands six units away and is only named as the neighbour, so the decision runs
  // on its timer while no contact is really present.
  driver.SecondCarOnRight = &human->gameObject();
  driver.StartRoutine(CarAI::kSideBySideRoutine,
                      driver.Take_Decision_Because_Car_Touch_Other_Car_On_His_Right());
  world.Seconds(1.0f);
  driver.OnCollisionEnter(ContactWith(&human->gameObject(), 8.0f));  // a second of coasting
  world.Seconds(0.4f);

  // At this point the stall and the decision are about 1.4 seconds in and the coasting about 0.4,
  // with the force partly down. All of them are in mid-course, so a timer that kept running would
  // show a change.
  const float stall = driver.stallTimer();
  const float contact = driver.contactTimer();
  const float decision = driver.WaitBeforeTakingDecision;
  const float force = car->Force;
  ASSERT_GT(stall, 1.3f);
  ASSERT_GT(contact, 0.3f);
  ASSERT_GT(decision, 1.3f);
  ASSERT_LT(force, 120.0f);

  driver.Pause();
  // Three seconds is longer than any of the stall, the coasting or the decision has left, so a
  // routine that ignored the pause would have finished and left its mark.
  world.Seconds(3.0f);
  EXPECT_EQ(driver.stallTimer(), stall);
  EXPECT_EQ(driver.contactTimer(), contact);
  EXPECT_EQ(driver.WaitBeforeTakingDecision, decision);
  EXPECT_EQ(car->Force, force);
  EXPECT_TRUE(driver.b_contactWithOtherCar);
  EXPECT_EQ(LogCount("Car need to go Backward"), 0);

  // Resumed where they were.
  driver.Pause();
  // Pause is a toggle: the second call resumes. An odd number of calls leaves the driver frozen.
  world.Seconds(0.2f);
  EXPECT_NEAR(driver.stallTimer(), stall + 0.2f, 1.5f * kStep);
  EXPECT_NEAR(driver.contactTimer(), contact + 0.2f, 1.5f * kStep);
  EXPECT_NEAR(driver.WaitBeforeTakingDecision, decision + 0.2f, 1.5f * kStep);
  EXPECT_LT(car->Force, force);
  EXPECT_TRUE(driver.b_contactWithOtherCar);
  world.Seconds(0.5f);
  EXPECT_FALSE(driver.b_contactWithOtherCar) << "the coasting second ran out";
  // Counting only unpaused time, the stall has now run about 1.4 + 0.2 + 0.5 = 2.1 seconds and
  // just passed its two-second limit, so exactly one back-up is due.
  EXPECT_EQ(LogCount("Car need to go Backward"), 1);
}

TEST(CarAIDriving, ResetAfterRespawnLeavesNothingHalfDone) {
  for (const bool reset : {true, false}) {
    SCOPED_TRACE(reset ? "ResetAfterRespawn" : "StopCo");
    AiWorld world;
    GameObject* ownPoint = world.AddTarget(2, {0.0f, 0.0f, 20.0f});
    GameObject* otherPoint = world.AddTarget(1, {6.0f, 0.0f, 20.0f});
    CarController* car = world.SpawnComputerCar({0.0f, 0.16f, 0.0f});
    Immobilise(*car);
    CarController* human = world.SpawnCar(vehicle_testing::kCarTemplates[1], {6, 0.16f, 0});
    // The human car's link to its steering point is set by hand, so that the decision has a second
    // point to move and the test can see that one put back too.
    human->gameObject().GetComponent<CheckOtherCarCollision>()->CarTarget = otherPoint;
    car->Force = 120.0f;
    world.Step();
    CarAI& driver = DriverOf(*car);
    driver.SecondCarOnRight = &human->gameObject();
    driver.StartRoutine(CarAI::kSideBySideRoutine,
                        driver.Take_Decision_Because_Car_Touch_Other_Car_On_His_Right());
    world.Seconds(2.2f);  // backing up from the first stall, decision half through
    driver.OnCollisionEnter(ContactWith(&human->gameObject(), 8.0f));
    ASSERT_FALSE(driver.CarMoveForward);
    ASSERT_TRUE(driver.b_contactWithOtherCar);
    // These checks make sure that all three routines are in the middle of their work and that
    // there is something to undo. Without them the test could pass on a driver that had never
    // changed anything.
    ASSERT_FLOAT_EQ(car->Force, 120.0f * (1.0f - driver.sideBySideYield));
    ASSERT_FLOAT_EQ(ownPoint->transform().localPosition().x, -0.15f);
    ASSERT_FLOAT_EQ(otherPoint->transform().localPosition().x, 0.15f);

    if (reset)
      driver.ResetAfterRespawn();
    else
      driver.StopCo();
    for (std::string_view name :
         {CarAI::kStallRoutine, CarAI::kContactRoutine, CarAI::kSideBySideRoutine})
      EXPECT_EQ(driver.RunningRoutineCount(name), 0) << name;
    // However the routines end, the drive force and the steering points come back.
    EXPECT_EQ(car->Force, 120.0f);
    EXPECT_EQ(ownPoint->transform().localPosition().x, 0.0f);
    EXPECT_EQ(otherPoint->transform().localPosition().x, 0.0f);
    EXPECT_EQ(driver.WaitBeforeTakingDecision, 0.0f);
    // Stopping the routines restores what they borrowed, but only the reset is required to clear
    // the driver's flags as well, so those are not checked after StopCo.
    if (reset) {
      EXPECT_FALSE(driver.b_endBackward);
      EXPECT_TRUE(driver.CarMoveForward);
      EXPECT_FALSE(driver.b_DisableRotation);
      EXPECT_FALSE(driver.b_contactWithOtherCar);
      world.Step();
      EXPECT_TRUE(car->b_btn_Acce) << "driving forward again";
    }
  }
}

// --- Gates ----------------------------------------------------------------------------------

TEST(CarAIDriving, ImpactRespawnAndCountdownHoldTheDriver) {
  enum Gate { Impact, Respawning, Countdown };
  struct Row {
    const char* what;
    Gate gate;
    bool pedalsReleased;
  };
  const Row rows[] = {
      {"impact: hands as they were", Impact, false},
      {"respawning: pedals released", Respawning, true},
      {"countdown: pedals released", Countdown, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    AiWorld world;
    world.AddTarget(2, {5.0f, 0.0f, 5.0f});  // well to the right
    CarController* car = world.SpawnComputerCar({0.0f, 0.16f, 0.0f});
    world.Step();
    CarAI& driver = DriverOf(*car);
    if (row.gate == Impact) driver.b_Impact = true;
    if (row.gate == Respawning) car->b_CarIsRespawning = true;
    if (row.gate == Countdown) car->b_CountdownActivate = true;
    // The inputs are set against what the driver would choose: both pedals at once, and left
    // although the steering point is 45 degrees to the right. Any part of the driver that still
    // runs changes at least one of them.
    car->b_btn_Acce = true;
    car->b_btn_Break = true;
    car->b_btn_Left = true;
    car->b_btn_Right = false;
    car->eulerAngleVelocity.y = 7.0f;
    world.Step(3);
    EXPECT_EQ(car->b_btn_Acce, !row.pedalsReleased);
    EXPECT_EQ(car->b_btn_Break, !row.pedalsReleased);
    EXPECT_TRUE(car->b_btn_Left) << "no steering";
    EXPECT_FALSE(car->b_btn_Right);
    EXPECT_EQ(car->eulerAngleVelocity.y, 7.0f);
  }
}

// --- The whole driver -----------------------------------------------------------------------

TEST(CarAIDriving, AComputerCarLapsASmoothRouteOnItsOwn) {
  platform::Log::ClearCaptured();
  AiWorld world;
  constexpr float kRadius = 12.0f;
  std::vector<Vec3> waypoints;
  for (int k = 0; k < 16; ++k) {
    const float a = 2.0f * 3.14159265f * static_cast<float>(k) / 16.0f;
    waypoints.emplace_back(kRadius * std::cos(a), 0.0f, kRadius * std::sin(a));
  }
  TrackRoute* route = world.AddRoute(waypoints, true);
  world.AddTarget(2, waypoints[0]);
  CarController* car = world.SpawnComputerCar({kRadius, 0.16f, 0.0f});
  auto* follower = car->gameObject().GetComponent<CarPathFollow>();
  float furthest = 0.0f;
  for (int step = 0; step < 2000 && follower->iLapCounter < 2; ++step) {
    world.Step();
    const Vec3 at = car->transform().position();
    // The distance from the circle is measured on the ground plane and on both sides, so cutting a
    // corner counts as much as running wide. The largest value is kept, since the last position
    // alone would hide an excursion.
    furthest = std::max(furthest, std::abs(std::hypot(at.x, at.z) - kRadius));
  }
  EXPECT_EQ(follower->iLapCounter, 2)
      << "progress " << follower->progressDistance << " of " << route->length();
  EXPECT_LT(furthest, 3.0f) << "stays near the route";
  EXPECT_EQ(LogCount("Car need to"), 0);
}

// --- Racecraft --------------------------------------------------------------------------------

// Computer cars on a long straight route, known to one another as the field of a race.
class FieldWorld : public AiWorld {
 public:
  FieldWorld() : FieldWorld(LongStraight()) {}
  explicit FieldWorld(const std::vector<Vec3>& waypoints) { AddRoute(waypoints, false); }
  static std::vector<Vec3> LongStraight() {
    std::vector<Vec3> waypoints;
    // Gives 41 points, 8 units apart, from z = -10 to z = 310. The two far points then lead back
    // parallel to the straight, 150 units away, so cars on it are not near another part of the
    // route.
    for (int k = 0; k <= 40; ++k) waypoints.emplace_back(0.0f, 0.0f, -10.0f + 8.0f * k);
    // Back round far off to the side, so that the route is a loop.
    waypoints.emplace_back(150.0f, 0.0f, 310.0f);
    waypoints.emplace_back(150.0f, 0.0f, -10.0f);
    return waypoints;
  }
  // A computer car with its template's racecraft, `z` along the straight.
  CarController* Racer(int n, float z, float maxSpeed) {
    AddTarget(n, {0.0f, 0.0f, z});
    CarController* car = SpawnComputerCar({0.0f, 0.16f, z}, 0.0f, n);
    car->MaxSpeed = maxSpeed;
    // SpawnComputerCar sets the shift rate to 0 so that steering points jump. Racecraft depends on
    // lines being taken gradually, so the rate is put back here.
    DriverOf(*car).lineShiftRate = kShippedShiftRate;
    return car;
  }
  // The race controller of a scene whose cars are placed: it makes them the field.
  void StartRace() {
    // Call this once, after the last Racer, because the step below is when the cars become the
    // field. Until then `race` is null.
    race = scene->CreateObject("Game_Manager")->AddComponent<Game_Manager>();
    race->b_TuningZone = true;
    Step();
  }
  static constexpr float kShippedShiftRate = 1.5f;
  Game_Manager* race = nullptr;
};

// Measured between centres, so two cars touch while this is still well above zero.
float Gap(const CarController& a, const CarController& b) {
  return glm::length(a.transform().position() - b.transform().position());
}

TEST(CarAIDriving, AFasterCarFollowsASlowerOneAndPassesItWhereItCanWithoutTouchingIt) {
  for (const bool passing : {true, false}) {
    SCOPED_TRACE(passing ? "passing" : "following only");
    FieldWorld world;
    CarController* fast = world.Racer(2, 0.0f, 3.0f);
    CarController* slow = world.Racer(3, 4.0f, 2.2f);
    // Without any look-ahead the driver never finds a pass worth starting, which leaves only its
    // following behaviour to be seen.
    if (!passing) DriverOf(*fast).overtakeLookAhead = 0.0f;
    world.StartRace();
    // The list is indexed by player number less one. Using at() raises an error if a car did not
    // join the field, where plain indexing would read past the end.
    ASSERT_EQ(world.race->list_Cars.at(1).get(), fast);
    ASSERT_EQ(world.race->list_Cars.at(2).get(), slow);
    float closest = Gap(*fast, *slow);
    for (int step = 0; step < 1000; ++step) {
      world.Step();
      // The smallest gap of the whole run is kept, because a touch in the middle of the pass would
      // not show in the final positions.
      closest = std::min(closest, Gap(*fast, *slow));
    }
    const float ahead = fast->transform().position().z - slow->transform().position().z;
    if (passing) {
      EXPECT_GT(ahead, 2.0f) << "the faster car got by";
      EXPECT_GT(closest, 0.55f) << "they touched";
    } else {
      // It keeps its distance behind, at the slower car's speed.
      EXPECT_LT(ahead, -1.0f);
      EXPECT_GT(closest, 1.0f);
      // Equal speeds show that the faster car has settled behind the slower one. Without this, a
      // car that had simply stopped far back would pass the two distance checks.
      EXPECT_NEAR(glm::length(fast->rb->velocity()), glm::length(slow->rb->velocity()), 0.2f);
    }
  }
}

TEST(CarAIDriving, APassOnTheOutsideNotYetAlongsideIsGivenUpWhereTheRoadStartsToTurn) {
  // Both cars on the middle of a straight of 24 units, then a tight bend to the right: the
  // faster car passes on the left, the outside of the bend, and is still short of alongside
  // when the road turns.
  constexpr float kBendAt = 24.0f;
  std::vector<Vec3> waypoints;
  // Thirteen points, 2 units apart, run from z = -10 to z = 14, which makes the 24 units of
  // kBendAt. Changing one without the other would move the check away from the start of the bend.
  for (int k = 0; k <= 12; ++k) waypoints.emplace_back(0.0f, 0.0f, -10.0f + 2.0f * k);
  for (int k = 1; k <= 12; ++k) {
    const float a = glm::radians(15.0f * static_cast<float>(k));
    // A half circle of radius 6 around (6, 14): it leaves the straight at x = 0 and ends at x =
    // 12, heading back. The last point, beside the start, closes the loop.
    waypoints.emplace_back(6.0f - 6.0f * std::cos(a), 0.0f, 14.0f + 6.0f * std::sin(a));
  }
  waypoints.emplace_back(12.0f, 0.0f, -10.0f);
  FieldWorld world(waypoints);
  CarController* fast = world.Racer(2, 0.0f, 3.0f);
  CarController* slow = world.Racer(3, 7.0f, 1.6f);
  world.StartRace();
  const GameObject* point = DriverOf(*fast).Target.get();
  ASSERT_NE(point, nullptr);
  bool began = false;
  for (int step = 0; fast->carPathFollow->progressDistance < kBendAt; ++step) {
    ASSERT_LT(step, 2000) << "the fast car never reached the bend";
    world.Step();
    // Remembered over the whole approach, since the offset may already be on its way back by the
    // time the car reaches the bend. Negative is left, the outside here.
    began = began || point->transform().localPosition().x < -0.4f;
  }
  ASSERT_TRUE(began) << "the pass never began on the straight";
  ASSERT_GT(slow->carPathFollow->progressDistance - fast->carPathFollow->progressDistance, 0.6f)
      << "it got alongside before the bend: the case does not show the fault";
  EXPECT_LT(std::abs(point->transform().localPosition().x), 0.2f)
      << "it ran into the bend on the outside of the car it meant to pass";
}

TEST(CarAIDriving, NoCarQueuesBehindACarThatHasFinished) {
  // Two cars in line at one pace; then the one behind could go faster. A racing car ahead holds
  // it back; one that has finished (coasting to a stop to leave the road) does not.
  for (const bool finished : {false, true}) {
    SCOPED_TRACE(finished ? "finished" : "racing");
    FieldWorld world;
    CarController* racer = world.Racer(2, 0.0f, 1.0f);
    CarController* ahead = world.Racer(3, 2.0f, 1.0f);
    DriverOf(*racer).overtakeLookAhead = 0.0f;
    world.StartRace();
    world.Seconds(3.0f);
    racer->MaxSpeed = 3.0f;
    ahead->raceIsFinished = finished;
    world.Step(5);
    ASSERT_GT(glm::length(ahead->rb->velocity()), 0.5f);
    // Both checks rule out other reasons for a difference: the car ahead is still rolling, and the
    // gap is short enough for following to matter. Five steps after the flag is set, the flag is
    // the one thing that separates the two cases.
    ASSERT_LT(Gap(*racer, *ahead), DriverOf(*racer).followGap + 1.5f);
    if (finished)
      EXPECT_GE(racer->offsetSpeedRacecraft, 0.0f);
    else
      EXPECT_LT(racer->offsetSpeedRacecraft, -1.0f);
  }
}

TEST(CarAIDriving, ACarInTheSlipstreamGainsAndKeepsItsTowAMoment) {
  FieldWorld world;
  CarController* behind = world.Racer(2, 0.0f, 3.0f);
  CarController* ahead = world.Racer(3, 1.6f, 3.0f);
  world.StartRace();
  ASSERT_GT(behind->SlipstreamGain, 0.0f);
  world.Step();
  EXPECT_GT(behind->slipstream(), 0.0f) << "right behind a car";
  EXPECT_EQ(ahead->slipstream(), 0.0f) << "nothing ahead of it";
  const float gained = behind->slipstream();
  // The tow multiplies the car's own limit and the racecraft correction is added afterwards. With
  // a tow of 0.1, for example, the limit would be 3.3 plus the correction. The correction is read
  // from the car because following can change it in the same step.
  EXPECT_NEAR(behind->Limit(), 3.0f * (1.0f + gained) + behind->offsetSpeedRacecraft, 1e-4f);
  // Out of line with it, the tow fades over its hold.
  behind->rb->MovePosition({2.0f, 0.16f, 0.0f});
  world.Step();
  EXPECT_GT(behind->slipstream(), 0.0f);
  // Checked one step after leaving the line: the tow has to be smaller but not gone, which tells a
  // fade from a sudden cut.
  EXPECT_LT(behind->slipstream(), gained);
  world.Seconds(behind->SlipstreamHold + 0.1f);
  EXPECT_EQ(behind->slipstream(), 0.0f);
}

TEST(CarAIDriving, AComputerCarFarBehindTheLeaderCatchesUpALittle) {
  FieldWorld world;
  CarController* leader = world.Racer(2, 40.0f, 3.0f);
  CarController* last = world.Racer(3, 0.0f, 3.0f);
  world.StartRace();
  // The path followers would work out the progress again from where the cars stand and overwrite
  // the values set below. The cars themselves are 40 units apart, so neither following nor a tow
  // adds to the result.
  for (CarController* car : {leader, last}) car->carPathFollow->enabled = false;
  const CarAI& driver = DriverOf(*last);
  ASSERT_GT(driver.catchUpGain, 0.0f);
  struct Row {
    float behind;  // units of route
    float share;   // of the pace
  };
  // The help is nothing up to catchUpFrom, grows evenly over catchUpSpan and then stays at
  // catchUpGain. The three rows sit before the ramp, in its middle and well past its end, where
  // the share must not grow further.
  const Row rows[] = {{driver.catchUpFrom * 0.5f, 0.0f},
                      {driver.catchUpFrom + driver.catchUpSpan * 0.5f, driver.catchUpGain * 0.5f},
                      {driver.catchUpFrom + driver.catchUpSpan * 2.0f, driver.catchUpGain}};
  for (const Row& row : rows) {
    leader->carPathFollow->progressDistance = 50.0f + row.behind;
    last->carPathFollow->progressDistance = 50.0f;
    world.Step();
    EXPECT_NEAR(last->offsetSpeedRacecraft, row.share * 3.0f, 1e-3f) << row.behind;
    EXPECT_EQ(leader->offsetSpeedRacecraft, 0.0f);
  }
}

TEST(CarAIDriving, ANewLineIsTakenAtTheDriversShiftRate) {
  FieldWorld world;
  CarController* car = world.Racer(2, 0.0f, 3.0f);
  world.StartRace();
  GameObject* point = DriverOf(*car).Target.get();
  ASSERT_NE(point, nullptr);
  // A zone asks for a line 0.6 to the right: the steering point glides there.
  point->transform().SetLocalPosition({0.6f, 0.0f, 0.0f});
  world.Step();
  const float rate = FieldWorld::kShippedShiftRate;
  // The written position is taken as a request: within the same step the point is put back near
  // its old line at 0 and moved by one step's share of the rate. A jump straight to 0.6 would fail
  // here.
  EXPECT_NEAR(point->transform().localPosition().x, rate * kStep, 1e-4f);
  // The glide takes 0.6 / 1.5 = 0.4 seconds, with a tenth to spare. By then the point must rest on
  // the requested line without having gone past it.
  world.Seconds(0.6f / rate + 0.1f);
  EXPECT_FLOAT_EQ(point->transform().localPosition().x, 0.6f);
}

}  // namespace
}  // namespace pitlane
