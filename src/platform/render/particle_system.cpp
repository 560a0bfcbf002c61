/*
 * Runs a small play, pause and stop state machine whose clock, time_, advances in Update only
 * while playing; Pause keeps the clock, and Stop or the end of an unlooped run sets it to 0.
 */
#include "platform/render/particle_system.h"

#include <cmath>

#include "platform/core/time.h"

namespace pitlane::platform {

void ParticleSystem::Fields(FieldVisitor& v) {
  v("duration", duration);
  v("loop", loop);
  v("playOnAwake", playOnAwake);
}

void ParticleSystem::Methods(MethodVisitor& m) {
  m("Play", &ParticleSystem::Play);
  m("Pause", &ParticleSystem::Pause);
  m("Stop", &ParticleSystem::Stop);
}

void ParticleSystem::Awake() {
  if (playOnAwake) Play();
}

void ParticleSystem::Update() {
  if (state_ != State::Playing) return;
  time_ += Component::time().deltaTime();
  if (time_ < duration) return;
  if (loop && duration > 0.0f) {
    // Keeps the overshoot, so loops stay in step: 1.05 with a duration of 1 carries on at 0.05.
    time_ = std::fmod(time_, duration);
  } else {
    time_ = 0.0f;
    state_ = State::Stopped;
  }
}

void ParticleSystem::Play() {
  if (state_ == State::Stopped) time_ = 0.0f;
  state_ = State::Playing;
}

void ParticleSystem::Pause() {
  if (state_ == State::Playing) state_ = State::Paused;
}

void ParticleSystem::Stop() {
  state_ = State::Stopped;
  time_ = 0.0f;
}

}  // namespace pitlane::platform
