/*
 * Runs whole races without a window, either live from command-line options or from a recording,
 * and prints the outcome as text or JSON. RunRace and RunReplay differ only in how they prepare
 * the engine and where frames come from; both end in RaceToTheEnd, which steps frames until every
 * car has finished or time runs out. SetUpRace writes the choices to the settings, loads the track
 * and lets TakeTrack find its objects and apply overrides. Those object pointers belong to the
 * loaded scene and must be fetched again after a restart. Track listing lives here too, with a
 * shortcut that builds just the route object of a scene.
 */
#include "app/race_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/car_ai.h"
#include "ai/car_path_follow.h"
#include "ai/track_route.h"
#include "app/autopilot.h"
#include "app/leaderboard_command.h"
#include "app/race_stats.h"
#include "app/replay_session.h"
#include "app/time_trial_entry.h"
#include "championship/leaderboard_system.h"
#include "frontend/menu_manager.h"
#include "platform/content_file.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/scene_loader.h"
#include "platform/scene_manager.h"
#include "platform/scene_probe.h"
#include "platform/settings.h"
#include "race/game_manager.h"
#include "race/lap_counter.h"
#include "race/pause_manager.h"
#include "race/race_recorder.h"
#include "vehicle/car_controller.h"
#include "vehicle/car_trace.h"

namespace pitlane::app {

namespace {

using platform::Engine;

// The accepted spellings, compared exactly by CheckRaceOptions and stored in the settings as they
// are. The difficulty names below are indexed by the difficulty number, which that check holds to
// 0 through 2.
constexpr const char* kModes[] = {"Arcade", "TimeTrial", "Championship"};
constexpr const char* kDifficultyNames[] = {"Easy", "Medium", "Expert"};

double WallSeconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The race controller and referee of the loaded track; a message naming what is missing.
std::string FindTrackObjects(Engine& engine, const std::string& track, TrackObjects& found) {
  // Finds an object by name and fetches the component type that `out` points to. A missing object
  // and a missing component both leave `out` null and give false, so one message covers both.
  auto componentOf = [&engine]<class T>(const char* name, T*& out) {
    if (platform::GameObject* object = engine.Find(name)) out = object->GetComponent<T>();
    return out != nullptr;
  };
  // The route is looked for first, because a scene without it is no track at all; the later
  // messages can then speak of a track with a part missing.
  if (!componentOf("Track_Path", found.route))
    return "scene \"" + track + "\" is not a track: it has no \"Track_Path\" with a TrackRoute";
  if (!componentOf("Game_Manager", found.race))
    return "track \"" + track + "\" has no \"Game_Manager\" object with a Game_Manager";
  if (!componentOf("StartLine_lapCounter", found.referee))
    return "track \"" + track + "\" has no \"StartLine_lapCounter\" object with a LapCounter";
  // `live` goes null once the race object is gone, which is how RaceToTheEnd notices that the
  // scene was loaded again. The raw pointers can't tell.
  found.live = found.race;
  // The pause manager is optional: a track without one still races, so users of `pause` have to
  // test it for null.
  if (platform::GameObject* object = engine.Find("PauseManager"))
    found.pause = object->GetComponent<PauseManager>();
  return {};
}

RunOptions ScratchOptions(const RunOptions& run) {
  // Listing tracks must not touch the user's settings store or play an input timeline, so the copy
  // drops both.
  RunOptions scratch = run;
  scratch.scratchSettings = true;
  scratch.input.clear();
  return scratch;
}

// A loaded track's route length; nullopt for scenes that are not tracks.
std::optional<float> TrackLength(const RunOptions& run, const std::string& scene) {
  // The slow way: a fresh engine and a full scene load for one number. A failed engine, a failed
  // load and a scene with no route all give nullopt, so the caller can't tell them apart.
  auto made = MakeGameEngine(ScratchOptions(run));
  if (!made) return std::nullopt;
  Engine& engine = **made;
  if (!engine.scenes().LoadNow(scene)) return std::nullopt;
  platform::GameObject* path = engine.Find("Track_Path");
  auto* route = path != nullptr ? path->GetComponent<TrackRoute>() : nullptr;
  if (route == nullptr) return std::nullopt;
  return route->length();
}

// The route lengths of the build list's scenes, for listings. A track scene is mostly collision
// meshes, so each file is first looked into for its route object alone and only that object is
// built; a scene where that does not tell the answer for sure is loaded whole, as a race would.
class TrackLengths {
 public:
  // One engine is made up front and shared by all the lookups. When that fails the message is kept
  // in error_, scenes() is empty and Of() gives nullopt.
  explicit TrackLengths(const RunOptions& run) : run_(run) {
    if (auto made = MakeGameEngine(ScratchOptions(run)))
      engine_ = std::move(*made);
    else
      error_ = made.error().message;
  }

