#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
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
    // Process id and test name together keep tests running at the same time out of each other's
    // folders.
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
  // The unnamed stream closes at the end of this statement, so the file is complete before the
  // program starts.
  std::ofstream(dir_ / "timeline.json")
      << R"({"events": [{"t": 0, "key": "Uparrow", "down": true}]})";
  // Each fragment is searched for on its own, so their order in the output is free.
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
      {"--headless --frame-dt 5", {"--frame-dt", "outside 0.0001 to 0.1"}},
      // Longer frames than the physics steps through would stretch every race time.
      {"--headless --race Harbour_Oval --frame-dt 0.5", {"--frame-dt", "outside 0.0001 to 0.1"}},
      // Numbers are decimal digits, whatever the library would take.
      {"--headless --race Harbour_Oval --laps 0x10", {"--laps", "\"0x10\" is not a whole number"}},
      {"--headless --race Harbour_Oval --cars many", {"--cars", "\"many\" is not a whole number"}},
      {"--headless --race Harbour_Oval --players two", {"--players", "not a whole number"}},
      {"--headless --race Harbour_Oval --difficulty +1", {"--difficulty", "not a whole number"}},
      // An empty name is no track, scene or file.
      {"--headless --race ''", {"--race", "an empty name is not a track"}},
      {"--headless --scene '' --frames 1", {"--scene", "an empty name is not a scene"}},
      {"--screenshot '' --frames 1", {"--screenshot", "an empty name is not a file"}},
      {"--headless --race Harbour_Oval --trace ''", {"--trace", "an empty name is not a file"}},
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
    EXPECT_EQ(run.output.find("Could not convert"), std::string::npos) << run.output;
  }
}

