// Races recorded and played again through the front door: `--record FILE` on a race,
// `--headless --replay FILE --json` for its result, and "Watch replay" in the game's flow.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "race/race_recording.h"
#include "support/program_run.h"

namespace pitlane::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test_support::Pitlane;
using test_support::ProgramRun;
using test_support::Streams;

class Replays : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() /
             ("pitlane_replays_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  std::string At(const std::string& name) const { return (folder / name).string(); }
  std::string Timeline(const std::string& name, const std::string& events) const {
    std::ofstream(folder / name) << R"({"events": )" << events << "}";
    return At(name);
  }

  fs::path folder;
};

// The JSON result without its wall-clock figures.
json Facts(const ProgramRun& run) {
  json result = json::parse(run.output, nullptr, false);
  if (result.is_discarded()) return json{{"not JSON", run.output}};
  result.erase("wallSeconds");
  result.erase("ratio");
  return result;
}

// A player at the keys: off the grid, a swerve, a pause and its resume, a respawn asked for,
// and (two players) the second one on E.
constexpr const char* kDriving = R"([
  {"t": 2.5, "key": "UpArrow", "down": true},
  {"t": 4.0, "key": "E", "down": true},
  {"t": 6.0, "key": "LeftArrow", "down": true},
  {"t": 6.4, "key": "LeftArrow", "down": false},
  {"frame": 440, "key": "UpArrow", "down": false},
  {"frame": 450, "tap": "P"},
  {"frame": 600, "tap": "DownArrow"},
  {"frame": 610, "tap": "Return"},
  {"frame": 620, "key": "UpArrow", "down": true},
  {"t": 14.0, "key": "RightArrow", "down": true},
  {"t": 14.3, "key": "RightArrow", "down": false},
  {"t": 20.0, "tap": "H"}
])";

TEST_F(Replays, ARecordedRacePlayedAgainGivesTheSameResult) {
  const std::string keys = Timeline("driving.json", kDriving);
  const std::string cases[] = {
      "--race Harbour_Oval --laps 1 --input " + keys + " --time-limit 60",
      "--race Ridge_Run --players 2 --laps 1 --input " + keys + " --time-limit 60",
      "--race Pinewood_Circuit --players 2 --autopilot --laps 1 --cars 6",
      "--race Crossover_Eight --mode TimeTrial --autopilot --laps 1",
  };
  for (const std::string& race : cases) {
    SCOPED_TRACE(race);
    const ProgramRun raced =
        Pitlane("--headless " + race + " --json --record " + At("race.rec"), Streams::StdoutOnly);
    ASSERT_TRUE(raced.status == 0 || raced.status == 3) << raced.output;
    const ProgramRun replayed =
        Pitlane("--headless --replay " + At("race.rec") + " --json", Streams::StdoutOnly);
    EXPECT_EQ(replayed.status, raced.status);
    EXPECT_EQ(Facts(replayed), Facts(raced));
  }
}

