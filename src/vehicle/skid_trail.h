#pragma once

#include <cstddef>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/scene/fields.h"

namespace pitlane::platform {
class TrailRenderer;
}

namespace pitlane {

// A skid mark: the trail a wheel leaves while its car slides. The skid component hangs the
// trail under the wheel while the mark runs and asks it to Mark each physics step; the trail
// keeps a world point each time it has moved `minVertexDistance` from the last one, so the
// points lie where the wheel went. Detached, the trail stays where it is with its points.
// It holds at most `maxPoints`: a longer mark keeps its latest stretch, the oldest points
// being reused, so a mark costs a fixed amount of memory however long it runs. A TrailRenderer
// on the same object draws the mark: it gets every point, and is cleared with the trail.
class SkidTrail final : public platform::Component {
  PITLANE_TYPE(SkidTrail)

 public:
  int maxPoints = 64;
  float minVertexDistance = 0.04f;  // world units

  void Fields(platform::FieldVisitor& v) override;
  void Awake() override;

  // Adds the trail's current world position when it has moved far enough.
  void Mark();
  // Forgets every point (the trail is about to start a new mark).
  void Clear();

  std::size_t pointCount() const { return count_; }
  // Point `index`, oldest first.
  platform::Vec3 Point(std::size_t index) const;
  // Every point, oldest first (for tests and drawing tools; allocates).
  std::vector<platform::Vec3> Points() const;
  // Bytes held for points, whatever the mark's length.
  std::size_t capacityBytes() const { return points_.capacity() * sizeof(platform::Vec3); }

 private:
  std::vector<platform::Vec3> points_;  // a ring of maxPoints entries
  // What draws the mark, when the trail's object has one: it is handed each point.
  platform::Ref<platform::TrailRenderer> drawn_;
  std::size_t first_ = 0;
  std::size_t count_ = 0;
};

}  // namespace pitlane
