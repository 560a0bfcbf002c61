// Builds a track scene from a compact track description.
//
//   track_builder [--draft] [--models MODEL_FOLDER] NAME.json SCENE_FOLDER/NAME.json
//   track_builder [--draft] [--models MODEL_FOLDER] --all DESCRIPTION_FOLDER SCENE_FOLDER
//
// A description lays out the centre line as straights and arcs from the start line (with
// climbs, banking and two straights whose lengths are solved so that the loop closes), and the
// builder derives everything a race scene holds from it: the road, kerb, verge and wall meshes,
// the route, the start grid, the cars' path targets, checkpoints, the computer drivers' trigger
// zones, the respawn volumes, and the fixed set of race objects (race controller, countdown,
// pages, touch buttons, cameras).
//
// Before writing, the builder checks the layout (radii, the straight before the line, slopes,
// that the road neither folds on the inside of a corner nor runs into itself except over a
// designed bridge, that a respawn finds its checkpoint on the right stretch of road) and refuses
// a track that fails, naming the description and the place.
//
// The output is the same byte for byte on every run: fixed formatting, numbers rounded to three
// decimals, objects and fields in a fixed order, nothing taken from the clock.
//
// Description fields (all lengths in world units, angles in degrees):
//   "name"       the track's name (required): that of its scene in the build list, of the
//                description's own file (NAME.json), of the scene written and of its model
//   "width"      road width, 3.0            "kerb", "verge"  strip widths, 0.3 and 0.8
//   "laps"       laps of a race, 3          "heading"        yaw of the start line, 0
//   "height"     road height at the line, 0 "bankRamp"       length a banking fades over, 5
//   "maxSlope"   steepest climb allowed, 15 "bridge"         the road may pass over itself
//   "segments"   [{"straight": L | "auto"}, {"left" | "right": angle, "radius": R}, ...], each
//                with optional "climb" (height change over the segment), "bank" (arcs: the
//                outside raised by this angle) and "corner" (arcs: whether the computer drivers
//                get trigger zones there; by default arcs of 30 degrees and more do)
//   "difficulty" {"Easy" | "Medium" | "Expert": {"playerPace": value, ...}} overrides of a
//                level's values (playerPace and the lists of the difficulty table)
//   "scenery"    [{"name", "position": [x, y, z], "size": [x, y, z], "yaw"}] boxes off the track
//   "vergeSurface"  the ground of the verges: "Grass" (the default) or "Sand"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/content_file.h"
#include "track_builder/checks.h"
#include "track_builder/scene.h"

