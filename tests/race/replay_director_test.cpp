/*
 * Checks the replay's camera work on a real race scene, opened with a car route and one player.
 * Begin() and End() are tested as a pair that hides and restores the race view. The camera tests
 * then set carPosition and route progress by hand and call Place() directly, so no frame has to
 * run between a car's move and the camera's answer.
 */
#include "race/replay_director.h"

#include <gtest/gtest.h>

#include "ai/car_path_follow.h"
#include "race/race_world.h"

namespace pitlane {
namespace {

using platform::GameObject;
using race_testing::RaceWorld;

struct Replay {
  RaceWorld world;
  ReplayDirector* director = nullptr;
  platform::CanvasGroup* raceCanvas = nullptr;

  Replay() {
    race_testing::AddLoopRoute(world);
    GameObject* holder = world.scene->CreateObject("ReplayDirector");
    holder->AddComponent<platform::Camera>();
    director = holder->AddComponent<ReplayDirector>();
    // The holder is asleep before Open(), so the race starts with the player's own camera and
    // Begin() has something to wake.
    holder->SetActive(false);
    world.Choose("Arcade", 1);
    world.Open();
    world.Step(5);
  }
};

TEST(ReplayDirector, ShowingAReplayPutsThePlayersViewAwayAndEndingGivesItBack) {
  Replay replay;
  RaceWorld& world = replay.world;
  auto* playerCamera = world.camP1->GetComponent<platform::Camera>();
  ASSERT_TRUE(playerCamera->enabled);
  replay.director->Begin();
  EXPECT_TRUE(replay.director->gameObject().activeSelf());
  EXPECT_FALSE(playerCamera->enabled);
  // Looked up only after Begin(), because the scene builds this canvas without a CanvasGroup.
  const auto* pages = world.engine.Find("Canvas_MainMenu")->GetComponent<platform::CanvasGroup>();
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages->alpha, 0.0f) << "the race's pages are out of sight";
  EXPECT_TRUE(pages->blocksRaycasts) << "but still take the race's own touches";
  // The loop is 220 units round: a station every 14 units or so.
  EXPECT_EQ(replay.director->stations(), 16);

  replay.director->End();
  EXPECT_TRUE(playerCamera->enabled);
  EXPECT_EQ(pages->alpha, 1.0f);
  EXPECT_FALSE(replay.director->gameObject().activeSelf());
}

TEST(ReplayDirector, TheTracksideCameraCutsToTheNextStationOnceTheLeaderIsPastOne) {
  Replay replay;
  RaceWorld& world = replay.world;
  ReplayDirector& director = *replay.director;
  director.Begin();
  // Car 3 leads.
  world.lapCounter->carPosition = {4, 3, 1, 2};
  EXPECT_EQ(director.followed(), 2);
  EXPECT_TRUE(director.followingTheLeader());
  // 13.75 units, so stations stand at 0, 13.75, 27.5 and so on along the route.
  const float spacing = 220.0f / 16.0f;
  world.SetProgress(2, 1.0f);
  director.Place();
  EXPECT_EQ(director.station(), 0) << "the station nearest ahead, the car just past it";
  int cuts = 0;
  int station = director.station();
  for (float along = 1.5f; along < 5.0f * spacing; along += 0.5f) {
    world.SetProgress(2, along);
    director.Place();
    if (director.station() != station) {
      ++cuts;
      // The station in use is never more than the cut behind the car, nor a whole spacing ahead.
      const float stationAt = spacing * static_cast<float>(director.station());
      EXPECT_GE(stationAt, along - spacing * 0.31f) << along;
      EXPECT_LE(stationAt, along + spacing) << along;
    }
    station = director.station();
  }
  // The last step is 68.5, just short of station 5 at 68.75. The cuts are therefore 0 to 1 up to 4
  // to 5, each made at most 0.31 of a spacing (4.26 units) after the car passes the old station.
  EXPECT_EQ(cuts, 5) << "one cut a station passed";

  // A chosen car is followed whatever its place, and the chase view rides behind it.
  director.NextCar(+1);
  EXPECT_EQ(director.followed(), 3);
  EXPECT_FALSE(director.followingTheLeader());
  director.NextView();
  director.Place();
  const CarController& car = *world.Car(3);
  EXPECT_LT(glm::distance(director.transform().position(), car.transform().position()), 3.0f);
  EXPECT_LT(glm::dot(director.transform().forward(), car.transform().forward()), 1.01f);
  // 0.7 allows roughly 45 degrees between the camera's heading and the car's.
  EXPECT_GT(glm::dot(director.transform().forward(), car.transform().forward()), 0.7f);
}

}  // namespace
}  // namespace pitlane
