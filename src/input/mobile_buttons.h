#pragma once

#include "platform/core/component.h"
#include "platform/scene/fields.h"

namespace pitlane {

class CarController;
class InitMobileInputs;

// One on-screen driving button. Before its first frame it listens to the pointer going down
// and up on its own Button; each flag set makes the button drive that car action (a button
// normally sets one; with several, each is driven, in the order of the fields).
// Press: Left, Right, Accelerate, Break activate, Respawn requests a respawn. Release: Left,
// Right, Accelerate, Break deactivate; releasing Respawn does nothing.
class MobileButtons final : public platform::Component {
  PITLANE_TYPE(MobileButtons)

 public:
  platform::Ref<InitMobileInputs> grpInputs;
  // The car driven; taken from grpInputs on the first press or release that finds it set.
  platform::Ref<CarController> carController;
  bool btn_Left = false;
  bool btn_Right = false;
  bool btn_Accelerate = false;
  bool btn_Break = false;
  bool btn_Respawn = false;

  void Fields(platform::FieldVisitor& v) override;
  void Start() override;

  void PointerDown();
  void PointerUp();

 private:
  CarController* Car();
};

}  // namespace pitlane
