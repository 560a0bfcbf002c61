#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/game_run.h"
#include "platform/object.h"
#include "platform/result.h"

namespace pitlane {
class Game_Manager;
class LapCounter;
class PauseManager;
class TrackRoute;
}  // namespace pitlane

namespace pitlane::app {

// Exit status of a race that hit its time limit before every car finished.
inline constexpr int kExitTimeLimit = 3;

// A whole headless race, as the menu would set it up.
struct RaceOptions {
  std::string track;            // a track scene of the build list
  std::string mode = "Arcade";  // "Arcade", "TimeTrial" or "Championship"
  int players = 1;              // 1 or 2
  int difficulty = 1;           // 0 Easy, 1 Medium, 2 Expert
  std::optional<int> cars;      // field size (Arcade and Championship); the track's own if unset
  std::optional<int> laps;      // the track's own if unset
  bool autopilot = false;       // the computer driver steers the players' cars too
  bool json = false;
  // Simulated seconds before the race is given up; a default from the laps if unset.
  std::optional<double> timeLimit;
  // Time Trial: the name spelled on the letter wheel after the run.
  std::optional<std::string> name;
  // The car each slot drives, as the menu stores it (0 Car_01, 1 Car_02, 2 Car_03), repeated
  // over the field; empty: player 1 the first car, player 2 the second, the computer cars the
  // three in turn.
  std::vector<int> carPick;
};

inline constexpr int kMaxCars = 32;
inline constexpr int kMaxLaps = 99;

// Checks the race options; an empty text when they are fine, else one line saying what is
// accepted.
std::string CheckRaceOptions(const RaceOptions& race);

// The race objects of a loaded track.
struct TrackObjects {
  Game_Manager* race = nullptr;
  LapCounter* referee = nullptr;
  TrackRoute* route = nullptr;
  // Empty once the scene is gone (the pause page's restart loads it again).
  platform::Ref<Game_Manager> live;
  // Optional: paused time does not count toward the time limit.
  platform::Ref<PauseManager> pause;
};

// The set-up every front door shares: checks `race.track` against the build list, writes the
// menu's choices to the engine's settings store, loads the track and applies the field size and
// laps. The error is the one line to print (exit status 2).
platform::Result<TrackObjects> SetUpRace(platform::Engine& engine, const RunOptions& run,
                                         const RaceOptions& race);
// The race objects of the track just loaded (again, after the pause page's restart), with the
// field size and laps applied.
platform::Result<TrackObjects> TakeTrack(platform::Engine& engine, const RaceOptions& race);
// Once the race has told players from computers apart, hands the players' cars to the
// computer driver; true from then on.
bool EngageAutopilotWhenReady(const TrackObjects& track, const RaceOptions& race);
// True once every car of the field has finished.
bool EveryCarFinished(const TrackObjects& track);

// Writes the menu's choices to the settings store, loads the track, runs the race until every
// car has finished or the time limit passed, and prints the result table (or JSON). A Time
// Trial then enters `name` on the name-entry page (when given) and prints the track's
// leaderboard.
// Exit status: 0 finished, 2 bad input, 3 time limit.
int RunRace(const RunOptions& run, const RaceOptions& race);

// Plays the recording `run.replay` again headless and prints its result as the race did
// (`printing` says how: text or JSON). A file that is no recording, a damaged one, one made by
// another version of the game or on content that has changed since, and a replay that goes
// otherwise than recorded all stop with a message. Exit status as RunRace's; 2 for those.
int RunReplay(const RunOptions& run, const RaceOptions& printing);

// Prints the tracks of the build list with their route length.
int ListTracks(const RunOptions& run);

// The scenes of the build list that are tracks (they have a route), in build order.
std::vector<std::string> TrackNames(const RunOptions& run);

}  // namespace pitlane::app
