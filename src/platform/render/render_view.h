#pragma once

#include <array>

#include "platform/core/math.h"
#include "platform/render/camera.h"

namespace pitlane::platform {

// Where and how one camera draws on a screen of a given size.
struct ViewSetup {
  // The part of the camera's rectangle on the screen, in pixels (x, y from the bottom-left
  // corner, width, height): where it draws.
  std::array<int, 4> viewport{0, 0, 0, 0};
  std::array<int, 4> scissor{0, 0, 0, 0};
  bool visible = false;
  Mat4 view{1.0f};
  Mat4 projection{1.0f};
  Mat4 viewProjection{1.0f};
  Vec3 position{0.0f};
};

ViewSetup ViewFor(const Camera& camera, int screenWidth, int screenHeight);

}  // namespace pitlane::platform
