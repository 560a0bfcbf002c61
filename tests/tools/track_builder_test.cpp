// The track builder: the committed track scenes are exactly what it writes from their
// descriptions, and it refuses layouts a car could not race on, descriptions the game could not
// load what it made from, and names that are another track's or a path.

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
#include <sys/stat.h>

#include "platform/content_file.h"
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

// Writes `description` as <folder>/<place>/NAME.json, named after the track as the builder
// requires; returns it and the scene file to write, <folder>/<place>/scenes/NAME.json.
std::pair<fs::path, fs::path> WriteDescription(const ScratchFolder& folder,
                                               const std::string& place, const json& description) {
  const std::string name = description.value("name", std::string("Unnamed"));
  const fs::path dir = folder / place;
  fs::create_directories(dir / "scenes");
  std::ofstream(dir / (name + ".json")) << description.dump(2);
  return {dir / (name + ".json"), dir / "scenes" / (name + ".json")};
}

// Each description is refused (status 1), nothing is written, and the message names the file
// and says each of its fragments.
void ExpectRefused(const std::vector<std::pair<json, std::vector<std::string>>>& cases) {
  ScratchFolder folder;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& [description, fragments] = cases[i];
    const auto [in, out] = WriteDescription(folder, "case" + std::to_string(i), description);
    const auto run = RunProgram(PITLANE_TRACK_BUILDER, Quoted(in) + " " + Quoted(out));
    EXPECT_EQ(run.status, 1) << "case " << i << ": " << description.dump() << "\n" << run.output;
    EXPECT_FALSE(fs::exists(out)) << "case " << i << " was written";
    EXPECT_NE(run.output.find(in.string()), std::string::npos) << run.output;
    for (const std::string& fragment : fragments)
      EXPECT_NE(run.output.find(fragment), std::string::npos)
          << "case " << i << " should say \"" << fragment << "\":\n"
          << run.output;
  }
}

TEST(TrackBuilder, RefusesALayoutACarCouldNotRaceOnAndSaysWhere) {
  json unclosed = GoodOval();
  unclosed["segments"][3]["left"] = 90;
  json tight = GoodOval();
  for (int i : {1, 3}) tight["segments"][i]["radius"] = 1.8;
  json cornerAtTheLine = GoodOval();
  cornerAtTheLine["segments"][0]["straight"] = 14;
  cornerAtTheLine["segments"][4]["straight"] = 3;
  json steep = GoodOval();
  steep["segments"][2] = json::parse(R"({"straight": 6, "climb": 2})");
  steep["segments"].insert(steep["segments"].begin() + 3,
                           json::parse(R"({"straight": 11, "climb": -2})"));
  json folding = GoodOval();
  for (int i : {1, 3}) folding["segments"][i]["radius"] = 2.5;
  json blocked = GoodOval();
  blocked["scenery"] =
      json::parse(R"([{"name": "Crate", "position": [1, 0.5, 3], "size": [1, 1, 1]}])");
  json typo = GoodOval();
  typo["widht"] = 3.0;
  json mud = GoodOval();
  mud["vergeSurface"] = "Mud";
  json parallel = GoodOval();
  parallel["segments"][2]["straight"] = "auto";
  parallel["segments"][4]["straight"] = "auto";
  // The committed figure eight, flattened: its crossing has no room beneath.
  json flatEight = ReadJson(kSource / "tools/tracks/Crossover_Eight.json");
  for (json& segment : flatEight["segments"]) segment.erase("climb");
  json eightWithoutBridge = ReadJson(kSource / "tools/tracks/Crossover_Eight.json");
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
  ExpectRefused(cases);
}

