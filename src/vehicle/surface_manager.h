#pragma once

#include "data/grip_datas.h"
#include "platform/core/component.h"
#include "platform/scene/fields.h"

namespace pitlane {

// On the race scene's "Surface_Manager" object: the track's surface table, which every car
// takes before its first frame.
class SurfaceManager final : public platform::Component {
  PITLANE_TYPE(SurfaceManager)

 public:
  platform::Ref<grip_Datas> grip;

  void Fields(platform::FieldVisitor& v) override;
};

}  // namespace pitlane
