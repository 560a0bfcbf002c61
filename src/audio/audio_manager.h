#pragma once

#include <string_view>

#include "platform/core/component.h"
#include "platform/scene/fields.h"
#include "platform/ui/ui.h"

namespace pitlane {
namespace platform {
class SettingsStore;
}

// The game's one master volume: kept in the settings store under "GlobalVolume" (0..1, 0 is
// muted), applied to the sound output's master volume, and shown by the options controls (a
// volume slider and a sound on/off toggle, both optional). Loads and applies the stored volume
// at creation.
//
// A stored value that is not a volume (outside 0..1, not a number, a text) is brought into
// 0..1 (not a number: the default, 1), logged and stored back as a float. The toggle's own
// change actions must not call MuteUnmuteAudio: switching it on from here would then set 0.5.
class AudioManager final : public platform::Component {
  PITLANE_TYPE(AudioManager)

 public:
  static constexpr std::string_view kVolumeKey = "GlobalVolume";
  static constexpr float kDefaultVolume = 1.0f;
  // Turning the sound back on always gives this, whatever the volume was before muting.
  static constexpr float kUnmutedVolume = 0.5f;

  // The current master volume, 0..1.
  float volume = kDefaultVolume;
  platform::Ref<platform::Slider> tmpSliderVolume;
  platform::Ref<platform::Toggle> tmpToggleEnebleAudio;

  void Fields(platform::FieldVisitor& v) override;
  void Methods(platform::MethodVisitor& m) override;
  void Awake() override;

  // The volume slider's action: stores and applies `newVolume` (brought into 0..1; not a
  // number keeps the volume), switches the toggle off at 0 and on otherwise.
  void ChangeGlobalVolume(float newVolume);
  // The sound on/off toggle's action: 0.5 when on, 0 when off; stored, applied and shown on the
  // slider.
  void MuteUnmuteAudio(bool soundOn);

  // The stored master volume, first writing the default on a store without one and repairing a
  // stored value that is no volume (logged).
  static float StoredVolume(platform::SettingsStore& settings);

 private:
  void Apply();
};

}  // namespace pitlane
