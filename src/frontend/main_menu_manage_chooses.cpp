/*
 * Turns the choices made on the hub and mode pages into the settings "HowManyPlayers" and
 * "Which_GameMode", and arranges the car page to match them. The choice handlers write the
 * settings and keep the same choice in member strings, and Choose_GameMode picks the car panels
 * from the player choice held there, so that choice has to be made first. PrepareCarPage works
 * from the stored settings alone, which lets it serve a player who has just chosen and one coming
 * back from a race. ShowStoredChoices rebuilds the member strings from the store and then runs
 * both steps. Objects of other components are looked up by name at each use, and whatever is not
 * found is skipped.
 */
#include "frontend/main_menu_manage_chooses.h"

#include "frontend/car_selection.h"
#include "frontend/menu_manager.h"
#include "frontend/obj_ref_main_menu.h"
#include "frontend/track_selection.h"
#include "input/binding_keys.h"
#include "platform/engine.h"
#include "platform/scene_manager.h"
#include "platform/settings.h"

namespace pitlane {

void MainMenuManageChooses::Fields(platform::FieldVisitor& v) {
  v("b_ModeSoloMulti", b_ModeSoloMulti);
  v("b_GameMode", b_GameMode);
  v("btn_BackSelectMode", btn_BackSelectMode);
  v("btn_ValidateChampionship", btn_ValidateChampionship);
  v("btn_ValidateArcadeTrial", btn_ValidateArcadeTrial);
  v("carPageHint", carPageHint);
}

void MainMenuManageChooses::Methods(platform::MethodVisitor& m) {
  m("Choose_Solo_Or_Multi", &MainMenuManageChooses::Choose_Solo_Or_Multi);
  m("Choose_GameMode", &MainMenuManageChooses::Choose_GameMode);
  m("Zarvo_PressButtonChampionship", &MainMenuManageChooses::Zarvo_PressButtonChampionship);
  m("Zarvo_PressButtonArcadeTrial", &MainMenuManageChooses::Zarvo_PressButtonArcadeTrial);
  m("Zarvo_PressButtonBackFromChampionship",
    &MainMenuManageChooses::Zarvo_PressButtonBackFromChampionship);
  m("Zarvo_PressButtonBackFromArcadeTrial",
    &MainMenuManageChooses::Zarvo_PressButtonBackFromArcadeTrial);
  m("Zarvo_PressButtonOnlineMultiplayer",
    &MainMenuManageChooses::Zarvo_PressButtonOnlineMultiplayer);
  m("PrepareCarPage", &MainMenuManageChooses::PrepareCarPage);
}

// The remembered text is what Choose_GameMode tests later. With text other than "Solo" or "Multi",
// a later Arcade or Championship choice leaves the car panels as they are.
void MainMenuManageChooses::Choose_Solo_Or_Multi(const std::string& newMode) {
  b_ModeSoloMulti = newMode;
  if (newMode == "Solo") engine().settings().SetInt("HowManyPlayers", 1);
  if (newMode == "Multi") engine().settings().SetInt("HowManyPlayers", 2);
}

namespace {

// Skips an unset reference, so a layout without one of the panels can still use the rest.
void SetActive(const platform::Ref<platform::GameObject>& object, bool active) {
  if (object) object->SetActive(active);
}

}  // namespace

void MainMenuManageChooses::Choose_GameMode(const std::string& newMode) {
  b_GameMode = newMode;
  // Other text still replaces b_GameMode, but the stored mode and the panels keep their last
  // state, since no branch below matches it.
  if (newMode == "Arcade" || newMode == "TimeTrial" || newMode == "Championship")
    engine().settings().SetString("Which_GameMode", newMode);

  platform::GameObject* holder = engine().Find("TrackSelection");
  TrackSelection* panels = holder ? holder->GetComponent<TrackSelection>() : nullptr;
  platform::GameObject* refHolder = engine().Find("ObjectsReference");
  objRef_MainMenu* refs = refHolder ? refHolder->GetComponent<objRef_MainMenu>() : nullptr;
  // Inside the first branch below showMoreThan4Cars is already known to be true, so there this
  // comes down to showOnlyP1andP2 being off.
  const bool bigLayout = refs != nullptr && refs->showMoreThan4Cars && !refs->showOnlyP1andP2;

  if (newMode == "Arcade" || newMode == "Championship") {
    // The layout for more than four cars: Solo hides J2, J3 and J4, Multi hides only J3 and J4. In
    // both, carSelection_J4Plus follows bigLayout, and J4Plus_J2_Camera3D is switched on for Solo
    // and off for Multi.
    if (refs != nullptr && refs->showMoreThan4Cars && panels != nullptr) {
      if (b_ModeSoloMulti == "Solo") {
        SetActive(panels->J2, false);
        SetActive(panels->J3, false);
        SetActive(panels->J4, false);
        if (refs != nullptr) {
          SetActive(refs->carSelection_J4Plus, bigLayout);
          if (bigLayout) SetActive(refs->J4Plus_J2_Camera3D, true);
        }
      } else if (b_ModeSoloMulti == "Multi") {
        SetActive(panels->J3, false);
        SetActive(panels->J4, false);
        if (refs != nullptr) {
          SetActive(refs->carSelection_J4Plus, bigLayout);
          if (bigLayout) SetActive(refs->J4Plus_J2_Camera3D, false);
        }
      }
    } else if (b_ModeSoloMulti == "Solo" || b_ModeSoloMulti == "Multi") {
      // Reached with the four-car layout, but also when refs or panels was not found, which is why
      // both are tested again.
      if (panels != nullptr) {
        SetActive(panels->J2, true);
        SetActive(panels->J3, true);
        SetActive(panels->J4, true);
      }
      if (refs != nullptr) SetActive(refs->carSelection_J4Plus, false);
    }
  } else if (newMode == "TimeTrial") {
    // Time Trial does not look at the Solo or Multi choice: the three extra panels go away for
    // either.
    if (panels != nullptr) {
      SetActive(panels->J2, false);
      SetActive(panels->J3, false);
      SetActive(panels->J4, false);
    }
    if (refs != nullptr) SetActive(refs->carSelection_J4Plus, false);
  }
}

// Only the way down from Back is changed. It has to lead to the Next button that is showing,
// because PrepareCarPage deactivates the other one.
void MainMenuManageChooses::SetBackDown(platform::Button* target) {
  navigation_.Zarvo_NewButtonNavigation(btn_BackSelectMode.get(), target, "Down");
}

void MainMenuManageChooses::Zarvo_PressButtonChampionship() {
  SetBackDown(btn_ValidateChampionship.get());
}
void MainMenuManageChooses::Zarvo_PressButtonBackFromChampionship() {
  SetBackDown(btn_ValidateChampionship.get());
}
void MainMenuManageChooses::Zarvo_PressButtonArcadeTrial() {
  SetBackDown(btn_ValidateArcadeTrial.get());
}
void MainMenuManageChooses::Zarvo_PressButtonBackFromArcadeTrial() {
  SetBackDown(btn_ValidateArcadeTrial.get());
}

void MainMenuManageChooses::Zarvo_PressButtonOnlineMultiplayer() {
  // Presses while the lobby loads (a key and a pad in one frame) start nothing more.
  if (RunningRoutineCount("E_Load_LCD") > 0) return;
  // The routine's name must stay the same as the one counted above, or repeated presses would no
  // longer be recognised.
  StartRoutine("E_Load_LCD", E_Load_LCD("Zarvo_Lobby"));
}

// The scene name is taken by value because it is used after the waits: the routine keeps its own
// copy, while a reference to the caller's temporary string would be dead by then.
platform::Routine MainMenuManageChooses::E_Load_LCD(std::string value) {
  if (platform::GameObject* canvas = engine().Find("Canvas_MainMenu"))
    if (auto* pages = canvas->GetComponent<Menu_Manager>()) pages->GoToOtherPageWithHisNumber(10);
  // Two frames pass between the switch to page 10 and the load, giving the loading page time to
  // appear first.
  co_await platform::EndOfFrame{};
  co_await platform::EndOfFrame{};
  std::shared_ptr<platform::AsyncLoad> load = engine().scenes().LoadAsync(value);
  load->SetAllowSceneActivation(false);
  load->SetAllowSceneActivation(true);
}

}  // namespace pitlane

