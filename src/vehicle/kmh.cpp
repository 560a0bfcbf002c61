#include "vehicle/kmh.h"

#include <string>

#include "vehicle/cam_follow.h"
#include "vehicle/car_controller.h"
#include "vehicle/race_views.h"

namespace pitlane {

void KMH::Fields(platform::FieldVisitor& v) {
  v("gManager", gManager);
  v("txtP1", txtP1);
  v("txtP2", txtP2);
}

void KMH::Show(platform::Text& text, const CarController& car) {
  const std::string shown = "KMH: " + std::to_string(static_cast<int>(car.Zarvo_KMH()));
  if (text.text != shown) text.SetText(shown);
}

void KMH::Update() {
  if (!gManager || gManager->cars().empty()) return;
  const std::vector<platform::Ref<CarController>>& cars = gManager->cars();
  CarController* first = cars[0].get();
  if (first == nullptr) return;
  if (txtP1) Show(*txtP1, *first);
  const Cam_Follow* secondCamera = gManager->secondCamera();
  const bool splitScreen = secondCamera && secondCamera->gameObject().activeInHierarchy();
  if (txtP2 && splitScreen && cars.size() > 1)
    if (CarController* second = cars[1].get()) Show(*txtP2, *second);
}

}  // namespace pitlane
