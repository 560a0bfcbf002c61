/*
 * Animates menu objects a little each frame, scaling every step by the frame time so the pace does
 * not depend on the frame rate. The looping curves are multiplied with a scale or position
 * recorded in Start, while SimpleScale takes its scale straight from its curves and switches
 * itself off at the end.
 */
#include "frontend/menu_motion.h"

#include <algorithm>
#include <cmath>

#include "platform/engine.h"

namespace pitlane {

namespace {

// Gives 0.25 for 2.25 and 0.75 for -0.25, so a clock running backwards still loops forward through
// the curve's range.
float Fraction(float t) {
  return t - std::floor(t);
}

}  // namespace

void SimpleRotation::Fields(platform::FieldVisitor& v) {
  v("speed", speed);
  v("dir", dir);
}

void SimpleRotation::Update() {
  transform().Rotate(dir * (static_cast<float>(speed) * time().deltaTime()),
                     platform::Space::World);
}

void RotateCircle::Start() {
  _rect = GetComponent<platform::RectTransform>();
}

void RotateCircle::Update() {
  // Both turns must use the same step to stay equal: a frame of 0.5 s takes 30 degrees off each.
  angle_ -= 60.0f * time().deltaTime();
  // Widgets are placed by their rect; the object's own turn is what the drawing reads.
  transform().Rotate({0.0f, 0.0f, -60.0f * time().deltaTime()}, platform::Space::Self);
}

void objGrow::Fields(platform::FieldVisitor& v) {
  v("curve", curve);
  v("t", t);
  v("speed", speed);
  v("startScale", startScale);
}

void objGrow::Start() {
  // Must be read before the first Update, which overwrites the object's scale.
  startScale = transform().localScale();
}

void objGrow::Update() {
  t += time().deltaTime() * speed;
  const float c = curve.Evaluate(Fraction(t));
  // Computed from the recorded scale, so nothing builds up over frames: a width of 2 at curve
  // value 0.5 gives 1. Depth is set to 1 whatever it was.
  transform().SetLocalScale({startScale.x * c, startScale.y * c, 1.0f});
}

void objTranslate::Fields(platform::FieldVisitor& v) {
  v("curve", curve);
  v("t", t);
  v("speed", speed);
  v("startPosition", startPosition);
  v("AxisX", AxisX);
  v("AxisY", AxisY);
  v("AxisZ", AxisZ);
}

void objTranslate::Start() {
  startPosition = transform().localPosition();
}

void objTranslate::Update() {
  t += time().deltaTime() * speed;
  const float c = curve.Evaluate(Fraction(t));
  // Starts from the current position, so axes that are not chosen keep whatever else moved them. A
  // chosen axis whose start is 0 stays at 0.
  platform::Vec3 position = transform().localPosition();
  if (AxisX) position.x = startPosition.x * c;
  if (AxisY) position.y = startPosition.y * c;
  if (AxisZ) position.z = startPosition.z * c;
  transform().SetLocalPosition(position);
}

void SimpleScale::Fields(platform::FieldVisitor& v) {
  v("speed", speed);
  v("dir", dir);
  v("curveX", curveX);
  v("curveY", curveY);
  v("tmpTime", tmpTime);
  v("rectTransform", rectTransform);
  v("startAnimation", startAnimation);
}

void SimpleScale::Update() {
  if (!startAnimation) return;
  // The cap makes the clock land on exactly 1, which the equality test below relies on. At speed 2
  // the play lasts half a second.
  tmpTime = std::min(1.0f, tmpTime + time().deltaTime() * static_cast<float>(speed));
  if (rectTransform)
    rectTransform->transform().SetLocalScale(
        {curveX.Evaluate(tmpTime), curveY.Evaluate(tmpTime), 1.0f});
  if (tmpTime == 1.0f) startAnimation = false;
}

}  // namespace pitlane
