#pragma once

#include <string>

#include "platform/audio/audio.h"
#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/routine.h"
#include "platform/scene/fields.h"

namespace pitlane {

// The stamp of the result and championship screens: the image appears large and shrinks onto
// its rest scale with a thump. It must be started while the object is at its rest scale, which
// each start takes as the scale to land on.
class objStamp final : public platform::Component {
  PITLANE_TYPE(objStamp)

 public:
  // Scale change per second while shrinking.
  float speed = 0.5f;
  // The rest scale; taken from the object when the animation starts.
  platform::Vec3 startScale{0.0f};
  platform::Ref<platform::AudioSource> _Source;
  // The impact sound, a clip name.
  std::string a_Boom;
  // x and y scale at which the stamp is first shown.
  platform::Vec2 startScaleMovement{5.0f, 5.0f};
  // Waits 0.25 s before appearing and 1 s after landing.
  bool b_WaitBeforMoving = false;
  bool b_AnimationEnded = false;

  void Fields(platform::FieldVisitor& v) override;
  void Methods(platform::MethodVisitor& m) override;

  // Starts the animation (again) from the object's current scale.
  void AP_LogoAnimation();
  bool Zarvo_CheckIfAnimationEnded() const { return b_AnimationEnded; }

 private:
  platform::Routine Stamp();
};

}  // namespace pitlane
