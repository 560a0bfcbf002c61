#pragma once

#include <vector>

#include "platform/component.h"
#include "platform/fields.h"
#include "platform/math.h"

namespace pitlane {

// A point on the route: where it is and which way the route runs there (a unit vector).
struct RoutePoint {
  platform::Vec3 position{0.0f};
  platform::Vec3 direction{0.0f, 0.0f, 1.0f};
};

// The track's closed racing route on the scene object "Track_Path": waypoints in the object's
// own frame, joined into a loop (the last waypoint joins the first). With `smoothRoute` the
// route runs on a Catmull-Rom curve through the waypoints, otherwise on straight segments.
// Distances along the route are measured on the straight segments between waypoints, whether
// smoothed or not, so a distance always maps to the same segment.
class TrackRoute final : public platform::Component {
  PITLANE_TYPE(TrackRoute)

 public:
  std::vector<platform::Vec3> waypoints;
  bool smoothRoute = true;

  void Fields(platform::FieldVisitor& v) override;
  // Takes the waypoints into world space and measures the loop.
  void Awake() override;

  // Length of the closed loop, world units: the sum of the waypoint-to-waypoint distances,
  // the closing segment included. 0 with fewer than two waypoints.
  float length() const { return length_; }
  std::size_t waypointCount() const { return points_.size(); }

  // The route point at `distance` (world units from the first waypoint, wrapped into the
  // loop; negative distances count back from the end). Its direction points toward the
  // position 0.1 further on. Allocates nothing.
  RoutePoint GetRoutePoint(float distance) const;
  platform::Vec3 GetRoutePosition(float distance) const;

  // The distance of the route point nearest `position` among those within `reach` of the
  // distance `around` (both world units), wrapped into the loop. Searching near a known
  // distance keeps a point on the route it is on where the route passes close to itself (a
  // bridge, a hairpin). Allocates nothing.
  float NearestDistance(const platform::Vec3& position, float around, float reach) const;

  // Re-reads `waypoints` (world placement of this object applied) and measures again; for
  // code that builds routes by hand.
  void Rebuild();

 private:
  std::vector<platform::Vec3> points_;  // world space
  std::vector<float> distances_;        // cumulative, points_.size() + 1 entries
  float length_ = 0.0f;
};

// Follows a moving point along a route from step to step and counts its laps by continuity:
// the total distance run, from 0 at the route's start (a point first found a little behind
// the start reads a little below 0). For the displays; the race's own progress and laps are
// the path followers'.
class RouteTracker {
 public:
  // How far a point may move along the route between two calls, world units.
  static constexpr float kReach = 6.0f;

  // The total distance of `position`, which is near where it was at the last call.
  float Follow(const TrackRoute& route, const platform::Vec3& position);
  // The last result of Follow; 0 before the first.
  float total() const { return total_; }
  // The route distance (0..length) of the last result.
  float along() const { return along_; }
  bool started() const { return started_; }
  void Reset() {
    started_ = false;
    total_ = along_ = 0.0f;
  }

 private:
  bool started_ = false;
  float total_ = 0.0f;
  float along_ = 0.0f;
};

}  // namespace pitlane
