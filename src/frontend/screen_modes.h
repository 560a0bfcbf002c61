#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pitlane {

struct ScreenMode {
  int width = 0;
  int height = 0;
  friend bool operator==(const ScreenMode&, const ScreenMode&) = default;
};

// "1920x1080".
std::string ScreenModeText(const ScreenMode& mode);

// What the screen offers the options page, and how a choice is applied. One per process: the
// windowed front door fills it from the display and sets the appliers; headless runs and tests
// see the fixed list below and apply nothing but the stored choice.
struct ScreenModes {
  std::vector<ScreenMode> supported{{1280, 720}, {1600, 900}, {1920, 1080}};
  ScreenMode current{1280, 720};
  bool fullscreen = false;
  // The quality levels the options page offers, 0 (fastest) to levels - 1 (finest); the engine
  // holds the one in use.
  int qualityLevels = 3;
  std::function<void(const ScreenMode&, bool fullscreen)> applyMode;
  std::function<void(int level)> applyQuality;

  static ScreenModes& Current();
  // Back to the fixed list, with no appliers (tests).
  static void Reset();
};

}  // namespace pitlane
