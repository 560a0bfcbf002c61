#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/scene/fields.h"

namespace pitlane {

class CarController;

// A player's follow camera (objects tagged "CarCamera", with a Camera beside it): it trails
// `target` at `distance` behind and a smoothed `height` above it, swinging round smoothly as
// the target turns, and looks at it. It moves every physics step, so it follows the cars
// exactly as they move.
class Cam_Follow final : public platform::Component {
  PITLANE_TYPE(Cam_Follow)

 public:
  // The followed point: a car's camTarget.
  platform::Ref<platform::GameObject> target;
  // World units behind and above the target.
  float distance = 10.0f;
  float height = 5.0f;
  // Fractions per second of the remaining heading and height difference taken each step.
  float rotationDamping = 0.0f;
  float heightDamping = 0.0f;
  bool b_Pause = false;
  bool b_Find_Target_Automatically = false;

  void Fields(platform::FieldVisitor& v) override;
  void Methods(platform::MethodVisitor& m) override;
  void Start() override;
  void FixedUpdate() override;

  // Follows the car; with `split` the viewport becomes the left half of the screen.
  void InitCamera(CarController* car, bool split);
  // Follows the car; with `split` "P1" gets the top half and "P2" the bottom half, each by a
  // rectangle that reaches half a screen past the screen's edge.
  void InitCameraHorizontal(CarController* car, bool split, const std::string& name);
  void Pause();
};

}  // namespace pitlane
