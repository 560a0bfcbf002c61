/*
 * Holds the process-wide screen state, applies and stores a full screen change, and works out the
 * size and mode a window opens with.
 */
#include "frontend/screen_modes.h"

#include <algorithm>

#include "platform/settings.h"

namespace pitlane {

std::string ScreenModeText(const ScreenMode& mode) {
  return std::to_string(mode.width) + "x" + std::to_string(mode.height);
}

ScreenModes& ScreenModes::Current() {
  static ScreenModes modes;
  return modes;
}

void ScreenModes::Reset() {
  Current() = ScreenModes{};
}

void ScreenModes::SetFullscreen(platform::SettingsStore& settings, bool on) {
  fullscreen = on;
  settings.SetInt("Fullscreen", on ? 1 : 0);
  if (applyMode) applyMode(current, on);
}

StartScreen ScreenAtStart(const platform::SettingsStore& settings, ScreenMode asked, bool sizeGiven,
                          bool fullscreenAsked) {
  StartScreen start;
  start.size = asked;
  start.fullscreen = fullscreenAsked;
  // A size from the command line also shuts out the stored full screen flag; only the asked one
  // counts then.
  if (sizeGiven) return start;
  const int width = settings.GetInt("ScreenWidth");
  const int height = settings.GetInt("ScreenHeight");
  // Both sides must pass, or the stored size is dropped whole: a stored 1920x200 leaves the asked
  // size in place.
  if (width >= 320 && height >= 240) {
    start.size = {std::min(width, 16384), std::min(height, 16384)};
    start.storedSize = true;
  }
  start.fullscreen = start.fullscreen || settings.GetInt("Fullscreen") == 1;
  return start;
}

}  // namespace pitlane
