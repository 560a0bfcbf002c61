#pragma once

#include "platform/component.h"
#include "platform/fields.h"

namespace pitlane {

// On the race scene's "PauseManager" object: the race's cooperative pause. Each PauseGame call
// flips the pause; the race is paused after an odd number of calls. The components that freeze
// (countdown, race controller, cars, computer drivers, follow cameras, particle effects, lap
// counter) are flipped here as they join the game; until then a call only counts.
class PauseManager final : public platform::Component {
  PITLANE_TYPE(PauseManager)

 public:
  void Methods(platform::MethodVisitor& m) override;

  void PauseGame();
  // Calls of PauseGame since the scene started.
  int pauseToggles() const { return pauseToggles_; }
  bool paused() const { return pauseToggles_ % 2 == 1; }

 private:
  int pauseToggles_ = 0;
};

}  // namespace pitlane
