#pragma once

#include "platform/core/component.h"
#include "platform/scene/fields.h"

namespace pitlane {

// Menu buttons call this when the remapping page closes, so the cars use the new bindings.
class UpdateCarSettingInUI final : public platform::Component {
  PITLANE_TYPE(UpdateCarSettingInUI)

 public:
  void Methods(platform::MethodVisitor& m) override;

  // Every active object tagged "Car" that has a CarController re-reads its bindings.
  void updateAllCarInputsWhenExitInputMenu();
};

}  // namespace pitlane
