#pragma once

#include "platform/component.h"
#include "platform/fields.h"
#include "platform/routine.h"
#include "platform/ui.h"

namespace pitlane {

class Menu_Manager;
class v2_Championship;

// The press-any-key step between a championship screen and the loading of the next
// championship track. Keys count only 0.5 s after the step is shown (each time it is shown),
// and only one load starts. In the menu scene it starts the chosen championship; in a race
// scene it loads the next track (`whichButtonIsPressed` 0) or restarts the championship (1).
//
// Escape and a pad's Back (the "PP_n_Pad_Back" bindings) are Back, not "any key": the menu's
// page goes back through its Back button, the race scene's step hides itself. Mouse buttons
// and touches start it only with `b_StartOnPointer` (a screen with no buttons of its own);
// otherwise a START button calls StartLoading.
class MenuTransition final : public platform::Component {
  PITLANE_TYPE(MenuTransition)

 public:
  platform::Ref<v2_Championship> objChampionship;
  platform::Ref<Menu_Manager> canvasMainMenu;
  // The page shown once a key is pressed (the loading page).
  platform::Ref<platform::CanvasGroup> canvasGroup;
  bool b_isLoadingTrack = false;
  bool b_isMainMenu = true;
  bool b_WaitBeforeAllowsKey = false;
  bool b_Once = false;
  // In a race scene: 1 restarts the championship, 0 loads the next track.
  int whichButtonIsPressed = 0;
  bool b_StartOnPointer = false;

  void Fields(platform::FieldVisitor& v) override;
  void Methods(platform::MethodVisitor& m) override;
  void Update() override;

  void Zarvo_Change_whichButtonIsPressed(int value);
  // Starts the load now (a START button), once the step takes presses.
  void StartLoading();
  // On the championship manager: no points, first track, and load it.
  void Zarvo_RestartChampionship();
  // Loads the championship manager's current track.
  void Zarvo_LoadNextChampionshipTrack();
  platform::Routine Zarvo_Wait();
  platform::Routine Zarvo_I_LoadNewTrackChampionship_MainMenu();
  platform::Routine Zarvo_I_LoadNewTrackChampionship_Track();

 private:
  // Some key or pad button other than the Back ones went down or is held.
  bool StartPressed() const;
  bool BackPressed() const;
  long long lastFrame_ = -2;
};

}  // namespace pitlane