  // Why no engine could be made (nothing can be listed), or empty.
  const std::string& error() const { return error_; }

  std::vector<std::string> scenes() const {
    return engine_ ? engine_->scenes().buildList() : std::vector<std::string>{};
  }

  // Gives a scene's route length, or nullopt when it is no track. Any doubt on the short way, such
  // as a file that can't be read or probed, or a route that doesn't build, falls back to
  // TrackLength and its full load.
  std::optional<float> Of(const std::string& scene) {
    if (!engine_) return std::nullopt;
    const std::string file = "scenes/" + scene + ".json";
    platform::Result<std::string> text =
        platform::ReadContentFile(engine_->scenes().contentRoot() / file, file);
    if (!text) return TrackLength(run_, scene);  // the whole load says what is wrong
    platform::Result<platform::SceneProbe> probe =
        platform::ProbeSceneObject(*text, "Track_Path", file);
    if (!probe) return TrackLength(run_, scene);
    // The probe worked and found no such object, which is a definite answer: the scene is not a
    // track, and no full load is needed.
    if (!probe->document) return std::nullopt;
    platform::PreparedFiles files;
    // The cut-down document is filed under the scene's own path. BuildScene is asked for that same
    // path, so the two must match for the loader to use this document.
    files.documents.emplace(file, std::move(*probe->document));
    platform::Scene& built = engine_->CreateScene("Route of " + scene);
    platform::SceneLoader loader(*engine_, engine_->scenes(), files);
    std::optional<float> length;
    if (loader.BuildScene(file, built))
      for (const auto& object : built.objects())
        if (const auto* route = object->GetComponent<TrackRoute>();
            route != nullptr && object->name() == "Track_Path")
          length = route->length();
    // The length has been copied out by now; the route and its object go away with the scene.
    // Unloading also keeps scenes from piling up in the shared engine.
    engine_->UnloadScene(built);
    return length ? length : TrackLength(run_, scene);
  }

