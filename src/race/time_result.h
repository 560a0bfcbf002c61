#pragma once

#include <string>
#include <vector>

#include "championship/standings_view.h"
#include "frontend/zarvo_change_button_navigation.h"
#include "platform/core/component.h"
#include "platform/scene/fields.h"
#include "platform/ui/ui.h"

namespace pitlane {

class LapCounter;
class UpdateSpriteScale;
class championshipM;
class objStamp;

// A results table on a result page of the race scene. While its page is shown it adds one row
// per finished car, in finishing order (position, name, finish time and, in Championship mode,
// the points the race gives), and fades the cars' sounds down. On the championship standings
// (the table on "Result_Championship") it shows the totals after each race, offers the next
// track or, after the last one, a restart, and unlocks the next championship when a player has
// won this one.
//
// A row is a clone of `objScore` under `objScoreContent`, named by its position ("1", "2", …);
// its first four children carry texts: 0 position, 1 name, 2 finish time, 3 points. A race
// gives position p of N car slots N + 1 − p points (4, 3, 2, 1 with four cars).
class TimeResult final : public StandingsView {
  PITLANE_TYPE(TimeResult)

 public:
  // Per car slot: the slot already has a row.
  std::vector<bool> TimeIsCalulated;
  // Found on "StartLine_lapCounter" when unset.
  platform::Ref<LapCounter> lapCounter;
  // Computer cars are named by their car's object name instead of the computer label.
  bool useCarName = false;
  // Per car slot, a name the race result shows in place of the labels below (an online race
  // names every car as the server's table does); an empty or missing one keeps the label.
  std::vector<std::string> driverNames;
  std::string stringForPlayerText = "You";
  // Note the trailing space: the third car reads "AI  3".
  std::string stringForCPUText = "AI ";
  // Parent of the rows; its height becomes 40 per car slot.
  platform::Ref<platform::GameObject> objScoreContent;
  // The row template.
  platform::Ref<platform::GameObject> objScore;
  // Position of the next row to add.
  int PositionCounter = 1;
  // The player has moved on: the per-frame listing stops.
  bool b_btn_NextTrack = false;
  platform::Ref<platform::GameObject> objNextPage;
  platform::Ref<platform::GameObject> objNextTrack;
  platform::Ref<platform::GameObject> objRestartChampionship;
  platform::Ref<platform::Text> txt_ScreenTitle;
  std::string s_NewTitleGlobalresult = "Global Result";
  std::string s_NewTitleFinalResult = "Final Result";
  // The time column's heading; hidden on the standings.
  platform::Ref<platform::GameObject> objTxt_Time;
  // The best-lap column's heading; hidden with the time column on the standings.
  platform::Ref<platform::GameObject> objTxt_BestLap;
  // The rows, in the order they were added.
  std::vector<platform::Ref<platform::GameObject>> listScore;
  // Per row: the points the race gives and the row's car slot.
  std::vector<int> listPoints;
  std::vector<int> listCarPosition;
  // Shown when a new championship is unlocked.
  platform::Ref<platform::GameObject> grp_Medal;
  // Race result, standings with tracks remaining, final standings.
  platform::Ref<objStamp> objStamp_01;
  platform::Ref<objStamp> objStamp_02;
  platform::Ref<objStamp> objStamp_03;
  platform::Ref<UpdateSpriteScale> updateSpriteScale;
  // Per second: how fast the engine sounds fade.
  float fadeSpeed = 0.1f;
  platform::Ref<platform::Button> btn_MainMenu;
  platform::Ref<platform::Button> btn_NextPage;
  platform::Ref<platform::Button> btn_NextTrack;
  platform::Ref<platform::Button> btn_RestartChampionship;

  Zarvo_ChangeButtonNavigation changeBtnNavigation;

  void Fields(platform::FieldVisitor& v) override;
  void Methods(platform::MethodVisitor& m) override;
  // When the page is first shown: the race result's stamp, and the focus on the next-page
  // control.
  void Start() override;
  // Lists the finished cars in position order and fades the cars' sounds.
  void Update() override;

  // Adds the row of car slot `slot`.
  void Zarvo_InstantiateScoreRow(int slot);
  // Writes the race-result name of car slot `slot` into `text`.
  void PlayerName(int slot, platform::Text* text);
  // The race clock's format: "05:250", "1:23:500".
  static std::string F_Timer(float seconds);
  // Next-page control of the Championship race result: lists the remaining cars and hands the
  // race to the championship manager, which shows the standings.
  void Zarvo_NextTrackOrRestartChampionship();
  // Shows the standings on this table: `carName` holds the car slots leader first, `carPoints`
  // their championship totals. Moves the manager on to the next track.
  void Zarvo_NextTrackOrRestartChampionship_Part2(const std::vector<int>& carName,
                                                  const std::vector<int>& carPoints) override;
  // Unlocks the next championship when the series is over and a player leads the standings.
  void Zarvo_checkIfNewChampionshipNeedToBeUnlocked(const std::vector<int>& carName,
                                                    const std::vector<int>& carPoints);
  // Button handlers: start the championship again, or load its next track.
  void Zarvo_RestartChampionship();
  void Zarvo_LoadNextChampionshipTrack();

  // The race-result name of a car slot: "You" for the player alone, "P1" and "P2" for two
  // players, "AI  3" or the car's name for a computer car.
  std::string RaceResultName(int slot) const;
  // The standings name of a car slot, the same way.
  std::string StandingsName(int slot) const;

 private:
  int SlotCount() const;
  void ListFinishedCars();
  void FadeCarSounds();
  championshipM* Manager() const;
  void Focus(platform::Button* button) const;
  // How a player's row is named: `stringForPlayerText` alone, "P1" / "P2" with two players.
  std::string PlayerLabel(int slot) const;
  // Whether the slot is a player's by the stored mode and player count.
  bool PlayerSlot(int slot) const;
  // Canvas units between rows; less than 40 for a field too big for the page at 40.
  float RowHeight() const;
  void FitRow(platform::GameObject& row, int index) const;
  // The standings' track picture (the next track's, or the last one's), shown once it has one.
  void ShowTrackPicture(bool next);
  // The text on child `index` of a row; null when the row has no such child or text.
  static platform::Text* RowText(platform::GameObject& row, std::size_t index);
};

}  // namespace pitlane
