/*
 * Supplies the rotation, angle, stepping and blending helpers built on GLM. The Euler conversions
 * form a pair that must share one axis order, and the direction helpers handle zero-length input
 * explicitly instead of dividing by it.
 */
#include "platform/core/math.h"

#include <algorithm>
#include <cmath>

namespace pitlane::platform {

Quat QuatFromEuler(const Vec3& degrees) {
  const Vec3 r = glm::radians(degrees);
  const Quat qx = glm::angleAxis(r.x, kRight);
  const Quat qy = glm::angleAxis(r.y, kUp);
  const Quat qz = glm::angleAxis(r.z, kForward);
  // Quaternion products act from right to left, so z turns first and y last. The matrix elements
  // read in EulerFromQuat follow from this order.
  return qy * qx * qz;
}

Vec3 EulerFromQuat(const Quat& q) {
  // GLM matrices are column-major: m[column][row].
  const Mat3 m = glm::mat3_cast(glm::normalize(q));
  // In this order m[2][1] equals -sin(x). Rounding can push it slightly past 1, where asin would
  // give NaN.
  const float sinX = std::clamp(-m[2][1], -1.0f, 1.0f);
  float x = std::asin(sinX);
  float y;
  float z;
  // Beyond about 89.7 degrees of x, cos(x) is nearly 0 and so are the elements used here, leaving
  // y and z impossible to tell apart.
  if (std::abs(sinX) < 0.99999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // Gimbal lock: put all the remaining turn into y.
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0.0f;
  }
  return glm::degrees(Vec3(x, y, z));
}

Quat LookRotation(const Vec3& forward, const Vec3& up) {
  const Vec3 f = SafeNormalize(forward);
  if (f == Vec3(0.0f)) return Quat(1.0f, 0.0f, 0.0f, 0.0f);
  Vec3 right = glm::cross(up, f);
  // The substitute axis must not be parallel to f as well. For f = (0, 1, 0) kUp would fail again,
  // so kForward is taken and right becomes (-1, 0, 0).
  if (glm::length(right) < 1e-6f) right = glm::cross(std::abs(f.y) < 0.9f ? kUp : kForward, f);
  right = glm::normalize(right);
  const Vec3 trueUp = glm::cross(f, right);
  // The columns are the images of local x, y and z, which is what sends local z along f.
  return glm::normalize(glm::quat_cast(Mat3(right, trueUp, f)));
}

float Angle(const Vec3& a, const Vec3& b) {
  const float denominator = std::sqrt(glm::dot(a, a) * glm::dot(b, b));
  if (denominator < 1e-15f) return 0.0f;
  // Rounding may leave the cosine just outside -1..1, where acos returns NaN.
  const float cosine = std::clamp(glm::dot(a, b) / denominator, -1.0f, 1.0f);
  return glm::degrees(std::acos(cosine));
}

float StepToward(float current, float target, float maxDelta) {
  // Returning the target itself avoids overshoot and rounding drift: from 2 to 10 in steps of 3
  // gives 5, 8, then exactly 10.
  if (std::abs(target - current) <= maxDelta) return target;
  return current + (target > current ? maxDelta : -maxDelta);
}

Vec3 StepToward(const Vec3& current, const Vec3& target, float maxDelta) {
  const Vec3 delta = target - current;
  const float distance = glm::length(delta);
  if (distance <= maxDelta || distance == 0.0f) return target;
  return current + delta / distance * maxDelta;
}

float Blend(float a, float b, float f) {
  return a + (b - a) * std::clamp(f, 0.0f, 1.0f);
}

Vec3 Blend(const Vec3& a, const Vec3& b, float f) {
  return a + (b - a) * std::clamp(f, 0.0f, 1.0f);
}

Vec3 SafeNormalize(const Vec3& v) {
  const float length = glm::length(v);
  return length > 1e-12f ? v / length : Vec3(0.0f);
}

bool IsFinite(float value) {
  return std::isfinite(value);
}
bool IsFinite(const Vec3& v) {
  return IsFinite(v.x) && IsFinite(v.y) && IsFinite(v.z);
}
bool IsFinite(const Quat& q) {
  return IsFinite(q.x) && IsFinite(q.y) && IsFinite(q.z) && IsFinite(q.w);
}

}  // namespace pitlane::platform
