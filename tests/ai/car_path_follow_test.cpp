/*
 * Checks how a car's follower advances along a closed route, places a marker ahead of itself and
 * counts laps. The fixture builds an engine, a scene and named objects, and each test then places
 * the car, runs fixed-step frames and reads back the follower's progress, marker and lap count.
 * Progress carries over from frame to frame, so the order of placements within a test matters. Two
 * derived fixtures leave out the route or the marker to show which parts of the update depend on
 * each.
 */
#include "ai/car_path_follow.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/engine.h"
#include "race/lap_counter.h"
#include "vehicle/car_controller.h"

namespace pitlane {
namespace {

using platform::GameObject;
using platform::Vec3;

// A follower on a bare car (no body: only its placement matters here) on a straight-sided
// rectangle route: A (0,0,0), B (0,0,20), C (10,0,20), D (10,0,0), 60 units round.
class FollowTest : public ::testing::Test {
 protected:
  // The flags let derived fixtures omit an object, since TEST_F default-constructs its fixture.
  // Members are already initialized when this body runs, so the engine and scene are ready to use.
  explicit FollowTest(bool withRoute = true, bool withMarker = true) {
    platform::Log::SetQuiet(true);
    if (withRoute) {
      route = scene.CreateObject("Track_Path")->AddComponent<TrackRoute>();
      route->waypoints = {{0, 0, 0}, {0, 0, 20}, {10, 0, 20}, {10, 0, 0}};
      // Straight sides keep the distances exact: 20 + 10 + 20 + 10 = 60. Rebuild comes after the
      // waypoints and this flag are set.
      route->smoothRoute = false;
      route->Rebuild();
    }
    if (withMarker) marker = scene.CreateObject("P3_Target");
    car = scene.CreateObject("Car_3");
    controller = car->AddComponent<CarController>();
    // Must match the 3 in "P3_Target", because the marker is looked up by player number.
    controller->playerNumber = 3;
    controller->b_InitInputWhenGameStart = false;
    follower = car->AddComponent<CarPathFollow>();
  }

  void Frame(int frames = 1) {
    for (int i = 0; i < frames; ++i) engine.RunFrame(platform::Time::kFixedStep);
  }
  void PlaceCar(const Vec3& position) { car->transform().SetPosition(position); }

