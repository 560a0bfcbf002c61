#pragma once

#include "platform/core/component.h"
#include "platform/scene/fields.h"
#include "vehicle/race_views.h"

namespace pitlane {

class CarController;

// On "Canvas_MobileButtons": knows which car the on-screen driving buttons drive. Player 1's
// car registers itself when it reads its bindings.
class InitMobileInputs final : public TouchButtonsView {
  PITLANE_TYPE(InitMobileInputs)

 public:
  platform::Ref<CarController> carController;

  void Fields(platform::FieldVisitor& v) override;
  void Methods(platform::MethodVisitor& m) override;
  // Makes the touch buttons drive the CarController of `car` (none when `car` has none).
  void F_InitMobileButtons(platform::GameObject* car) override;
};

}  // namespace pitlane
