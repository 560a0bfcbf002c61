#pragma once

#include <span>

namespace pitlane::platform {

class Scene;

// How much a renderer draws: 0 (Low, cheapest) to kQualityLevels - 1 (High, everything).
inline constexpr int kQualityLevels = 3;

// What one drawn frame shows.
struct DrawnFrame {
  // The loaded scenes in load order, then the keep-alive scene.
  std::span<Scene* const> scenes;
  int qualityLevel = kQualityLevels - 1;
  double time = 0.0;  // game time at the start of the frame, seconds
};

// Seam for drawing; headless runs have none.
class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual void Draw(const DrawnFrame& frame) = 0;
};

}  // namespace pitlane::platform
