/*
 * Checks how a TriggersAI zone shifts a car's steering point and sets its driver's
 * allowRandomValues when a collider enters it. The fixture builds one zone and bare cars; a test
 * adds its cars first, then calls InitZone and Author, because both fill the zone's lists from the
 * cars present. Entries go straight to OnTriggerEnter, and where chance matters a copy of the
 * engine's random generator predicts the draw. The last test drops the fixture and lets physics
 * steps report the entries.
 */
#include "ai/triggers_ai.h"

#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/car_ai.h"
#include "ai_world.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/scene.h"
#include "platform/engine.h"
#include "platform/physics/physics.h"
#include "vehicle/car_controller.h"

namespace pitlane {
namespace {

using platform::GameObject;
using platform::Ref;
using platform::Vec3;

// A zone and bare cars: a root tagged "Car" with its own trigger box, a child body collider
// (untagged, as on the real cars), a controller and a driver with its steering point. The zone
// is told about entries directly, as the physics world would after a step; no frame runs, so
// nothing else draws random numbers.
class ZoneTest : public ::testing::Test {
 protected:
  struct Car {
    GameObject* root;
    platform::BoxCollider* rootBox;
    platform::BoxCollider* bodyBox;
    CarController* controller;
    CarAI* driver;
    GameObject* steeringPoint;
  };

  ZoneTest() {
    platform::Log::SetQuiet(true);
    platform::Log::ClearCaptured();
    GameObject* object = scene.CreateObject("Zone");
    object->SetTag("TriggerAI");
    object->AddComponent<platform::BoxCollider>()->isTrigger = true;
    zone = object->AddComponent<TriggersAI>();
  }

  // Player numbers start at 1 while the zone's lists are indexed from 0, so the first car is
  // player 1 with list entry 0. A human car gets a CarAI too, only disabled, which lets the tests
  // check that its driver stays untouched.
  Car& AddCar(bool computer) {
    const int n = static_cast<int>(cars.size()) + 1;
    Car car{};
    car.root = scene.CreateObject("Car_" + std::to_string(n));
    car.root->SetTag("Car");
    car.rootBox = car.root->AddComponent<platform::BoxCollider>();
    car.rootBox->isTrigger = true;
    car.bodyBox =
        scene.CreateObject("BodyCollider", car.root)->AddComponent<platform::BoxCollider>();
    car.controller = car.root->AddComponent<CarController>();
    car.controller->playerNumber = n;
    car.driver = car.root->AddComponent<CarAI>();
    car.driver->enabled = computer;
    car.steeringPoint = scene.CreateObject("P" + std::to_string(n) + "_Target_Part2");
    car.driver->Target = car.steeringPoint;
    cars.push_back(car);
    return cars.back();
  }

  // List order is the order of the AddCar calls, which makes a car's index in `cars` its index in
  // the authored lists. Call it once per test: InitTriggersAI appends, so a second call would list
  // each car twice.
  void InitZone() {
    std::vector<Ref<CarController>> list;
    for (const Car& car : cars) list.emplace_back(car.controller);
    zone->InitTriggersAI(list);
  }

  // Every car index gets the same authored values.
  void Author(bool allow, float offset, int rate) {
    zone->l_allowRandomValue.assign(cars.size(), allow);
    zone->l_targetsValues.assign(cars.size(), offset);
    zone->successRate_BestTargetPos.assign(cars.size(), rate);
  }

  static float Offset(const Car& car) { return car.steeringPoint->transform().localPosition().x; }

