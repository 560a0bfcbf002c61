#include "vehicle/cam_follow.h"

#include "platform/camera.h"
#include "vehicle/car_controller.h"

namespace pitlane {

void Cam_Follow::Fields(platform::FieldVisitor& v) {
  v("target", target);
  v("distance", distance);
  v("height", height);
  v("rotationDamping", rotationDamping);
  v("heightDamping", heightDamping);
  v("b_Pause", b_Pause);
  v("b_Find_Target_Automatically", b_Find_Target_Automatically);
}

void Cam_Follow::Methods(platform::MethodVisitor& m) {
  m("Pause", &Cam_Follow::Pause);
}

void Cam_Follow::Start() {}
void Cam_Follow::FixedUpdate() {}
void Cam_Follow::InitCamera(CarController* car, bool split) {
  if (car != nullptr) target = car->camTarget;
  if (!split) return;
  if (auto* camera = GetComponent<platform::Camera>()) camera->rect = {0.0f, 0.0f, 0.5f, 1.0f};
}

void Cam_Follow::InitCameraHorizontal(CarController* car, bool split, const std::string& name) {
  if (car != nullptr) target = car->camTarget;
  if (!split) return;
  auto* camera = GetComponent<platform::Camera>();
  if (camera == nullptr) return;
  // Each half reaches half a screen past the edge, so the car sits in the middle of the
  // half that is shown.
  if (name == "P1") camera->rect = {0.0f, 0.5f, 1.0f, 1.0f};
  if (name == "P2") camera->rect = {0.0f, -0.5f, 1.0f, 1.0f};
}
void Cam_Follow::Pause() {
  b_Pause = !b_Pause;
}

}  // namespace pitlane
