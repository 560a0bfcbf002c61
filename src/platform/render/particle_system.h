#pragma once

#include "platform/core/component.h"
#include "platform/scene/fields.h"

namespace pitlane::platform {

// A particle effect on its object (a puff of smoke, a spray of sparks). It plays for
// `duration` seconds of game time, or for good with `loop`, and can be held where it is and
// continued. Nothing here draws: a renderer reads the state and the play time.
class ParticleSystem final : public Component {
  PITLANE_TYPE(ParticleSystem)

 public:
  float duration = 1.0f;  // seconds
  bool loop = false;
  bool playOnAwake = true;

  void Fields(FieldVisitor& v) override;
  // "Play", "Pause" and "Stop" for button wiring.
  void Methods(MethodVisitor& m) override;
  void Awake() override;
  void Update() override;

  // From the start when stopped; from where it was held when paused.
  void Play();
  // Holds the effect where it is; does nothing unless it plays.
  void Pause();
  // Ends the effect; the play time goes back to 0.
  void Stop();

  bool isPlaying() const { return state_ == State::Playing; }
  bool isPaused() const { return state_ == State::Paused; }
  bool isStopped() const { return state_ == State::Stopped; }
  // Seconds since the effect (or its current loop) started, 0..duration.
  float time() const { return time_; }

 private:
  enum class State { Stopped, Playing, Paused };
  State state_ = State::Stopped;
  float time_ = 0.0f;
};

}  // namespace pitlane::platform
