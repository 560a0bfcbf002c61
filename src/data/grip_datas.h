#pragma once

#include "platform/fields.h"
#include "platform/object.h"

namespace pitlane {

// The surface grip table of a track (authored data asset).
class grip_Datas final : public platform::Object {
  PITLANE_TYPE(grip_Datas)
};

}  // namespace pitlane
