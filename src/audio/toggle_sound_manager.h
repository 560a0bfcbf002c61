#pragma once

#include "platform/audio/audio.h"
#include "platform/core/component.h"
#include "platform/scene/fields.h"
#include "platform/ui/ui.h"

namespace pitlane {

class AudioManager;

// On the options page's "Mute" control (and the pause page's sound button): lets a pad confirm,
// or a click, flip the sound on/off toggle. The menu input poller calls GamePadMuteUnMuteSound
// in place of pressing the "Mute" control.
class ToggleSoundManager final : public platform::Component {
  PITLANE_TYPE(ToggleSoundManager)

 public:
  // All optional.
  platform::Ref<platform::AudioSource> clic;
  platform::Ref<AudioManager> audioListener;
  platform::Ref<platform::Toggle> toggle;

  void Fields(platform::FieldVisitor& v) override;
  void Methods(platform::MethodVisitor& m) override;

  // Clicks, flips the toggle (with its change actions) and mutes or unmutes to match it.
  void GamePadMuteUnMuteSound();
  // Calls of GamePadMuteUnMuteSound since the scene started.
  int muteRequests() const { return muteRequests_; }

 private:
  int muteRequests_ = 0;
};

}  // namespace pitlane