 private:
  RunOptions run_;
  std::unique_ptr<Engine> engine_;
  std::string error_;
};

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text.empty() ? "(none)" : text;
}

// One row of the result table.
struct CarResult {
  // The slot is the car's index in list_Cars and in the referee's lists. A place of 0 means
  // unranked and a bestLap of 0 means no full lap, printed as "-". `laps` is the referee's count
  // of completed laps, while `lap` and `progress` come from the car's path follower and are used
  // to say where an unfinished car was.
  int slot = 0;
  int place = 0;
  int playerNumber = 0;
  std::string car;
  bool player = false;
  bool finished = false;
  float time = 0.0f;
  float bestLap = 0.0f;
  int laps = 0;
  std::vector<float> lapTimes;
  int respawns = 0;
  int wallTouches = 0;
  platform::Vec3 position{0.0f};
  int lap = 0;
  float progress = 0.0f;
};

std::vector<CarResult> CollectResults(const TrackObjects& track, int players) {
  std::vector<CarResult> results;
  const LapCounter& referee = *track.referee;
  // An empty slot is skipped, but the index still advances, so the remaining cars keep matching
  // the referee's lists.
  for (std::size_t slot = 0; slot < track.race->list_Cars.size(); ++slot) {
    const CarController* car = track.race->list_Cars[slot].get();
    if (car == nullptr) continue;
    CarResult row;
    row.slot = static_cast<int>(slot);
    row.playerNumber = car->playerNumber;
    row.car = car->gameObject().name();
    // Player 1 has the first car and, in a two-player race, player 2 the second; the rest are the
    // computer's. SetUpRace hands out the cars on the same terms.
    row.player = slot == 0 || (slot == 1 && players == 2);
    // The referee's lists may be shorter than the list of cars, so each read is bounds-checked and
    // falls back to "unplaced", "not finished" or 0 s.
    auto at = [slot](const auto& list, auto fallback) {
      return slot < list.size() ? list[slot] : fallback;
    };
    row.place = at(referee.carPosition, 0);
    row.finished = at(referee.raceFinished, false);
    row.time = at(referee.carTime, 0.0f);
    row.respawns = car->respawnCount();
    const int k = static_cast<int>(slot);
    row.bestLap = referee.BestLap(k);
    row.laps = referee.LapsCompleted(k);
    // LapTime counts laps from 1, so the loop runs from 1 up to and including the number
    // completed.
    for (int lap = 1; lap <= row.laps; ++lap) row.lapTimes.push_back(referee.LapTime(k, lap));
    if (const auto* stats = car->GetComponent<RaceStats>()) row.wallTouches = stats->wallTouches();
    row.position = car->transform().position();
    if (const CarPathFollow* follower = car->carPathFollow.get()) {
      row.lap = follower->iLapCounter;
      row.progress = follower->progressDistance;
    }
    results.push_back(row);
  }
  // Unranked cars go last; equal places keep slot order.
  std::stable_sort(results.begin(), results.end(), [](const CarResult& a, const CarResult& b) {
    // An unplaced car sorts as if it were in place 1,048,576. Places 2, 0, 1 therefore come out as
    // 1, 2, 0.
    const int pa = a.place > 0 ? a.place : 1 << 20;
    const int pb = b.place > 0 ? b.place : 1 << 20;
    return pa < pb;
  });
  return results;
}

// After a Time Trial: waits for the name-entry page, spells the name on its wheel and validates
// it, as a player would. Empty on success, else why not.
std::string EnterTimeTrialName(Engine& engine, const TrackObjects& track, const std::string& name,
                               float frameSeconds) {
  constexpr int kTimeTrialPage = 9;
  const Menu_Manager* pages = track.race->canvas_MainMenu.get();
  LeaderboardSystem* board = track.race->leaderboard.get();
  if (pages == nullptr || board == nullptr) return "the track has no name-entry page";
  // The finish page stays a few seconds first.
  for (int frame = 0; frame < 1000 && pages->CurrentPage != kTimeTrialPage; ++frame)
    engine.RunFrame(frameSeconds);
  // One more frame runs after the page number changes, and the page must still be showing after
  // it. The 1000-frame bound above means a page that never comes ends in a message instead of an
  // endless loop.
  engine.RunFrame(frameSeconds);
  if (pages->CurrentPage != kTimeTrialPage) return "the name-entry page never showed";
  if (!SpellOnWheel(*board, name)) return "the letter wheel could not spell \"" + name + "\"";
  const platform::GameObject* ok = track.race->buttonValidateLetter_FirstSelected.get();
  auto* button = ok ? ok->GetComponent<platform::Button>() : nullptr;
  if (button == nullptr) return "the name-entry page has no validate button";
  // No further frame is run after the press: the caller reads the leaderboard from the settings
  // right away, so the press itself has to store the entry.
  button->Press();
  return {};
}

void PrintText(const RaceOptions& race, const std::string& mode, const std::vector<CarResult>& rows,
               int laps, std::uint64_t seed, double simulated, double wall) {
  std::printf("%s, %s, %d player%s, %s, %d lap%s, seed %llu\n", race.track.c_str(), mode.c_str(),
              race.players, race.players == 1 ? "" : "s", kDifficultyNames[race.difficulty], laps,
              laps == 1 ? "" : "s", static_cast<unsigned long long>(seed));
  std::printf("%-5s  %-6s  %-8s  %-8s  %-10s  %-9s  %4s  %8s\n", "place", "player", "car", "driver",
              "time", "best lap", "laps", "respawns");
  for (const CarResult& row : rows) {
    // A car that didn't finish shows DNF whatever its clock says. The JSON output does the same
    // but also gives the raw seconds.
    const std::string time = row.finished ? LapCounter::FormatRaceTime(row.time) : "DNF";
    const std::string best = row.bestLap > 0.0f ? LapCounter::FormatRaceTime(row.bestLap) : "-";
    std::printf("%-5d  %-6d  %-8s  %-8s  %-10s  %-9s  %4d  %8d\n", row.place, row.playerNumber,
                row.car.c_str(), row.player ? "player" : "computer", time.c_str(), best.c_str(),
                row.laps, row.respawns);
  }
  // Speed is simulated time over wall time: 120 s simulated in 2 s is 60x. A wall time of zero
  // prints 0 instead of dividing by it.
  std::printf("simulated %.2f s, wall %.3f s, %.0fx real time\n", simulated, wall,
              wall > 0.0 ? simulated / wall : 0.0);
}

void PrintJson(const RaceOptions& race, const std::string& mode, const std::vector<CarResult>& rows,
               int laps, std::uint64_t seed, bool finished, double simulated, double wall,
               const nlohmann::ordered_json* leaderboard) {
  // ordered_json keeps keys in the order they are added, and the output relies on that to hold the
  // wall-clock figures at the end. Insert new repeatable fields before them.
  nlohmann::ordered_json out;
  out["track"] = race.track;
  out["mode"] = mode;
  out["players"] = race.players;
  out["difficulty"] = race.difficulty;
  out["laps"] = laps;
  out["seed"] = seed;
  out["finished"] = finished;
  out["cars"] = nlohmann::ordered_json::array();
  for (const CarResult& row : rows) {
    nlohmann::ordered_json car;
    car["place"] = row.place;
    car["player"] = row.playerNumber;
    car["car"] = row.car;
    car["driver"] = row.player ? "player" : "computer";
    car["finished"] = row.finished;
    car["time"] = row.finished ? LapCounter::FormatRaceTime(row.time) : "DNF";
    car["timeSeconds"] = row.time;
    car["bestLap"] = row.bestLap > 0.0f ? LapCounter::FormatRaceTime(row.bestLap) : "-";
    car["bestLapSeconds"] = row.bestLap;
    car["laps"] = row.laps;
    car["lapTimes"] = nlohmann::ordered_json::array();
    for (float lap : row.lapTimes) car["lapTimes"].push_back(LapCounter::FormatRaceTime(lap));
    car["lapTimesSeconds"] = row.lapTimes;
    car["respawns"] = row.respawns;
    car["wallTouches"] = row.wallTouches;
    out["cars"].push_back(car);
  }
  // A null pointer leaves the key out altogether, which is how races other than Time Trials are
  // printed.
  if (leaderboard != nullptr) out["leaderboard"] = *leaderboard;
  out["simulatedSeconds"] = simulated;
  // Wall-clock figures last: everything before them is the same on every run of a seed.
  out["wallSeconds"] = wall;
  out["ratio"] = wall > 0.0 ? simulated / wall : 0.0;
  std::printf("%s\n", out.dump(2).c_str());
}

// Game seconds a headless race may spend paused on top of its time limit.
constexpr double kLongestPause = 3600.0;

}  // namespace

