#pragma once

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/routine.h"
#include "platform/scene/fields.h"
#include "platform/ui/ui.h"

namespace pitlane {

// The page switcher on each scene's "Canvas_MainMenu": the scene's interface is a list of
// numbered pages (page groups) of which one is shown at a time. A page's number is its index
// in `List_GroupCanvas`. Menu scene: 0 hub, 2 the Arcade/Time Trial selection a race returns
// to, 10 loading, 11 championship. Race scene: 0 pause, 5 in race, 6 Arcade result, 7 set-up,
// 9 Time Trial name entry, 10 finish, 12 Championship result, 15 online pause.
//
// The switch is immediate: the old page is hidden (not interactable, lets the pointer through,
// transparent, deactivated) and the new one shown (activated, receives the pointer, opaque,
// interactable) within the call. A switch asked for while one is being applied (say, by a
// component waking on the new page) is dropped.
//
// The advertising alert is the child "AlertPopup" of this object (active or not): it is
// activated and its first Text shows the message.
class Menu_Manager final : public platform::Component {
  PITLANE_TYPE(Menu_Manager)

 public:
  static constexpr std::string_view kAlertPopupName = "AlertPopup";
  static constexpr std::string_view kVideoUnavailable =
      "Video Unavailable. Please Check your Internet Connection ";

  std::vector<platform::Ref<platform::CanvasGroup>> List_GroupCanvas;
  int CurrentPage = 0;
  // True while a page switch is being applied.
  bool b_Coutine = false;

  void Fields(platform::FieldVisitor& v) override;
  void Methods(platform::MethodVisitor& m) override;
  // Takes the first active page as the current one (keeps CurrentPage when none is active).
  void Start() override;

  // Shows page `newCanvasNumber`. A number outside the page list, or a page whose group is
  // gone, is an authoring error: it is logged with the number and the scene, and the page
  // shown stays.
  void GoToOtherPageWithHisNumber(int newCanvasNumber);
  // Shows the page of `newCanvas` (menu buttons call this one). CurrentPage becomes the first
  // index holding it; a group outside the list is still shown while CurrentPage keeps its
  // value.
  void GoToOtherPage(platform::CanvasGroup* newCanvas);
  // The page switch from `G_canvas_01` to `G_canvas_02` (either may be null: nothing to hide
  // or show). All its work is done in its first step; it then waits one frame and ends.
  platform::Routine MoveToPosition(platform::CanvasGroup* G_canvas_01,
                                   platform::CanvasGroup* G_canvas_02);
  // Button handler: shows a rewarded video when one is ready, else the alert. No reward is
  // granted either way.
  void skipLevelClicked();
  // Shows the alert popup with `message` (logged when the canvas has no popup).
  void ShowAlert(const std::string& message);
  // Hides the alert popup (its OK button calls this).
  void HideAlert();
  // The group of page `index`; null outside the list.
  platform::CanvasGroup* PageAt(int index) const;

 private:
  void SwitchTo(platform::CanvasGroup* target);
  platform::Ref<platform::GameObject> focusBeforeAlert_;
};

}  // namespace pitlane
