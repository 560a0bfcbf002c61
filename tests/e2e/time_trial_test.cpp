// Time Trials through the front door: the name entry, the leaderboard a second process reads
// (`pitlane leaderboard TRACK`) and the ghost of the best run.

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/stored_runs.h"

namespace pitlane::e2e {
namespace {

std::string TimeTrial(const std::string& extra) {
  return "--headless --race Harbour_Oval --mode TimeTrial --laps 1 --autopilot " + extra;
}
// A run over the track's own laps: the only kind the leaderboard keeps.
std::string FullTimeTrial(const std::string& extra) {
  return "--headless --race Harbour_Oval --mode TimeTrial --autopilot " + extra;
}

TEST_F(StoredRuns, ATimeTrialNameJoinsTheSortedLeaderboardThatAnotherProcessReads) {
  // Seed 3 runs slower than seed 1.
  const ProgramRun slow = Pitlane(FullTimeTrial("--seed 3 --name ZOE" + Settings()));
  ASSERT_EQ(slow.status, 0) << slow.output;
  const ProgramRun fast =
      Pitlane(FullTimeTrial("--seed 1 --name ABC --json" + Settings()), Streams::StdoutOnly);
  ASSERT_EQ(fast.status, 0) << fast.output;
  const json result = json::parse(fast.output);
  ASSERT_EQ(result["leaderboard"]["rows"].size(), 2u);
  EXPECT_EQ(result["leaderboard"]["rows"][0]["name"], "ABC");

  const ProgramRun board = Pitlane("leaderboard Harbour_Oval" + Settings(), Streams::StdoutOnly);
  ASSERT_EQ(board.status, 0) << board.output;
  const std::size_t abc = board.output.find("ABC");
  const std::size_t zoe = board.output.find("ZOE");
  ASSERT_NE(abc, std::string::npos) << board.output;
  ASSERT_NE(zoe, std::string::npos) << board.output;
  EXPECT_LT(abc, zoe) << board.output;
  // The time reads as the leaderboard's clock: minutes (two digits at least), seconds,
  // thousandths; the race clock leaves out minutes while there are none.
  const std::string raced = result["cars"][0]["time"].get<std::string>();
  const bool minutes = std::count(raced.begin(), raced.end(), ':') == 2;
  const std::string shown =
      minutes ? std::string(raced.find(':') == 1 ? "0" : "") + raced : "00:" + raced;
  EXPECT_NE(board.output.find(shown), std::string::npos) << shown << "\n" << board.output;
  EXPECT_EQ(Get("LastTimeTrialPlayer"), "ABC");
  EXPECT_EQ(Get("Harbour_Oval_Lead").find("ZOE,"), 0u);

  // A broken record written by hand is skipped and the rest kept.
  ASSERT_EQ(Pitlane("settings set Harbour_Oval_Lead \"" + Get("Harbour_Oval_Lead") +
                    "B,AD,1,,1,\"" + Settings())
                .status,
            0);
  const ProgramRun mended =
      Pitlane("leaderboard Harbour_Oval --json" + Settings(), Streams::StdoutOnly);
  const json table = json::parse(mended.output);
  EXPECT_EQ(table["rows"].size(), 2u);
  EXPECT_EQ(table["skipped"], 1);
}

// A run shortened (or lengthened) on the command line goes on a board of that lap count, where
// it neither tops the 3-lap runs nor is lost; a full run goes on the track's own board.
TEST_F(StoredRuns, AShortenedRunGoesOnABoardOfItsOwn) {
  const ProgramRun shortRun =
      Pitlane(TimeTrial("--seed 1 --name ABC --json" + Settings()), Streams::StdoutOnly);
  ASSERT_EQ(shortRun.status, 0) << shortRun.output;
  const json shortBoard = json::parse(shortRun.output)["leaderboard"];
  EXPECT_EQ(shortBoard["laps"], 1);
  ASSERT_EQ(shortBoard["rows"].size(), 1u);
  EXPECT_EQ(shortBoard["rows"][0]["name"], "ABC");
  const ProgramRun fullRun =
      Pitlane(FullTimeTrial("--seed 1 --name XYZ --json" + Settings()), Streams::StdoutOnly);
  ASSERT_EQ(fullRun.status, 0) << fullRun.output;
  const json rows = json::parse(fullRun.output)["leaderboard"]["rows"];
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["name"], "XYZ");
  // Another process reads each board apart.
  const std::pair<const char*, const char*> boards[] = {{"", "XYZ"}, {" --laps 1", "ABC"}};
  for (const auto& [laps, name] : boards) {
    const ProgramRun board = Pitlane(std::string("leaderboard Harbour_Oval --json") + laps +
                                         Settings(),
                                     Streams::StdoutOnly);
    ASSERT_EQ(board.status, 0) << board.output;
    const json read = json::parse(board.output)["rows"];
    ASSERT_EQ(read.size(), 1u) << laps;
    EXPECT_EQ(read[0]["name"], name) << laps;
  }
}

TEST_F(StoredRuns, ANameTheWheelCannotMakeIsRefused) {
  const std::pair<const char*, const char*> cases[] = {
      {"--name abc", "the letter wheel cannot make \"a\""},
      {"--name TOOLONG", "has 7 letters"},
      {"--name A,B", "cannot make \",\""},
      {"--name \"\"", "--name is empty"},
  };
  for (const auto& [name, says] : cases) {
    const ProgramRun run = Pitlane(TimeTrial(std::string(name) + Settings()));
    EXPECT_EQ(run.status, 2) << name << "\n" << run.output;
    EXPECT_NE(run.output.find(says), std::string::npos) << name << "\n" << run.output;
    // The message says what the wheel can spell.
    EXPECT_NE(run.output.find("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 \" and a name holds 1 to 5"),
              std::string::npos)
        << run.output;
  }
  EXPECT_EQ(Pitlane("--headless --race Harbour_Oval --name ABC" + Settings()).status, 2);
  const ProgramRun unknown = Pitlane("leaderboard Nowhere" + Settings());
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.output.find("unknown track \"Nowhere\""), std::string::npos) << unknown.output;
}

