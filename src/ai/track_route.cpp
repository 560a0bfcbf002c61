#include "ai/track_route.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pitlane {

using platform::Vec3;

namespace {

// Uniform Catmull-Rom between p1 (t = 0) and p2 (t = 1).
Vec3 CatmullRom(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3, float t) {
  const float t2 = t * t;
  const float t3 = t2 * t;
  return 0.5f * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                 (3.0f * p1 - p0 - 3.0f * p2 + p3) * t3);
}

// How far ahead the direction of a route point looks, world units.
constexpr float kDirectionLookAhead = 0.1f;

}  // namespace

void TrackRoute::Fields(platform::FieldVisitor& v) {
  v("waypoints", waypoints);
  v("smoothRoute", smoothRoute);
}

void TrackRoute::Awake() {
  Rebuild();
}

void TrackRoute::Rebuild() {
  const platform::Transform& place = transform();
  points_.clear();
  for (const Vec3& waypoint : waypoints) points_.push_back(place.TransformPoint(waypoint));

  const std::size_t count = points_.size();
  distances_.assign(count + 1, 0.0f);
  for (std::size_t i = 0; i < count; ++i)
    distances_[i + 1] = distances_[i] + glm::distance(points_[i], points_[(i + 1) % count]);
  length_ = count >= 2 ? distances_[count] : 0.0f;
}

Vec3 TrackRoute::GetRoutePosition(float distance) const {
  const std::size_t count = points_.size();
  if (count == 0) return transform().position();
  // A route of one point, or of points all in one place, has nowhere to go.
  if (!(length_ > 0.0f)) return points_[0];

  float d = std::isfinite(distance) ? std::fmod(distance, length_) : 0.0f;
  if (d < 0.0f) d += length_;
  // A tiny negative remainder plus the length can round up to the length itself.
  if (d >= length_) d = 0.0f;

  // The segment whose span holds d; the last of several starting at d, so a zero-length
  // segment (a repeated waypoint) is never picked.
  const auto after = std::upper_bound(distances_.begin(), distances_.begin() + count, d);
  const std::size_t i = static_cast<std::size_t>(after - distances_.begin()) - 1;
  const float span = distances_[i + 1] - distances_[i];
  const float t = span > 0.0f ? (d - distances_[i]) / span : 0.0f;

  const Vec3& from = points_[i];
  const Vec3& to = points_[(i + 1) % count];
  if (!smoothRoute) return from + (to - from) * t;
  const Vec3& before = points_[(i + count - 1) % count];
  const Vec3& beyond = points_[(i + 2) % count];
  return CatmullRom(before, from, to, beyond, t);
}

RoutePoint TrackRoute::GetRoutePoint(float distance) const {
  RoutePoint point;
  point.position = GetRoutePosition(distance);
  const Vec3 ahead = GetRoutePosition(distance + kDirectionLookAhead) - point.position;
  const Vec3 direction = platform::SafeNormalize(ahead);
  // Where the route does not move (a single point) it keeps looking forward.
  if (direction != Vec3(0.0f)) point.direction = direction;
  return point;
}

float TrackRoute::NearestDistance(const Vec3& position, float around, float reach) const {
  if (!(length_ > 0.0f)) return 0.0f;
  reach = std::clamp(std::isfinite(reach) ? reach : 0.0f, 0.0f, length_ * 0.5f);
  if (!std::isfinite(around)) around = 0.0f;
  // A coarse walk, then a finer one around the best: the route bends gently between samples.
  constexpr float kCoarse = 0.25f;
  constexpr float kFine = 0.02f;
  auto best = [&](float from, float to, float step) {
    float bestAt = from;
    float bestGap = std::numeric_limits<float>::max();
    for (float d = from; d <= to + step * 0.5f; d += step) {
      const float gap = glm::distance(GetRoutePosition(d), position);
      if (gap < bestGap) {
        bestGap = gap;
        bestAt = d;
      }
    }
    return bestAt;
  };
  const float coarse = best(around - reach, around + reach, kCoarse);
  float d = std::fmod(best(coarse - kCoarse, coarse + kCoarse, kFine), length_);
  if (d < 0.0f) d += length_;
  return d >= length_ ? 0.0f : d;
}

float RouteTracker::Follow(const TrackRoute& route, const Vec3& position) {
  const float length = route.length();
  if (!(length > 0.0f)) return total_;
  if (!started_) {
    // The first fix searches the whole loop.
    along_ = route.NearestDistance(position, length * 0.5f, length * 0.5f);
    total_ = along_ > length * 0.5f ? along_ - length : along_;
    started_ = true;
    return total_;
  }
  const float next = route.NearestDistance(position, along_, kReach);
  float step = next - along_;
  // Across the start line the distance wraps; continuity tells which way.
  if (step > length * 0.5f) step -= length;
  if (step < -length * 0.5f) step += length;
  along_ = next;
  total_ += step;
  return total_;
}

}  // namespace pitlane
