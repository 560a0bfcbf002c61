/*
 * Handles a press of the on-screen pause button: page and focus change first, then PauseManager is
 * told to pause. A missing canvas skips the page and the focus but not the pause.
 */
#include "race/pause_mobile.h"

#include "frontend/menu_manager.h"
#include "platform/engine.h"
#include "race/pause_manager.h"

namespace pitlane::Zarvo {

using platform::GameObject;

void PauseMobile::Fields(platform::FieldVisitor& v) {
  v("canvas_MainMenu", canvas_MainMenu);
  v("eventSystem", eventSystem);
}

void PauseMobile::Methods(platform::MethodVisitor& m) {
  m("DisplayUIPauseMenu", &PauseMobile::DisplayUIPauseMenu);
}

void PauseMobile::DisplayUIPauseMenu() {
  // Looked up at each press; a missing object sets the reference to null, so none from an earlier
  // press is used.
  GameObject* focusHolder = engine().Find("EventSystem");
  eventSystem =
      focusHolder != nullptr ? focusHolder->GetComponent<platform::EventSystem>() : nullptr;
  if (canvas_MainMenu) {
    // PauseManager::Update never stores this page, so switching before the pause keeps the page to
    // return to.
    canvas_MainMenu->GoToOtherPageWithHisNumber(PauseManager::kPausePage);
    if (GameObject* first = engine().Find("btn_Sound"); first != nullptr && eventSystem) {
      eventSystem->SetSelectedGameObject(first);
      eventSystem->currentInputModule().submitButton = "Submit";
    }
  }
  if (GameObject* holder = engine().Find("PauseManager"))
    if (auto* pause = holder->GetComponent<PauseManager>()) pause->PauseGame();
}

}  // namespace pitlane::Zarvo
