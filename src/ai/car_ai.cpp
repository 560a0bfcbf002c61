#include "ai/car_ai.h"

#include "data/difficulty_manager.h"
#include "vehicle/car_controller.h"

namespace pitlane {

void CarAI::Fields(platform::FieldVisitor& v) {
  v("SeeInspector", SeeInspector);
  v("myLayerMask", myLayerMask);
  v("b_Pause", b_Pause);
  v("Target", Target);
  v("carController", carController);
  v("CarAIEulerRotation", CarAIEulerRotation);
  v("Obstacles", Obstacles);
  v("smoothAvoid", smoothAvoid);
  v("b_DisableRotation", b_DisableRotation);
  v("CarMoveForward", CarMoveForward);
  v("b_endBackward", b_endBackward);
  v("carWaitBeforeBackwardDuration", carWaitBeforeBackwardDuration);
  v("carBackwardDuration", carBackwardDuration);
  v("HowManyTimeCarCantMove", HowManyTimeCarCantMove);
  v("obj_pivotCheckCarCollisionRearRight", obj_pivotCheckCarCollisionRearRight);
  v("obj_pivotCheckCarCollisionFrontRight", obj_pivotCheckCarCollisionFrontRight);
  v("IsTouchingCar_OnHisRight", IsTouchingCar_OnHisRight);
  v("WaitBeforeTakingDecision", WaitBeforeTakingDecision);
  v("SecondCarOnRight", SecondCarOnRight);
  v("allowRandomValues", allowRandomValues);
  v("successRate_BestTargetPos", successRate_BestTargetPos);
  v("TargetPosMin", TargetPosMin);
  v("TargetPosMax", TargetPosMax);
  v("successRate_BestOffsetSpeed", successRate_BestOffsetSpeed);
  v("offsetSpeedMin", offsetSpeedMin);
  v("offsetSpeedMax", offsetSpeedMax);
  v("successRate_BestOffsetRandomEulerAngle", successRate_BestOffsetRandomEulerAngle);
  v("offsetRandomEulerAngleMin", offsetRandomEulerAngleMin);
  v("offsetRandomEulerAngleMax", offsetRandomEulerAngleMax);
  v("offsetRandomEulerAngle", offsetRandomEulerAngle);
  v("angle", angle);
  v("b_contactWithOtherCar", b_contactWithOtherCar);
  v("impact", impact);
  v("difficultyManager", difficultyManager);
  v("ObstacleDistance", ObstacleDistance);
  v("raycastLength", raycastLength);
  v("curveOvaidObstacle", curveOvaidObstacle);
  v("angleObstacle", angleObstacle);
  v("b_Impact", b_Impact);
}

void CarAI::Methods(platform::MethodVisitor& m) {
  m("Pause", &CarAI::Pause);
  m("StopCo", &CarAI::StopCo);
  m("F_RandomCarValues", &CarAI::F_RandomCarValues);
}

void CarAI::Start() {}
void CarAI::FixedUpdate() {}
void CarAI::OnCollisionEnter(const platform::Collision&) {}
void CarAI::initRandomValue() {}
void CarAI::F_RandomCarValues() {}
void CarAI::CheckObstacles() {}
void CarAI::TurnLeftAndRight() {}
void CarAI::Acceleration() {}
void CarAI::CheckCarLocalVelocity() {}
float CarAI::AngleDir(const platform::Vec3& forward, const platform::Vec3& targetDir,
                      const platform::Vec3& up) const {
  const float side = glm::dot(glm::cross(forward, targetDir), up);
  return side > 0.0f ? 1.0f : side < 0.0f ? -1.0f : 0.0f;
}
void CarAI::Pause() {
  b_Pause = !b_Pause;
}
void CarAI::StopCo() {
  StopAllRoutines();
}
platform::Routine CarAI::WaitBeforeGoBackward() {
  co_return;
}
platform::Routine CarAI::WaitAfterContact() {
  co_return;
}
platform::Routine CarAI::Take_Decision_Because_Car_Touch_Other_Car_On_His_Right() {
  co_return;
}
float CarAI::SignedAngle(platform::Vec2, platform::Vec2) {
  return 0.0f;
}

}  // namespace pitlane