  platform::Engine engine;
  // Initialized from engine, so it has to stay declared after it.
  platform::Scene& scene = engine.CreateScene("Follow");
  TrackRoute* route = nullptr;
  GameObject* marker = nullptr;
  GameObject* car = nullptr;
  CarController* controller = nullptr;
  CarPathFollow* follower = nullptr;
};

void ExpectNear(const Vec3& actual, const Vec3& expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

TEST_F(FollowTest, ACarBeforeTheFirstWaypointKeepsProgressZeroAndItsTargetLeads) {
  PlaceCar({0.0f, 0.0f, -3.0f});
  Frame(5);
  EXPECT_EQ(follower->target.get(), marker);
  EXPECT_EQ(follower->Track.get(), route);
  EXPECT_EQ(follower->progressDistance, 0.0f);
  EXPECT_EQ(follower->iLapCounter, 1);
  ExpectNear(follower->progressPoint().position, {0, 0, 0}, "progress point");
  // The car is behind the start, so progress stays 0 and the marker sits 1.45 units up the first
  // side.
  ExpectNear(marker->transform().position(), {0.0f, 0.0f, 1.45f}, "target 1.45 along");
  ExpectNear(marker->transform().forward(), {0, 0, 1}, "target faces along the route");
}

TEST_F(FollowTest, TheTargetFacesAlongTheRouteAtTheProgressPoint) {
  // On the far side, running B to C along +x; the target is already round the next corner
  // only in distance, not in heading.
  follower->progressDistance = 25.0f;
  // Distance 25 is the 20 units of A to B plus 5 along B to C, which is this very point. With no
  // overshoot, progress holds and the marker lands at x = 5 + 1.45.
  PlaceCar({5.0f, 0.0f, 20.0f});
  Frame();
  ExpectNear(marker->transform().position(), {6.45f, 0.0f, 20.0f}, "target");
  ExpectNear(marker->transform().forward(), {1, 0, 0}, "heading");
  ExpectNear(follower->progressPoint().direction, {1, 0, 0}, "progress direction");
}

TEST_F(FollowTest, ProgressCreepsByHalfTheOvershootAndNeverRunsBackward) {
  struct Row {
    Vec3 car;
    float progressAfter;
  };
  // Rows build on each other, one frame apiece. With the car at z 4, progress goes 0 + 4/2 = 2,
  // then 2 + 2/2 = 3, then 3 + 1/2 = 3.5. The last row adds (5.5 - 3.5)/2 = 1.
  const Row rows[] = {
      {{0, 0, 4}, 2.0f},
      {{0, 0, 4}, 3.0f},
      {{0, 0, 4}, 3.5f},
      // Backing up behind the progress point leaves it where it is.
      {{0, 0, 1}, 3.5f},
      {{0, 0, -6}, 3.5f},
      {{0, 0, 5.5f}, 4.5f},
  };
  for (const Row& row : rows) {
    PlaceCar(row.car);
    Frame();
    EXPECT_FLOAT_EQ(follower->progressDistance, row.progressAfter) << "car at z " << row.car.z;
  }
}

TEST_F(FollowTest, ALapCountsOnlyOnceProgressExceedsTheRouteLength) {
  for (const bool withLapCounter : {false, true}) {
    SCOPED_TRACE(withLapCounter);
    GameObject* line = nullptr;
    if (withLapCounter) {
      line = scene.CreateObject("StartLine_lapCounter");
      line->AddComponent<LapCounter>();
    }
    GameObject* otherMarker = scene.CreateObject("P4_Target");
    GameObject* other = scene.CreateObject("Car_4");
    auto* otherController = other->AddComponent<CarController>();
    otherController->playerNumber = 4;
    otherController->b_InitInputWhenGameStart = false;
    auto* lapper = other->AddComponent<CarPathFollow>();

    // Exactly one route length along, standing on its progress point: not a lap yet.
    lapper->progressDistance = 60.0f;
    // Distance 60 wraps round to the first waypoint, so the car has no overshoot here and the
    // strict comparison with the length is what gets tested.
    other->transform().SetPosition({0, 0, 0});
    Frame();
    EXPECT_EQ(lapper->iLapCounter, 1);
    EXPECT_EQ(lapper->progressDistance, 60.0f);
    EXPECT_EQ(lapper->lapNotifications(), 0);

    // Ahead of it: the creep passes the length, the lap counts and progress wraps.
    other->transform().SetPosition({0, 0, 0.6f});
    Frame();
    EXPECT_EQ(lapper->iLapCounter, 2);
    EXPECT_NEAR(lapper->progressDistance, 0.3f, 1e-4f);
    EXPECT_EQ(lapper->lapNotifications(), withLapCounter ? 1 : 0);
    // Progress keeps creeping towards 0.6 here, far below 60, so the same crossing must not count
    // twice.
    Frame(3);
    EXPECT_EQ(lapper->iLapCounter, 2);

    // The next pass reuses these names, so the old objects have to go before it looks them up.
    engine.Destroy(other);
    engine.Destroy(otherMarker);
    if (line != nullptr) engine.Destroy(line);
    Frame();
  }
}

class FollowWithoutRouteTest : public FollowTest {
 protected:
  FollowWithoutRouteTest() : FollowTest(false, true) {}
};

TEST_F(FollowWithoutRouteTest, NothingMovesAndNoLapCounts) {
  marker->transform().SetPosition({7, 0, 7});
  // Far beyond any lap of the usual 60-unit route, so a lap check that ran without a route would
  // show up in the count.
  follower->progressDistance = 500.0f;
  PlaceCar({0, 0, 50});
  Frame(3);
  EXPECT_EQ(follower->progressDistance, 500.0f);
  EXPECT_EQ(follower->iLapCounter, 1);
  ExpectNear(marker->transform().position(), {7, 0, 7}, "target left alone");
}

TEST_F(FollowWithoutRouteTest, ARouteWithoutWaypointsNeitherMovesNorCountsLaps) {
  // Created after the follower was added, yet still found, so the route look-up happens once
  // frames run.
  auto* empty = scene.CreateObject("Track_Path")->AddComponent<TrackRoute>();
  follower->progressDistance = 5.0f;
  PlaceCar({0, 0, 50});
  Frame(3);
  EXPECT_EQ(follower->Track.get(), empty);
  EXPECT_FALSE(follower->pathExists());
  EXPECT_EQ(follower->progressDistance, 5.0f);
  EXPECT_EQ(follower->iLapCounter, 1);
}

class FollowWithoutMarkerTest : public FollowTest {
 protected:
  FollowWithoutMarkerTest() : FollowTest(true, false) {}
};

TEST_F(FollowWithoutMarkerTest, WithoutATargetProgressStaysButLapsStillCount) {
  PlaceCar({0, 0, 8});
  Frame(3);
  EXPECT_FALSE(follower->target);
  EXPECT_EQ(follower->progressDistance, 0.0f);
  // The lap check needs only the route.
  follower->progressDistance = 61.0f;
  Frame();
  EXPECT_EQ(follower->iLapCounter, 2);
  EXPECT_NEAR(follower->progressDistance, 1.0f, 1e-4f);
}

TEST_F(FollowTest, TheMultiplayerLookUpTakesTheMarkerOfTheCurrentPlayerNumber) {
  Frame();
  ASSERT_EQ(follower->target.get(), marker);
  controller->playerNumber = 4;
  // No frame runs between changing the number and checking the target, so the outcome comes from
  // this call alone.
  follower->MultiplayerUpdateCarFollowtarget();
  EXPECT_EQ(follower->target.get(), marker) << "no P4_Target: the target stays";
  GameObject* fourth = scene.CreateObject("P4_Target");
  follower->MultiplayerUpdateCarFollowtarget();
  EXPECT_EQ(follower->target.get(), fourth);
}

}  // namespace
}  // namespace pitlane