// The builder never writes what the game would refuse to load, nor works for minutes on a
// description made to make it: numbers outside what a track can use are refused naming the
// field, the value and the range, and a number no double holds in the game loader's own words.
TEST(TrackBuilder, RefusesNumbersAndSizesNoTrackHas) {
  json thin = GoodOval();
  thin["width"] = 1e-9;
  json far = GoodOval();
  far["scenery"] =
      json::parse(R"([{"name": "Crate", "position": [1e39, 0, 30], "size": [1, 1, 1]}])");
  json huge = GoodOval();
  huge["scenery"] =
      json::parse(R"([{"name": "Crate", "position": [0, 0, 30], "size": [1e6, 1, 1]}])");
  json laps = GoodOval();
  laps["laps"] = 4294967297LL;
  json tuning = GoodOval();
  tuning["difficulty"] = json::parse(R"({"Easy": {"speedOffset": 1e39}})");
  json many = GoodOval();
  for (int i = 0; i < 996; ++i) many["segments"].push_back(json{{"straight", 1}});
  json farAway = GoodOval();
  for (int i : {0, 4}) farAway["segments"][i]["straight"] = 600;
  farAway["segments"][2]["straight"] = 1200;
  const std::vector<std::pair<json, std::vector<std::string>>> cases = {
      {thin, {"\"width\": expects a number from 1.5 to 20, got 1e-09"}},
      {far, {"scenery[0]: \"position\": expects [x, y, z] of numbers", "got [1e+39,0,30]"}},
      {huge, {"scenery[0]: \"size\": expects [x, y, z] of numbers"}},
      {laps, {"\"laps\": expects a whole number from 1 to 99, got 4294967297"}},
      {tuning, {"difficulty.Easy.speedOffset: expects a number", "got 1e+39"}},
      {many, {"\"segments\": 1001 segments, over the limit of 1000 for a track"}},
      {farAway, {"the route is", "units long, over the limit of 2000 for a track"}},
  };
  ExpectRefused(cases);

  // A number too large for a double: the game's content reader's message, word for word.
  ScratchFolder folder;
  const auto [in, out] = WriteDescription(folder, "overflow", GoodOval());
  const std::string text = R"({"name": "Test_Oval", "width": 1e999, "segments": []})";
  std::ofstream(in) << text;
  const auto gameSays = platform::ParseContentJson(text, in.string());
  ASSERT_FALSE(gameSays.ok());
  const auto run = RunProgram(PITLANE_TRACK_BUILDER, Quoted(in) + " " + Quoted(out));
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find(gameSays.error().message), std::string::npos)
      << run.output << "\nthe game says: " << gameSays.error().message;
}

// A track is one name throughout: its description's file, its "name", its scene and its model.
// A copy of another track's description that keeps its "name" is refused before it overwrites
// that track's model, and a name is never a path.
TEST(TrackBuilder, RefusesANameThatIsNotItsFilesOrIsAPath) {
  ScratchFolder folder;
  const fs::path models = folder / "models";
  fs::create_directories(models);
  fs::copy_file(kSource / "content/models/tracks/Harbour_Oval.glb", models / "Harbour_Oval.glb");
  const std::string harbour = ReadAll(models / "Harbour_Oval.glb");

  const fs::path copy = folder / "My_Track.json";
  fs::copy_file(kSource / "tools/tracks/Harbour_Oval.json", copy);
  json path = GoodOval();
  path["name"] = "../escaped";
  std::ofstream(folder / "escaped.json") << path.dump();
  std::ofstream(folder / "Test_Oval.json") << GoodOval().dump();
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {Quoted(copy) + " " + Quoted(folder / "My_Track.scene.json"),
       {"My_Track.json: names the track \"Harbour_Oval\"", "set \"name\": \"My_Track\""}},
      {Quoted(folder / "escaped.json") + " " + Quoted(folder / "escaped.scene.json"),
       {"\"name\": \"../escaped\" is not a track name"}},
      {Quoted(folder / "Test_Oval.json") + " " + Quoted(folder / "Harbour_Oval.json"),
       {"the scene of \"Test_Oval\" is written as Test_Oval.json"}},
  };
  for (const auto& [arguments, fragments] : cases) {
    const auto run =
        RunProgram(PITLANE_TRACK_BUILDER, "--models " + Quoted(models) + " " + arguments);
    EXPECT_EQ(run.status, 1) << arguments << "\n" << run.output;
    for (const std::string& fragment : fragments)
      EXPECT_NE(run.output.find(fragment), std::string::npos) << arguments << "\n" << run.output;
  }
  EXPECT_TRUE(ReadAll(models / "Harbour_Oval.glb") == harbour) << "another track's model changed";
  EXPECT_FALSE(fs::exists(folder / "escaped.glb")) << "a model was written outside --models";
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder.path()))
    left.insert(entry.path().filename().string());
  EXPECT_EQ(left,
            (std::set<std::string>{"models", "My_Track.json", "escaped.json", "Test_Oval.json"}));
}

