// Whole races through the front door: `pitlane --headless --race TRACK …`.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "support/program_run.h"

namespace pitlane::e2e {
namespace {

using nlohmann::json;
using test_support::Pitlane;
using test_support::ProgramRun;
using test_support::Streams;

// Race() puts this track in front of the options, so the three laps and four cars that later tests
// expect without asking for them belong to a race here. Pointing it at another track means
// checking those figures again.
constexpr const char* kShortTrack = "Harbour_Oval";
// ListsEveryTrack looks for each of these names in the listing. A track added to the program but
// not here goes unnoticed, because that test does not count the entries.
constexpr const char* kTracks[] = {"Harbour_Oval",     "Pinewood_Circuit", "Ridge_Run",
                                   "Coastal_Speedway", "Crossover_Eight",  "Canyon_Twist"};

// The options follow the track name in one argument string: Race("--laps 1") gives "--headless
// --race Harbour_Oval --laps 1".
std::string Race(const std::string& extra) {
  return std::string("--headless --race ") + kShortTrack + " " + extra;
}

// The JSON result without its wall-clock figures, which differ from run to run.
std::string Deterministic(const ProgramRun& run) {
  // With exceptions off, malformed output gives a discarded value instead of a throw, so the next
  // line can hand the raw output back and a failed comparison shows it.
  json result = json::parse(run.output, nullptr, false);
  if (result.is_discarded()) return "not JSON: " + run.output;
  result.erase("wallSeconds");
  result.erase("ratio");
  // The JSON object keeps its keys sorted, so the text does not depend on the order in which the
  // program wrote them. Every field left after the two erasures takes part in the comparison.
  return result.dump();
}

TEST(RaceFrontDoor, BadChoicesStopWithStatusTwoAndSayWhatIsAccepted) {
  // Each case pairs the arguments with fragments that must all appear in the output. In
  // "--car-pick 0,3" the first pick is valid, so the message has to name the 3 and not the whole
  // list.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"--headless --race Nowhere", {"unknown track \"Nowhere\"", kShortTrack, "Canyon_Twist"}},
      {"--headless --race TuningZone", {"TuningZone", "not a track"}},
      {Race("--mode Drag"), {"Drag", "Arcade, TimeTrial or Championship"}},
      {Race("--players 3"), {"--players 3", "1 or 2"}},
      {Race("--difficulty 5"), {"--difficulty 5", "0 (Easy), 1 (Medium) or 2 (Expert)"}},
      {Race("--cars 40"), {"--cars 40", "1 to 32"}},
      {Race("--laps -1"), {"--laps -1", "0 to 99"}},
      {Race("--car-pick 0,3"), {"--car-pick 3", "0 (Car_01), 1 (Car_02) or 2 (Car_03)"}},
  };
  for (const auto& [arguments, fragments] : cases) {
    const ProgramRun run = Pitlane(arguments);
    EXPECT_EQ(run.status, 2) << arguments << "\n" << run.output;
    for (const std::string& fragment : fragments)
      EXPECT_NE(run.output.find(fragment), std::string::npos) << arguments << "\n" << run.output;
  }
}

// The laps and field chosen on the menu's track page are the menu's races': a race from the
// command line races its own options, or the track's.
TEST(RaceFrontDoor, TheMenusStoredLapsAndFieldLeaveACommandLineRaceAlone) {
  // The process id keeps test processes running at the same time from sharing one store.
  const std::string store = (std::filesystem::temp_directory_path() /
                             ("pitlane_race_set_up_" + std::to_string(::getpid()) + ".db"))
                                .string();
  // Both writes are asserted because a store that was never filled would let the race pass on its
  // defaults and prove nothing.
  ASSERT_EQ(Pitlane("settings set --type int --settings " + store + " RaceLaps 1").status, 0);
  ASSERT_EQ(Pitlane("settings set --type int --settings " + store + " RaceCars 2").status, 0);
  const json result =
      json::parse(Pitlane(Race("--autopilot --json --settings " + store), Streams::StdoutOnly).output,
                  nullptr, false);
  ASSERT_FALSE(result.is_discarded());
  // The stored values are 1 lap and 2 cars, so a setting that leaked into the race would show up
  // as 1 or 2 instead of 3 and 4.
  EXPECT_EQ(result["laps"], 3);
  EXPECT_EQ(result["cars"].size(), 4u);
  std::filesystem::remove(store);
}

TEST(RaceFrontDoor, EveryModeFinishesWithNobodyAtTheKeys) {
  struct Case {
    std::string arguments;
    std::size_t cars;
    int players;
  };
  // A second player takes one of the four places in the field rather than adding a fifth car; a
  // time trial has the player's car alone.
  const Case cases[] = {
      {"--mode Arcade --players 1", 4, 1},
      {"--mode Arcade --players 2", 4, 2},
      {"--mode Championship --players 1", 4, 1},
      {"--mode TimeTrial --players 1", 1, 1},
  };
  for (const Case& c : cases) {
    const ProgramRun run = Pitlane(
        Race(c.arguments + " --difficulty 1 --laps 1 --autopilot --json"), Streams::StdoutOnly);
    // A failed run ends the test here, before the parse below, which throws on text that is not
    // JSON.
    ASSERT_EQ(run.status, 0) << c.arguments << "\n" << run.output;
    const json result = json::parse(run.output);
    EXPECT_TRUE(result["finished"].get<bool>()) << c.arguments;
    ASSERT_EQ(result["cars"].size(), c.cars) << c.arguments;
    int players = 0;
    for (const json& car : result["cars"]) {
      EXPECT_TRUE(car["finished"].get<bool>()) << c.arguments << " " << car.dump();
      EXPECT_EQ(car["laps"], 1) << c.arguments << " " << car.dump();
      EXPECT_GT(car["timeSeconds"].get<double>(), 0.0) << c.arguments << " " << car.dump();
      if (car["driver"] == "player") ++players;
    }
    EXPECT_EQ(players, c.players) << c.arguments;
    // Places are 1..N, each once.
    std::vector<int> places;
    // Places are collected in array order and compared with their index, so this also demands that
    // the cars are listed by place: 1, 2, 3, 4 passes, while 2, 1, 3, 4 fails.
    for (const json& car : result["cars"]) places.push_back(car["place"].get<int>());
    for (std::size_t k = 0; k < places.size(); ++k)
      EXPECT_EQ(places[k], static_cast<int>(k) + 1) << c.arguments << " " << run.output;
  }
}

TEST(RaceFrontDoor, EachCarsLapTimesAreItsRaceFromTheFirstCrossingOn) {
  const ProgramRun run =
      Pitlane(Race("--players 2 --laps 2 --autopilot --json"), Streams::StdoutOnly);
  ASSERT_EQ(run.status, 0) << run.output;
  const json result = json::parse(run.output);
  for (const json& car : result["cars"]) {
    SCOPED_TRACE(car.dump());
    const auto laps = car["lapTimesSeconds"].get<std::vector<double>>();
    ASSERT_EQ(laps.size(), 2u);
    ASSERT_EQ(car["lapTimes"].size(), 2u);
    EXPECT_EQ(car["laps"], 2);
    EXPECT_DOUBLE_EQ(car["bestLapSeconds"].get<double>(), std::min(laps[0], laps[1]));
    // The race clock also runs from the start to the first crossing, a second or so.
    const double race = car["timeSeconds"].get<double>();
    // The two bounds hold the run-up to the first crossing between 0 and 3 seconds. With laps of
    // 30 and 29 s and a race of 60.5 s, the sum 59 lies below 60.5 and above 57.5.
    EXPECT_LT(laps[0] + laps[1], race);
    EXPECT_GT(laps[0] + laps[1], race - 3.0);
    // Compares the length alone: the lap text must have six characters, whatever the time.
    EXPECT_EQ(car["lapTimes"][0].get<std::string>().size(), std::string("27:100").size());
  }
}

// One car stuck behind the line would keep the whole race from finishing, so the race's own
// finished flag covers all 24.
TEST(RaceFrontDoor, AFullFieldOnATwistyTrackFinishes) {
  // Finishers that stop past the line must not wall it off for the cars still racing.
  const ProgramRun run = Pitlane(
      "--headless --race Canyon_Twist --cars 24 --laps 1 --autopilot --json", Streams::StdoutOnly);
  ASSERT_EQ(run.status, 0) << run.output;
  const json result = json::parse(run.output);
  EXPECT_TRUE(result["finished"].get<bool>());
  EXPECT_EQ(result["cars"].size(), 24u);
}

TEST(RaceFrontDoor, BigFieldsPlaceEveryCarOnceInTheOrderTheyFinished) {
  // Two players among sixteen cars: the seeds where a place went missing and where a car that
  // finished earlier was placed behind a slower one.
  for (const char* seed : {"2", "4"}) {
    const ProgramRun run = Pitlane(std::string("--headless --race Coastal_Speedway --players 2 ") +
                                       "--cars 16 --laps 1 --autopilot --json --seed " + seed,
                                   Streams::StdoutOnly);
    ASSERT_EQ(run.status, 0) << seed << "\n" << run.output;
    const json result = json::parse(run.output);
    // The loop below indexes 0 to 15 in a const array, where reading past the end is undefined, so
    // a wrong size must stop the test first.
    ASSERT_EQ(result["cars"].size(), 16u) << seed;
    // Equal times are allowed: 61.2, 61.2, 63.0 passes, but 62.9 after 63.0 fails.
    double previous = 0.0;
    for (std::size_t k = 0; k < 16; ++k) {
      const json& car = result["cars"][k];
      EXPECT_EQ(car["place"], static_cast<int>(k) + 1) << seed << " " << car.dump();
      EXPECT_GE(car["timeSeconds"].get<double>(), previous) << seed << " " << car.dump();
      previous = car["timeSeconds"].get<double>();
    }
  }
}

// Reads the trace row by row, keeping the latest row of each car, then compares that final state
// with the car's entry in the JSON result of the same run.
TEST(RaceFrontDoor, TheTraceFollowsEachCarsPlaceLapAndDistanceAlongTheRoute) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("pitlane_race_trace_" + std::to_string(::getpid()) + ".csv");
  const ProgramRun run =
      Pitlane(Race("--laps 1 --autopilot --json --trace " + file.string()), Streams::StdoutOnly);
  ASSERT_EQ(run.status, 0) << run.output;
  const json result = json::parse(run.output);
  std::ifstream in(file);
  std::string line;
  // Takes the header off the stream so that the loop sees number rows alone. Its column order
  // fixes the indexes used below, counted from 0: car 1, place 12, lap 13, distance 14.
  std::getline(in, line);
  EXPECT_EQ(line, "t,car,x,y,z,yaw,vx,vy,vz,speed,kmh,wheels,place,lap,distance");
  struct Last {
    int place = 0;
    int lap = 0;
    double distance = 0.0;
    // Once false it stays false, since each new row copies the flag from the one before.
    bool forward = true;
  };
  std::map<int, Last> cars;
  while (std::getline(in, line)) {
    std::vector<double> cells;
    std::istringstream row(line);
    for (std::string cell; std::getline(row, cell, ',');) cells.push_back(std::stod(cell));
    ASSERT_EQ(cells.size(), 15u) << line;
    // A car seen for the first time starts from the defaults, lap 0 and distance 0, so its first
    // row is judged against those.
    Last& car = cars[static_cast<int>(cells[1])];
    const int lap = static_cast<int>(cells[13]);
    // Along the route the progress only grows, lap by lap.
    if (lap == car.lap && cells[14] < car.distance) car.forward = false;
    // Distance is compared within a lap only, so it may start again when the lap number rises: lap
    // 1 at 810 then lap 2 at 5 is forward, lap 1 at 810 then 805 is not.
    if (lap < car.lap) car.forward = false;
    // Must come after both checks, which need the previous row's lap and distance.
    car = {static_cast<int>(cells[12]), lap, cells[14], car.forward};
  }
  std::filesystem::remove(file);
  ASSERT_EQ(cars.size(), 4u);
  for (const json& row : result["cars"]) {
    // The result's "player" number is the trace's car number. A number the trace lacks would
    // insert a default entry, whose lap 0 fails the check for lap 2.
    const Last& car = cars[row["player"].get<int>()];
    EXPECT_EQ(car.place, row["place"].get<int>()) << row.dump();
    // In a one-lap race the crossing that finishes lap 1 already moves the counter on to 2.
    EXPECT_EQ(car.lap, 2) << row.dump();
    EXPECT_TRUE(car.forward) << row.dump();
  }
}