// Physics values far outside sense used to send cars to 1e28 units ("-nan units along the
// route"); now the car is refused with its file and field, and today's cars load as they are.
TEST_F(FrontDoor, PhysicsValuesFarOutsideSenseAreRefusedWithTheirFileAndField) {
  const fs::path content = dir_ / "content";
  fs::copy(fs::path(PITLANE_SOURCE_DIR) / "content", content, fs::copy_options::recursive);
  const fs::path car = content / "templates" / "cars" / "Car_01.json";
  std::string original;
  {
    std::ifstream in(car);
    original.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Each case puts one value into the car as a tuner would, whatever the car holds today.
  struct Case {
    std::string field, value, refusal;
  };
  const Case cases[] = {
      {"mass", "1e-30", "\"mass\" is 1e-30, outside"},
      {"Force", "3e38", "\"Force\" is 3e+38, outside"},
      {"BrakeForce", "-1e30", "\"BrakeForce\" is -1e+30, outside"},
      {"BrakeForce", "1e30", "\"BrakeForce\" is 1e+30, outside"},
      {"size", "[0.4, 3e38, 0.8]", "\"size\" is [0.4, 3e+38, 0.8], outside"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field + " " + c.value);
    const std::regex authored("\"" + c.field + "\": (\\[[^\\]]*\\]|[-+0-9.eE]+)");
    const std::string edited =
        std::regex_replace(original, authored, "\"" + c.field + "\": " + c.value,
                           std::regex_constants::format_first_only);
    ASSERT_NE(edited, original);
    std::ofstream(car, std::ios::trunc) << edited;
    const ProgramRun run =
        Pitlane("--headless --race Harbour_Oval --laps 1 --autopilot --content " +
                content.string() + " " + settings_);
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("templates/cars/Car_01.json"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(c.refusal), std::string::npos) << run.output;
  }
  std::ofstream(car, std::ios::trunc) << original;
  EXPECT_EQ(Pitlane("--headless --race Harbour_Oval --laps 0 --autopilot --content " +
                    content.string() + " " + settings_)
                .status,
            0);
}

// An empty settings name never falls back on the player's own store, nor on a scratch one.
TEST_F(FrontDoor, EmptySettingsNameIsRefusedEverywhere) {
  for (const std::string& arguments : std::vector<std::string>{
           "--headless --scene Boot --frames 10", "--headless --race Harbour_Oval --laps 0",
           "--headless --championship 1 --laps 0",
           "--race Harbour_Oval --screenshot " + (dir_ / "shot.png").string() + " --frames 1",
           "leaderboard Harbour_Oval", "settings get GlobalVolume",
           "settings set A 1 --type int"}) {
    const ProgramRun run = Pitlane(arguments + " --settings ''");
    EXPECT_EQ(run.status, 2) << arguments << "\n" << run.output;
    EXPECT_NE(run.output.find("settings"), std::string::npos) << arguments << "\n" << run.output;
    EXPECT_LT(run.output.size(), 300u) << arguments << "\n" << run.output;
  }
}

// What the player typed comes back cut short and with its control characters spelled out, so
// a refusal is one short line that cannot drive the terminal.
TEST_F(FrontDoor, RefusedTextsAreShownShortAndHarmless) {
  const std::string escape = "\"$(printf 'AB\\033[2J\\007')\"";
  const std::string huge = "\"$(head -c 100000 /dev/zero | tr '\\0' 'Q')\"";
  for (const std::string& name : {escape, huge}) {
    const ProgramRun run =
        Pitlane("--headless --race Harbour_Oval --mode TimeTrial --laps 0 --name " + name);
    EXPECT_EQ(run.status, 2) << run.output.substr(0, 300);
    EXPECT_LT(run.output.size(), 400u) << run.output.substr(0, 300);
    EXPECT_EQ(run.output.find('\033'), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find('\007'), std::string::npos) << run.output;
  }
  // A key the game never reads is not stored; one another program stored lists on one line.
  const ProgramRun set =
      Pitlane("settings set \"$(printf 'Bad\\033Key')\" 1 --type int " + settings_);
  EXPECT_EQ(set.status, 2) << set.output;
  EXPECT_NE(set.output.find("Bad\\x1bKey"), std::string::npos) << set.output;
  sqlite3* db = nullptr;
  ASSERT_EQ(Pitlane("settings set Plain 1 --type int " + settings_).status, 0);
  ASSERT_EQ(sqlite3_open((dir_ / "settings.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "INSERT INTO settings VALUES ('Two\nLines', 'a\tb\033')", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  const ProgramRun list = Pitlane("settings list " + settings_);
  EXPECT_EQ(list.status, 0) << list.output;
  EXPECT_NE(list.output.find("Two\\x0aLines\ttext\ta\\x09b\\x1b\n"), std::string::npos)
      << list.output;
  EXPECT_EQ(list.output.find('\033'), std::string::npos) << list.output;
}

// Every file the game writes for the player is checked to the close: a device or disk that
// takes no data is an error, not a success with an empty file.
TEST_F(FrontDoor, WritesThatFailAreReportedNotPrintedAsDone) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  const std::pair<std::string, std::string> cases[] = {
      {"--headless --race Harbour_Oval --laps 0 --autopilot --trace /dev/full", "trace"},
      {"--headless --scene TuningZone --frames 30 --trace /dev/full", "trace"},
      {"--headless --championship 1 --laps 0 --cars 1 --autopilot --trace /dev/full", "trace"},
  };
  for (const auto& [arguments, what] : cases) {
    const ProgramRun run = Pitlane(arguments + " " + settings_);
    EXPECT_EQ(run.status, 1) << arguments << "\n" << run.output;
    EXPECT_NE(run.output.find(what + " /dev/full: could not be written whole (No space left"),
              std::string::npos)
        << arguments << "\n"
        << run.output;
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

  // A picture needs no display: it is drawn off screen, as it is where no display is named
  // (where that cannot draw either, there is nothing to compare with).
  const std::string shot = "--scene Boot --frames 2 --screenshot " + (dir_ / "shot.png").string();
  const ProgramRun undisplayed = pitlane::test_support::RunProgram(
      "env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY -u DISPLAY timeout 120 " PITLANE_BINARY,
      shot + " " + settings_);
  if (undisplayed.status == 0) {
    fs::remove(dir_ / "shot.png");
    const ProgramRun picture =
        pitlane::test_support::RunProgram(environment + PITLANE_BINARY, shot + " " + settings_);
    EXPECT_EQ(picture.status, 0) << picture.output;
    EXPECT_TRUE(fs::exists(dir_ / "shot.png")) << picture.output;
  }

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
