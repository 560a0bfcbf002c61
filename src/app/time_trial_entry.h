#pragma once

#include <string>

namespace pitlane {
class LeaderboardSystem;
}

namespace pitlane::app {

// Whether the letter wheel can spell `name`: empty when it can, else one line saying which
// letters it has and how many a name may hold.
std::string CheckWheelName(const LeaderboardSystem& board, const std::string& name);

// Spells `name` on the wheel with its own operations, as a player would: removes the letters
// already there, then for each letter turns the wheel the shorter way round and adds it. True
// when the entry then reads `name`.
bool SpellOnWheel(LeaderboardSystem& board, const std::string& name);

}  // namespace pitlane::app