  platform::Engine engine;
  platform::Scene& scene = engine.CreateScene("Zones");
  TriggersAI* zone = nullptr;
  std::deque<Car> cars;  // stable addresses
};

TEST_F(ZoneTest, InitTriggersAIAppendsEveryCarsDriverWithoutClearing) {
  Car& first = AddCar(true);
  Car& second = AddCar(false);
  // The null in the middle must be skipped without leaving a gap: three entries give two drivers,
  // and the human's disabled one counts.
  std::vector<Ref<CarController>> list{first.controller, nullptr, second.controller};
  zone->InitTriggersAI(list);
  ASSERT_EQ(zone->l_Cars.size(), 2u);
  EXPECT_EQ(zone->l_Cars[0].get(), first.driver);
  EXPECT_EQ(zone->l_Cars[1].get(), second.driver);
  zone->InitTriggersAI(list);
  EXPECT_EQ(zone->l_Cars.size(), 4u);
}

TEST_F(ZoneTest, OnlyAComputerCarsOwnRootChangesAnything) {
  Car& computer = AddCar(true);
  Car& human = AddCar(false);
  GameObject* cone = scene.CreateObject("Cone");
  auto* coneBox = cone->AddComponent<platform::BoxCollider>();
  InitZone();
  // A rate of 100 lets every draw pass, so a steering point that stays at 0 was spared by the
  // zone's checks and not by luck.
  Author(false, 0.4f, 100);

  struct Row {
    const char* what;
    platform::Collider* entering;
    bool draws;
  };
  const Row ignored[] = {
      {"a human car", human.rootBox, true},
      {"an object not tagged Car", coneBox, false},
      {"a computer car's untagged child collider", computer.bodyBox, false},
  };
  for (const Row& row : ignored) {
    // Copying the generator takes its state without advancing it. Each row needs a fresh copy,
    // since the comparison at its end draws from the engine too.
    platform::Random expected = engine.random();
    zone->OnTriggerEnter(*row.entering);
    EXPECT_EQ(Offset(computer), 0.0f) << row.what;
    EXPECT_EQ(Offset(human), 0.0f) << row.what;
    EXPECT_TRUE(computer.driver->allowRandomValues) << row.what;
    EXPECT_TRUE(human.driver->allowRandomValues) << row.what;
    // A car's entry spends one draw whoever it is; anything else spends none.
    if (row.draws) expected.Range(0, 100);
    // Equal next numbers show that both generators stand at the same place: an extra or missing
    // draw in OnTriggerEnter would shift the engine's sequence against the copy.
    EXPECT_EQ(engine.random().Range(0, 100), expected.Range(0, 100)) << row.what;
  }

  zone->OnTriggerEnter(*computer.rootBox);
  EXPECT_FLOAT_EQ(Offset(computer), 0.4f);
  EXPECT_FALSE(computer.driver->allowRandomValues);
  EXPECT_EQ(computer.steeringPoint->transform().localPosition(), Vec3(0.4f, 0.0f, 0.0f));
}

TEST_F(ZoneTest, TheZoneAppliesExactlyWhenTheDrawIsAtMostTheCarsRate) {
  Car& car = AddCar(true);
  InitZone();
  // 0 and 100 are the ends of the draw's range and 37 lies between them: there a draw of 37
  // applies and one of 38 does not.
  for (const int rate : {0, 37, 100}) {
    Author(true, 0.25f, rate);
    engine.random().Seed(static_cast<std::uint64_t>(rate) + 11);
    // The copy has to come after Seed, so that its next draws are the ones the zone will make.
    platform::Random shadow = engine.random();
    int applied = 0;
    for (int entry = 0; entry < 300; ++entry) {
      // Without this reset an offset applied by an earlier entry would still be there and make a
      // failed draw look like a success.
      car.steeringPoint->transform().SetLocalPosition(Vec3(0.0f));
      const bool expected = shadow.Range(0, 100) <= rate;
      zone->OnTriggerEnter(*car.rootBox);
      const bool didApply = Offset(car) == 0.25f;
      ASSERT_EQ(didApply, expected) << "rate " << rate << ", entry " << entry;
      applied += didApply ? 1 : 0;
    }
    if (rate == 100) {
      EXPECT_EQ(applied, 300);
    }
    if (rate == 0) {
      // A draw of 0 comes up about 3 times in 300 entries, so 15 leaves room for chance but still
      // catches a rate applied too generously.
      EXPECT_LT(applied, 15) << "only a draw of 0 applies";
    }
  }
}

TEST_F(ZoneTest, TwoCarsEnteringTogetherGetADrawEach) {
  Car& first = AddCar(true);
  Car& second = AddCar(true);
  InitZone();
  Author(true, 0.3f, 50);
  int differed = 0;
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    engine.random().Seed(seed);
    platform::Random shadow = engine.random();
    first.steeringPoint->transform().SetLocalPosition(Vec3(0.0f));
    second.steeringPoint->transform().SetLocalPosition(Vec3(0.0f));
    // Both entries of one physics step, in the order the world reports them.
    zone->OnTriggerEnter(*first.rootBox);
    zone->OnTriggerEnter(*second.rootBox);
    // Drawn in the order of the entries above, one each. If the zone shared one draw between the
    // cars, the second result would be wrong for seeds whose two draws fall on different sides of
    // the rate, which is why `differed` must end above 0.
    const bool firstApplies = shadow.Range(0, 100) <= 50;
    const bool secondApplies = shadow.Range(0, 100) <= 50;
    EXPECT_EQ(Offset(first) == 0.3f, firstApplies) << "seed " << seed;
    EXPECT_EQ(Offset(second) == 0.3f, secondApplies) << "seed " << seed;
    differed += firstApplies != secondApplies ? 1 : 0;
  }
  EXPECT_GT(differed, 0) << "the seeds never told the two draws apart";
}

TEST_F(ZoneTest, CarsBeyondTheAuthoredListsAreLeftAloneWithOneWarning) {
  Car& first = AddCar(true);
  Car& second = AddCar(true);
  Car& third = AddCar(true);
  InitZone();
  zone->l_allowRandomValue = {true, true};  // the third car has no entry at all
  zone->l_targetsValues = {0.2f, 0.2f};
  zone->successRate_BestTargetPos = {100};  // the second car's entry is missing
  // Two rounds make four entries by cars with incomplete lists, two by the second car and two by
  // the third, yet one warning is expected in all.
  for (int entry = 0; entry < 2; ++entry) {
    zone->OnTriggerEnter(*first.rootBox);
    zone->OnTriggerEnter(*second.rootBox);
    zone->OnTriggerEnter(*third.rootBox);
  }
  EXPECT_FLOAT_EQ(Offset(first), 0.2f);
  EXPECT_EQ(Offset(second), 0.0f);
  EXPECT_EQ(Offset(third), 0.0f);
  int warnings = 0;
  for (const auto& line : platform::Log::Captured())
    if (line.level == platform::Log::Level::Warning &&
        line.text.find("successRate_BestTargetPos") != std::string::npos)
      ++warnings;
  EXPECT_EQ(warnings, 1);
}

// The same through the physics world: a real computer car spawned inside a zone, whose
// colliders all enter at once, and a human car beside it.
TEST(ZoneInTheWorld, AComputerCarDrivingInTakesItsLineAndAHumanCarDoesNot) {
  ai_testing::AiWorld world;
  GameObject* point2 = world.AddTarget(2, {0.0f, 0.0f, 30.0f});
  GameObject* point1 = world.AddTarget(1, {3.0f, 0.0f, 30.0f});
  CarController* computer = world.SpawnComputerCar({0.0f, 0.16f, 0.0f});
  CarController* human =
      world.SpawnCar(vehicle_testing::kCarTemplates[1], {3.0f, 0.16f, 0.0f}, {0, 0, 0}, 1);
  GameObject* object = world.AddBox("Zone", {1.5f, 0.5f, 0.0f}, {8.0f, 1.0f, 4.0f});
  object->SetTag("TriggerAI");
  object->GetComponent<platform::BoxCollider>()->isTrigger = true;
  auto* zone = object->AddComponent<TriggersAI>();
  // The human comes first here although the computer car was spawned first, so index 0 is the
  // human's and index 1 the computer's. The opposite signs below expose a mixed-up index: the
  // computer's point must end at -0.35, not 0.35.
  zone->InitTriggersAI({human, computer});
  zone->l_allowRandomValue = {false, false};
  zone->l_targetsValues = {0.35f, -0.35f};
  zone->successRate_BestTargetPos = {100, 100};

  world.Step(5);
  EXPECT_FLOAT_EQ(point2->transform().localPosition().x, -0.35f);
  EXPECT_FALSE(ai_testing::DriverOf(*computer).allowRandomValues);
  EXPECT_EQ(point1->transform().localPosition().x, 0.0f);
  EXPECT_TRUE(ai_testing::DriverOf(*human).allowRandomValues);
}

}  // namespace
}  // namespace pitlane
