#pragma once

#include <string>

namespace pitlane::platform {
class Button;
}

namespace pitlane {

// Rewires which button keyboard and pad navigation reach from a button. Holds no state.
class Zarvo_ChangeButtonNavigation {
 public:
  // Replaces the neighbour of `btn_01` in `whichDirection` ("Left", "Right", "Up" or "Down",
  // exactly) with `btn_02_NewNavigation`, keeping the navigation mode and the other three
  // neighbours. Any other direction text, or no `btn_01`, changes nothing.
  void Zarvo_NewButtonNavigation(platform::Button* btn_01, platform::Button* btn_02_NewNavigation,
                                 const std::string& whichDirection);
};

}  // namespace pitlane