std::vector<std::string> TrackNames(const RunOptions& run) {
  std::vector<std::string> tracks;
  // Looking into scenes that are not tracks, or that fail to load, would fill the log, so it is
  // silenced while the list is built.
  platform::Log::SetQuiet(true);
  TrackLengths lengths(run);
  for (const std::string& scene : lengths.scenes())
    if (lengths.Of(scene)) tracks.push_back(scene);
  platform::Log::SetQuiet(false);
  return tracks;
}

bool EveryCarFinished(const TrackObjects& track) {
  const LapCounter& referee = *track.referee;
  // Until the referee is set up its finish flags mean nothing, so the answer is no.
  if (!referee.initDone()) return false;
  bool any = false;
  for (std::size_t slot = 0; slot < track.race->list_Cars.size(); ++slot) {
    if (!track.race->list_Cars[slot]) continue;
    any = true;
    // A car the referee has no entry for counts as still racing. `any` covers the other end: with
    // no cars at all the race is not finished, or an empty field would end it at once.
    if (slot >= referee.raceFinished.size() || !referee.raceFinished[slot]) return false;
  }
  return any;
}

platform::Result<TrackObjects> TakeTrack(Engine& engine, const RaceOptions& race) {
  TrackObjects track;
  // Run after each load of the track, restarts included, because a reload builds new objects with
  // the track's own values and the overrides below would be lost.
  if (std::string missing = FindTrackObjects(engine, race.track, track); !missing.empty())
    return platform::Error{missing};
  // The command line's options (or the track's own), never the menu's stored set-up.
  track.race->useStoredSetUp = false;
  // Only what was typed is overridden; an empty optional leaves the track's own number of cars or
  // laps.
  if (race.cars) track.race->howManyCarsInRace = *race.cars;
  if (race.laps) track.referee->lapNumber = *race.laps;
  return track;
}

