#pragma once

#include "platform/core/component.h"

namespace pitlane {

class CarPathFollow;

// The race's lap counter (LapCounter) as the route followers see it, so that ai/ needs nothing
// of race/: told each time a follower completes a lap of its route.
class LapView : public platform::Component {
 public:
  virtual void displayLap(CarPathFollow* follower) = 0;
};

}  // namespace pitlane
