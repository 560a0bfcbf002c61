#include "platform/core/curve.h"

#include <limits>

#include <gtest/gtest.h>

namespace pitlane::platform {
namespace {

TEST(ResponseCurve, EvaluatesBetweenKeysAndClampsOutside) {
  const ResponseCurve line = ResponseCurve::Linear(0, 0, 1, 2);
  EXPECT_FLOAT_EQ(line.Evaluate(0.5f), 1.0f);
  EXPECT_FLOAT_EQ(line.Evaluate(-3.0f), 0.0f);
  EXPECT_FLOAT_EQ(line.Evaluate(9.0f), 2.0f);

  // Flat tangents give an ease-in-out: the middle is half way, the quarter below a quarter.
  const ResponseCurve ease({{0, 0, 0, 0}, {1, 1, 0, 0}});
  EXPECT_FLOAT_EQ(ease.Evaluate(0.5f), 0.5f);
  EXPECT_LT(ease.Evaluate(0.25f), 0.25f);
}

TEST(ResponseCurve, DegenerateCurvesStayFinite) {
  EXPECT_EQ(ResponseCurve().Evaluate(0.3f), 0.0f);
  EXPECT_EQ(ResponseCurve::Constant(0.7f).Evaluate(12.0f), 0.7f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const ResponseCurve withBadKey({{0, 1, 0, 0}, {nan, 5, 0, 0}, {1, 1, 0, 0}});
  EXPECT_EQ(withBadKey.Keys().size(), 2u);
  EXPECT_EQ(withBadKey.Evaluate(nan), 1.0f);
  // Unsorted keys are sorted on the way in.
  const ResponseCurve unsorted({{1, 3, 0, 0}, {0, 1, 0, 0}});
  EXPECT_FLOAT_EQ(unsorted.Evaluate(0.0f), 1.0f);
}

}  // namespace
}  // namespace pitlane::platform
