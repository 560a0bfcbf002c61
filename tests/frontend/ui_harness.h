#pragma once

// Builds small menu scenes in code and feeds them input frame by frame, for the front-end and
// input tests.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frontend/menu_manager.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/engine.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"

namespace pitlane::harness {

// Applies queued changes during the next frame's input poll, so went-down flags survive into
// that frame.
class QueuedInput final : public platform::InputBackend {
 public:
  void Poll(platform::Input& input, int, double) override {
    std::vector<std::function<void(platform::Input&)>> steps = std::move(next_);
    next_.clear();
    for (auto& step : steps) step(input);
  }
  void Next(std::function<void(platform::Input&)> step) { next_.push_back(std::move(step)); }

 private:
  std::vector<std::function<void(platform::Input&)>> next_;
};

// Counts the operations wired to it.
class Counter final : public platform::Component {
  PITLANE_TYPE(Counter)

 public:
  int count = 0;
  void Fields(platform::FieldVisitor& v) override { v("count", count); }
  void Methods(platform::MethodVisitor& m) override { m("Count", &Counter::Count); }
  void Count() { ++count; }
};

// An engine with one scene, scripted input and helpers to lay out pages and buttons.
class MenuWorld {
 public:
  MenuWorld() {
    platform::Log::SetQuiet(true);
    platform::Log::ClearCaptured();
    auto backend = std::make_unique<QueuedInput>();
    queue_ = backend.get();
    engine.SetInputBackend(std::move(backend));
    scene = &engine.CreateScene("Race");
    counter = scene->CreateObject("Counter")->AddComponent<Counter>();
  }
  ~MenuWorld() { platform::Log::SetQuiet(false); }

  void Frame(int count = 1) {
    for (int i = 0; i < count; ++i) engine.RunFrame(1.0f / 60.0f);
  }
  void Queue(std::function<void(platform::Input&)> step) { queue_->Next(std::move(step)); }
  void Key(platform::KeyCode code, bool down) {
    Queue([=](platform::Input& input) { input.SetKey(code, down); });
  }
  // Down in one frame, up in the next.
  void Tap(platform::KeyCode code) {
    Key(code, true);
    Frame();
    Key(code, false);
    Frame();
  }
  void Pads(std::vector<std::string> names) {
    Queue([names](platform::Input& input) { input.SetGamepads(names); });
  }
  void Touch(platform::Input::PointerEvent::Kind kind, platform::Vec2 position, int id = 1) {
    Queue([=](platform::Input& input) { input.AddPointerEvent({kind, id, position}); });
  }

  // "Canvas_MainMenu" with a Canvas, a Menu_Manager and `pageCount` pages "Page_<n>" (full
  // screen, each with a CanvasGroup); only page `shown` is active.
  platform::GameObject* MakeCanvas(int pageCount, int shown) {
    canvas = scene->CreateObject("Canvas_MainMenu");
    canvas->AddComponent<platform::Canvas>();
    menu = canvas->AddComponent<Menu_Manager>();
    for (int i = 0; i < pageCount; ++i) {
      platform::GameObject* page = scene->CreateObject("Page_" + std::to_string(i), canvas);
      auto* placement = page->AddComponent<platform::RectTransform>();
      placement->anchorMin = {0.0f, 0.0f};
      placement->anchorMax = {1.0f, 1.0f};
      placement->sizeDelta = {0.0f, 0.0f};
      auto* group = page->AddComponent<platform::CanvasGroup>();
      menu->List_GroupCanvas.emplace_back(group);
      pages.push_back(page);
      page->SetActive(i == shown);
    }
    return canvas;
  }

  // A 100 x 40 button centred at `center`, counting its clicks on `counter`.
  platform::Button* MakeButton(const std::string& name, platform::GameObject* parent,
                               platform::Vec2 center = {640.0f, 360.0f}) {
    platform::GameObject* object = scene->CreateObject(name, parent);
    auto* placement = object->AddComponent<platform::RectTransform>();
    placement->anchorMin = placement->anchorMax = {0.0f, 0.0f};
    placement->anchoredPosition = center;
    placement->sizeDelta = {100.0f, 40.0f};
    auto* button = object->AddComponent<platform::Button>();
    platform::PersistentCall call;
    call.target.Reset(counter);
    call.method = "Count";
    button->onClick.calls.push_back(std::move(call));
    return button;
  }

  platform::EventSystem* MakeEventSystem() {
    focus = scene->CreateObject("EventSystem")->AddComponent<platform::EventSystem>();
    return focus;
  }

  bool Shown(int page) const { return pages.at(static_cast<std::size_t>(page))->activeSelf(); }

  platform::Engine engine;
  platform::Scene* scene = nullptr;
  Counter* counter = nullptr;
  platform::GameObject* canvas = nullptr;
  Menu_Manager* menu = nullptr;
  std::vector<platform::GameObject*> pages;
  platform::EventSystem* focus = nullptr;

 private:
  QueuedInput* queue_ = nullptr;
};

}  // namespace pitlane::harness
