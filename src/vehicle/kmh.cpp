#include "vehicle/kmh.h"

#include <string>

#include "race/game_manager.h"
#include "vehicle/cam_follow.h"
#include "vehicle/car_controller.h"

namespace pitlane {

void KMH::Fields(platform::FieldVisitor& v) {
  v("gManager", gManager);
  v("txtP1", txtP1);
  v("txtP2", txtP2);
}

void KMH::Show(platform::Text& text, const CarController& car) {
  // The speed along the road: a car dropped onto the grid, or landing from a crest, is not
  // moving for the player until it rolls.
  float readout = car.Zarvo_KMH();
  if (car.rb) {
    const platform::Vec3 velocity = car.rb->velocity();
    const platform::Vec3 up = car.transform().up();
    readout = CarController::SpeedReadout(glm::length(velocity - glm::dot(velocity, up) * up));
  }
  const std::string shown = "KMH: " + std::to_string(static_cast<int>(readout));
  if (text.text != shown) text.SetText(shown);
}

void KMH::Update() {
  if (!gManager || gManager->list_Cars.empty()) return;
  CarController* first = gManager->list_Cars[0].get();
  if (first == nullptr) return;
  if (txtP1) Show(*txtP1, *first);
  const bool splitScreen = gManager->cam_P2 && gManager->cam_P2->gameObject().activeInHierarchy();
  if (txtP2 && splitScreen && gManager->list_Cars.size() > 1)
    if (CarController* second = gManager->list_Cars[1].get()) Show(*txtP2, *second);
}

}  // namespace pitlane
