#pragma once

#include "platform/component.h"

namespace pitlane {

// The race's respawn queue, on the scene object "RespawnOrderList".
class respawnOrder final : public platform::Component {
  PITLANE_TYPE(respawnOrder)
};

}  // namespace pitlane
