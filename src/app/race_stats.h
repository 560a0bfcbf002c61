#pragma once

#include "platform/component.h"
#include "platform/physics.h"

namespace pitlane::app {

// Added by the headless race to every car: what the result table and the tuning figures need
// beyond what the race itself keeps (lap times are the lap counter's). It watches the car's own
// events only.
class RaceStats final : public platform::Component {
  PITLANE_TYPE(RaceStats)

 public:
  void OnCollisionEnter(const platform::Collision& collision) override;

  // Contacts begun with objects tagged "Wall".
  int wallTouches() const { return wallTouches_; }

 private:
  int wallTouches_ = 0;
};

}  // namespace pitlane::app
