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
// ("GlobalVolume"): its sliders store them as "MusicVolume" and "EffectsVolume" and ask the
// game's SoundLevels to apply them.
class VolumeOptions final : public platform::Component {
  PITLANE_TYPE(VolumeOptions)

 public:
  static constexpr std::string_view kMusicKey = "MusicVolume";
  static constexpr std::string_view kEffectsKey = "EffectsVolume";

  platform::Ref<platform::Slider> sliderMusic;
  platform::Ref<platform::Slider> sliderEffects;

  void Fields(platform::FieldVisitor& v) override;
  void Methods(platform::MethodVisitor& m) override;
  // The sliders show the stored volumes.
  void Start() override;

  void ChangeMusicVolume(float value);
  void ChangeEffectsVolume(float value);

  // A stored volume as a volume: absent reads 1, anything outside 0..1 is clamped (not a
  // number: 1), with a log line when `warn`.
  static float StoredVolume(const platform::SettingsStore& settings, std::string_view key,
                            bool warn = true);

 private:
  void Refresh();
};

// Applies the music and effects volumes. In the menu every sound source is scaled from the
// volume it was authored with: sources on objects tagged "Music" by the music volume, the others
// by the effects volume. In a race (a scene with "Game_Manager"), whose sounds set their own
// volumes as they play, the sound output's music and effects volumes take them instead, under
// "GlobalVolume" as the master volume. One lives
// for the whole game (it keeps itself across scene loads; a second one removes itself) and looks
// again whenever objects come or go.
class SoundLevels final : public platform::Component {
  PITLANE_TYPE(SoundLevels)

 public:
  static constexpr std::string_view kObjectName = "SoundLevels";
  // The one that lives for the game.
  static platform::Ref<SoundLevels> live;

  void Start() override;
  void Update() override;

  // Re-reads the stored volumes and applies them.
  void Apply();
  float music() const { return music_; }
  float effects() const { return effects_; }

 private:
  struct Authored {
    platform::Ref<platform::AudioSource> source;
    float volume = 1.0f;
  };
  std::vector<Authored> sources_;
  float music_ = 1.0f;
  float effects_ = 1.0f;
  std::size_t objectsSeen_ = 0;
  bool removed_ = false;
  bool inRace_ = false;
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