platform::Result<TrackObjects> SetUpRace(Engine& engine, const RunOptions& run,
                                         const RaceOptions& race) {
  // RunRace has made this check already, before building an engine. It is repeated here for
  // callers that come in by another way.
  if (std::string problem = CheckRaceOptions(race); !problem.empty())
    return platform::Error{problem};
  const auto& buildList = engine.scenes().buildList();
  // Checked against the build list, which is at hand. The costly TrackNames, which looks into
  // every scene, is called only to word the error.
  if (std::find(buildList.begin(), buildList.end(), race.track) == buildList.end())
    return platform::Error{"unknown track \"" + race.track +
                           "\"; tracks: " + Joined(TrackNames(run))};

  // The menu's choices. Player 1 drives the first car, player 2 the second, and the computer
  // cars take the three cars in turn.
  // One commit for all of them, as small a piece of the store's log as it can be.
  (void)engine.settings().Update([&race](platform::SettingsStore::Transaction& settings) {
    settings.SetString("Which_GameMode", race.mode);
    settings.SetInt("HowManyPlayers", race.players);
    settings.SetInt("DifficultyChoise", race.difficulty);
    // At least four slots are written, even for a smaller field. With 6 cars and picks 2,0 the
    // slots get 2, 0, 2, 0, 2, 0; with no picks they get 0, 1, 2, 0, 1, 2.
    const int field = std::max(4, race.cars.value_or(4));
    for (int slot = 0; slot < field; ++slot) {
      const int pick = race.carPick.empty()
                           ? slot % 3
                           : race.carPick[static_cast<std::size_t>(slot) % race.carPick.size()];
      settings.SetInt("Player_" + std::to_string(slot) + "_CarLastSelection", pick);
    }
  });

  // The load comes after the settings are written, so the scene's objects find this race's choices
  // when they are created.
  if (auto scene = engine.scenes().LoadNow(race.track); !scene) return scene.error();
  return TakeTrack(engine, race);
}

bool EngageAutopilotWhenReady(const TrackObjects& track, const RaceOptions& race) {
  // True means there is nothing left to do, either because the autopilot wasn't asked for or
  // because it has just been engaged. A caller repeats the call each frame while it is false, and
  // stops at the first true.
  if (!race.autopilot) return true;
  if (!track.referee->initDone()) return false;
  // A Time Trial has one player's car whatever --players says.
  EngageAutopilot(*track.race, race.mode == "TimeTrial" ? 1 : race.players);
  return true;
}

// Returns the first problem as a ready message, or an empty string when all is well. The order
// matters for the players and cars: the lowest allowed --cars is the number of players, so that
// number must be known to be 1 or 2 first. With --players 2, --cars 1 is refused.
std::string CheckRaceOptions(const RaceOptions& race) {
  if (std::find(std::begin(kModes), std::end(kModes), race.mode) == std::end(kModes))
    return "unknown mode \"" + race.mode + "\": use Arcade, TimeTrial or Championship";
  if (race.players != 1 && race.players != 2)
    return "--players " + std::to_string(race.players) + ": use 1 or 2";
  if (race.difficulty < 0 || race.difficulty > 2)
    return "--difficulty " + std::to_string(race.difficulty) +
           ": use 0 (Easy), 1 (Medium) or 2 (Expert)";
  if (race.cars && (*race.cars < race.players || *race.cars > kMaxCars))
    return "--cars " + std::to_string(*race.cars) + ": use " + std::to_string(race.players) +
           " to " + std::to_string(kMaxCars);
  if (race.laps && (*race.laps < 0 || *race.laps > kMaxLaps))
    return "--laps " + std::to_string(*race.laps) + ": use 0 to " + std::to_string(kMaxLaps);
  // Written as "not above 0" so that a NaN is refused too; a plain "<= 0" test would let it
  // through.
  if (race.timeLimit && !(*race.timeLimit > 0.0))
    return "--time-limit: use a number of seconds above 0";
  if (race.name && race.mode != "TimeTrial")
    return "--name is the Time Trial name entry: use it with --mode TimeTrial";
  for (const int pick : race.carPick)
    if (pick < 0 || pick > 2)
      return "--car-pick " + std::to_string(pick) + ": use 0 (Car_01), 1 (Car_02) or 2 (Car_03)";
  return {};
}

