#pragma once

// A scene for the sound components: an engine with the game's types and content, its silent
// sound output and an in-memory settings store, stepped frame by frame.

#include <gtest/gtest.h>

#include "app/game_types.h"
#include "platform/audio/audio.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/engine.h"
#include "platform/scene/scene_manager.h"
#include "platform/settings/settings.h"
#include "platform/ui/ui.h"

namespace pitlane::audio_testing {

class AudioWorld {
 public:
  AudioWorld() {
    platform::Log::SetQuiet(true);
    platform::Log::ClearCaptured();
    app::RegisterGameTypes(engine.types());
    EXPECT_TRUE(engine.scenes().SetContentRoot(PITLANE_SOURCE_DIR "/content").ok());
    scene = &engine.CreateScene("Options");
  }

  // A toggle that counts its change notifications.
  platform::Toggle* MakeToggle(bool on) {
    auto* toggle = scene->CreateObject("Toggle_Sound")->AddComponent<platform::Toggle>();
    toggle->SetIsOnWithoutNotify(on);
    toggle->valueChangedListeners.Add(nullptr, [this](bool) { ++toggleNotifications; });
    return toggle;
  }
  platform::Slider* MakeSlider() {
    return scene->CreateObject("Slider_Volume")->AddComponent<platform::Slider>();
  }

  float master() { return engine.audio().masterVolume(); }
  platform::SettingsStore& settings() { return engine.settings(); }

  // Frames of `seconds` each.
  void Frames(int frames, float seconds = 1.0f / 60.0f) {
    for (int i = 0; i < frames; ++i) engine.RunFrame(seconds);
  }

  platform::Engine engine;
  platform::Scene* scene = nullptr;
  int toggleNotifications = 0;
};

}  // namespace pitlane::audio_testing
