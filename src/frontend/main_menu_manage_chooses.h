#pragma once

#include <string>

#include "frontend/zarvo_change_button_navigation.h"
#include "platform/component.h"
#include "platform/fields.h"
#include "platform/routine.h"
#include "platform/ui.h"

namespace pitlane {

// The hub's and the mode page's buttons: Solo or Multi ("HowManyPlayers" 1 or 2), the game
// mode ("Which_GameMode"), which car panels the car page shows for it, the back button's
// navigation fixes, and the online lobby.
class MainMenuManageChooses final : public platform::Component {
  PITLANE_TYPE(MainMenuManageChooses)

 public:
  std::string b_ModeSoloMulti = "Solo";
  std::string b_GameMode = "Arcade";
  platform::Ref<platform::Button> btn_BackSelectMode;
  platform::Ref<platform::Button> btn_ValidateChampionship;
  platform::Ref<platform::Button> btn_ValidateArcadeTrial;
  // The car page's key hint, which names player 2's keys only when there is a player 2.
  platform::Ref<platform::Text> carPageHint;

  void Fields(platform::FieldVisitor& v) override;
  void Methods(platform::MethodVisitor& m) override;

  // "Solo" stores 1 player, "Multi" 2; any other text is remembered but stores nothing.
  void Choose_Solo_Or_Multi(const std::string& newMode);
  // "Arcade", "TimeTrial" or "Championship" is stored; the car panels follow the mode.
  void Choose_GameMode(const std::string& newMode);
  void Zarvo_PressButtonChampionship();
  void Zarvo_PressButtonArcadeTrial();
  void Zarvo_PressButtonBackFromChampionship();
  void Zarvo_PressButtonBackFromArcadeTrial();
  // Loads the online lobby "Zarvo_Lobby" behind the loading page.
  void Zarvo_PressButtonOnlineMultiplayer();

  // Sets the car page up for the stored mode and player count: the Next button of the mode
  // (and Back's way down to it), player 2's name, browse arrows (a two-player Arcade or
  // Championship only: Time Trial races one car) and key hint.
  void PrepareCarPage();
  // Coming back from a race straight onto a later page: the choices made before the race
  // ("HowManyPlayers", "Which_GameMode") are shown again by every page the way back leads to.
  void ShowStoredChoices();
  platform::Routine E_Load_LCD(std::string value);

 private:
  void SetBackDown(platform::Button* target);
  Zarvo_ChangeButtonNavigation navigation_;
};

}  // namespace pitlane
