/*
 * Waits for a key press, then loads a championship track. Update first lets a half-second wait run
 * out, then the first key it sees starts one of two routines, chosen by b_isMainMenu. Both turn to
 * the page in canvasGroup before asking for the load: one hands over to the championship screen,
 * the other restarts or continues the championship through its manager. Nothing here resets b_Once
 * or b_isLoadingTrack, so a component reacts to a single key press.
 */
#include "frontend/menu_transition.h"

#include "championship/championship_m.h"
#include "championship/v2_championship.h"
#include "frontend/menu_manager.h"
#include "platform/engine.h"
#include "platform/log.h"

namespace pitlane {

namespace {

// Looked up by name on every call rather than kept; null when the object or its component is
// missing, which both callers test for.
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
}

void MenuTransition::Methods(platform::MethodVisitor& m) {
  m("Zarvo_Change_whichButtonIsPressed", &MenuTransition::Zarvo_Change_whichButtonIsPressed);
  m("Zarvo_RestartChampionship", &MenuTransition::Zarvo_RestartChampionship);
  m("Zarvo_LoadNextChampionshipTrack", &MenuTransition::Zarvo_LoadNextChampionshipTrack);
}

void MenuTransition::Update() {
  if (!b_WaitBeforeAllowsKey) {
    // The key that brought the player here must not also start the load.
    if (!b_Once) {
      // Keeps Update from starting another wait on each frame of the half second.
      b_Once = true;
      StartRoutine("Zarvo_Wait", Zarvo_Wait());
    }
    return;
  }
  if (b_isLoadingTrack || !input().AnyKey()) return;
  // Set before the routine starts, so a key still down on the next frame cannot start a second
  // load.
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
  if (canvasMainMenu) canvasMainMenu->GoToOtherPage(canvasGroup.get());
  if (objChampionship) objChampionship->Zarvo_LoadFirstChampionshipTrack();
  co_await platform::NextFrame{};
}

platform::Routine MenuTransition::Zarvo_I_LoadNewTrackChampionship_Track() {
  if (canvasMainMenu) canvasMainMenu->GoToOtherPage(canvasGroup.get());
  // Value 1 restarts and 0 continues; any other value turns the page without starting a load.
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
  // The scores and the track index are reset before AsynchronousLoad is called.
  // Zarvo_LoadNextChampionshipTrack makes the same call but leaves both as they stand, which is
  // the whole difference between the two.
  manager->listScore.clear();
  manager->currentTrackInTheList = 0;
  StartRoutine("AsynchronousLoad", manager->AsynchronousLoad());
}

void MenuTransition::Zarvo_LoadNextChampionshipTrack() {
  championshipM* manager = FindManager(engine());
  if (manager == nullptr) {
    platform::Log::Warning("Zarvo Creator : MenuTransition on \"" + gameObject().Path() +
                           "\": no \"championshipManager\"; no next track loads");
    return;
  }
  StartRoutine("AsynchronousLoad", manager->AsynchronousLoad());
}

}  // namespace pitlane
