#pragma once

#include "platform/component.h"

namespace pitlane {

// The car's follower of the track route, on the car's root object.
class CarPathFollow final : public platform::Component {
  PITLANE_TYPE(CarPathFollow)
};

}  // namespace pitlane