namespace {

// Where a headless race's frames come from: a fixed frame time, or a recording.
struct FrameSource {
  // Runs the next frame.
  std::function<void()> run;
  // A reason to stop at once (a replay gone otherwise than recorded); empty to go on.
  std::function<std::string()> problem;
  // The race's scene was loaded again (the pause page's restart): true to race that one too.
  bool followRestarts = true;
};

// An engine for a headless race with its trace attached; null after one line on stderr.
std::unique_ptr<Engine> MakeRaceEngine(const RunOptions& options,
                                       std::unique_ptr<CarTrace>& trace) {
  auto made = MakeGameEngine(options);
  if (!made) {
    std::fprintf(stderr, "%s\n", made.error().message.c_str());
    return nullptr;
  }
  if (!TraceCars(options, **made, trace)) return nullptr;
  return std::move(*made);
}

// Runs a whole race on the loaded track until every car has finished or the time limit passes,
// then prints its result; the exit status.
int RaceToTheEnd(Engine& engine, TrackObjects track, const RaceOptions& race, std::uint64_t seed,
                 const FrameSource& frames, float frameSeconds,
                 std::chrono::steady_clock::time_point started, std::unique_ptr<CarTrace>& trace) {
  // `track` is this function's own copy, and a restart replaces it whole, so all later reads see
  // the new scene's objects. On failure the message is printed and the old value kept.
  const auto takeTrack = [&] {
    auto again = TakeTrack(engine, race);
    if (!again) std::fprintf(stderr, "%s\n", again.error().message.c_str());
    if (again) track = *again;
    return again.ok();
  };
  const bool timeTrial = race.mode == "TimeTrial";
  const int laps = std::max(0, track.referee->lapNumber);
  // Simulated seconds: half a minute plus 150 s a lap, so 5 laps allow 780 s. Zero laps count as
  // one here. RunRace works out the same figure for the recording, so change the two together.
  const double timeLimit = race.timeLimit.value_or(30.0 + 150.0 * std::max(1, laps));

  bool statsAttached = false;
  // Starts as done when no autopilot was asked for, so the loop never engages one.
  bool autopilotEngaged = !race.autopilot;
  bool finished = false;
  double raceSeconds = 0.0;
  while (true) {
    frames.run();
    // Load errors and a replay's own complaint are handled before anything reads `track`, and the
    // test of `track.live` follows, because a reload in this frame would leave the other pointers
    // dangling.
    if (engine.scenes().hadError()) {
      std::fprintf(stderr, "%s\n", engine.scenes().lastError().c_str());
      return kExitBadInput;
    }
    if (std::string problem = frames.problem ? frames.problem() : ""; !problem.empty()) {
      std::fprintf(stderr, "%s\n", problem.c_str());
      return kExitBadInput;
    }
    // Restarted from the pause page: the same race again, on the reloaded scene.
    if (!track.live) {
      if (!frames.followRestarts) {
        std::fprintf(stderr, "the race was restarted from the pause page where it ends\n");
        return kExitFailure;
      }
      if (!takeTrack()) return kExitBadInput;
      // The statistics sat on the old scene's cars and the autopilot drove them, so both are set
      // up anew, and the restarted race gets its full time limit.
      statsAttached = false;
      autopilotEngaged = !race.autopilot;
      raceSeconds = 0.0;
    }
    const float seconds = engine.time().frameDeltaTime;
    if (!(track.pause && track.pause->paused())) raceSeconds += seconds;
    // The cars exist only once the race controller has set itself up, so the wait is needed. The
    // flag keeps a second RaceStats from being added in later frames.
    if (!statsAttached && track.race->b_initDone) {
      statsAttached = true;
      for (const auto& car : track.race->list_Cars)
        if (car) car->gameObject().AddComponent<RaceStats>();
    }
    const int players = timeTrial ? 1 : race.players;
    // The autopilot waits for the referee and not for the race controller, the same condition as
    // in EngageAutopilotWhenReady.
    if (!autopilotEngaged && track.referee->initDone()) {
      autopilotEngaged = true;
      EngageAutopilot(*track.race, players);
    }
    if (race.autopilot) HandBackFinishedPlayers(*track.race, *track.referee, players);
    // Asked before the time limit, so a race whose last car finishes in the very frame the limit
    // is reached counts as finished.
    if (EveryCarFinished(track)) {
      finished = true;
      break;
    }
    // Paused time does not count toward the limit, but a race left paused for good ends too.
    if (raceSeconds >= timeLimit || engine.time().time >= timeLimit + kLongestPause) break;
  }

  // Taken before the name entry, which may run up to a thousand more frames. The rows show the
  // cars as they were when the race ended, while the simulated time read below includes those
  // extra frames.
  const std::vector<CarResult> rows = CollectResults(track, race.players);
  if (finished && timeTrial && race.name) {
    if (std::string problem = EnterTimeTrialName(engine, track, *race.name, frameSeconds);
        !problem.empty()) {
      std::fprintf(stderr, "%s\n", problem.c_str());
      return kExitFailure;
    }
  }
  const double simulated = engine.time().time;
  const double wall = WallSeconds(started);
  // A run over other laps than the track's own went on that count's board.
  std::optional<int> otherLaps;
  // On a track with 3 laps of its own, --laps 5 selects the 5-lap board, while --laps 3 leaves
  // otherLaps empty and shows the track's main one.
  if (track.referee->lapNumber != track.referee->AuthoredLapNumber())
    otherLaps = track.referee->lapNumber;
  if (race.json) {
    const nlohmann::ordered_json board = LeaderboardJson(engine.settings(), race.track, otherLaps);
    PrintJson(race, race.mode, rows, laps, seed, finished, simulated, wall,
              timeTrial ? &board : nullptr);
  } else {
    PrintText(race, race.mode, rows, laps, seed, simulated, wall);
    if (timeTrial) PrintLeaderboard(engine.settings(), race.track, otherLaps);
  }
  if (finished) return FinishRun(kExitOk, engine, trace);

  std::string unfinished;
  for (const CarResult& row : rows) {
    // Only cars still on the road are listed, each with its last position, so a stuck car can be
    // found on the track.
    if (row.finished) continue;
    char where[200];
    std::snprintf(where, sizeof where,
                  "\n  car %d (%s, %s) on lap %d/%d, %.1f units along the route, at (%.1f, %.1f, "
                  "%.1f)",
                  row.playerNumber, row.car.c_str(), row.player ? "player" : "computer",
                  std::min(row.lap, laps), laps, row.progress, row.position.x, row.position.y,
                  row.position.z);
    unfinished += where;
  }
  if (rows.empty()) unfinished = "\n  no car was spawned";
  const bool leftPaused = track.pause && track.pause->paused();
  std::fprintf(stderr, "the time limit of %.0f s passed before every car finished%s:%s\n",
               timeLimit, leftPaused ? " (the race was left paused)" : "", unfinished.c_str());
  return FinishRun(kExitTimeLimit, engine, trace);
}

}  // namespace

