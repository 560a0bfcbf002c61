#pragma once

#include "platform/component.h"
#include "platform/fields.h"

namespace pitlane {

// On the options page's "Mute" control: lets a pad confirm flip the sound on/off toggle. The
// menu input poller calls GamePadMuteUnMuteSound in place of pressing the control. The click
// sound, the toggle and the master volume join in with the audio manager; until then a call
// only counts.
class ToggleSoundManager final : public platform::Component {
  PITLANE_TYPE(ToggleSoundManager)

 public:
  void Methods(platform::MethodVisitor& m) override;

  void GamePadMuteUnMuteSound();
  // Calls of GamePadMuteUnMuteSound since the scene started.
  int muteRequests() const { return muteRequests_; }

 private:
  int muteRequests_ = 0;
};

}  // namespace pitlane
