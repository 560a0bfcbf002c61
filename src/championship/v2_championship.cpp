/*
 * Shows three championships at a time from a longer list and hands the chosen one to the
 * championship manager. currentstartValue is the list index in the first slot: Start derives it
 * from the manager's selection, NextChamp and LastChamp shift it by one, and
 * SelectANewChampionship adds the pressed slot to it. Count and Unlocked read the cached
 * champManager without looking it up, so Start, both fill methods and SelectANewChampionship call
 * Manager first. A choice reaches the manager only if it exists and is unlocked, and the track
 * load started afterwards relies on it.
 */
#include "championship/v2_championship.h"

#include "championship/championship_m.h"
#include "data/championship_inventory.h"
#include "platform/engine.h"
#include "platform/log.h"

namespace pitlane {

void v2_Championship::Fields(platform::FieldVisitor& v) {
  v("t_TestSlot", t_TestSlot);
  v("g_TestSlot", g_TestSlot);
  v("champManager", champManager);
  v("_championshipInventory", _championshipInventory);
  v("slot_01", slot_01);
  v("Lock_01", Lock_01);
  v("_Text", _Text);
  v("currentstartValue", currentstartValue);
  v("lastChampionship", lastChampionship);
  v("nextChampionship", nextChampionship);
  v("CheckModification", CheckModification);
  v("eventSystem", eventSystem);
  v("obj_FocusWhenNoLastChampionship", obj_FocusWhenNoLastChampionship);
  v("obj_FocusWhenNoNextChampionship", obj_FocusWhenNoNextChampionship);
  v("currentSelectedChampionship", currentSelectedChampionship);
  v("objSelector", objSelector);
  v("listTextTrackNumberInTheChamp", listTextTrackNumberInTheChamp);
  v("listPadlock", listPadlock);
  v("listUnlockHint", listUnlockHint);
  v("onlyOneTrack", onlyOneTrack);
  v("moreThanOneTrack", moreThanOneTrack);
  v("lastSelectedChampionship", lastSelectedChampionship);
  v("btn_Validate", btn_Validate);
  v("Grp_YesNo_Start", Grp_YesNo_Start);
  v("audioClick", audioClick);
  v("audioWrong", audioWrong);
}

void v2_Championship::Methods(platform::MethodVisitor& m) {
  m("NextChamp", &v2_Championship::NextChamp);
  m("LastChamp", &v2_Championship::LastChamp);
  m("SelectANewChampionship", &v2_Championship::SelectANewChampionship);
  m("Zarvo_LoadFirstChampionshipTrack", &v2_Championship::Zarvo_LoadFirstChampionshipTrack);
  m("Zarvo_RememberChampionship", &v2_Championship::Zarvo_RememberChampionship);
  m("Zarvo_SelectLastChampionship", &v2_Championship::Zarvo_SelectLastChampionship);
  m("InitChampionship", &v2_Championship::InitChampionship);
  m("InitChampionshipWhenScenStart", &v2_Championship::InitChampionshipWhenScenStart);
}

// Searches by object name while the reference is empty and keeps what it finds. The result can
// still be null, so callers check it.
championshipM* v2_Championship::Manager() {
  if (!champManager)
    if (platform::GameObject* holder = engine().Find("championshipManager"))
      champManager = holder->GetComponent<championshipM>();
  return champManager.get();
}

// The page's own inventory comes before the manager's. FillSlot picks its list in the same order,
// and the two must agree because Count is the bound for indexing that list. With neither, the
// count is 0 and no index is valid.
int v2_Championship::Count() const {
  const championshipInventory* inventory = _championshipInventory.get();
  if (inventory == nullptr && champManager) inventory = champManager->champInventory.get();
  return inventory ? static_cast<int>(inventory->listOfChampionship.size()) : 0;
}

bool v2_Championship::Unlocked(int championship) const {
  if (!champManager || championship < 0) return false;
  const auto& state = champManager->listChampionshipState;
  // A championship beyond the end of the state list counts as locked, so a list shorter than the
  // inventory is never read past its end.
  return static_cast<std::size_t>(championship) < state.size() &&
         state[static_cast<std::size_t>(championship)];
}

// Ignores a missing event system or target, so callers can pass optional references as they are.
void v2_Championship::Focus(platform::GameObject* object) {
  if (eventSystem && object != nullptr) eventSystem->SetSelectedGameObject(object);
}

void v2_Championship::Start() {
  championshipM* manager = Manager();
  const int selected = manager ? manager->currentSelectedChampionship : 0;
  // A selection of 0 to 2 keeps the window at the start of the list and uses its own slot. A later
  // one goes in the last slot: selection 5 gives slot 2 and a start of 3, showing 3, 4 and 5.
  const int slot = selected <= 2 ? selected : 2;
  currentstartValue = selected <= 2 ? 0 : selected - 2;
  InitChampionshipWhenScenStart(selected);
  Focus(At(slot_01, slot));
  if (platform::GameObject* marker = At(objSelector, slot)) marker->SetActive(true);
  // The window starts at the first championship here, so there is nothing to step back to.
  if (selected <= 2 && lastChampionship && lastChampionship->activeSelf())
    lastChampionship->SetActive(false);
  if (nextChampionship && nextChampionship->activeSelf() && Count() < 3)
    nextChampionship->SetActive(false);
}

void v2_Championship::FillSlot(int slot, int championship) {
  const championshipInventory* inventory = _championshipInventory.get();
  if (inventory == nullptr && champManager) inventory = champManager->champInventory.get();
  platform::GameObject* object = At(slot_01, slot);
  // An index outside the list leaves the slot as it was; hiding or clearing it is up to the
  // caller.
  if (inventory == nullptr || championship < 0 || championship >= Count()) return;
  const _Championship& shown =
      inventory->listOfChampionship[static_cast<std::size_t>(championship)];
  if (object != nullptr) {
    object->SetActive(true);
    object->transform().SetLocalScale(
        {shown.championshipIconSize.x, shown.championshipIconSize.y, 1.0f});
    if (auto* picture = object->GetComponent<platform::Image>())
      picture->sprite = shown.championshipIconOn;
  }
  if (platform::Text* name = At(_Text, slot)) name->text = shown.championshipName;
  if (platform::Text* tracks = At(listTextTrackNumberInTheChamp, slot)) {
    const std::size_t count = shown.TracksName.size();
    // The singular text covers 0 as well as 1.
    tracks->text = std::to_string(count) + " " + (count < 2 ? onlyOneTrack : moreThanOneTrack);
  }
  if (platform::GameObject* padlock = At(listPadlock, slot))
    padlock->SetActive(!Unlocked(championship));
  if (platform::Text* hint = At(listUnlockHint, slot)) {
    std::string name = inventory->NameToWinFor(championship);
    for (char& c : name)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // The upper-casing above touches ASCII letters only. When the inventory names no championship
    // to win first, the hint is blanked, so text from the slot's previous occupant does not
    // remain.
    hint->text = name.empty() ? "" : "WIN " + name + "\nTO OPEN IT";
  }
}

void v2_Championship::CentreShownSlots() {
  // Positions are recorded once, before the first move; reading them later would take already
  // centred slots for the authored layout. A slot without a rectangle is entered as 0 to keep the
  // indices matched.
  if (authoredX_.empty())
    for (const auto& slot : slot_01) {
      const auto* rect = slot ? slot->GetComponent<platform::RectTransform>() : nullptr;
      authoredX_.push_back(rect != nullptr ? rect->anchoredPosition.x : 0.0f);
    }
  std::vector<platform::RectTransform*> shown;
  for (const auto& slot : slot_01)
    if (slot && slot->activeSelf())
      if (auto* rect = slot->GetComponent<platform::RectTransform>()) shown.push_back(rect);
  // A step needs two authored positions, so a page with a single slot is left where it is.
  if (shown.empty() || authoredX_.size() < 2) return;
  const float step = authoredX_[1] - authoredX_[0];
  const float middle = (authoredX_.front() + authoredX_.back()) * 0.5f;
  // With authored positions -300, 0 and 300 and two slots shown, the step is 300, the middle 0 and
  // the first -150, so the slots go to -150 and 150. Three shown slots return to their authored
  // places.
  const float first = middle - step * static_cast<float>(shown.size() - 1) * 0.5f;
  for (std::size_t i = 0; i < shown.size(); ++i)
    shown[i]->anchoredPosition.x = first + step * static_cast<float>(i);
}

void v2_Championship::InitChampionshipWhenScenStart(int selected) {
  Manager();
  for (int slot = 2; slot >= 0; --slot) {
    // The argument is the selected championship, not the first one shown as in InitChampionship.
    // Selection 5 fills the slots with 3, 4 and 5, the same window Start stores in
    // currentstartValue.
    const int championship = selected <= 2 ? slot : selected - 2 + slot;
    if (championship < Count()) {
      FillSlot(slot, championship);
    } else if (platform::GameObject* object = At(slot_01, slot)) {
      // Fewer than three championships: the spare slots stay empty.
      object->SetActive(false);
    }
  }
  // Centring counts the active slots, so it has to follow the loop that shows and hides them.
  CentreShownSlots();
}

void v2_Championship::InitChampionship(int first) {
  Manager();
  const int count = Count();
  // With five championships, a start of 1 leaves one more to reveal, while a start of 2 already
  // shows the last. The button is then hidden and focus moves to its substitute.
  if (currentstartValue + 3 < count) {
    if (nextChampionship) nextChampionship->SetActive(true);
  } else {
    if (nextChampionship) nextChampionship->SetActive(false);
    Focus(obj_FocusWhenNoNextChampionship.get());
  }
  // With three or fewer championships both ends are reached at once. This block runs second, so
  // its focus target is the one that stays.
  if (currentstartValue == 0) {
    if (lastChampionship) lastChampionship->SetActive(false);
    Focus(obj_FocusWhenNoLastChampionship.get());
  } else if (lastChampionship) {
    lastChampionship->SetActive(true);
  }
  for (int slot = 0; slot < 3; ++slot) {
    const int championship = first + slot;
    if (championship >= 0 && championship < count) {
      FillSlot(slot, championship);
      continue;
    }
    // FillSlot changes nothing for an index outside the list, so what an earlier window left in
    // this slot is cleared here.
    if (platform::Text* name = At(_Text, slot)) name->text.clear();
    if (platform::Text* tracks = At(listTextTrackNumberInTheChamp, slot)) tracks->text.clear();
    if (platform::GameObject* object = At(slot_01, slot)) object->SetActive(false);
    if (platform::GameObject* padlock = At(listPadlock, slot)) padlock->SetActive(false);
  }
  CentreShownSlots();
}

void v2_Championship::NextChamp() {
  // The start stops at Count() - 3, which is 2 for five championships. The page is refilled even
  // when it did not move, so buttons and focus are set again.
  if (currentstartValue + 3 < Count()) currentstartValue += 1;
  InitChampionship(currentstartValue);
}

void v2_Championship::LastChamp() {
  // Stops at 0, so the first slot never gets a negative index.
  if (currentstartValue >= 1) currentstartValue -= 1;
  InitChampionship(currentstartValue);
}

void v2_Championship::SelectANewChampionship(int slot) {
  championshipM* manager = Manager();
  // Turns a slot into a list index: with the window starting at 2, slot 1 is championship 3. This
  // component's field changes even when the choice is refused below; the manager's changes only
  // after the checks.
  currentSelectedChampionship = currentstartValue + slot;
  platform::Log::Info("Championship " + std::to_string(currentSelectedChampionship));
  const bool exists = currentSelectedChampionship >= 0 && currentSelectedChampionship < Count();
  if (!exists || !Unlocked(currentSelectedChampionship) || manager == nullptr) {
    platform::Log::Info("Championship can't be played");
    if (audioWrong) audioWrong->Play();
    return;
  }
  manager->currentSelectedChampionship = currentSelectedChampionship;
  // Holds the slot, not the list index, because Zarvo_SelectLastChampionship uses it to pick the
  // object to focus.
  lastSelectedChampionship = slot;
  if (Grp_YesNo_Start) Grp_YesNo_Start->SetActive(true);
  Focus(btn_Validate.get());
  if (audioClick) audioClick->Play();
  platform::Log::Info("Championship can be played");
}

void v2_Championship::Zarvo_LoadFirstChampionshipTrack() {
  // The routine is started on the manager because that object survives scene loads, so it does not
  // depend on this menu still existing when the scene changes. No index is passed: the manager
  // uses the selection stored in it earlier.
  if (championshipM* manager = Manager())
    manager->StartRoutine("AsynchronousLoad", manager->AsynchronousLoad());
}

void v2_Championship::Zarvo_RememberChampionship(int slot) {
  lastSelectedChampionship = slot;
}

void v2_Championship::Zarvo_SelectLastChampionship() {
  // Returns focus to the remembered position on the page. If the window has moved since, that slot
  // shows another championship.
  Focus(At(slot_01, lastSelectedChampionship));
}

}  // namespace pitlane
