#pragma once

#include <vector>

#include "frontend/screen_modes.h"
#include "platform/component.h"
#include "platform/fields.h"
#include "platform/ui.h"

namespace pitlane {

// The options page's graphics quality and screen resolution. Quality applies at once and shows
// a checkmark on the chosen level; a resolution step moves to the next supported entry whose
// width and height both differ from the entry it started from (with none such, it ends where it
// started), and nothing changes on screen until ValidateResolution. The choices are stored
// ("QualityLevel", "ScreenWidth", "ScreenHeight", "Fullscreen") for the next start.
class QualitySelector final : public platform::Component {
  PITLANE_TYPE(QualitySelector)

 public:
  int currentResolution = 0;
  platform::Ref<platform::Text> txt_Resolution;
  std::vector<platform::Ref<platform::Button>> l_QualityButtons;
  std::vector<platform::Ref<platform::GameObject>> l_QualityCheckmarks;
  int LastHeightResolution = 0;
  int LastWidthResolution = 0;
  // The options page's full screen toggle: it shows the window's state, whoever changed it
  // (the toggle itself, Apply, F11).
  platform::Ref<platform::Toggle> toggleFullscreen;

  void Fields(platform::FieldVisitor& v) override;
  void Methods(platform::MethodVisitor& m) override;
  void Start() override;
  void Update() override;

  void ChooseQualitySettings(int quality);
  void InitQualitySettingsOnScreen();
  // `value`: +1 or -1.
  void ChooseResolution(int value);
  void ValidateResolution();
  // The fullscreen toggle: applies at once at the chosen size and stores it.
  void ChooseFullscreen(bool on);

 private:
  const std::vector<ScreenMode>& Modes() const { return ScreenModes::Current().supported; }
  void ShowEntry();
};

}  // namespace pitlane