// A FIFO or a folder where a file belongs is refused at once, never waited on.
TEST(TrackBuilder, RefusesFifosAndFoldersInPlaceOfItsFiles) {
  ScratchFolder folder;
  const auto [in, out] = WriteDescription(folder, "good", GoodOval());
  ASSERT_EQ(::mkfifo((folder / "Pipe_Oval.json").c_str(), 0600), 0);
  fs::create_directories(folder / "Folder_Oval.json");
  ASSERT_EQ(::mkfifo(out.c_str(), 0600), 0);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {Quoted(folder / "Pipe_Oval.json") + " " + Quoted(folder / "Pipe_Oval.scene.json"),
       "Pipe_Oval.json: is not a regular file (a FIFO, a device or a socket)"},
      {Quoted(folder / "Folder_Oval.json") + " " + Quoted(folder / "Folder_Oval.scene.json"),
       "Folder_Oval.json: is a folder, not a file"},
      {Quoted(in) + " " + Quoted(out), "Test_Oval.json: is not a regular file"},
  };
  for (const auto& [arguments, fragment] : cases) {
    // A builder that waits on a FIFO is stopped, and fails the case.
    const auto run = RunProgram("timeout 60 " PITLANE_TRACK_BUILDER, arguments);
    EXPECT_EQ(run.status, 1) << arguments << "\n" << run.output;
    EXPECT_NE(run.output.find(fragment), std::string::npos) << arguments << "\n" << run.output;
  }
}

TEST(TrackBuilder, DraftWritesATrackThatFailsItsChecksSoItCanBeLookedAt) {
  ScratchFolder folder;
  json steep = GoodOval();
  steep["segments"][2] = json::parse(R"({"straight": 6, "climb": 2})");
  steep["segments"].insert(steep["segments"].begin() + 3,
                           json::parse(R"({"straight": 11, "climb": -2})"));
  const auto [in, out] = WriteDescription(folder, "steep", steep);
  const auto run = RunProgram(PITLANE_TRACK_BUILDER, "--draft " + Quoted(in) + " " + Quoted(out));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("climbs at"), std::string::npos) << run.output;
  EXPECT_TRUE(ReadJson(out).contains("objects"));
}

TEST(TrackBuilder, SolvesTwoFreeStraightsSoTheLoopCloses) {
  ScratchFolder folder;
  // A lopsided oval whose first turn is split by a straight; the two free straights are sized
  // by the builder (6 and 2 units close it).
  json open = GoodOval();
  open["segments"] = json::parse(R"([
      {"straight": "auto"},
      {"left": 90, "radius": 5},
      {"straight": "auto"},
      {"left": 90, "radius": 5},
      {"straight": 17},
      {"left": 180, "radius": 6},
      {"straight": 11}
  ])");
  const auto [in, out] = WriteDescription(folder, "open", open);
  const auto run = RunProgram(PITLANE_TRACK_BUILDER, Quoted(in) + " " + Quoted(out));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("auto straights 6.0 and 2.0"), std::string::npos) << run.output;
  // The route's last waypoint joins its first with a step like the others.
  const json scene = ReadJson(out);
  for (const json& object : scene["objects"])
    if (object["name"] == "Track_Path") {
      const json& points = object["components"][0]["waypoints"];
      const json& first = points.front();
      const json& last = points.back();
      const double dx = first[0].get<double>() - last[0].get<double>();
      const double dz = first[2].get<double>() - last[2].get<double>();
      EXPECT_NEAR(std::hypot(dx, dz), 1.0, 0.1);
    }
}

}  // namespace
}  // namespace pitlane
