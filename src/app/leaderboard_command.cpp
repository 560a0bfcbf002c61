/*
 * Reads one track's saved leaderboard and prints it as a table or as JSON. The command parses its
 * arguments, checks the track against the content's scene list, and only then opens the settings
 * store. Both output forms get their rows from SortedRows, so they agree on order and on the
 * number of skipped records. Errors go to stderr and the board to stdout, which keeps JSON output
 * usable in a pipe.
 */
#include "app/leaderboard_command.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/game_run.h"
#include "app/race_run.h"
#include "championship/leaderboard_system.h"
#include "platform/log.h"
#include "platform/scene_manager.h"
#include "platform/settings.h"

namespace pitlane::app {

namespace {

// Sorts the rows that were read, not the stored board, which stays as it is. otherLaps only
// changes the key: without it the track's own board is read.
LeaderboardRead SortedRows(const platform::SettingsStore& settings, const std::string& track,
                           std::optional<int> otherLaps) {
  LeaderboardRead read = LeaderboardSystem::ReadLeaderboard(
      settings.GetString(LeaderboardSystem::BoardKey(track, otherLaps)));
  LeaderboardSystem::SortRows(read.rows);
  return read;
}

}  // namespace

void PrintLeaderboard(const platform::SettingsStore& settings, const std::string& track,
                      std::optional<int> otherLaps) {
  const LeaderboardRead read = SortedRows(settings, track, otherLaps);
  if (otherLaps)
    std::printf("%s leaderboard, runs of %d lap%s\n", track.c_str(), *otherLaps,
                *otherLaps == 1 ? "" : "s");
  else
    std::printf("%s leaderboard\n", track.c_str());
  if (read.rows.empty())
    std::printf("  no times yet\n");
  else
    std::printf("  %-4s  %-6s  %-9s  %s\n", "pos", "name", "time", "loop");
  // Positions are places in the sorted list, so two equal times still get separate numbers, such
  // as 1 and 2.
  for (std::size_t i = 0; i < read.rows.size(); ++i) {
    const PlayerScoreCompare& row = read.rows[i];
    // The widths pad but do not cut: a name longer than six characters is printed whole and pushes
    // its row's later columns right.
    std::printf("  %-4zu  %-6s  %-9s  %s\n", i + 1, row.name.c_str(),
                LeaderboardSystem::FormatMilliseconds(row.total).c_str(), row._loop.c_str());
  }
  if (!read.skipped.empty())
    std::printf("  (%zu broken record%s skipped)\n", read.skipped.size(),
                read.skipped.size() == 1 ? "" : "s");
}

nlohmann::ordered_json LeaderboardJson(const platform::SettingsStore& settings,
                                       const std::string& track, std::optional<int> otherLaps) {
  const LeaderboardRead read = SortedRows(settings, track, otherLaps);
  // ordered_json keeps keys in insertion order, where plain json would sort them by name.
  nlohmann::ordered_json out;
  out["track"] = track;
  // For the track's own board the key is left out rather than written as null.
  if (otherLaps) out["laps"] = *otherLaps;
  // Set up front so that an empty board gives [] instead of a missing key.
  out["rows"] = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < read.rows.size(); ++i) {
    const PlayerScoreCompare& row = read.rows[i];
    out["rows"].push_back(
        nlohmann::ordered_json{{"position", i + 1},
                               {"name", row.name},
                               {"time", LeaderboardSystem::FormatMilliseconds(row.total)},
                               {"milliseconds", row.total},
                               {"loop", row._loop}});
  }
  out["skipped"] = read.skipped.size();
  return out;
}

int RunLeaderboardCommand(int argc, char** argv, const std::filesystem::path& content) {
  CLI::App app("Prints a track's Time Trial leaderboard, fastest first.", "pitlane leaderboard");
  std::string track;
  std::string file = platform::DefaultSettingsPath().string();
  std::string folder = content.string();
  bool json = false;
  // Optional so that "not given" stays apart from 0, which the range check accepts.
  std::optional<int> laps;
  app.add_option("TRACK", track, "The track's scene name")->required();
  app.add_option("--laps", laps, "The board of runs over N laps, apart from the track's own")
      ->check(CLI::Range(0, kMaxLaps));
  app.add_option("--settings", file, "The settings file")->capture_default_str();
  app.add_option("--content", folder, "Content folder")->check(CLI::ExistingDirectory);
  app.add_flag("--json", json, "Print the table as one JSON object");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // CLI11 also throws for --help; exit() prints the text and returns 0 for it. Its other codes
    // are all reported as kExitBadInput.
    return app.exit(error) == 0 ? 0 : kExitBadInput;
  }

  // A typo must not read (and so create) a store for a track that does not exist.
  platform::Engine engine;
  // This engine serves only to read the scene list; no game types are registered and no scene is
  // loaded.
  if (platform::Status status = engine.scenes().SetContentRoot(folder); !status) {
    std::fprintf(stderr, "%s\n", status.error().message.c_str());
    return kExitBadInput;
  }
  const std::vector<std::string>& scenes = engine.scenes().buildList();
  // The comparison is exact, so a name that differs only in case is unknown too.
  if (std::find(scenes.begin(), scenes.end(), track) == scenes.end()) {
    std::string known;
    for (const std::string& scene : scenes) known += (known.empty() ? "" : ", ") + scene;
    std::fprintf(stderr, "unknown track \"%s\"; scenes: %s\n", track.c_str(), known.c_str());
    return kExitBadInput;
  }
  // Set before the store opens, so that anything it logs below a warning stays off the console.
  platform::Log::SetConsoleLevel(platform::Log::Level::Warning);
  const std::unique_ptr<platform::SettingsStore> store =
      platform::SettingsStore::Open(file, std::chrono::seconds(2));
  // Checked before any read, so a refused store ends in its reason and not in a table.
  if (!store->refusal().empty()) {
    std::fprintf(stderr, "settings: %s\n", store->refusal().c_str());
    return kExitBadInput;
  }
  if (json)
    std::printf("%s\n", LeaderboardJson(*store, track, laps).dump(2).c_str());
  else
    PrintLeaderboard(*store, track, laps);
  return kExitOk;
}

}  // namespace pitlane::app
