/*
 * Checks what a player's display shows during a race: where it sits on a split screen, the lap
 * times and splits, and the wrong-way sign. AddHud() builds the display's objects under the race's
 * canvas, and Open() then starts the race, in that order, so the display finds its parts in place.
 * After that the tests steer the race through the lap counter's clock, line crossings or a car's
 * velocity, step frames, and read the texts and flags the display has set.
 */
#include "race/player_hud.h"

#include <string>

#include <gtest/gtest.h>

#include "race/minimap.h"
#include "race/race_world.h"

namespace pitlane {
namespace {

using platform::GameObject;
using platform::RectTransform;
using platform::Text;
using race_testing::RaceWorld;

// A player's display group as the track scenes have it, under the race's canvas.
struct Hud {
  // These point into the scene of the world given to AddHud() and do not own anything, so they
  // must not be used after that world is gone.
  PlayerHud* hud = nullptr;
  RectTransform* view = nullptr;
  RectTransform* lapPanel = nullptr;
  RectTransform* map = nullptr;
  GameObject* wrongWay = nullptr;
};

// Players count from 1 here, while cars count from 0: the display of player 1 follows Car(0).
Hud AddHud(RaceWorld& world, int player) {
  GameObject* canvas = world.engine.Find("Canvas_MainMenu");
  GameObject* group = world.scene->CreateObject("Grp_P" + std::to_string(player) + "_Hud", canvas);
  Hud parts;
  parts.view = group->AddComponent<RectTransform>();
  parts.hud = group->AddComponent<PlayerHud>();
  parts.hud->player = player;
  GameObject* panel = world.scene->CreateObject("Panel_LapTimes", group);
  parts.lapPanel = panel->AddComponent<RectTransform>();
  // A known starting place, so the layout test can tell a panel that was left alone (-200) from
  // one that was moved (-20).
  parts.lapPanel->anchoredPosition = {20.0f, -200.0f};
  auto text = [&](const char* name, GameObject* parent) {
    return world.scene->CreateObject(name, parent)->AddComponent<Text>();
  };
  parts.hud->lapPanel = parts.lapPanel;
  parts.hud->txt_LapTime = text("Txt_LapTime", panel);
  parts.hud->txt_LastLap = text("Txt_LastLapTime", panel);
  parts.hud->txt_BestLap = text("Txt_BestLapTime", panel);
  parts.hud->txt_Split = text("Txt_Split", group);
  parts.hud->txt_FinalLap = text("Txt_FinalLap", group);
  parts.wrongWay = world.scene->CreateObject("Grp_WrongWay", group);
  parts.hud->obj_WrongWay = parts.wrongWay;
  GameObject* map = world.scene->CreateObject("Minimap", group);
  parts.map = map->AddComponent<RectTransform>();
  parts.map->sizeDelta = {220.0f, 220.0f};
  map->AddComponent<Minimap>()->player = player;
  parts.hud->minimap = parts.map;
  return parts;
}

void Open(RaceWorld& world, int players) {
  world.Choose("Arcade", players);
  world.Open();
  world.Step(5);
  // A failed ASSERT leaves only this helper, not the calling test, which would carry on with a
  // race that is not ready.
  ASSERT_TRUE(world.lapCounter->initDone());
}

TEST(PlayerHud, EachPlayersDisplayTakesThePlayersViewAndItsMapAFreeCorner) {
  struct Case {
    const char* name;
    int players;
    bool sideBySide;
    int player;
    bool shown;
    platform::Vec2 anchorMin, anchorMax, mapCorner;
    float lapPanelY;
  };
  // Anchors are fractions of the canvas from its lower left. Player 2 side by side gets {0.5, 0}
  // to {1, 1}, the right half, with the map in its lower right corner {1, 0}. Only the bottom half
  // expects the lap panel to move.
  const Case cases[] = {
      {"alone", 1, true, 1, true, {0, 0}, {1, 1}, {1, 1}, -200},
      {"player 2 when alone", 1, true, 2, false, {0, 0}, {1, 1}, {1, 1}, -200},
      {"left half", 2, true, 1, true, {0, 0}, {0.5f, 1}, {0, 0}, -200},
      {"right half", 2, true, 2, true, {0.5f, 0}, {1, 1}, {1, 0}, -200},
      {"top half", 2, false, 1, true, {0, 0.5f}, {1, 1}, {1, 0}, -200},
      {"bottom half", 2, false, 2, true, {0, 0}, {1, 0.5f}, {0, 0}, -20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RaceWorld world;
    race_testing::AddLoopRoute(world);
    world.race->splitScreenVertical = c.sideBySide;
    const Hud hud = AddHud(world, c.player);
    Open(world, c.players);
    EXPECT_EQ(hud.hud->gameObject().activeSelf(), c.shown);
    // A hidden display is not laid out for anyone, so the remaining values in its row are not
    // looked at.
    if (!c.shown) continue;
    EXPECT_EQ(hud.view->anchorMin, c.anchorMin);
    EXPECT_EQ(hud.view->anchorMax, c.anchorMax);
    EXPECT_EQ(hud.map->anchorMin, c.mapCorner);
    // With the pivot equal to the anchor, the map's own corner sits on the view's corner and the
    // map extends inwards from it.
    EXPECT_EQ(hud.map->pivot, c.mapCorner);
    EXPECT_EQ(hud.lapPanel->anchoredPosition.y, c.lapPanelY);
  }
}

TEST(PlayerHud, TheSplitAtTheLineComparesTheLapWithTheBestBeforeIt) {
  RaceWorld world;
  // Four laps put the final-lap sign at the crossing that ends lap 3, so the crossing before it
  // can show that the sign does not come early.
  world.lapCounter->lapNumber = 4;
  const Hud hud = AddHud(world, 1);
  Open(world, 1);
  LapCounter& laps = *world.lapCounter;
  PlayerHud& display = *hud.hud;
  // Setting the clock directly gives exact lap times. The progress must be set before the
  // crossing, and the step afterwards lets the display pick up the new lap.
  auto crossAt = [&](float clock, int routeLap) {
    laps.Timer = clock;
    world.SetProgress(0, 0.0f, routeLap);
    world.Cross(0);
    world.Step();
  };

  // The crossings at 1.0, 24.5, 46.0 and 67.5 make laps of 23.5, 21.5 and 21.5 s. The second
  // compares with 23.5 and gives -2.0, the third with 21.5 and gives 0. Comparing after the best
  // is updated would turn the -2.0 into 0.
  crossAt(1.0f, 1);
  EXPECT_EQ(display.txt_Split->text, "") << "the first crossing ends no lap";
  EXPECT_EQ(display.txt_LastLap->text, "--:---");
  crossAt(24.5f, 2);
  EXPECT_EQ(display.txt_Split->text, "LAP 1  23:500") << "no best to compare with yet";
  crossAt(46.0f, 3);
  EXPECT_EQ(display.txt_Split->text, "-02:000");
  EXPECT_EQ(display.txt_Split->color, display.fasterColor);
  EXPECT_EQ(display.txt_FinalLap->text, "") << "two of four laps to go";
  crossAt(67.5f, 4);
  EXPECT_EQ(display.txt_Split->text, "+00:000") << "equal to the best is not faster";
  EXPECT_EQ(display.txt_Split->color, display.slowerColor);
  EXPECT_EQ(display.txt_FinalLap->text, "FINAL LAP");
  EXPECT_EQ(display.txt_LastLap->text, "21:500");
  EXPECT_EQ(display.txt_BestLap->text, "21:500");
  // The running lap counts from the last crossing: 70.0 - 67.5 = 2.5 s.
  laps.Timer = 70.0f;
  world.Step();
  EXPECT_EQ(display.txt_LapTime->text, "02:500");

  // Both signs go after their time, and only while the race runs.
  world.Seconds(1.0f);
  EXPECT_EQ(display.txt_FinalLap->text, "FINAL LAP");
  // Pause() is a toggle. The sign has been up for about 1 s, is held through 5 s of pause, and
  // must be gone after 2.5 s more, so its time ends somewhere between 1 and 3.5 s of running race.
  laps.Pause();
  world.Seconds(5.0f);
  EXPECT_EQ(display.txt_FinalLap->text, "FINAL LAP") << "paused";
  laps.Pause();
  world.Seconds(2.5f);
  EXPECT_EQ(display.txt_Split->text, "");
  EXPECT_EQ(display.txt_FinalLap->text, "");
}

TEST(PlayerHud, TheWrongWaySignShowsAfterASecondAgainstTheRouteAndGoesAtOnce) {
  RaceWorld world;
  world.inventory->b_Countdown = false;
  race_testing::AddLoopRoute(world);
  const Hud hud = AddHud(world, 1);
  Open(world, 1);
  // With the countdown switched off, the test starts the race clock by hand.
  world.lapCounter->startTimer = true;
  CarController& car = *world.Car(0);
  auto drive = [&](float vx, float seconds) {
    for (int step = 0; step < static_cast<int>(seconds / platform::Time::kFixedStep); ++step) {
      // Set again before each step, so that nothing the physics does to the car changes its
      // direction during the drive.
      car.rb->SetVelocity({vx, 0.0f, 0.0f});
      world.Step();
    }
  };

  drive(2.0f, 0.5f);
  EXPECT_FALSE(hud.hud->wrongWayShown()) << "along the route";
  // 0.8 s stays under the one-second limit and the next 0.4 s takes the total to about 1.2 s, past
  // it; the seconds must add up across both drives.
  drive(-2.0f, 0.8f);
  EXPECT_FALSE(hud.hud->wrongWayShown()) << "not yet a second";
  EXPECT_GT(hud.hud->againstTheRouteSeconds(), 0.7f);
  drive(-2.0f, 0.4f);
  EXPECT_TRUE(hud.hud->wrongWayShown());
  EXPECT_TRUE(hud.wrongWay->activeSelf());
  // At most two steps along the route: the sign needs a second to appear but has no such delay in
  // going.
  drive(2.0f, 0.04f);
  EXPECT_FALSE(hud.hud->wrongWayShown()) << "turned round";
}

}  // namespace
}  // namespace pitlane
