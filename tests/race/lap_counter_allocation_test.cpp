// The lap counter runs every frame of a race: once it has its lists, ranking the cars,
// refreshing the displays, running the clock and showing a lap on a crossing allocate nothing.

#include <gtest/gtest.h>

#include "race/lap_counter.h"
#include "race/race_world.h"
#include "support/allocation_counter.h"

namespace pitlane {
namespace {

TEST(LapCounter, PerFrameWorkAllocatesNothingOnceWarmedUp) {
  race_testing::RaceWorld world(4);
  world.inventory->b_Countdown = false;
  world.Choose("Arcade", 2);
  world.Open();
  world.Step(10);
  LapCounter& lap = *world.lapCounter;
  ASSERT_TRUE(lap.initDone());
  ASSERT_TRUE(lap.startTimer);
  for (std::size_t slot = 0; slot < 4; ++slot) world.SetProgress(slot, 0.0f);

  const long long before = test_support::Allocations();
  test_support::CountAllocations(true);
  for (int frame = 0; frame < 200; ++frame) {
    // The lead changes hands, so the ranking reorders and the displays change.
    world.Follower(static_cast<std::size_t>(frame % 4))->progressDistance += 3.0f;
    world.Follower(1)->iLapCounter = 1 + frame / 50;
    lap.Update();
    if (frame % 25 == 0) world.Cross(1);
  }
  test_support::CountAllocations(false);
  EXPECT_EQ(test_support::Allocations() - before, 0);
  EXPECT_NE(lap.Txt_P1->text, "4/4");
  EXPECT_EQ(lap.Txt_P2_Lap->text, "Lap 3/3");
}

}  // namespace
}  // namespace pitlane
