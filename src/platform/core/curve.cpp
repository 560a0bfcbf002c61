/*
 * Stores response curves as time-ordered keys and evaluates them as cubic Hermite segments. The
 * constructor and both factories go through SetKeys, which establishes the finite, sorted keys
 * that Evaluate's binary search depends on.
 */
#include "platform/core/curve.h"

#include <algorithm>
#include <cmath>

namespace pitlane::platform {

ResponseCurve::ResponseCurve(std::vector<CurveKey> keys) {
  SetKeys(std::move(keys));
}

ResponseCurve ResponseCurve::Linear(float t0, float v0, float t1, float v1) {
  // Equal times would divide by zero, so they get a flat slope. From (0, 0) to (2, 10) the slope
  // is 5 at both keys, which makes the cubic a straight line.
  const float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.0f;
  return ResponseCurve({{t0, v0, slope, slope}, {t1, v1, slope, slope}});
}

ResponseCurve ResponseCurve::Constant(float value) {
  return ResponseCurve({{0.0f, value, 0, 0}});
}

void ResponseCurve::SetKeys(std::vector<CurveKey> keys) {
  std::erase_if(keys, [](const CurveKey& k) {
    return !std::isfinite(k.time) || !std::isfinite(k.value) || !std::isfinite(k.inTangent) ||
           !std::isfinite(k.outTangent);
  });
  // Stable, so keys sharing a time keep their given order and can form a step.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const CurveKey& a, const CurveKey& b) { return a.time < b.time; });
  keys_ = std::move(keys);
}

float ResponseCurve::Evaluate(float time) const {
  if (keys_.empty()) return 0.0f;
  // NaN would fail both range tests below and send the search to the end of the keys.
  if (!std::isfinite(time)) return keys_.front().value;
  if (time <= keys_.front().time) return keys_.front().value;
  if (time >= keys_.back().time) return keys_.back().value;
  // Time now lies strictly between the first and last key, so `after` is never the first key nor
  // the end.
  const auto after = std::upper_bound(keys_.begin(), keys_.end(), time,
                                      [](float t, const CurveKey& k) { return t < k.time; });
  const CurveKey& k1 = *after;
  const CurveKey& k0 = *(after - 1);
  const float span = k1.time - k0.time;
  if (span <= 0.0f) return k1.value;
  const float s = (time - k0.time) / span;
  const float s2 = s * s;
  const float s3 = s2 * s;
  const float h00 = 2 * s3 - 3 * s2 + 1;
  const float h10 = s3 - 2 * s2 + s;
  const float h01 = -2 * s3 + 3 * s2;
  const float h11 = s3 - s2;
  // Tangents are slopes per unit of time, while s runs from 0 to 1 over the segment; multiplying
  // by span converts them.
  return h00 * k0.value + h10 * span * k0.outTangent + h01 * k1.value + h11 * span * k1.inTangent;
}

}  // namespace pitlane::platform
