#pragma once

namespace pitlane::platform {

// The engine's clock. All game code reads time through this.
struct Time {
  static constexpr float kFixedStep = 0.02f;

  double time = 0.0;            // game time at the start of this frame, seconds
  float frameDeltaTime = 0.0f;  // length of this frame, seconds
  float fixedDeltaTime = kFixedStep;
  double fixedTime = 0.0;  // game time of the last physics step
  long long frameCount = 0;
  bool inFixedStep = false;
  // Inside FixedUpdate and physics callbacks this is the physics step, elsewhere the frame.
  float deltaTime() const { return inFixedStep ? fixedDeltaTime : frameDeltaTime; }
};

}  // namespace pitlane::platform
