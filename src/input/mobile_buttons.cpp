/*
 * Turns pointer presses on an on-screen button into calls on a car. Start hooks the Button's down
 * and up events to PointerDown and PointerUp, and both ask Car() for the target, which is cached
 * from grpInputs once known. Until a car is known, presses and releases are ignored.
 */
#include "input/mobile_buttons.h"

#include "input/init_mobile_inputs.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/ui/ui.h"
#include "vehicle/car_controller.h"

namespace pitlane {

void MobileButtons::Fields(platform::FieldVisitor& v) {
  v("grpInputs", grpInputs);
  v("carController", carController);
  v("btn_Left", btn_Left);
  v("btn_Right", btn_Right);
  v("btn_Accelerate", btn_Accelerate);
  v("btn_Break", btn_Break);
  v("btn_Respawn", btn_Respawn);
}

void MobileButtons::Start() {
  auto* button = GetComponent<platform::Button>();
  if (button == nullptr) {
    platform::Log::Warning("Zarvo Creator : MobileButtons on \"" + gameObject().Path() +
                           "\" in scene \"" + scene().name() +
                           "\" needs a Button on the same object; the touch button does nothing");
    return;
  }
  button->pointerDownListeners.Add(this,
                                   [this](const platform::PointerEventData&) { PointerDown(); });
  button->pointerUpListeners.Add(this, [this](const platform::PointerEventData&) { PointerUp(); });
}

// Looked up on use because the car may register after this button's Start. Once cached, a later
// change of the car in grpInputs is not followed while the cached reference still holds.
CarController* MobileButtons::Car() {
  if (!carController && grpInputs) carController = grpInputs->carController;
  return carController.get();
}

void MobileButtons::PointerDown() {
  CarController* car = Car();
  if (car == nullptr) return;
  if (btn_Left) car->Btn_LeftActivate();
  if (btn_Right) car->Btn_RightActivate();
  if (btn_Accelerate) car->Btn_AccelerationActivate();
  if (btn_Break) car->Btn_BreakActivate();
  if (btn_Respawn) car->Btn_Respawn();
}

// Resolves the car by itself, so a release works without an earlier press having found one.
void MobileButtons::PointerUp() {
  CarController* car = Car();
  if (car == nullptr) return;
  if (btn_Left) car->Btn_LeftDeactivate();
  if (btn_Right) car->Btn_RightDeactivate();
  if (btn_Accelerate) car->Btn_AccelerationDeactivate();
  if (btn_Break) car->Btn_BreakDeactivate();
}

}  // namespace pitlane
