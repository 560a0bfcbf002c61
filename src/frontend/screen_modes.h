#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pitlane::platform {
class SettingsStore;
}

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

  // Full screen on or off, as the options page's toggle and F11 both ask: applied at once at
  // the chosen size (`current`) and stored as "Fullscreen" (1 or 0) for the next start.
  void SetFullscreen(platform::SettingsStore& settings, bool on);
};

// The window a start opens with, from the command line's choice and the options page's stored
// one ("ScreenWidth"/"ScreenHeight", "Fullscreen"): a size given on the command line wins, as
// does --fullscreen; otherwise the stored size (when it is one a screen can have) and the stored
// full screen, each on its own.
struct StartScreen {
  ScreenMode size;
  bool fullscreen = false;
  bool storedSize = false;
};
StartScreen ScreenAtStart(const platform::SettingsStore& settings, ScreenMode asked, bool sizeGiven,
                          bool fullscreenAsked);

}  // namespace pitlane
