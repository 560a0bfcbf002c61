#pragma once

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/scene/fields.h"

namespace pitlane::platform {

// A view of the scene from its object's placement (looking along the object's +z, y up).
// Nothing here draws: a renderer reads the fields. Split screen is two cameras with two
// viewport rectangles.
class Camera final : public Component {
  PITLANE_TYPE(Camera)

 public:
  // Vertical field of view, degrees.
  float fieldOfView = 60.0f;
  // Clip distances, world units.
  float nearClipPlane = 0.05f;
  float farClipPlane = 500.0f;
  // Viewport in screen fractions: x and y of the lower-left corner, then width and height, with
  // (0, 0) the screen's lower-left corner. A rectangle may reach past the screen's edge; only
  // the part on the screen is shown, with the projection of the whole rectangle (its aspect and
  // scale), centred on the line of sight: a rectangle half off the screen shows the middle band
  // of its picture.
  Vec4 rect{0.0f, 0.0f, 1.0f, 1.0f};
  // Cameras with a higher depth are drawn over those with a lower one.
  int depth = 0;
  Color backgroundColor{0.45f, 0.62f, 0.85f, 1.0f};

  void Fields(FieldVisitor& v) override;

  // The part of `rect` that lies on the screen, in the same fractions; zero width or height
  // when none does.
  Vec4 VisibleRect() const;
};

}  // namespace pitlane::platform
