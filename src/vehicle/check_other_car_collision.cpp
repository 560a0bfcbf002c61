/*
 * Finds a car's steering point at start-up and lets a method registered by name slide it sideways.
 */
#include "vehicle/check_other_car_collision.h"

#include <string>

#include "ai/car_ai.h"
#include "platform/engine.h"
#include "vehicle/car_controller.h"

namespace pitlane {

void CheckOtherCarCollision::Fields(platform::FieldVisitor& v) {
  v("car", car);
  v("CarTarget", CarTarget);
}

void CheckOtherCarCollision::Methods(platform::MethodVisitor& m) {
  m("ChangeCarTargetPosition", &CheckOtherCarCollision::ChangeCarTargetPosition);
}

void CheckOtherCarCollision::Start() {
  if (!car) car = GetComponent<CarAI>();
  if (CarTarget) return;
  if (const auto* controller = GetComponent<CarController>()) {
    // Player number 2 looks up "P2_Target_Part2"; if that finds nothing, CarTarget stays empty and
    // ChangeCarTargetPosition does nothing.
    const std::string name = "P" + std::to_string(controller->playerNumber) + "_Target_Part2";
    if (platform::GameObject* point = engine().Find(name)) CarTarget = point;
  }
}

void CheckOtherCarCollision::ChangeCarTargetPosition(float x) {
  // x replaces the previous offset instead of adding to it, so passing 0 recentres the point.
  if (CarTarget) CarTarget->transform().SetLocalPosition({x, 0.0f, 0.0f});
}

}  // namespace pitlane
