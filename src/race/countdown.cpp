#include "race/countdown.h"

#include "race/game_manager.h"

namespace pitlane {

void Countdown::Fields(platform::FieldVisitor& v) {
  v("b_Pause", b_Pause);
  v("b_ActivateCountdown", b_ActivateCountdown);
  v("Timer", Timer);
  v("LastTimer", LastTimer);
  v("txt_Countdown", txt_Countdown);
  v("list_Txt", list_Txt);
  v("list_Audio", list_Audio);
  v("_audio", _audio);
  v("gameManager", gameManager);
}

void Countdown::Methods(platform::MethodVisitor& m) {
  m("Pause", &Countdown::Pause);
}

void Countdown::Start() {}
void Countdown::Update() {}
void Countdown::Pause() {
  b_Pause = !b_Pause;
}

}  // namespace pitlane
