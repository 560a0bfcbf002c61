#pragma once

// An engine with the game's types, the committed content (for car templates and data assets)
// and one scene built in code, for the menu components' tests.

#include <string>

#include <gtest/gtest.h>

#include "app/game_types.h"
#include "frontend/ui_harness.h"
#include "platform/scene/scene_manager.h"
#include "platform/settings/settings.h"

namespace pitlane::harness {

class GameMenuWorld : public MenuWorld {
 public:
  GameMenuWorld() {
    app::RegisterGameTypes(engine.types());
    const platform::Status root = engine.scenes().SetContentRoot(PITLANE_SOURCE_DIR "/content");
    EXPECT_TRUE(root.ok()) << (root.ok() ? "" : root.error().message);
  }
  platform::SettingsStore& settings() { return engine.settings(); }
  template <class T>
  T* Add(const std::string& name, platform::GameObject* parent = nullptr) {
    platform::GameObject* object = scene->Find(name);
    if (object == nullptr) object = scene->CreateObject(name, parent);
    return object->AddComponent<T>();
  }
  platform::Text* MakeText(const std::string& name, platform::GameObject* parent = nullptr) {
    return Add<platform::Text>(name, parent);
  }
  static int WarningsWith(const std::string& fragment) {
    int count = 0;
    for (const platform::Log::Line& line : platform::Log::Captured())
      if (line.level == platform::Log::Level::Warning &&
          line.text.find(fragment) != std::string::npos)
        ++count;
    return count;
  }
};

}  // namespace pitlane::harness
