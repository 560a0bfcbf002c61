#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/scene/fields.h"

namespace pitlane {

class CarAI;
class CarController;

// A computer-driver trigger zone (an object tagged "TriggerAI" with a trigger volume). When a
// computer car drives in, the zone sets that car's steering-point offset across the road (its
// racing line here) with the car's own chance. Car index j of the authored lists is car j + 1
// of the race's car list.
class TriggersAI final : public platform::Component {
  PITLANE_TYPE(TriggersAI)

 public:
  bool SeeInspector = false;
  std::vector<platform::Ref<CarAI>> l_Cars;
  std::vector<bool> l_allowRandomValue;
  // Sideways offsets, world units (the steering point's local x).
  std::vector<float> l_targetsValues;
  // Chances in percent, 0..100.
  std::vector<int> successRate_BestTargetPos;

  void Fields(platform::FieldVisitor& v) override;
  void OnTriggerEnter(platform::Collider& other) override;

  // Appends the CarAI of every car of the list (empty entries skipped); it does not clear.
  void InitTriggersAI(const std::vector<platform::Ref<CarController>>& cars);

 private:
  // The lists were found too short once; said once per zone.
  bool warnedShortLists_ = false;
};

// Marks the object that carries the route; no fields, no behaviour.
class PathCircuit final : public platform::Component {
  PITLANE_TYPE(PathCircuit)
};

// Editor drawing aids; a build without an editor draws nothing.
class gizmosCube final : public platform::Component {
  PITLANE_TYPE(gizmosCube)

 public:
  platform::Color GizmoColor{0.0f, 0.9f, 1.0f, 0.5f};
  void Fields(platform::FieldVisitor& v) override { v("GizmoColor", GizmoColor); }
};

class gizmosName final : public platform::Component {
  PITLANE_TYPE(gizmosName)

 public:
  float _Size = 0.25f;
  void Fields(platform::FieldVisitor& v) override { v("_Size", _Size); }
};

}  // namespace pitlane
