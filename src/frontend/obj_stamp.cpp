/*
 * Plays the landing of a stamp image as a routine spread over frames. AP_LogoAnimation records the
 * current scale as the target and starts Stamp, which enlarges the image, steps it back down and
 * then sets b_AnimationEnded, the flag that Zarvo_CheckIfAnimationEnded hands to whoever waits.
 */
#include "frontend/obj_stamp.h"

#include <cmath>

#include "platform/core/log.h"
#include "platform/engine.h"
#include "platform/ui/ui.h"

namespace pitlane {

void objStamp::Fields(platform::FieldVisitor& v) {
  v("speed", speed);
  v("startScale", startScale);
  v("_Source", _Source);
  v("a_Boom", a_Boom);
  v("startScaleMovement", startScaleMovement);
  v("b_WaitBeforMoving", b_WaitBeforMoving);
  v("b_AnimationEnded", b_AnimationEnded);
}

void objStamp::Methods(platform::MethodVisitor& m) {
  m("AP_LogoAnimation", &objStamp::AP_LogoAnimation);
}

void objStamp::AP_LogoAnimation() {
  startScale = transform().localScale();
  // A restart is a new animation: whoever waits for its end waits for this one.
  b_AnimationEnded = false;
  // Without the stop, a running Stamp and the new one would both drive the scale and the flag.
  StopRoutine("AP_LogoAnimation");
  StartRoutine("AP_LogoAnimation", Stamp());
}

platform::Routine objStamp::Stamp() {
  if (b_WaitBeforMoving) co_await platform::Seconds{0.25f};
  transform().SetLocalScale({startScaleMovement.x, startScaleMovement.y, 1.0f});
  if (auto* image = GetComponent<platform::Image>()) image->enabled = true;
  if (_Source && !a_Boom.empty()) _Source->PlayOneShot(a_Boom);
  // A stamp that could never land would hold the result page's buttons for good.
  if (!(speed > 0.0f) || !std::isfinite(speed)) {
    platform::Log::Warning("Zarvo Creator : objStamp on \"" + gameObject().Path() + "\": speed " +
                           std::to_string(speed) + " never lands; it lands at once");
    transform().SetLocalScale(startScale);
  }
  // The comparison is exact, so the loop relies on StepToward returning startScale itself once the
  // rest is within one step. When the scale already matches, the loop is skipped.
  while (transform().localScale() != startScale) {
    co_await platform::NextFrame{};
    transform().SetLocalScale(
        platform::StepToward(transform().localScale(), startScale, speed * time().deltaTime()));
  }
  if (b_WaitBeforMoving) co_await platform::Seconds{1.0f};
  b_AnimationEnded = true;
  co_await platform::NextFrame{};
}

}  // namespace pitlane
