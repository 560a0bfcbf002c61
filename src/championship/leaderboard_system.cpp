#include "championship/leaderboard_system.h"

namespace pitlane {

void LeaderboardSystem::Methods(platform::MethodVisitor& m) {
  m("InitPlayerScore", &LeaderboardSystem::InitPlayerScore);
}

void LeaderboardSystem::InitPlayerScore() {}

}  // namespace pitlane
