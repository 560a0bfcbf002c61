#pragma once

#include "platform/core/component.h"
#include "platform/scene/fields.h"

namespace pitlane {

class CarController;

// The slow-down ray at a car's nose, on an object three levels below the car's root: every
// physics step in which the short ray ahead touches something while the car drives forward
// into it, the car loses a tenth of its velocity. A car backing away from what its nose
// touches, or reversing with its pedals, is not slowed.
class SlowDownCar final : public platform::Component {
  PITLANE_TYPE(SlowDownCar)

 public:
  // Origin and direction (its forward axis) of the ray.
  platform::Ref<platform::GameObject> refObj;
  // Ray length, world units.
  float rayDistance = 0.2f;
  // Not used.
  float force = -0.02f;
  // What the ray hits.
  platform::LayerMask myLayer;

  // The share of its velocity a car keeps in a slowed step.
  static constexpr float kKeptVelocity = 0.9f;

  void Fields(platform::FieldVisitor& v) override;
  void Start() override;
  void FixedUpdate() override;

  const platform::Ref<CarController>& car() const { return carControl; }

 private:
  // The controller three parent levels up.
  platform::Ref<CarController> carControl;
};

}  // namespace pitlane
