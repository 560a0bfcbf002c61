#pragma once

#include "platform/core/component.h"
#include "platform/core/curve.h"
#include "platform/core/math.h"
#include "platform/scene/fields.h"
#include "platform/ui/ui.h"

namespace pitlane {

// Small menu decorations that move by themselves. Each acts once per frame while its object is
// active; the looping ones keep a clock `t` whose fractional part is the place in the loop.

// Turns its object by `dir` x `speed` degrees a second about the world axes (a car stand).
class SimpleRotation final : public platform::Component {
  PITLANE_TYPE(SimpleRotation)

 public:
  int speed = 10;
  platform::Vec3 dir{0.0f, 1.0f, 0.0f};

  void Fields(platform::FieldVisitor& v) override;
  void Update() override;
};

// Spins its widget clockwise at 60 degrees a second (a loading wheel).
class RotateCircle final : public platform::Component {
  PITLANE_TYPE(RotateCircle)

 public:
  platform::Ref<platform::RectTransform> _rect;

  void Start() override;
  void Update() override;
  // The spin so far, degrees (clockwise is negative); widgets read it to draw the turn.
  float angle() const { return angle_; }

 private:
  float angle_ = 0.0f;
};

// Pulses its width and height along `curve`, one loop every 1 / `speed` seconds.
class objGrow final : public platform::Component {
  PITLANE_TYPE(objGrow)

 public:
  platform::ResponseCurve curve;
  float t = 0.0f;
  float speed = 0.5f;
  platform::Vec3 startScale{1.0f};

  void Fields(platform::FieldVisitor& v) override;
  void Start() override;
  void Update() override;
};

// Moves along the chosen axes between fractions (the curve) of its starting position.
class objTranslate final : public platform::Component {
  PITLANE_TYPE(objTranslate)

 public:
  platform::ResponseCurve curve;
  float t = 0.0f;
  float speed = 0.5f;
  platform::Vec3 startPosition{0.0f};
  bool AxisX = false;
  bool AxisY = false;
  bool AxisZ = false;

  void Fields(platform::FieldVisitor& v) override;
  void Start() override;
  void Update() override;
};

// Plays a scale curve once on `rectTransform` while `startAnimation` is on (set by authored
// controls); the clock is not reset, so a second start shows the final scale at once.
class SimpleScale final : public platform::Component {
  PITLANE_TYPE(SimpleScale)

 public:
  int speed = 2;
  platform::Vec3 dir{0.0f, 1.0f, 0.0f};
  platform::ResponseCurve curveX;
  platform::ResponseCurve curveY;
  float tmpTime = 0.0f;
  platform::Ref<platform::RectTransform> rectTransform;
  bool startAnimation = false;

  void Fields(platform::FieldVisitor& v) override;
  void Update() override;
};

}  // namespace pitlane
