/*
 * Changes one neighbour of a button by editing a copy of its navigation and setting the whole copy
 * back, which carries the other settings over unchanged.
 */
#include "frontend/zarvo_change_button_navigation.h"

#include "platform/ui/ui.h"

namespace pitlane {

void Zarvo_ChangeButtonNavigation::Zarvo_NewButtonNavigation(platform::Button* btn_01,
                                                             platform::Button* btn_02_NewNavigation,
                                                             const std::string& whichDirection) {
  if (btn_01 == nullptr) return;
  platform::Navigation navigation = btn_01->navigation();
  // The match is exact, case included. A null target is stored like any other and leaves that
  // direction without a chosen neighbour.
  if (whichDirection == "Left")
    navigation.selectOnLeft = btn_02_NewNavigation;
  else if (whichDirection == "Right")
    navigation.selectOnRight = btn_02_NewNavigation;
  else if (whichDirection == "Up")
    navigation.selectOnUp = btn_02_NewNavigation;
  else if (whichDirection == "Down")
    navigation.selectOnDown = btn_02_NewNavigation;
  btn_01->SetNavigation(navigation);
}

}  // namespace pitlane
