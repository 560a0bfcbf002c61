// Pausing a whole race, and the master volume, through the front door: scripted key presses
// on the headless race, compared through its trace and its results.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "support/program_run.h"

namespace pitlane::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test_support::Pitlane;
using test_support::ProgramRun;
using test_support::Streams;

// Physics steps a pause lasts: 30 s.
constexpr int kPauseSteps = 1500;
constexpr float kStep = 0.02f;

class Folder {
 public:
  explicit Folder(const std::string& name)
      : path_(fs::temp_directory_path() /
              ("pitlane-e2e-" + name + "-" + std::to_string(getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  std::string operator/(const std::string& file) const { return (path_ / file).string(); }

 private:
  fs::path path_;
};

// One row of the trace without its time: the car, where it is, how it moves, its wheels.
struct Step {
  std::vector<std::string> rows;
  friend bool operator==(const Step&, const Step&) = default;
};

std::vector<Step> ReadTrace(const std::string& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);  // header
  std::vector<Step> steps;
  std::string time;
  while (std::getline(in, line)) {
    const std::size_t comma = line.find(',');
    if (steps.empty() || line.substr(0, comma) != time) {
      time = line.substr(0, comma);
      steps.emplace_back();
    }
    steps.back().rows.push_back(line.substr(comma + 1));
  }
  return steps;
}

// x and z of car row `row` of a step.
std::pair<float, float> Where(const Step& step, std::size_t row) {
  std::stringstream fields(step.rows[row]);
  std::string car, x, y, z;
  std::getline(fields, car, ',');
  std::getline(fields, x, ',');
  std::getline(fields, y, ',');
  std::getline(fields, z, ',');
  return {std::stof(x), std::stof(z)};
}

// The JSON result without what differs with the time spent paused or on the wall clock.
json RaceFacts(const ProgramRun& run) {
  json result = json::parse(run.output, nullptr, false);
  if (result.is_discarded()) return json{{"not JSON", run.output}};
  result.erase("wallSeconds");
  result.erase("ratio");
  result.erase("simulatedSeconds");
  return result;
}

std::string RaceArguments(const Folder& folder, const std::string& trace) {
  // Easy computer drivers, so that player 1 finishes while one of them still races.
  return "--headless --race Harbour_Oval --laps 1 --difficulty 0 --autopilot --seed 2 --json "
         "--trace " +
         folder / trace;
}

// Presses for one pause at frame `frame`: "P" opens the pause page on its sound button, the
// down arrow moves on to Resume, and Return presses it kPauseSteps frames later.
void AddPause(json& events, int frame) {
  events.push_back({{"frame", frame}, {"tap", "P"}});
  events.push_back({{"frame", frame + kPauseSteps - 1}, {"tap", "DownArrow"}});
  events.push_back({{"frame", frame + kPauseSteps}, {"tap", "Return"}});
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

TEST(PauseFrontDoor, ARacePausedAndResumedWithTheKeysTracesTheSameRaceAsOneNeverPaused) {
  const Folder folder("pause");
  const ProgramRun straight = Pitlane(RaceArguments(folder, "straight.csv"), Streams::StdoutOnly);
  ASSERT_EQ(straight.status, 0) << straight.output;
  const std::vector<Step> reference = ReadTrace(folder / "straight.csv");
  ASSERT_GT(reference.size(), 1000u);

  // The moments: in the countdown, while two cars touch, mid-race, and on the finish page
  // (player 1 has finished, a computer car still races).
  const json facts = RaceFacts(straight);
  float playerTime = 0.0f;
  float lastTime = 0.0f;
  for (const json& car : facts["cars"]) {
    if (car["driver"] == "player") playerTime = car["timeSeconds"].get<float>();
    lastTime = std::max(lastTime, car["timeSeconds"].get<float>());
  }
  ASSERT_GT(lastTime, playerTime + 1.5f) << "player 1 must not finish last";
  int touching = -1;
  for (std::size_t s = 200; s < reference.size() && touching < 0; ++s)
    for (std::size_t a = 0; a < reference[s].rows.size() && touching < 0; ++a)
      for (std::size_t b = a + 1; b < reference[s].rows.size(); ++b) {
        const auto [ax, az] = Where(reference[s], a);
        const auto [bx, bz] = Where(reference[s], b);
        if (std::hypot(ax - bx, az - bz) < 0.9f) touching = static_cast<int>(s);
      }
  ASSERT_GT(touching, 0) << "no two cars ever touch";
  // The race clock starts 3 s in, when the countdown says GO; the finish page lasts 2 s.
  const int finishPage = static_cast<int>(std::lround((3.0f + playerTime + 1.0f) / kStep));
  std::vector<int> moments = {75, touching, finishPage};
  if (touching + 100 < 900 || touching > 1000) moments.push_back(900);
  std::sort(moments.begin(), moments.end());

  json events = json::array();
  for (std::size_t k = 0; k < moments.size(); ++k)
    AddPause(events, moments[k] + static_cast<int>(k) * kPauseSteps);
  { std::ofstream(folder / "pauses.json") << json{{"events", events}}.dump(); }
  const ProgramRun paused =
      Pitlane(RaceArguments(folder, "paused.csv") + " --verbose --input " + folder / "pauses.json");
  ASSERT_EQ(paused.status, 0) << paused.output.substr(0, 2000);
  const std::vector<Step> trace = ReadTrace(folder / "paused.csv");
  ASSERT_EQ(trace.size(), reference.size() + moments.size() * kPauseSteps);

  // Step by step: the paused race is the straight one with the pauses cut out, and within a
  // pause every car stays exactly as it was at the step before it.
  std::size_t at = 0;
  std::size_t next = 0;
  for (std::size_t s = 0; s < reference.size(); ++s) {
    ASSERT_EQ(trace[at], reference[s]) << "race step " << s;
    ++at;
    if (next < moments.size() && static_cast<int>(s) == moments[next]) {
      for (int held = 0; held < kPauseSteps; ++held, ++at)
        ASSERT_EQ(trace[at], reference[s]) << "moved " << held << " steps into pause " << next;
      ++next;
    }
  }
  EXPECT_EQ(next, moments.size());

  // Same places, same times on the race clock: the clock and the countdown stood still.
  const std::string results = paused.output.substr(paused.output.find('{'));
  EXPECT_EQ(RaceFacts(ProgramRun{0, results}), facts);
  EXPECT_EQ(Count(paused.output, "Race paused"), moments.size());
  EXPECT_EQ(Count(paused.output, "Race resumed"), moments.size());
  // The finish page held its wait: the result page (and its advertisement) came after the
  // last resume.
  const std::size_t ad = paused.output.find("Ads");
  ASSERT_NE(ad, std::string::npos) << "no result page";
  EXPECT_GT(ad, paused.output.rfind("Race resumed"));
}

TEST(PauseFrontDoor, TheRaceRestartedFromThePausePageRunsToItsEnd) {
  const Folder folder("restart");
  json events = json::array({{{"frame", 400}, {"tap", "P"}},
                             {{"frame", 410}, {"tap", "DownArrow"}},
                             {{"frame", 412}, {"tap", "DownArrow"}},
                             {{"frame", 414}, {"tap", "Return"}}});
  { std::ofstream(folder / "restart.json") << json{{"events", events}}.dump(); }
  const ProgramRun run =
      Pitlane("--headless --race Harbour_Oval --laps 1 --autopilot --json --input " +
                  folder / "restart.json",
              Streams::StdoutOnly);
  ASSERT_EQ(run.status, 0) << run.output;
  const json result = json::parse(run.output);
  for (const json& car : result["cars"]) EXPECT_TRUE(car["finished"].get<bool>()) << car.dump();
  // The first race ran 8 s before the restart.
  EXPECT_GT(result["simulatedSeconds"].get<double>(), 8.0 + 20.0);
}

// --- The master volume ----------------------------------------------------------------------

std::string Stored(const Folder& folder) {
  ProgramRun run = Pitlane("settings get GlobalVolume --settings " + folder / "settings.db",
                           Streams::StdoutOnly);
  EXPECT_EQ(run.status, 0) << run.output;
  while (!run.output.empty() && std::isspace(static_cast<unsigned char>(run.output.back())))
    run.output.pop_back();
  return run.output;
}

// A short race whose player opens the pause page, presses the sound button and resumes.
ProgramRun RaceAndPressSound(const Folder& folder, bool press) {
  json events = json::array();
  if (press)
    events = json::array({{{"frame", 50}, {"tap", "P"}},
                          {{"frame", 52}, {"tap", "Return"}},
                          {{"frame", 54}, {"tap", "DownArrow"}},
                          {{"frame", 56}, {"tap", "Return"}}});
  { std::ofstream(folder / "sound.json") << json{{"events", events}}.dump(); }
  return Pitlane("--headless --race Harbour_Oval --laps 0 --autopilot --settings " +
                 folder / "settings.db" + " --input " + folder / "sound.json");
}

TEST(VolumeFrontDoor, TheSoundButtonMutesAndRestoresTheStoredVolumeForTheNextRun) {
  const Folder folder("volume");
  ASSERT_EQ(
      Pitlane("settings set GlobalVolume 0.8 --type float --settings " + folder / "settings.db")
          .status,
      0);
  ASSERT_EQ(RaceAndPressSound(folder, true).status, 0);
  EXPECT_EQ(Stored(folder), "0") << "muted";
  ASSERT_EQ(RaceAndPressSound(folder, false).status, 0);
  EXPECT_EQ(Stored(folder), "0") << "a muted start stays muted";
  ASSERT_EQ(RaceAndPressSound(folder, true).status, 0);
  EXPECT_EQ(Stored(folder), "0.5") << "sound on again is always 0.5";
}

TEST(VolumeFrontDoor, AStoredVolumeThatIsNoVolumeIsRepairedAndSaidSo) {
  struct Case {
    const char* value;
    const char* type;
    const char* repaired;
  };
  const Case cases[] = {{"1.7", "float", "1"},
                        {"-0.25", "float", "0"},
                        {"loud", "text", "1"},
                        {"NaN", "text", "1"},
                        {"0.25", "text", "0.25"}};
  for (const Case& c : cases) {
    const Folder folder("bad-volume");
    ASSERT_EQ(Pitlane(std::string("settings set GlobalVolume ") + c.value + " --type " + c.type +
                      " --settings " + folder / "settings.db")
                  .status,
              0)
        << c.value;
    const ProgramRun race = RaceAndPressSound(folder, false);
    ASSERT_EQ(race.status, 0) << c.value << "\n" << race.output;
    EXPECT_EQ(Count(race.output, "\"GlobalVolume\" holds"), 1u) << c.value << "\n" << race.output;
    EXPECT_EQ(Stored(folder), c.repaired) << c.value;
    const ProgramRun list =
        Pitlane("settings list --settings " + folder / "settings.db", Streams::StdoutOnly);
    EXPECT_NE(list.output.find("GlobalVolume\tfloat"), std::string::npos) << list.output;
    // Once repaired, the next run has nothing to say.
    EXPECT_EQ(Count(RaceAndPressSound(folder, false).output, "\"GlobalVolume\" holds"), 0u);
  }
}

}  // namespace
}  // namespace pitlane::e2e
