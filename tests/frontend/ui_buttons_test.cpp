/*
 * These tests cover the track selection buttons: the loading label, browsing, the difficulty
 * cycle, and Play on locked and open tracks. The helper page joins a menu holding the track table
 * with the buttons that move through it. Browsing updates the current index, the three pictures,
 * the lock state and the stored last track. Play then depends on that lock state and either offers
 * a rewarded video or starts a single load behind the loading page.
 */
#include "frontend/ui_buttons.h"

#include <string>

#include <gtest/gtest.h>

#include "frontend/main_menu.h"
#include "frontend/menu_world.h"
#include "platform/ads/ads.h"

namespace pitlane {
namespace {

using harness::GameMenuWorld;

// Progress is measured against 0.9, which already counts as complete, then rounded to the nearest
// whole and kept within 0 to 100. So 0.3 gives 33.3 and shows 33, 0.8991 gives 99.9 and shows 100,
// and 1.0 would give 111 but shows 100.
TEST(UIButtons, TheLoadingTextShowsTheLoadersProgressAsAWholePercentage) {
  const std::pair<float, const char*> cases[] = {{0.0f, "Loading 0%"},     {0.45f, "Loading 50%"},
                                                 {0.3f, "Loading 33%"},    {0.9f, "Loading 100%"},
                                                 {1.0f, "Loading 100%"},   {-1.0f, "Loading 0%"},
                                                 {0.8991f, "Loading 100%"}};
  for (const auto& [progress, text] : cases)
    EXPECT_EQ(UIButtons::LoadingLabel(progress), text) << progress;
}

// The track page over a three-track table whose third track is locked.
struct TrackPage {
  explicit TrackPage(GameMenuWorld& world) {
    // Twelve pages are made so that index 10, which carries the loading text below, exists.
    world.MakeCanvas(12, 2);
    world.MakeEventSystem();
    platform::GameObject* holder = world.scene->CreateObject("ScrollMenu_Manager");
    holder->SetActive(false);  // wakes once its table is filled in
    menu = holder->AddComponent<MainMenu>();
    // The four lists run in parallel: one index gives a track's scene, title, lock state and
    // picture, so they must keep the same length.
    menu->SceneName = {"Harbour_Oval", "Ridge_Run", "NotBuilt"};
    menu->TableName = {"One", "Two", "Three"};
    menu->UnlockOrLock = {true, true, false};
    menu->TableSpriteList = {"p0", "p1", "p2"};
    menu->ButtonLock = world.scene->CreateObject("Lock");
    menu->S_LastScene = world.Add<platform::Image>("Last");
    menu->S_CurrentScene = world.Add<platform::Image>("Current");
    menu->S_NextScene = world.Add<platform::Image>("Next");
    holder->SetActive(true);
    buttons = world.Add<UIButtons>("TrackSelection");
    buttons->TextDifficulty = world.MakeText("Difficulty");
    buttons->LoadingText = world.MakeText("Loading", world.pages[10]);
    buttons->menuManager = world.menu;
    world.Frame();
  }
  MainMenu* menu;
  UIButtons* buttons;
};

TEST(UIButtons, BrowsingWrapsBothWaysWithTheNeighboursPictures) {
  GameMenuWorld world;
  TrackPage page(world);
  // One step back from track 0 wraps to track 2, whose neighbours are 1 on the left and, wrapping
  // again, 0 on the right.
  page.buttons->LastScene();
  EXPECT_EQ(page.menu->CurrentScene, 2);
  EXPECT_EQ(page.menu->S_LastScene->sprite, "p1");
  EXPECT_EQ(page.menu->S_CurrentScene->sprite, "p2");
  EXPECT_EQ(page.menu->S_NextScene->sprite, "p0");
  EXPECT_EQ(world.settings().GetInt("LastTableLoaded"), 2);
  EXPECT_TRUE(page.menu->ButtonLock->activeSelf());
  EXPECT_TRUE(page.buttons->b_lock);
  page.buttons->NextScene();
  EXPECT_EQ(page.menu->CurrentScene, 0);
  EXPECT_EQ(page.menu->S_LastScene->sprite, "p2");
  EXPECT_FALSE(page.menu->ButtonLock->activeSelf());
  EXPECT_FALSE(page.buttons->b_lock);
  EXPECT_EQ(world.settings().GetInt("LastTableLoaded"), 0);
}

TEST(UIButtons, TheDifficultyCyclesFromAbsentThroughEasyMediumExpert) {
  GameMenuWorld world;
  TrackPage page(world);
  // The first press finds no stored value and writes 0. Each later press adds one, and 2 goes back
  // to 0.
  const std::pair<int, const char*> presses[] = {
      {0, "Easy"}, {1, "Medium"}, {2, "Expert"}, {0, "Easy"}, {1, "Medium"}};
  for (const auto& [stored, shown] : presses) {
    page.buttons->chooseDifficulty();
    EXPECT_EQ(world.settings().GetInt("DifficultyChoise"), stored);
    EXPECT_EQ(page.buttons->TextDifficulty->text, shown);
  }
  // A value the game never stores starts the cycle again.
  world.settings().SetInt("DifficultyChoise", 7);
  page.buttons->chooseDifficulty();
  EXPECT_EQ(world.settings().GetInt("DifficultyChoise"), 0);
}

TEST(UIButtons, PlayOnALockedTrackOffersAVideoAndOnlyAWatchedOneOpensIt) {
  GameMenuWorld world;
  auto ads = std::make_unique<platform::FakeAds>();
  // The engine takes ownership of the ads two steps on, so this plain pointer is kept to steer
  // them and is valid only while the engine holds them.
  platform::FakeAds* video = ads.get();
  world.engine.SetAds(std::move(ads));
  TrackPage page(world);
  platform::GameObject* alert = world.scene->CreateObject("AlertPopup", world.canvas);
  alert->SetActive(false);
  world.MakeText("Message", alert);
  // Moves to the third track, \"NotBuilt\", the locked one.
  page.buttons->LastScene();
  page.buttons->LoadASceneWhenPlayIsPressed_MainMenu();
  EXPECT_TRUE(alert->activeSelf()) << "no video ready: the alert";
  EXPECT_TRUE(platform::Log::CapturedContains("Script your code to unlock this Scene"));
  EXPECT_EQ(page.buttons->pendingLoad(), nullptr);
  video->SetRewardedVideoReady(true);
  video->SetWatchedToEnd(false);
  page.buttons->LoadASceneWhenPlayIsPressed_MainMenu();
  EXPECT_NE(world.settings().GetString("NotBuilt_Lock"), "Unlocked") << "closed early: no reward";
  // Readiness is set again for this press and not assumed to have lasted through the previous
  // video.
  video->SetRewardedVideoReady(true);
  video->SetWatchedToEnd(true);
  page.buttons->LoadASceneWhenPlayIsPressed_MainMenu();
  // The reward is stored under the scene name followed by \"_Lock\". The button flag, the lock
  // picture and the table entry must change with it, so that the open track shows at once.
  EXPECT_EQ(world.settings().GetString("NotBuilt_Lock"), "Unlocked");
  EXPECT_FALSE(page.buttons->b_lock);
  EXPECT_FALSE(page.menu->ButtonLock->activeSelf());
  EXPECT_TRUE(page.menu->UnlockOrLock[2]);
}

TEST(UIButtons, PlayLoadsOnceBehindTheLoadingPageHoweverOftenItIsPressed) {
  GameMenuWorld world;
  TrackPage page(world);
  page.buttons->NextScene();  // Ridge_Run
  page.buttons->LoadASceneWhenPlayIsPressed_MainMenu();
  // This second press comes before any frame has run, so no load is pending yet. The one after the
  // assertion comes while the load is pending, and both must leave a single load.
  page.buttons->LoadASceneWhenPlayIsPressed_MainMenu();
  EXPECT_EQ(world.menu->CurrentPage, UIButtons::kLoadingPage);
  world.Frame();
  const auto load = page.buttons->pendingLoad();
  ASSERT_NE(load, nullptr);
  page.buttons->LoadASceneWhenPlayIsPressed_MainMenu();
  page.buttons->NextScene();
  // Comparing with the load seen earlier shows that the extra press did not replace it.
  EXPECT_EQ(page.buttons->pendingLoad(), load);
  EXPECT_EQ(page.menu->CurrentScene, 1) << "browsing waits for the load";
  // The limit of 300 frames, 5 s of game time, turns a load that never completes into a failed
  // check on the scene name and not an endless loop.
  for (int frame = 0; frame < 300 && !load->isDone(); ++frame) {
    world.engine.scenes().FinishBackgroundReads();
    world.Frame();
  }
  EXPECT_EQ(world.engine.activeScene()->name(), "Ridge_Run");
}

TEST(UIButtons, ATrackOpenedElsewhereLoadsOnPlay) {
  GameMenuWorld world;
  TrackPage page(world);
  page.buttons->LastScene();
  // Written after browsing has already marked the track as locked, so Play has to read the setting
  // again to notice the change.
  world.settings().SetString("NotBuilt_Lock", "Unlocked");
  page.buttons->LoadASceneWhenPlayIsPressed_MainMenu();
  EXPECT_FALSE(page.buttons->b_lock);
  // Not in the build list: it is named, and nothing loads.
  world.Frame(2);
  EXPECT_EQ(GameMenuWorld::WarningsWith("\"NotBuilt\" is not in the build list"), 1);
}

}  // namespace
}  // namespace pitlane
