// A short soak: races one after another in one process, as the menu will run them. The long one
// (200 races) is bench/soak.

#include "support/soak.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/log.h"

namespace pitlane {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// The sanitizers make every race slow and keep their own heap, so a shorter run only proves
// the races clean.
constexpr int kRaces = 4;
constexpr bool kHeapIsMeasured = false;
#else
constexpr int kRaces = 12;
constexpr bool kHeapIsMeasured = true;
#endif

TEST(Soak, RaceAfterRaceInOneProcessFinishesAndKeepsMemoryFlat) {
  platform::Log::SetQuiet(true);
  std::vector<test_support::SoakRace> races;
  const std::string error =
      test_support::RunSoak(kRaces, 1, PITLANE_SOURCE_DIR "/content",
                            [&](const test_support::SoakRace& race) { races.push_back(race); });
  platform::Log::SetQuiet(false);
  ASSERT_EQ(error, "");
  ASSERT_EQ(races.size(), static_cast<std::size_t>(kRaces));
  for (const test_support::SoakRace& race : races)
    EXPECT_TRUE(race.finished) << "race " << race.index << " on " << race.track << " (" << race.mode
                               << ", " << race.cars << " cars)";
  if (!kHeapIsMeasured) return;
  // Once every track has been raced, the heap stays where it was, within a small allowance.
  constexpr std::size_t kSettling = 6;
  double settled = 0.0;
  for (std::size_t i = 0; i < kSettling; ++i) settled = std::max(settled, races[i].heapMiB);
  for (std::size_t i = kSettling; i < races.size(); ++i)
    EXPECT_LE(races[i].heapMiB, settled + 4.0) << "race " << races[i].index;
}

}  // namespace
}  // namespace pitlane
