/*
 * Lists a camera's fields for a visitor and cuts its viewport rectangle down to the screen.
 */
#include "platform/render/camera.h"

#include <algorithm>

namespace pitlane::platform {

void Camera::Fields(FieldVisitor& v) {
  v("fieldOfView", fieldOfView);
  v("nearClipPlane", nearClipPlane);
  v("farClipPlane", farClipPlane);
  v("rect", rect);
  v("depth", depth);
  v("backgroundColor", backgroundColor);
}

Vec4 Camera::VisibleRect() const {
  const float x0 = std::clamp(rect.x, 0.0f, 1.0f);
  const float y0 = std::clamp(rect.y, 0.0f, 1.0f);
  // The far edge is clamped, not the width: x -0.25 with width 1 leaves 0 to 0.75.
  const float x1 = std::clamp(rect.x + rect.z, 0.0f, 1.0f);
  const float y1 = std::clamp(rect.y + rect.w, 0.0f, 1.0f);
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

}  // namespace pitlane::platform
