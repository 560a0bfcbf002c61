#pragma once

// An engine with the game's types and content and one scene built in code, for the
// championship and leaderboard tests.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/game_types.h"
#include "championship/championship_m.h"
#include "data/championship_inventory.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/engine.h"
#include "platform/scene/scene_manager.h"
#include "platform/settings/settings.h"

namespace pitlane::championship_testing {

class ChampionshipWorld {
 public:
  ChampionshipWorld() {
    platform::Log::SetQuiet(true);
    platform::Log::ClearCaptured();
    app::RegisterGameTypes(engine.types());
    const platform::Status root = engine.scenes().SetContentRoot(PITLANE_SOURCE_DIR "/content");
    EXPECT_TRUE(root.ok()) << (root.ok() ? "" : root.error().message);
    scene = &engine.CreateScene("Menu");
    engine.SetActiveScene(scene);
  }

  // Championships "Cup 1" … with `tracks` tracks each ("T<c><t>", the last one "TuningZone" so
  // that a load has a real scene); `unlocked` says which are open on a first start.
  void Championships(const std::vector<bool>& unlocked, int tracks = 3) {
    inventory.listOfChampionship.clear();
    for (std::size_t c = 0; c < unlocked.size(); ++c) {
      _Championship championship;
      championship.championshipName = "Cup " + std::to_string(c + 1);
      for (int t = 0; t < tracks; ++t) {
        championship.scenesName.push_back("T" + std::to_string(c) + std::to_string(t));
        championship.TracksName.push_back("Track " + std::to_string(t + 1));
        championship.AI_Difficulty.push_back(t);
      }
      championship.UnlockChampionship = unlocked[c];
      inventory.listOfChampionship.push_back(championship);
    }
  }

  // A manager on "championshipManager", awake; Step() starts it.
  championshipM* AddManager() {
    auto* manager = scene->CreateObject("championshipManager")->AddComponent<championshipM>();
    manager->champInventory = &inventory;
    return manager;
  }

  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) engine.RunFrame(platform::Time::kFixedStep);
  }
  platform::SettingsStore& settings() { return engine.settings(); }

  static int WarningsWith(const std::string& fragment) {
    int count = 0;
    for (const platform::Log::Line& line : platform::Log::Captured())
      if (line.level == platform::Log::Level::Warning &&
          line.text.find(fragment) != std::string::npos)
        ++count;
    return count;
  }

  platform::Engine engine;
  platform::Scene* scene = nullptr;
  championshipInventory inventory;
};

}  // namespace pitlane::championship_testing