namespace pitlane {

namespace {

// Changes a to z only, so "left" becomes "LEFT" while digits, signs and bytes beyond ASCII pass
// through. It works on its own copy of the text.
std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace

void MainMenuManageChooses::PrepareCarPage() {
  const platform::SettingsStore& settings = engine().settings();
  const std::string& mode = settings.GetString("Which_GameMode");
  const bool championship = mode == "Championship";
  // A stored count of 2 can remain when the mode changes to Time Trial: 2 with "Arcade" gives
  // true, 2 with "TimeTrial" gives false.
  const bool twoPlayers = settings.GetInt("HowManyPlayers") == 2 && mode != "TimeTrial";
  // The two Next buttons get opposite states. A stored mode that matches nothing counts as not
  // being a championship and shows this one.
  if (btn_ValidateArcadeTrial) btn_ValidateArcadeTrial->gameObject().SetActive(!championship);
  if (btn_ValidateChampionship) btn_ValidateChampionship->gameObject().SetActive(championship);
  SetBackDown(championship ? btn_ValidateChampionship.get() : btn_ValidateArcadeTrial.get());
  if (platform::GameObject* holder = engine().Find("TrackSelection"))
    if (auto* panels = holder->GetComponent<TrackSelection>()) {
      if (panels->TextPlayer2)
        panels->TextPlayer2->text = settings.GetInt("HowManyPlayers") == 2 ? "P2" : "CPU";
      SetActive(panels->Buttons_Choose_Car, twoPlayers);
    }
  if (carPageHint) {
    // Reads player 2's current desktop binding, so a changed key appears the next time the page is
    // prepared.
    const auto key = [&settings](BindingAction action) {
      return Upper(
          BindingDisplayName(settings.GetString(BindingKey(2, BindingDevice::Desktop, action))));
    };
    // With keys displayed as "a" and "d", a two-player race reads "P1: ARROWS OR PAD 1     P2: A /
    // D OR PAD 2", followed by the return hint.
    carPageHint->text =
        twoPlayers ? "P1: ARROWS OR PAD 1     P2: " + key(kBindLeft) + " / " + key(kBindRight) +
                         " OR PAD 2" + CarSelection::kReturnHint
                   : std::string("ARROWS OR STICK: ANOTHER CAR") + CarSelection::kReturnHint;
    if (platform::GameObject* holder = engine().Find("CarSelection"))
      if (auto* cars = holder->GetComponent<CarSelection>()) cars->ShowReturnHint();
  }
}

void MainMenuManageChooses::ShowStoredChoices() {
  const platform::SettingsStore& settings = engine().settings();
  // Set before Choose_GameMode, which reads it to pick the panels. Any stored count other than 2
  // becomes "Solo".
  b_ModeSoloMulti = settings.GetInt("HowManyPlayers") == 2 ? "Multi" : "Solo";
  // A copy, so the text handed to Choose_GameMode does not depend on the setting which that call
  // rewrites.
  const std::string mode = settings.GetString("Which_GameMode");
  if (mode == "Arcade" || mode == "TimeTrial" || mode == "Championship") Choose_GameMode(mode);
  // Runs even when the stored mode was not recognised, so the buttons and the hint are still set.
  // It comes last because it reads the settings.
  PrepareCarPage();
}

}  // namespace pitlane
