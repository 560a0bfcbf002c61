#include "vehicle/kmh.h"

#include <string>

#include "race/game_manager.h"
#include "vehicle/car_controller.h"

namespace pitlane {

void KMH::Fields(platform::FieldVisitor& v) {
  v("gManager", gManager);
  v("txtP1", txtP1);
  v("txtP2", txtP2);
}

CarController* KMH::ControllerOf(Slot& slot, const platform::Ref<platform::GameObject>& car) {
  if (!car) return nullptr;
  if (slot.car.get() != car.get() || !slot.controller) {
    slot.car = car.get();
    slot.controller = car->GetComponent<CarController>();
  }
  return slot.controller.get();
}

void KMH::Show(platform::Text& text, const CarController& car) {
  const std::string shown = "KMH: " + std::to_string(static_cast<int>(car.Zarvo_KMH()));
  if (text.text != shown) text.SetText(shown);
}

void KMH::Update() {
  if (!gManager || gManager->list_Cars.empty()) return;
  CarController* first = ControllerOf(first_, gManager->list_Cars[0]);
  if (first == nullptr) return;
  if (txtP1) Show(*txtP1, *first);
  const bool splitScreen = gManager->cam_P2 && gManager->cam_P2->activeInHierarchy();
  if (txtP2 && splitScreen && gManager->list_Cars.size() > 1)
    if (CarController* second = ControllerOf(second_, gManager->list_Cars[1]))
      Show(*txtP2, *second);
}

}  // namespace pitlane
