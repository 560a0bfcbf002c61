// Car-to-car impacts, the big impact a human car lands, and the contact sound.

#include "vehicle/impact.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/car_ai.h"
#include "championship/championship_m.h"
#include "platform/audio.h"
#include "vehicle/car_controller.h"
#include "vehicle/drive_world.h"
#include "vehicle/zarvo_skid.h"

namespace pitlane {
namespace {

using platform::GameObject;
using platform::KeyCode;
using platform::Vec3;
using vehicle_testing::DriveWorld;

constexpr float kStep = platform::Time::kFixedStep;

impact& ImpactOf(const CarController& car) {
  return *car.gameObject().GetComponent<impact>();
}

// Steps until `done` holds, at most `steps`; the steps it took, or -1.
template <class Predicate>
int StepsUntil(DriveWorld& world, Predicate done, int steps = 200) {
  for (int i = 1; i <= steps; ++i) {
    world.Step();
    if (done()) return i;
  }
  return -1;
}

// A car from a template whose impacts follow every contact: the templates' touches (slow
// contacts that only thump) have a test of their own.
CarController* Spawn(DriveWorld& world, const std::string& name = vehicle_testing::kCarTemplates[0],
                     const Vec3& position = {0.0f, 0.16f, 0.0f}, const Vec3& euler = {},
                     int playerNumber = 1) {
  CarController* car = world.SpawnCar(name, position, euler, playerNumber);
  car->gameObject().GetComponent<impact>()->touchSpeed = 0.0f;
  return car;
}

// A computer car waiting where it stands (its driver holds still as on the grid).
CarController* ParkedComputerCar(DriveWorld& world, const Vec3& position) {
  CarController* car =
      Spawn(world, vehicle_testing::kCarTemplates[1], position, {0.0f, 0.0f, 0.0f}, 3);
  DriveWorld::MakeComputerCar(*car);
  car->b_CountdownActivate = true;
  return car;
}

// What a test sees of an impact as it happens.
struct Watched {
  int steps = -1;  // physics steps from the impact until the car drives normally again
  float seconds = 0.0f;
  float power = 0.0f;
  float thumpVolume = 0.0f;
  bool thumped = false;
};

Watched WatchImpact(DriveWorld& world, CarController& car) {
  Watched seen;
  const impact& reaction = ImpactOf(car);
  seen.seconds = reaction.impactSeconds();
  seen.power = reaction.power;
  seen.thumpVolume = reaction.thump()->volume;
  seen.thumped = reaction.thump()->isPlaying();
  EXPECT_EQ(car.BrakeForce, 0.0f);
  EXPECT_EQ(car.Coeff, 0.0f);
  EXPECT_EQ(car.CoeffZ, 0.0f);
  seen.steps = StepsUntil(world, [&] { return !car.b_AccelerationImpact; });
  return seen;
}

TEST(impact, AHumanCarAtTopSpeedSteeringIntoAComputerCarLandsABigImpact) {
  // First a dry run, to learn where the human car is when it has held its top speed a while.
  float topSpeedAt = -1.0f;
  float steerFrom = 0.0f;
  {
    DriveWorld world;
    CarController* human = Spawn(world);
    world.Hold(KeyCode::UpArrow);
    const int steps = StepsUntil(world, [&] { return glm::length(human->rb->velocity()) >= 3.0f; });
    ASSERT_GT(steps, 0) << "never reaches its top speed";
    topSpeedAt = static_cast<float>(steps) * kStep;
    world.Seconds(0.6f);
    EXPECT_TRUE(ImpactOf(*human).b_CheckBigImpactStep_One);
    steerFrom = human->transform().position().z;
  }

  DriveWorld world;
  CarController* human = Spawn(world);
  // Just ahead and a little to the right of where the human car starts to steer.
  CarController* computer = ParkedComputerCar(world, {0.15f, 0.16f, steerFrom + 1.4f});
  world.Hold(KeyCode::UpArrow);
  world.Seconds(topSpeedAt + 0.6f);
  ASSERT_TRUE(ImpactOf(*human).b_CheckBigImpactStep_One);
  ASSERT_FALSE(computer->b_AccelerationImpact);
  world.Hold(KeyCode::RightArrow);
  ASSERT_GT(StepsUntil(
                world, [&] { return computer->b_AccelerationImpact; }, 25),
            0)
      << "the cars never touched";
  ASSERT_TRUE(human->b_AccelerationImpact) << "both cars react to the same contact";
  EXPECT_TRUE(computer->carAI->b_Impact);

  const Watched big = WatchImpact(world, *computer);
  EXPECT_EQ(big.seconds, impact::kBigImpactSeconds);
  EXPECT_EQ(big.power, impact::kBigImpactPower);
  EXPECT_EQ(big.thumpVolume, impact::kBigImpactVolume);
  EXPECT_TRUE(big.thumped);
  // One second of game time, to the step.
  EXPECT_EQ(big.steps, 50);
  EXPECT_FALSE(computer->carAI->b_Impact);
  // The grip after any impact, whatever the car was built with (50 and 0.16 here).
  EXPECT_EQ(computer->BrakeForce, 35.0f);
  EXPECT_EQ(computer->Coeff, 0.2f);
  EXPECT_EQ(computer->CoeffZ, 1.5f);
  EXPECT_EQ(computer->LastSuface, CarController::kNoSurface);
}

TEST(impact, TheCarThatHitsAndTwoComputerCarsTouchingTakeSmallImpacts) {
  // The human car, hit back by the computer car it ran into, and two computer cars.
  struct Case {
    const char* what;
    bool humanDriver;
  };
  for (const Case& c : {Case{"a human car hit back", true}, Case{"two computer cars", false}}) {
    DriveWorld world;
    CarController* moving = Spawn(world);
    if (!c.humanDriver) {
      DriveWorld::MakeComputerCar(*moving);
      moving->b_CountdownActivate = true;
    }
    CarController* parked = ParkedComputerCar(world, {0.0f, 0.16f, 2.0f});
    world.Step();
    moving->rb->SetVelocity({0.0f, 0.0f, 2.5f});
    ASSERT_GT(StepsUntil(
                  world, [&] { return moving->b_AccelerationImpact; }, 50),
              0)
        << c.what;
    for (CarController* car : {moving, parked}) {
      ASSERT_TRUE(car->b_AccelerationImpact) << c.what;
      EXPECT_EQ(ImpactOf(*car).impactSeconds(), impact::kSmallImpactSeconds) << c.what;
      EXPECT_EQ(ImpactOf(*car).power, impact::kSmallImpactPower) << c.what;
      EXPECT_EQ(ImpactOf(*car).thump()->volume, impact::kSmallImpactVolume) << c.what;
    }
    // A quarter of a second, to the step.
    EXPECT_EQ(WatchImpact(world, *moving).steps, 13) << c.what;
  }
}

TEST(impact, ASlowTouchOfAnotherCarOnlyThumpsAndAHarderOneIsAnImpact) {
  // The cars as shipped: two computer cars racing close lean on each other without spinning.
  for (const float speed : {1.0f, 4.0f}) {
    SCOPED_TRACE(speed);
    DriveWorld world(false);
    CarController* car = world.SpawnCar(vehicle_testing::kCarTemplates[0], {0.0f, 5.0f, 0.0f});
    CarController* other =
        world.SpawnCar(vehicle_testing::kCarTemplates[1], {5.0f, 5.0f, 0.0f}, {}, 2);
    world.Step();
    const bool hard = speed > ImpactOf(*car).touchSpeed;
    ASSERT_GT(ImpactOf(*car).touchSpeed, 1.0f);
    platform::Collision touch;
    touch.gameObject = &other->gameObject();
    touch.relativeVelocity = {0.0f, 0.0f, speed};
    car->rb->SetVelocity({0.0f, 0.0f, 3.0f});
    const float grip = car->CoeffZ;
    ImpactOf(*car).OnCollisionEnter(touch);
    EXPECT_TRUE(ImpactOf(*car).thump()->isPlaying());
    EXPECT_EQ(car->b_AccelerationImpact, hard);
    EXPECT_EQ(car->CoeffZ, hard ? 0.0f : grip);
    EXPECT_NEAR(car->rb->velocity().z, hard ? 2.5f : 3.0f, 1e-4f);
  }
}

TEST(impact, KnocksTheCarBackAlongItsOwnTravelAndIgnoresWhatIsNotACar) {
  DriveWorld world(false);
  CarController* car = Spawn(world, vehicle_testing::kCarTemplates[0], {0.0f, 5.0f, 0.0f});
  CarController* other = Spawn(world, vehicle_testing::kCarTemplates[0], {5.0f, 5.0f, 0.0f}, {}, 2);
  world.Step();
  for (CarController* body : {car, other}) body->rb->useGravity = false;
  GameObject wall("Wall");
  wall.SetTag("Wall");
  platform::Collision touch;
  touch.gameObject = &wall;
  car->rb->SetVelocity({3.0f, 0.0f, 4.0f});
  ImpactOf(*car).OnCollisionEnter(touch);
  EXPECT_FALSE(car->b_AccelerationImpact) << "a wall is no car";
  EXPECT_EQ(car->rb->velocity(), Vec3(3.0f, 0.0f, 4.0f));

  touch.gameObject = &other->gameObject();
  ImpactOf(*car).OnCollisionEnter(touch);
  ASSERT_TRUE(car->b_AccelerationImpact);
  // 5 units/s along (0.6, 0, 0.8), less the knock-back of 0.5.
  const Vec3 after = car->rb->velocity();
  EXPECT_NEAR(after.x, 4.5f * 0.6f, 1e-4f);
  EXPECT_NEAR(after.z, 4.5f * 0.8f, 1e-4f);
  // A second contact during the impact is ignored, and so is any contact of a finished car.
  ImpactOf(*car).OnCollisionEnter(touch);
  EXPECT_NEAR(glm::length(car->rb->velocity()), 4.5f, 1e-4f);
  other->raceIsFinished = true;
  touch.gameObject = &car->gameObject();
  other->rb->SetVelocity({1.0f, 0.0f, 0.0f});
  ImpactOf(*other).OnCollisionEnter(touch);
  EXPECT_FALSE(other->b_AccelerationImpact);
}

TEST(impact, APausedImpactLastsThatMuchLonger) {
  DriveWorld world(false);
  CarController* car = Spawn(world, vehicle_testing::kCarTemplates[0], {0.0f, 5.0f, 0.0f});
  CarController* other = Spawn(world, vehicle_testing::kCarTemplates[0], {5.0f, 5.0f, 0.0f}, {}, 2);
  world.Step();
  platform::Collision touch;
  touch.gameObject = &other->gameObject();
  ImpactOf(*car).OnCollisionEnter(touch);
  world.Step(5);
  car->Pause();
  world.Step(100);
  EXPECT_TRUE(car->b_AccelerationImpact);
  car->Pause();
  EXPECT_EQ(StepsUntil(world, [&] { return !car->b_AccelerationImpact; }), 13 - 5);
}

// --- The big-impact gauges ------------------------------------------------------------------

// A human car held at a given speed with its steering set by the test: the drive step is off
// and the body frozen, so only the gauges move.
class GaugeWorld : public DriveWorld {
 public:
  GaugeWorld() {
    car = SpawnCar();
    car->b_UseSlidingSystem = true;
    Step();
    car->rb->SetKinematic(true);
  }
  void Drive(float speed, int turn, float seconds) {
    car->rb->SetVelocity({0.0f, 0.0f, speed});
    car->turnDirection = turn;
    Seconds(seconds);
  }
  bool StepOne() const { return ImpactOf(*car).b_CheckBigImpactStep_One; }
  bool Armed() const { return ImpactOf(*car).b_CheckBigImpactStep_Two; }
  CarController* car = nullptr;
};

TEST(impact, ABigImpactIsArmedByHalfASecondAtTopSpeedThenSteeringForAtMostHalfASecond) {
  GaugeWorld world;
  world.Drive(3.0f, 0, 0.46f);
  EXPECT_FALSE(world.StepOne());
  world.Drive(3.0f, 0, 0.06f);
  EXPECT_TRUE(world.StepOne());
  EXPECT_FALSE(world.Armed()) << "not before steering";

  world.Drive(3.0f, 1, kStep);
  EXPECT_TRUE(world.Armed());
  world.Drive(3.0f, 1, 0.44f);
  EXPECT_TRUE(world.Armed()) << "still within half a second of steering";
  world.Drive(3.0f, 1, 0.06f);
  EXPECT_FALSE(world.Armed()) << "steering for longer disarms";
  EXPECT_FALSE(world.StepOne());
}

TEST(impact, LettingTheSteeringGoDisarmsButSlowingDownKeepsTheBigImpactArmed) {
  {
    GaugeWorld world;
    world.Drive(3.0f, 0, 0.6f);
    world.Drive(3.0f, -1, 0.2f);
    ASSERT_TRUE(world.Armed());
    world.Drive(3.0f, 0, kStep);
    EXPECT_FALSE(world.Armed());
  }
  {
    GaugeWorld world;
    world.Drive(3.0f, 0, 0.6f);
    world.Drive(3.0f, 1, 0.2f);
    ASSERT_TRUE(world.Armed());
    // Below the base top speed: armed still, but the build-up starts over.
    world.Drive(2.0f, 1, 1.0f);
    EXPECT_TRUE(world.Armed());
    EXPECT_FALSE(world.StepOne());
    EXPECT_EQ(ImpactOf(*world.car).bigImpactGauge(), 0.0f);
    EXPECT_EQ(ImpactOf(*world.car).turnGauge(), 0.0f);
    // Back at top speed and straight: disarmed only once it has built up again.
    world.Drive(3.0f, 0, 0.4f);
    EXPECT_TRUE(world.Armed());
  }
}

TEST(impact, ComputerFinishedAndPausedCarsBuildNoBigImpact) {
  const char* cases[] = {"computer", "finished", "paused"};
  for (const std::string what : cases) {
    GaugeWorld world;
    if (what == "computer") {
      world.car->carAI->enabled = true;
      world.car->b_AutoAcceleration = true;
    }
    if (what == "finished") world.car->raceIsFinished = true;
    if (what == "paused") world.car->b_Pause = true;
    world.Drive(3.0f, 0, 1.0f);
    world.Drive(3.0f, 1, 0.1f);
    EXPECT_FALSE(world.StepOne()) << what;
    EXPECT_FALSE(world.Armed()) << what;
    EXPECT_EQ(ImpactOf(*world.car).bigImpactGauge(), 0.0f) << what;
  }
}

TEST(impact, AChampionshipWithoutSkidMarksTakesThemOffTheCars) {
  for (const bool marks : {true, false}) {
    DriveWorld world;
    auto* series = world.scene->CreateObject("championshipManager")->AddComponent<championshipM>();
    series->b_GlobalSkidMark = marks;
    championshipM::instance = series;
    CarController* car = Spawn(world);
    world.Step(2);
    EXPECT_EQ(car->gameObject().GetComponent<Zarvo_Skid>() != nullptr, marks);
    championshipM::instance = nullptr;
  }
}

// --- The contact sound ----------------------------------------------------------------------

TEST(CarController, TheContactSoundGrowsWithTheContactSpeed) {
  struct Case {
    bool car;
    float speed;
    bool plays;
    float volume;  // impactVolumeMax = 0.3
  };
  const Case cases[] = {
      {true, 0.5f, true, 0.3f * 0.5f * 0.2f},
      {true, 2.0f, true, 0.3f * 2.0f * 0.2f},
      {true, 5.0f, true, 0.3f},
      {true, 9.0f, true, 0.3f},
      {false, 0.5f, true, 0.3f * 0.5f * 0.1f},
      {false, 4.0f, true, 0.3f * 4.0f * 0.1f},
      {false, 5.0f, false, 0.0f},
      {false, 9.0f, false, 0.0f},
  };
  for (const Case& c : cases) {
    DriveWorld world;
    CarController* car = Spawn(world);
    CarController* other = Spawn(world, vehicle_testing::kCarTemplates[0], {4.0f, 0.16f, 0.0f});
    GameObject* wall = world.AddBox("Wall", {0.0f, 0.3f, 5.0f}, {4.0f, 0.6f, 0.4f}, "Wall");
    world.Step();
    platform::AudioSource& sound = *car->obj_CarImpact_Sound;
    const float authored = sound.volume;
    platform::Collision touch;
    touch.gameObject = c.car ? &other->gameObject() : wall;
    touch.relativeVelocity = {0.0f, c.speed * 0.6f, -c.speed * 0.8f};
    car->OnCollisionEnter(touch);
    const std::string what = std::string(c.car ? "car" : "wall") + " at " + std::to_string(c.speed);
    EXPECT_EQ(sound.isPlaying(), c.plays) << what;
    EXPECT_NEAR(sound.volume, c.plays ? c.volume : authored, 1e-6f) << what;
    // The silent output hears it at that volume (the car's own sound, master volume 1).
    world.engine.audio().Update(0.0f);
    if (c.plays) {
      EXPECT_GT(world.engine.audio().HeardVolume(sound), 0.0f) << what;
    }
  }
}

TEST(CarController, DrivingIntoAWallSoundsTheImpactButIsNoImpact) {
  DriveWorld world;
  CarController* car = Spawn(world);
  world.AddBox("Wall", {0.0f, 0.3f, 3.0f}, {4.0f, 0.6f, 0.4f}, "Wall")->SetLayer(16);
  world.Hold(KeyCode::UpArrow);
  ASSERT_GT(StepsUntil(world, [&] { return car->obj_CarImpact_Sound->isPlaying(); }), 0);
  EXPECT_FALSE(car->b_AccelerationImpact);
  EXPECT_GT(car->obj_CarImpact_Sound->volume, 0.0f);
  EXPECT_LT(car->obj_CarImpact_Sound->volume, 0.3f * 5.0f * 0.1f);
}

}  // namespace
}  // namespace pitlane
