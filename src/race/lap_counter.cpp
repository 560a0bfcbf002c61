#include "race/lap_counter.h"

#include "ai/car_path_follow.h"
#include "ai/track_route.h"
#include "data/inventory_car.h"
#include "race/game_manager.h"
#include "vehicle/car_controller.h"

namespace pitlane {

progressionCompare::progressionCompare(CarPathFollow* car, int total) : car(car), total(total) {}

int progressionCompare::CompareTo(const progressionCompare* other) const {
  return other == nullptr ? 1 : total - other->total;
}

void LapCounter::Fields(platform::FieldVisitor& v) {
  v("gameManager", gameManager);
  v("b_Pause", b_Pause);
  v("b_ActivateLapCounter", b_ActivateLapCounter);
  v("lapNumber", lapNumber);
  v("car", car);
  v("carController", carController);
  v("carProgressDistance", carProgressDistance);
  v("carLap", carLap);
  v("carTime", carTime);
  v("raceFinished", raceFinished);
  v("carPosition", carPosition);
  v("Timer", Timer);
  v("startTimer", startTimer);
  v("Track", Track);
  v("trackLengthReference", trackLengthReference);
  v("Txt_P1", Txt_P1);
  v("Txt_P2", Txt_P2);
  v("Txt_Timer", Txt_Timer);
  v("Txt_P1_Lap", Txt_P1_Lap);
  v("Txt_P2_Lap", Txt_P2_Lap);
  v("RefreshPosTime_", RefreshPosTime_);
  v("RefreshPositionTimer", RefreshPositionTimer);
  v("player2IsManageByCPU", player2IsManageByCPU_);
  v("initDone", initDone_);
  v("inventoryItemCar", inventoryItemCar);
}

void LapCounter::Methods(platform::MethodVisitor& m) {
  m("Pause", &LapCounter::Pause);
  m("InitCar", &LapCounter::InitCar);
}

void LapCounter::Start() {}
void LapCounter::Update() {}
void LapCounter::OnTriggerEnter(platform::Collider&) {}
void LapCounter::Pause() {
  b_Pause = !b_Pause;
}
void LapCounter::displayLap(CarPathFollow*) {}
platform::Routine LapCounter::I_Init() {
  co_return;
}
void LapCounter::InitCar() {}
void LapCounter::positionOnRace() {}
void LapCounter::F_Timer() {}
std::string LapCounter::FormatRaceTime(float) {
  return {};
}

}  // namespace pitlane
