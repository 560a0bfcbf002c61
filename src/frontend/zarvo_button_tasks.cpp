/*
 * Ties a button's pointer and focus events to three shared markers. Start subscribes to the
 * control on the same object; entering or gaining focus leads to Show, leaving or losing focus to
 * Hide.
 */
#include "frontend/zarvo_button_tasks.h"

namespace pitlane {

void Zarvo_ButtonTasks::Fields(platform::FieldVisitor& v) {
  v("objArrow_01", objArrow_01);
  v("objArrow_02", objArrow_02);
  v("objArrow_03", objArrow_03);
  v("slotNumber", slotNumber);
}

void Zarvo_ButtonTasks::Start() {
  auto* control = GetComponent<platform::Selectable>();
  // With no control on the object nothing is subscribed and the markers stay as they are.
  if (control == nullptr) return;
  control->pointerEnterListeners.Add(
      this, [this](const platform::PointerEventData& d) { OnPointerEnter(d); });
  control->pointerExitListeners.Add(
      this, [this](const platform::PointerEventData& d) { OnPointerExit(d); });
  control->selectListeners.Add(this, [this] { OnSelect(); });
  control->deselectListeners.Add(this, [this] { OnDeselect(); });
  // The focus may have arrived before this listened.
  if (control->hasSelection()) Show();
}

void Zarvo_ButtonTasks::Show() {
  // Without this check a slot of 3 would match no marker and the loop would hide all three.
  if (slotNumber < 0 || slotNumber > 2) return;
  const platform::Ref<platform::GameObject>* markers[] = {&objArrow_01, &objArrow_02, &objArrow_03};
  // Slot 1 turns the markers off, on, off in order; unset markers are skipped.
  for (int i = 0; i < 3; ++i)
    if (*markers[i]) (*markers[i])->SetActive(i == slotNumber);
}

void Zarvo_ButtonTasks::Hide() {
  // The same range as in Show, so a button without a slot leaves the others' markers alone.
  if (slotNumber < 0 || slotNumber > 2) return;
  for (const auto* marker : {&objArrow_01, &objArrow_02, &objArrow_03})
    if (*marker) (*marker)->SetActive(false);
}

void Zarvo_ButtonTasks::OnPointerEnter(const platform::PointerEventData&) {
  Show();
}
void Zarvo_ButtonTasks::OnSelect() {
  Show();
}
void Zarvo_ButtonTasks::OnPointerExit(const platform::PointerEventData&) {
  Hide();
}
void Zarvo_ButtonTasks::OnDeselect() {
  Hide();
}

}  // namespace pitlane
