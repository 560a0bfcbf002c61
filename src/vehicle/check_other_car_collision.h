#pragma once

#include "platform/core/component.h"
#include "platform/scene/fields.h"

namespace pitlane {

class CarAI;

// Lets another car's computer driver move this car's steering point sideways while it
// overtakes.
class CheckOtherCarCollision final : public platform::Component {
  PITLANE_TYPE(CheckOtherCarCollision)

 public:
  platform::Ref<CarAI> car;
  // The steering point (the child of the route target the driver steers toward).
  platform::Ref<platform::GameObject> CarTarget;

  void Fields(platform::FieldVisitor& v) override;
  void Methods(platform::MethodVisitor& m) override;
  // Cars are cloned from templates, which cannot point into a scene: an unset steering point
  // is the scene's "P<n>_Target_Part2" for the car's player number, an unset driver the CarAI
  // beside this component.
  void Start() override;

  // Puts the steering point at local (x, 0, 0).
  void ChangeCarTargetPosition(float x);
};

}  // namespace pitlane
