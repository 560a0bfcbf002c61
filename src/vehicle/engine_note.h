#pragma once

#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/component.h"
#include "platform/fields.h"

namespace pitlane {

class CarController;

// A car's engine note, built from loops of the same engine at the same firing rate, each the
// sound of a part of the rev range (idle burble, mid-range, high-rev scream): all are pitched
// together by the revs and cross-faded by them, and the throttle leans the mix toward the upper
// layers and louder, lifting off toward the lower and quieter.
//
// It sits beside the car's engine source (CarController's `audio_`), which plays no clip of its
// own: the car goes on setting that source's volume (the fade-in), pitch (the revs), mute, pause
// and spatial blend as before, and the layers follow it every frame.
class EngineNote final : public platform::Component {
  PITLANE_TYPE(EngineNote)

 public:
  // Clip names under content/sounds, lowest revs first.
  std::vector<std::string> layers{"engine_low", "engine_mid", "engine_high"};
  // The engine source the layers follow; the AudioSource on this object when unset.
  platform::Ref<platform::AudioSource> engineSource;
  // Seconds for the throttle's part of the mix to follow the pedal.
  float loadSeconds = 0.25f;

  void Fields(platform::FieldVisitor& v) override;
  void Start() override;
  void Update() override;

  // 0..1 across the car's pitch range (its pitch from 0.5 to 0.5 + MaxAudioPitch).
  float revs() const { return revs_; }
  float load() const { return load_; }
  // The layers' sources, lowest first (tests).
  std::vector<platform::AudioSource*> layerSources() const;
  // How loud each layer is for `revs` and `load` (0..1 each), before the engine's volume.
  static std::vector<float> Weights(float revs, float load, std::size_t layerCount);

 private:
  platform::Ref<CarController> car_;
  std::vector<platform::Ref<platform::AudioSource>> sources_;
  float revs_ = 0.0f;
  float load_ = 0.0f;
  bool heard_ = false;
};

}  // namespace pitlane
