#pragma once

#include "input/pause_view.h"
#include "platform/core/component.h"
#include "platform/scene/fields.h"

namespace pitlane {

class Menu_Manager;

// On the race scene's "PauseManager" object: the race's cooperative pause. The engine's clock
// never stops; PauseGame flips the pause of everything that must freeze, each of which then
// skips its own work: the countdown and the race controller on "Game_Manager", the controller
// and the computer driver of every car (tagged "Car"), every follow camera ("CarCamera"),
// every particle effect ("ParticleSystem") and the lap counter on "StartLine_lapCounter".
// There is no central pause flag: the race is paused after an odd number of calls.
//
// The pause page's controls call ResumeGame, RestartRace and QuitToMenu.
class PauseManager final : public PauseView {
  PITLANE_TYPE(PauseManager)

 public:
  // Race-scene pages.
  static constexpr int kPausePage = 0;
  static constexpr int kInRacePage = 5;

  void Methods(platform::MethodVisitor& m) override;
  void Start() override;
  // Remembers the page the race shows while it runs, for the resume.
  void Update() override;

  // Pauses a running race, resumes a paused one. Several calls in one frame (the pause key
  // and the on-screen pause button pressed together) toggle once.
  void PauseGame() override;
  // The pause page's resume control: the race shows again the page it showed before the pause
  // (the in-race page, or the finish page while the finish sequence waits), no control keeps
  // the focus (so the pause keys work again), the race runs on, and back on the in-race page
  // the on-screen driving buttons come back (MobileInitAfterPause on this object). On a race
  // that is already running it only puts the page and the focus back.
  void ResumeGame();
  // Loads the race's own scene again: the same race from the grid.
  void RestartRace();
  // Loads "Menu" when the build list has it; until then logs that there is none and stays.
  void QuitToMenu();

  // Calls of PauseGame (and resumes) that toggled the race since the scene started.
  int pauseToggles() const { return pauseToggles_; }
  bool paused() const { return pauseToggles_ % 2 == 1; }
  // The page ResumeGame goes back to.
  int pageBeforePause() const { return pageBeforePause_; }

 private:
  void Toggle();

  // The scene's page switcher on "Canvas_MainMenu", found before the first frame.
  platform::Ref<Menu_Manager> pages_;
  int pauseToggles_ = 0;
  long long lastToggleFrame_ = -1;
  int pageBeforePause_ = kInRacePage;
  bool reportedNoCountdown_ = false;
};

}  // namespace pitlane
