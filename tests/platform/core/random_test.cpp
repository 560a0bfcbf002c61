/*
 * Checks that a seed alone fixes the sequence of draws, and that ranges stay within their bounds,
 * including ranges of zero width.
 */
#include "platform/core/random.h"

#include <set>

#include <gtest/gtest.h>

namespace pitlane::platform {
namespace {

TEST(Random, SameSeedSameDraws) {
  Random a(42), b(42), c(43);
  bool differs = false;
  for (int i = 0; i < 100; ++i) {
    const int x = a.Range(0, 100);
    EXPECT_EQ(x, b.Range(0, 100));
    // The |= operator does not short-circuit, so c draws in every pass and stays in step with a
    // and b.
    differs |= x != c.Range(0, 100);
  }
  EXPECT_TRUE(differs);
}

TEST(Random, RangesIncludeBothEnds) {
  Random random(7);
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    const int x = random.Range(0, 3);
    ASSERT_GE(x, 0);
    ASSERT_LE(x, 3);
    seen.insert(x);
    const float f = random.Range(-0.5f, 0.5f);
    ASSERT_GE(f, -0.5f);
    ASSERT_LE(f, 0.5f);
  }
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_EQ(random.Range(5, 5), 5);
  EXPECT_EQ(random.Range(2.0f, 2.0f), 2.0f);
}

}  // namespace
}  // namespace pitlane::platform