namespace track {
namespace {

// --- Front door -----------------------------------------------------------------------------

struct Built {
  std::string name;
  std::string text;
  std::string report;
  std::vector<std::string> problems;
  std::vector<GlbNode> model;
  std::size_t objects = 0;
};

// The objects a scene builds: those of its list and every child below them.
std::size_t CountObjects(const json& objects) {
  std::size_t count = 0;
  for (const json& object : objects) {
    ++count;
    if (object.contains("children")) count += CountObjects(object["children"]);
  }
  return count;
}

Built Build(const fs::path& descriptionFile) {
  const Description track = ReadDescription(descriptionFile);
  try {
    const CentreLine line(track);
    const Layout layout = BuildLayout(track, line);
    const Problems problems = CheckLayout(layout);
    std::string report = track.name + ": route " + Fixed(layout.routeLength) +
                         " units, min radius " + Fixed(layout.minRadius, 1) + ", width " +
                         Fixed(track.width, 1) + ", height " + Fixed(layout.minHeight, 2) + ".." +
                         Fixed(layout.maxHeight, 2) + ", steepest " + Fixed(layout.maxSlope) +
                         " deg, banking up to " + Fixed(layout.maxBank) + " deg, " +
                         std::to_string(layout.zones.size()) + " zones, " +
                         std::to_string(layout.checkpoints.size()) + " checkpoints";
    std::string solved;
    for (double length : line.solvedStraights())
      solved += (solved.empty() ? "" : " and ") + Fixed(length);
    if (!solved.empty()) report += ", auto straights " + solved;
    const json scene = Scene(layout);
    return {track.name,          Serialise(scene),   report,
            problems.Messages(), TrackModel(layout), CountObjects(scene["objects"])};
  } catch (const TrackError& error) {
    throw TrackError(descriptionFile.string() + ": " + error.what());
  }
}

// Only a regular file is written over: writing to a FIFO would wait for a reader for ever, and a
// folder or a device is nothing the builder should touch.
void RefuseOddTarget(const fs::path& file) {
  std::error_code error;
  const fs::file_status status = fs::status(file, error);
  if (fs::exists(status) && !fs::is_regular_file(status))
    throw TrackError(file.string() + (fs::is_directory(status)
                                          ? ": is a folder, not a file"
                                          : ": is not a regular file (a FIFO, a device or a "
                                            "socket)"));
}

void WriteFile(const fs::path& file, const std::string& text) {
  RefuseOddTarget(file);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw TrackError(file.string() + ": cannot be written");
}

// A track is one name throughout: its description tools/tracks/NAME.json says "name": "NAME",
// its scene is scenes/NAME.json and its model tracks/NAME.glb. A description copied from
// another track keeps that track's name until it is changed, and would otherwise overwrite
// the other track's model; a scene written under another name would draw another track.
void RefuseAnotherTracksName(const Built& built, const fs::path& description,
                             const fs::path& scene) {
  if (description.stem().string() != built.name)
    throw TrackError(description.string() + ": names the track \"" + built.name +
                     "\", but a description is named after its track: call the file " + built.name +
                     ".json, or set \"name\": \"" + description.stem().string() +
                     "\" for a new track");
  if (scene.stem().string() != built.name || scene.extension() != ".json")
    throw TrackError(scene.string() + ": the scene of \"" + built.name + "\" is written as " +
                     built.name + ".json (the game finds a track's scene by its name)");
}

// The game refuses a scene over its size or object limits; the builder never writes one.
void RefuseWhatTheGameRefuses(const Built& built, const fs::path& scene) {
  if (built.text.size() > pitlane::platform::kMaxContentFileBytes)
    throw TrackError(scene.string() + ": would be " + std::to_string(built.text.size()) +
                     " bytes, over the limit of " +
                     std::to_string(pitlane::platform::kMaxContentFileBytes) +
                     " for a content file");
  if (built.objects > pitlane::platform::kMaxObjectsPerScene)
    throw TrackError(scene.string() + ": would build " + std::to_string(built.objects) +
                     " objects, over the limit of " +
                     std::to_string(pitlane::platform::kMaxObjectsPerScene) + " for a scene");
}

int Usage() {
  std::fprintf(
      stderr,
      "usage: track_builder [--draft] [--models MODEL_FOLDER] NAME.json SCENE_FOLDER/NAME.json\n"
      "       track_builder [--draft] [--models MODEL_FOLDER] --all DESCRIPTION_FOLDER "
      "SCENE_FOLDER\n"
      "--draft writes a track that fails its checks, to look at it\n"
      "--models also writes each track's drawn model, MODEL_FOLDER/NAME.glb\n");
  return 2;
}

}  // namespace
}  // namespace track

using namespace track;

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const bool draft = !args.empty() && args.front() == "--draft";
  if (draft) args.erase(args.begin());
  fs::path models;
  if (args.size() >= 2 && args.front() == "--models") {
    models = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  const bool all = !args.empty() && args.front() == "--all";
  if (all) args.erase(args.begin());
  if (args.size() != 2) return Usage();
  try {
    std::vector<std::pair<fs::path, fs::path>> jobs;
    if (all) {
      const fs::path from = args[0];
      const fs::path to = args[1];
      if (!fs::is_directory(from)) throw TrackError(from.string() + ": not a folder");
      std::vector<fs::path> descriptions;
      for (const auto& entry : fs::directory_iterator(from))
        if (entry.is_regular_file() && entry.path().extension() == ".json")
          descriptions.push_back(entry.path());
      // Directory order is the file system's; build in name order.
      std::sort(descriptions.begin(), descriptions.end());
      if (descriptions.empty()) throw TrackError(from.string() + ": no track descriptions");
      fs::create_directories(to);
      for (const fs::path& description : descriptions)
        jobs.emplace_back(description, to / description.filename());
    } else {
      jobs.emplace_back(args[0], args[1]);
    }
    int failed = 0;
    for (const auto& [description, scene] : jobs) {
      const Built built = Build(description);
      RefuseAnotherTracksName(built, description, scene);
      RefuseWhatTheGameRefuses(built, scene);
      for (const std::string& problem : built.problems)
        std::fprintf(stderr, "track_builder: %s: %s\n", description.string().c_str(),
                     problem.c_str());
      if (!built.problems.empty() && !draft) {
        ++failed;
        continue;
      }
      if (!models.empty()) RefuseOddTarget(models / (built.name + ".glb"));
      WriteFile(scene, built.text);
      if (!models.empty())
        pitlane::tools::WriteGlb(models / (built.name + ".glb"), built.model,
                                 "pitlane track_builder");
      std::printf("%s\n", built.report.c_str());
    }
    if (failed > 0) return 1;
  } catch (const std::runtime_error& error) {
    std::fprintf(stderr, "track_builder: %s\n", error.what());
    return 1;
  }
  return 0;
}
