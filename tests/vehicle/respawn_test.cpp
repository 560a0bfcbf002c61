#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/car_ai.h"
#include "ai/car_path_follow.h"
#include "platform/physics.h"
#include "vehicle/car_controller.h"
#include "vehicle/check_car_on_his_back.h"
#include "vehicle/drive_world.h"
#include "vehicle/respawn_order.h"

namespace pitlane {
namespace {

using platform::GameObject;
using platform::KeyCode;
using platform::Quat;
using platform::Vec3;
using vehicle_testing::DriveWorld;

// Time tolerances below are multiples of this step, because a change of state can be seen only
// after a whole step.
constexpr float kStep = platform::Time::kFixedStep;
// Height above the checkpoint at which a car is put back. Several tests compare positions exactly,
// so it must match the respawn's own lift.
constexpr float kLift = 0.5f;

// A race scene's respawn set-up around the test world: the queue, checkpoints, route targets
// and trigger volumes, all made before the first step so the cars find them at start.
class RespawnWorld : public DriveWorld {
 public:
  // Without a queue the pointer stays null, which one test uses on purpose. Without ground a test
  // has to lay its own road.
  explicit RespawnWorld(bool withQueue = true, bool ground = true) : DriveWorld(ground) {
    if (withQueue) queue = scene->CreateObject("RespawnOrderList")->AddComponent<respawnOrder>();
  }

  // The number becomes the object's name, since the queue reads a checkpoint's number from its
  // name. The yaw is the heading a car should have when it comes back.
  GameObject* AddCheckpoint(int number, const Vec3& position, float yaw = 0.0f) {
    GameObject* checkpoint = scene->CreateObject(std::to_string(number));
    checkpoint->SetTag("Checkpoint");
    checkpoint->transform().SetPositionAndRotation(position,
                                                   platform::QuatFromEuler({0.0f, yaw, 0.0f}));
    return checkpoint;
  }

  // The car's route target, where the search for the nearest checkpoint starts.
  GameObject* SetRouteTarget(CarController& car, const Vec3& position) {
    // The name carries the player number, so player 1's target is "P1_Target". The target is also
    // assigned directly, which needs a car that already has its path follower.
    GameObject* target = scene->CreateObject("P" + std::to_string(car.playerNumber) + "_Target");
    target->transform().SetPosition(position);
    car.carPathFollow->target = target;
    return target;
  }

  // The box becomes a trigger, so cars pass through it and it merely reports contact.
  GameObject* AddVolume(const std::string& tag, const Vec3& position, const Vec3& size) {
    GameObject* volume = AddBox(tag + "_Volume", position, size, tag);
    volume->GetComponent<platform::BoxCollider>()->isTrigger = true;
    return volume;
  }

  // Steps until `done` holds (at most `seconds`); the seconds it took, or -1.
  template <class Predicate>
  float StepUntil(Predicate done, float seconds = 10.0f) {
    // Adding a half rounds to the nearest step: a quotient of 49.99 gives 50 steps, where plain
    // truncation would lose one.
    const int steps = static_cast<int>(seconds / kStep + 0.5f);
    // The condition is tested after a step, not before the first, so success gives at least one
    // step's time. That lets callers treat a result above zero as success.
    for (int i = 1; i <= steps; ++i) {
      Step();
      if (done()) return i * kStep;
    }
    return -1.0f;
  }