int RunRace(const RunOptions& run, const RaceOptions& race) {
  const auto started = std::chrono::steady_clock::now();
  // Checked first so that a bad option costs no engine and no track load.
  if (std::string problem = CheckRaceOptions(race); !problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return kExitBadInput;
  }
  RunOptions options = run;
  // With --settings the race reads and writes that store, and a Time Trial's board comes from it.
  // Otherwise the run works on scratch settings.
  if (options.settings.empty()) options.scratchSettings = true;
  std::unique_ptr<CarTrace> trace;
  std::unique_ptr<Engine> made = MakeRaceEngine(options, trace);
  if (!made) return kExitBadInput;
  Engine& engine = *made;
  // Every race is recorded: a Time Trial's best run is kept to watch again, and --record
  // writes the recording.
  auto recorder = std::make_unique<RaceRecorder>(engine, options.seed);
  recorder->SetAutopilot(race.autopilot, true);
  auto setUp = SetUpRace(engine, run, race);
  if (!setUp) {
    std::fprintf(stderr, "%s\n", setUp.error().message.c_str());
    return kExitBadInput;
  }
  // The name is tried against the letter wheel before the race, so an impossible one is refused
  // now and not after a whole Time Trial has been driven.
  if (race.name) {
    const LeaderboardSystem* board = setUp->race->leaderboard.get();
    const std::string refused = board ? CheckWheelName(*board, *race.name)
                                      : "track \"" + race.track + "\" has no name entry";
    if (!refused.empty()) {
      std::fprintf(stderr, "%s\n", refused.c_str());
      return kExitBadInput;
    }
  }
  // Without --frame-dt a frame is exactly one physics step.
  const float frameSeconds = options.frameSeconds.value_or(platform::Time::kFixedStep);
  FrameSource frames;
  frames.run = [&engine, frameSeconds] { engine.RunFrame(frameSeconds); };
  const int status =
      RaceToTheEnd(engine, *setUp, race, options.seed, frames, frameSeconds, started, trace);
  // The recording has to be closed before recording() is read below.
  recorder->Finish();
  // A race that ran into its time limit is saved as well; one stopped by bad input is not. A
  // failed save replaces the race's own status, so a script learns that the file is missing.
  if (!run.record.empty() && status != kExitBadInput) {
    if (recorder->recording() == nullptr) {
      std::fprintf(stderr, "%s: no race was recorded\n", run.record.string().c_str());
      return kExitFailure;
    }
    RaceRecording recording = *recorder->recording();
    // The limit goes into the file so that a replay of a race that timed out stops at the same
    // point. It is the same formula as in RaceToTheEnd, worked from the recorded laps.
    recording.timeLimit =
        race.timeLimit.value_or(30.0 + 150.0 * std::max(1, std::max(0, recording.laps)));
    if (platform::Status saved = recording.Save(run.record); !saved) {
      std::fprintf(stderr, "%s\n", saved.error().message.c_str());
      return kExitFailure;
    }
  }
  return status;
}

