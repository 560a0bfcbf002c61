#pragma once

// The whole game from the boot scene in the test's own process, on a fresh scratch store,
// driven by scripted keys, pad axes and pointers through the engine's input layer, frame by
// frame, with races started from the menu kept short (laps) and optionally driven by the
// computer (autopilot).

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/flow_driver.h"
#include "app/game_run.h"
#include "frontend/menu_manager.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/scene_manager.h"
#include "platform/settings.h"
#include "platform/ui.h"
#include "scene_paths.h"

namespace pitlane::e2e {

// Input changes queued for the next frame's poll, so their went-down flags belong to it; real
// devices (SDL's virtual pads) first when given.
class ScriptedSteps final : public platform::InputBackend {
 public:
  std::unique_ptr<platform::InputBackend> devices;

  void Poll(platform::Input& input, int frame, double time) override {
    if (devices) devices->Poll(input, frame, time);
    std::vector<std::function<void(platform::Input&)>> steps = std::move(next_);
    next_.clear();
    for (auto& step : steps) step(input);
  }
  void Next(std::function<void(platform::Input&)> step) { next_.push_back(std::move(step)); }

 private:
  std::vector<std::function<void(platform::Input&)>> next_;
};

class MenuSession {
 public:
  static constexpr float kFrame = 1.0f / 60.0f;

  explicit MenuSession(bool autopilot = true) {
    platform::Log::SetQuiet(true);
    platform::Log::ClearCaptured();
    run_.content = std::filesystem::path(PITLANE_SOURCE_DIR) / "content";
    run_.scratchSettings = true;
    auto made = app::MakeGameEngine(run_);
    EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error().message);
    engine = std::move(*made);
    auto steps = std::make_unique<ScriptedSteps>();
    steps_ = steps.get();
    engine->SetInputBackend(std::move(steps));
    flow.laps = 1;
    flow.autopilot = autopilot;
  }
  ~MenuSession() {
    engine.reset();
    platform::Log::SetQuiet(false);
  }

  void Boot() {
    auto scene = engine->scenes().LoadNow("Boot");
    ASSERT_TRUE(scene.ok()) << scene.error().message;
  }
  void Frame(int count = 1) {
    for (int i = 0; i < count; ++i) {
      engine->RunFrame(kFrame);
      flow.AfterFrame(*engine);
      ASSERT_FALSE(engine->scenes().hadError()) << engine->scenes().lastError();
    }
  }
  // Frames until `done` holds; false after `seconds` of game time.
  bool RunUntil(const std::function<bool()>& done, double seconds) {
    const double end = engine->time().time + seconds;
    while (engine->time().time < end) {
      Frame();
      if (done()) return true;
    }
    return false;
  }

  void Queue(std::function<void(platform::Input&)> step) { steps_->Next(std::move(step)); }
  // Down for one frame, then up; a few frames follow for what it set off.
  void Tap(platform::KeyCode key, int settle = 3) {
    Queue([key](platform::Input& input) { input.SetKey(key, true); });
    Frame();
    Queue([key](platform::Input& input) { input.SetKey(key, false); });
    Frame(settle);
  }
  void Tap(std::string_view name, int settle = 3) { Tap(platform::KeyCodeFromName(name), settle); }
  void Axis(const std::string& name, float value, int frames = 3) {
    Queue([name, value](platform::Input& input) { input.SetAxis(name, value); });
    Frame(frames);
  }
  void Pads(std::vector<std::string> names) {
    Queue([names](platform::Input& input) { input.SetGamepads(names); });
    Frame();
  }
  // A mouse click at a control's centre (pixels of the default 1280x720 canvas).
  void Click(const platform::GameObject& control) {
    const auto* rect = control.GetComponent<platform::RectTransform>();
    const platform::Vec2 at = rect ? rect->rect().center() : platform::Vec2(0.0f);
    using Kind = platform::Input::PointerEvent::Kind;
    Queue([at](platform::Input& input) { input.AddPointerEvent({Kind::Down, 0, at}); });
    Frame();
    Queue([at](platform::Input& input) { input.AddPointerEvent({Kind::Up, 0, at}); });
    Frame(2);
  }

  std::string SceneName() const {
    return engine->activeScene() ? engine->activeScene()->name() : std::string();
  }
  // Real devices polled before the scripted steps of each frame.
  void UseDevices(std::unique_ptr<platform::InputBackend> devices) {
    steps_->devices = std::move(devices);
  }

  Menu_Manager* Pages() const {
    platform::GameObject* canvas = engine->Find("Canvas_MainMenu");
    return canvas ? canvas->GetComponent<Menu_Manager>() : nullptr;
  }
  int Page() const { return Pages() ? Pages()->CurrentPage : -1; }
  platform::EventSystem* Focus() const {
    return engine->activeScene() ? platform::EventSystem::InScene(*engine->activeScene()) : nullptr;
  }
  std::string Focused() const {
    const platform::EventSystem* focus = Focus();
    const platform::GameObject* selected = focus ? focus->currentSelectedGameObject() : nullptr;
    return selected ? selected->name() : std::string();
  }
  platform::GameObject* At(const std::string& path) const { return ObjectAt(*engine, path); }
  std::string TextAt(const std::string& path) const { return e2e::TextAt(*engine, path); }
  // Gives the focus to a control of the screen shown, as the arrows would, and presses it.
  void Press(const std::string& path) {
    platform::GameObject* control = At(path);
    ASSERT_NE(control, nullptr) << path;
    Focus()->SetSelectedGameObject(control);
    Tap(platform::KeyCode::Return);
  }
  platform::SettingsStore& settings() { return engine->settings(); }

  // From the boot page to the hub.
  void ToHub() {
    Boot();
    ASSERT_TRUE(RunUntil([this] { return SceneName() == "Menu" && Page() == 0; }, 5.0));
    Frame(2);
  }
  // From a race's grid to its result page `page`.
  bool RaceToPage(int page) {
    return RunUntil([this, page] { return SceneName() != "Menu" && Page() == page; }, 240.0);
  }
  bool BackInTheMenu() {
    return RunUntil(
        [this] {
          return SceneName() == "Menu" && !engine->settings().GetInt("WeAreOnTrack") &&
                 Page() != 10;
        },
        20.0);
  }

  std::unique_ptr<platform::Engine> engine;
  app::FlowDriver flow;

 private:
  app::RunOptions run_;
  ScriptedSteps* steps_ = nullptr;
};

}  // namespace pitlane::e2e
