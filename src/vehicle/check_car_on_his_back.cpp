#include "vehicle/check_car_on_his_back.h"

#include "platform/core/math.h"
#include "platform/engine.h"
#include "vehicle/car_controller.h"

namespace pitlane {

namespace {

// Seconds of roof contact before the car is respawned.
constexpr float kRoofSeconds = 2.0f;

}  // namespace

void CheckCarOnHisBack::Fields(platform::FieldVisitor& v) {
  v("carController", carController);
  v("b_Pause", b_Pause);
  v("boxCollider", boxCollider);
}

void CheckCarOnHisBack::Methods(platform::MethodVisitor& m) {
  m("Pause", &CheckCarOnHisBack::Pause);
}

void CheckCarOnHisBack::Start() {
  boxCollider = GetComponent<platform::BoxCollider>();
}

void CheckCarOnHisBack::OnTriggerEnter(platform::Collider& other) {
  if (!boxCollider || !gameObject().activeInHierarchy() || !boxCollider->enabled) return;
  // The start line and the driver's zones are volumes the roof passes through, not ground.
  const platform::GameObject& touched = other.gameObject();
  if (touched.CompareTag("TriggerStart") || touched.CompareTag("TriggerAI")) return;
  StartRoutine("CarOnBackTimer", CarOnBackTimer(&other));
}

void CheckCarOnHisBack::OnTriggerExit(platform::Collider&) {
  StopRoutine("CarOnBackTimer");
}

platform::Routine CheckCarOnHisBack::CarOnBackTimer() {
  return CarOnBackTimer(nullptr);
}

platform::Routine CheckCarOnHisBack::CarOnBackTimer(platform::Ref<platform::Collider> touched) {
  const bool watching = static_cast<bool>(touched);
  float timer = 0.0f;
  while (timer < kRoofSeconds) {
    if (watching && !touched) co_return;
    // A paused race holds the car where it is, roof down or not.
    const bool paused = b_Pause || (carController && carController->b_Pause);
    if (!paused) timer = platform::StepToward(timer, kRoofSeconds, time().deltaTime());
    co_await platform::NextFrame{};
  }
  if (watching && !touched) co_return;
  if (carController) carController->RespawnTheCar();
}

void CheckCarOnHisBack::Pause() {
  b_Pause = true;
}

}  // namespace pitlane
