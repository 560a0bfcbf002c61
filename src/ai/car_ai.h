#pragma once

#include "platform/component.h"
#include "platform/fields.h"

namespace pitlane {

// The computer driver of a car. Enabled on computer cars only; while enabled the car's
// CarController reads no device and is driven through its button flags.
class CarAI final : public platform::Component {
  PITLANE_TYPE(CarAI)

 public:
  // Angle to the steering target, degrees; the body roll of a computer car waits for more
  // than 10 either way.
  float angle = 0.0f;

  void Fields(platform::FieldVisitor& v) override;
};

}  // namespace pitlane
