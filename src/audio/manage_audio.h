#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/component.h"
#include "platform/fields.h"
#include "platform/routine.h"

namespace pitlane {

// A sound helper for menu events, beside a sound source: fades that source in and out, plays
// short clips on it by index and starts other sources by index.
//
// A fade takes one step per frame and approaches its goal by a growing share each frame, so it
// starts slowly and speeds up: the fade-in adds (frame time x 0.1) to its share every frame,
// the fade-out a tenth of that. At 60 frames a second a fade-in from silence reaches the
// source's volume in about 1 s (61 frames to within 0.05 of full volume), a fade-out from full
// volume reaches silence in about 3.2 s (190 frames); both depend on the frame rate.
class ManageAudio final : public platform::Component {
  PITLANE_TYPE(ManageAudio)

 public:
  // Clip names under content/sounds, played by index.
  std::vector<std::string> list_Sounds;
  std::vector<platform::Ref<platform::AudioSource>> list_AudioSource;

  void Fields(platform::FieldVisitor& v) override;
  void Methods(platform::MethodVisitor& m) override;
  void Start() override;

  // Each stops the fade that runs and starts its own.
  void audioFadeIn();
  void audioFadeOut();
  // Plays list_Sounds[index] once on the own source, at full scale.
  void PlayASound(int index);
  // Starts list_AudioSource[index].
  void PlayASoundFromAudioSource(int index);

  // The scene is being left (a race loads over the menu): the object outlives its scene while
  // its sound fades out, then goes.
  void FadeOutAndLeave();

  platform::Routine FadeIn();
  platform::Routine FadeOut();
  platform::Routine Leave();

  // The level a fade-in returns to: the own source's volume at start.
  float refVolume() const { return AudioRefVolume; }
  static constexpr std::string_view kFadeInRoutine = "FadeIn";
  static constexpr std::string_view kFadeOutRoutine = "FadeOut";

 private:
  platform::Ref<platform::AudioSource> _audio;
  float AudioRefVolume = 1.0f;
  // list_Sounds loaded once, so that a play looks nothing up.
  std::vector<std::shared_ptr<const platform::AudioClip>> clips_;
  bool leaving_ = false;
};

// On a loading page: each time the page shows, the music (the ManageAudio of every object
// tagged "Music") fades out over the load and on into the next scene, instead of stopping dead
// with the scene it belongs to.
class FadeOutMusic final : public platform::Component {
  PITLANE_TYPE(FadeOutMusic)

 public:
  void Update() override;

 private:
  long long lastFrame_ = -2;
};

}  // namespace pitlane
