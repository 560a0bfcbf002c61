#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include "support/program_run.h"

namespace {

namespace fs = std::filesystem;

using pitlane::test_support::Pitlane;
using pitlane::test_support::ProgramRun;

class FrontDoor : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("pitlane-front-door-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    settings_ = "--settings " + (dir_ / "settings.db").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
  std::string settings_;
};

TEST_F(FrontDoor, HeadlessBootRunsItsFramesAndExitsCleanly) {
  const ProgramRun run = Pitlane("--headless --scene Boot --frames 120 " + settings_);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("120 frames"), std::string::npos) << run.output;
}

TEST_F(FrontDoor, AScriptedPlayerGoesFromTheBootPageThroughARaceBackToTheTrackPage) {
  const std::string timeline =
      std::string(PITLANE_SOURCE_DIR) + "/content/timelines/menu_arcade.json";
  const ProgramRun run = Pitlane(
      "--headless --scene Boot --frames 20000 --laps 1 --autopilot "
      "--until-input-ends --input " +
      timeline + " " + settings_);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("Start for the first Time"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Race set-up: mode Arcade, players 1"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("scene Menu, page 2, focus Btn_Play"), std::string::npos) << run.output;
  // Stopped a second after the script, not at --frames.
  EXPECT_EQ(run.output.find("20000 frames"), std::string::npos) << run.output;
  // The car chosen with the right arrow is stored for the next visit.
  const ProgramRun stored = Pitlane("settings get Player_0_CarLastSelection " + settings_);
  EXPECT_NE(stored.output.find("1"), std::string::npos) << stored.output;
}

TEST_F(FrontDoor, BadInputStopsWithStatusTwoAndOneMessage) {
  const std::string broken = std::string(PITLANE_SOURCE_DIR) + "/tests/e2e/fixtures/broken_boot";
  std::ofstream(dir_ / "timeline.json")
      << R"({"events": [{"t": 0, "key": "Uparrow", "down": true}]})";
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"--headless --scene Boot --frames 120 --content " + broken,
       {"scenes/Boot.json", "Splash/Title", "position"}},
      {"--headless --scene NoSuchScene --frames 1", {"NoSuchScene", "build list"}},
      {"--headless --scene ../content/scenes/Boot --frames 1", {"build list"}},
      {"--headless --frames 1 --input " + (dir_ / "timeline.json").string(),
       {"timeline.json", "events[0].key", "Uparrow"}},
  };
  for (const auto& [arguments, fragments] : cases) {
    const ProgramRun run = Pitlane(arguments + " " + settings_);
    EXPECT_EQ(run.status, 2) << arguments << "\n" << run.output;
    for (const std::string& fragment : fragments)
      EXPECT_NE(run.output.find(fragment), std::string::npos) << arguments << "\n" << run.output;
  }
}

// Each mistake gets one short message that says what is wrong in the player's words.
TEST_F(FrontDoor, CommandLineMistakesSayWhatIsWrong) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"--headless --frames -1", {"--frames", "-1 is outside 0 to 2147483647"}},
      {"--headless --frames many", {"--frames", "\"many\" is not a whole number"}},
      {"--headless --frame-dt abc", {"--frame-dt", "\"abc\" is not a number"}},
      {"--headless --frame-dt 5", {"--frame-dt", "outside 0.0001 to 1"}},
      {"--headless --seed -3", {"--seed", "not a seed"}},
      {"--headless --race Harbour_Oval --time-limit inf", {"--time-limit", "not a number"}},
      {"--width 0", {"--width", "outside 64 to 16384"}},
      {"--demo --scene Boot", {"--demo", "leave out --scene"}},
      {"--demo --frames 5", {"--demo", "leave out --frames"}},
      {"--headless --scene Nowhere --frames 1", {"\"Nowhere\"", "Boot, Menu, TuningZone"}},
      {"--headless --race Nowhere", {"Nowhere", "Harbour_Oval"}},
  };
  for (const auto& [arguments, fragments] : cases) {
    const ProgramRun run = Pitlane(arguments + " " + settings_);
    EXPECT_EQ(run.status, 2) << arguments << "\n" << run.output;
    for (const std::string& fragment : fragments)
      EXPECT_NE(run.output.find(fragment), std::string::npos) << arguments << "\n" << run.output;
    EXPECT_LT(run.output.size(), 300u) << arguments << "\n" << run.output;
  }
}

