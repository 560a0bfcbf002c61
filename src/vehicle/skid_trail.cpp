/*
 * Records the object's path as a ring buffer of positions, dropping the oldest once full, and
 * feeds the same points to a TrailRenderer when there is one. Awake sizes the buffer, so Mark does
 * nothing before it.
 */
#include "vehicle/skid_trail.h"

#include <algorithm>

#include "platform/engine.h"
#include "platform/render/render.h"

namespace pitlane {

void SkidTrail::Fields(platform::FieldVisitor& v) {
  v("maxPoints", maxPoints);
  v("minVertexDistance", minVertexDistance);
}

void SkidTrail::Awake() {
  // Made once, so that marking never allocates.
  points_.assign(static_cast<std::size_t>(std::max(maxPoints, 2)), platform::Vec3(0.0f));
  drawn_ = GetComponent<platform::TrailRenderer>();
  Clear();
}

void SkidTrail::Clear() {
  first_ = 0;
  count_ = 0;
  if (platform::TrailRenderer* drawn = drawn_.get()) drawn->Clear();
}

void SkidTrail::Mark() {
  if (points_.empty()) return;
  const platform::Vec3 here = transform().position();
  if (count_ > 0) {
    const platform::Vec3 step = here - Point(count_ - 1);
    // Squared lengths are compared, which avoids a square root. The first point after Clear has no
    // predecessor and is always kept.
    if (glm::dot(step, step) < minVertexDistance * minVertexDistance) return;
  }
  if (platform::TrailRenderer* drawn = drawn_.get()) drawn->AddPoint(here, time().fixedTime);
  const std::size_t capacity = points_.size();
  if (count_ < capacity) {
    points_[(first_ + count_) % capacity] = here;
    ++count_;
  } else {
    // When full, the oldest slot is overwritten and first_ moves on. With capacity 3, marks A, B,
    // C, D leave D, B, C stored and first_ at 1, so Points gives B, C, D.
    points_[first_] = here;
    first_ = (first_ + 1) % capacity;
  }
}

// Index 0 is the oldest point; callers must keep the index below count_.
platform::Vec3 SkidTrail::Point(std::size_t index) const {
  return points_[(first_ + index) % points_.size()];
}

std::vector<platform::Vec3> SkidTrail::Points() const {
  std::vector<platform::Vec3> out;
  out.reserve(count_);
  for (std::size_t i = 0; i < count_; ++i) out.push_back(Point(i));
  return out;
}

}  // namespace pitlane
