#pragma once

#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/fields.h"
#include "platform/routine.h"
#include "platform/ui.h"

namespace pitlane {

class Cam_Follow;
class CarController;
class Countdown;
class DefaultInputsValues;
class InventoryCar;
class InventoryGlobalPrefs;
class LapCounter;
class LeaderboardSystem;
class Menu_Manager;

// The race controller on the race scene's "Game_Manager" object. At creation it marks that a
// race runs and makes sure bindings exist; before its first frame it builds the race from the
// stored menu choices: it removes authored cars, clones the chosen car templates onto the start
// positions "Start_Position_0<k>", decides who drives each car, builds the car list, arms the
// countdown, sets up one follow camera or the split screen and shows the in-race page. It also
// releases the cars at the countdown's last step and runs the finish sequence.
//
// Race-scene pages: 0 pause, 5 in race, 6 Arcade result, 7 set-up, 9 Time Trial name entry,
// 10 finish, 12 Championship result, 15 online pause.
class Game_Manager final : public platform::Component {
  PITLANE_TYPE(Game_Manager)

 public:
  // The registered live instance; empty once it is destroyed with its scene.
  static platform::Ref<Game_Manager> instance;

  bool b_Pause = false;
  bool b_UseCountdown = true;
  platform::Ref<Countdown> countdown;
  platform::Ref<LapCounter> lapcounter;
  // Entry k is the car whose playerNumber is k + 1, or empty.
  std::vector<platform::Ref<CarController>> list_Cars;
  platform::Ref<Cam_Follow> cam_P1;
  platform::Ref<Cam_Follow> cam_P2;
  platform::Ref<platform::GameObject> obj_LineSplitScreen_Part_01;
  platform::Ref<platform::GameObject> obj_LineSplitScreen_Part_02;
  // Side by side when true, one above the other when false.
  bool splitScreenVertical = true;
  platform::Ref<InventoryGlobalPrefs> inventoryItemList;
  platform::Ref<InventoryCar> inventoryItemCar;
  platform::Ref<Menu_Manager> canvas_MainMenu;
  platform::Ref<platform::EventSystem> eventSystem;
  // The focus owner whose input module confirms the result pages.
  platform::Ref<platform::EventSystem> inputModule;
  platform::Ref<platform::GameObject> buttonRestartGame_FirstSelected;
  platform::Ref<platform::GameObject> buttonNextPage_FirstSelectedChampionship;
  platform::Ref<platform::GameObject> buttonValidateLetter_FirstSelected;
  platform::Ref<platform::GameObject> Player1Position;
  platform::Ref<platform::GameObject> Player1PositionPart2;
  platform::Ref<platform::GameObject> Player2Position;
  platform::Ref<platform::GameObject> Player2PositionPart2;
  platform::Ref<platform::GameObject> Player1LapCounter;
  platform::Ref<platform::GameObject> Player2LapCounter;
  // Seconds between the finish page and the result page.
  float TimeBetweenCongratulationAndResultBoard = 2.0f;
  platform::Ref<LeaderboardSystem> leaderboard;
  platform::Ref<platform::GameObject> canvasMobileInputs;
  platform::Ref<DefaultInputsValues> defaultInputsValues;
  // Tuning scene: drive the car placed in the scene; no spawn, no countdown.
  bool b_TuningZone = false;
  bool b_initDone = false;
  int howManyCarsInRace = 4;
  // The track page's race set-up, read when an Arcade race starts: "RaceLaps" (1-9) in place of
  // the lap counter's laps and "RaceCars" (2-8, never fewer than the players) in place of
  // howManyCarsInRace, each only once a player has chosen it. A race set up from the command
  // line (or replayed) turns this off and races its own options.
  static constexpr const char* kStoredLapsKey = "RaceLaps";
  static constexpr const char* kStoredCarsKey = "RaceCars";
  static constexpr int kMinStoredLaps = 1;
  static constexpr int kMaxStoredLaps = 9;
  static constexpr int kMinStoredCars = 2;
  static constexpr int kMaxStoredCars = 8;
  bool useStoredSetUp = true;

  // The computer drivers' difficulty in this race: the stored "DifficultyChoise", or in a
  // Championship the championship's own for the track. The player's stored choice is never
  // overwritten, so Arcade and Time Trial keep it. Known once the spawn has run.
  int RaceDifficulty() const;

  void Fields(platform::FieldVisitor& v) override;
  void Methods(platform::MethodVisitor& m) override;

  void Awake() override;
  void Start() override;

  void InitGame();
  // The spawn of an online race, run by the network session (the controller stops before its
  // own spawn in that mode): the stored car choices on the start positions, every car driven by
  // the computer until the session hands the players' cars to their players, the car list and
  // the in-race page. Cameras are the session's to set, for the car of the player at this screen.
  void InitOnlineGame();
  platform::Routine I_InitGame();
  void CreateCarList();
  void DefaultInputsParameters();
  // Called by the countdown's last step: the cars may drive, the race clock starts.
  void RaceStart();
  // Called by the lap counter when the players are done: finish page, then the result page.
  void RaceIsFinished();
  platform::Routine WinProcessARcade();
  platform::Routine WinProcessTimeTrial();
  platform::Routine showAd();
  // Toggles the race-wide pause flag.
  void Pause();
  // Player 2's camera of the split screen.
  void InitSplitScreenPart1();
  // Player 1's half of the split screen.
  void InitSplitScreenPart2();

 private:
  // -1: the stored choice; the championship's difficulty otherwise.
  int championshipDifficulty_ = -1;
  // Whether the race uses the cars already in the scene (test mode or the tuning scene).
  bool UsesPlacedCars() const;
  // Test mode of the global preferences (entry 0).
  bool TestMode() const;

  // Steps of the spawn, in the order it runs them.
  void ApplyStoredSetUp();
  void LogRaceSetUp(const std::string& mode) const;
  void RemovePlacedCars();
  void ApplyChampionshipDifficulty();
  void SpawnRaceCars();
  void SpawnTimeTrialCar();
  // Arms the countdown when the race uses one; false when the race must start at once.
  bool ArmCountdown();
  void SetUpCameras();

  // The car template of every slot of a race of `cars` cars, or false (after one warning)
  // when the inventory cannot give them.
  bool PickCarTemplates(int cars, std::vector<const platform::GameObject*>& picks) const;
  // The stored car choice of a slot, brought into its list of `listSize` cars.
  int StoredCarIndex(int slot, std::size_t listSize) const;
  // "HowManyPlayers" as the spawn uses it: 1 or 2, or 0 (absent) to leave the second car's
  // driver as authored.
  int StoredPlayerCount() const;
  // A clone of a car template in this scene, woken at `start` (raised 0.15) when given.
  platform::GameObject* CloneCar(const platform::GameObject& original,
                                 const platform::GameObject* start);
  // List entry `slot`, or null when it is empty or outside the list.
  CarController* CarAt(std::size_t slot) const;
  void ShowPage(int page);
  // Seconds the finish page stays before the result page.
  float FinishPageSeconds() const;
};

}  // namespace pitlane
