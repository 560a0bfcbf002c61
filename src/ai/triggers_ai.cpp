#include "ai/triggers_ai.h"

#include "ai/car_ai.h"
#include "vehicle/car_controller.h"

namespace pitlane {

void TriggersAI::Fields(platform::FieldVisitor& v) {
  v("SeeInspector", SeeInspector);
  v("l_Cars", l_Cars);
  v("l_allowRandomValue", l_allowRandomValue);
  v("l_targetsValues", l_targetsValues);
  v("successRate_BestTargetPos", successRate_BestTargetPos);
}

void TriggersAI::OnTriggerEnter(platform::Collider&) {}
void TriggersAI::InitTriggersAI(const std::vector<platform::Ref<CarController>>&) {}

}  // namespace pitlane