// Rows of one car in a trace: time → (x, z).
std::map<std::string, std::pair<double, double>> TraceOf(const fs::path& file, int car) {
  std::map<std::string, std::pair<double, double>> rows;
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::stringstream split(line);
    for (std::string cell; std::getline(split, cell, ',');) cells.push_back(cell);
    if (cells.size() >= 5 && std::stoi(cells[1]) == car)
      rows[cells[0]] = {std::stod(cells[2]), std::stod(cells[4])};
  }
  return rows;
}

TEST_F(StoredRuns, TheBestRunRidesAlongAsAGhostFromTheRelease) {
  const std::string first = (folder_ / "first.csv").string();
  const std::string second = (folder_ / "second.csv").string();
  const auto ghostLine = [](const ProgramRun& run) {
    for (const char* says : {"New ghost", "stays"})
      if (run.output.find(says) != std::string::npos) return std::string(says);
    return std::string("none");
  };
  // The first run leaves the ghost; the same run again replays it.
  ProgramRun run = Pitlane(TimeTrial("--seed 1 --verbose --trace " + first + Settings()));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(ghostLine(run), "New ghost");
  run = Pitlane(TimeTrial("--seed 1 --verbose --trace " + second + Settings()));
  ASSERT_EQ(run.status, 0) << run.output;
  // Equal is not faster: the ghost stays.
  EXPECT_EQ(ghostLine(run), "stays");

  const auto car = TraceOf(first, 1);
  const auto ghost = TraceOf(second, 0);
  EXPECT_TRUE(TraceOf(first, 0).empty());
  ASSERT_GT(ghost.size(), 1000u);
  // It stands on the grid until the release, then rides the first run's line.
  const auto start = ghost.begin()->second;
  std::size_t moving = 0;
  double worst = 0.0;
  for (const auto& [t, place] : ghost) {
    const double seconds = std::stod(t);
    if (seconds < 2.9) {
      EXPECT_EQ(place, start) << t;
    }
    if (place != start) ++moving;
    if (seconds > 3.0 && seconds < 25.0) {
      const auto& at = car.at(t);
      worst = std::max(worst, std::hypot(place.first - at.first, place.second - at.second));
    }
  }
  EXPECT_GT(moving, 1000u);
  EXPECT_LT(worst, 0.01);

  // A slower run keeps the ghost; a faster one replaces it.
  run = Pitlane(TimeTrial("--seed 3 --verbose" + Settings()));
  EXPECT_EQ(ghostLine(run), "stays") << run.output;
  fs::remove(Store());
  run = Pitlane(TimeTrial("--seed 3 --verbose" + Settings()));
  EXPECT_EQ(ghostLine(run), "New ghost") << run.output;
  run = Pitlane(TimeTrial("--seed 1 --verbose" + Settings()));
  EXPECT_EQ(ghostLine(run), "New ghost") << run.output;

  // Ghosts can be turned off.
  ASSERT_EQ(Pitlane("settings set GhostOff 1 --type int" + Settings()).status, 0);
  run = Pitlane(TimeTrial("--seed 1 --verbose --trace " + second + Settings()));
  EXPECT_NE(run.output.find("Ghosts are off"), std::string::npos) << run.output;
  EXPECT_TRUE(TraceOf(second, 0).empty());
}

}  // namespace
}  // namespace pitlane::e2e
