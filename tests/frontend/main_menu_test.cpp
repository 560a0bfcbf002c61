/*
 * Drives the track table, the menu's start-up and its choice buttons on scenes built in code, and
 * reads the results from the settings store, the captured log and the components' public fields.
 * The table and the start-up component are added to inactive objects, so a test can fill their
 * fields and the store first and then activate the object to let them run. Keys stored before that
 * moment are the input of a case, and the same keys read afterwards are part of its result. The
 * looping tests build a new world per case, so that no stored key reaches the next one.
 */
#include "frontend/main_menu.h"

#include <string>

#include <gtest/gtest.h>

#include "championship/championship_m.h"
#include "frontend/main_menu_init.h"
#include "frontend/main_menu_manage_chooses.h"
#include "frontend/menu_world.h"

namespace pitlane {
namespace {

using harness::GameMenuWorld;

// A three-track table, T1 to T3; the first two open from the start.
MainMenu* AddTable(GameMenuWorld& world) {
  platform::GameObject* holder = world.scene->CreateObject("ScrollMenu_Manager");
  holder->SetActive(false);
  auto* menu = holder->AddComponent<MainMenu>();
  // The lists run in parallel: index 2 is T3, titled "Three", locked at first and drawn with
  // t3.png.
  menu->SceneName = {"T1", "T2", "T3"};
  menu->TableName = {"One", "Two", "Three"};
  menu->UnlockOrLock = {true, true, false};
  menu->TableSpriteList = {"t1.png", "t2.png", "t3.png"};
  SeedLeaderboard seed;
  seed.Names = {"A", "B", "C"};
  seed.Score = {1, 2, 3};
  // Only T1 has seed entries. The two empty seeds cover a track whose leaderboard starts blank.
  menu->LeadName = {seed, SeedLeaderboard{}, SeedLeaderboard{}};
  menu->TextTableName = world.MakeText("Title");
  menu->ButtonLock = world.scene->CreateObject("Lock");
  return menu;
}

// Activation is what starts the component, so every field and setting a case depends on must be in
// place before this call.
void Wake(MainMenu* menu) {
  menu->gameObject().SetActive(true);
}

TEST(MainMenu, FirstStartSeedsEveryTrackAndASecondStartKeepsWhatPlayChanged) {
  GameMenuWorld world;
  MainMenu* menu = AddTable(world);
  Wake(menu);
  // Three entries run together, each of four comma-ended fields: the name, a number, an empty
  // field and a number again.
  EXPECT_EQ(world.settings().GetString("T1_Lead"), "A,1,,1,B,2,,2,C,3,,3,");
  // An empty seed must still write its key, so presence and value are checked apart.
  EXPECT_TRUE(world.settings().HasKey("T2_Lead"));
  EXPECT_EQ(world.settings().GetString("T2_Lead"), "");
  EXPECT_EQ(world.settings().GetInt("LastTableLoaded"), 0);
  EXPECT_TRUE(platform::Log::CapturedContains("Start for the first Time"));
  EXPECT_EQ(world.settings().GetString("T1_Lock"), "Unlocked");
  // A track that starts locked gets no lock key at all, rather than a key saying it is locked.
  EXPECT_FALSE(world.settings().HasKey("T3_Lock"));
  EXPECT_FALSE(menu->ButtonLock->activeSelf());
  EXPECT_EQ(menu->TextTableName->text, "One");

  // Play changed things: a run on T1, T3 opened, T2's lock damaged, the last track T3.
  world.settings().SetString("T1_Lead", "ZED,9,,9,");
  world.settings().SetString("T3_Lock", "Unlocked");
  world.settings().SetString("T2_Lock", "Locked");
  world.settings().SetInt("LastTableLoaded", 2);
  // The first start's message is still captured here and would make the last check of this test
  // fail.
  platform::Log::ClearCaptured();
  // A second menu on the same store plays the part of the next start of the game.
  MainMenu* again = AddTable(world);
  again->gameObject().SetName("ScrollMenu_Manager_2");
  Wake(again);
  EXPECT_EQ(world.settings().GetString("T1_Lead"), "ZED,9,,9,");
  EXPECT_EQ(world.settings().GetString("T3_Lock"), "Unlocked");
  // The table opens T2 from the start, so its damaged lock is repaired. T3 is closed in the table,
  // yet its stored "Unlocked" survives, because play earned it.
  EXPECT_EQ(world.settings().GetString("T2_Lock"), "Unlocked");
  EXPECT_EQ(again->CurrentScene, 2);
  EXPECT_EQ(again->TextTableName->text, "Three");
  EXPECT_FALSE(platform::Log::CapturedContains("Start for the first Time"));
}

// An unusable stored index changes only what is shown: the store keeps it, and one warning reports
// it.
TEST(MainMenu, StoredChoicesOutsideTheTableShowAValidTrackAndStayStored) {
  struct Case {
    int stored;
    const char* lock;
  };
  // Valid indices are 0 to 2, so 99 and -4 both fall back to track 0. The third case has a valid
  // index with a damaged lock, and an empty lock text means that no lock is stored.
  const Case cases[] = {{99, ""}, {-4, ""}, {2, "Maybe"}};
  for (const Case& c : cases) {
    GameMenuWorld world;
    world.settings().SetInt("LastTableLoaded", c.stored);
    if (*c.lock != 0) world.settings().SetString("T3_Lock", c.lock);
    MainMenu* menu = AddTable(world);
    Wake(menu);
    const bool inTable = c.stored >= 0 && c.stored < 3;
    EXPECT_EQ(menu->CurrentScene, inTable ? c.stored : 0) << c.stored;
    EXPECT_EQ(world.settings().GetInt("LastTableLoaded"), c.stored) << "kept until a new pick";
    // Expecting exactly one warning in each case relies on the captured log not carrying lines
    // over from the previous world.
    EXPECT_EQ(GameMenuWorld::WarningsWith("\"LastTableLoaded\" is"), inTable ? 0 : 1);
    if (*c.lock != 0) {
      EXPECT_EQ(GameMenuWorld::WarningsWith("which is not \"Unlocked\""), 1);
      EXPECT_TRUE(menu->ButtonLock->activeSelf()) << "a lock that is not \"Unlocked\" is locked";
      EXPECT_EQ(world.settings().GetString("T3_Lock"), c.lock);
    }
  }
}

// The menu's start-up on a scene with twelve pages, the hub's and the track page's first
// controls, and the Time Trial and difficulty objects.
struct StartUp {
  // Builds everything but leaves the start-up object inactive, so the test can still store
  // settings and move the focus before activating it.
  explicit StartUp(GameMenuWorld& world) {
    world.MakeCanvas(12, 0);
    focus = world.MakeEventSystem();
    hubFirst = world.MakeButton("Solo", world.pages[0]);
    trackFirst = world.MakeButton("Play", world.pages[2]);
    // This control is not handed to the start-up component, which therefore has no focus target
    // for page 11.
    championshipFirst = world.MakeButton("Cup", world.pages[11]);
    board = world.scene->CreateObject("Board");
    difficulty = world.scene->CreateObject("Difficulty");
    platform::GameObject* holder = world.scene->CreateObject("MainMenuInit");
    holder->SetActive(false);
    init = holder->AddComponent<MainMenuInit>();
    init->menuManager = world.menu;
    init->eventSystem = focus;
    init->Case01_FirstSelectedObject = &trackFirst->gameObject();
    init->Case02_FirstSelectedObject = &hubFirst->gameObject();
    init->leaderboard = board;
    init->difficulty_01 = difficulty;
  }
  platform::EventSystem* focus;
  platform::Button* hubFirst;
  platform::Button* trackFirst;
  platform::Button* championshipFirst;
  platform::GameObject* board;
  platform::GameObject* difficulty;
  MainMenuInit* init;
};

TEST(MainMenuInit, OpensOnThePageOfWhereThePlayerComesFrom) {
  struct Case {
    int onTrack;
    const char* mode;
    int page;
    const char* focus;  // empty: where it was
    bool leaderboard;
  };
  // The mode decides the page only when the marker is 1: "Championship" opens page 11 with it and
  // the hub, page 0, without it.
  const Case cases[] = {
      {0, "Championship", 0, "Solo", false},
      {1, "OnlineMultiPlayer", 0, "Solo", false},
      {1, "Championship", 11, "Cup", false},
      {1, "Arcade", 2, "Play", false},
      {1, "TimeTrial", 2, "Play", true},
      {1, "Drift", 2, "Play", false},
      {1, "", 2, "Play", false},
  };
  for (const Case& c : cases) {
    GameMenuWorld world;
    StartUp menu(world);
    world.settings().SetInt("WeAreOnTrack", c.onTrack);
    world.settings().SetString("Which_GameMode", c.mode);
    world.Frame();
    // The focus is parked on "Cup" beforehand. The championship case expects it to stay there,
    // while the others must move it to "Solo" or "Play".
    menu.focus->SetSelectedGameObject(&menu.championshipFirst->gameObject());
    menu.init->gameObject().SetActive(true);
    world.Frame(2);
    EXPECT_EQ(world.menu->CurrentPage, c.page) << c.mode;
    EXPECT_TRUE(world.Shown(c.page)) << c.mode;
    EXPECT_EQ(menu.focus->currentSelectedGameObject()->name(), c.focus) << c.mode;
    EXPECT_EQ(world.settings().GetInt("WeAreOnTrack"), 0);
    EXPECT_EQ(menu.board->activeSelf(), c.leaderboard) << c.mode;
    // Exactly one of the two objects is active afterwards: the board for Time Trial, the
    // difficulty otherwise.
    EXPECT_EQ(menu.difficulty->activeSelf(), !c.leaderboard) << c.mode;
    // "Drift" and the empty mode still open the track page, but each must leave one warning.
    const bool strange =
        c.onTrack == 1 && std::string(c.mode) != "Arcade" && std::string(c.mode) != "TimeTrial" &&
        std::string(c.mode) != "Championship" && std::string(c.mode) != "OnlineMultiPlayer";
    EXPECT_EQ(GameMenuWorld::WarningsWith("\"Which_GameMode\" holds"), strange ? 1 : 0) << c.mode;
  }
}

TEST(MainMenuInit, TheChampionshipStartsAgainFromItsFirstTrackWithNoPoints) {
  GameMenuWorld world;
  StartUp menu(world);
  auto* manager = world.Add<championshipM>("championshipManager");
  world.Frame();
  // Progress is set after the frame above, so the manager's own first frame cannot be what clears
  // it.
  manager->currentTrackInTheList = 2;
  manager->listScore = {4, 3};
  menu.init->gameObject().SetActive(true);
  world.Frame(2);
  EXPECT_EQ(manager->currentTrackInTheList, 0);
  EXPECT_TRUE(manager->listScore.empty());
}

// The component's field takes whatever text it is given, but the store changes only for a known
// value: "Trio" leaves the count at 2, and "OnlineMultiPlayer" leaves "TimeTrial" stored.
TEST(MainMenuManageChooses, StoresOnlyThePlayerCountsAndModesItKnows) {
  GameMenuWorld world;
  auto* chooses = world.Add<MainMenuManageChooses>("Chooses");
  chooses->Choose_Solo_Or_Multi("Multi");
  EXPECT_EQ(world.settings().GetInt("HowManyPlayers"), 2);
  chooses->Choose_Solo_Or_Multi("Trio");
  EXPECT_EQ(chooses->b_ModeSoloMulti, "Trio");
  EXPECT_EQ(world.settings().GetInt("HowManyPlayers"), 2);
  chooses->Choose_GameMode("TimeTrial");
  EXPECT_EQ(world.settings().GetString("Which_GameMode"), "TimeTrial");
  chooses->Choose_GameMode("OnlineMultiPlayer");
  EXPECT_EQ(chooses->b_GameMode, "OnlineMultiPlayer");
  EXPECT_EQ(world.settings().GetString("Which_GameMode"), "TimeTrial");
}

}  // namespace
}  // namespace pitlane
