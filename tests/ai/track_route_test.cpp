#include "ai/track_route.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/scene.h"
#include "platform/engine.h"

namespace pitlane {
namespace {

using platform::Vec3;

void ExpectNear(const Vec3& actual, const Vec3& expected, float tolerance, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
  EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// A 10 x 10 square run anticlockwise seen from above: A (0,0,0), B (0,0,10), C (10,0,10),
// D (10,0,0), then back to A along -x; 40 units round.
class RouteTest : public ::testing::Test {
 protected:
  TrackRoute& Route(const std::vector<Vec3>& waypoints, bool smooth) {
    auto* route = scene.CreateObject("Track_Path")->AddComponent<TrackRoute>();
    route->waypoints = waypoints;
    route->smoothRoute = smooth;
    route->Rebuild();
    return *route;
  }
  TrackRoute& Square(bool smooth) { return Route(kSquare, smooth); }

  const std::vector<Vec3> kSquare{{0, 0, 0}, {0, 0, 10}, {10, 0, 10}, {10, 0, 0}};
  platform::Engine engine;
  platform::Scene& scene = engine.CreateScene("Route");
};

TEST_F(RouteTest, LengthIsTheClosedLoopWithTheClosingSegment) {
  EXPECT_FLOAT_EQ(Square(false).length(), 40.0f);
  // Smoothing bends the path but distances stay those of the straight segments.
  EXPECT_FLOAT_EQ(Square(true).length(), 40.0f);
  // An open triangle 10, 5 and the closing 11.18.
  EXPECT_NEAR(Route({{0, 0, 0}, {0, 0, 10}, {5, 0, 10}}, false).length(), 15.0f + std::sqrt(125.0f),
              1e-4f);
  EXPECT_EQ(Route({{3, 0, 3}}, false).length(), 0.0f);
  EXPECT_EQ(Route({}, false).length(), 0.0f);
}

TEST_F(RouteTest, WaypointsAreInTheRouteObjectsFrame) {
  platform::GameObject* holder = scene.CreateObject("Track_Path");
  holder->transform().SetPosition({100.0f, 2.0f, 0.0f});
  holder->transform().SetEulerAngles({0.0f, 90.0f, 0.0f});
  holder->transform().SetLocalScale(Vec3(2.0f));
  auto* route = holder->AddComponent<TrackRoute>();
  route->waypoints = kSquare;
  route->smoothRoute = false;
  route->Rebuild();
  EXPECT_FLOAT_EQ(route->length(), 80.0f);
  // Local +z turned 90 degrees about y points along world +x.
  ExpectNear(route->GetRoutePosition(0.0f), {100.0f, 2.0f, 0.0f}, 1e-4f, "start");
  ExpectNear(route->GetRoutePosition(20.0f), {120.0f, 2.0f, 0.0f}, 1e-4f, "first corner");
  ExpectNear(route->GetRoutePoint(5.0f).direction, {1.0f, 0.0f, 0.0f}, 1e-4f, "heading");
}

TEST_F(RouteTest, DistancesWrapIntoTheLoopFromEitherSide) {
  const TrackRoute& route = Square(false);
  struct Row {
    float distance;
    Vec3 position;
  };
  const Row rows[] = {
      {0.0f, {0, 0, 0}},   {5.0f, {0, 0, 5}},      {39.0f, {1, 0, 0}},
      {-1.0f, {1, 0, 0}},  {40.0f, {0, 0, 0}},     {45.0f, {0, 0, 5}},
      {-45.0f, {5, 0, 0}}, {400.5f, {0, 0, 0.5f}}, {-0.0f, {0, 0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.distance);
    ExpectNear(route.GetRoutePosition(row.distance), row.position, 1e-3f, "position");
    ExpectNear(route.GetRoutePoint(row.distance).position, row.position, 1e-3f, "route point");
  }
}

TEST_F(RouteTest, BothRoutesPassThroughTheWaypointsAndOnlyTheSmoothOneCurvesBetween) {
  const TrackRoute& straight = Square(false);
  const TrackRoute& smooth = Square(true);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ExpectNear(straight.GetRoutePosition(10.0f * i), kSquare[i], 1e-4f, "straight");
    ExpectNear(smooth.GetRoutePosition(10.0f * i), kSquare[i], 1e-4f, "smooth");
  }
  // Halfway from A to B: on the segment, or on the Catmull-Rom curve through D, A, B and C,
  // which swings out past the square's side.
  ExpectNear(straight.GetRoutePosition(5.0f), {0.0f, 0.0f, 5.0f}, 1e-4f, "straight middle");
  ExpectNear(smooth.GetRoutePosition(5.0f), {-1.25f, 0.0f, 5.0f}, 1e-4f, "smooth middle");
}

TEST_F(RouteTest, DirectionIsTheUnitVectorTowardATenthFurtherOn) {
  const TrackRoute& straight = Square(false);
  const TrackRoute& smooth = Square(true);
  for (const TrackRoute* route : {&straight, &smooth}) {
    for (float d : {0.0f, 3.0f, 9.95f, 25.0f, 39.95f, -7.0f}) {
      SCOPED_TRACE(d);
      const RoutePoint point = route->GetRoutePoint(d);
      const Vec3 expected =
          glm::normalize(route->GetRoutePosition(d + 0.1f) - route->GetRoutePosition(d));
      ExpectNear(point.direction, expected, 1e-4f, "toward d + 0.1");
      EXPECT_NEAR(glm::length(point.direction), 1.0f, 1e-5f);
    }
  }
  ExpectNear(straight.GetRoutePoint(3.0f).direction, {0, 0, 1}, 1e-5f, "along A-B");
  ExpectNear(straight.GetRoutePoint(25.0f).direction, {0, 0, -1}, 1e-5f, "along C-D");
  // Across the seam the direction looks past the last waypoint onto the first segment.
  ExpectNear(straight.GetRoutePoint(39.95f).direction, glm::normalize(Vec3(-1, 0, 1)), 1e-3f,
             "across the seam");
}

TEST_F(RouteTest, DegenerateRoutesGiveFinitePoints) {
  // A repeated waypoint makes a segment of no length; it is never the one a distance lands on.
  const TrackRoute& repeated = Route({{0, 0, 0}, {0, 0, 0}, {0, 0, 10}, {10, 0, 10}}, true);
  for (float d : {0.0f, 0.01f, 10.0f, repeated.length() - 0.01f}) {
    SCOPED_TRACE(d);
    const RoutePoint point = repeated.GetRoutePoint(d);
    EXPECT_TRUE(platform::IsFinite(point.position));
    EXPECT_NEAR(glm::length(point.direction), 1.0f, 1e-5f);
  }
  const TrackRoute& single = Route({{3, 1, 4}}, true);
  ExpectNear(single.GetRoutePoint(5.0f).position, {3, 1, 4}, 0.0f, "single waypoint");
  ExpectNear(single.GetRoutePoint(5.0f).direction, {0, 0, 1}, 0.0f, "single waypoint");
  // Nothing authored: the route object's own place.
  EXPECT_TRUE(platform::IsFinite(Route({}, true).GetRoutePoint(2.0f).position));
  // Distances that are not numbers read as the start.
  ExpectNear(Square(false).GetRoutePosition(std::nanf("")), {0, 0, 0}, 0.0f, "not a number");
}

}  // namespace
}  // namespace pitlane
