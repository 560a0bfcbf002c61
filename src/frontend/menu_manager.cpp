/*
 * Shows one page of a numbered list at a time and runs the alert popup with its focus. Both ways
 * of asking for a page refuse while b_Coutine is set, reject a missing target with a warning, and
 * meet in SwitchTo, which updates CurrentPage and starts MoveToPosition to do the hiding and
 * showing. The alert lies outside the page list: ShowAlert remembers the control that had the
 * focus and HideAlert hands it back.
 */
#include "frontend/menu_manager.h"

#include "platform/ads.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene.h"

namespace pitlane {

using platform::CanvasGroup;

void Menu_Manager::Fields(platform::FieldVisitor& v) {
  v("List_GroupCanvas", List_GroupCanvas);
  v("CurrentPage", CurrentPage);
  v("b_Coutine", b_Coutine);
}

void Menu_Manager::Methods(platform::MethodVisitor& m) {
  m("GoToOtherPageWithHisNumber", &Menu_Manager::GoToOtherPageWithHisNumber);
  m("GoToOtherPage", &Menu_Manager::GoToOtherPage);
  m("skipLevelClicked", &Menu_Manager::skipLevelClicked);
  m("HideAlert", &Menu_Manager::HideAlert);
}

// A page under an inactive parent does not count as active. When several are active the lowest
// index wins, and the others are not hidden here.
void Menu_Manager::Start() {
  for (std::size_t i = 0; i < List_GroupCanvas.size(); ++i) {
    const CanvasGroup* page = List_GroupCanvas[i].get();
    if (page != nullptr && page->gameObject().activeInHierarchy()) {
      CurrentPage = static_cast<int>(i);
      return;
    }
  }
}

// Null has two meanings, an index outside the list or an entry without a group.
// GoToOtherPageWithHisNumber tells them apart for its warning.
CanvasGroup* Menu_Manager::PageAt(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= List_GroupCanvas.size()) return nullptr;
  return List_GroupCanvas[static_cast<std::size_t>(index)].get();
}

void Menu_Manager::GoToOtherPageWithHisNumber(int newCanvasNumber) {
  if (b_Coutine) return;
  CanvasGroup* target = PageAt(newCanvasNumber);
  if (target == nullptr) {
    // In a list of 12 pages, number 12 is reported as no such page, while number 3 with an empty
    // entry is reported as having no page group.
    const bool inList =
        newCanvasNumber >= 0 && static_cast<std::size_t>(newCanvasNumber) < List_GroupCanvas.size();
    platform::Log::Warning("Zarvo Creator : Menu_Manager on \"" + gameObject().Path() +
                           "\" in scene \"" + scene().name() + "\": " +
                           (inList
                                ? "page " + std::to_string(newCanvasNumber) + " has no page group"
                                : "there is no page " + std::to_string(newCanvasNumber) +
                                      " (List_GroupCanvas has " +
                                      std::to_string(List_GroupCanvas.size()) + " pages)") +
                           "; page " + std::to_string(CurrentPage) + " stays shown");
    return;
  }
  SwitchTo(target);
}

void Menu_Manager::GoToOtherPage(CanvasGroup* newCanvas) {
  if (b_Coutine) return;
  if (newCanvas == nullptr) {
    platform::Log::Warning("Zarvo Creator : Menu_Manager on \"" + gameObject().Path() +
                           "\" in scene \"" + scene().name() +
                           "\": GoToOtherPage was given no page group; page " +
                           std::to_string(CurrentPage) + " stays shown");
    return;
  }
  SwitchTo(newCanvas);
}

void Menu_Manager::SwitchTo(CanvasGroup* target) {
  // Created before CurrentPage changes, because the page to hide is looked up from it. Going from
  // 0 to 2, the routine receives groups 0 and 2; after the loop below it would receive group 2
  // twice and leave page 0 showing.
  platform::Routine routine = MoveToPosition(PageAt(CurrentPage), target);
  // A group listed twice resolves to its first index.
  for (std::size_t i = 0; i < List_GroupCanvas.size(); ++i)
    if (List_GroupCanvas[i].get() == target) {
      CurrentPage = static_cast<int>(i);
      break;
    }
  // Started after CurrentPage is updated, so a component that wakes on the new page already reads
  // the new number.
  StartRoutine("MoveToPosition", std::move(routine));
}

platform::Routine Menu_Manager::MoveToPosition(CanvasGroup* G_canvas_01, CanvasGroup* G_canvas_02) {
  b_Coutine = true;
  // Hiding comes before showing, so a switch to the page already shown ends with it visible; the
  // reverse order would leave it hidden.
  if (G_canvas_01 != nullptr) {
    G_canvas_01->interactable = false;
    G_canvas_01->blocksRaycasts = false;
    G_canvas_01->alpha = 0.0f;
    G_canvas_01->gameObject().SetActive(false);
  }
  if (G_canvas_02 != nullptr) {
    G_canvas_02->gameObject().SetActive(true);
    G_canvas_02->blocksRaycasts = true;
    G_canvas_02->alpha = 1.0f;
    G_canvas_02->interactable = true;
  }
  // Cleared before the wait, so the flag covers the switch itself and does not block a request
  // made in the next frame.
  b_Coutine = false;
  co_await platform::NextFrame{};
}

void Menu_Manager::skipLevelClicked() {
  platform::AdsProvider& ads = engine().ads();
  if (ads.IsRewardedVideoReady()) {
    ads.ShowRewardedVideo([](bool) {});
    return;
  }
  ShowAlert(std::string(kVideoUnavailable));
}

void Menu_Manager::ShowAlert(const std::string& message) {
  platform::GameObject* popup = transform().Find(kAlertPopupName);
  if (popup == nullptr) {
    platform::Log::Info(message);
    return;
  }
  popup->SetActive(true);
  if (auto* text = popup->GetComponentInChildren<platform::Text>(true)) text->text = message;
  // The alert takes the focus until it is closed, then gives it back.
  if (platform::EventSystem* focus = platform::EventSystem::InScene(scene())) {
    // A click on a button that takes no focus (the car page's WATCH A VIDEO) opened it: the
    // control that had the focus before that click gets it back.
    platform::GameObject* before = focus->currentSelectedGameObject() != nullptr
                                       ? focus->currentSelectedGameObject()
                                       : focus->focusTakenByPointer();
    // If the alert is shown again while its own button has the focus, the earlier control is kept.
    // Recording the button instead would make HideAlert send the focus into the hidden popup.
    if (before == nullptr || !before->transform().IsChildOf(*popup)) focusBeforeAlert_ = before;
    if (auto* ok = popup->GetComponentInChildren<platform::Button>())
      focus->SetSelectedGameObject(&ok->gameObject());
  }
}

void Menu_Manager::HideAlert() {
  platform::GameObject* popup = transform().Find(kAlertPopupName);
  // Closing an alert that is not open must not move the focus, so it ends here.
  if (popup == nullptr || !popup->activeSelf()) return;
  popup->SetActive(false);
  // When no control was remembered, or it no longer exists, the focus is left where it is.
  if (platform::EventSystem* focus = platform::EventSystem::InScene(scene()))
    if (focusBeforeAlert_) focus->SetSelectedGameObject(focusBeforeAlert_.get());
}

}  // namespace pitlane
