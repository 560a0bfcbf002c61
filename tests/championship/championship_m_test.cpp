#include "championship/championship_m.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "championship/championship_world.h"
#include "platform/scene_manager.h"

namespace pitlane {
namespace {

using championship_testing::ChampionshipWorld;

TEST(championshipM, AFirstStartStoresTheAuthoredUnlockFlags) {
  ChampionshipWorld world;
  world.Championships({true, false, false});
  championshipM* manager = world.AddManager();
  world.Step();
  // One word per championship, each followed by a comma, the last one too. The key's spelling is
  // part of the stored data: under another spelling an existing state would not be found.
  EXPECT_EQ(world.settings().GetString("chamionnshipState"), "True,False,False,");
  EXPECT_EQ(manager->listChampionshipState, (std::vector<bool>{true, false, false}));
  EXPECT_TRUE(platform::Log::CapturedContains("List of unlock championship doesn't exist"));
  EXPECT_EQ(championshipM::instance.get(), manager);
  EXPECT_TRUE(manager->b_GlobalSkidMark);
}

// What is stored is kept; what is missing or unreadable comes from the authored flags, with
// one log line; an unlocked championship never locks.
TEST(championshipM, AStoredStateIsReadAndCompletedFromTheAuthoredFlags) {
  // `read` holds the flags expected after the start, `warnings` the number of log lines that name
  // the key.
  struct Case {
    const char* stored;
    std::vector<bool> read;
    int warnings;
  };
  // The authored flags are true, false, false throughout. "False,True," shows that a stored False
  // wins over an authored true, while the missing third entry is filled with the authored false.
  // In "True,Yes,True," only the middle entry falls back to its authored value, and the third
  // keeps its stored True.
  const Case cases[] = {
      {"True,False,False,", {true, false, false}, 0},
      // Empty pieces are skipped, the entries around them kept.
      {"True,,False,", {true, false, false}, 1},
      {"True,True,", {true, true, false}, 1},
      {"False,True,", {false, true, false}, 1},
      {"", {true, false, false}, 1},
      // A damaged entry keeps its place: the ones after it stay theirs.
      {"True,Yes,True,", {true, false, true}, 1},
      {" true ,FALSE,True,", {true, false, true}, 1},
      // Entries for championships no longer there are kept.
      {"True,True,True,True,", {true, true, true, true}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    ChampionshipWorld world;
    world.Championships({true, false, false});
    world.settings().SetString("chamionnshipState", c.stored);
    championshipM* manager = world.AddManager();
    world.Step();
    EXPECT_EQ(manager->listChampionshipState, c.read);
    EXPECT_EQ(ChampionshipWorld::WarningsWith("chamionnshipState"), c.warnings);
    // Reading never rewrites the stored value.
    EXPECT_EQ(world.settings().GetString("chamionnshipState"), c.stored);
  }
}

// Another program (or a broken disk) may leave a long damaged value: the game reads it and
// says so in one short line instead of writing the whole value into the log.
TEST(championshipM, ALongDamagedStateIsReportedInOneShortLine) {
  std::string stored = "True,";
  for (int i = 0; i < 20000; ++i) stored += "junk" + std::to_string(i) + ",";
  stored += std::string(100000, 'x');
  ChampionshipWorld world;
  world.Championships({true, false, false});
  world.settings().SetString("chamionnshipState", stored);
  championshipM* manager = world.AddManager();
  world.Step();
  EXPECT_TRUE(manager->listChampionshipState.at(0));
  ASSERT_EQ(ChampionshipWorld::WarningsWith("chamionnshipState"), 1);
  for (const platform::Log::Line& line : platform::Log::Captured())
    if (line.text.find("chamionnshipState") != std::string::npos) {
      EXPECT_LT(line.text.size(), 1000u);
      EXPECT_NE(line.text.find("more"), std::string::npos) << line.text;
    }
}

TEST(championshipM, AStateStoredAsANumberReadsAsNoEntries) {
  ChampionshipWorld world;
  world.Championships({true, true});
  world.settings().SetInt("chamionnshipState", 3);
  championshipM* manager = world.AddManager();
  world.Step();
  // The number 3 yields no entries, so both flags come from the authored list.
  EXPECT_EQ(manager->listChampionshipState, (std::vector<bool>{true, true}));
  EXPECT_EQ(ChampionshipWorld::WarningsWith("chamionnshipState"), 1);
}

TEST(championshipM, TheInitSaveSwitchStartsAfresh) {
  ChampionshipWorld world;
  world.Championships({true, false});
  world.settings().SetString("chamionnshipState", "True,True,");
  championshipM* manager = world.AddManager();
  // Set before the first step, since the start acts on it. The stored unlock of the second
  // championship is then replaced by its authored false.
  manager->b_InitSave = true;
  world.Step();
  EXPECT_EQ(world.settings().GetString("chamionnshipState"), "True,False,");
}

TEST(championshipM, TheManagerOutlivesSceneLoadsAndASecondOneRemovesItself) {
  ChampionshipWorld world;
  world.Championships({true});
  platform::GameObject* wall = world.scene->CreateObject("Wall_01");
  wall->SetTag("Wall");
  championshipM* manager = world.AddManager();
  // Checked before any step: the wall is already on its layer when AddManager returns, so it has
  // to be created and tagged before that call.
  EXPECT_EQ(wall->layer(), 16);
  world.Step();
  // A Ref can be asked after the load whether its object still exists, which a raw pointer cannot
  // tell.
  platform::Ref<championshipM> first = manager;

  ASSERT_TRUE(world.engine.scenes().LoadNow("TuningZone").ok());
  ASSERT_TRUE(first);
  // The manager sits in the engine's keep-alive scene, so replacing the active scene does not take
  // it along.
  EXPECT_EQ(first->gameObject().scene(), &world.engine.keepAliveScene());
  platform::Scene* track = world.engine.activeScene();
  platform::GameObject* copy = track->CreateObject("championshipManager");
  copy->AddComponent<championshipM>()->champInventory = &world.inventory;
  // The second manager is marked as soon as it is added; the step then lets the removal happen
  // before the instance is checked.
  EXPECT_TRUE(copy->markedForDestroy());
  world.Step();
  EXPECT_EQ(championshipM::instance.get(), first.get());
}

TEST(championshipM, EqualTotalsAreOrderedByTheLastRace) {
  // `totals` is indexed by car, while `lastRace` and `standings` are lists of car indices with the
  // best first.
  struct Case {
    std::vector<int> totals;
    std::vector<int> lastRace;
    std::vector<int> standings;
  };
  // In the first case car 1 leads with 9, then car 2 with 7, car 0 with 5 and car 3 with 3. In the
  // last one all have 6: car 2 leads as the only one listed by the last race, and cars 0 and 1
  // follow by index.
  const Case cases[] = {
      {{5, 9, 7, 3}, {1, 2, 0, 3}, {1, 2, 0, 3}},
      // The car that beat the other in the last race leads on equal points.
      {{10, 10, 4, 2}, {1, 0, 2, 3}, {1, 0, 2, 3}},
      {{10, 10, 4, 2}, {0, 1, 2, 3}, {0, 1, 2, 3}},
      // Cars the last race could not list follow, by car index.
      {{6, 6, 6}, {2}, {2, 0, 1}},
  };
  for (const Case& c : cases) {
    std::vector<int> cars;
    for (const carPositionCompare& row : championshipM::RankStandings(c.totals, c.lastRace))
      cars.push_back(row.car);
    EXPECT_EQ(cars, c.standings);
  }
  const carPositionCompare row{0, 3};
  // A row compared with null counts as the greater one instead of failing.
  EXPECT_GT(row.CompareTo(nullptr), 0);
}

TEST(championshipM, EachResultAddsItsPointsAndMovesTheSeriesOn) {
  ChampionshipWorld world;
  world.Championships({true, false});
  championshipM* manager = world.AddManager();
  world.Step();
  // No standings table in this scene: the points still count, the series stays put.
  manager->Zarvo_CalculateResult({2, 0, 1, 3}, {4, 3, 2, 1});
  // The first list names cars in finishing order and the second gives the points per place: car 2
  // gets 4, car 0 gets 3, car 1 gets 2 and car 3 gets 1. The score list is indexed by car, hence
  // 3, 2, 4, 1.
  EXPECT_EQ(manager->listScore, (std::vector<int>{3, 2, 4, 1}));
  EXPECT_EQ(ChampionshipWorld::WarningsWith("no \"Result_Championship\""), 1);
  manager->Zarvo_CalculateResult({0, 2, 1, 3}, {4, 3, 2, 1});
  // Added to the scores before: car 0 has 3 + 4, car 1 has 2 + 2, car 2 has 4 + 3 and car 3 has 1
  // + 1.
  EXPECT_EQ(manager->listScore, (std::vector<int>{7, 4, 7, 2}));
}

TEST(championshipM, WinningOpensTheNextChampionshipsTracksWhenTheInventorySaysSo) {
  for (bool open : {true, false}) {
    ChampionshipWorld world;
    world.Championships({true, false});
    world.inventory.UnlockTrackInArcadeAndTimeTrial = open;
    championshipM* manager = world.AddManager();
    world.Step();
    manager->Zarvo_UnlockTrackInArcadeAndTimeTrialMode(1);
    // Index 7 lies beyond the two championships and must be passed over without harm.
    manager->Zarvo_UnlockTrackInArcadeAndTimeTrialMode(7);
    for (const char* track : {"T10_Lock", "T11_Lock", "T12_Lock"})
      EXPECT_EQ(world.settings().GetString(track), open ? "Unlocked" : "") << track;
    // The digits in a key are the championship's index and the track's index, so T00 belongs to
    // championship 0, which was not asked for.
    EXPECT_FALSE(world.settings().HasKey("T00_Lock"));
  }
}

// An older game stored the unlock and the track locks in separate commits; one killed between
// them left the championship open and its tracks locked for good.
TEST(championshipM, AChampionshipWonBeforeHasItsLockedTracksOpenedAtStart) {
  ChampionshipWorld world;
  world.Championships({true, false, false});
  world.settings().SetString(championshipM::kStateKey, "True,True,False,");
  world.settings().SetString("T10_Lock", "Unlocked");
  world.AddManager();
  world.Step();
  for (const char* track : {"T10_Lock", "T11_Lock", "T12_Lock"})
    EXPECT_EQ(world.settings().GetString(track), "Unlocked") << track;
  // Opened from the start or never won: not the repair's to open.
  for (const char* track : {"T00_Lock", "T20_Lock"}) EXPECT_FALSE(world.settings().HasKey(track));
  EXPECT_EQ(ChampionshipWorld::WarningsWith("T11, T12 were still locked"), 1);
}

// Another game on the same store may unlock a championship while this one runs.
TEST(championshipM, SavingNeverLocksAChampionshipTheStoreHasUnlocked) {
  ChampionshipWorld world;
  world.Championships({true, false, false});
  championshipM* manager = world.AddManager();
  world.Step();
  world.settings().SetString(championshipM::kStateKey, "True,True,False,");
  manager->Zarvo_Save_ChampionshipData();
  EXPECT_EQ(world.settings().GetString(championshipM::kStateKey), "True,True,False,");
  EXPECT_EQ(manager->listChampionshipState, (std::vector<bool>{true, true, false}));
}

TEST(championshipM, ARestartLoadsTheFirstTrackWithNoPoints) {
  ChampionshipWorld world;
  world.Championships({true});
  world.inventory.listOfChampionship[0].scenesName = {"TuningZone", "Nowhere"};
  championshipM* manager = world.AddManager();
  world.Step();
  platform::Ref<championshipM> alive = manager;
  manager->listScore = {4, 3, 2, 1};
  // Points and a later track are set first, so that the reset by the restart can be seen.
  manager->currentTrackInTheList = 1;
  manager->Zarvo_Init_Championship();
  EXPECT_TRUE(manager->listScore.empty());
  EXPECT_EQ(manager->currentTrackInTheList, 0);
  // The load finishes over several frames, so the loop steps until the scene is active. The short
  // sleeps give it real time, at least a second over all 500 rounds, and a load that never ends
  // fails below instead of hanging.
  for (int frame = 0; frame < 500; ++frame) {
    world.Step();
    if (world.engine.activeScene()->name() == "TuningZone") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(world.engine.activeScene()->name(), "TuningZone");
  // The load replaced the scene in which the manager was made, so its survival is checked before
  // it is used again.
  ASSERT_TRUE(alive);
  ASSERT_NE(alive->pendingLoad(), nullptr);
  EXPECT_TRUE(alive->pendingLoad()->isDone());

  // A track outside the build list is reported and nothing loads.
  alive->currentTrackInTheList = 1;
  alive->Zarvo_LoadASceneWhenPlayIsPressed_MainMenu();
  world.Step(3);
  EXPECT_EQ(ChampionshipWorld::WarningsWith("\"Nowhere\" of \"Cup 1\" is not in the build list"),
            1);
  // The active scene is still the one from the restart, after three frames in which a load could
  // have shown itself.
  EXPECT_EQ(world.engine.activeScene()->name(), "TuningZone");
}

}  // namespace
}  // namespace pitlane
