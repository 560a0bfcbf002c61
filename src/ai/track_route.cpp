#include "ai/track_route.h"

namespace pitlane {

void TrackRoute::Fields(platform::FieldVisitor& v) {
  v("waypoints", waypoints);
  v("smoothRoute", smoothRoute);
}

void TrackRoute::Awake() {
  Rebuild();
}

void TrackRoute::Rebuild() {}

RoutePoint TrackRoute::GetRoutePoint(float) const {
  return {};
}

platform::Vec3 TrackRoute::GetRoutePosition(float) const {
  return platform::Vec3(0.0f);
}

}  // namespace pitlane
