#include "vehicle/cam_follow.h"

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
void Cam_Follow::InitCamera(CarController*, bool) {}
void Cam_Follow::InitCameraHorizontal(CarController*, bool, const std::string&) {}
void Cam_Follow::Pause() {
  b_Pause = !b_Pause;
}

}  // namespace pitlane
