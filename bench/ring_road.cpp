/*
 * Builds the ring as one indexed triangle mesh: rings of vertices around the origin, then two
 * triangles for each cell between neighbouring rings, then a check of the winding.
 */
#include "ring_road.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "platform/physics/physics.h"

namespace pitlane::bench {
namespace {

// The height depends only on x and z and stays within 0.03 of zero.
float Bump(float x, float z) {
  return 0.03f * std::sin(0.9f * x) * std::cos(0.7f * z);
}

}  // namespace

void AddRingRoad(platform::Scene& scene, int triangles) {
  // Dividing by 20 makes cells about square, since the road is ten times as long as wide: 20000
  // triangles give 31 cells across and 322 along, 19964 triangles in all.
  const int across = std::max(4, static_cast<int>(std::sqrt(triangles / 20.0f)));
  const int along = triangles / (2 * across);
  auto* road = scene.CreateObject("Road")->AddComponent<platform::MeshCollider>();
  road->vertices.reserve(static_cast<std::size_t>(along) * (across + 1));
  for (int i = 0; i < along; ++i) {
    const float angle = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(along);
    for (int j = 0; j <= across; ++j) {
      const float radius = kRingRadius - 0.5f * kRingWidth +
                           kRingWidth * static_cast<float>(j) / static_cast<float>(across);
      const float x = radius * std::cos(angle);
      const float z = radius * std::sin(angle);
      road->vertices.emplace_back(x, Bump(x, z), z);
    }
  }
  road->triangles.reserve(static_cast<std::size_t>(along) * across * 6);
  for (int i = 0; i < along; ++i)
    for (int j = 0; j < across; ++j) {
      const int a = i * (across + 1) + j;                  // this ring, inner side
      // The modulo joins the last ring to the first, so no seam vertices are duplicated.
      const int b = ((i + 1) % along) * (across + 1) + j;  // next ring
      const int c = a + 1;                                 // this ring, outer side
      const int d = b + 1;
      road->triangles.insert(road->triangles.end(), {a, b, c, c, b, d});
    }
  // Counter-clockwise from above means (v1 − v0) × (v2 − v0) points up.
  const platform::Vec3& v0 = road->vertices[road->triangles[0]];
  const platform::Vec3& v1 = road->vertices[road->triangles[1]];
  const platform::Vec3& v2 = road->vertices[road->triangles[2]];
  // One triangle stands for the rest, as all share the same index order.
  if (glm::cross(v1 - v0, v2 - v0).y <= 0.0f) std::abort();
}

}  // namespace pitlane::bench
