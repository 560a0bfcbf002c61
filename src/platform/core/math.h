#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

namespace pitlane::platform {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat3 = glm::mat3;
using Mat4 = glm::mat4;

// World frame: y up. A body's local frame: x right, y up, z forward. Angles are degrees.
inline constexpr Vec3 kUp{0.0f, 1.0f, 0.0f};
inline constexpr Vec3 kForward{0.0f, 0.0f, 1.0f};
inline constexpr Vec3 kRight{1.0f, 0.0f, 0.0f};

// Euler angles (degrees) are applied z first, then x, then y, each about the parent's fixed
// axes: q = Ry * Rx * Rz. Every Euler conversion in the engine and the game uses this order.
Quat QuatFromEuler(const Vec3& degrees);
// Inverse of QuatFromEuler; x in [-90, 90], y and z in (-180, 180].
Vec3 EulerFromQuat(const Quat& q);

// Rotation whose local z points along `forward` and whose local y is as close to `up` as
// possible. A zero forward gives the identity; forward parallel to up picks another up.
Quat LookRotation(const Vec3& forward, const Vec3& up = kUp);

// Angle between two directions in degrees, 0..180; 0 when either is (nearly) zero.
float Angle(const Vec3& a, const Vec3& b);

// Moves `current` toward `target` by at most `maxDelta`, landing exactly on it when closer.
float StepToward(float current, float target, float maxDelta);
Vec3 StepToward(const Vec3& current, const Vec3& target, float maxDelta);

// a + (b - a) * f with f clamped to 0..1.
float Blend(float a, float b, float f);
Vec3 Blend(const Vec3& a, const Vec3& b, float f);

// Normalised copy; the zero vector stays zero.
Vec3 SafeNormalize(const Vec3& v);

bool IsFinite(float value);
bool IsFinite(const Vec3& v);
bool IsFinite(const Quat& q);

}  // namespace pitlane::platform
