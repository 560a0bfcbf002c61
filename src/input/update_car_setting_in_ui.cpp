/*
 * Exposes one method to menu wiring by name. Each call looks up the tagged cars afresh, so cars
 * spawned since the last call are included.
 */
#include "input/update_car_setting_in_ui.h"

#include "platform/engine.h"
#include "vehicle/car_controller.h"

namespace pitlane {

void UpdateCarSettingInUI::Methods(platform::MethodVisitor& m) {
  m("updateAllCarInputsWhenExitInputMenu",
    &UpdateCarSettingInUI::updateAllCarInputsWhenExitInputMenu);
}

void UpdateCarSettingInUI::updateAllCarInputsWhenExitInputMenu() {
  for (platform::GameObject* car : engine().FindAllWithTag("Car"))
    if (auto* controller = car->GetComponent<CarController>()) controller->UpdateCarInputs();
}

}  // namespace pitlane