  respawnOrder* queue = nullptr;
};

bool OutOfPlay(const CarController& car) {
  return car.isDeactivated() && car.rb->isKinematic && !car.BodyCollider->activeSelf() &&
         !car.Capsule_Front->activeSelf() && !car.Capsule_Rear->activeSelf() &&
         !car.RayCastWheels[0]->activeSelf() && !car.ColliderCarOnBack->enabled &&
         !car.Grp_BodyPlusBlobShadow->activeSelf() && !car.Wheel_Z_Rotate[0]->activeSelf();
}

bool InPlay(const CarController& car) {
  return !car.isDeactivated() && !car.rb->isKinematic && car.BodyCollider->activeSelf() &&
         car.Capsule_Front->activeSelf() && car.Capsule_Rear->activeSelf() &&
         car.RayCastWheels[0]->activeSelf() && car.ColliderCarOnBack->enabled &&
         car.Grp_BodyPlusBlobShadow->activeSelf() && car.Wheel_Z_Rotate[0]->activeSelf();
}

float Distance(const Vec3& a, const Vec3& b) {
  return glm::length(a - b);
}

// The respawn clouds among the effects (the cars also keep sparks and dust at hand).
std::vector<GameObject*> Clouds(const DriveWorld& world) {
  std::vector<GameObject*> clouds = world.engine.FindAllWithTag("ParticleSystem");
  std::erase_if(clouds, [](const GameObject* effect) {
    return effect->name().find("RespawnCloud") == std::string::npos;
  });
  return clouds;
}

int CloudCount(const DriveWorld& world) {
  return static_cast<int>(Clouds(world).size());
}

// --- The queue ------------------------------------------------------------------------------

TEST(RespawnOrder, CheckpointNumbersAreWholeNumberNames) {
  struct Row {
    const char* name;
    int number;
  };
  // The whole name has to be a number: "3b" gives 0, not 3. An empty name and a plain word also
  // give 0, so a checkpoint named "0" cannot be told from one without a number.
  const Row rows[] = {{"1", 1}, {"12", 12}, {"0", 0}, {"", 0}, {"3b", 0}, {"Checkpoint", 0}};
  for (const Row& row : rows) {
    GameObject checkpoint(row.name);
    EXPECT_EQ(respawnOrder::CheckpointNumber(&checkpoint), row.number) << '"' << row.name << '"';
  }
  EXPECT_EQ(respawnOrder::CheckpointNumber(nullptr), 0);
}

// Three cars queue for checkpoint 1 and one for checkpoint 2, with an arrival order of a, b, c, d.
// The queue is followed until it is empty, and no world is needed.
TEST(RespawnOrder, CarsTakeTurnsPerCheckpointAndDifferentCheckpointsGoAtOnce) {
  respawnOrder queue;
  CarController a, b, c, d, stranger;
  GameObject one("1"), two("2");

  queue.Zarvo_AddCarToRespawnList(&a, &one);
  queue.Zarvo_AddCarToRespawnList(&b, &one);
  queue.Zarvo_AddCarToRespawnList(&c, &two);
  queue.Zarvo_AddCarToRespawnList(&d, &one);
  EXPECT_TRUE(queue.carCanGoToRespawnPosition(&a)) << "first for checkpoint 1";
  EXPECT_FALSE(queue.carCanGoToRespawnPosition(&b)) << "checkpoint 1 is taken";
  EXPECT_TRUE(queue.carCanGoToRespawnPosition(&c)) << "checkpoint 2 is free";
  EXPECT_FALSE(queue.carCanGoToRespawnPosition(&d));
  EXPECT_FALSE(queue.carCanGoToRespawnPosition(&stranger)) << "not queued";
  // The number 1 stands here once although a, b and d share it: the list holds checkpoints in use,
  // not cars.
  EXPECT_EQ(queue.listNumber, (std::vector<int>{1, 2}));

  // A car that is not queued hands nothing on.
  EXPECT_TRUE(queue.UpdateCarToRespawn(&stranger));
  // The call returned true although no entry was removed, so its result does not tell whether a
  // car left the queue.
  EXPECT_EQ(queue.carList.size(), 4u);
  EXPECT_EQ(queue.listNumber, (std::vector<int>{1, 2}));

  // Checkpoint 1 passes to the next car queued for it, in arrival order.
  EXPECT_TRUE(queue.UpdateCarToRespawn(&a));
  // Of the two cars left for checkpoint 1, b came before d and gets the turn.
  EXPECT_TRUE(queue.carCanGoToRespawnPosition(&b));
  EXPECT_FALSE(queue.carCanGoToRespawnPosition(&d));
  EXPECT_EQ(queue.carList.size(), 3u);

  queue.UpdateCarToRespawn(&c);
  EXPECT_EQ(queue.listNumber, (std::vector<int>{1})) << "no one waits for checkpoint 2";
  queue.UpdateCarToRespawn(&b);
  EXPECT_TRUE(queue.carCanGoToRespawnPosition(&d));
  queue.UpdateCarToRespawn(&d);
  // The lists must empty together; an entry left in one of them would no longer line up with the
  // others.
  EXPECT_TRUE(queue.carList.empty());
  EXPECT_TRUE(queue.checkPointNumber.empty());
  EXPECT_TRUE(queue.canMove.empty());
  EXPECT_TRUE(queue.listNumber.empty());
}

TEST(RespawnOrder, ASpotIsTakenOnlyByAnotherCar) {
  RespawnWorld world;
  CarController* car = world.SpawnCar();
  CarController* other =
      world.SpawnCar(vehicle_testing::kCarTemplates[1], {3.0f, 0.16f, 0.0f}, {0.0f, 0.0f, 0.0f}, 2);
  world.Step();
  ASSERT_NE(world.queue, nullptr);
  EXPECT_FALSE(world.queue->carCanRespawn(car)) << "a car's own colliders do not count";

  // Out of play and hanging over the spot, as at the end of its flight.
  car->DeactivateCar();
  car->rb->MovePosition({0.0f, kLift, 0.0f});
  EXPECT_FALSE(world.queue->carCanRespawn(car)) << "the road under the spot does not count";
  GameObject* crate = world.AddBox("Crate", {0.0f, 0.3f, 0.0f}, {0.3f, 0.3f, 0.3f});
  EXPECT_FALSE(world.queue->carCanRespawn(car)) << "nor does a box";
  world.engine.Destroy(crate);
  world.Step();

  struct Row {
    Vec3 at;
    bool taken;
  };
  const Row rows[] = {
      {{0.0f, 0.16f, 0.0f}, true},   {{0.0f, 0.16f, 0.4f}, true},  // its nose under the spot
      {{0.0f, 0.16f, 1.6f}, false},                                // a car length ahead
      {{0.45f, 0.16f, 0.0f}, true},   // alongside, close enough to land on its edge
      {{0.75f, 0.16f, 0.0f}, false},  // alongside with room between the two
  };
  for (const Row& row : rows) {
    other->rb->MovePosition(row.at);
    EXPECT_EQ(world.queue->carCanRespawn(car), row.taken)
        << "other car at " << row.at.x << ", " << row.at.z;
  }
}

// --- The respawn ----------------------------------------------------------------------------

TEST(Respawn, TheCarIsTakenOutFlownToTheCheckpointNearItsTargetAndPutBackAtRest) {
  RespawnWorld world;
  // The car is nearer checkpoint 1, its route target nearer checkpoint 2: the target decides.
  world.AddCheckpoint(1, {0.0f, 0.0f, 2.0f}, 0.0f);
  GameObject* checkpoint = world.AddCheckpoint(2, {4.0f, 0.0f, 12.0f}, 90.0f);
  CarController* car = world.SpawnCar();
  world.SetRouteTarget(*car, {4.0f, 0.0f, 10.0f});
  EXPECT_EQ(car->FindClosestCheckpoint(), checkpoint);
  world.Hold(KeyCode::UpArrow);
  world.Seconds(1.0f);
  world.Hold(KeyCode::UpArrow, false);
  ASSERT_GT(glm::length(car->rb->velocity()), 0.5f);

  const Vec3 left = car->transform().position();
  car->RespawnTheCar();
  EXPECT_TRUE(car->b_CarIsRespawning);
  EXPECT_EQ(car->respawnCount(), 1);
  EXPECT_TRUE(OutOfPlay(*car));
  EXPECT_EQ(glm::length(car->rb->velocity()), 0.0f);
  ASSERT_EQ(CloudCount(world), 1);
  EXPECT_LT(Distance(Clouds(world).front()->transform().position(), left),
            1e-4f);
  EXPECT_EQ(world.queue->carList.size(), 1u);

  // One second of cloud: the car has not moved.
  world.Seconds(0.98f);
  EXPECT_EQ(car->transform().position(), left);

  // The flight: about a second, ending exactly 0.5 above the checkpoint, turned like it.
  const Vec3 goal = checkpoint->transform().position() + Vec3(0.0f, kLift, 0.0f);
  float lastDistance = Distance(left, goal);
  int steps = 0;
  while (!InPlay(*car) && steps < 100) {
    EXPECT_TRUE(OutOfPlay(*car)) << "step " << steps;
    world.Step();
    ++steps;
    const float distance = Distance(car->transform().position(), goal);
    EXPECT_LE(distance, lastDistance) << "step " << steps;
    lastDistance = distance;
  }
  EXPECT_NEAR(steps * kStep, 1.0f, 4 * kStep);
  EXPECT_EQ(car->transform().position(), goal);
  EXPECT_NEAR(car->transform().eulerAngles().y, 90.0f, 1e-3f);
  EXPECT_EQ(CloudCount(world), 0) << "the cloud goes with the flight";
  EXPECT_TRUE(InPlay(*car));
  EXPECT_TRUE(world.queue->carList.empty());
  EXPECT_TRUE(world.queue->listNumber.empty());
  EXPECT_LT(glm::length(car->rb->velocity()), 0.3f) << "back at rest, not at its old speed";

  // A player's car keeps the respawning flag a while longer, then stands on its wheels.
  EXPECT_TRUE(car->b_CarIsRespawning);
  EXPECT_GT(world.StepUntil([&] { return !car->b_CarIsRespawning; }, 1.5f), 0.0f);
  world.Seconds(1.0f);
  EXPECT_EQ(car->NumberOfWheelThatTouchGround, 4);
  EXPECT_LT(vehicle_testing::Tilt(*car), 2.0f);
  EXPECT_EQ(car->respawnCount(), 1);
}

// Runs the same respawn with and without the landing routine and measures the time from being back
// in play to the flag clearing.
TEST(Respawn, APlayersCarGetsAGraceSecondThatItsLandingShortens) {
  // Put back half a unit up, the car drops onto its wheels; the landing routine restarts and
  // then also steps the shared phase timer.
  for (const bool landing : {false, true}) {
    SCOPED_TRACE(landing ? "landing routine allowed" : "no landing routine");
    RespawnWorld world;
    world.AddCheckpoint(1, {0.0f, 0.0f, 10.0f});
    CarController* car = world.SpawnCar();
    world.Step(5);
    car->b_allowRandomCarValue = landing;
    car->RespawnTheCar();
    ASSERT_GT(world.StepUntil([&] { return InPlay(*car); }), 0.0f);
    const float grace = world.StepUntil([&] { return !car->b_CarIsRespawning; }, 2.0f);
    if (landing) {
      // Two routines stepping the timer for the whole second would end it after 0.5 s. The landing
      // routine joins only once the wheels are down, so the time lies between that and the full
      // second.
      EXPECT_GT(grace, 0.5f);
      EXPECT_LT(grace, 0.9f);
    } else {
      EXPECT_NEAR(grace, 1.0f, 3 * kStep);
    }
  }
}

// With one checkpoint the second car may start its cloud only after the first is back; with two,
// both finish in the same step.
TEST(Respawn, CarsBoundForOneCheckpointTakeTurnsAndForTwoGoTogether) {
  for (const bool sameCheckpoint : {true, false}) {
    SCOPED_TRACE(sameCheckpoint ? "one checkpoint" : "two checkpoints");
    RespawnWorld world;
    GameObject* one = world.AddCheckpoint(1, {0.0f, 0.0f, 20.0f});
    GameObject* two = world.AddCheckpoint(2, {20.0f, 0.0f, 20.0f});
    CarController* first = world.SpawnCar();
    CarController* second = world.SpawnCar(vehicle_testing::kCarTemplates[1], {3.0f, 0.16f, 0.0f},
                                           {0.0f, 0.0f, 0.0f}, 2);
    world.SetRouteTarget(*first, one->transform().position());
    world.SetRouteTarget(*second, (sameCheckpoint ? one : two)->transform().position());
    world.Step(5);
    const Vec3 secondLeft = second->transform().position();
    // The order of these two requests decides who goes first when the checkpoint is shared.
    first->RespawnTheCar();
    second->RespawnTheCar();
    EXPECT_TRUE(OutOfPlay(*first));
    EXPECT_TRUE(OutOfPlay(*second));

    const float firstBack = world.StepUntil([&] { return InPlay(*first); });
    // One second of cloud plus about one second of flight.
    EXPECT_NEAR(firstBack, 2.0f, 4 * kStep);
    if (!sameCheckpoint) {
      EXPECT_TRUE(InPlay(*second)) << "both flew at once";
      continue;
    }
    // The second car waited out of play where it was, without cloud time spent.
    EXPECT_TRUE(OutOfPlay(*second));
    EXPECT_EQ(second->transform().position(), secondLeft);
    // A cloud appears at the request, not at the car's turn. The first car's went with its flight,
    // so the one counted belongs to the waiting car.
    EXPECT_EQ(CloudCount(world), 1) << "the second car's cloud stays";
    // The first car drives off the checkpoint; the second then does its own cloud and flight.
    first->rb->MovePosition({-5.0f, 0.16f, 20.0f});
    // Still within the second car's own one-second cloud, which began when the first car handed
    // the checkpoint on.
    world.Seconds(0.9f);
    EXPECT_EQ(second->transform().position(), secondLeft) << "in its cloud";
    // As long as the first car took from its request.
    const float secondBack = world.StepUntil([&] { return InPlay(*second); });
    // The 0.9 s already stepped count towards the second car's turn: about 0.9 + 1.1 matches the
    // first car's 2.0.
    EXPECT_NEAR(0.9f + secondBack, firstBack, 2 * kStep);
    EXPECT_EQ(second->transform().position(), one->transform().position() + Vec3(0, kLift, 0));
  }
}

TEST(Respawn, ACarHangsAboveACarStandingOnItsCheckpointUntilThatCarMovesAway) {
  RespawnWorld world;
  GameObject* checkpoint = world.AddCheckpoint(1, {0.0f, 0.0f, 10.0f});
  CarController* car = world.SpawnCar();
  CarController* blocker = world.SpawnCar(vehicle_testing::kCarTemplates[1], {0.0f, 0.16f, 10.0f},
                                          {0.0f, 0.0f, 0.0f}, 2);
  world.SetRouteTarget(*car, checkpoint->transform().position());
  world.Step(5);
  car->RespawnTheCar();
  // Slightly more than the two seconds of cloud and flight, so the car has arrived and only the
  // occupied spot holds it back.
  world.Seconds(2.1f);
  const Vec3 above = checkpoint->transform().position() + Vec3(0.0f, kLift, 0.0f);
  for (int second = 0; second < 3; ++second) {
    // Exact equality over three seconds: the waiting car stays kinematic and must not sink or
    // drift.
    EXPECT_EQ(car->transform().position(), above);
    EXPECT_TRUE(OutOfPlay(*car));
    EXPECT_EQ(world.queue->carList.size(), 1u) << "still holds its checkpoint";
    world.Seconds(1.0f);
  }
  blocker->rb->MovePosition({5.0f, 0.16f, 10.0f});
  // The short limit demands that the wait looks at the spot again promptly, rather than after
  // another cloud or flight.
  EXPECT_GT(world.StepUntil([&] { return InPlay(*car); }, 0.1f), 0.0f);
  EXPECT_TRUE(world.queue->carList.empty());
}

TEST(Respawn, ASpotTakenForMoreThanAMomentSendsTheCarToTheNextFreeCheckpoint) {
  RespawnWorld world;
  GameObject* one = world.AddCheckpoint(1, {0.0f, 0.0f, 10.0f});
  world.AddCheckpoint(2, {0.0f, 0.0f, 16.0f});
  GameObject* three = world.AddCheckpoint(3, {0.0f, 0.0f, 22.0f});
  CarController* car = world.SpawnCar();
  // Idle cars stand on the first two spots, a little off their middle.
  world.SpawnCar(vehicle_testing::kCarTemplates[1], {0.35f, 0.16f, 10.0f}, {0, 0, 0}, 2);
  world.SpawnCar(vehicle_testing::kCarTemplates[1], {-0.3f, 0.16f, 16.2f}, {0, 0, 0}, 3);
  world.SetRouteTarget(*car, one->transform().position());
  world.Step(5);
  car->RespawnTheCar();

  const float back = world.StepUntil([&] { return InPlay(*car); });
  // The cloud, the flight, a moment over the taken spot, and then on past the next one.
  EXPECT_GT(back, 2.9f);
  EXPECT_LT(back, 3.5f);
  EXPECT_EQ(car->transform().position(), three->transform().position() + Vec3(0, kLift, 0));
  EXPECT_TRUE(world.queue->carList.empty());
  EXPECT_TRUE(world.queue->listNumber.empty());
  world.Seconds(1.5f);
  EXPECT_EQ(car->NumberOfWheelThatTouchGround, 4);
  EXPECT_LT(vehicle_testing::Tilt(*car), 2.0f);
  EXPECT_EQ(car->respawnCount(), 1);
}

TEST(Respawn, AFinisherThatHasStoppedLeavesTheRoadSoACarWaitingForItsSpotComesBack) {
  RespawnWorld world;
  GameObject* checkpoint = world.AddCheckpoint(1, {0.0f, 0.0f, 10.0f});
  CarController* car = world.SpawnCar();
  CarController* finisher =
      world.SpawnCar(vehicle_testing::kCarTemplates[1], {0.0f, 0.16f, 4.0f}, {0.0f, 0.0f, 0.0f}, 2);
  world.SetRouteTarget(*car, {-6.0f, 0.0f, 0.0f});
  world.Step(5);
  finisher->raceIsFinished = true;
  finisher->rb->SetVelocity({0.0f, 0.0f, 3.0f});

  // Rolling past the line it stays on the road; stopped, it waits a second, then goes.
  world.Seconds(0.5f);
  EXPECT_GT(glm::length(finisher->rb->velocity()), 0.5f);
  EXPECT_TRUE(InPlay(*finisher));
  const float gone = world.StepUntil([&] { return finisher->isParked(); }, 10.0f);
  ASSERT_GT(gone, 0.0f);
  EXPECT_TRUE(OutOfPlay(*finisher));
  EXPECT_EQ(CloudCount(world), 1);
  world.Seconds(1.05f);
  EXPECT_EQ(CloudCount(world), 0);

  // A pause and its resume do not put it back.
  finisher->Pause();
  world.Step(3);
  finisher->Pause();
  world.Seconds(0.5f);
  EXPECT_TRUE(OutOfPlay(*finisher));

  // Nothing brings it back either: no respawn, and nothing left for lines, zones and other
  // cars' sensors to see.
  finisher->RespawnTheCar();
  world.Seconds(3.0f);
  EXPECT_TRUE(OutOfPlay(*finisher));
  EXPECT_FALSE(finisher->b_CarIsRespawning);
  EXPECT_EQ(finisher->respawnCount(), 0);
  for (const platform::Collider* collider :
       finisher->gameObject().GetComponents<platform::Collider>())
    EXPECT_FALSE(collider->enabled);

  // The checkpoint the parked car covered takes a respawning car straight in.
  finisher->rb->MovePosition(checkpoint->transform().position() + Vec3(0.0f, 0.16f, 0.0f));
  world.Step();
  world.SetRouteTarget(*car, checkpoint->transform().position());
  car->RespawnTheCar();
  EXPECT_NEAR(world.StepUntil([&] { return InPlay(*car); }), 2.0f, 4 * kStep);
}

TEST(Respawn, RequestsDuringTheRespawnAndTheGraceSecondAreIgnored) {
  RespawnWorld world;
  world.AddCheckpoint(1, {0.0f, 0.0f, 10.0f});
  CarController* car = world.SpawnCar();
  world.Step(5);
  car->RespawnTheCar();
  const double requested = world.engine.time().time;
  // The respawn key, the on-screen button and a direct request in the cloud, in the flight and
  // just after reappearing.
  for (const float at : {0.5f, 1.5f, 2.15f}) {
    // Waits up to a moment measured from the request, not from the previous round, so the steps
    // spent on key presses do not add up. The moments fall in the cloud, in the flight and, with
    // the return at about 2.0 s, in the grace second.
    world.Seconds(at - static_cast<float>(world.engine.time().time - requested));
    ASSERT_TRUE(car->b_CarIsRespawning) << at;
    world.Hold(KeyCode::H);
    world.Step();
    // Released before the button is tried, so that each way of asking is tested by itself.
    world.Hold(KeyCode::H, false);
    car->Btn_Respawn();
    EXPECT_FALSE(car->b_RespawnMobile);
    world.Step();
    car->RespawnTheCar();
    EXPECT_EQ(car->respawnCount(), 1) << "at " << at << " s";
  }
  ASSERT_TRUE(InPlay(*car));
  ASSERT_GT(world.StepUntil([&] { return !car->b_CarIsRespawning; }, 1.0f), 0.0f);
  world.Hold(KeyCode::H);
  world.Step();
  // The same key now works, which shows that the earlier presses were refused because of the
  // respawn and not because the key had no effect.
  EXPECT_EQ(car->respawnCount(), 2) << "once the grace is over";
}

TEST(Respawn, PausingHoldsTheCloudAndTheFlightAndResumingInTheGraceSecondLetsTheCarGo) {
  RespawnWorld world;
  GameObject* checkpoint = world.AddCheckpoint(1, {0.0f, 0.0f, 10.0f});
  CarController* car = world.SpawnCar();
  world.SetRouteTarget(*car, checkpoint->transform().position());
  world.Step(5);
  car->RespawnTheCar();

  world.Seconds(0.5f);
  car->Pause();
  world.Seconds(2.0f);
  const Vec3 left = car->transform().position();
  car->Pause();
  // With the 0.5 s before the pause this makes 1.1 s of play, just past the one-second cloud.
  world.Seconds(0.6f);  // the rest of the cloud and a little of the flight
  const Vec3 inFlight = car->transform().position();
  EXPECT_NE(inFlight, left);

  car->Pause();
  world.Seconds(2.0f);
  EXPECT_EQ(car->transform().position(), inFlight) << "the flight holds while paused";
  EXPECT_TRUE(OutOfPlay(*car));
  car->Pause();
  // Resuming must not give the body back to the physics here, or the car would fall out of its
  // flight.
  EXPECT_TRUE(car->rb->isKinematic) << "still out of play after the resume";
  // The paused seconds did not count: the respawn took its usual two seconds of play.
  const float back = world.StepUntil([&] { return InPlay(*car); });
  // The four paused seconds are left out of the sum: 0.5 + 0.6 leaves about 0.9 s for the rest of
  // the flight.
  EXPECT_NEAR(0.5f + 0.6f + back, 2.0f, 4 * kStep);

  // Paused and resumed in the grace second: the car is in play and must not stay frozen.
  world.Seconds(0.3f);
  ASSERT_TRUE(car->b_CarIsRespawning);
  car->Pause();
  world.Seconds(0.5f);
  car->Pause();
  // The opposite of the resume in flight: the respawn still counts as running, but the car was in
  // play when paused, so its body must be dynamic again.
  EXPECT_FALSE(car->rb->isKinematic);
  world.Hold(KeyCode::UpArrow);
  world.Seconds(1.0f);
  EXPECT_GT(vehicle_testing::ForwardSpeed(*car), 0.5f);
}

TEST(Respawn, AComputerCarDriverIsResetAndComesBackWithoutAGraceSecond) {
  RespawnWorld world;
  world.AddCheckpoint(1, {0.0f, 0.0f, 10.0f});
  CarController* car = world.SpawnCar();
  DriveWorld::MakeComputerCar(*car);
  world.scene->CreateObject("P1_Target_Part2");
  world.Step(5);
  CarAI* driver = car->carAI.get();
  ASSERT_NE(driver, nullptr);
  driver->StartRoutine("WaitBeforeGoBackward", []() -> platform::Routine {
    for (;;) co_await platform::NextFrame{};
  }());
  driver->b_endBackward = true;
  driver->CarMoveForward = false;
  // Stalls from before the respawn would have it respawned again soon after it lands.
  driver->HowManyTimeCarCantMove = 3;

  car->RespawnTheCar();
  EXPECT_EQ(driver->RunningRoutineCount("WaitBeforeGoBackward"), 0);
  EXPECT_FALSE(driver->b_endBackward);
  EXPECT_TRUE(driver->CarMoveForward);
  EXPECT_EQ(driver->HowManyTimeCarCantMove, 0);

  const float back = world.StepUntil([&] { return InPlay(*car); });
  ASSERT_GT(back, 0.0f);
  world.Step(2);
  EXPECT_FALSE(car->b_CarIsRespawning);
}

// Online, on a player's screen, the server runs the race: a respawn asked of the car here (its
// driver stuck) goes to the server once, and the car stays in play until the server's respawn.
TEST(Respawn, ACarWhoseRaceRunsOnTheServerAsksTheServerInstead) {
  RespawnWorld world;
  world.AddCheckpoint(1, {0.0f, 0.0f, 10.0f});
  CarController* car = world.SpawnCar();
  world.Step(5);
  car->respawnAsksServer = true;
  car->RespawnTheCar();
  car->RespawnTheCar();
  world.Step(60);
  EXPECT_TRUE(InPlay(*car));
  EXPECT_FALSE(car->b_CarIsRespawning);
  EXPECT_EQ(car->respawnCount(), 0);
  EXPECT_TRUE(car->TakeRespawnRequest());
  EXPECT_FALSE(car->TakeRespawnRequest()) << "asked once";
}

TEST(Respawn, WithoutQueueOrCheckpointsTheCarStillComesBack) {
  struct Row {
    const char* what;
    bool queue, checkpoint, target;
  };
  // The rows show the order of choice: a checkpoint wins over the route target, and the car's own
  // place is used when there is neither.
  const Row rows[] = {
      {"no queue", false, true, true},
      {"no checkpoint: at the route target", true, false, true},
      {"no checkpoint, no target: where it is, upright", true, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    RespawnWorld world(row.queue);
    if (row.checkpoint) world.AddCheckpoint(1, {0.0f, 0.0f, 10.0f});
    // On its side, so coming back upright shows.
    CarController* car =
        world.SpawnCar(vehicle_testing::kCarTemplates[0], {2.0f, 0.3f, 0.0f}, {0.0f, 30.0f, 90.0f});
    GameObject* target = nullptr;
    if (row.target) {
      target = world.SetRouteTarget(*car, {6.0f, 0.0f, 12.0f});
      // A heading different from the car's 30 degrees, so the result shows whose heading was
      // taken.
      target->transform().SetEulerAngles({0.0f, 45.0f, 0.0f});
    }
    // Lets the car come to rest on its side, so that the position and heading read next still hold
    // at the request.
    world.Seconds(1.0f);
    const Vec3 lay = car->transform().position();
    const float heading = car->transform().eulerAngles().y;
    car->RespawnTheCar();
    ASSERT_GT(world.StepUntil([&] { return InPlay(*car); }, 2.2f), 0.0f);
    const Vec3 at = car->transform().position();
    if (row.checkpoint) {
      EXPECT_EQ(at, Vec3(0.0f, kLift, 10.0f));
    } else if (row.target) {
      EXPECT_EQ(at, Vec3(6.0f, kLift, 12.0f));
      EXPECT_NEAR(car->transform().eulerAngles().y, 45.0f, 1e-3f);
    } else {
      EXPECT_LT(Distance(at, lay + Vec3(0.0f, kLift, 0.0f)), 1e-4f);
      // The heading survives while the roll is dropped: the car is set upright without being
      // turned to face another way.
      EXPECT_NEAR(car->transform().eulerAngles().y, heading, 1e-3f);
      EXPECT_LT(vehicle_testing::Tilt(*car), 1e-3f) << "on its wheels";
    }
  }
}

// --- Leaving the world ----------------------------------------------------------------------

TEST(Respawn, ACarFallingIntoARespawnZoneOrBelowTheWorldIsPutBackAtRest) {
  for (const bool zone : {true, false}) {
    SCOPED_TRACE(zone ? "respawn zone" : "below the world");
    RespawnWorld world(true, false);
    // The road spans 5 units each way from the origin with its top at height 0. The car starts at
    // x = 30, well beside it, and has nothing to land on.
    world.AddBox("Road", {0.0f, -0.5f, 0.0f}, {10.0f, 1.0f, 10.0f});
    world.AddCheckpoint(1, {0.0f, 0.0f, 0.0f});
    if (zone) world.AddVolume("RespawnZone", {30.0f, -10.0f, 0.0f}, {20.0f, 2.0f, 20.0f});
    // Cars fall no faster than their speed limit.
    CarController* car =
        world.SpawnCar(vehicle_testing::kCarTemplates[0], {30.0f, zone ? 1.0f : -45.0f, 0.0f});
    const float started = world.StepUntil([&] { return car->respawnCount() > 0; }, 5.0f);
    ASSERT_GT(started, 0.0f);
    // The zone's top is at -9, and the car's body can touch it while its origin is still a little
    // higher, hence the limit of -8.
    EXPECT_LT(car->transform().position().y, zone ? -8.0f : CarController::kWorldFloor);
    EXPECT_TRUE(car->b_CarIsRespawning);

    ASSERT_GT(world.StepUntil([&] { return InPlay(*car); }, 3.0f), 0.0f);
    EXPECT_LT(glm::length(car->rb->velocity()), 0.3f) << "its fall speed is gone";
    world.Seconds(2.0f);
    EXPECT_EQ(car->respawnCount(), 1);
    EXPECT_EQ(car->NumberOfWheelThatTouchGround, 4);
    // The checkpoint is at the origin, so the car has settled on the road there with its origin
    // about 0.16 up.
    EXPECT_LT(Distance(car->transform().position(), {0.0f, 0.16f, 0.0f}), 0.05f);
  }
}

TEST(Respawn, AFinishedCarAskedToRespawnLeavesTheRoadForGood) {
  // Its roof on the ground past the line, in a respawn volume, or fallen out of the world:
  // a finished car never comes back onto the road, and a player's pointer goes with it.
  for (const char* where : {"roof", "zone", "world"}) {
    SCOPED_TRACE(where);
    const bool roof = std::string(where) == "roof";
    RespawnWorld world;
    world.AddCheckpoint(1, {0.0f, 0.0f, 10.0f});
    if (std::string(where) == "zone")
      world.AddVolume("RespawnZone", {0.0f, 0.5f, 4.0f}, {3.0f, 1.0f, 1.0f});
    const Vec3 at = roof                            ? Vec3(0.0f, 0.22f, 0.0f)
                    : std::string(where) == "world" ? Vec3(20.0f, -45.0f, 0.0f)
                                                    : Vec3(0.0f, 0.16f, 0.0f);
    CarController* car =
        world.SpawnCar(vehicle_testing::kCarTemplates[0], at, {0.0f, 0.0f, roof ? 180.0f : 0.0f});
    GameObject* pointer = car->gameObject().transform().Find("PlayerMarker");
    ASSERT_NE(pointer, nullptr);
    pointer->SetActive(true);
    world.Step(2);
    car->raceIsFinished = true;
    if (!roof) car->rb->SetVelocity({0.0f, 0.0f, 3.0f});

    EXPECT_GT(world.StepUntil([&] { return car->isParked(); }, 4.0f), 0.0f);
    world.Seconds(3.0f);
    EXPECT_TRUE(OutOfPlay(*car));
    EXPECT_FALSE(car->b_CarIsRespawning);
    EXPECT_EQ(car->respawnCount(), 0);
    EXPECT_FALSE(pointer->activeSelf());
  }
}

// --- The roof sensor ------------------------------------------------------------------------

TEST(RoofSensor, TwoSecondsOfRoofContactRespawnTheCar) {
  RespawnWorld world;
  world.AddCheckpoint(1, {0.0f, 0.0f, 10.0f});
  // A computer car, whose own stuck check would wait 3 s.
  CarController* car =
      world.SpawnCar(vehicle_testing::kCarTemplates[0], {0.0f, 0.22f, 0.0f}, {0.0f, 0.0f, 180.0f});
  DriveWorld::MakeComputerCar(*car);
  world.scene->CreateObject("P1_Target_Part2");
  auto* sensor = car->ColliderCarOnBack->gameObject().GetComponent<CheckCarOnHisBack>();
  const float touched =
      world.StepUntil([&] { return sensor->RunningRoutineCount("CarOnBackTimer") > 0; }, 1.0f);
  ASSERT_GT(touched, 0.0f);
  const float respawned = world.StepUntil([&] { return car->respawnCount() > 0; }, 3.0f);
  // Measured from the first contact, not from the spawn. Two seconds is short of the stuck check's
  // three, so the sensor must have caused it.
  EXPECT_NEAR(respawned, 2.0f, 2 * kStep);
}

TEST(RoofSensor, StartAndDriverZonesStartNoTimerAndOtherVolumesDo) {
  struct Row {
    const char* tag;
    bool timer;
  };
  const Row rows[] = {{"TriggerStart", false}, {"TriggerAI", false}, {"Untagged", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tag);
    RespawnWorld world;
    world.AddCheckpoint(1, {0.0f, 0.0f, 10.0f});
    CarController* car = world.SpawnCar();
    world.Seconds(0.5f);
    auto* sensor = car->ColliderCarOnBack->gameObject().GetComponent<CheckCarOnHisBack>();
    // No timer may run before the volume appears, or the count after it would say nothing about
    // the tag.
    ASSERT_EQ(sensor->RunningRoutineCount("CarOnBackTimer"), 0);
    // A thin volume through the roof only, above the body.
    const float roof = car->ColliderCarOnBack->transform().position().y;
    // The volume fills the space from 0.01 to 0.05 above the sensor's origin.
    world.AddVolume(row.tag, {0.0f, roof + 0.03f, 0.0f}, {2.0f, 0.04f, 2.0f});
    world.Seconds(0.1f);
    EXPECT_EQ(sensor->RunningRoutineCount("CarOnBackTimer"), row.timer ? 1 : 0);
    // Together with the 0.1 s before, this passes the two seconds a timer needs to respawn the
    // car.
    world.Seconds(2.0f);
    EXPECT_EQ(car->respawnCount(), row.timer ? 1 : 0);
  }
}

TEST(RoofSensor, LeavingAnyVolumeCancelsTheTimerEvenWithTheRoofStillDown) {
  RespawnWorld world;
  CarController* car =
      world.SpawnCar(vehicle_testing::kCarTemplates[0], {0.0f, 0.22f, 0.0f}, {0.0f, 0.0f, 180.0f});
  DriveWorld::MakeComputerCar(*car);
  world.scene->CreateObject("P1_Target_Part2");
  // This tag starts no timer of its own; the zone is here so that the roof has a second contact to
  // leave while the ground stays.
  GameObject* zone = world.AddVolume("TriggerAI", {0.0f, 0.1f, 0.0f}, {2.0f, 0.4f, 2.0f});
  auto* sensor = car->ColliderCarOnBack->gameObject().GetComponent<CheckCarOnHisBack>();
  world.Seconds(1.0f);
  ASSERT_EQ(sensor->RunningRoutineCount("CarOnBackTimer"), 1) << "the ground, not the zone";
  zone->SetActive(false);
  world.Seconds(0.1f);
  EXPECT_EQ(sensor->RunningRoutineCount("CarOnBackTimer"), 0);
  // In total 2.6 s of roof contact: past the two seconds the first timer needed, yet short of the
  // driver's own three-second check.
  world.Seconds(1.5f);
  EXPECT_EQ(car->respawnCount(), 0);
}

TEST(RoofSensor, ATouchingColliderThatIsDestroyedEndsItsTimer) {
  // Its exit is never reported, yet it is no longer there.
  RespawnWorld world;
  CarController* car = world.SpawnCar();
  world.Seconds(0.5f);
  auto* sensor = car->ColliderCarOnBack->gameObject().GetComponent<CheckCarOnHisBack>();
  const float roof = car->ColliderCarOnBack->transform().position().y;
  // The crate's underside lies level with the sensor's origin, so it touches the roof from above.
  GameObject* crate = world.AddBox("Crate", {0.0f, roof + 0.05f, 0.0f}, {0.2f, 0.1f, 0.2f});
  world.Seconds(0.1f);
  ASSERT_EQ(sensor->RunningRoutineCount("CarOnBackTimer"), 1);
  world.engine.Destroy(crate);
  world.Seconds(0.1f);
  EXPECT_EQ(sensor->RunningRoutineCount("CarOnBackTimer"), 0);
  // Long enough for the timer to have respawned the car had it gone on after the crate was
  // destroyed.
  world.Seconds(2.0f);
  EXPECT_EQ(car->respawnCount(), 0);
}

TEST(RoofSensor, PausingTheCarHoldsTheRoofTimer) {
  RespawnWorld world;
  CarController* car =
      world.SpawnCar(vehicle_testing::kCarTemplates[0], {0.0f, 0.22f, 0.0f}, {0.0f, 0.0f, 180.0f});
  DriveWorld::MakeComputerCar(*car);
  world.scene->CreateObject("P1_Target_Part2");
  world.Seconds(1.0f);
  car->Pause();
  // The second before the pause and these three would be well over two seconds if paused time
  // counted.
  world.Seconds(3.0f);
  EXPECT_EQ(car->respawnCount(), 0);
  car->Pause();
  // About one second of the timer is left, which fits in the 1.5 s limit. A timer starting again
  // from zero would need two and fail.
  EXPECT_GT(world.StepUntil([&] { return car->respawnCount() > 0; }, 1.5f), 0.0f);
}

}  // namespace
}  // namespace pitlane
