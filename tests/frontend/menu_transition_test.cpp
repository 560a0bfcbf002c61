/*
 * Follows the press-any-key step and the scene buttons up to the point where a scene load starts
 * or is refused. The world built here has a championship of two tracks, of which only the second,
 * "TuningZone", is in the build list, so the current track index decides between a refusal and a
 * real load. Opening the step stores the choice and activates it, the frames that follow run out
 * its half-second wait, and a key then acts on the choice. Results are read from the manager's
 * progress and pending load, the active scene and the log.
 */
#include "frontend/menu_transition.h"

#include <gtest/gtest.h>

#include "app/game_types.h"
#include "championship/championship_m.h"
#include "data/championship_inventory.h"
#include "frontend/load_a_scene.h"
#include "frontend/ui_harness.h"
#include "platform/scene/scene_manager.h"

namespace pitlane {
namespace {

using harness::MenuWorld;
using platform::KeyCode;

// A race scene's press-any-key step with a championship manager racing its second track.
struct TransitionWorld : MenuWorld {
  TransitionWorld() {
    EXPECT_TRUE(engine.scenes().SetContentRoot(PITLANE_SOURCE_DIR "/content").ok());
    championships.listOfChampionship.resize(1);
    championships.listOfChampionship[0].scenesName = {"Nowhere", "TuningZone"};
    manager = scene->CreateObject("championshipManager")->AddComponent<championshipM>();
    manager->champInventory = &championships;
    // Page 12 is shown at first, and page 13 is the one the step switches to when a key is
    // accepted.
    MakeCanvas(14, 12);
    platform::GameObject* object = scene->CreateObject("PressAnyKey");
    object->SetActive(false);
    transition = object->AddComponent<MenuTransition>();
    transition->b_isMainMenu = false;
    transition->canvasMainMenu = menu;
    transition->canvasGroup = menu->List_GroupCanvas[13];
    // Progress and points are set after this frame, so nothing the manager does on starting can
    // replace them.
    Frame();
    manager->currentTrackInTheList = 1;
    manager->listScore = {7, 5, 3, 1};
  }
  // The choice is passed while the object is still inactive, so the step already has it when it
  // starts.
  void Open(int which) {
    transition->Zarvo_Change_whichButtonIsPressed(which);
    transition->gameObject().SetActive(true);
  }
  championshipInventory championships;
  championshipM* manager = nullptr;
  MenuTransition* transition = nullptr;
};

TEST(MenuTransition, KeysCountOnlyHalfASecondAfterTheStepOpensAndStartOneLoad) {
  TransitionWorld world;
  // The current track is not in the build list: each load attempt says so, nothing switches.
  world.manager->currentTrackInTheList = 0;
  world.Open(0);
  world.Key(KeyCode::Space, true);
  // 20 frames are a third of a second, too early. The 15 below bring the total to 35, just past
  // the half second, and the key held down since the start then counts.
  world.Frame(20);
  EXPECT_FALSE(world.transition->b_isLoadingTrack);
  world.Frame(15);
  EXPECT_TRUE(world.transition->b_isLoadingTrack);
  EXPECT_TRUE(world.Shown(13));
  EXPECT_FALSE(world.Shown(12));
  // Counts the log lines that name the missing track. Each load attempt leaves one, so the count
  // shows how often a load was tried.
  const auto attempts = [] {
    int count = 0;
    for (const platform::Log::Line& line : platform::Log::Captured())
      count += line.text.find("\"Nowhere\"") != std::string::npos;
    return count;
  };
  EXPECT_EQ(attempts(), 1);
  world.Key(KeyCode::Space, false);
  world.Frame();
  // A fresh press of another key must not start a second attempt, and a refused load must leave
  // the points alone.
  world.Key(KeyCode::Return, true);
  world.Frame(10);
  EXPECT_EQ(attempts(), 1);
  EXPECT_EQ(world.manager->listScore, (std::vector<int>{7, 5, 3, 1}));
}

TEST(MenuTransition, TheNextTrackChoiceLoadsTheManagersCurrentTrack) {
  TransitionWorld world;
  world.Open(0);
  // Half a second is 30 frames, so 31 is just past the wait.
  world.Frame(31);
  world.Key(KeyCode::A, true);
  // A small scene can load in the very frame its load starts and take this one's objects with
  // it: the references say whether they are still there.
  const platform::Ref<MenuTransition> transition = world.transition;
  const platform::Ref<championshipM> manager = world.manager;
  // Stops as soon as the load has started or the step is gone, and after ten frames at the latest.
  for (int frame = 0; frame < 10 && transition && !transition->b_isLoadingTrack; ++frame)
    world.Frame();
  // A missing manager means the load has already finished, so the active scene is checked instead
  // of the pending load.
  if (!manager) {
    ASSERT_NE(world.engine.activeScene(), nullptr);
    EXPECT_EQ(world.engine.activeScene()->name(), "TuningZone");
    return;
  }
  ASSERT_NE(manager->pendingLoad(), nullptr);
  EXPECT_EQ(manager->pendingLoad()->sceneName(), "TuningZone");
  EXPECT_EQ(manager->listScore, (std::vector<int>{7, 5, 3, 1}));
}

TEST(MenuTransition, TheRestartChoiceStartsTheChampionshipAgainWithNoPoints) {
  TransitionWorld world;
  world.Open(1);
  world.Frame(31);
  world.Key(KeyCode::A, true);
  world.Frame(3);
  // Restarting clears the points and returns to index 0 before it loads. Track 0 is "Nowhere", so
  // this scene stays and the manager can still be read.
  EXPECT_TRUE(world.manager->listScore.empty());
  EXPECT_EQ(world.manager->currentTrackInTheList, 0);
  // The first track of this series is not a scene of the build: it says so and loads nothing.
  EXPECT_TRUE(platform::Log::CapturedContains("\"Nowhere\""));
  EXPECT_EQ(world.manager->pendingLoad(), nullptr);
}

// The key is still accepted, as the loading flag shows, but choice 5 neither starts a load nor
// moves the championship from index 1.
TEST(MenuTransition, AnOtherChoiceLoadsNothing) {
  TransitionWorld world;
  world.Open(5);
  world.Frame(31);
  world.Key(KeyCode::A, true);
  world.Frame(3);
  EXPECT_TRUE(world.transition->b_isLoadingTrack);
  EXPECT_EQ(world.manager->pendingLoad(), nullptr);
  EXPECT_EQ(world.manager->currentTrackInTheList, 1);
}

TEST(LoadAScene, TheMenuButtonShowsItsLoadingPageAndLoadsTheMenuOthersOutsideTheBuildStay) {
  MenuWorld world;
  // The real Menu scene is loaded below, so the engine has to know the game's component types
  // first.
  app::RegisterGameTypes(world.engine.types());
  ASSERT_TRUE(world.engine.scenes().SetContentRoot(PITLANE_SOURCE_DIR "/content").ok());
  world.MakeCanvas(14, 6);
  auto* loader = world.scene->CreateObject("LoadAScene")->AddComponent<LoadAScene>();
  world.Frame();
  // A scene outside the build list is refused: the page stays.
  loader->Zarvo_LoadAScene("Nowhere");
  loader->LoadASceneWithThisNumber(99);
  world.Frame(3);
  EXPECT_TRUE(world.Shown(6));
  EXPECT_TRUE(platform::Log::CapturedContains("scene \"Nowhere\" is not in the build list"));
  EXPECT_TRUE(platform::Log::CapturedContains("build index 99 is not in the"));
  // A refused request is logged, but it does not count as an error of the scene manager.
  EXPECT_FALSE(world.engine.scenes().hadError());

  // 13 is the page to show while loading, not a build index.
  loader->Zarvo_LoadMenuScene(13);
  EXPECT_TRUE(world.Shown(13));
  const auto shown = [&world] {
    return world.engine.activeScene() ? world.engine.activeScene()->name() : std::string();
  };
  for (int frame = 0; frame < 600 && shown() != "Menu"; ++frame) {
    // Finishing the reads on every turn keeps the frame limit from depending on the speed of the
    // disk.
    world.engine.scenes().FinishBackgroundReads();
    world.Frame();
  }
  EXPECT_EQ(shown(), "Menu");
  EXPECT_FALSE(world.engine.scenes().hadError()) << world.engine.scenes().lastError();
}

}  // namespace
}  // namespace pitlane
