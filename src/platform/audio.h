#pragma once

#include <memory>

namespace pitlane::platform {

// The sound output: the listener's master volume and the back-end that plays sources.
class AudioSystem {
 public:
  virtual ~AudioSystem() = default;
  // Keeps every source's state and play position but makes no sound (tests, headless runs).
  static std::unique_ptr<AudioSystem> CreateSilent();

  float masterVolume() const { return masterVolume_; }
  void SetMasterVolume(float volume);

 private:
  float masterVolume_ = 1.0f;
};

}  // namespace pitlane::platform
