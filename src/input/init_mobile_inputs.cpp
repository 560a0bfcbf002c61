/*
 * Holds the car reference that the touch buttons read when they need a car.
 */
#include "input/init_mobile_inputs.h"

#include "vehicle/car_controller.h"

namespace pitlane {

void InitMobileInputs::Fields(platform::FieldVisitor& v) {
  v("carController", carController);
}

void InitMobileInputs::Methods(platform::MethodVisitor& m) {
  m("F_InitMobileButtons", &InitMobileInputs::F_InitMobileButtons);
}

void InitMobileInputs::F_InitMobileButtons(platform::GameObject* car) {
  // A null car clears the reference, and a later call replaces the earlier car.
  carController = car != nullptr ? car->GetComponent<CarController>() : nullptr;
}

}  // namespace pitlane
