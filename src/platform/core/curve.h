#pragma once

#include <vector>

namespace pitlane::platform {

// An authored float-to-float response curve: keyframes with in and out tangents, evaluated by
// cubic Hermite interpolation between keys and clamped to the end values outside them.
struct CurveKey {
  float time = 0.0f;
  float value = 0.0f;
  float inTangent = 0.0f;
  float outTangent = 0.0f;
};

class ResponseCurve {
 public:
  ResponseCurve() = default;
  explicit ResponseCurve(std::vector<CurveKey> keys);

  // A straight line from (t0, v0) to (t1, v1).
  static ResponseCurve Linear(float t0, float v0, float t1, float v1);
  static ResponseCurve Constant(float value);

  // 0 for a curve with no keys; the key's value for a single key.
  float Evaluate(float time) const;

  const std::vector<CurveKey>& Keys() const { return keys_; }
  // Keys are kept sorted by time; non-finite keys are dropped.
  void SetKeys(std::vector<CurveKey> keys);

  friend bool operator==(const ResponseCurve&, const ResponseCurve&) = default;

 private:
  std::vector<CurveKey> keys_;
};

}  // namespace pitlane::platform
