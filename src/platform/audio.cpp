#include "platform/audio.h"

#include <algorithm>
#include <cmath>

namespace pitlane::platform {

std::unique_ptr<AudioSystem> AudioSystem::CreateSilent() { return std::make_unique<AudioSystem>(); }

void AudioSystem::SetMasterVolume(float volume) {
  if (!std::isfinite(volume)) return;
  masterVolume_ = std::clamp(volume, 0.0f, 1.0f);
}

}  // namespace pitlane::platform
