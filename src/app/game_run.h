#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/engine.h"
#include "platform/result.h"

namespace pitlane {
class CarTrace;
}

namespace pitlane::app {

// How a run of the game is set up from the command line.
struct RunOptions {
  std::string scene = "Boot";
  int frames = 120;  // headless only
  std::uint64_t seed = 1;
  std::optional<float> frameSeconds;  // headless default 1/60 s
  std::filesystem::path input;        // scripted input timeline
  std::filesystem::path settings;     // default: the user's data folder
  bool scratchSettings = false;       // without `settings`: an in-memory store, not the user's
  std::filesystem::path content;      // default: found next to the program
  std::filesystem::path trace;        // per-physics-step car trace (CSV)
  std::filesystem::path record;       // races: the recording to write (--record)
  std::filesystem::path replay;       // a recording to play again (--replay)
  // Headless scene runs: races started from the menu take these laps, and the computer driver
  // steers the players' cars.
  std::optional<int> laps;
  bool autopilot = false;
  // Headless scene runs: stop a second after the input timeline's last event (or at --frames).
  bool untilInputEnds = false;
};

// Exit statuses of the front doors.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitBadInput = 2;

// The content folder: `--content` when given, else the first of <program dir>/content,
// <program dir>/../content and ./content that holds a build.json.
std::filesystem::path FindContent(const std::filesystem::path& programPath);

// An engine with the game's types, physics, the settings store and the content root set up.
// Errors name the file and field that stopped the set-up.
platform::Result<std::unique_ptr<platform::Engine>> MakeGameEngine(const RunOptions& options);

// With `options.trace` set, opens the trace file and writes every car of `engine` to it after
// each physics step while `trace` lives; false (after one message on stderr) when the file
// cannot be written.
bool TraceCars(const RunOptions& options, platform::Engine& engine,
               std::unique_ptr<CarTrace>& trace);

// What a run leaves for the player, checked at its end: the trace closed whole and every change
// of the settings store in its file (not on a full disk, a read-only or a locked store). Prints one
// line for what failed and returns kExitFailure then (a run that already failed keeps its status);
// `status` otherwise.
int FinishRun(int status, platform::Engine& engine, std::unique_ptr<CarTrace>& trace);

// Runs `options.frames` frames of a scene with no window or sound; prints a one-line summary:
// frames, game time, the scene shown at the end and, where it has a page switcher and a focus
// owner, the page and the focused control.
int RunHeadless(const RunOptions& options);

// A scripted demo drive with no window: runs the demo scene with its timeline and prints how
// each car did.
int RunDemo(RunOptions options);

}  // namespace pitlane::app
