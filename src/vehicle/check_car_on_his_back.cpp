#include "vehicle/check_car_on_his_back.h"

#include "vehicle/car_controller.h"

namespace pitlane {

void CheckCarOnHisBack::Fields(platform::FieldVisitor& v) {
  v("carController", carController);
  v("b_Pause", b_Pause);
  v("boxCollider", boxCollider);
}

void CheckCarOnHisBack::Methods(platform::MethodVisitor& m) {
  m("Pause", &CheckCarOnHisBack::Pause);
}

void CheckCarOnHisBack::Start() {}
void CheckCarOnHisBack::OnTriggerEnter(platform::Collider&) {}
void CheckCarOnHisBack::OnTriggerExit(platform::Collider&) {}
platform::Routine CheckCarOnHisBack::CarOnBackTimer() {
  co_return;
}
void CheckCarOnHisBack::Pause() {
  b_Pause = true;
}

}  // namespace pitlane
