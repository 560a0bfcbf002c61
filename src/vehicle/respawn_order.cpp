#include "vehicle/respawn_order.h"

#include "vehicle/car_controller.h"

namespace pitlane {

void respawnOrder::Fields(platform::FieldVisitor& v) {
  v("carList", carList);
  v("checkPointNumber", checkPointNumber);
  v("canMove", canMove);
  v("listNumber", listNumber);
}

void respawnOrder::Zarvo_AddCarToRespawnList(CarController*, platform::GameObject*) {}
void respawnOrder::returnCarCanMove(CarController*, platform::GameObject*, int) {}
bool respawnOrder::carCanGoToRespawnPosition(CarController*) const {
  return true;
}
bool respawnOrder::carCanRespawn(CarController*) {
  return false;
}
bool respawnOrder::UpdateCarToRespawn(CarController*) {
  return true;
}
int respawnOrder::CheckpointNumber(const platform::GameObject*) {
  return 0;
}

}  // namespace pitlane