TEST_F(Replays, AForeignDamagedOrChangedRecordingIsRefusedWithStatusTwo) {
  ASSERT_EQ(
      Pitlane("--headless --race Harbour_Oval --laps 1 --autopilot --record " + At("race.rec"))
          .status,
      0);
  std::ifstream in(At("race.rec"), std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(bytes.size(), 200u);
  auto write = [&](const std::string& name, std::vector<char> content) {
    std::ofstream(At(name), std::ios::binary).write(content.data(), content.size());
    return At(name);
  };
  std::vector<char> flipped = bytes;
  flipped[bytes.size() / 2] ^= 0x20;
  std::vector<char> cut(bytes.begin(), bytes.begin() + bytes.size() / 3);

  // A track changed since it was recorded: a copy of the content with one corner widened.
  const fs::path content = folder / "content";
  fs::copy(fs::path(PITLANE_SOURCE_DIR) / "content", content, fs::copy_options::recursive);
  {
    std::ifstream scene(content / "scenes" / "Harbour_Oval.json");
    std::string text((std::istreambuf_iterator<char>(scene)), {});
    scene.close();
    const std::size_t at = text.find("\"lapNumber\"");
    ASSERT_NE(at, std::string::npos);
    text.insert(at, "\"RefreshPosTime_\": 0.25, ");
    std::ofstream(content / "scenes" / "Harbour_Oval.json") << text;
  }

  struct Case {
    std::string arguments;
    const char* says;
  };
  const Case cases[] = {
      {"--replay " + write("flipped.rec", flipped), "damaged"},
      {"--replay " + write("cut.rec", cut), "damaged"},
      {"--replay " + write("timeline.rec", {'{', '}'}), "not a race recording"},
      {"--replay " + At("missing.rec"), "cannot be read"},
      {"--replay " + At("race.rec") + " --content " + content.string(),
       "the track \"Harbour_Oval\" or the cars have changed since it was recorded"},
      {"--replay " + At("race.rec") + " --race Ridge_Run", "leave out --race"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ProgramRun run = Pitlane("--headless " + c.arguments + " --json");
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
  }
}

TEST_F(Replays, AReplayThatGoesOtherwiseThanRecordedStopsThere) {
  ASSERT_EQ(
      Pitlane("--headless --race Harbour_Oval --laps 1 --autopilot --record " + At("race.rec"))
          .status,
      0);
  // As another build would play it: the race's state 24 s in is not what was recorded.
  auto recording = RaceRecording::Load(At("race.rec"));
  ASSERT_TRUE(recording.ok()) << recording.error().message;
  ASSERT_GT(recording->checks.size(), 40u);
  recording->checks[40].state ^= 1;
  ASSERT_TRUE(recording->Save(At("other.rec")).ok());
  const ProgramRun run = Pitlane("--headless --replay " + At("other.rec") + " --json");
  EXPECT_EQ(run.status, 2) << run.output;
  EXPECT_NE(run.output.find("went otherwise than recorded"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("\"cars\""), std::string::npos) << "no result is printed";
}

TEST_F(Replays, WatchReplayOnTheResultPagePlaysTheRaceAndComesBackToIt) {
  // The menu to an Arcade race, up from Restart to Watch replay on the result page, then the
  // result page's Main menu: the game goes on as it would have. A store of its own: the shared
  // one holds whatever choices the tests running beside it stored, which change the pages.
  const std::string keys = Timeline("watch.json", R"([
      {"t": 1.5, "tap": "Return"}, {"t": 2.0, "tap": "Return"}, {"t": 2.5, "tap": "RightArrow"},
      {"t": 3.0, "tap": "Return"}, {"t": 3.5, "tap": "Return"},
      {"t": 60.0, "tap": "UpArrow"}, {"t": 60.5, "tap": "Return"},
      {"t": 90.0, "tap": "LeftArrow"}, {"t": 90.5, "tap": "Return"}])");
  const ProgramRun run = Pitlane(
      "--headless --scene Boot --frames 20000 --laps 1 --autopilot "
      "--until-input-ends --settings " +
      At("store.db") + " --input " + keys);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("Replay of Harbour_Oval"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Replay over"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("91.50 s of game time, scene Menu, page 2, focus Btn_Play"),
            std::string::npos)
      << run.output;
}

TEST_F(Replays, WatchReplayAfterAWholeRaceFromTheMenuPlaysItThrough) {
  // Player 1 in Car_01 over the track's own laps: alone on Crossover_Eight, and two players on
  // Ridge_Run. Then Watch replay, in the very game that raced, where everything the race put
  // into the physics world has just left it.
  struct Case {
    const char* multi;       // down from Solo to Multi on the hub, or nothing
    const char* trackSteps;  // along the track page from Harbour_Oval
  };
  const Case cases[] = {
      {"", R"({"t": 3.0, "tap": "RightArrow"}, {"t": 3.4, "tap": "RightArrow"},)"},
      {R"({"t": 1.2, "tap": "DownArrow"},)", R"({"t": 3.0, "tap": "RightArrow"},)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.multi) + c.trackSteps);
    const std::string keys = Timeline(
        "whole.json", std::string("[") + c.multi +
                          R"({"t": 1.5, "tap": "Return"}, {"t": 2.0, "tap": "Return"},
                             {"t": 2.5, "tap": "Return"},)" +
                          c.trackSteps + R"({"t": 3.8, "tap": "Return"},
                             {"t": 240.0, "tap": "UpArrow"}, {"t": 240.5, "tap": "Return"}])");
    fs::remove(At("store.db"));
    const ProgramRun run = Pitlane(
        "--headless --scene Boot --frames 20000 --autopilot --until-input-ends --settings " +
        At("store.db") + " --input " + keys);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("went otherwise"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Replay over"), std::string::npos) << run.output;
  }
}

TEST_F(Replays, TheBestTimeTrialRunIsKeptAndWatchedFromTheTrackPage) {
  const std::string store = At("store.db");
  const ProgramRun raced = Pitlane(
      "--headless --race Harbour_Oval --mode TimeTrial --autopilot "
      "--laps 1 --verbose --settings " +
      store);
  ASSERT_EQ(raced.status, 0) << raced.output;
  EXPECT_NE(raced.output.find("The best run of \"Harbour_Oval\" is kept"), std::string::npos)
      << raced.output;
  // Solo, Time Trial, the car, then down past Back to the best run on the track page.
  const std::string keys = Timeline("best.json", R"([
      {"t": 1.5, "tap": "Return"}, {"t": 2.2, "tap": "DownArrow"}, {"t": 2.6, "tap": "Return"},
      {"t": 3.4, "tap": "Return"}, {"t": 4.4, "tap": "DownArrow"}, {"t": 4.8, "tap": "DownArrow"},
      {"t": 5.2, "tap": "Return"}])");
  const ProgramRun watched = Pitlane(
      "--headless --scene Boot --frames 20000 --until-input-ends "
      "--settings " +
      store + " --input " + keys);
  ASSERT_EQ(watched.status, 0) << watched.output;
  EXPECT_NE(watched.output.find("Replay over"), std::string::npos) << watched.output;
  // Back on the track page it was asked from.
  EXPECT_NE(watched.output.find("scene Menu, page 2"), std::string::npos) << watched.output;
}

}  // namespace
}  // namespace pitlane::e2e
