#include "frontend/init_page.h"

#include <gtest/gtest.h>

#include "frontend/menu_world.h"
#include "platform/core/scene.h"

namespace pitlane {
namespace {

using harness::GameMenuWorld;

// The boot page on a scene of its own, with the committed build list (the menu at index 1).
InitPage* AddBootPage(GameMenuWorld& world, float wait, bool erase = false) {
  platform::GameObject* holder = world.scene->CreateObject("InitPage");
  holder->SetActive(false);
  auto* page = holder->AddComponent<InitPage>();
  page->WaitDuration = wait;
  page->ForceStoredSettingsInitialization = erase;
  holder->SetActive(true);
  return page;
}

std::string Shown(GameMenuWorld& world) {
  return world.engine.activeScene() ? world.engine.activeScene()->name() : std::string();
}

TEST(InitPage, TheMenuOpensAfterTheWaitWithTheReturnMarkerCleared) {
  GameMenuWorld world;
  world.settings().SetInt("WeAreOnTrack", 1);
  AddBootPage(world, 2.0f);
  int frames = 0;
  while (Shown(world) != "Menu" && frames < 600) {
    world.Frame();
    ++frames;
  }
  EXPECT_EQ(Shown(world), "Menu");
  EXPECT_NEAR(frames / 60.0, 2.0, 0.05);
  // Cleared when the splash ends; the menu's first frame does the rest.
  world.Frame(2);
  EXPECT_EQ(world.settings().GetInt("WeAreOnTrack"), 0);
}

TEST(InitPage, TheDevelopmentSwitchErasesTheStoreFirst) {
  GameMenuWorld world;
  world.settings().SetString("Harbour_Oval_Lock", "Unlocked");
  world.settings().SetInt("LastTableLoaded", 3);
  AddBootPage(world, 0.1f, true);
  EXPECT_FALSE(world.settings().HasKey("Harbour_Oval_Lock"));
  EXPECT_FALSE(world.settings().HasKey("LastTableLoaded"));
}

}  // namespace
}  // namespace pitlane
