#pragma once

// The benchmarks' track, shared so their figures stay comparable: a bumpy ring of road,
// counter-clockwise seen from above, its centre line a circle round the origin.

#include "platform/core/scene.h"

namespace pitlane::bench {

inline constexpr float kPi = 3.14159265f;
inline constexpr float kRingLength = 200.0f;  // along the centre line
inline constexpr float kRingWidth = 20.0f;
inline constexpr float kRingRadius = kRingLength / (2.0f * kPi);

// Adds a road object with about `triangles` triangles to `scene`; aborts if its normals would
// not point up, since every figure measured on it would then be meaningless.
void AddRingRoad(platform::Scene& scene, int triangles);

}  // namespace pitlane::bench
