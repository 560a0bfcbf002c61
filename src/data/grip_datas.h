#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/object.h"
#include "platform/scene/fields.h"

namespace pitlane {

// The surface grip table of a track (authored data asset): the ground kinds, each known by the
// tag of its ground objects, with the grip values a car takes while it drives on them.
class grip_Datas final : public platform::Object {
  PITLANE_TYPE(grip_Datas)

 public:
  // One ground kind. The defaults are those of a new entry.
  struct _Surface {
    std::string _Tag = "Asphalt";
    // Sideways grip target of a slow, undriven car.
    float CoeffZWhenCarIsSlow = 1.5f;
    float GripForward = 1.0f;
    // Scale of the car's drag (sideways, rolling, vertical) and of its angular damping.
    float BrakeForce = 20.0f;
    float SlideCoeff = 0.12f;
    float SlideEulerAngleY = 10.0f;

    void Fields(platform::FieldVisitor& v);
  };

  // In authored order; entry 0 is the default surface, used for ground whose tag is not listed.
  std::vector<_Surface> listOfSurface;

  void Fields(platform::FieldVisitor& v) override;

  // The index of the first entry for `tag`; -1 when no entry has it.
  int IndexOf(std::string_view tag) const;
  // True the first time a tag missing from the table is met, so that the author hears of each
  // such tag once rather than every physics step.
  bool FirstMissOf(std::string_view tag) const;

 private:
  mutable std::vector<std::string> missedTags_;
};

}  // namespace pitlane
