#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace pitlane::platform {
class SettingsStore;
}

namespace pitlane::app {

// A track's Time Trial leaderboard as the game shows it: read from "<track>_Lead", broken
// records skipped, fastest first.
void PrintLeaderboard(const platform::SettingsStore& settings, const std::string& track);
nlohmann::ordered_json LeaderboardJson(const platform::SettingsStore& settings,
                                       const std::string& track);

// `pitlane leaderboard TRACK [--settings PATH] [--json] [--content DIR]`: prints a track's
// leaderboard. argv[0] is "leaderboard"; `content` is the default content folder. Exit
// status: 0 printed, 2 bad usage or a track the build list does not have.
int RunLeaderboardCommand(int argc, char** argv, const std::filesystem::path& content);

}  // namespace pitlane::app
