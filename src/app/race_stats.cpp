/*
 * Tallies a car's wall contacts as they begin.
 */
#include "app/race_stats.h"

namespace pitlane::app {

void RaceStats::OnCollisionEnter(const platform::Collision& collision) {
  // A collision without an object is not counted.
  if (collision.gameObject != nullptr && collision.gameObject->CompareTag("Wall")) ++wallTouches_;
}

}  // namespace pitlane::app
