/*
 * Start records whether the driving buttons were visible at that moment, and ActivateMobileInput
 * later shows the canvas only if they were.
 */
#include "race/mobile_init_after_pause.h"

namespace pitlane {

void MobileInitAfterPause::Fields(platform::FieldVisitor& v) {
  v("MobileInputCanvas", MobileInputCanvas);
  v("b_MobileInputActivated", b_MobileInputActivated);
}

void MobileInitAfterPause::Methods(platform::MethodVisitor& m) {
  m("ActivateMobileInput", &MobileInitAfterPause::ActivateMobileInput);
}

void MobileInitAfterPause::Start() {
  // activeInHierarchy counts the parents too, so an active canvas under an inactive parent leaves
  // the flag false.
  if (MobileInputCanvas && MobileInputCanvas->activeInHierarchy()) b_MobileInputActivated = true;
}

void MobileInitAfterPause::ActivateMobileInput() {
  if (MobileInputCanvas && b_MobileInputActivated) MobileInputCanvas->SetActive(true);
}

}  // namespace pitlane
