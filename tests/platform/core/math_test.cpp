/*
 * Pins down the conventions of the rotation helpers (order of the Euler axes, directions, what
 * degenerate input gives) and of the small scalar and vector steppers. Rotations are checked by
 * turning a unit vector and comparing within a tolerance, steps mostly by exact equality.
 */
#include "platform/core/math.h"

#include <gtest/gtest.h>

namespace pitlane::platform {
namespace {

void ExpectNear(const Vec3& a, const Vec3& b, float tolerance = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(Math, EulerOrderIsZThenXThenY) {
  // Yaw 90 turns forward to the right; pitch 90 (x) turns forward down.
  ExpectNear(QuatFromEuler({0, 90, 0}) * kForward, kRight);
  ExpectNear(QuatFromEuler({90, 0, 0}) * kForward, {0, -1, 0});
  ExpectNear(QuatFromEuler({0, 0, 90}) * kRight, kUp);
  // Roll is applied before yaw: a rolled then yawed body keeps its forward on the yaw.
  ExpectNear(QuatFromEuler({0, 90, 30}) * kForward, kRight);
}

TEST(Math, EulerRoundTrips) {
  const Vec3 cases[] = {{10, 20, 30}, {-45, 170, -60}, {89, -10, 5}, {0, 0, 0}, {-30, -179, 179}};
  for (const Vec3& angles : cases) {
    const Quat q = QuatFromEuler(angles);
    const Quat back = QuatFromEuler(EulerFromQuat(q));
    // A quaternion and its negative are the same rotation, so the size of the dot product is
    // compared with 1.
    EXPECT_NEAR(std::abs(glm::dot(q, back)), 1.0f, 1e-5f) << angles.x << "," << angles.y;
  }
  ExpectNear(EulerFromQuat(QuatFromEuler({10, 20, 30})), {10, 20, 30});
}

TEST(Math, LookRotationPointsLocalZAlongForward) {
  ExpectNear(LookRotation({1, 0, 0}) * kForward, {1, 0, 0});
  ExpectNear(LookRotation({0, 0, -1}) * kUp, kUp);
  // Forward parallel to up leaves no sideways axis from a cross product, and a zero forward has no
  // direction; both must still give a usable rotation.
  ExpectNear(LookRotation({0, 1, 0}) * kForward, {0, 1, 0});
  ExpectNear(LookRotation({0, 0, 0}) * kForward, kForward);
}

TEST(Math, StepTowardStopsExactlyOnTarget) {
  EXPECT_EQ(StepToward(0.0f, 1.0f, 0.3f), 0.3f);
  EXPECT_EQ(StepToward(0.9f, 1.0f, 0.3f), 1.0f);
  EXPECT_EQ(StepToward(0.0f, -20.0f, 1.4f), -1.4f);
  EXPECT_EQ(StepToward(Vec3(0), Vec3(0, 0, 1), 5.0f), Vec3(0, 0, 1));
  // 1 + (7 - 1) * 0.08 = 1.48; a factor of 3 is clamped and gives 7, not 19.
  EXPECT_EQ(Blend(1.0f, 7.0f, 0.08f), 1.48f);
  EXPECT_EQ(Blend(1.0f, 7.0f, 3.0f), 7.0f);
  EXPECT_EQ(Angle({1, 0, 0}, {0, 0, 0}), 0.0f);
  EXPECT_NEAR(Angle({1, 0, 0}, {0, 1, 0}), 90.0f, 1e-4f);
}

}  // namespace
}  // namespace pitlane::platform