int RunReplay(const RunOptions& run, const RaceOptions& printing) {
  const auto started = std::chrono::steady_clock::now();
  auto recording = RaceRecording::Load(run.replay);
  if (!recording) {
    std::fprintf(stderr, "%s\n", recording.error().message.c_str());
    return kExitBadInput;
  }
  RunOptions options = run;
  // The recording brings its own set-up, so neither the user's settings nor an input timeline may
  // have a say in the replay.
  options.scratchSettings = true;
  options.settings.clear();
  options.input.clear();
  std::unique_ptr<CarTrace> trace;
  std::unique_ptr<Engine> made = MakeRaceEngine(options, trace);
  if (!made) return kExitBadInput;
  Engine& engine = *made;
  // From the caller come only the printing choices, such as --json; everything that shapes the
  // race is overwritten from the recording.
  RaceOptions race = printing;
  race.track = recording->track;
  race.mode = recording->mode;
  race.players = recording->players;
  race.difficulty = recording->difficulty;
  race.cars = recording->cars;
  race.laps = recording->laps;
  // The replay drives the players' cars as the race did.
  race.autopilot = false;
  // A recorded limit of 0 is taken as none, and RaceToTheEnd then works one out from the laps.
  if (recording->timeLimit > 0.0) race.timeLimit = recording->timeLimit;
  // Copied out now, because the recording itself is moved into the session two lines down and must
  // not be read after that.
  const std::uint64_t seed = recording->seed;
  const std::string shown = run.replay.filename().string();
  auto session = ReplaySession::Start(engine, std::move(*recording), {});
  if (!session) {
    std::fprintf(stderr, "%s: cannot be played: %s\n", shown.c_str(),
                 session.error().message.c_str());
    return kExitBadInput;
  }
  // No load is asked for here: the session has put the recorded track in the engine, so its
  // objects can be looked up only after Start.
  auto track = TakeTrack(engine, race);
  if (!track) {
    std::fprintf(stderr, "%s\n", track.error().message.c_str());
    return kExitBadInput;
  }
  ReplaySession& replay = **session;
  // The functions hold references to the session and the file name, both locals that outlive the
  // RaceToTheEnd call below.
  FrameSource frames;
  frames.run = [&replay] { replay.Step(); };
  frames.problem = [&replay, &shown] {
    return replay.divergence().empty() ? std::string() : shown + ": " + replay.divergence();
  };
  frames.followRestarts = false;
  // The session sets the pace of its own frames. The step passed here is used by the name entry
  // alone.
  return RaceToTheEnd(engine, *track, race, seed, frames, platform::Time::kFixedStep, started,
                      trace);
}

int ListTracks(const RunOptions& run) {
  TrackLengths lengths(run);
  // Tested before the log is silenced, so this early return leaves logging on.
  if (!lengths.error().empty()) {
    std::fprintf(stderr, "%s\n", lengths.error().c_str());
    return kExitBadInput;
  }
  platform::Log::SetQuiet(true);
  for (const std::string& scene : lengths.scenes())
    if (std::optional<float> length = lengths.Of(scene))
      std::printf("%-20s %6.1f units\n", scene.c_str(), *length);
  platform::Log::SetQuiet(false);
  return kExitOk;
}

}  // namespace pitlane::app
