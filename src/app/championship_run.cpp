/*
 * Plays one championship from start to finish without a display and reports it as text or as one
 * JSON object. RunChampionship checks the options, builds the engine, writes the menu choices into
 * the settings, creates the championship manager and then loops over the tracks. For each track it
 * waits for the manager's load, looks up the track's objects, runs frames until the race is
 * decided and copies the results into a RaceReport. The reports hold plain values, so they stay
 * usable after the track is gone, while the Track pointers serve one race only. The unlock state
 * is copied before the first race and compared with the manager's live list after the last.
 */
#include "app/championship_run.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/autopilot.h"
#include "app/race_run.h"
#include "championship/championship_m.h"
#include "data/championship_inventory.h"
#include "frontend/menu_manager.h"
#include "frontend/menu_transition.h"
#include "frontend/obj_stamp.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/scene_manager.h"
#include "platform/settings.h"
#include "race/game_manager.h"
#include "race/lap_counter.h"
#include "race/time_result.h"
#include "vehicle/car_controller.h"
#include "vehicle/car_trace.h"

namespace pitlane::app {

namespace {

using platform::Engine;
using Json = nlohmann::ordered_json;

constexpr const char* kInventoryAsset = "ChampionshipInventory";
// Indexed by a race's difficulty; PrintRace clamps the index to 0..2, so a change in the number of
// names needs the same change there.
constexpr const char* kDifficultyNames[] = {"Easy", "Medium", "Expert"};
// Serves both as an index into the page list and as the value CurrentPage has while the standings
// page is showing.
constexpr int kChampionshipPage = 12;
// Frames a track may take to load before the run gives up on it.
constexpr int kLoadFrames = 600;

// One car's line in a race result. The time is text because a car that did not finish carries
// "DNF" instead of a time.
struct ResultRow {
  int place = 0;
  int playerNumber = 0;
  std::string name;
  std::string car;
  std::string time;
  int points = 0;
};

// One line of the championship table, kept as the strings the table itself shows; the points are
// therefore text here, unlike in ResultRow.
struct StandingRow {
  std::string place;
  std::string name;
  std::string points;
};

struct RaceReport {
  std::string track;
  int difficulty = 0;
  std::vector<ResultRow> result;
  std::string title;
  std::vector<StandingRow> standings;
};

// The objects of a loaded championship track the run drives.
struct Track {
  // None of these pointers own anything. They point into the loaded track, so they are looked up
  // again for each race.
  Game_Manager* race = nullptr;
  LapCounter* referee = nullptr;
  Menu_Manager* pages = nullptr;
  TimeResult* table = nullptr;
};

// Fills `track` and returns an empty string, or returns the message that says what is missing.
// After an error some of the pointers may still be null, so the caller must not use `track` then.
std::string FindTrack(Engine& engine, const std::string& name, Track& track) {
  // True only if the object exists and carries a T. `out` keeps its starting null when the object
  // is absent, so a single null test covers both cases.
  auto componentOf = [&engine]<class T>(const char* object, T*& out) {
    if (platform::GameObject* found = engine.Find(object)) out = found->GetComponent<T>();
    return out != nullptr;
  };
  if (!componentOf("Game_Manager", track.race) ||
      !componentOf("StartLine_lapCounter", track.referee) ||
      !componentOf("Canvas_MainMenu", track.pages))
    return "track \"" + name + "\" lacks its race controller, lap counter or pages";
  // The standings table sits on an inactive page: found through the page list.
  if (platform::GameObject* found = engine.Find("Result_Championship"))
    track.table = found->GetComponent<TimeResult>();
  // Index 12 needs at least 13 pages, hence the strict comparison. This search starts from the
  // page's own transform and runs only if the lookup by name gave no table.
  if (track.table == nullptr && track.pages->List_GroupCanvas.size() > kChampionshipPage)
    if (const auto& page = track.pages->List_GroupCanvas[kChampionshipPage])
      if (platform::GameObject* found = page->transform().Find("Result_Championship"))
        track.table = found->GetComponent<TimeResult>();
  if (track.table == nullptr) return "track \"" + name + "\" has no \"Result_Championship\" table";
  return {};
}

// Background loads finish on a worker thread: waiting here rather than running frames keeps
// the number of frames, and so the whole run, the same for a seed.
void WaitForLoader(const championshipM& manager) {
  // Returns at a progress of 0.9 and not at completion: the caller runs a frame after each wait
  // and tests isDone itself. With no load pending, or one already done, it returns at once.
  const std::shared_ptr<platform::AsyncLoad>& load = manager.pendingLoad();
  if (!load || load->isDone()) return;
  while (load->progress() < 0.9f) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// False until the lap counter has initialised, so its flags are not read too early. Empty car
// slots are passed over, while a car whose slot has no flag yet counts as still racing.
bool EveryCarFinished(const Track& track) {
  const LapCounter& referee = *track.referee;
  if (!referee.initDone()) return false;
  for (std::size_t slot = 0; slot < track.race->list_Cars.size(); ++slot)
    if (track.race->list_Cars[slot] &&
        (slot >= referee.raceFinished.size() || !referee.raceFinished[slot]))
      return false;
  return true;
}

// Reads a table cell by its position in the row. A missing child or one without a Text gives an
// empty string, so an incomplete row still prints.
std::string TextOfChild(const platform::GameObject& row, std::size_t index) {
  const platform::GameObject* child = row.transform().GetChild(index);
  const auto* text = child ? child->GetComponent<platform::Text>() : nullptr;
  return text ? text->text : "";
}

// `index` counts from 0 and is printed from 1: index 0 of 4 reads "race 1/4".
void PrintRace(const RaceReport& race, std::size_t index, std::size_t count) {
  std::printf("race %zu/%zu: %s, %s\n", index + 1, count, race.track.c_str(),
              kDifficultyNames[std::clamp(race.difficulty, 0, 2)]);
  std::printf("  %-5s  %-6s  %-8s  %-8s  %-10s  %6s\n", "place", "player", "name", "car", "time",
              "points");
  for (const ResultRow& row : race.result)
    std::printf("  %-5d  %-6d  %-8s  %-8s  %-10s  %6s\n", row.place, row.playerNumber,
                row.name.c_str(), row.car.c_str(), row.time.c_str(),
                ("+" + std::to_string(row.points)).c_str());
  std::printf("  %s\n", race.title.c_str());
  for (const StandingRow& row : race.standings)
    std::printf("  %-5s  %-8s  %6s\n", row.place.c_str(), row.name.c_str(), row.points.c_str());
}

// One race, from the track's activation to the standings. Empty on success, else why not; sets
// `timedOut` when the players never finished.
std::string RaceTrack(Engine& engine, const ChampionshipOptions& options, const Track& track,
                      float frameSeconds, RaceReport& report, bool& timedOut) {
  // The overrides go in before the loop below runs a frame. An unset option leaves the track's own
  // value alone.
  if (options.laps) track.referee->lapNumber = *options.laps;
  if (options.cars) track.race->howManyCarsInRace = *options.cars;
  const int laps = std::max(0, track.referee->lapNumber);
  // A point on the engine's clock, not a duration, because that clock keeps running from race to
  // race. The default allows 30 s plus 150 s a lap: 3 laps give 480 s from now, and 0 laps are
  // counted as one, giving 180 s.
  const double limit =
      engine.time().time + options.timeLimit.value_or(30.0 + 150.0 * std::max(1, laps));
  TimeResult& table = *track.table;
  // Starts out true when no autopilot was asked for, which keeps the engaging step below from
  // running. Otherwise the step runs once, on the first frame after the lap counter has
  // initialised.
  bool autopilotEngaged = !options.autopilot;
  while (true) {
    engine.RunFrame(frameSeconds);
    if (engine.scenes().hadError()) return engine.scenes().lastError();
    if (!autopilotEngaged && track.referee->initDone()) {
      autopilotEngaged = true;
      EngageAutopilot(*track.race, options.players);
    }
    // Repeated every frame and placed before the exit test, so a player who finishes on the last
    // frame has the car back before the names are read below.
    if (options.autopilot) HandBackFinishedPlayers(*track.race, *track.referee, options.players);
    const bool onResult = track.pages->CurrentPage == kChampionshipPage;
    const bool stampDone = !table.objStamp_01 || table.objStamp_01->b_AnimationEnded;
    const bool late = engine.time().time >= limit;
    // The result page alone does not end the race: the stamp animation must be over and the
    // remaining cars get until the limit to finish. Past the limit the race still counts once the
    // page is up, and cars still driving are listed as "DNF".
    if (onResult && stampDone && (EveryCarFinished(track) || late)) break;
    // Only a race that never reached the result page by the limit is a timeout. If the page is up
    // but the stamp is still moving, the loop goes on.
    if (late && !onResult) {
      timedOut = true;
      return "the time limit of " + std::to_string(static_cast<int>(limit)) + " s passed on \"" +
             report.track + "\" before the players finished";
    }
  }

  report.difficulty = track.race->RaceDifficulty();
  // Copied before the button press, so the "DNF" test below uses the flags as they stood when the
  // race ended, whatever the result pages do to them afterwards.
  const std::vector<bool> finishedBefore = track.referee->raceFinished;
  if (table.btn_NextPage) table.btn_NextPage->Press();
  // Covers a table without the button as well as a press that left the flag unset: the step is
  // then called directly.
  if (!table.b_btn_NextTrack) table.Zarvo_NextTrackOrRestartChampionship();
  if (table.txt_ScreenTitle) report.title = table.txt_ScreenTitle->text;

  // The list is ordered by place and holds car slots. With {2, 0, 1} the first row is place 1 for
  // slot 2, shown as player number 3.
  for (std::size_t i = 0; i < table.listCarPosition.size(); ++i) {
    const int slot = table.listCarPosition[i];
    // The unsigned form lets one comparison guard the lookups that use it: a negative slot turns
    // into a huge index and fails the size tests.
    const auto k = static_cast<std::size_t>(slot);
    ResultRow row;
    row.place = static_cast<int>(i) + 1;
    row.playerNumber = slot + 1;
    row.name = table.RaceResultName(slot);
    if (const CarController* car =
            k < track.race->list_Cars.size() ? track.race->list_Cars[k].get() : nullptr)
      row.car = car->gameObject().name();
    row.time = k < finishedBefore.size() && finishedBefore[k]
                   ? TimeResult::F_Timer(track.referee->carTime[k])
                   : "DNF";
    // Points belong to the place, so they are indexed by i and not by the car's slot.
    row.points = i < table.listPoints.size() ? table.listPoints[i] : 0;
    report.result.push_back(row);
  }
  // Place, name and points are children 0, 1 and 3 of a row; child 2 is not reported. The order of
  // the children is therefore part of what this code relies on.
  for (const auto& entry : table.listScore)
    if (const platform::GameObject* row = entry.get())
      report.standings.push_back(
          {TextOfChild(*row, 0), TextOfChild(*row, 1), TextOfChild(*row, 3)});
  return {};
}

// Takes the next-track control and the press-any-key step after it, as a player would.
void MoveOnToNextTrack(Engine& engine, const Track& track, float frameSeconds) {
  TimeResult& table = *track.table;
  if (table.btn_NextTrack) table.btn_NextTrack->Press();
  platform::GameObject* step = engine.Find("PressAnyKey");
  MenuTransition* transition = step ? step->GetComponent<MenuTransition>() : nullptr;
  // Without the press-any-key step nothing would react to a key, so the next load is requested
  // from the table directly.
  if (transition == nullptr) {
    table.Zarvo_LoadNextChampionshipTrack();
    return;
  }
  // The key goes down only once the step accepts it, and stays down until the load has begun. Each
  // wait gives up after 600 frames without an error; if no load follows, the track loop in
  // RunChampionship reports that the track never loaded.
  for (int frame = 0; frame < kLoadFrames && !transition->b_WaitBeforeAllowsKey; ++frame)
    engine.RunFrame(frameSeconds);
  platform::Input& input = engine.input();
  input.SetKey(platform::KeyCode::Space, true);
  for (int frame = 0; frame < kLoadFrames && !transition->b_isLoadingTrack; ++frame)
    engine.RunFrame(frameSeconds);
  // Released on both ways out of the loop, so the key is not still held when the next track
  // starts.
  input.SetKey(platform::KeyCode::Space, false);
}

}  // namespace

// Returns the first problem found. The upper end of the championship number is not tested here
// because it depends on the inventory, which RunChampionship loads later.
std::string CheckChampionshipOptions(const ChampionshipOptions& options) {
  if (options.championship < 1) return "--championship: use 1 for the first championship";
  if (options.players != 1 && options.players != 2)
    return "--players " + std::to_string(options.players) + ": use 1 or 2";
  // The field must have room for every player: with 2 players, 1 car is refused.
  if (options.cars && (*options.cars < options.players || *options.cars > kMaxCars))
    return "--cars " + std::to_string(*options.cars) + ": use " + std::to_string(options.players) +
           " to " + std::to_string(kMaxCars);
  if (options.laps && (*options.laps < 0 || *options.laps > kMaxLaps))
    return "--laps " + std::to_string(*options.laps) + ": use 0 to " + std::to_string(kMaxLaps);
  // Written as a negated comparison so that NaN is refused along with zero and negative numbers.
  if (options.timeLimit && !(*options.timeLimit > 0.0))
    return "--time-limit: use a number of seconds above 0";
  return {};
}

// Cheap checks come first, so a bad option ends the run before an engine is made. Messages about
// failures go to stderr, which leaves stdout to the report.
int RunChampionship(const RunOptions& run, const ChampionshipOptions& options) {
  const auto started = std::chrono::steady_clock::now();
  if (std::string problem = CheckChampionshipOptions(options); !problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return kExitBadInput;
  }
  RunOptions setup = run;
  // With no settings file named, the run asks for scratch settings. This is changed on a copy,
  // since the caller's options are const.
  if (setup.settings.empty()) setup.scratchSettings = true;
  auto made = MakeGameEngine(setup);
  if (!made) {
    std::fprintf(stderr, "%s\n", made.error().message.c_str());
    return kExitBadInput;
  }
  Engine& engine = **made;
  auto asset = engine.scenes().Asset(kInventoryAsset);
  // Null both when the asset failed to load and when it has another type; the message below tells
  // the two apart.
  auto* inventory = asset ? dynamic_cast<championshipInventory*>(*asset) : nullptr;
  if (inventory == nullptr) {
    std::fprintf(stderr, "%s\n",
                 asset ? "data/ChampionshipInventory.json is not a championshipInventory"
                       : asset.error().message.c_str());
    return kExitBadInput;
  }

  // The menu's choices, as for a single race: player 1 the first car, player 2 the second,
  // the computer cars the three cars in turn.
  (void)engine.settings().Update([&options](platform::SettingsStore::Transaction& settings) {
    settings.SetString("Which_GameMode", "Championship");
    settings.SetInt("HowManyPlayers", options.players);
    // The selections repeat 0, 1, 2, so slot 3 gets 0 again and slot 4 gets 1.
    for (int slot = 0; slot < kMaxCars; ++slot)
      settings.SetInt("Player_" + std::to_string(slot) + "_CarLastSelection", slot % 3);
  });
  std::unique_ptr<CarTrace> trace;
  if (!TraceCars(setup, engine, trace)) return kExitBadInput;

  // The selection screen's scene, where the manager is made and from where it lives on.
  platform::Scene& menu = engine.CreateScene("ChampionshipSelection");
  engine.SetActiveScene(&menu);
  // The manager receives its inventory within the batch and before the first frame runs. Its
  // championship count and unlock states are read only after that frame.
  menu.BeginBatch();
  auto* manager = menu.CreateObject("championshipManager")->AddComponent<championshipM>();
  manager->champInventory = inventory;
  menu.EndBatch();
  const float frameSeconds = setup.frameSeconds.value_or(platform::Time::kFixedStep);
  engine.RunFrame(frameSeconds);

  const int count = manager->ChampionshipCount();
  // The option counts from 1, the lists from 0.
  const int index = options.championship - 1;
  if (index >= count) {
    std::fprintf(stderr, "--championship %d: there %s %d championship%s; use 1 to %d\n",
                 options.championship, count == 1 ? "is" : "are", count, count == 1 ? "" : "s",
                 count);
    return kExitBadInput;
  }
  // A copy, because the manager's own list may change during the races and the comparison at the
  // end needs the earlier state.
  const std::vector<bool> stateBefore = manager->listChampionshipState;
  const _Championship& championship =
      inventory->listOfChampionship[static_cast<std::size_t>(index)];
  // A championship with no entry in the state list is treated as locked. The hint names the one
  // before it, which the first championship does not have.
  if (static_cast<std::size_t>(index) >= stateBefore.size() || !stateBefore[index]) {
    std::string hint;
    if (index > 0)
      hint = ": win \"" +
             inventory->listOfChampionship[static_cast<std::size_t>(index - 1)].championshipName +
             "\" to unlock it";
    std::fprintf(stderr, "championship %d \"%s\" is locked%s\n", options.championship,
                 championship.championshipName.c_str(), hint.c_str());
    return kExitBadInput;
  }
  // What the selection screen and the main menu do before the first track.
  manager->currentSelectedChampionship = index;
  manager->currentTrackInTheList = 0;
  manager->listScore.clear();
  // Begins the load that the first pass of the track loop waits for; the later passes wait for
  // loads begun by MoveOnToNextTrack.
  manager->Zarvo_LoadASceneWhenPlayIsPressed_MainMenu();

  if (!options.json)
    std::printf("%s (championship %d), %d player%s, seed %llu\n",
                championship.championshipName.c_str(), options.championship, options.players,
                options.players == 1 ? "" : "s", static_cast<unsigned long long>(setup.seed));
  std::vector<RaceReport> races;
  const std::size_t tracks = championship.scenesName.size();
  // The load that brought the track before; the manager holds it until it starts the next.
  std::shared_ptr<platform::AsyncLoad> previous;
  for (std::size_t r = 0; r < tracks; ++r) {
    const std::string& name = championship.scenesName[r];
    bool arrived = false;
    // Gives the track at most 600 frames to become the active scene. Waiting for the worker before
    // each frame keeps slow disks from using up that count.
    for (int frame = 0; frame < kLoadFrames && !arrived; ++frame) {
      WaitForLoader(*manager);
      engine.RunFrame(frameSeconds);
      if (engine.scenes().hadError()) {
        std::fprintf(stderr, "%s\n", engine.scenes().lastError().c_str());
        return kExitBadInput;
      }
      const std::shared_ptr<platform::AsyncLoad>& load = manager->pendingLoad();
      // The scene name alone is not enough: if the same track came twice in a row, the old scene
      // would match at once. Requiring a load other than the previous one rules that out, and
      // holding `previous` as a shared pointer keeps its address from being reused by the new
      // load.
      arrived = load && load != previous && load->isDone() && !load->failed() &&
                engine.activeScene() != nullptr && engine.activeScene()->name() == name;
    }
    previous = manager->pendingLoad();
    Track track;
    std::string problem = arrived ? FindTrack(engine, name, track)
                                  : "track " + std::to_string(r + 1) + " \"" + name +
                                        "\" of the championship never loaded";
    if (!problem.empty()) {
      std::fprintf(stderr, "%s\n", problem.c_str());
      return kExitBadInput;
    }
    RaceReport report;
    report.track = name;
    bool timedOut = false;
    problem = RaceTrack(engine, options, track, frameSeconds, report, timedOut);
    if (!problem.empty()) {
      std::fprintf(stderr, "%s\n", problem.c_str());
      // A timeout happens in a run that was otherwise in order, so it still passes through
      // FinishRun with the trace; the other failures return directly.
      return timedOut ? FinishRun(kExitTimeLimit, engine, trace) : kExitBadInput;
    }
    if (!options.json) PrintRace(report, r, tracks);
    races.push_back(std::move(report));
    // Skipped after the last track, which leaves the manager's state as that race's result pages
    // set it.
    if (r + 1 < tracks) MoveOnToNextTrack(engine, track, frameSeconds);
  }

  // What the last race's unlock check changed.
  const std::vector<bool>& stateAfter = manager->listChampionshipState;
  const auto next = static_cast<std::size_t>(index + 1);
  // True only for a change made during this run. Before {true, false} and after {true, true} with
  // index 0 gives next = 1, reported as championship 2. An entry absent from the earlier list
  // counts as having been locked.
  const bool unlocked = next < stateAfter.size() && stateAfter[next] &&
                        !(next < stateBefore.size() && stateBefore[next]);
  // The top row of the last race's standings is the champion. Empty when the championship has no
  // tracks or its table had no rows.
  const std::string leader = races.empty() || races.back().standings.empty()
                                 ? std::string()
                                 : races.back().standings.front().name;
  std::string outcome;
  // The order of the tests matters: a fresh unlock is reported first, then the lack of a next
  // championship, and only then is stateBefore consulted for one that was open already.
  if (unlocked) {
    const _Championship& opened = inventory->listOfChampionship[next];
    outcome = "unlocked championship " + std::to_string(index + 2) + " \"" +
              opened.championshipName + "\" and its tracks";
    for (std::size_t t = 0; t < opened.scenesName.size(); ++t)
      outcome += (t == 0 ? " " : ", ") + opened.scenesName[t];
  } else if (next >= static_cast<std::size_t>(count)) {
    outcome = "nothing unlocked: this is the last championship";
  } else if (next < stateBefore.size() && stateBefore[next]) {
    outcome = "nothing unlocked: \"" + inventory->listOfChampionship[next].championshipName +
              "\" was already unlocked";
  } else {
    outcome = "nothing unlocked: " + leader + " won, not a player";
  }
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  if (!options.json) {
    std::printf("champion: %s\n%s\n", leader.c_str(), outcome.c_str());
    std::printf("simulated %.2f s, wall %.3f s\n", engine.time().time, wall);
    return FinishRun(kExitOk, engine, trace);
  }
  // The ordered JSON type writes keys in the order they are assigned, so moving an assignment
  // below moves the field in the output.
  Json out;
  out["championship"] = options.championship;
  out["name"] = championship.championshipName;
  out["players"] = options.players;
  out["seed"] = setup.seed;
  out["races"] = Json::array();
  for (const RaceReport& race : races) {
    Json entry;
    entry["track"] = race.track;
    entry["difficulty"] = race.difficulty;
    entry["result"] = Json::array();
    for (const ResultRow& row : race.result)
      entry["result"].push_back(Json{{"place", row.place},
                                     {"player", row.playerNumber},
                                     {"name", row.name},
                                     {"car", row.car},
                                     {"time", row.time},
                                     {"points", row.points}});
    entry["title"] = race.title;
    entry["standings"] = Json::array();
    for (const StandingRow& row : race.standings)
      entry["standings"].push_back(
          Json{{"place", row.place}, {"name", row.name}, {"points", row.points}});
    out["races"].push_back(entry);
  }
  out["champion"] = leader;
  // The number counts from 1 like the option, hence index + 2 for the following championship; null
  // means this run unlocked nothing.
  out["unlocked"] = unlocked ? Json(index + 2) : Json(nullptr);
  out["outcome"] = outcome;
  out["simulatedSeconds"] = engine.time().time;
  // Wall-clock figures last: everything before them is the same on every run of a seed.
  out["wallSeconds"] = wall;
  std::printf("%s\n", out.dump(2).c_str());
  return FinishRun(kExitOk, engine, trace);
}

}  // namespace pitlane::app
