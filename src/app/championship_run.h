#pragma once

#include <optional>

#include "app/game_run.h"

namespace pitlane::app {

// A whole championship, headless, as a player would go through it from the selection screen.
struct ChampionshipOptions {
  int championship = 1;  // 1 for the first championship of the inventory
  int players = 1;       // 1 or 2
  bool autopilot = false;
  bool json = false;
  std::optional<int> laps;  // every race; the tracks' own if unset
  std::optional<int> cars;  // the field of every race; the tracks' own if unset
  // Simulated seconds a race may take before it is given up; a default from the laps if unset.
  std::optional<double> timeLimit;
};

// Checks the options that need no content; empty when they are fine.
std::string CheckChampionshipOptions(const ChampionshipOptions& options);

// Races every track of the championship in turn through the game's own result pages: after
// each race it moves on from the race result, prints the standings and takes the next track;
// after the last it prints the final standings and what was unlocked (saved in the settings
// store). A locked championship is refused. Exit status: 0 done, 2 bad input (an unknown or
// locked championship), 3 a race ran out of time before its players finished.
int RunChampionship(const RunOptions& run, const ChampionshipOptions& options);

}  // namespace pitlane::app
