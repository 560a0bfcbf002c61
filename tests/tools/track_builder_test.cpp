// The track builder: the committed track scenes are exactly what it writes from their
// descriptions, and it refuses layouts a car could not race on.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tools/tool_run.h"

namespace pitlane {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tools_testing::Quoted;
using tools_testing::RunProgram;
using tools_testing::ScratchFolder;

// Runs the builder as a separate process and judges it by exit status, printed text and the files
// it leaves. Committed descriptions are rebuilt and compared with the committed scenes; the other
// tests edit a small oval as JSON, save it to a scratch folder and pass it in. A refused layout
// must give status 1 and no scene, whereas --draft must give status 0 and a scene while still
// printing the complaint.
const fs::path kSource = PITLANE_SOURCE_DIR;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

json ReadJson(const fs::path& file) {
  std::ifstream in(file);
  // Malformed or empty text makes parse throw, which gtest reports as a failure of the running
  // test.
  return json::parse(in);
}

TEST(TrackBuilder, RegeneratesEveryCommittedTrackByteForByte) {
  ScratchFolder out;
  const auto run = RunProgram(PITLANE_TRACK_BUILDER, "--all " + Quoted(kSource / "tools/tracks") +
                                                         " " + Quoted(out.path()));
  ASSERT_EQ(run.status, 0) << run.output;
  std::set<std::string> written;
  for (const auto& entry : fs::directory_iterator(out.path())) {
    const std::string name = entry.path().filename().string();
    written.insert(name);
    const fs::path committed = kSource / "content/scenes" / name;
    ASSERT_TRUE(fs::exists(committed)) << name << " is built but not committed";
    // Compared whole, not by line, so a difference does not flood the log.
    EXPECT_TRUE(ReadAll(entry.path()) == ReadAll(committed))
        << name << " differs from what the builder writes; rebuild the tracks";
  }
  // Without this count the loop above would also pass if the builder wrote nothing.
  EXPECT_EQ(written.size(), 6u);
  // And a second run writes the same bytes again.
  ScratchFolder again;
  ASSERT_EQ(RunProgram(PITLANE_TRACK_BUILDER,
                       "--all " + Quoted(kSource / "tools/tracks") + " " + Quoted(again.path()))
                .status,
            0);
  for (const std::string& name : written)
    EXPECT_TRUE(ReadAll(out / name) == ReadAll(again / name)) << name;
}

// A small oval that passes every check; the cases below break it one way at a time.
json GoodOval() {
  // It closes because the turns add up to 360 with equal radii, and the straights on one side, 6 +
  // 11, equal the 17 on the other. Cases that keep these sums stay closed, so another check has to
  // catch them.
  return json::parse(R"({
    "name": "Test_Oval",
    "segments": [
      {"straight": 6},
      {"left": 180, "radius": 5},
      {"straight": 17},
      {"left": 180, "radius": 5},
      {"straight": 11}
    ]
  })");
}

