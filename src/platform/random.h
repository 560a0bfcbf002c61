#pragma once

#include <array>
#include <cstdint>

namespace pitlane::platform {

// Seedable pseudo-random numbers. The mapping from the generator's output to a range is our
// own (not the standard library's distributions) so a seed gives the same draws on every
// compiler and library.
class Random {
 public:
  explicit Random(std::uint64_t seed = 1) { Seed(seed); }

  void Seed(std::uint64_t seed);
  // Uniform integer in [min, max], both ends included. min > max swaps them.
  int Range(int min, int max);
  // Uniform float in [min, max], both ends reachable.
  float Range(float min, float max);
  // Uniform float in [0, 1].
  float Value();

  // Where the generator stands, to carry on from there (a recorded race played back).
  using State = std::array<std::uint64_t, 4>;
  State state() const { return {state_[0], state_[1], state_[2], state_[3]}; }
  void SetState(const State& state) {
    for (std::size_t i = 0; i < state.size(); ++i) state_[i] = state[i];
  }

 private:
  std::uint64_t Next();
  std::uint64_t state_[4] = {};
};

}  // namespace pitlane::platform
