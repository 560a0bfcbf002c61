#include "race/game_manager.h"

#include "championship/leaderboard_system.h"
#include "data/default_inputs_values.h"
#include "data/inventory_car.h"
#include "data/inventory_global_prefs.h"
#include "frontend/menu_manager.h"
#include "race/countdown.h"
#include "race/lap_counter.h"
#include "vehicle/cam_follow.h"
#include "vehicle/car_controller.h"

namespace pitlane {

platform::Ref<Game_Manager> Game_Manager::instance;

void Game_Manager::Fields(platform::FieldVisitor& v) {
  v("b_Pause", b_Pause);
  v("b_UseCountdown", b_UseCountdown);
  v("countdown", countdown);
  v("lapcounter", lapcounter);
  v("list_Cars", list_Cars);
  v("cam_P1", cam_P1);
  v("cam_P2", cam_P2);
  v("obj_LineSplitScreen_Part_01", obj_LineSplitScreen_Part_01);
  v("obj_LineSplitScreen_Part_02", obj_LineSplitScreen_Part_02);
  v("splitScreenVertical", splitScreenVertical);
  v("inventoryItemList", inventoryItemList);
  v("inventoryItemCar", inventoryItemCar);
  v("canvas_MainMenu", canvas_MainMenu);
  v("eventSystem", eventSystem);
  v("inputModule", inputModule);
  v("buttonRestartGame_FirstSelected", buttonRestartGame_FirstSelected);
  v("buttonNextPage_FirstSelectedChampionship", buttonNextPage_FirstSelectedChampionship);
  v("buttonValidateLetter_FirstSelected", buttonValidateLetter_FirstSelected);
  v("Player1Position", Player1Position);
  v("Player1PositionPart2", Player1PositionPart2);
  v("Player2Position", Player2Position);
  v("Player2PositionPart2", Player2PositionPart2);
  v("Player1LapCounter", Player1LapCounter);
  v("Player2LapCounter", Player2LapCounter);
  v("TimeBetweenCongratulationAndResultBoard", TimeBetweenCongratulationAndResultBoard);
  v("leaderboard", leaderboard);
  v("canvasMobileInputs", canvasMobileInputs);
  v("defaultInputsValues", defaultInputsValues);
  v("b_TuningZone", b_TuningZone);
  v("b_initDone", b_initDone);
  v("howManyCarsInRace", howManyCarsInRace);
}

void Game_Manager::Methods(platform::MethodVisitor& m) {
  m("InitGame", &Game_Manager::InitGame);
  m("CreateCarList", &Game_Manager::CreateCarList);
  m("DefaultInputsParameters", &Game_Manager::DefaultInputsParameters);
  m("RaceStart", &Game_Manager::RaceStart);
  m("RaceIsFinished", &Game_Manager::RaceIsFinished);
  m("Pause", &Game_Manager::Pause);
  m("InitSplitScreenPart1", &Game_Manager::InitSplitScreenPart1);
  m("InitSplitScreenPart2", &Game_Manager::InitSplitScreenPart2);
}

void Game_Manager::Awake() {}
void Game_Manager::Start() {}
void Game_Manager::InitGame() {}
platform::Routine Game_Manager::I_InitGame() {
  co_return;
}
void Game_Manager::CreateCarList() {}
void Game_Manager::DefaultInputsParameters() {}
void Game_Manager::RaceStart() {}
void Game_Manager::RaceIsFinished() {}
platform::Routine Game_Manager::WinProcessARcade() {
  co_return;
}
platform::Routine Game_Manager::WinProcessTimeTrial() {
  co_return;
}
platform::Routine Game_Manager::showAd() {
  co_return;
}
void Game_Manager::Pause() {
  b_Pause = !b_Pause;
}
void Game_Manager::InitSplitScreenPart1() {}
void Game_Manager::InitSplitScreenPart2() {}
bool Game_Manager::UsesPlacedCars() const {
  return b_TuningZone;
}

}  // namespace pitlane
