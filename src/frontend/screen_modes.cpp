#include "frontend/screen_modes.h"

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

}  // namespace pitlane
