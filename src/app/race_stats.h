#pragma once

#include <vector>

#include "platform/component.h"
#include "platform/physics.h"

namespace pitlane::app {

// Added by the headless race to every car: what the result table and the tuning figures need
// beyond what the race itself keeps. It watches the car's own events only.
class RaceStats final : public platform::Component {
  PITLANE_TYPE(RaceStats)

 public:
  // The start line's object; crossings of other triggers are not laps.
  platform::Ref<platform::GameObject> startLine;

  void OnTriggerEnter(platform::Collider& other) override;
  void OnCollisionEnter(const platform::Collision& collision) override;

  // Race clock (s) when each lap was completed, in order: the first crossing of the line with
  // a lap count of at least k + 1 completes lap k; lap 0 is the start.
  const std::vector<float>& lapMarks() const { return lapMarks_; }
  // Laps completed since the start crossing.
  int lapsCompleted() const;
  // The fastest completed lap, seconds; 0 when none is.
  float bestLap() const;
  // Contacts begun with objects tagged "Wall".
  int wallTouches() const { return wallTouches_; }

 private:
  std::vector<float> lapMarks_;
  int wallTouches_ = 0;
};

}  // namespace pitlane::app
