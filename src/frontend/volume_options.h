#pragma once

#include <vector>

#include "platform/audio.h"
#include "platform/component.h"
#include "platform/fields.h"
#include "platform/ui.h"

namespace pitlane::platform {
class SettingsStore;
}

namespace pitlane {

// The options page's music and effects volumes, each 0..1 under the master volume
// ("GlobalVolume"): stored as "MusicVolume" and "EffectsVolume" (1.0 when absent; a stored
// value outside 0..1 is brought into it and logged). The music volume scales every sound
// source on an object tagged "Music" (the menu music), the effects volume every other source of
// the loaded scenes, each from the volume it was authored with.
class VolumeOptions final : public platform::Component {
  PITLANE_TYPE(VolumeOptions)

 public:
  static constexpr std::string_view kMusicKey = "MusicVolume";
  static constexpr std::string_view kEffectsKey = "EffectsVolume";

  platform::Ref<platform::Slider> sliderMusic;
  platform::Ref<platform::Slider> sliderEffects;

  void Fields(platform::FieldVisitor& v) override;
  void Methods(platform::MethodVisitor& m) override;
  void Start() override;
  // Sources that appear later (the music scene loads after the menu) take the volumes too.
  void Update() override;

  void ChangeMusicVolume(float value);
  void ChangeEffectsVolume(float value);
  float music() const { return music_; }
  float effects() const { return effects_; }

  // A stored volume as a volume: absent reads 1, anything outside 0..1 is clamped (not a
  // number: 1).
  static float StoredVolume(const platform::SettingsStore& settings, std::string_view key);

 private:
  struct Authored {
    platform::Ref<platform::AudioSource> source;
    float volume = 1.0f;
  };
  void Apply();
  std::vector<Authored> sources_;
  float music_ = 1.0f;
  float effects_ = 1.0f;
  std::size_t objectsSeen_ = 0;
};

// Shows its children (and its own picture) exactly while `source` is active: a label that
// belongs to a world object, such as a car stand's name on the car page.
class MirrorActive final : public platform::Component {
  PITLANE_TYPE(MirrorActive)

 public:
  platform::Ref<platform::GameObject> source;

  void Fields(platform::FieldVisitor& v) override { v("source", source); }
  void Update() override;
};

}  // namespace pitlane
