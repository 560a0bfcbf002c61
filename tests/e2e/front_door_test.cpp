#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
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

TEST_F(FrontDoor, CorruptSettingsFileIsKeptAsideAndTheGameStillRuns) {
  std::ofstream(dir_ / "settings.db") << "this is not a database";
  const ProgramRun run = Pitlane("--headless --scene Boot --frames 10 " + settings_);
  EXPECT_EQ(run.status, 0) << run.output;
  int keptAside = 0;
  for (const auto& entry : fs::directory_iterator(dir_))
    if (entry.path().filename().string().find("settings.db.corrupt-") == 0) ++keptAside;
  EXPECT_EQ(keptAside, 1) << run.output;
}

}  // namespace
