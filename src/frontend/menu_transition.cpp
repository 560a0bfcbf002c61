/*
 * Holds a championship step on screen until the player presses something, then loads a track once.
 * Update first lets a short wait pass, then checks for Back and after that for a start press.
 * StartLoading sets b_isLoadingTrack against repeats and picks the main menu or the track route by
 * b_isMainMenu. Either route shows the page in canvasGroup before it asks the championship objects
 * for a track; the track route also reads whichButtonIsPressed, which must be set before the
 * start.
 */
#include "frontend/menu_transition.h"

#include <algorithm>
#include <iterator>

#include "championship/championship_m.h"
#include "championship/v2_championship.h"
#include "frontend/menu_manager.h"
#include "input/binding_keys.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/settings.h"

namespace pitlane {

namespace {

// Null when the object or its component is absent; both callers then log a warning and load
// nothing.
championshipM* FindManager(platform::Engine& engine) {
  platform::GameObject* holder = engine.Find("championshipManager");
  return holder ? holder->GetComponent<championshipM>() : nullptr;
}

}  // namespace

void MenuTransition::Fields(platform::FieldVisitor& v) {
  v("objChampionship", objChampionship);
  v("canvasMainMenu", canvasMainMenu);
  v("canvasGroup", canvasGroup);
  v("b_isLoadingTrack", b_isLoadingTrack);
  v("b_isMainMenu", b_isMainMenu);
  v("b_WaitBeforeAllowsKey", b_WaitBeforeAllowsKey);
  v("b_Once", b_Once);
  v("whichButtonIsPressed", whichButtonIsPressed);
  v("b_StartOnPointer", b_StartOnPointer);
}

void MenuTransition::Methods(platform::MethodVisitor& m) {
  m("Zarvo_Change_whichButtonIsPressed", &MenuTransition::Zarvo_Change_whichButtonIsPressed);
  m("Zarvo_RestartChampionship", &MenuTransition::Zarvo_RestartChampionship);
  m("Zarvo_LoadNextChampionshipTrack", &MenuTransition::Zarvo_LoadNextChampionshipTrack);
  m("StartLoading", &MenuTransition::StartLoading);
}

// Checks the pad bindings of both players whatever the player count, and reacts only in the frame
// the key goes down.
bool MenuTransition::BackPressed() const {
  if (input().GetKeyDown(platform::KeyCode::Escape)) return true;
  const platform::SettingsStore& settings = engine().settings();
  for (int player = 1; player <= 2; ++player)
    if (input().GetKeyDown(
            BindingKeyCode(settings.GetString(BindingKey(player, BindingDevice::Pad, kBindBack)))))
      return true;
  return false;
}

bool MenuTransition::StartPressed() const {
  // Tested ahead of the key check, which returns early when no key is in use.
  if (b_StartOnPointer)
    for (const platform::Input::PointerEvent& event : input().PointerEvents())
      if (event.kind == platform::Input::PointerEvent::Kind::Down) return true;
  // Avoids reading the bindings and walking the whole key list in frames without input.
  if (!input().AnyKey() && !input().AnyKeyDown()) return false;
  const platform::SettingsStore& settings = engine().settings();
  // Back keys never count as a start. On the main menu Update does not handle Back, so without
  // this list pressing it there would start the load.
  const platform::KeyCode backs[] = {
      platform::KeyCode::Escape,
      BindingKeyCode(settings.GetString(BindingKey(1, BindingDevice::Pad, kBindBack))),
      BindingKeyCode(settings.GetString(BindingKey(2, BindingDevice::Pad, kBindBack)))};
  for (platform::KeyCode code : platform::AllKeyCodes()) {
    // A tap within one frame is no longer held, but it went down.
    if (!input().GetKey(code) && !input().GetKeyDown(code)) continue;
    if (std::find(std::begin(backs), std::end(backs), code) != std::end(backs)) continue;
    // The mouse presses the step's own buttons (or starts it with b_StartOnPointer).
    if (platform::KeyName(code).starts_with("Mouse")) continue;
    return true;
  }
  return false;
}

void MenuTransition::Update() {
  // Shown again after it was hidden (Back, then the same championship again): the key that
  // brought the player here must again not start the load.
  const long long frame = time().frameCount;
  // A gap in the frame numbers shows that Update did not run: last seen at 100 and now at 160, not
  // 101, the wait starts over. Once a load is under way nothing is reset.
  if (frame != lastFrame_ + 1 && !b_isLoadingTrack) {
    b_WaitBeforeAllowsKey = false;
    b_Once = false;
    // A wait left over from the earlier showing could otherwise end early and open the keys too
    // soon.
    StopRoutine("Zarvo_Wait");
  }
  lastFrame_ = frame;
  if (!b_WaitBeforeAllowsKey) {
    // The key that brought the player here must not also start the load.
    if (!b_Once) {
      // Limits each showing to one wait; without it every frame of the half second would start
      // another.
      b_Once = true;
      StartRoutine("Zarvo_Wait", Zarvo_Wait());
    }
    return;
  }
  if (b_isLoadingTrack) return;
  // Back is looked at before the start keys, and only outside the main menu.
  if (!b_isMainMenu && BackPressed()) {
    // Back to the standings under it.
    gameObject().SetActive(false);
    return;
  }
  if (StartPressed()) StartLoading();
}

void MenuTransition::StartLoading() {
  // Also callable by name through Methods, without passing Update, so the wait and the single
  // start are checked again here.
  if (b_isLoadingTrack || !b_WaitBeforeAllowsKey) return;
  // Set before the routine starts, so another press in the same frame is refused.
  b_isLoadingTrack = true;
  if (b_isMainMenu)
    StartRoutine("Zarvo_I_LoadNewTrackChampionship_MainMenu",
                 Zarvo_I_LoadNewTrackChampionship_MainMenu());
  else
    StartRoutine("Zarvo_I_LoadNewTrackChampionship_Track",
                 Zarvo_I_LoadNewTrackChampionship_Track());
}

void MenuTransition::Zarvo_Change_whichButtonIsPressed(int value) {
  whichButtonIsPressed = value;
}

platform::Routine MenuTransition::Zarvo_Wait() {
  co_await platform::Seconds{0.5f};
  b_WaitBeforeAllowsKey = true;
}

platform::Routine MenuTransition::Zarvo_I_LoadNewTrackChampionship_MainMenu() {
  // The page changes before the load is asked for, so the player sees canvasGroup while the track
  // loads.
  if (canvasMainMenu) canvasMainMenu->GoToOtherPage(canvasGroup.get());
  if (objChampionship) objChampionship->Zarvo_LoadFirstChampionshipTrack();
  co_await platform::NextFrame{};
}

platform::Routine MenuTransition::Zarvo_I_LoadNewTrackChampionship_Track() {
  if (canvasMainMenu) canvasMainMenu->GoToOtherPage(canvasGroup.get());
  // 1 restarts the championship and 0 goes on to the next track. Any other value changes the page
  // without asking for a load.
  if (whichButtonIsPressed == 1)
    Zarvo_RestartChampionship();
  else if (whichButtonIsPressed == 0)
    Zarvo_LoadNextChampionshipTrack();
  co_await platform::NextFrame{};
}

void MenuTransition::Zarvo_RestartChampionship() {
  championshipM* manager = FindManager(engine());
  if (manager == nullptr) {
    platform::Log::Warning("Zarvo Creator : MenuTransition on \"" + gameObject().Path() +
                           "\": no \"championshipManager\"; the championship cannot restart");
    return;
  }
  // Scores and track index are reset before the load is created, so it works from a championship
  // at its beginning.
  manager->listScore.clear();
  manager->currentTrackInTheList = 0;
  // The routine's code belongs to the manager, but it is started on this component.
  StartRoutine("AsynchronousLoad", manager->AsynchronousLoad());
}

void MenuTransition::Zarvo_LoadNextChampionshipTrack() {
  championshipM* manager = FindManager(engine());
  if (manager == nullptr) {
    platform::Log::Warning("Zarvo Creator : MenuTransition on \"" + gameObject().Path() +
                           "\": no \"championshipManager\"; no next track loads");
    return;
  }
  // Scores and track index are left untouched here, unlike in a restart, so the championship goes
  // on from the manager's present state.
  StartRoutine("AsynchronousLoad", manager->AsynchronousLoad());
}

}  // namespace pitlane
