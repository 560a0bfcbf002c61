#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/core/routine.h"
#include "platform/scene/fields.h"

namespace pitlane {

// Button handlers that load a scene by name or build index, reload the running scene or go back
// to the menu. A scene outside the build list is not loaded: the button logs why and the page
// stays. Once a load has started, further presses (a key and a pad in one frame) do nothing.
class LoadAScene final : public platform::Component {
  PITLANE_TYPE(LoadAScene)

 public:
  static constexpr std::string_view kMenuScene = "Menu";

  void Methods(platform::MethodVisitor& m) override;

  void LoadASceneWithThisNumber(int value);
  void Zarvo_LoadAScene(const std::string& scenName);
  void ReloadAScene();
  // Shows page `loadingScreen` on "Canvas_MainMenu" while the menu scene loads.
  void Zarvo_LoadMenuScene(int loadingScreen);

  platform::Routine E_Load_LCD(std::string value);
  platform::Routine E_Load_LCD_With_Int(int value);

  // A load was started (it replaces this scene): further presses start nothing.
  bool Loading() const;

 private:
  bool loading_ = false;
};

}  // namespace pitlane
