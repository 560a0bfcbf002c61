/*
 * Turns one 64-bit seed into a repeatable stream of integers and floats: Seed spreads it over the
 * state words and the other calls all draw through Next, so the same seed and the same calls give
 * the same results.
 */
#include "platform/core/random.h"

#include <utility>

namespace pitlane::platform {
namespace {

std::uint64_t SplitMix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

std::uint64_t Rotl(std::uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}

}  // namespace

void Random::Seed(std::uint64_t seed) {
  for (auto& word : state_) word = SplitMix(seed);
}

// xoshiro256**
std::uint64_t Random::Next() {
  const std::uint64_t result = Rotl(state_[1] * 5, 7) * 9;
  const std::uint64_t t = state_[1] << 17;
  state_[2] ^= state_[0];
  state_[3] ^= state_[1];
  state_[1] ^= state_[2];
  state_[0] ^= state_[3];
  state_[2] ^= t;
  state_[3] = Rotl(state_[3], 45);
  return result;
}

int Random::Range(int min, int max) {
  if (min > max) std::swap(min, max);
  // Both ends are included. The subtraction is done in 64 bits because max - min can overflow an
  // int. Range(1, 6) gives span 6, and draw % 6 is 0 to 5, so the result is 1 to 6.
  const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min) + 1;
  // Rejection sampling keeps every value equally likely.
  const std::uint64_t limit = UINT64_MAX - UINT64_MAX % span;
  std::uint64_t draw;
  do {
    draw = Next();
  } while (draw >= limit);
  return static_cast<int>(min + static_cast<std::int64_t>(draw % span));
}

float Random::Value() {
  // 24 random bits over 2^24 - 1 steps so that both 0 and 1 can come out.
  return static_cast<float>(Next() >> 40) / static_cast<float>((1u << 24) - 1);
}

float Random::Range(float min, float max) {
  return min + (max - min) * Value();
}

}  // namespace pitlane::platform