// A display that nobody serves: the game says so and runs headless, or stops when a window was
// asked for in so many words. Left to itself, SDL would pick a driver that shows nothing.
TEST_F(FrontDoor, DisplayThatCannotBeOpenedIsNamedAndTheGameRunsHeadless) {
  const std::string display = ":87";
  if (fs::exists("/tmp/.X11-unix/X87")) GTEST_SKIP() << "an X server serves " << display;
  const std::string environment =
      "env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY DISPLAY=" + display + " timeout 120 ";
  const ProgramRun plain =
      pitlane::test_support::RunProgram(environment + PITLANE_BINARY, "--frames 30 " + settings_);
  EXPECT_EQ(plain.status, 0) << plain.output;
  EXPECT_NE(plain.output.find("no display could be opened (DISPLAY=:87)"), std::string::npos)
      << plain.output;
  EXPECT_NE(plain.output.find("30 frames"), std::string::npos) << plain.output;

  for (const char* asked : {"--width 800", "--fullscreen"}) {
    const ProgramRun window = pitlane::test_support::RunProgram(
        environment + PITLANE_BINARY, std::string(asked) + " " + settings_);
    EXPECT_EQ(window.status, 2) << asked << "\n" << window.output;
    EXPECT_NE(window.output.find("no display could be opened"), std::string::npos) << window.output;
  }
}

// A race asked for without a display, or with one nobody serves, says so at the default log
// level and runs headless; nobody can drive a race nobody sees, so the computer drives the
// player's car and the race ends with every car home rather than in a time-limit DNF.
TEST_F(FrontDoor, WithoutADisplayARaceSaysSoAndTheComputerDrivesIt) {
  if (fs::exists("/tmp/.X11-unix/X87")) GTEST_SKIP() << "an X server serves :87";
  for (const char* display : {"-u DISPLAY", "DISPLAY=:87"}) {
    const std::string environment =
        std::string("env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY ") + display + " timeout 120 ";
    const ProgramRun run = pitlane::test_support::RunProgram(
        environment + PITLANE_BINARY, "--race Harbour_Oval --laps 1 " + settings_);
    EXPECT_EQ(run.status, 0) << display << "\n" << run.output;
    EXPECT_NE(run.output.find("the race runs headless, the computer driving every car"),
              std::string::npos)
        << display << "\n" << run.output;
    EXPECT_EQ(run.output.find("DNF"), std::string::npos) << display << "\n" << run.output;
  }
}

int CopiesKeptAside(const fs::path& dir) {
  int keptAside = 0;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().find("settings.db.corrupt-") == 0) ++keptAside;
  return keptAside;
}

TEST_F(FrontDoor, DamagedSettingsStoreIsKeptAsideAndTheGameStillRuns) {
  // A store of the game's own layout, cut short as a failing disk would leave it.
  const fs::path whole = dir_ / "whole.db";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(whole.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, value ANY) STRICT, "
                         "WITHOUT ROWID; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                         "FROM n WHERE i < 400) INSERT INTO settings SELECT printf('Key%d', i), "
                         "printf('%.100c', 'v') FROM n",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  fs::copy_file(whole, dir_ / "settings.db");
  fs::resize_file(dir_ / "settings.db", 2 * 4096);
  const ProgramRun run = Pitlane("--headless --scene Boot --frames 10 " + settings_);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(CopiesKeptAside(dir_), 1) << run.output;
}

// A file given to --settings by mistake belongs to the player: the game stops and says why.
TEST_F(FrontDoor, SettingsFileThatIsNoStoreStopsWithStatusTwoAndStaysAsItWas) {
  std::ofstream(dir_ / "settings.db") << "this is not a database";
  fs::create_directories(dir_ / "folder.db");
  for (const char* place : {"settings.db", "folder.db"}) {
    SCOPED_TRACE(place);
    for (const std::string& run : {std::string("--headless --scene Boot --frames 10"),
                                   std::string("--headless --race "
                                               "Harbour_Oval --laps 1"),
                                   std::string("leaderboard Harbour_Oval")}) {
      const std::string& arguments = run;
      const ProgramRun outcome = Pitlane(arguments + " --settings " + (dir_ / place).string());
      EXPECT_EQ(outcome.status, 2) << arguments << "\n" << outcome.output;
      EXPECT_NE(outcome.output.find((dir_ / place).string()), std::string::npos) << outcome.output;
    }
  }
  std::ifstream in(dir_ / "settings.db");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "this is not a database");
  EXPECT_EQ(CopiesKeptAside(dir_), 0);
}

}  // namespace
