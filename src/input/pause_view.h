#pragma once

#include "platform/core/component.h"

namespace pitlane {

// The race's pause (its PauseManager) as the input poller sees it, so that input/ needs nothing
// of race/.
class PauseView : public platform::Component {
 public:
  // Pauses the race, or resumes it when it is paused.
  virtual void PauseGame() = 0;
};

}  // namespace pitlane
