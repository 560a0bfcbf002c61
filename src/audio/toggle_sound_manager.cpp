/*
 * Flips the sound toggle and passes its new state to the AudioManager; the request is counted and
 * the click played even when either of them is unset.
 */
#include "audio/toggle_sound_manager.h"

#include "audio/audio_manager.h"

namespace pitlane {

void ToggleSoundManager::Fields(platform::FieldVisitor& v) {
  v("clic", clic);
  v("audioListener", audioListener);
  v("toggle", toggle);
}

void ToggleSoundManager::Methods(platform::MethodVisitor& m) {
  m("GamePadMuteUnMuteSound", &ToggleSoundManager::GamePadMuteUnMuteSound);
}

void ToggleSoundManager::GamePadMuteUnMuteSound() {
  ++muteRequests_;
  if (clic) clic->Play();
  if (!audioListener || !toggle) return;
  toggle->SetIsOn(!toggle->isOn());
  audioListener->MuteUnmuteAudio(toggle->isOn());
}

}  // namespace pitlane
