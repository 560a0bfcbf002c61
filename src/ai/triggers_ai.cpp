#include "ai/triggers_ai.h"

#include <string>

#include "ai/car_ai.h"
#include "platform/core/log.h"
#include "platform/engine.h"
#include "vehicle/car_controller.h"

namespace pitlane {

void TriggersAI::Fields(platform::FieldVisitor& v) {
  v("SeeInspector", SeeInspector);
  v("l_Cars", l_Cars);
  v("l_allowRandomValue", l_allowRandomValue);
  v("l_targetsValues", l_targetsValues);
  v("successRate_BestTargetPos", successRate_BestTargetPos);
}

// Every car root carries its own trigger box and is the only part of a car tagged "Car", so a
// car counts once however many of its colliders cross into the zone.
void TriggersAI::OnTriggerEnter(platform::Collider& other) {
  const platform::GameObject& entering = other.gameObject();
  if (!entering.CompareTag("Car")) return;

  // One draw per entry, shared by every car of the list: two cars entering in the same step
  // are two entries and get a draw each.
  const int draw = engine().random().Range(0, 100);
  for (std::size_t j = 0; j < l_Cars.size(); ++j) {
    if (j >= l_allowRandomValue.size()) continue;
    CarAI* driver = l_Cars[j].get();
    if (driver == nullptr || &driver->gameObject() != &entering) continue;
    if (!driver->enabled) continue;
    if (j >= successRate_BestTargetPos.size() || j >= l_targetsValues.size()) {
      if (!warnedShortLists_) {
        warnedShortLists_ = true;
        platform::Log::Warning(
            "TriggersAI on \"" + gameObject().Path() + "\": l_allowRandomValue has " +
            std::to_string(l_allowRandomValue.size()) + " entries but successRate_BestTargetPos " +
            std::to_string(successRate_BestTargetPos.size()) + " and l_targetsValues " +
            std::to_string(l_targetsValues.size()) + "; cars without an entry are left alone");
      }
      continue;
    }
    if (draw > successRate_BestTargetPos[j]) continue;
    driver->allowRandomValues = l_allowRandomValue[j];
    if (driver->Target)
      driver->Target->transform().SetLocalPosition({l_targetsValues[j], 0.0f, 0.0f});
  }
}

void TriggersAI::InitTriggersAI(const std::vector<platform::Ref<CarController>>& cars) {
  for (const auto& car : cars) {
    if (!car) continue;
    // A car without a driver keeps its slot, so later cars keep their indices.
    l_Cars.emplace_back(car->gameObject().GetComponent<CarAI>());
  }
}

}  // namespace pitlane
