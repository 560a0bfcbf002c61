#include "audio/toggle_sound_manager.h"

namespace pitlane {

void ToggleSoundManager::Methods(platform::MethodVisitor& m) {
  m("GamePadMuteUnMuteSound", &ToggleSoundManager::GamePadMuteUnMuteSound);
}

void ToggleSoundManager::GamePadMuteUnMuteSound() {
  ++muteRequests_;
}

}  // namespace pitlane
