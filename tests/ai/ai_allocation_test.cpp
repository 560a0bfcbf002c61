// The computer drivers' physics step, the path followers and the trigger zones run every step
// or frame for every car: once the cars are under way they allocate nothing.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "ai/car_ai.h"
#include "ai/car_path_follow.h"
#include "ai/triggers_ai.h"
#include "ai_world.h"
#include "support/allocation_counter.h"

namespace pitlane {
namespace {

TEST(AiAllocations, DriversFollowersAndZonesAllocateNothingOnceUnderWay) {
  ai_testing::AiWorld world;
  constexpr float kRadius = 14.0f;
  std::vector<platform::Vec3> waypoints;
  for (int k = 0; k < 16; ++k) {
    const float a = 2.0f * 3.14159265f * static_cast<float>(k) / 16.0f;
    waypoints.emplace_back(kRadius * std::cos(a), 0.0f, kRadius * std::sin(a));
  }
  world.AddRoute(waypoints, true);
  world.AddTarget(2, waypoints[0]);
  world.AddTarget(3, waypoints[8]);
  std::vector<CarController*> cars{world.SpawnComputerCar({kRadius, 0.16f, 0.0f}, 0.0f, 2),
                                   world.SpawnComputerCar({-kRadius, 0.16f, 0.0f}, 180.0f, 3)};
  // Both cars start half a lap apart; the second one's progress starts where it stands.
  cars[1]->gameObject().GetComponent<CarPathFollow>()->progressDistance =
      0.5f * 2 * 3.14159f * kRadius;
  platform::GameObject* zoneObject = world.scene->CreateObject("Zone");
  auto* zone = zoneObject->AddComponent<TriggersAI>();
  zone->InitTriggersAI({nullptr, cars[0], cars[1]});
  zone->l_allowRandomValue = {true, true};
  zone->l_targetsValues = {0.1f, -0.1f};
  zone->successRate_BestTargetPos = {50, 50};
  auto* rootBox = cars[0]->gameObject().GetComponent<platform::BoxCollider>();
  world.Seconds(4.0f);

  std::vector<CarAI*> drivers;
  std::vector<CarPathFollow*> followers;
  for (CarController* car : cars) {
    drivers.push_back(&ai_testing::DriverOf(*car));
    followers.push_back(car->gameObject().GetComponent<CarPathFollow>());
    ASSERT_GT(car->_localVelovity(), 0.5f) << "under way";
  }
  long long allocations = 0;
  for (int frame = 0; frame < 100; ++frame) {
    const long long before = test_support::Allocations();
    test_support::CountAllocations(true);
    for (CarAI* driver : drivers) driver->FixedUpdate();
    for (CarPathFollow* follower : followers) follower->Update();
    zone->OnTriggerEnter(*rootBox);
    test_support::CountAllocations(false);
    allocations += test_support::Allocations() - before;
    world.Step();
  }
  EXPECT_EQ(allocations, 0);
  for (CarAI* driver : drivers) EXPECT_EQ(driver->RunningRoutineCount(CarAI::kStallRoutine), 0);
}

}  // namespace
}  // namespace pitlane
