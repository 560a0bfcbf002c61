/*
 * Drives the quality and resolution controls of the options page on top of the process-wide
 * ScreenModes. Start brings the controls in line with the current mode, ChooseResolution only
 * moves currentResolution and its label, and ValidateResolution makes that entry the current mode,
 * stores it and applies it. Quality and full screen take effect in the call that chooses them.
 */
#include "frontend/quality_selector.h"

#include "platform/engine.h"
#include "platform/settings.h"

namespace pitlane {

void QualitySelector::Fields(platform::FieldVisitor& v) {
  v("currentResolution", currentResolution);
  v("txt_Resolution", txt_Resolution);
  v("l_QualityButtons", l_QualityButtons);
  v("l_QualityCheckmarks", l_QualityCheckmarks);
  v("LastHeightResolution", LastHeightResolution);
  v("LastWidthResolution", LastWidthResolution);
  v("toggleFullscreen", toggleFullscreen);
}

void QualitySelector::Methods(platform::MethodVisitor& m) {
  m("ChooseQualitySettings", &QualitySelector::ChooseQualitySettings);
  m("InitQualitySettingsOnScreen", &QualitySelector::InitQualitySettingsOnScreen);
  m("ChooseResolution", &QualitySelector::ChooseResolution);
  m("ValidateResolution", &QualitySelector::ValidateResolution);
  m("ChooseFullscreen", &QualitySelector::ChooseFullscreen);
}

void QualitySelector::Start() {
  ScreenModes& screen = ScreenModes::Current();
  // With no window to ask (headless, tests), the stored choice is what a window would show.
  if (!screen.applyMode) screen.fullscreen = engine().settings().GetInt("Fullscreen") == 1;
  if (toggleFullscreen) toggleFullscreen->SetIsOnWithoutNotify(screen.fullscreen);
  if (txt_Resolution) txt_Resolution->text = ScreenModeText(screen.current);
  // Entry 0 stands in when the current mode is not in the list, while the label still shows the
  // real mode.
  currentResolution = 0;
  for (std::size_t i = 0; i < screen.supported.size(); ++i)
    if (screen.supported[i] == screen.current) currentResolution = static_cast<int>(i);
  InitQualitySettingsOnScreen();
}

void QualitySelector::InitQualitySettingsOnScreen() {
  const int level = engine().qualityLevel();
  for (std::size_t i = 0; i < l_QualityCheckmarks.size(); ++i)
    if (l_QualityCheckmarks[i]) l_QualityCheckmarks[i]->SetActive(static_cast<int>(i) == level);
}

// An out-of-range level changes nothing. The level is read back from the engine after setting it,
// so the store, the applier and the checkmarks all use the one the engine holds.
void QualitySelector::ChooseQualitySettings(int quality) {
  ScreenModes& screen = ScreenModes::Current();
  if (quality < 0 || quality >= screen.qualityLevels) return;
  engine().SetQualityLevel(quality);
  const int level = engine().qualityLevel();
  engine().settings().SetInt("QualityLevel", level);
  if (screen.applyQuality) screen.applyQuality(level);
  InitQualitySettingsOnScreen();
}

// Needs currentResolution to be a valid index into Modes(); ChooseResolution wraps it before each
// call.
void QualitySelector::ShowEntry() {
  if (txt_Resolution)
    txt_Resolution->text = ScreenModeText(Modes()[static_cast<std::size_t>(currentResolution)]);
}

void QualitySelector::ChooseResolution(int value) {
  const std::vector<ScreenMode>& modes = Modes();
  if (modes.empty()) return;
  const int count = static_cast<int>(modes.size());
  if (currentResolution < 0 || currentResolution >= count) currentResolution = 0;
  const ScreenMode start = modes[static_cast<std::size_t>(currentResolution)];
  LastWidthResolution = start.width;
  LastHeightResolution = start.height;
  // At most one lap of the list: with no entry differing in both, the step ends where it began.
  for (int steps = 0; steps < count; ++steps) {
    // The first pass always steps, because the entry still equals the starting one. From 1280x720
    // in the default list, +1 reaches 1600x900 and stops; -1 gives index -1, which wraps to 2,
    // 1920x1080.
    const ScreenMode& at = modes[static_cast<std::size_t>(currentResolution)];
    if (at.width != LastWidthResolution && at.height != LastHeightResolution) break;
    currentResolution += value;
    currentResolution = currentResolution < 0 ? count - 1 : currentResolution % count;
    ShowEntry();
  }
}

// Always goes to full screen; the toggle catches up in the next Update. An empty list or an index
// out of range leaves everything as it was.
void QualitySelector::ValidateResolution() {
  const std::vector<ScreenMode>& modes = Modes();
  if (currentResolution < 0 || currentResolution >= static_cast<int>(modes.size())) return;
  ScreenModes& screen = ScreenModes::Current();
  screen.current = modes[static_cast<std::size_t>(currentResolution)];
  screen.fullscreen = true;
  platform::SettingsStore& settings = engine().settings();
  settings.SetInt("ScreenWidth", screen.current.width);
  settings.SetInt("ScreenHeight", screen.current.height);
  settings.SetInt("Fullscreen", 1);
  if (screen.applyMode) screen.applyMode(screen.current, true);
}

void QualitySelector::ChooseFullscreen(bool on) {
  ScreenModes::Current().SetFullscreen(engine().settings(), on);
}

void QualitySelector::Update() {
  const bool fullscreen = ScreenModes::Current().fullscreen;
  // Set without notifying, so that showing the state does not itself count as a new choice.
  if (toggleFullscreen && toggleFullscreen->isOn() != fullscreen)
    toggleFullscreen->SetIsOnWithoutNotify(fullscreen);
}

}  // namespace pitlane
