#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace pitlane::platform {
class SettingsStore;
}

namespace pitlane::app {

// A track's Time Trial leaderboard as the game shows it: read from "<track>_Lead" (or, with
// `otherLaps`, the board of runs over that many laps), broken records skipped, fastest first.
void PrintLeaderboard(const platform::SettingsStore& settings, const std::string& track,
                      std::optional<int> otherLaps = {});
nlohmann::ordered_json LeaderboardJson(const platform::SettingsStore& settings,
                                       const std::string& track, std::optional<int> otherLaps = {});

// `pitlane leaderboard TRACK [--laps N] [--settings PATH] [--json] [--content DIR]`: prints a
// track's leaderboard (with --laps, the board of runs shortened or lengthened to N laps). argv[0] is "leaderboard"; `content` is the default content folder. Exit
// status: 0 printed, 2 bad usage or a track the build list does not have.
int RunLeaderboardCommand(int argc, char** argv, const std::filesystem::path& content);

}  // namespace pitlane::app
