#pragma once

#include <string>

#include "app/game_run.h"

namespace pitlane::app {

// Exit statuses of the online front doors (besides 0, 2 and 3): the server went away during
// the game, and the host refused this game (another version, track or car).
inline constexpr int kExitServerGone = 4;
inline constexpr int kExitRefused = 5;

// `pitlane server --port P [--track T] [--laps N] [--cars N] [--max-players N] [--players N]
// [--json]`: a dedicated server with no window. With --players it starts the race once that
// many players have joined and are ready, without it once every player who joined is ready;
// it prints the result table at the end.
int RunServerCommand(int argc, char** argv, const std::string& content);

struct JoinOptions {
  std::string address;  // HOST:PORT
  std::string name;
  bool autopilot = false;
  bool json = false;
};

// `pitlane --headless --join HOST:PORT …`: one player's game, racing with the computer driver
// (--autopilot) or an --input timeline; prints the server's result table.
int RunJoin(const RunOptions& run, const JoinOptions& join);

// Splits "HOST:PORT"; false when it is not one.
bool SplitAddress(const std::string& address, std::string& host, std::uint16_t& port);

}  // namespace pitlane::app
