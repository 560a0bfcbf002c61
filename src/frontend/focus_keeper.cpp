/*
 * Watches the EventSystem on its own object every frame and remembers the last focused control
 * that could take input. Once the focus is unusable, a key, pad or stick input puts it back on
 * that control, or else on a button of the current page.
 */
#include "frontend/focus_keeper.h"

#include "frontend/menu_manager.h"
#include "platform/engine.h"

namespace pitlane {

namespace {

bool Usable(const platform::GameObject* object) {
  if (object == nullptr) return false;
  const auto* control = object->GetComponent<platform::Selectable>();
  return control != nullptr && control->ReceivesInput();
}

}  // namespace

void FocusKeeper::Update() {
  auto* focus = GetComponent<platform::EventSystem>();
  if (focus == nullptr) return;
  platform::GameObject* current = focus->currentSelectedGameObject();
  if (Usable(current)) {
    last_ = current;
    return;
  }
  if (!input().AnyKeyDown() && input().GetAxis("Horizontal") == 0.0f &&
      input().GetAxis("Vertical") == 0.0f)
    return;
  // A click is the mouse's own business: only keys, pads and sticks bring the focus back.
  if (input().GetKeyDown(platform::KeyCode::Mouse0)) return;
  // Tested again, since the remembered control may have stopped taking input after it was stored.
  if (Usable(last_.get())) {
    focus->SetSelectedGameObject(last_.get());
    return;
  }
  const platform::CanvasGroup* page = pages ? pages->PageAt(pages->CurrentPage) : nullptr;
  if (page == nullptr) return;
  // Buttons without navigation are passed over; if none fits, the focus stays as it is and the
  // next input tries again.
  for (platform::Button* button : page->gameObject().GetComponentsInChildren<platform::Button>())
    if (button->ReceivesInput() && button->navigation().Mode() != platform::NavigationMode::None) {
      focus->SetSelectedGameObject(&button->gameObject());
      return;
    }
}

}  // namespace pitlane
