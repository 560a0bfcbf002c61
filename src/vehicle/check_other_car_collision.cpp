#include "vehicle/check_other_car_collision.h"

#include "ai/car_ai.h"

namespace pitlane {

void CheckOtherCarCollision::Fields(platform::FieldVisitor& v) {
  v("car", car);
  v("CarTarget", CarTarget);
}

void CheckOtherCarCollision::Methods(platform::MethodVisitor& m) {
  m("ChangeCarTargetPosition", &CheckOtherCarCollision::ChangeCarTargetPosition);
}

void CheckOtherCarCollision::ChangeCarTargetPosition(float x) {
  if (CarTarget) CarTarget->transform().SetLocalPosition({x, 0.0f, 0.0f});
}

}  // namespace pitlane