TEST(TrackBuilder, RefusesALayoutACarCouldNotRaceOnAndSaysWhere) {
  json unclosed = GoodOval();
  // 180 + 90 gives the 270 in the expected message.
  unclosed["segments"][3]["left"] = 90;
  json tight = GoodOval();
  // Both turns shrink together, so the loop still closes and only the radius is wrong.
  for (int i : {1, 3}) tight["segments"][i]["radius"] = 1.8;
  json cornerAtTheLine = GoodOval();
  // 14 + 3 is still 17, so the loop closes; only the run up to the start line is too short, at 3.
  cornerAtTheLine["segments"][0]["straight"] = 14;
  cornerAtTheLine["segments"][4]["straight"] = 3;
  json steep = GoodOval();
  // The 17 straight becomes 6 rising by 2 and 11 falling by 2, so length and height still come
  // back to the start. Only the slope of 2 in 6 is meant to fail.
  steep["segments"][2] = json::parse(R"({"straight": 6, "climb": 2})");
  steep["segments"].insert(steep["segments"].begin() + 3,
                           json::parse(R"({"straight": 11, "climb": -2})"));
  json folding = GoodOval();
  // A radius of 2.5 clears the 2.0 minimum that the tight case trips, so the folding check is the
  // one reached.
  for (int i : {1, 3}) folding["segments"][i]["radius"] = 2.5;
  json blocked = GoodOval();
  blocked["scenery"] =
      json::parse(R"([{"name": "Crate", "position": [1, 0.5, 3], "size": [1, 1, 1]}])");
  json typo = GoodOval();
  typo["widht"] = 3.0;
  json mud = GoodOval();
  mud["vergeSurface"] = "Mud";
  json parallel = GoodOval();
  // These two straights run in opposite directions, so lengthening both equally keeps the loop
  // closed and no single pair of lengths can be solved for.
  parallel["segments"][2]["straight"] = "auto";
  parallel["segments"][4]["straight"] = "auto";
  // The committed figure eight, flattened: its crossing has no room beneath.
  json flatEight = ReadJson(kSource / "tools/tracks/Crossover_Eight.json");
  // Erasing a key that a segment does not have does nothing, so level segments need no test.
  for (json& segment : flatEight["segments"]) segment.erase("climb");
  json eightWithoutBridge = ReadJson(kSource / "tools/tracks/Crossover_Eight.json");
  // The left and right turns of an eight cancel to 0. Without the bridge entry the builder must
  // hold it to the 360 of a plain loop.
  eightWithoutBridge.erase("bridge");

  const std::vector<std::pair<json, std::vector<std::string>>> cases = {
      {unclosed, {"turns add up to 270"}},
      {tight, {"segments[1]", "radius 1.80 is below 2.0"}},
      {cornerAtTheLine, {"before the start line", "straight of 6"}},
      {steep, {"climbs at", "lengthen the climb"}},
      {folding, {"folds", "too tight for its width"}},
      {blocked, {"scenery \"Crate\" stands on the track"}},
      {typo, {"unknown field \"widht\""}},
      {mud, {"\"vergeSurface\": expects \"Grass\" or \"Sand\""}},
      {parallel, {"parallel"}},
      {flatEight, {"too little room under the bridge"}},
      {eightWithoutBridge, {"turns add up to 0", "not 360"}},
  };
  ScratchFolder folder;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& [description, fragments] = cases[i];
    const fs::path in = folder / ("case" + std::to_string(i) + ".json");
    const fs::path out = folder / ("case" + std::to_string(i) + ".scene.json");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the builder opens it.
    std::ofstream(in) << description.dump(2);
    const auto run = RunProgram(PITLANE_TRACK_BUILDER, Quoted(in) + " " + Quoted(out));
    EXPECT_EQ(run.status, 1) << description.dump() << "\n" << run.output;
    EXPECT_FALSE(fs::exists(out)) << "case " << i << " was written";
    // The message must name the input file, such as case0.json, as well as contain each listed
    // fragment.
    EXPECT_NE(run.output.find(in.filename().string()), std::string::npos) << run.output;
    for (const std::string& fragment : fragments)
      EXPECT_NE(run.output.find(fragment), std::string::npos)
          << "case " << i << " should say \"" << fragment << "\":\n"
          << run.output;
  }
}

TEST(TrackBuilder, DraftWritesATrackThatFailsItsChecksSoItCanBeLookedAt) {
  ScratchFolder folder;
  json steep = GoodOval();
  // The same steep climb that the refusal test expects to be turned down with status 1.
  steep["segments"][2] = json::parse(R"({"straight": 6, "climb": 2})");
  steep["segments"].insert(steep["segments"].begin() + 3,
                           json::parse(R"({"straight": 11, "climb": -2})"));
  std::ofstream(folder / "steep.json") << steep.dump();
  const auto run = RunProgram(PITLANE_TRACK_BUILDER, "--draft " + Quoted(folder / "steep.json") +
                                                         " " + Quoted(folder / "scene.json"));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("climbs at"), std::string::npos) << run.output;
  EXPECT_TRUE(ReadJson(folder / "scene.json").contains("objects"));
}

TEST(TrackBuilder, SolvesTwoFreeStraightsSoTheLoopCloses) {
  ScratchFolder folder;
  // A lopsided oval whose first turn is split by a straight; the two free straights are sized
  // by the builder (6 and 2 units close it).
  json open = GoodOval();
  // The first turn puts the free straights at right angles, so each settles one axis. Along the
  // start direction, a + 5 - 5 - 17 + 11 = 0 gives a = 6; across it, 5 + b + 5 - 12 = 0 gives b =
  // 2, the 12 being the width of the radius 6 half turn.
  open["segments"] = json::parse(R"([
      {"straight": "auto"},
      {"left": 90, "radius": 5},
      {"straight": "auto"},
      {"left": 90, "radius": 5},
      {"straight": 17},
      {"left": 180, "radius": 6},
      {"straight": 11}
  ])");
  std::ofstream(folder / "open.json") << open.dump();
  const auto run = RunProgram(PITLANE_TRACK_BUILDER,
                              Quoted(folder / "open.json") + " " + Quoted(folder / "scene.json"));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("auto straights 6.0 and 2.0"), std::string::npos) << run.output;
  // The route's last waypoint joins its first with a step like the others.
  const json scene = ReadJson(folder / "scene.json");
  for (const json& object : scene["objects"])
    if (object["name"] == "Track_Path") {
      const json& points = object["components"][0]["waypoints"];
      const json& first = points.front();
      const json& last = points.back();
      // Elements 0 and 2 are x and z; height is left out, as this oval has no climbs.
      const double dx = first[0].get<double>() - last[0].get<double>();
      const double dz = first[2].get<double>() - last[2].get<double>();
      // Waypoints lie about one unit apart, so a gap near 0 would mean a repeated point and a
      // larger one an open loop.
      EXPECT_NEAR(std::hypot(dx, dz), 1.0, 0.1);
    }
}

}  // namespace
}  // namespace pitlane