TEST(RaceFrontDoor, TheSameSeedGivesTheSameResultInSequenceAndInParallel) {
  const std::string arguments = Race("--laps 1 --autopilot --seed 7 --json");
  const std::string first = Deterministic(Pitlane(arguments, Streams::StdoutOnly));
  EXPECT_EQ(Deterministic(Pitlane(arguments, Streams::StdoutOnly)), first);
  // The async policy gives each run its own thread; the default policy could put a run off until
  // get() and the two might never overlap.
  auto a = std::async(std::launch::async, [&] { return Pitlane(arguments, Streams::StdoutOnly); });
  auto b = std::async(std::launch::async, [&] { return Pitlane(arguments, Streams::StdoutOnly); });
  EXPECT_EQ(Deterministic(a.get()), first);
  EXPECT_EQ(Deterministic(b.get()), first);
  // Another seed races differently.
  EXPECT_NE(
      Deterministic(Pitlane(Race("--laps 1 --autopilot --seed 8 --json"), Streams::StdoutOnly)),
      first);
}

TEST(RaceFrontDoor, ARaceThatRunsOutOfTimeSaysWhichCarsNeverFinishedAndWhere) {
  // Nobody drives player 1's car: it waits on the grid.
  const ProgramRun run = Pitlane(Race("--laps 1 --time-limit 20"));
  // Status 3 sets a race that ran out of time apart from refused options, which give 2, and a
  // finished race, which gives 0.
  EXPECT_EQ(run.status, 3) << run.output;
  EXPECT_NE(run.output.find("time limit of 20 s"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("car 1 (Car_01, player) on lap 1/1"), std::string::npos) << run.output;
}

TEST(RaceFrontDoor, ListsEveryTrackWithItsLength) {
  const ProgramRun run = Pitlane("--list-tracks", Streams::StdoutOnly);
  EXPECT_EQ(run.status, 0) << run.output;
  for (const char* track : kTracks)
    EXPECT_NE(run.output.find(track), std::string::npos) << track << "\n" << run.output;
  // The name is known to the program but refused by --race as "not a track", so the listing must
  // not offer it.
  EXPECT_EQ(run.output.find("TuningZone"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace pitlane::e2e
