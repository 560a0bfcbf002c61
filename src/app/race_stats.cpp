#include "app/race_stats.h"

#include <algorithm>

#include "ai/car_path_follow.h"
#include "race/game_manager.h"
#include "race/lap_counter.h"

namespace pitlane::app {

void RaceStats::OnTriggerEnter(platform::Collider& other) {
  // Only the root's own trigger counts, once per crossing.
  if (&other.gameObject() != startLine.get()) return;
  const auto* follower = GetComponent<CarPathFollow>();
  const Game_Manager* race = Game_Manager::instance.get();
  if (follower == nullptr || race == nullptr || !race->lapcounter) return;
  const float clock = race->lapcounter->Timer;
  while (static_cast<int>(lapMarks_.size()) < follower->iLapCounter) lapMarks_.push_back(clock);
}

void RaceStats::OnCollisionEnter(const platform::Collision& collision) {
  if (collision.gameObject != nullptr && collision.gameObject->CompareTag("Wall")) ++wallTouches_;
}

int RaceStats::lapsCompleted() const {
  return std::max(0, static_cast<int>(lapMarks_.size()) - 1);
}

float RaceStats::bestLap() const {
  float best = 0.0f;
  for (std::size_t i = 1; i < lapMarks_.size(); ++i) {
    const float lap = lapMarks_[i] - lapMarks_[i - 1];
    // Two marks at one crossing (a car flown past the line) are not a lap.
    if (lap > 0.0f && (best == 0.0f || lap < best)) best = lap;
  }
  return best;
}

}  // namespace pitlane::app
