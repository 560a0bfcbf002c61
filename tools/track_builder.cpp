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

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

#include "glb_writer.h"
#include "platform/content_file.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using Vec2 = glm::dvec2;  // horizontal: (x, z)
using Vec3 = glm::dvec3;

constexpr double kPi = std::numbers::pi;
constexpr double kDegrees = 180.0 / kPi;

// --- The numbers of the layout, in one place ----------------------------------------------

// Cross-sections of the road meshes and waypoints of the route, along the centre line.
constexpr double kSectionSpacing = 0.5;
// Collision meshes come in pieces of about this many sections along the road.
constexpr int kChunkSections = 16;
constexpr double kWaypointSpacing = 1.0;
// The route starts 1.0 behind the back of a four-car grid, so a car's route lap wraps before
// the line is crossed.
constexpr double kRouteStartBehindLine = 3.8;
// Grid: the car in row r (0 is pole) stands kGridFirst + kGridStep·r behind the line, even rows
// on the left, odd rows on the right, kGridSide of the road width off the centre line. Slots 1
// to 4 fill the first four rows from the back, so the players (slots 1 and 2) start behind the
// computer cars of a four-car race and have to race their way through; slot 4 is pole (and the
// Time Trial start). Bigger fields queue up behind: slot k > 4 is row k − 1.
constexpr int kGridSlots = 32;
constexpr int kGridFrontSlots = 4;
constexpr double kGridFirst = 1.0;
constexpr double kGridStep = 0.6;
constexpr double kGridSide = 0.3;
// Trigger volumes reach this far below the road and are this tall.
constexpr double kTriggerBelowRoad = 0.5;
constexpr double kTriggerHeight = 2.0;
constexpr double kStartTriggerDepth = 1.5;
constexpr double kZoneDepth = 1.0;
// The start-lanes zone covers the front rows of the grid and a little past the line, so every
// car there stands in it from the start and holds its lane as it pulls away, instead of
// heading for the middle of the road with the others.
constexpr double kStartLanesFrom = -3.4;
constexpr double kStartLanesTo = 0.3;
constexpr double kStartLanesAt = (kStartLanesFrom + kStartLanesTo) / 2;
// No corner zone within this many units past the line: the cars keep their lanes that far.
constexpr double kStartLanesHold = 4.0;
// How much of its grid slot's offset a car keeps in its lane: toward the middle, so that the
// outside car still makes the first corner.
constexpr double kStartLaneShare = 0.5;
// Checkpoints: about this far apart, the first this far past the line (clear of the line's
// trigger volume).
constexpr double kCheckpointSpacing = 6.0;
constexpr double kFirstCheckpoint = 3.0;
// Walls: this high above the verge's edge, reaching this far below it, this thick.
constexpr double kWallHeight = 0.6;
constexpr double kWallDepth = 0.1;
constexpr double kWallThickness = 0.4;
constexpr int kRoadLayer = 0;
constexpr int kWallLayer = 16;
// Walls a car meets at an angle let it slide along them: little friction, a small bounce.
constexpr double kWallFriction = 0.05;
constexpr double kWallRestitution = 0.2;
// Ground tags of the surface table "SurfaceGrip": the road, the kerbs, and a verge kind.
constexpr const char* kRoadSurface = "Asphalt";
constexpr const char* kKerbSurface = "Kerb";
constexpr const char* kVergeSurfaces[] = {"Grass", "Sand"};
constexpr const char* kSurfaceTable = "SurfaceGrip";
// What a description may ask for, far beyond any real track (the longest route is 157 units
// of 20 segments) yet small enough that the builder answers at once and the game races what it
// writes. Lengths in world units (a car is about one long and half a unit wide), angles in
// degrees.
struct NumberRange {
  double min;
  double max;
};
constexpr std::size_t kMaxSegments = 1000;
constexpr std::size_t kMaxSceneryBoxes = 1000;
constexpr double kMaxRouteLength = 2000.0;
constexpr int kMaxLaps = 99;
constexpr NumberRange kWidthRange = {1.5, 20.0};
constexpr NumberRange kStripRange = {0.0, 10.0};  // kerbs and verges
constexpr NumberRange kAngleRange = {-360.0, 360.0};
constexpr NumberRange kHeightRange = {-1000.0, 1000.0};  // heights and climbs
constexpr NumberRange kBankRampRange = {0.1, 100.0};
constexpr NumberRange kMaxSlopeRange = {0.0, 60.0};
constexpr NumberRange kLengthRange = {0.0, kMaxRouteLength};  // straights
constexpr NumberRange kRadiusRange = {0.1, kMaxRouteLength};
constexpr NumberRange kPlaceRange = {-100000.0, 100000.0};  // scenery positions
constexpr NumberRange kSizeRange = {0.01, 1000.0};          // scenery sizes
// Difficulty values go to the game's float fields unchanged; the game reads any float.
constexpr NumberRange kFloatRange = {-3.4e38, 3.4e38};

// Limits the checks hold every track to.
constexpr double kMinStraightBeforeLine = 6.0;
constexpr double kMinRadius = 2.0;
constexpr double kMinRadiusNarrow = 2.5;
constexpr double kNarrowWidth = 2.6;
constexpr double kMaxBank = 15.0;
constexpr double kBridgeClearance = 1.3;
constexpr double kCornerMinAngle = 30.0;
// The world's respawn volume: its top this far below the lowest road, reaching this far past
// the track's footprint.
constexpr double kWorldZoneDrop = 3.0;
constexpr double kWorldZoneMargin = 10.0;
constexpr double kWorldZoneThickness = 2.0;
// Follow cameras: how far behind and how high above their car they ride; they wait that far
// behind the grid.
constexpr double kCameraDistance = 2.4;
constexpr double kCameraHeight = 1.1;

// Racing lines through a corner, as fractions of the road width toward the corner's outside
// (negative: toward the inside). A zone before the corner takes the outside, one at the apex
// the inside, one after it lets the car drift back out. Zones of two corners closer than
// kLinkGap are merged into one between them, halfway between their two lines.
struct RacingLine {
  double entry = 0.25;
  double apex = -0.22;
  double exit = 0.1;
};
constexpr RacingLine kRacingLine;
constexpr double kEntryBefore = 2.5;
constexpr double kExitAfter = 2.0;
constexpr double kLinkGap = kEntryBefore + kExitAfter + 1.5;
constexpr double kMaxLineFraction = 0.3;
// Per car j (index j % 5): how much of the racing line the car takes, and its chance in percent
// that a zone applies to it, so that the computer cars spread over the road.
constexpr std::array<double, 5> kLineScale = {1.0, 0.8, 0.6, 0.9, 0.7};
constexpr std::array<int, 5> kLineSuccess = {95, 85, 70, 100, 60};

// The difficulty table: one row per level, each value given to every opponent with a small
// spread (kSpread[o % 5] times the column's spread) so the computer cars are not all alike.
// playerPace sets each level's speed limit as a share of the players' cars' top speed,
// whichever cars the computer slots drew; addGlobalSpeedOffset then spreads the opponents
// around it.
struct DifficultyRow {
  const char* level;
  double playerPace;
  double addGlobalSpeedOffset;
  int waypointSuccesRate;
  double waypointMinTarget;
  double waypointMaxTarget;
  int speedSuccesRate;
  double speedOffset;
  int rotationSuccesRate;
  double rotationOffset;
};
constexpr std::array<DifficultyRow, 3> kDifficulties = {{
    {"Easy", 0.86, 0.0, 60, -0.3, 0.3, 40, -0.3, 50, -15.0},
    {"Medium", 0.98, 0.0, 80, -0.25, 0.25, 30, -0.3, 75, -10.0},
    {"Expert", 1.04, 0.0, 95, -0.15, 0.15, 95, -0.1, 95, -5.0},
}};
constexpr int kOpponents = kGridSlots - 1;
constexpr std::array<double, 5> kSpread = {0.0, 1.0, -1.0, 0.5, -0.5};
constexpr double kSpeedSpread = 0.0;
constexpr double kSpeedOffsetSpread = 0.02;
constexpr double kRateSpread = 4.0;
constexpr double kRotationSpread = 1.0;

// The race scene's pages, by number.
constexpr int kPageCount = 16;
constexpr int kSetUpPage = 7;

// --- Errors ---------------------------------------------------------------------------------

struct TrackError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string Fixed(double value, int decimals = 1) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// --- The description ------------------------------------------------------------------------

struct SegmentSpec {
  bool arc = false;
  bool autoLength = false;
  double length = 0.0;       // straights
  double turnDegrees = 0.0;  // arcs: positive turns left
  double radius = 0.0;
  double climb = 0.0;
  double bankDegrees = 0.0;
  std::optional<bool> corner;
};

struct SceneryBox {
  std::string name;
  Vec3 position{0.0};
  Vec3 size{1.0};
  double yaw = 0.0;
};

struct Description {
  std::string name;
  double width = 3.0;
  double kerb = 0.3;
  double verge = 0.8;
  int laps = 3;
  double heading = 0.0;
  double height = 0.0;
  double bankRamp = 5.0;
  double maxSlope = 15.0;
  bool bridge = false;
  std::vector<SegmentSpec> segments;
  json difficulty = json::object();
  std::vector<SceneryBox> scenery;
  std::string vergeSurface = kVergeSurfaces[0];

  double surfaceHalf() const { return width / 2 + kerb + verge; }
  double wallOuterHalf() const { return surfaceHalf() + kWallThickness; }
};

std::string Describe(const json& value) {
  return pitlane::platform::DescribeContentValue(value);
}

std::string RangeText(NumberRange range) {
  char text[96];
  std::snprintf(text, sizeof text, "from %g to %g", range.min, range.max);
  return text;
}

bool InRange(const json& value, NumberRange range) {
  if (!value.is_number()) return false;
  const double number = value.get<double>();
  return std::isfinite(number) && number >= range.min && number <= range.max;
}

double Number(const json& node, const char* key, const std::string& where, NumberRange range) {
  const json& value = node[key];
  if (!InRange(value, range))
    throw TrackError(where + "\"" + key + "\": expects a number " + RangeText(range) + ", got " +
                     Describe(value));
  return value.get<double>();
}

Vec3 Vector(const json& node, const char* key, const std::string& where, NumberRange range) {
  const json& value = node[key];
  if (!value.is_array() || value.size() != 3 || !InRange(value[0], range) ||
      !InRange(value[1], range) || !InRange(value[2], range))
    throw TrackError(where + "\"" + key + "\": expects [x, y, z] of numbers " + RangeText(range) +
                     ", got " + Describe(value));
  return {value[0].get<double>(), value[1].get<double>(), value[2].get<double>()};
}

void OnlyKeys(const json& node, const std::set<std::string>& keys, const std::string& where) {
  for (const auto& [key, value] : node.items())
    if (!keys.contains(key)) throw TrackError(where + "unknown field \"" + key + "\"");
}

SegmentSpec ReadSegment(const json& node, const std::string& where) {
  if (!node.is_object()) throw TrackError(where + "expects an object");
  OnlyKeys(node, {"straight", "left", "right", "radius", "climb", "bank", "corner"}, where);
  SegmentSpec segment;
  const int kinds = static_cast<int>(node.contains("straight")) +
                    static_cast<int>(node.contains("left")) +
                    static_cast<int>(node.contains("right"));
  if (kinds != 1) throw TrackError(where + "needs one of \"straight\", \"left\" or \"right\"");
  if (node.contains("straight")) {
    if (node["straight"] == "auto") {
      segment.autoLength = true;
    } else {
      segment.length = Number(node, "straight", where, kLengthRange);
      if (segment.length <= 0.0) throw TrackError(where + "\"straight\": must be positive");
    }
    if (node.contains("radius") || node.contains("bank") || node.contains("corner"))
      throw TrackError(where + "a straight has no \"radius\", \"bank\" or \"corner\"");
  } else {
    segment.arc = true;
    const bool left = node.contains("left");
    const double angle = Number(node, left ? "left" : "right", where, kAngleRange);
    if (angle <= 0.0 || angle > 360.0)
      throw TrackError(where + "turn angle must be in (0, 360] degrees");
    segment.turnDegrees = left ? angle : -angle;
    segment.radius = Number(node, "radius", where, kRadiusRange);
    segment.length = segment.radius * angle / kDegrees;
    if (node.contains("bank")) segment.bankDegrees = Number(node, "bank", where, kAngleRange);
    if (node.contains("corner")) {
      if (!node["corner"].is_boolean()) throw TrackError(where + "\"corner\": expects a bool");
      segment.corner = node["corner"].get<bool>();
    }
  }
  if (node.contains("climb")) segment.climb = Number(node, "climb", where, kHeightRange);
  return segment;
}

std::string ReadVergeSurface(const json& root, const std::string& where) {
  const json& value = root["vergeSurface"];
  for (const char* kind : kVergeSurfaces)
    if (value == kind) return kind;
  throw TrackError(where + "\"vergeSurface\": expects \"Grass\" or \"Sand\"");
}

// The file's text, read and parsed as the game reads its content files: a regular file (never
// waiting on a FIFO), within the size and nesting limits, every number one a double holds.
json ReadDescriptionFile(const fs::path& file) {
  auto text = pitlane::platform::ReadContentFile(file, file.string());
  if (!text) throw TrackError(text.error().message);
  auto parsed = pitlane::platform::ParseContentJson(*text, file.string());
  if (!parsed) throw TrackError(parsed.error().message);
  return json(*parsed);
}

// A track's name is its scene's name in the build list, and names its files: a plain name,
// never a path.
bool IsTrackName(const std::string& name) {
  return pitlane::platform::IsSafeContentName(name) && name.find('/') == std::string::npos;
}

Description ReadDescription(const fs::path& file) {
  const json root = ReadDescriptionFile(file);
  const std::string where = file.string() + ": ";
  if (!root.is_object()) throw TrackError(where + "expects an object");
  OnlyKeys(root,
           {"name", "width", "kerb", "verge", "laps", "heading", "height", "bankRamp", "maxSlope",
            "bridge", "segments", "difficulty", "scenery", "vergeSurface"},
           where);
  Description track;
  if (!root.contains("name") || !root["name"].is_string())
    throw TrackError(where + "\"name\": expects the scene name");
  track.name = root["name"].get<std::string>();
  if (!IsTrackName(track.name))
    throw TrackError(where + "\"name\": " + Describe(root["name"]) +
                     " is not a track name: letters, digits, \"_\", \"-\", \".\" and spaces, at "
                     "most " +
                     std::to_string(pitlane::platform::kMaxContentNamePart) + " bytes");
  if (root.contains("width")) track.width = Number(root, "width", where, kWidthRange);
  if (root.contains("kerb")) track.kerb = Number(root, "kerb", where, kStripRange);
  if (root.contains("verge")) track.verge = Number(root, "verge", where, kStripRange);
  if (root.contains("heading")) track.heading = Number(root, "heading", where, kAngleRange);
  if (root.contains("height")) track.height = Number(root, "height", where, kHeightRange);
  if (root.contains("bankRamp")) track.bankRamp = Number(root, "bankRamp", where, kBankRampRange);
  if (root.contains("maxSlope")) track.maxSlope = Number(root, "maxSlope", where, kMaxSlopeRange);
  if (root.contains("laps")) {
    if (!root["laps"].is_number_integer() || !InRange(root["laps"], {1, kMaxLaps}))
      throw TrackError(where + "\"laps\": expects a whole number from 1 to " +
                       std::to_string(kMaxLaps) + ", got " + Describe(root["laps"]));
    track.laps = root["laps"].get<int>();
  }
  if (root.contains("bridge")) {
    if (!root["bridge"].is_boolean()) throw TrackError(where + "\"bridge\": expects a bool");
    track.bridge = root["bridge"].get<bool>();
  }
  if (root.contains("vergeSurface")) track.vergeSurface = ReadVergeSurface(root, where);
  if (!root.contains("segments") || !root["segments"].is_array() || root["segments"].empty())
    throw TrackError(where + "\"segments\": expects a list of segments");
  if (root["segments"].size() > kMaxSegments)
    throw TrackError(where + "\"segments\": " + std::to_string(root["segments"].size()) +
                     " segments, over the limit of " + std::to_string(kMaxSegments) +
                     " for a track");
  for (std::size_t i = 0; i < root["segments"].size(); ++i)
    track.segments.push_back(
        ReadSegment(root["segments"][i], where + "segments[" + std::to_string(i) + "]: "));
  if (root.contains("difficulty")) {
    const json& levels = root["difficulty"];
    if (!levels.is_object()) throw TrackError(where + "\"difficulty\": expects an object");
    for (const auto& item : levels.items()) {
      const std::string& level = item.key();
      const json& values = item.value();
      const bool known = std::any_of(kDifficulties.begin(), kDifficulties.end(),
                                     [&](const DifficultyRow& row) { return level == row.level; });
      if (!known) throw TrackError(where + "\"difficulty\": unknown level \"" + level + "\"");
      OnlyKeys(values,
               {"playerPace", "addGlobalSpeedOffset", "waypointSuccesRate", "waypointMinTarget",
                "waypointMaxTarget", "speedSuccesRate", "speedOffset", "rotationSuccesRate",
                "rotationOffset"},
               where + "difficulty." + level + ": ");
      for (const auto& [key, value] : values.items())
        if (!InRange(value, kFloatRange))
          throw TrackError(where + "difficulty." + level + "." + key + ": expects a number " +
                           RangeText(kFloatRange) + ", got " + Describe(value));
    }
    track.difficulty = levels;
  }
  if (root.contains("scenery")) {
    if (!root["scenery"].is_array()) throw TrackError(where + "\"scenery\": expects a list");
    if (root["scenery"].size() > kMaxSceneryBoxes)
      throw TrackError(where + "\"scenery\": " + std::to_string(root["scenery"].size()) +
                       " boxes, over the limit of " + std::to_string(kMaxSceneryBoxes) +
                       " for a track");
    for (std::size_t i = 0; i < root["scenery"].size(); ++i) {
      const json& node = root["scenery"][i];
      const std::string at = where + "scenery[" + std::to_string(i) + "]: ";
      if (!node.is_object()) throw TrackError(at + "expects an object");
      OnlyKeys(node, {"name", "position", "size", "yaw"}, at);
      SceneryBox box;
      if (!node.contains("name") || !node["name"].is_string())
        throw TrackError(at + "\"name\": expects a text");
      box.name = node["name"].get<std::string>();
      box.position = Vector(node, "position", at, kPlaceRange);
      box.size = Vector(node, "size", at, kSizeRange);
      if (node.contains("yaw")) box.yaw = Number(node, "yaw", at, kAngleRange);
      track.scenery.push_back(box);
    }
  }
  return track;
}

// --- The centre line ------------------------------------------------------------------------

// Heading is the yaw in radians: 0 faces +z, and the direction is (sin, cos) in (x, z), so the
// right-hand side is (cos, −sin). A left turn lowers the heading.
Vec2 Direction(double heading) {
  return {std::sin(heading), std::cos(heading)};
}
Vec2 RightOf(double heading) {
  return {std::cos(heading), -std::sin(heading)};
}

// Eases from 0 to 1 with zero slope at both ends.
double Smooth(double f) {
  f = std::clamp(f, 0.0, 1.0);
  return f * f * (3.0 - 2.0 * f);
}
double SmoothSlope(double f) {
  if (f <= 0.0 || f >= 1.0) return 0.0;
  return 6.0 * f * (1.0 - f);
}

// One point of the centre line with the road's frame there.
struct Frame {
  double s = 0.0;
  Vec3 centre{0.0};      // on the road surface
  double heading = 0.0;  // radians
  double curvature = 0.0;
  double bank = 0.0;   // radians; positive raises the right edge
  double slope = 0.0;  // height gained per unit of centre line

  Vec3 forward() const {
    const Vec2 d = Direction(heading);
    return {d.x, 0.0, d.y};
  }
  Vec3 right() const {
    const Vec2 r = RightOf(heading);
    return {r.x, 0.0, r.y};
  }
  // The road surface `lateral` units to the right of the centre line (left when negative).
  Vec3 Surface(double lateral) const {
    return centre + right() * (lateral * std::cos(bank)) + Vec3(0.0, lateral * std::sin(bank), 0.0);
  }
  // In (−180, 180].
  double yawDegrees() const {
    double yaw = std::fmod(heading * kDegrees, 360.0);
    if (yaw <= -180.0) yaw += 360.0;
    if (yaw > 180.0) yaw -= 360.0;
    return yaw;
  }
  double bankDegrees() const { return bank * kDegrees; }
};

struct Piece {
  SegmentSpec spec;
  double start = 0.0;
  double length = 0.0;
  Vec2 origin{0.0};
  double heading = 0.0;
  double height = 0.0;  // at its start
  double turnSign = 0.0;
  Vec2 arcCentre{0.0};

  double end() const { return start + length; }
};

class CentreLine {
 public:
  explicit CentreLine(const Description& track) : track_(track) {
    double turn = 0.0;
    double climb = 0.0;
    std::vector<std::size_t> autos;
    for (std::size_t i = 0; i < track.segments.size(); ++i) {
      turn += track.segments[i].turnDegrees;
      climb += track.segments[i].climb;
      if (track.segments[i].autoLength) autos.push_back(i);
    }
    // A loop turns once round; a figure eight, which needs its bridge, not at all.
    const bool once = std::abs(std::abs(turn) - 360.0) <= 1e-6;
    const bool eight = track.bridge && std::abs(turn) <= 1e-6;
    if (!once && !eight)
      throw TrackError("the turns add up to " + Fixed(turn, 3) + " degrees, not 360" +
                       (track.bridge ? " (or 0 for a figure eight)" : ""));
    if (std::abs(climb) > 1e-9)
      throw TrackError("the climbs add up to " + Fixed(climb, 3) + ", not 0");
    std::vector<double> lengths;
    for (const SegmentSpec& segment : track.segments) lengths.push_back(segment.length);
    if (!autos.empty()) {
      if (autos.size() != 2) throw TrackError("exactly two straights may have the length \"auto\"");
      // The end point moves linearly with the two free lengths: solve for a closed loop.
      const Vec2 open = Layout(lengths);
      const Vec2 a = Direction(pieces_[autos[0]].heading);
      const Vec2 b = Direction(pieces_[autos[1]].heading);
      const double det = a.x * b.y - a.y * b.x;
      if (std::abs(det) < 1e-6) throw TrackError("the two \"auto\" straights are parallel");
      const double la = (-open.x * b.y + open.y * b.x) / det;
      const double lb = (-a.x * open.y + a.y * open.x) / det;
      lengths[autos[0]] = la;
      lengths[autos[1]] = lb;
      solved_ = {la, lb};
      for (std::size_t k = 0; k < 2; ++k)
        if (lengths[autos[k]] < 0.5)
          throw TrackError("segments[" + std::to_string(autos[k]) +
                           "]: the loop closes only with " + Fixed(lengths[autos[k]], 2) +
                           " units of straight there");
    }
    const Vec2 end = Layout(lengths);
    if (length_ > kMaxRouteLength)
      throw TrackError("the route is " + Fixed(length_) + " units long, over the limit of " +
                       Fixed(kMaxRouteLength, 0) + " for a track");
    if (glm::length(end) > 1e-6)
      throw TrackError("the centre line ends " + Fixed(glm::length(end), 3) +
                       " units from where it starts (" + Fixed(end.x, 3) + ", " + Fixed(end.y, 3) +
                       ")");
  }

  double length() const { return length_; }
  const std::vector<Piece>& pieces() const { return pieces_; }
  // The lengths found for the two "auto" straights, in their order; empty without them.
  const std::vector<double>& solvedStraights() const { return solved_; }

  // The frame at `s` units along the centre line from the start line, wrapped into the loop.
  Frame At(double s) const {
    s = Wrap(s);
    auto it =
        std::upper_bound(pieces_.begin(), pieces_.end(), s,
                         [](double value, const Piece& piece) { return value < piece.start; });
    const Piece& piece = *std::prev(it);
    const double u = std::clamp(s - piece.start, 0.0, piece.length);
    Frame frame;
    frame.s = s;
    Vec2 flat;
    if (!piece.spec.arc) {
      flat = piece.origin + Direction(piece.heading) * u;
      frame.heading = piece.heading;
    } else {
      frame.heading = piece.heading - piece.turnSign * u / piece.spec.radius;
      flat = piece.arcCentre - Side(piece.turnSign, frame.heading) * piece.spec.radius;
      frame.curvature = piece.turnSign / piece.spec.radius;
    }
    const double f = piece.length > 0.0 ? u / piece.length : 0.0;
    const double height = piece.height + piece.spec.climb * Smooth(f);
    frame.slope = piece.length > 0.0 ? piece.spec.climb * SmoothSlope(f) / piece.length : 0.0;
    frame.centre = {flat.x, height, flat.y};
    frame.bank = Bank(s);
    return frame;
  }

  double Wrap(double s) const {
    s = std::fmod(s, length_);
    return s < 0.0 ? s + length_ : s;
  }
  // Signed distance from `a` forward to `b` along the loop, in (−length/2, length/2].
  double Offset(double a, double b) const {
    double d = Wrap(b - a);
    if (d > length_ / 2) d -= length_;
    return d;
  }

 private:
  // The vector from the line to an arc's centre: its left for a left turn, its right for a
  // right one.
  static Vec2 Side(double turnSign, double heading) { return -RightOf(heading) * turnSign; }

  Vec2 Layout(const std::vector<double>& lengths) {
    pieces_.clear();
    Vec2 position{0.0};
    double heading = track_.heading / kDegrees;
    double height = track_.height;
    double s = 0.0;
    for (std::size_t i = 0; i < track_.segments.size(); ++i) {
      Piece piece;
      piece.spec = track_.segments[i];
      piece.start = s;
      piece.length = lengths[i];
      piece.origin = position;
      piece.heading = heading;
      piece.height = height;
      if (piece.spec.arc) {
        piece.turnSign = piece.spec.turnDegrees > 0.0 ? 1.0 : -1.0;
        piece.arcCentre = position + Side(piece.turnSign, heading) * piece.spec.radius;
        heading -= piece.spec.turnDegrees / kDegrees;
        position = piece.arcCentre - Side(piece.turnSign, heading) * piece.spec.radius;
      } else {
        position += Direction(heading) * piece.length;
      }
      height += piece.spec.climb;
      s += piece.length;
      pieces_.push_back(piece);
    }
    length_ = s;
    return position;
  }

  // Banking fades in and out over bankRamp around each banked arc's ends.
  double Bank(double s) const {
    double bank = 0.0;
    for (const Piece& piece : pieces_) {
      if (!piece.spec.arc || piece.spec.bankDegrees == 0.0) continue;
      const double ramp = std::min(track_.bankRamp, piece.length);
      for (double shift : {-length_, 0.0, length_}) {
        const double x = s + shift;
        const double in = Smooth((x - (piece.start - ramp / 2)) / ramp);
        const double out = Smooth((piece.end() + ramp / 2 - x) / ramp);
        bank += piece.turnSign * piece.spec.bankDegrees / kDegrees * std::min(in, out);
      }
    }
    return bank;
  }

  const Description& track_;
  std::vector<Piece> pieces_;
  std::vector<double> solved_;
  double length_ = 0.0;
};

// --- Geometry ---------------------------------------------------------------------------------

double Round3(double value) {
  const double rounded = std::round(value * 1000.0) / 1000.0;
  return rounded == 0.0 ? 0.0 : rounded;
}
Vec3 Round3(const Vec3& v) {
  return {Round3(v.x), Round3(v.y), Round3(v.z)};
}

struct Mesh {
  std::vector<Vec3> vertices;
  std::vector<int> triangles;

  // Adds the quad a-b-c-d (a and b on one cross-section, c and d on the next) as two triangles
  // wound so that their normals point along `outward`.
  void Quad(int a, int b, int c, int d, const Vec3& outward) {
    const Vec3 normal = glm::cross(vertices[c] - vertices[a], vertices[b] - vertices[a]);
    if (glm::dot(normal, outward) >= 0.0)
      triangles.insert(triangles.end(), {a, c, b, b, c, d});
    else
      triangles.insert(triangles.end(), {a, b, c, b, d, c});
  }
};

// The sections of one piece of track: `count` quads from section `first` on, wrapping round
// the loop (so count + 1 cross-sections).
struct SectionRange {
  int first = 0;
  int count = 0;
};

// The whole loop cut into pieces of about kChunkSections quads. Every ray and every contact
// only looks at the pieces whose bounds it meets, instead of walking the triangles of the whole
// loop for each surface.
std::vector<SectionRange> Chunks(const std::vector<Frame>& sections) {
  const int total = static_cast<int>(sections.size());
  const int pieces = std::max(1, (total + kChunkSections / 2) / kChunkSections);
  std::vector<SectionRange> ranges;
  for (int k = 0; k < pieces; ++k) {
    const int first = total * k / pieces;
    const int last = total * (k + 1) / pieces;
    ranges.push_back({first, last - first});
  }
  return ranges;
}

// A strip of road surface between lateral offsets (ascending, left to right) over a range of
// sections. Triangles face up.
Mesh SurfaceStrip(const std::vector<Frame>& sections, SectionRange range,
                  const std::vector<double>& laterals) {
  Mesh mesh;
  const int columns = static_cast<int>(laterals.size());
  const int total = static_cast<int>(sections.size());
  for (int i = 0; i <= range.count; ++i)
    for (double lateral : laterals)
      mesh.vertices.push_back(Round3(sections[(range.first + i) % total].Surface(lateral)));
  for (int i = 0; i < range.count; ++i)
    for (int c = 0; c + 1 < columns; ++c)
      mesh.Quad(i * columns + c, i * columns + c + 1, (i + 1) * columns + c,
                (i + 1) * columns + c + 1, {0.0, 1.0, 0.0});
  return mesh;
}

// A solid wall standing on the verge's outer edge (`side` −1 left, +1 right) over a range of
// sections: inner face, top, outer face and bottom, each facing out of the solid. The pieces
// of a wall meet end to end, so together they are closed round the loop.
Mesh WallStrip(const std::vector<Frame>& sections, SectionRange range, double edge, double side) {
  Mesh mesh;
  const int total = static_cast<int>(sections.size());
  for (int i = 0; i <= range.count; ++i) {
    const Frame& frame = sections[(range.first + i) % total];
    const Vec3 foot = frame.Surface(side * edge);
    const Vec3 out = frame.right() * (side * kWallThickness);
    const Vec3 below(0.0, -kWallDepth, 0.0);
    const Vec3 above(0.0, kWallHeight, 0.0);
    for (const Vec3& corner : {foot + below, foot + above, foot + above + out, foot + below + out})
      mesh.vertices.push_back(Round3(corner));
  }
  for (int i = 0; i < range.count; ++i) {
    const Vec3 toRoad = sections[(range.first + i) % total].right() * -side;
    const std::array<Vec3, 4> outward = {toRoad, Vec3(0, 1, 0), -toRoad, Vec3(0, -1, 0)};
    for (int face = 0; face < 4; ++face) {
      const int a = face;
      const int b = (face + 1) % 4;
      mesh.Quad(i * 4 + a, i * 4 + b, (i + 1) * 4 + a, (i + 1) * 4 + b, outward[face]);
    }
  }
  return mesh;
}

// --- The race layout ----------------------------------------------------------------------

struct Zone {
  std::string name;
  double s = 0.0;
  double fraction = 0.0;  // of the road width, positive to the right of the route
  // Each car keeps the lane of its grid slot instead of the racing line (past the start line).
  bool gridLanes = false;
};

// The grid row of slot k (1-based), 0 being pole.
int GridRow(int slot) {
  return slot <= kGridFrontSlots ? kGridFrontSlots - slot : slot - 1;
}

// Where slot k stands across the road, as a fraction of the road width (negative: left).
double GridSide(int slot) {
  return (GridRow(slot) % 2 == 0 ? -1.0 : 1.0) * kGridSide;
}

struct Corner {
  double in = 0.0;
  double out = 0.0;
  double turnSign = 0.0;  // +1 left
  double angle = 0.0;
};

struct Layout {
  Layout(const Description& description, const CentreLine& centreLine)
      : track(description), line(centreLine) {}

  const Description& track;
  const CentreLine& line;
  std::vector<Frame> sections;
  std::vector<Vec3> waypoints;
  double routeLength = 0.0;
  std::vector<double> checkpoints;  // centre-line distances
  std::vector<Zone> zones;
  double minHeight = 0.0;  // of the centre line
  double maxHeight = 0.0;
  double lowestSurface = 0.0;  // of the road, kerbs and verges, banking included
  double minRadius = 0.0;
  double maxSlope = 0.0;
  double maxBank = 0.0;
};

std::vector<Corner> FindCorners(const CentreLine& line) {
  std::vector<Corner> corners;
  const auto& pieces = line.pieces();
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (!pieces[i].spec.arc) continue;
    const bool joins = !corners.empty() && std::abs(corners.back().out - pieces[i].start) < 1e-9 &&
                       corners.back().turnSign == pieces[i].turnSign;
    if (joins) {
      corners.back().out = pieces[i].end();
      corners.back().angle += std::abs(pieces[i].spec.turnDegrees);
    } else {
      corners.push_back({pieces[i].start, pieces[i].end(), pieces[i].turnSign,
                         std::abs(pieces[i].spec.turnDegrees)});
    }
  }
  // A corner counts when its arcs say so, or by default when it turns far enough.
  std::vector<Corner> kept;
  for (const Corner& corner : corners) {
    std::optional<bool> marked;
    for (const Piece& piece : pieces)
      if (piece.spec.arc && piece.start >= corner.in - 1e-9 && piece.end() <= corner.out + 1e-9 &&
          piece.spec.corner)
        marked = *piece.spec.corner;
    if (marked.value_or(corner.angle >= kCornerMinAngle)) kept.push_back(corner);
  }
  return kept;
}

std::string Two(int number) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", number);
  return text;
}

std::vector<Zone> PlaceZones(const CentreLine& line) {
  const std::vector<Corner> corners = FindCorners(line);
  std::vector<Zone> zones;
  const int count = static_cast<int>(corners.size());
  for (int c = 0; c < count; ++c) {
    const Corner& corner = corners[c];
    const Corner& previous = corners[(c + count - 1) % count];
    const Corner& next = corners[(c + 1) % count];
    // The outside of a left turn is to the right of the route.
    const double outside = corner.turnSign;
    const std::string name = "Corner_" + Two(c + 1);
    const double gapBefore = line.Wrap(corner.in - previous.out);
    const double gapAfter = line.Wrap(next.in - corner.out);
    if (count == 1 || gapBefore >= kLinkGap)
      zones.push_back({name + "_Entry", corner.in - kEntryBefore, outside * kRacingLine.entry});
    zones.push_back({name + "_Apex", (corner.in + corner.out) / 2, outside * kRacingLine.apex});
    if (count == 1 || gapAfter >= kLinkGap) {
      zones.push_back({name + "_Exit", corner.out + kExitAfter, outside * kRacingLine.exit});
    } else if (gapAfter >= 1.0) {
      // Two corners close together: one zone between them, halfway between the line out of
      // this one and the line into the next.
      const double fraction = (outside * kRacingLine.exit + next.turnSign * kRacingLine.entry) / 2;
      zones.push_back({name + "_Link", corner.out + gapAfter / 2, fraction});
    }
  }
  // From the moment they roll every computer car keeps the lane it started in, so the field
  // does not fold onto the centre line at the start; the corners' zones take over after the
  // first few units (a corner's entry zone right after the line would send the whole field
  // across the road at once).
  for (Zone& zone : zones) zone.s = line.Wrap(zone.s);
  std::erase_if(zones, [](const Zone& zone) { return zone.s < kStartLanesHold; });
  zones.insert(zones.begin(), Zone{"Start_Lanes", kStartLanesAt, 0.0, true});
  return zones;
}

// Checkpoints about kCheckpointSpacing apart from just past the line. On a track that passes
// over itself a checkpoint also stands at the crossing on each level, so a car respawning
// near the bridge finds the checkpoint of its own level first.
std::vector<double> PlaceCheckpoints(const Layout& layout) {
  const CentreLine& line = layout.line;
  std::vector<double> anchors = {kFirstCheckpoint};
  if (layout.track.bridge) {
    double best = 1e9;
    std::pair<double, double> crossing{0.0, 0.0};
    const auto& sections = layout.sections;
    for (std::size_t i = 0; i < sections.size(); ++i)
      for (std::size_t j = i + 1; j < sections.size(); ++j) {
        const Vec3 d = sections[j].centre - sections[i].centre;
        const double flat = std::hypot(d.x, d.z);
        if (std::abs(d.y) >= kBridgeClearance && flat < best) {
          best = flat;
          crossing = {sections[i].s, sections[j].s};
        }
      }
    if (best < 1e9) {
      anchors.push_back(crossing.first);
      anchors.push_back(crossing.second);
    }
  }
  for (double& anchor : anchors) anchor = line.Wrap(anchor);
  std::sort(anchors.begin(), anchors.end());
  std::vector<double> checkpoints;
  for (std::size_t a = 0; a < anchors.size(); ++a) {
    const double from = anchors[a];
    const double to = a + 1 < anchors.size() ? anchors[a + 1] : anchors[0] + line.length();
    const int steps = std::max(1, static_cast<int>(std::lround((to - from) / kCheckpointSpacing)));
    for (int k = 0; k < steps; ++k)
      checkpoints.push_back(line.Wrap(from + (to - from) * k / steps));
  }
  // Numbered in route order from the line.
  std::sort(checkpoints.begin(), checkpoints.end());
  return checkpoints;
}

// --- Respawn volumes --------------------------------------------------------------------------

// An upright box turned by `yaw` degrees about the vertical.
struct Volume {
  std::string name;
  Vec3 centre{0.0};
  Vec3 size{0.0};
  double yaw = 0.0;
};

// The spot a respawned car takes: as high above its checkpoint as the game lifts it, and the
// room the game keeps free for it (a car's footprint with a margin, a car's height).
constexpr double kRespawnLift = 0.5;
constexpr Vec3 kSpotHalfSize{0.3, 0.5, 0.55};

Volume RespawnSpot(const Frame& checkpoint) {
  return {"", checkpoint.centre + Vec3(0.0, kRespawnLift, 0.0), kSpotHalfSize * 2.0,
          checkpoint.yawDegrees()};
}

// Whether two volumes share any point: their heights overlap and no axis of either footprint
// separates the footprints.
bool Overlap(const Volume& a, const Volume& b) {
  if (std::abs(a.centre.y - b.centre.y) >= (a.size.y + b.size.y) / 2) return false;
  const auto axes = [](const Volume& v) {
    const double yaw = v.yaw / kDegrees;
    return std::array<Vec2, 2>{RightOf(yaw), Direction(yaw)};
  };
  const auto reach = [](const Volume& v, const Vec2& axis) {
    const double yaw = v.yaw / kDegrees;
    return std::abs(glm::dot(RightOf(yaw), axis)) * v.size.x / 2 +
           std::abs(glm::dot(Direction(yaw), axis)) * v.size.z / 2;
  };
  const Vec2 apart(b.centre.x - a.centre.x, b.centre.z - a.centre.z);
  for (const Volume* v : {&a, &b})
    for (const Vec2& axis : axes(*v))
      if (std::abs(glm::dot(apart, axis)) >= reach(a, axis) + reach(b, axis)) return false;
  return true;
}

// Below the whole track; on a track with a bridge, also beside the raised road, above the
// ground's level and out of reach of the cars below, so a car falling off the bridge is sent
// back before it drops far. Where such a volume reaches over the road below, its floor stays
// above a car respawned there, or the car would be sent back again the moment it appears.
std::vector<Volume> RespawnVolumes(const Layout& layout) {
  const Description& track = layout.track;
  Vec2 low{1e9};
  Vec2 high{-1e9};
  for (const Frame& frame : layout.sections)
    for (double lateral : {-track.wallOuterHalf(), track.wallOuterHalf()}) {
      const Vec3 p = frame.Surface(lateral);
      low = glm::min(low, Vec2(p.x, p.z));
      high = glm::max(high, Vec2(p.x, p.z));
    }
  low -= Vec2(kWorldZoneMargin);
  high += Vec2(kWorldZoneMargin);
  const double top = std::min(layout.minHeight, layout.lowestSurface) - kWorldZoneDrop;
  std::vector<Volume> volumes = {
      {"RespawnZone_World",
       {(low.x + high.x) / 2, top - kWorldZoneThickness / 2, (low.y + high.y) / 2},
       {high.x - low.x, kWorldZoneThickness, high.y - low.y},
       0.0}};
  if (!track.bridge) return volumes;
  // Chunks of raised road, each with a volume on either side beyond its wall, from above the
  // reach of the cars (and walls) below up to the deck's height.
  constexpr double kChunk = 4.0;
  constexpr double kWidthBeside = 2.0;
  constexpr double kAboveGround = 0.7;
  constexpr double kMinZoneHeight = 0.4;
  constexpr double kAboveSpot = 0.1;
  const double ground = layout.minHeight;
  int number = 0;
  const int chunks = static_cast<int>(std::floor(layout.line.length() / kChunk));
  for (int c = 0; c < chunks; ++c) {
    const double from = c * kChunk;
    double deck = 1e9;
    for (double s = from; s <= from + kChunk; s += kSectionSpacing)
      deck = std::min(deck, layout.line.At(s).centre.y);
    const Frame middle = layout.line.At(from + kChunk / 2);
    for (double side : {-1.0, 1.0}) {
      Vec3 centre =
          middle.centre + middle.right() * (side * (track.wallOuterHalf() + kWidthBeside / 2));
      double bottom = ground + kAboveGround;
      // The road passing underneath: a respawn spot on it stays below the floor.
      const Volume footprint{"",
                             Vec3(centre.x, deck / 2, centre.z),
                             {kWidthBeside, deck, kChunk},
                             middle.yawDegrees()};
      for (const Frame& frame : layout.sections) {
        if (frame.centre.y >= deck - kBridgeClearance) continue;
        const Volume spot = RespawnSpot(frame);
        const Volume flat{"",
                          Vec3(spot.centre.x, deck / 2, spot.centre.z),
                          {track.width, deck, spot.size.z},
                          spot.yaw};
        if (Overlap(footprint, flat))
          bottom = std::max(bottom, spot.centre.y + spot.size.y / 2 + kAboveSpot);
      }
      if (deck - bottom < kMinZoneHeight) continue;
      centre.y = (bottom + deck) / 2;
      ++number;
      volumes.push_back({"RespawnZone_Bridge_" + Two(number),
                         centre,
                         {kWidthBeside, deck - bottom, kChunk},
                         middle.yawDegrees()});
    }
  }
  return volumes;
}

// --- Checks -------------------------------------------------------------------------------

// What is wrong with a layout: the first place of each kind of fault, and how often it occurs.
class Problems {
 public:
  void Add(const std::string& kind, const std::string& message) {
    if (counts_[kind]++ == 0) order_.push_back({kind, message});
  }
  bool empty() const { return order_.empty(); }
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const auto& [kind, message] : order_) {
      const int more = counts_.at(kind) - 1;
      out.push_back(message + (more > 0 ? " (and " + std::to_string(more) + " more like it)" : ""));
    }
    return out;
  }

 private:
  std::vector<std::pair<std::string, std::string>> order_;
  std::map<std::string, int> counts_;
};

Problems CheckLayout(const Layout& layout) {
  Problems problems;
  const Description& track = layout.track;
  const CentreLine& line = layout.line;
  const double minRadius = track.width < kNarrowWidth ? kMinRadiusNarrow : kMinRadius;
  for (std::size_t i = 0; i < line.pieces().size(); ++i) {
    const Piece& piece = line.pieces()[i];
    const std::string where = "segments[" + std::to_string(i) + "]: ";
    if (!piece.spec.arc) continue;
    if (piece.spec.radius < minRadius)
      problems.Add("radius", where + "radius " + Fixed(piece.spec.radius, 2) + " is below " +
                                 Fixed(minRadius, 1) + " for a road " + Fixed(track.width, 1) +
                                 " wide");
    if (std::abs(piece.spec.bankDegrees) > kMaxBank)
      problems.Add("bank", where + "banking above " + Fixed(kMaxBank) + " degrees");
  }
  // The grid and the line need a straight: kMinStraightBeforeLine before it, the line's trigger
  // volume after it.
  for (double s = -kMinStraightBeforeLine; s <= kStartTriggerDepth; s += 0.1)
    if (line.At(s).curvature != 0.0)
      problems.Add("start straight", "the road turns " + Fixed(-s, 1) +
                                         " units before the start line; it needs a straight of " +
                                         Fixed(kMinStraightBeforeLine) + " there");

  const auto& sections = layout.sections;
  const std::size_t count = sections.size();
  if (layout.maxSlope > track.maxSlope + 1e-9)
    problems.Add("slope", "the road climbs at " + Fixed(layout.maxSlope) + " degrees, above " +
                              Fixed(track.maxSlope) + "; lengthen the climb");

  // Every edge of the road moves forward from one cross-section to the next: on the inside of a
  // corner that is too tight for the road's width, the offset edges would fold back.
  const double outer = track.wallOuterHalf();
  for (std::size_t i = 0; i < count; ++i) {
    const Frame& a = sections[i];
    const Frame& b = sections[(i + 1) % count];
    for (double lateral : {-outer, outer}) {
      const Vec3 step = b.Surface(lateral) - a.Surface(lateral);
      if (glm::dot(step, a.forward()) <= 0.05 * kSectionSpacing)
        problems.Add("fold", "the " + std::string(lateral < 0 ? "left" : "right") +
                                 " side folds at " + Fixed(a.s) +
                                 " units from the line: the corner is too tight for its width");
    }
  }

  // Away from its own neighbourhood, no part of the track comes close enough for one side's
  // wall to reach the other's verge, except over a designed bridge with room beneath.
  const double apart = track.surfaceHalf() + track.wallOuterHalf();
  const double neighbourhood = 2.0 * apart;
  for (std::size_t i = 0; i < count; ++i)
    for (std::size_t j = i + 1; j < count; ++j) {
      if (std::abs(line.Offset(sections[i].s, sections[j].s)) <= neighbourhood) continue;
      const Vec3 d = sections[j].centre - sections[i].centre;
      if (std::hypot(d.x, d.z) >= apart) continue;
      const std::string where = Fixed(sections[i].s) + " and " + Fixed(sections[j].s) +
                                " units from the line (near x " + Fixed(sections[i].centre.x) +
                                ", z " + Fixed(sections[i].centre.z) + ")";
      if (!track.bridge)
        problems.Add("crossing", "the road runs into itself at " + where);
      else if (std::abs(d.y) < kBridgeClearance + kWallDepth)
        problems.Add("bridge room", "too little room under the bridge at " + where +
                                        ": the levels are " + Fixed(std::abs(d.y), 2) + " apart");
    }

  // A respawn goes to the checkpoint nearest the car's target: that must be one of the
  // checkpoints around it on its own stretch of road, never one on another level or across a
  // hairpin.
  double widest = 0.0;
  const auto& checkpoints = layout.checkpoints;
  for (std::size_t k = 0; k < checkpoints.size(); ++k)
    widest =
        std::max(widest, line.Wrap(checkpoints[(k + 1) % checkpoints.size()] - checkpoints[k]));
  std::vector<Vec3> checkpointCentres;
  for (double s : checkpoints) checkpointCentres.push_back(line.At(s).centre);
  for (const Frame& frame : sections) {
    double nearest = 1e18;
    double nearestS = 0.0;
    for (std::size_t k = 0; k < checkpoints.size(); ++k) {
      const Vec3 d = checkpointCentres[k] - frame.centre;
      if (glm::dot(d, d) < nearest) {
        nearest = glm::dot(d, d);
        nearestS = checkpoints[k];
      }
    }
    if (std::abs(line.Offset(frame.s, nearestS)) > widest)
      problems.Add("respawn", "a car respawning at " + Fixed(frame.s) +
                                  " units from the line would be sent to the checkpoint at " +
                                  Fixed(nearestS) + ", on another stretch of road");
  }

  // A car respawned at a checkpoint must not appear inside a respawn volume: it would be sent
  // back at once, for ever.
  const std::vector<Volume> volumes = RespawnVolumes(layout);
  for (std::size_t k = 0; k < checkpoints.size(); ++k) {
    const Volume spot = RespawnSpot(line.At(checkpoints[k]));
    for (const Volume& volume : volumes)
      if (Overlap(spot, volume))
        problems.Add("respawn volume", "checkpoint " + std::to_string(k + 1) + " at " +
                                           Fixed(checkpoints[k]) +
                                           " units from the line puts a respawned car inside \"" +
                                           volume.name + "\"");
  }

  // Scenery stands clear of the track: no point of a box's footprint within the walls' reach.
  for (const SceneryBox& box : track.scenery) {
    const double yaw = box.yaw / kDegrees;
    const Vec2 middle(box.position.x, box.position.z);
    const Vec2 half(box.size.x / 2, box.size.z / 2);
    for (const Frame& frame : sections) {
      // The section's centre in the box's frame, and how far it is from the footprint.
      const Vec2 d = Vec2(frame.centre.x, frame.centre.z) - middle;
      const Vec2 local(glm::dot(d, RightOf(yaw)), glm::dot(d, Direction(yaw)));
      if (glm::length(glm::max(glm::abs(local) - half, Vec2(0.0))) < outer + 0.25) {
        problems.Add("scenery", "scenery \"" + box.name + "\" stands on the track at " +
                                    Fixed(frame.s) + " units from the line");
        break;
      }
    }
  }

  return problems;
}

Layout BuildLayout(const Description& track, const CentreLine& line) {
  Layout layout(track, line);
  const int sectionCount =
      std::max(8, static_cast<int>(std::ceil(line.length() / kSectionSpacing)));
  for (int i = 0; i < sectionCount; ++i)
    layout.sections.push_back(line.At(line.length() * i / sectionCount));
  const int waypointCount =
      std::max(8, static_cast<int>(std::lround(line.length() / kWaypointSpacing)));
  for (int i = 0; i < waypointCount; ++i)
    layout.waypoints.push_back(
        Round3(line.At(-kRouteStartBehindLine + line.length() * i / waypointCount).centre));
  for (std::size_t i = 0; i < layout.waypoints.size(); ++i)
    layout.routeLength +=
        glm::length(layout.waypoints[(i + 1) % layout.waypoints.size()] - layout.waypoints[i]);
  layout.checkpoints = PlaceCheckpoints(layout);
  layout.zones = PlaceZones(line);
  layout.minRadius = 1e9;
  for (const Piece& piece : line.pieces())
    if (piece.spec.arc) layout.minRadius = std::min(layout.minRadius, piece.spec.radius);
  layout.minHeight = 1e9;
  layout.maxHeight = -1e9;
  layout.lowestSurface = 1e9;
  for (const Frame& frame : layout.sections) {
    for (double lateral : {-track.surfaceHalf(), track.surfaceHalf()})
      layout.lowestSurface = std::min(layout.lowestSurface, Round3(frame.Surface(lateral).y));
    layout.minHeight = std::min(layout.minHeight, frame.centre.y);
    layout.maxHeight = std::max(layout.maxHeight, frame.centre.y);
    layout.maxSlope = std::max(layout.maxSlope, std::atan(std::abs(frame.slope)) * kDegrees);
    layout.maxBank = std::max(layout.maxBank, std::abs(frame.bankDegrees()));
  }
  return layout;
}

// --- Scene objects ------------------------------------------------------------------------

json V3(const Vec3& v) {
  return json::array({Round3(v.x), Round3(v.y), Round3(v.z)});
}
json V2(double x, double y) {
  return json::array({Round3(x), Round3(y)});
}
json V4(double x, double y, double z, double w) {
  return json::array({Round3(x), Round3(y), Round3(z), Round3(w)});
}
json Ref(const std::string& path) {
  return json{{"ref", path}};
}
json Asset(const std::string& name) {
  return json{{"asset", name}};
}

json Object(const std::string& name) {
  return json{{"name", name}};
}

json Placed(const std::string& name, const Vec3& position, const Vec3& rotation) {
  json object = Object(name);
  object["position"] = V3(position);
  if (rotation != Vec3(0.0)) object["rotation"] = V3(rotation);
  return object;
}

json MeshObject(const std::string& name, const Mesh& mesh, int layer, const std::string& tag = "") {
  json object = Object(name);
  if (!tag.empty()) object["tag"] = tag;
  object["layer"] = layer;
  json vertices = json::array();
  for (const Vec3& v : mesh.vertices) vertices.push_back(V3(v));
  json collider = {{"type", "MeshCollider"}, {"vertices", vertices}, {"triangles", mesh.triangles}};
  object["components"] = json::array({collider});
  return object;
}

json TriggerBox(const Vec3& size, double lift) {
  return json{{"type", "BoxCollider"},
              {"isTrigger", true},
              {"center", V3({0.0, lift, 0.0})},
              {"size", V3(size)}};
}

// A trigger volume across the full width, wall to wall, standing on the road at `frame` and
// turned with it.
json AcrossTheRoad(const std::string& name, const std::string& tag, const Frame& frame,
                   double depth, const Description& track) {
  json object = Placed(name, frame.centre, {0.0, frame.yawDegrees(), frame.bankDegrees()});
  object["tag"] = tag;
  object["components"] = json::array({TriggerBox({2 * track.surfaceHalf(), kTriggerHeight, depth},
                                                 kTriggerHeight / 2 - kTriggerBelowRoad)});
  return object;
}

json TrackGroup(const Layout& layout) {
  const Description& track = layout.track;
  const double half = track.width / 2;
  const double kerb = half + track.kerb;
  const double verge = track.surfaceHalf();
  const std::vector<SectionRange> chunks = Chunks(layout.sections);
  // One group per surface, holding its pieces "<group>_01", "<group>_02", … in route order.
  auto pieces = [&chunks](const std::string& name, int layer, const std::string& tag,
                          const std::function<Mesh(SectionRange)>& strip) {
    json group = Object(name);
    group["children"] = json::array();
    for (std::size_t k = 0; k < chunks.size(); ++k)
      group["children"].push_back(
          MeshObject(name + "_" + Two(static_cast<int>(k) + 1), strip(chunks[k]), layer, tag));
    return group;
  };
  const std::vector<Frame>& sections = layout.sections;
  auto surface = [&](std::vector<double> laterals) {
    return [&sections, laterals](SectionRange range) {
      return SurfaceStrip(sections, range, laterals);
    };
  };
  auto wall = [&](double side) {
    return [&sections, verge, side](SectionRange range) {
      return WallStrip(sections, range, verge, side);
    };
  };
  json children = json::array();
  children.push_back(pieces("Road", kRoadLayer, kRoadSurface, surface({-half, 0.0, half})));
  children.push_back(pieces("Kerb_Left", kRoadLayer, kKerbSurface, surface({-kerb, -half})));
  children.push_back(pieces("Kerb_Right", kRoadLayer, kKerbSurface, surface({half, kerb})));
  children.push_back(
      pieces("Verge_Left", kRoadLayer, track.vergeSurface, surface({-verge, -kerb})));
  children.push_back(pieces("Verge_Right", kRoadLayer, track.vergeSurface, surface({kerb, verge})));
  for (double side : {-1.0, 1.0}) {
    json walls = pieces(side < 0 ? "Wall_Left" : "Wall_Right", kWallLayer, "Wall", wall(side));
    for (json& piece : walls["children"]) {
      piece["components"][0]["friction"] = kWallFriction;
      piece["components"][0]["restitution"] = kWallRestitution;
    }
    children.push_back(walls);
  }
  for (const SceneryBox& box : track.scenery) {
    json object = Placed(box.name, box.position, {0.0, box.yaw, 0.0});
    object["layer"] = kRoadLayer;
    object["components"] = json::array({json{{"type", "BoxCollider"}, {"size", V3(box.size)}}});
    children.push_back(object);
  }
  json group = Object("Track");
  group["children"] = children;
  return group;
}

json TrackPath(const Layout& layout) {
  json waypoints = json::array();
  for (const Vec3& point : layout.waypoints) waypoints.push_back(V3(point));
  json object = Object("Track_Path");
  object["components"] =
      json::array({json{{"type", "TrackRoute"}, {"waypoints", waypoints}, {"smoothRoute", true}},
                   json{{"type", "PathCircuit"}}});
  return object;
}

const std::string kInRace = "Canvas_MainMenu/Page_05_InRace/";
// Each player's race display is a panel of its own; player 2's moves with the split.
const std::string kP1Display = kInRace + "Grp_P1_Position/";
const std::string kP2Group = kInRace + "Grp_P2_Anchor/Grp_P2_Position";
const std::string kP2Display = kP2Group + "/";

json StartLine(const Layout& layout) {
  json object =
      AcrossTheRoad("StartLine_lapCounter", "TriggerStart", layout.line.At(kStartTriggerDepth / 2),
                    kStartTriggerDepth, layout.track);
  object["components"].push_back(json{{"type", "LapCounter"},
                                      {"lapNumber", layout.track.laps},
                                      {"Txt_P1", Ref(kP1Display + "Txt_P1_Position")},
                                      {"Txt_P2", Ref(kP2Display + "Txt_P2_Position")},
                                      {"Txt_Timer", Ref(kInRace + "Txt_Timer")},
                                      {"Txt_P1_Lap", Ref(kP1Display + "Txt_P1_Lap")},
                                      {"Txt_P2_Lap", Ref(kP2Display + "Txt_P2_Lap")},
                                      {"inventoryItemCar", Asset("InventoryCar")}});
  return object;
}

json Grid(const Layout& layout) {
  json children = json::array();
  for (int k = 1; k <= kGridSlots; ++k) {
    const Frame frame = layout.line.At(-(kGridFirst + kGridStep * GridRow(k)));
    const Vec3 spot = frame.Surface(GridSide(k) * layout.track.width);
    children.push_back(
        Placed("Start_Position_0" + std::to_string(k), spot, {0.0, frame.yawDegrees(), 0.0}));
  }
  json group = Object("Grid");
  group["children"] = children;
  return group;
}

json Targets(const Layout& layout) {
  const Frame line = layout.line.At(0.0);
  json children = json::array();
  for (int n = 1; n <= kGridSlots; ++n) {
    const std::string name = "P" + std::to_string(n) + "_Target";
    json target = Placed(name, line.centre, {0.0, line.yawDegrees(), 0.0});
    target["children"] = json::array({Placed(name + "_Part2", Vec3(0.0), Vec3(0.0))});
    children.push_back(target);
  }
  json group = Object("Targets");
  group["children"] = children;
  return group;
}

json Checkpoints(const Layout& layout) {
  json children = json::array();
  for (std::size_t k = 0; k < layout.checkpoints.size(); ++k) {
    const Frame frame = layout.line.At(layout.checkpoints[k]);
    json checkpoint = Placed(std::to_string(k + 1), frame.centre, {0.0, frame.yawDegrees(), 0.0});
    checkpoint["tag"] = "Checkpoint";
    children.push_back(checkpoint);
  }
  json group = Object("Checkpoints");
  group["children"] = children;
  return group;
}

json TriggerZones(const Layout& layout) {
  const Description& track = layout.track;
  json children = json::array();
  for (const Zone& zone : layout.zones) {
    json allow = json::array();
    json offsets = json::array();
    json rates = json::array();
    for (int j = 0; j < kGridSlots; ++j) {
      const double fraction = zone.gridLanes
                                  ? GridSide(j + 1) * kStartLaneShare
                                  : std::clamp(zone.fraction * kLineScale[j % kLineScale.size()],
                                               -kMaxLineFraction, kMaxLineFraction);
      allow.push_back(true);
      offsets.push_back(Round3(fraction * track.width));
      rates.push_back(zone.gridLanes ? 100 : kLineSuccess[j % kLineSuccess.size()]);
    }
    json object =
        AcrossTheRoad(zone.name, "TriggerAI", layout.line.At(zone.s),
                      zone.gridLanes ? kStartLanesTo - kStartLanesFrom : kZoneDepth, track);
    object["components"].push_back(json{{"type", "TriggersAI"},
                                        {"l_allowRandomValue", allow},
                                        {"l_targetsValues", offsets},
                                        {"successRate_BestTargetPos", rates}});
    children.push_back(object);
  }
  json group = Object("TriggersAI");
  group["children"] = children;
  return group;
}

json RespawnZone(const Volume& volume) {
  json object = Placed(volume.name, volume.centre, {0.0, volume.yaw, 0.0});
  object["tag"] = "RespawnZone";
  object["components"] =
      json::array({json{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", V3(volume.size)}}});
  return object;
}

std::vector<json> RespawnZones(const Layout& layout) {
  std::vector<json> zones;
  for (const Volume& volume : RespawnVolumes(layout)) zones.push_back(RespawnZone(volume));
  return zones;
}

// The difficulty table, with the description's overrides of a level's base values.
json Difficulties(const Description& track) {
  json rows = json::array();
  for (const DifficultyRow& base : kDifficulties) {
    const json overrides =
        track.difficulty.contains(base.level) ? track.difficulty[base.level] : json::object();
    const auto value = [&](const char* key, double fallback) {
      return overrides.contains(key) ? overrides[key].get<double>() : fallback;
    };
    const double speed = value("addGlobalSpeedOffset", base.addGlobalSpeedOffset);
    const double waypointRate = value("waypointSuccesRate", base.waypointSuccesRate);
    const double minTarget = value("waypointMinTarget", base.waypointMinTarget);
    const double maxTarget = value("waypointMaxTarget", base.waypointMaxTarget);
    const double speedRate = value("speedSuccesRate", base.speedSuccesRate);
    const double speedOffset = value("speedOffset", base.speedOffset);
    const double rotationRate = value("rotationSuccesRate", base.rotationSuccesRate);
    const double rotationOffset = value("rotationOffset", base.rotationOffset);
    const auto rate = [](double v, double spread) {
      return static_cast<int>(std::clamp(std::lround(v + kRateSpread * spread), 0L, 100L));
    };
    json row = json::object();
    std::array<json, 8> lists;
    for (json& list : lists) list = json::array();
    for (int o = 0; o < kOpponents; ++o) {
      const double spread = kSpread[o % kSpread.size()];
      lists[0].push_back(Round3(speed + kSpeedSpread * spread));
      lists[1].push_back(rate(waypointRate, spread));
      lists[2].push_back(Round3(minTarget));
      lists[3].push_back(Round3(maxTarget));
      lists[4].push_back(rate(speedRate, spread));
      lists[5].push_back(Round3(speedOffset + kSpeedOffsetSpread * spread));
      lists[6].push_back(rate(rotationRate, spread));
      lists[7].push_back(Round3(rotationOffset + kRotationSpread * spread));
    }
    const char* names[] = {"addGlobalSpeedOffset", "waypointSuccesRate", "waypointMinTarget",
                           "waypointMaxTarget",    "speedSuccesRate",    "speedOffset",
                           "rotationSuccesRate",   "rotationOffset"};
    for (std::size_t i = 0; i < lists.size(); ++i) row[names[i]] = lists[i];
    row["playerPace"] = Round3(value("playerPace", base.playerPace));
    rows.push_back(row);
  }
  return rows;
}

const std::string kPages = "Canvas_MainMenu/";

std::string PageName(int number) {
  static const std::map<int, std::string> kNamed = {
      {0, "Pause"},         {5, "InRace"},  {6, "ArcadeResult"},        {7, "SetUp"},
      {9, "TimeTrialName"}, {10, "Finish"}, {12, "ChampionshipResult"}, {13, "Loading"},
      {15, "OnlinePause"}};
  const auto it = kNamed.find(number);
  return "Page_" + Two(number) + (it == kNamed.end() ? "" : "_" + it->second);
}

std::string PagePath(int number) {
  return kPages + PageName(number);
}

json GameManager(const Description& track) {
  json object = Object("Game_Manager");
  object["components"] = json::array({
      json{{"type", "Game_Manager"},
           {"cam_P1", Ref("Cam_P1")},
           {"cam_P2", Ref("Cam_P2")},
           {"obj_LineSplitScreen_Part_01", Ref("Canvas_SplitScreen/LineSplitScreen_Part_01")},
           {"obj_LineSplitScreen_Part_02", Ref("Canvas_SplitScreen/LineSplitScreen_Part_02")},
           {"splitScreenVertical", true},
           {"inventoryItemList", Asset("InventoryGlobalPrefs")},
           {"inventoryItemCar", Asset("InventoryCar")},
           {"canvas_MainMenu", Ref("Canvas_MainMenu")},
           {"eventSystem", Ref("EventSystem")},
           {"inputModule", Ref("EventSystem")},
           {"buttonRestartGame_FirstSelected", Ref(PagePath(6) + "/btn_Restart")},
           {"buttonNextPage_FirstSelectedChampionship", Ref(PagePath(12) + "/btn_NextPage")},
           {"buttonValidateLetter_FirstSelected", Ref(PagePath(9) + "/btn_ValidateLetter")},
           {"Player1Position", Ref(kP1Display + "Txt_P1_Position")},
           {"Player1PositionPart2", Ref(kP1Display + "Txt_P1_PositionLabel")},
           {"Player2Position", Ref(kP2Display + "Txt_P2_Position")},
           {"Player2PositionPart2", Ref(kP2Group)},
           {"Player1LapCounter", Ref(kP1Display + "Txt_P1_Lap")},
           {"Player2LapCounter", Ref(kP2Display + "Txt_P2_Lap")},
           {"leaderboard", Ref(PagePath(9) + "/LeaderboardSystem")},
           {"canvasMobileInputs", Ref("Canvas_MobileButtons")},
           {"defaultInputsValues", Asset("DefaultInputsValues")},
           {"howManyCarsInRace", 4}},
      json{{"type", "Countdown"},
           {"txt_Countdown", Ref(kInRace + "Txt_Countdown")},
           {"list_Txt", json::array({"3", "2", "1", "GO"})},
           {"list_Audio",
            json::array({"countdown_beep", "countdown_beep", "countdown_beep", "countdown_go"})}},
      json{{"type", "AudioSource"}, {"volume", 0.8}, {"spatialBlend", 0}},
      json{{"type", "DifficultyManager"}, {"difficulties", Difficulties(track)}},
  });
  return object;
}

json Single(const std::string& name, json component) {
  json object = Object(name);
  object["components"] = json::array({std::move(component)});
  return object;
}

// --- Interface ------------------------------------------------------------------------------

json Rect(Vec2 anchor, Vec2 pivot, Vec2 position, Vec2 size) {
  return json{{"type", "RectTransform"},
              {"anchorMin", V2(anchor.x, anchor.y)},
              {"anchorMax", V2(anchor.x, anchor.y)},
              {"pivot", V2(pivot.x, pivot.y)},
              {"sizeDelta", V2(size.x, size.y)},
              {"anchoredPosition", V2(position.x, position.y)}};
}

json Stretched() {
  return json{{"type", "RectTransform"},
              {"anchorMin", V2(0, 0)},
              {"anchorMax", V2(1, 1)},
              {"sizeDelta", V2(0, 0)}};
}

json Label(const std::string& name, const json& rect, const std::string& text, int fontSize) {
  json object = Object(name);
  object["components"] =
      json::array({rect, json{{"type", "Text"}, {"text", text}, {"fontSize", fontSize}}});
  return object;
}

json Centred(double y, double width, double height) {
  return Rect({0.5, 0.5}, {0.5, 0.5}, {0.0, y}, {width, height});
}

// --- Interface looks --------------------------------------------------------------------------

// A text drawn with a dark edge so it reads over the moving picture; `alignment` as the Text
// names it.
json ShowLabel(const std::string& name, const json& rect, const std::string& text, int fontSize,
               const std::string& alignment, const std::string& colour = "#FFFFFFFF",
               double edge = 2.0) {
  json object = Label(name, rect, text, fontSize);
  json& label = object["components"][1];
  label["alignment"] = alignment;
  label["color"] = colour;
  object["components"].push_back(json{{"type", "Outline"},
                                      {"effectColor", "#0A0C12B4"},
                                      {"effectDistance", edge},
                                      {"shadowDistance", edge}});
  return object;
}

// Round, see-through touch buttons with their symbol on them.
void TouchButtonLook(json& button, double size, const char* symbol) {
  button["components"].push_back(json{{"type", "RoundedRect"},
                                      {"radius", size / 2},
                                      {"borderWidth", 3},
                                      {"borderColor", "#FFFFFF80"}});
  button["components"].push_back(json{{"type", "SelectableColors"},
                                      {"pressedColor", json::array({1.6, 1.6, 1.6, 2.2})},
                                      {"highlightedColor", "#FFFFFFFF"},
                                      {"selectedRingColor", "#00000000"}});
  button["children"] =
      json::array({ShowLabel("Txt_Symbol", Stretched(), symbol, static_cast<int>(size * 0.42),
                             "MiddleCenter", "#FFFFFFE6")});
}

// A translucent rounded panel behind a group of texts.
json Panel(const std::string& name, const json& rect, double radius = 14.0,
           const std::string& colour = "#0C0F18A0") {
  json object = Object(name);
  object["components"] =
      json::array({rect, json{{"type", "Image"}, {"color", colour}, {"raycastTarget", false}},
                   json{{"type", "RoundedRect"}, {"radius", radius}}});
  return object;
}

// A full-width band across the screen with one big word on it (set-up, finish).
json Banner(const std::string& title, int fontSize, const std::string& colour) {
  json band = Panel("Band", Rect({0.0, 0.5}, {0.0, 0.5}, {0.0, 0.0}, {0.0, fontSize * 1.6}), 0.0,
                    "#0C0F18B4");
  // Stretched across the canvas's width, whatever its shape.
  band["components"][0] = json{{"type", "RectTransform"},
                               {"anchorMin", V2(0, 0.5)},
                               {"anchorMax", V2(1, 0.5)},
                               {"sizeDelta", V2(0, fontSize * 1.6)}};
  json stripes = Panel("Stripe", Rect({0.5, 0.5}, {0.5, 0.5}, {0.0, -fontSize * 0.8}, {0, 6}), 0.0,
                       "#FFC21AFF");
  stripes["components"][0] = json{{"type", "RectTransform"},
                                  {"anchorMin", V2(0, 0)},
                                  {"anchorMax", V2(1, 0)},
                                  {"sizeDelta", V2(0, 6)}};
  band["children"] = json::array({stripes});
  return json::array({band, ShowLabel("Txt_Title", Centred(0, 1000, fontSize * 1.4), title,
                                      fontSize, "MiddleCenter", colour, 4.0)});
}

// One player's race display: position, laps and speed on a panel. Player 1's is pinned to the
// top-left corner; player 2's to the top-right corner of an anchor that stops a panel short of
// the right edge, so that the split one above the other can pin it by its lower-left corner to
// the anchor's lower-right corner, which is the screen's bottom-right corner.
json PlayerDisplay(int player) {
  constexpr double kWidth = 250;
  constexpr double kHeight = 168;
  const std::string p = "Txt_P" + std::to_string(player) + "_";
  const bool left = player == 1;
  const std::string align = left ? "UpperLeft" : "UpperRight";
  const double inset = 18;
  const Vec2 top{left ? 0.0 : 1.0, 1.0};
  auto line = [&](const std::string& name, double y, double height, const std::string& text,
                  int size, const std::string& colour) {
    return ShowLabel(p + name,
                     Rect(top, top, {left ? inset : -inset, y}, {kWidth - 2 * inset, height}), text,
                     size, align, colour);
  };
  json group = Panel("Grp_P" + std::to_string(player) + "_Position",
                     left ? Rect({0, 1}, {0, 1}, {20, -20}, {kWidth, kHeight})
                          : Rect({1, 1}, {0, 1}, {-20, -20}, {kWidth, kHeight}));
  json children = json::array();
  children.push_back(line("PositionLabel", -10, 22, player == 1 ? "P1  POSITION" : "P2  POSITION",
                          16, left ? "#FFC21AFF" : "#3FD0FFFF"));
  children.push_back(line("Position", -30, 62, "", 54, "#FFFFFFFF"));
  children.push_back(line("Lap", -94, 32, "", 26, "#FFFFFFFF"));
  json speed = line("Speed", -128, 30, "", 24, "#DDE3EEFF");
  // One readout component writes both players' speeds.
  if (player == 1)
    speed["components"].push_back(json{{"type", "KMH"},
                                       {"gManager", Ref("Game_Manager")},
                                       {"txtP1", Ref(kP1Display + "Txt_P1_Speed")},
                                       {"txtP2", Ref(kP2Display + "Txt_P2_Speed")}});
  children.push_back(speed);
  group["children"] = children;
  if (left) return group;
  json anchor = Object("Grp_P2_Anchor");
  anchor["components"] = json::array({json{{"type", "RectTransform"},
                                           {"anchorMin", V2(0, 0)},
                                           {"anchorMax", V2(1, 1)},
                                           {"pivot", V2(0, 0.5)},
                                           {"sizeDelta", V2(-kWidth, 0)}}});
  anchor["children"] = json::array({group});
  return anchor;
}

json MenuButton(const std::string& name, const json& rect, const std::string& text) {
  json object = Object(name);
  // The Button stays third: pages set its navigation and clicks by that place.
  object["components"] =
      json::array({rect, json{{"type", "Image"}, {"color", "#1B2233E6"}}, json{{"type", "Button"}},
                   json{{"type", "RoundedRect"},
                        {"radius", 16},
                        {"borderWidth", 2},
                        {"borderColor", "#FFFFFF40"}}});
  object["children"] = json::array({ShowLabel("Txt_Label", Stretched(), text, 26, "MiddleCenter")});
  return object;
}

// --- Around the position panels: lap times, the split, final lap, ghost gap, wrong way, map ---

// One player's display group in the in-race page: the race stretches it over the player's view
// and hides it when the player does not race (PlayerHud). Laid out for a view of the whole
// screen: the lap panel under the position panel, the signs in the middle, the minimap in a
// corner the race chooses.
json PlayerHudGroup(int player) {
  const std::string n = std::to_string(player);
  const std::string group = kInRace + "Grp_P" + n + "_Hud";
  const bool left = player == 1;
  const Vec2 top{left ? 0.0 : 1.0, 1.0};
  const double inset = 18;
  const std::string align = left ? "UpperLeft" : "UpperRight";
  const std::string valueAlign = left ? "UpperRight" : "UpperLeft";

  json panel = Panel("Panel_LapTimes", Rect(top, top, {left ? 20.0 : -20.0, -200.0}, {250, 104}));
  json lines = json::array();
  const std::pair<const char*, const char*> rows[] = {
      {"Lap", "LAP"}, {"LastLap", "LAST"}, {"BestLap", "BEST"}};
  for (int row = 0; row < 3; ++row) {
    const double y = -10 - row * 30.0;
    // The label on the outer side, the time on the inner one.
    lines.push_back(ShowLabel(std::string("Txt_") + rows[row].first + "Label",
                              Rect(top, top, {left ? inset : -inset, y}, {90, 28}),
                              rows[row].second, 20, align, "#C9D2E0FF"));
    lines.push_back(ShowLabel(std::string("Txt_") + rows[row].first + "Time",
                              Rect(top, top, {left ? 250 - inset : -(250 - inset), y}, {150, 28}),
                              row == 0 ? "00:000" : "--:---", 24, valueAlign));
    lines.back()["components"][0]["pivot"] = V2(left ? 1.0 : 0.0, 1.0);
  }
  json gap = Panel("Grp_GhostGap", Rect(top, top, {0.0, -112.0}, {250, 40}), 12.0);
  gap["active"] = false;
  gap["children"] = json::array({ShowLabel("Txt_GhostGap", Stretched(), "", 24, "MiddleCenter")});
  lines.push_back(gap);
  panel["children"] = lines;

  // Above the player's car, in the middle of the view.
  json wrongWay = Panel("Grp_WrongWay", Centred(130, 520, 112), 18.0, "#B3141AD0");
  wrongWay["active"] = false;
  wrongWay["children"] = json::array(
      {ShowLabel("Txt_WrongWay", Stretched(), "WRONG WAY", 72, "MiddleCenter", "#FFFFFFFF", 4.0)});

  json map = Panel("Minimap", Rect({1, 1}, {1, 1}, {-20, -20}, {220, 220}), 18.0, "#0C0F1888");
  map["components"].push_back(json{{"type", "Minimap"}, {"player", player}});

  json children = json::array(
      {panel, ShowLabel("Txt_Split", Centred(150, 500, 60), "", 46, "MiddleCenter"),
       ShowLabel("Txt_FinalLap", Centred(70, 600, 80), "", 60, "MiddleCenter", "#FFD23FFF", 4.0),
       wrongWay, map});
  json object = Object("Grp_P" + n + "_Hud");
  object["components"] = json::array(
      {Stretched(), json{{"type", "PlayerHud"},
                         {"player", player},
                         {"txt_LapTime", Ref(group + "/Panel_LapTimes/Txt_LapTime")},
                         {"txt_LastLap", Ref(group + "/Panel_LapTimes/Txt_LastLapTime")},
                         {"txt_BestLap", Ref(group + "/Panel_LapTimes/Txt_BestLapTime")},
                         {"lapPanel", Ref(group + "/Panel_LapTimes")},
                         {"txt_GhostGap", Ref(group + "/Panel_LapTimes/Grp_GhostGap/Txt_GhostGap")},
                         {"obj_GhostGap", Ref(group + "/Panel_LapTimes/Grp_GhostGap")},
                         {"txt_Split", Ref(group + "/Txt_Split")},
                         {"txt_FinalLap", Ref(group + "/Txt_FinalLap")},
                         {"obj_WrongWay", Ref(group + "/Grp_WrongWay")},
                         {"minimap", Ref(group + "/Minimap")}}});
  object["children"] = children;
  return object;
}

// A result page's panel of the players' lap times, in the margin left of the table's panel. `table` is the
// page's TimeResult when the table turns into standings the panel should leave.
json LapTimesPanelOf(const std::string& page, const std::string& table = "") {
  const std::string path = page + "/Panel_YourLaps";
  // Top-left at the table's heading; the panel sizes itself to the laps it lists.
  json panel = Panel("Panel_YourLaps", Rect({0, 0.5}, {0, 1}, {12, 190}, {220, 72}));
  json player2 = Object("Grp_Player2");
  player2["components"] = json::array({Rect({0, 1}, {0, 1}, {0, -72}, {220, 72})});
  player2["children"] = json::array(
      {ShowLabel("Txt_Title", Rect({0, 1}, {0, 1}, {18, -8}, {200, 28}), "PLAYER 2 LAPS", 20,
                 "UpperLeft", "#3FD0FFFF"),
       ShowLabel("Txt_Laps", Rect({0, 1}, {0, 1}, {18, -38}, {200, 24}), "", 20, "UpperLeft")});
  panel["children"] = json::array(
      {ShowLabel("Txt_Title", Rect({0, 1}, {0, 1}, {18, -8}, {200, 28}), "YOUR LAPS", 20,
                 "UpperLeft", "#FFC21AFF"),
       ShowLabel("Txt_Laps", Rect({0, 1}, {0, 1}, {18, -38}, {200, 24}), "", 20, "UpperLeft"),
       player2});
  json component = json{{"type", "LapTimesPanel"},
                        {"txt_Title1", Ref(path + "/Txt_Title")},
                        {"txt_Player1", Ref(path + "/Txt_Laps")},
                        {"txt_Player2", Ref(path + "/Grp_Player2/Txt_Laps")},
                        {"obj_Player2", Ref(path + "/Grp_Player2")}};
  if (!table.empty()) component["resultTable"] = Ref(table);
  panel["components"].push_back(component);
  return panel;
}

// --- Replays ------------------------------------------------------------------------------------

// What a replay is shown with, put away until one plays (ReplayDirector): a camera of its own,
// the one heard from, and an overlay naming the car followed, its place and lap, the race
// clock, the replay's speed and its keys.
json ReplayDirectorObject() {
  const std::string overlay = "ReplayDirector/Canvas_Replay/";
  json badge = Panel("Panel_Badge", Rect({0, 1}, {0, 1}, {20, -20}, {170, 48}), 24.0, "#B3141AE0");
  badge["children"] =
      json::array({ShowLabel("Txt_Replay", Stretched(), "REPLAY", 28, "MiddleCenter")});
  json car = Panel("Panel_Car", Rect({0.5, 1}, {0.5, 1}, {0, -20}, {640, 84}), 20.0);
  car["children"] = json::array(
      {ShowLabel("Txt_Car", Rect({0.5, 1}, {0.5, 1}, {0, -8}, {620, 36}), "", 26, "UpperCenter"),
       ShowLabel("Txt_Clock", Rect({0.5, 0}, {0.5, 0}, {0, 6}, {620, 30}), "", 22, "LowerCenter",
                 "#DDE3EEFF")});
  json speed = Panel("Panel_Speed", Rect({1, 1}, {1, 1}, {-20, -20}, {150, 48}), 24.0);
  speed["children"] = json::array({ShowLabel("Txt_Speed", Stretched(), "1x", 26, "MiddleCenter")});
  json hint = Panel("Panel_Keys", Rect({0.5, 0}, {0.5, 0}, {0, 16}, {980, 40}), 20.0);
  hint["children"] = json::array(
      {ShowLabel("Txt_Keys", Stretched(),
                 "LEFT / RIGHT: CAR     UP / DOWN: SPEED     SPACE: PAUSE     C: CAMERA     "
                 "ESC: BACK",
                 18, "MiddleCenter", "#C9D2E0FF")});
  json message = Panel("Grp_Message", Centred(0, 1000, 90), 20.0, "#0C0F18E0");
  message["active"] = false;
  message["children"] =
      json::array({ShowLabel("Txt_Message", Stretched(), "", 26, "MiddleCenter")});
  json canvas = Object("Canvas_Replay");
  canvas["components"] = json::array(
      {json{{"type", "Canvas"}, {"referenceResolution", V2(1280, 720)}, {"sortingOrder", 6}}});
  canvas["children"] = json::array({badge, car, speed, hint, message});
  json director = Object("ReplayDirector");
  director["active"] = false;
  director["components"] =
      json::array({json{{"type", "Camera"}, {"fieldOfView", 40}, {"depth", 50}},
                   json{{"type", "AudioListener"}},
                   json{{"type", "ReplayDirector"},
                        {"camera", Ref("ReplayDirector")},
                        {"txt_Car", Ref(overlay + "Panel_Car/Txt_Car")},
                        {"txt_Clock", Ref(overlay + "Panel_Car/Txt_Clock")},
                        {"txt_Speed", Ref(overlay + "Panel_Speed/Txt_Speed")},
                        {"obj_Message", Ref(overlay + "Grp_Message")},
                        {"txt_Message", Ref(overlay + "Grp_Message/Txt_Message")}}});
  director["children"] = json::array({canvas});
  return director;
}

// --- Result pages -----------------------------------------------------------------------------
//
// The Arcade result (page 6), the Time Trial name entry and leaderboard (page 9), the
// Championship race result and standings (page 12, one table that turns into the standings)
// and the loading page (13) shown while the next championship track loads.

constexpr int kLoadingPage = 13;

// The letter wheel: A to Z, 0 to 9 and a space ("").
json LetterSet() {
  json letters = json::array();
  for (char c = 'A'; c <= 'Z'; ++c) letters.push_back(std::string(1, c));
  for (char c = '0'; c <= '9'; ++c) letters.push_back(std::string(1, c));
  letters.push_back("");
  return letters;
}

json Call(const std::string& target, const std::string& component, const std::string& method) {
  return json{{"target", target}, {"component", component}, {"method", method}};
}

json ClickButton(const std::string& name, const json& rect, const std::string& text, json calls,
                 bool explicitNavigation = false) {
  json button = MenuButton(name, rect, text);
  json& component = button["components"][2];
  component["onClick"] = std::move(calls);
  if (explicitNavigation) component["navigation"] = json{{"mode", "Explicit"}};
  return button;
}

// "WATCH REPLAY" on a result page: plays the race again from its recording. Placed right above
// a bottom button, so that the way left and right along the bottom row stays as it was.
json WatchReplayButton(double x, double y) {
  return ClickButton("btn_WatchReplay", Rect({0.5, 0}, {0.5, 0}, {x, y}, {320, 56}), "WATCH REPLAY",
                     json::array({Call("ReplayButtons", "ReplayButtons", "WatchReplay")}));
}

// The result table's columns, left to right (position, name, time, best lap and, in a
// championship, points), x from the table's middle.
struct ResultColumn {
  const char* cell;
  const char* heading;
  double x;
};
constexpr ResultColumn kArcadeColumns[] = {{"Txt_Position", "POS", -260},
                                           {"Txt_Name", "NAME", -110},
                                           {"Txt_Time", "TIME", 70},
                                           {"Txt_BestLap", "BEST LAP", 230}};
constexpr ResultColumn kChampionshipColumns[] = {{"Txt_Position", "POS", -290},
                                                 {"Txt_Name", "NAME", -160},
                                                 {"Txt_Time", "TIME", 0},
                                                 {"Txt_BestLap", "BEST LAP", 150},
                                                 {"Txt_Points", "POINTS", 290}};
std::span<const ResultColumn> ResultColumns(bool withPoints) {
  if (withPoints) return kChampionshipColumns;
  return kArcadeColumns;
}
// The table: its middle, width and the place of its headings and first row (canvas units).
constexpr double kTableY = 30;
constexpr double kTableWidth = 720;
constexpr double kHeadingsY = 200;
constexpr double kFirstRowY = 176;

// A row: its cells in the order the results table writes them (position, name, time, points,
// best lap), each placed in its column; a cell without a column on this page stays hidden.
json ScoreRow(bool withPoints) {
  json row = Object("ScoreRow");
  row["active"] = false;
  row["components"] = json::array({json{{"type", "RectTransform"},
                                        {"anchorMin", V2(0, 1)},
                                        {"anchorMax", V2(1, 1)},
                                        {"pivot", V2(0.5, 1)},
                                        {"sizeDelta", V2(0, 36)}}});
  json cells = json::array();
  for (const char* cell : {"Txt_Position", "Txt_Name", "Txt_Time", "Txt_Points", "Txt_BestLap"}) {
    const ResultColumn* column = nullptr;
    for (const ResultColumn& c : ResultColumns(withPoints))
      if (std::string_view(c.cell) == cell) column = &c;
    cells.push_back(Label(
        cell, Rect({0.5, 0.5}, {0.5, 0.5}, {column ? column->x : 0.0, 0}, {150, 36}), "", 24));
    if (column == nullptr) cells.back()["active"] = false;
  }
  row["children"] = cells;
  return row;
}

// A stamp under `parent` (its path from the scene root): beside the page's title, tilted, so
// that it never covers the title.
json Stamp(const std::string& parent, const std::string& name, const std::string& text) {
  json stamp = Object(name);
  stamp["active"] = false;
  stamp["rotation"] = V3(Vec3(0.0, 0.0, 8.0));
  stamp["components"] =
      json::array({Rect({0.5, 0.5}, {0.5, 0.5}, {430, 285}, {300, 76}),
                   json{{"type", "Image"},
                        {"enabled", false},
                        {"color", json::array({0.8, 0.1, 0.1, 0.9})},
                        {"raycastTarget", false}},
                   json{{"type", "AudioSource"}, {"volume", 0.8}, {"spatialBlend", 0}},
                   json{{"type", "objStamp"},
                        {"speed", 8},
                        {"_Source", Ref(parent + "/" + name)},
                        {"a_Boom", "impact"}}});
  stamp["children"] = json::array({Label("Txt_Stamp", Stretched(), text, 34)});
  return stamp;
}

// The page's title, above its table.
json ResultTitle(const std::string& text) {
  return ShowLabel("Txt_Title", Centred(285, 640, 70), text, 48, "MiddleCenter", "#FFFFFFFF", 3.0);
}

// The panel a result page's texts stand on, so they read over the race behind.
json ResultPanel(double y, double width, double height) {
  return Panel("Panel_Result", Centred(y, width, height), 20.0, "#0C0F18E0");
}

// The table of a result page: headings, the rows' parent, the inactive row template and the
// stamps. `page` is the table's own path; `fields` the TimeResult's page-specific fields.
json ResultTable(const std::string& name, const std::string& page, json fields,
                 const std::vector<json>& extraChildren, bool withPoints) {
  const std::string table = page + "/" + name;
  json headings = Object("Txt_Headings");
  headings["components"] = json::array({Centred(kHeadingsY, kTableWidth, 36)});
  json headingCells = json::array();
  const auto add = [&headingCells](const ResultColumn& column) {
    headingCells.push_back(ShowLabel(column.cell,
                                     Rect({0.5, 0.5}, {0.5, 0.5}, {column.x, 0}, {150, 36}),
                                     column.heading, 22, "MiddleCenter", "#FFC21AFF"));
  };
  for (const ResultColumn& column : ResultColumns(withPoints)) add(column);
  headings["children"] = headingCells;

  // The rows' parent is as wide as the table; the results table sets its height by the rows.
  json content = Object("ScoreContent");
  content["components"] = json::array({json{{"type", "RectTransform"},
                                            {"anchorMin", V2(0.5, 0.5)},
                                            {"anchorMax", V2(0.5, 0.5)},
                                            {"pivot", V2(0.5, 1)},
                                            {"sizeDelta", V2(0, 0)},
                                            {"anchoredPosition", V2(0, kFirstRowY)}}});

  json component = json{{"type", "TimeResult"},
                        {"lapCounter", Ref("StartLine_lapCounter")},
                        {"objScoreContent", Ref(table + "/ScoreContent")},
                        {"objScore", Ref(table + "/ScoreRow")}};
  for (const auto& [key, value] : fields.items()) component[key] = value;
  json object = Object(name);
  object["components"] = json::array({Stretched(), component});
  json children = json::array({headings, content, ScoreRow(withPoints)});
  for (const json& child : extraChildren) children.push_back(child);
  object["children"] = children;
  return object;
}

json ArcadeResultContent() {
  const std::string page = PagePath(6);
  json children = json::array();
  children.push_back(ResultPanel(kTableY + 20, kTableWidth + 40, 560));
  children.push_back(ResultTitle("RESULTS"));
  children.push_back(ResultTable("Result_Arcade", page,
                                 json{{"objStamp_01", Ref(page + "/Result_Arcade/Stamp_Result")},
                                      {"btn_MainMenu", Ref(page + "/btn_MainMenu")}},
                                 {Stamp(page + "/Result_Arcade", "Stamp_Result", "FINISHED")},
                                 false));
  children.push_back(LapTimesPanelOf(page));
  children.push_back(WatchReplayButton(170, 136));
  children.push_back(ClickButton("btn_Restart", Rect({0.5, 0}, {0.5, 0}, {170, 60}, {320, 64}),
                                 "RESTART",
                                 json::array({Call("LoadAScene", "LoadAScene", "ReloadAScene")})));
  json menu = Call("LoadAScene", "LoadAScene", "Zarvo_LoadMenuScene");
  menu["int"] = kLoadingPage;
  children.push_back(ClickButton("btn_MainMenu", Rect({0.5, 0}, {0.5, 0}, {-170, 60}, {320, 64}),
                                 "MAIN MENU", json::array({menu})));
  return children;
}

json ChampionshipResultContent() {
  const std::string page = PagePath(12);
  const std::string table = page + "/Result_Championship";
  json children = json::array();
  children.push_back(ResultPanel(kTableY + 20, kTableWidth + 40, 560));
  children.push_back(ResultTitle("RACE RESULT"));

  // The next track's picture: shown with the standings, once it has one (TimeResult).
  json preview = Object("TrackPreview");
  preview["active"] = false;
  preview["components"] =
      json::array({Rect({1, 0.5}, {1, 0.5}, {-20, 20}, {220, 270}),
                   json{{"type", "Image"}, {"color", "#0C0F18E0"}, {"raycastTarget", false}},
                   json{{"type", "RoundedRect"}, {"radius", 14}},
                   json{{"type", "UpdateSpriteScale"},
                        {"trackSprite", Ref(table + "/TrackPreview/Img_Track")},
                        {"trackName", Ref(table + "/TrackPreview/Txt_TrackName")},
                        {"trackPositionInList", Ref(table + "/TrackPreview/Txt_TrackNumber")}}});
  json picture = Object("Img_Track");
  picture["components"] = json::array({Rect({0.5, 1}, {0.5, 1}, {0, -10}, {200, 200}),
                                       json{{"type", "Image"}, {"raycastTarget", false}}});
  preview["children"] = json::array(
      {picture, Label("Txt_TrackName", Rect({0.5, 0}, {0.5, 0}, {0, 30}, {220, 28}), "", 20),
       Label("Txt_TrackNumber", Rect({0.5, 0}, {0.5, 0}, {0, 4}, {220, 28}), "", 20)});

  json medal = Object("grp_Medal");
  medal["active"] = false;
  medal["components"] = json::array({Rect({0, 0.5}, {0, 0.5}, {20, 20}, {220, 120}),
                                     json{{"type", "Image"},
                                          {"color", json::array({0.9, 0.75, 0.1, 1})},
                                          {"raycastTarget", false}}});
  medal["children"] = json::array({Label("Txt_Medal", Stretched(), "NEW CHAMPIONSHIP", 20)});

  children.push_back(ResultTable(
      "Result_Championship", page,
      json{{"objNextPage", Ref(page + "/btn_NextPage")},
           {"objNextTrack", Ref(page + "/btn_NextTrack")},
           {"objRestartChampionship", Ref(page + "/btn_RestartChampionship")},
           {"txt_ScreenTitle", Ref(page + "/Txt_Title")},
           {"objTxt_Time", Ref(table + "/Txt_Headings/Txt_Time")},
           {"objTxt_BestLap", Ref(table + "/Txt_Headings/Txt_BestLap")},
           {"grp_Medal", Ref(table + "/grp_Medal")},
           {"objStamp_01", Ref(table + "/Stamp_Result")},
           {"objStamp_02", Ref(table + "/Stamp_Global")},
           {"objStamp_03", Ref(table + "/Stamp_Final")},
           {"updateSpriteScale", Ref(table + "/TrackPreview")},
           {"btn_MainMenu", Ref(page + "/btn_MainMenu")},
           {"btn_NextPage", Ref(page + "/btn_NextPage")},
           {"btn_NextTrack", Ref(page + "/btn_NextTrack")},
           {"btn_RestartChampionship", Ref(page + "/btn_RestartChampionship")}},
      {Stamp(table, "Stamp_Result", "FINISHED"), Stamp(table, "Stamp_Global", "STANDINGS"),
       Stamp(table, "Stamp_Final", "CHAMPION"), preview, medal},
      true));

  children.push_back(LapTimesPanelOf(page, table));

  // The next-page, next-track and restart controls take turns in the same place.
  const json right = Rect({0.5, 0}, {0.5, 0}, {170, 60}, {320, 64});
  // The replay is of this race: once its points are in the standings it is no longer offered.
  children.push_back(WatchReplayButton(170, 136));
  children.push_back(ClickButton(
      "btn_NextPage", right, "NEXT",
      json::array(
          {Call(table, "TimeResult", "Zarvo_NextTrackOrRestartChampionship"),
           json{
               {"target", page + "/btn_WatchReplay"}, {"method", "SetActive"}, {"bool", false}}})));
  // Both open the press-any-key step, which then loads the next track or the first one again.
  const std::string transition = "Canvas_PressAnyKey/PressAnyKey";
  auto pressAnyKey = [&transition](int which) {
    json choose = Call(transition, "MenuTransition", "Zarvo_Change_whichButtonIsPressed");
    choose["int"] = which;
    return json::array(
        {choose, json{{"target", transition}, {"method", "SetActive"}, {"bool", true}}});
  };
  json nextTrack = ClickButton("btn_NextTrack", right, "NEXT TRACK", pressAnyKey(0));
  nextTrack["active"] = false;
  children.push_back(nextTrack);
  json restart = ClickButton("btn_RestartChampionship", right, "RESTART", pressAnyKey(1));
  restart["active"] = false;
  children.push_back(restart);
  json menu = Call("LoadAScene", "LoadAScene", "Zarvo_LoadMenuScene");
  menu["int"] = kLoadingPage;
  children.push_back(ClickButton("btn_MainMenu", Rect({0.5, 0}, {0.5, 0}, {-170, 60}, {320, 64}),
                                 "MAIN MENU", json::array({menu}), true));

  return children;
}

// The Time Trial page: the run's time, the name entry on the letter wheel ("ENTER YOUR NAME"),
// then, once OK has stored the run, the track's leaderboard in its place, the new run marked.
json TimeTrialNameContent() {
  const std::string page = PagePath(9);
  const std::string board = page + "/LeaderboardSystem";
  constexpr int kWheelLetters = 9;
  json children = json::array();
  children.push_back(ResultPanel(15, 800, 630));
  children.push_back(ResultTitle("TIME TRIAL"));

  json wheel = Object("Wheel");
  wheel["components"] = json::array({Centred(50, 720, 60)});
  json letters = json::array();
  json centre = json::array();
  for (int i = 0; i < kWheelLetters; ++i) {
    const std::string name = "Txt_Letter_" + std::to_string(i);
    letters.push_back(
        Label(name, Rect({0.5, 0.5}, {0.5, 0.5}, {(i - kWheelLetters / 2) * 64.0, 0}, {60, 60}), "",
              i == kWheelLetters / 2 ? 44 : 28));
    centre.push_back(Ref(board + "/Grp_Entry/Wheel/" + name));
  }
  wheel["children"] = letters;

  json leaderboard = Object("LeaderboardSystem");
  leaderboard["components"] = json::array(
      {Stretched(), json{{"type", "LeaderboardSystem"},
                         {"MaxLetter", 5},
                         {"arrChara", LetterSet()},
                         {"txt_Center", centre},
                         {"txt_PlayerName", Ref(board + "/Grp_Entry/Txt_PlayerName")},
                         {"OffsetLetter", kWheelLetters / 2},
                         // The middle of the wheel starts on "A".
                         {"StartChara", static_cast<int>(LetterSet().size()) - kWheelLetters / 2},
                         {"txt_Leaderboard_Score", Ref(board + "/Txt_Score")},
                         {"txt_OnLeaderboard_LCD_Name", Ref(board + "/Txt_TrackName")},
                         {"txt_OnLeaderboard_Name", Ref(board + "/Board/Txt_Name")},
                         {"txt_OnLeaderboard_Position", Ref(board + "/Board/Txt_Position")},
                         {"txt_OnLeaderboard_Score", Ref(board + "/Board/Txt_Time")},
                         {"txt_OnLeaderboard_Loop", Ref(board + "/Board/Txt_Loop")},
                         {"txt_Info", Ref(board + "/Txt_Info")},
                         {"MaxScoreDisplay", 8}}});
  json entry = Object("Grp_Entry");
  entry["components"] = json::array({Stretched()});
  entry["children"] = json::array({ShowLabel("Txt_Prompt", Centred(175, 600, 36), "ENTER YOUR NAME",
                                             26, "MiddleCenter", "#FFC21AFF"),
                                   Label("Txt_PlayerName", Centred(125, 400, 50), "-", 44), wheel});
  // Shown once the run is stored, where the name entry was: one line a row, the new run in
  // the game's amber.
  json table = Object("Board");
  table["active"] = false;
  table["components"] = json::array({Centred(50, 720, 250)});
  table["children"] =
      json::array({Label("Txt_Position", Rect({0.5, 1}, {0.5, 1}, {-250, 0}, {80, 250}), "", 24),
                   Label("Txt_Name", Rect({0.5, 1}, {0.5, 1}, {-60, 0}, {260, 250}), "", 24),
                   Label("Txt_Time", Rect({0.5, 1}, {0.5, 1}, {200, 0}, {220, 250}), "", 24),
                   Label("Txt_Loop", Rect({0.5, 1}, {0.5, 1}, {330, 0}, {40, 250}), "", 24)});
  for (json& column : table["children"])
    column["components"][1]["alignment"] =
        column["name"] == "Txt_Name" ? "UpperLeft" : "UpperRight";
  leaderboard["children"] = json::array(
      {ShowLabel("Txt_TrackName", Centred(232, 600, 34), "", 26, "MiddleCenter", "#C9D2E3FF"),
       entry, table,
       ShowLabel("Txt_ScoreCaption", Rect({0.5, 0.5}, {1.0, 0.5}, {-12, -108}, {220, 40}),
                 "YOUR TIME", 24, "MiddleRight", "#C9D2E3FF"),
       ShowLabel("Txt_Score", Rect({0.5, 0.5}, {0.0, 0.5}, {12, -108}, {300, 40}), "", 32,
                 "MiddleLeft"),
       ShowLabel("Txt_Info", Centred(-160, 860, 34), "", 22, "MiddleCenter", "#FFC21AFF")});
  children.push_back(leaderboard);
  children.push_back(LapTimesPanelOf(page));

  const std::string buttons = page + "/NameEntry";
  json controls = Object("NameEntry");
  controls["components"] = json::array({Stretched()});
  const std::tuple<const char*, const char*, const char*, double> letterButtons[] = {
      {"btn_LastLetter", "<", "Display_Last_Letter", -300},
      {"btn_AddLetter", "ADD", "AddLetter", -100},
      {"btn_NextLetter", ">", "Display_Next_Letter", 100},
      {"btn_SupprLetter", "DEL", "SupprLetter", 300}};
  json entryButtons = json::array();
  for (const auto& [name, label, method, x] : letterButtons)
    entryButtons.push_back(ClickButton(name, Rect({0.5, 0.5}, {0.5, 0.5}, {x, -30}, {180, 56}),
                                       label,
                                       json::array({Call(board, "LeaderboardSystem", method)})));
  controls["children"] = entryButtons;
  children.push_back(controls);

  // OK stores the run, shows the updated table in the name entry's place and hands the focus
  // to the buttons after it.
  json focus = Call("EventSystem", "EventSystem", "SetSelectedGameObject");
  focus["object"] = page + "/AfterEntry/btn_Restart";
  const auto show = [](const std::string& target, bool on) {
    return json{{"target", target}, {"method", "SetActive"}, {"bool", on}};
  };
  children.push_back(ClickButton(
      "btn_ValidateLetter", Rect({0.5, 0}, {0.5, 0}, {0, 150}, {320, 64}), "OK",
      json::array({Call(board, "LeaderboardSystem", "Validate"),
                   Call(board, "LeaderboardSystem", "UpdateLeaderboard"), show(buttons, false),
                   show(board + "/Grp_Entry", false), show(board + "/Board", true),
                   show(page + "/btn_ValidateLetter", false),
                   // Once the run is on the leaderboard, its replay would enter it again.
                   show(page + "/btn_WatchReplay", false), show(page + "/AfterEntry", true),
                   focus})));

  children.push_back(WatchReplayButton(0, 76));

  json after = Object("AfterEntry");
  after["active"] = false;
  after["components"] = json::array({Stretched()});
  json menu = Call("LoadAScene", "LoadAScene", "Zarvo_LoadMenuScene");
  menu["int"] = kLoadingPage;
  after["children"] = json::array(
      {ClickButton("btn_Restart", Rect({0.5, 0}, {0.5, 0}, {170, 60}, {320, 64}), "RESTART",
                   json::array({Call("LoadAScene", "LoadAScene", "ReloadAScene")})),
       ClickButton("btn_MainMenu", Rect({0.5, 0}, {0.5, 0}, {-170, 60}, {320, 64}), "MAIN MENU",
                   json::array({menu}))});
  children.push_back(after);
  return children;
}

json LoadingContent() {
  return json::array({Label("Txt_Title", Centred(0, 600, 120), "LOADING", 64)});
}

// The press-any-key step after the standings. It lives outside the pages: it shows the loading
// page itself, and the load it starts must outlive the standings page.
json PressAnyKeyCanvas() {
  json anyKey = Object("PressAnyKey");
  anyKey["active"] = false;
  anyKey["components"] =
      json::array({Stretched(), json{{"type", "Image"}, {"color", json::array({0, 0, 0, 0.85})}},
                   json{{"type", "MenuTransition"},
                        {"canvasMainMenu", Ref("Canvas_MainMenu")},
                        {"canvasGroup", Ref(PagePath(kLoadingPage))},
                        {"b_isMainMenu", false},
                        // It has no buttons of its own: a touch or a click anywhere starts it.
                        {"b_StartOnPointer", true}}});
  anyKey["children"] = json::array(
      {Label("Txt_PressAnyKey", Centred(20, 800, 80), "PRESS ANY KEY OR TAP", 40),
       ShowLabel("Txt_Back", Centred(-50, 800, 40), "ESCAPE OR PAD B: BACK TO THE STANDINGS", 22,
                 "MiddleCenter", "#C9D2E3FF")});
  json canvas = Object("Canvas_PressAnyKey");
  canvas["components"] = json::array(
      {json{{"type", "Canvas"}, {"referenceResolution", V2(1280, 720)}, {"sortingOrder", 3}}});
  canvas["children"] = json::array({anyKey});
  return canvas;
}

// The objects behind the result pages: scene loading for their buttons, the press-any-key
// step and the Time Trial ghost.
std::vector<json> ResultObjects() {
  return {Single("LoadAScene", json{{"type", "LoadAScene"}}), PressAnyKeyCanvas(),
          Single("ReplayButtons", json{{"type", "ReplayButtons"}}), ReplayDirectorObject(),
          Single("TimeTrialGhost", json{{"type", "GhostCar"},
                                        {"gameManager", Ref("Game_Manager")},
                                        {"lapCounter", Ref("StartLine_lapCounter")}})};
}

// --- Pause -----------------------------------------------------------------------------------

const std::string kPausePage = "Canvas_MainMenu/Page_00_Pause/";

// A vertical column of controls: each one's up and down neighbours are the next ones.
json Column(const std::vector<std::string>& names, std::size_t at) {
  json navigation = json{{"mode", "Explicit"}};
  if (at > 0) navigation["selectOnUp"] = Ref(kPausePage + names[at - 1]);
  if (at + 1 < names.size()) navigation["selectOnDown"] = Ref(kPausePage + names[at + 1]);
  return navigation;
}

// The pause page: the sound button first (it takes the focus when the page opens), with the
// sound on/off indicator beside it, then resume, restart and quit.
json PausePage() {
  const std::vector<std::string> column = {"btn_Sound", "btn_Resume", "btn_RestartRace",
                                           "btn_QuitToMenu"};
  const auto button = [&](std::size_t at, double y, const std::string& text, json onClick) {
    json object = MenuButton(column[at], Centred(y, 320, 64), text);
    object["components"][2]["navigation"] = Column(column, at);
    object["components"][2]["onClick"] = std::move(onClick);
    return object;
  };
  json children = json::array();
  children.push_back(Label("Txt_Title", Centred(220, 600, 80), "PAUSE", 48));
  json sound = button(0, 110, "SOUND",
                      json::array({Call(kPausePage + "btn_Sound", "ToggleSoundManager",
                                        "GamePadMuteUnMuteSound")}));
  sound["components"].push_back(json{{"type", "AudioSource"}, {"clip", "click"}, {"volume", 0.6}});
  sound["components"].push_back(json{{"type", "ToggleSoundManager"},
                                     {"clic", Ref(kPausePage + "btn_Sound")},
                                     {"audioListener", Ref("AudioManager")},
                                     {"toggle", Ref(kPausePage + "Toggle_Sound")}});
  children.push_back(sound);
  // Shows whether the sound is on (off as authored: the master volume switches it on unless
  // the sound is muted); the sound button flips it.
  json indicator = Object("Toggle_Sound");
  indicator["components"] = json::array(
      {Rect({0.5, 0.5}, {0.5, 0.5}, {200, 110}, {48, 48}),
       json{{"type", "Image"}, {"color", json::array({1, 1, 1, 0.8})}},
       json{{"type", "Toggle"}, {"interactable", false}, {"navigation", json{{"mode", "None"}}}}});
  children.push_back(indicator);
  children.push_back(
      button(1, 20, "RESUME", json::array({Call("PauseManager", "PauseManager", "ResumeGame")})));
  children.push_back(button(2, -70, "RESTART RACE",
                            json::array({Call("PauseManager", "PauseManager", "RestartRace")})));
  children.push_back(button(3, -160, "QUIT TO MENU",
                            json::array({Call("PauseManager", "PauseManager", "QuitToMenu")})));
  return children;
}

// The pause manager, with what brings the on-screen driving buttons back after a pause.
json PauseObject() {
  json object = Object("PauseManager");
  object["components"] = json::array(
      {json{{"type", "PauseManager"}},
       json{{"type", "MobileInitAfterPause"}, {"MobileInputCanvas", Ref("Canvas_MobileButtons")}}});
  return object;
}

// The master volume, shown by the pause page's sound indicator.
json Sound() {
  return Single("AudioManager", json{{"type", "AudioManager"},
                                     {"tmpToggleEnebleAudio", Ref(kPausePage + "Toggle_Sound")}});
}

// The options page's music and effects volumes, for a race started straight from the command
// line too (one that comes from the menu brings the menu's, and this one gives way to it).
json SoundLevelsObject() {
  return Single("SoundLevels", json{{"type", "SoundLevels"}});
}

// The race's music: one of the pieces, the same for a track every time, silent until GO.
json RaceMusicObject(const std::string& track) {
  static const std::map<std::string, std::string> kPieces = {
      {"Harbour_Oval", "race_1"},     {"Ridge_Run", "race_2"},    {"Crossover_Eight", "race_3"},
      {"Pinewood_Circuit", "race_1"}, {"Canyon_Twist", "race_2"}, {"Coastal_Speedway", "race_3"}};
  std::string piece = "race_1";
  if (const auto it = kPieces.find(track); it != kPieces.end()) {
    piece = it->second;
  } else {
    // A new track takes a piece by its name.
    std::size_t sum = 0;
    for (const char c : track) sum += static_cast<unsigned char>(c);
    piece = "race_" + std::to_string(1 + sum % 3);
  }
  json music = Object("RaceMusic");
  music["components"] = json::array(
      {json{{"type", "AudioSource"}, {"music", piece}, {"volume", 0.55}, {"loop", true}},
       json{{"type", "RaceMusic"}}});
  return music;
}

// The on-screen pause button, at the top of the in-race page beside the race clock: it opens
// the pause page and hides the touch driving buttons until the resume.
json PauseButton() {
  json button = Object("btn_Pause");
  button["tag"] = "btn_Pause";
  button["components"] = json::array(
      {Rect({0.5, 1}, {0.5, 1}, {230, -20}, {64, 64}),
       json{{"type", "Image"}, {"color", json::array({1, 1, 1, 0.3})}},
       json{{"type", "Button"},
            {"navigation", json{{"mode", "None"}}},
            {"onClick",
             json::array({Call(kInRace + "btn_Pause", "Zarvo.PauseMobile", "DisplayUIPauseMenu"),
                          json{{"target", "Canvas_MobileButtons"},
                               {"method", "SetActive"},
                               {"bool", false}}})}},
       json{{"type", "Zarvo.PauseMobile"}, {"canvas_MainMenu", Ref("Canvas_MainMenu")}}});
  return button;
}

json PageContent(int number) {
  json children = json::array();
  switch (number) {
    case 0:
      children = PausePage();
      break;
    case 5:
      children.push_back(PlayerDisplay(1));
      children.push_back(PlayerDisplay(2));
      children.push_back(
          Panel("Panel_Timer", Rect({0.5, 1.0}, {0.5, 1.0}, {0.0, -20}, {240, 56}), 28));
      children.push_back(ShowLabel("Txt_Timer", Rect({0.5, 1.0}, {0.5, 1.0}, {0.0, -20}, {240, 56}),
                                   "00:000", 34, "MiddleCenter"));
      // Placed for the race by RaceDisplayLayout: above the car, in each half of a split.
      children.push_back(ShowLabel("Txt_Countdown", Centred(170, 600, 240), "", 180, "MiddleCenter",
                                   "#FFD23FFF", 7.0));
      {
        json copy = ShowLabel("Txt_Countdown_P2", Centred(170, 600, 240), "", 180, "MiddleCenter",
                              "#FFD23FFF", 7.0);
        copy["active"] = false;
        children.push_back(copy);
      }
      {
        json pause = PauseButton();
        TouchButtonLook(pause, 64, "II");
        children.push_back(pause);
      }
      children.push_back(PlayerHudGroup(1));
      children.push_back(PlayerHudGroup(2));
      break;
    case 6:
      return ArcadeResultContent();
    case 7:
      for (json& part : Banner("GET READY", 64, "#FFFFFFFF")) children.push_back(part);
      break;
    case 9:
      return TimeTrialNameContent();
    case 10:
      for (json& part : Banner("FINISH", 110, "#FFD23FFF")) children.push_back(part);
      break;
    case 12:
      return ChampionshipResultContent();
    case kLoadingPage:
      return LoadingContent();
    case 15:
      children.push_back(Label("Txt_Title", Centred(160, 600, 80), "PAUSE", 48));
      children.push_back(MenuButton("btn_ResumeOnline", Centred(40, 320, 64), "RESUME"));
      break;
    default:
      break;
  }
  return children;
}

json MainCanvas() {
  json pages = json::array();
  json children = json::array();
  for (int number = 0; number < kPageCount; ++number) {
    pages.push_back(Ref(PagePath(number)));
    const bool shown = number == kSetUpPage;
    json page = Object(PageName(number));
    if (!shown) page["active"] = false;
    page["components"] = json::array({Stretched(), json{{"type", "CanvasGroup"},
                                                        {"alpha", shown ? 1 : 0},
                                                        {"interactable", shown},
                                                        {"blocksRaycasts", shown}}});
    // Pages shown over a stopped or finished race dim the picture behind them.
    if (number == 0 || number == 6 || number == 9 || number == 12 || number == 15)
      page["components"].push_back(
          json{{"type", "Image"}, {"color", "#05070C8C"}, {"raycastTarget", false}});
    json content = PageContent(number);
    if (!content.empty()) page["children"] = content;
    children.push_back(page);
  }
  json alert = Object("AlertPopup");
  alert["active"] = false;
  alert["components"] = json::array(
      {Centred(0, 720, 160), json{{"type", "Image"}, {"color", json::array({0, 0, 0, 0.85})}},
       json{{"type", "RoundedRect"}, {"radius", 18}}});
  alert["children"] = json::array({ShowLabel("Txt_Message", Stretched(), "", 24, "MiddleCenter")});
  children.push_back(alert);
  json canvas = Object("Canvas_MainMenu");
  canvas["components"] =
      json::array({json{{"type", "Canvas"}, {"referenceResolution", V2(1280, 720)}},
                   json{{"type", "Menu_Manager"}, {"List_GroupCanvas", pages}}});
  canvas["children"] = children;
  return canvas;
}

json MobileButtons() {
  struct Touch {
    const char* name;
    const char* flag;
    Vec2 anchor;
    Vec2 position;
    double size;
    const char* symbol;
  };
  const Touch touches[] = {
      {"btn_Left", "btn_Left", {0, 0}, {110, 110}, 150, "\u25C0"},
      {"btn_Right", "btn_Right", {0, 0}, {290, 110}, 150, "\u25B6"},
      {"btn_Accelerate", "btn_Accelerate", {1, 0}, {-110, 110}, 150, "\u25B2"},
      {"btn_Break", "btn_Break", {1, 0}, {-290, 110}, 150, "\u25BC"},
      {"btn_Respawn", "btn_Respawn", {1, 0}, {-110, 290}, 100, "\u21BB"},
  };
  json children = json::array();
  for (const Touch& touch : touches) {
    json button = Object(touch.name);
    button["components"] =
        json::array({Rect(touch.anchor, {0.5, 0.5}, touch.position, {touch.size, touch.size}),
                     json{{"type", "Image"}, {"color", json::array({1, 1, 1, 0.3})}},
                     json{{"type", "Button"}, {"navigation", json{{"mode", "None"}}}},
                     json{{"type", "MobileButtons"},
                          {"grpInputs", Ref("Canvas_MobileButtons")},
                          {touch.flag, true}}});
    TouchButtonLook(button, touch.size, touch.symbol);
    children.push_back(button);
  }
  json canvas = Object("Canvas_MobileButtons");
  canvas["components"] = json::array(
      {json{{"type", "Canvas"}, {"referenceResolution", V2(1280, 720)}, {"sortingOrder", 1}},
       json{{"type", "InitMobileInputs"}}});
  canvas["children"] = children;
  return canvas;
}

// A split screen half's cover for a player who has finished while the other races on (laid
// over his half by RaceDisplayLayout): his view would only show the other car passing his.
json FinishedCard(int player) {
  json card = Object("Grp_Finished_P" + std::to_string(player));
  card["active"] = false;
  card["components"] = json::array(
      {Stretched(), json{{"type", "Image"}, {"color", "#05070CD0"}, {"raycastTarget", false}}});
  card["children"] = json::array(
      // Above and below the middle, where the finish page's band goes.
      {ShowLabel("Txt_Place", Centred(170, 560, 160), "FINISHED", 56, "MiddleCenter",
                 player == 1 ? "#FFC21AFF" : "#3FD0FFFF", 4.0),
       ShowLabel("Txt_Waiting", Centred(-150, 560, 40), "THE OTHER PLAYER RACES ON", 24,
                 "MiddleCenter", "#DDE3EEFF")});
  return card;
}

json SplitScreen() {
  const auto line = [](const char* name, double width, json color) {
    json object = Object(name);
    // Shown by the race controller for a split side by side only.
    object["active"] = false;
    object["components"] = json::array(
        {json{{"type", "RectTransform"},
              {"anchorMin", V2(0.5, 0)},
              {"anchorMax", V2(0.5, 1)},
              {"sizeDelta", V2(width, 0)}},
         json{{"type", "Image"}, {"color", std::move(color)}, {"raycastTarget", false}}});
    return object;
  };
  json canvas = Object("Canvas_SplitScreen");
  canvas["components"] = json::array(
      {json{{"type", "Canvas"}, {"referenceResolution", V2(1280, 720)}, {"sortingOrder", -1}}});
  // Under the race displays, which may sit across the middle (the race clock).
  canvas["children"] =
      json::array({FinishedCard(1), FinishedCard(2),
                   line("LineSplitScreen_Part_01", 8, json::array({0.05, 0.05, 0.05, 1})),
                   line("LineSplitScreen_Part_02", 2, json::array({1, 0.8, 0, 1}))});
  return canvas;
}

// What fits the race display to the race (see RaceDisplayLayout): it stays active when the
// in-race page gives way to the finish and result pages.
json RaceDisplay() {
  json cards = json::array(
      {Ref("Canvas_SplitScreen/Grp_Finished_P1"), Ref("Canvas_SplitScreen/Grp_Finished_P2")});
  return Single("RaceDisplay", json{{"type", "RaceDisplayLayout"},
                                    {"gameManager", Ref("Game_Manager")},
                                    {"lapCounter", Ref("StartLine_lapCounter")},
                                    {"playerPanelP1", Ref(kInRace + "Grp_P1_Position")},
                                    {"playerPanelP2", Ref(kInRace + "Grp_P2_Anchor")},
                                    {"positionP1", Ref(kP1Display + "Txt_P1_Position")},
                                    {"positionP2", Ref(kP2Display + "Txt_P2_Position")},
                                    {"countdown", Ref(kInRace + "Txt_Countdown")},
                                    {"countdownP2", Ref(kInRace + "Txt_Countdown_P2")},
                                    {"finishedCards", cards},
                                    {"resultPages", json::array({6, 9, 12})}});
}

json FollowCamera(const std::string& name, const Layout& layout, json rect, bool listener) {
  const Frame behind = layout.line.At(-(kGridFirst + kGridStep * GridRow(1) + kCameraDistance));
  json object =
      Placed(name, behind.centre + Vec3(0.0, kCameraHeight, 0.0), {12.0, behind.yawDegrees(), 0.0});
  object["tag"] = "CarCamera";
  object["components"] = json::array(
      {json{{"type", "Camera"}, {"rect", std::move(rect)}}, json{{"type", "Cam_Follow"},
                                                                 {"distance", kCameraDistance},
                                                                 {"height", kCameraHeight},
                                                                 {"rotationDamping", 3},
                                                                 {"heightDamping", 2}}});
  // The player's choice of view on this camera (Cam_P1: player 1, Cam_P2: player 2).
  object["components"].push_back(
      json{{"type", "CameraModes"}, {"player", name == "Cam_P2" ? 2 : 1}});
  if (listener) object["components"].push_back(json{{"type", "AudioListener"}});
  return object;
}

// --- Looks: what the track is drawn with ----------------------------------------------------
//
// The collision meshes above are invisible; the drawn track is a model of its own
// (content/models/tracks/NAME.glb, written with --models), cut into the same pieces so a camera
// draws only the pieces it can see, plus the sky, the start gantry and roadside props. Every
// choice below is a pure function of the description, so the model is the same on every run.

using pitlane::tools::FlatMesh;
using pitlane::tools::GlbNode;
using Rgba = std::array<float, 4>;

Rgba Colour(unsigned rgb) {
  return {((rgb >> 16) & 0xff) / 255.0f, ((rgb >> 8) & 0xff) / 255.0f, (rgb & 0xff) / 255.0f, 1.0f};
}

std::string HexColour(unsigned rgb) {
  char text[16];
  std::snprintf(text, sizeof text, "#%06XFF", rgb & 0xffffffu);
  return text;
}

// A track's colours and the props along it.
struct Palette {
  unsigned skyTop, skyHorizon, ground, verge, wallA, wallB;
  // Props by weight, from the prop model's parts.
  std::vector<std::pair<const char*, int>> props;
  double propSpacing;  // units along the road between props on one side
};

Palette PaletteOf(const std::string& track) {
  static const std::map<std::string, Palette> kPalettes = {
      {"Harbour_Oval",
       {0x3d86d8,
        0xc9e4f7,
        0x8fa3a8,
        0x9db3b8,
        0xd7263d,
        0xf4f4f4,
        {{"TyreStack", 3}, {"Cone", 2}, {"RoundTree", 1}},
        4.5}},
      {"Pinewood_Circuit",
       {0x4f8fd6,
        0xd4e8f2,
        0x4d8a3c,
        0x5c9e48,
        0x2e5fd1,
        0xf4f4f4,
        {{"Tree", 6}, {"TyreStack", 1}, {"Rock", 1}},
        2.6}},
      {"Ridge_Run",
       {0x5a9be0,
        0xe0eef5,
        0x6aa84f,
        0x79b65c,
        0xe07b1a,
        0xf4f4f4,
        {{"Tree", 3}, {"RoundTree", 2}, {"Rock", 3}},
        3.2}},
      {"Coastal_Speedway",
       {0x2f95e0,
        0xd9f0fb,
        0xdcc89a,
        0xe3d3a6,
        0xd7263d,
        0xf4f4f4,
        {{"RoundTree", 3}, {"Rock", 1}, {"Cone", 1}},
        4.0}},
      {"Crossover_Eight",
       {0x4a8ee0,
        0xd5e9f5,
        0x67b04c,
        0x74bd57,
        0x7b3fd1,
        0xf4f4f4,
        {{"RoundTree", 4}, {"Tree", 2}, {"TyreStack", 1}},
        3.0}},
      {"Canyon_Twist",
       {0x4f87cf,
        0xf3dcc0,
        0xc9794a,
        0xd48a5a,
        0x3b3f46,
        0xf2c230,
        {{"Rock", 5}, {"Cone", 1}},
        3.0}},
  };
  const auto it = kPalettes.find(track);
  if (it != kPalettes.end()) return it->second;
  return {0x4a8ee0,
          0xd5e9f5,
          0x67b04c,
          0x74bd57,
          0xd7263d,
          0xf4f4f4,
          {{"RoundTree", 2}, {"TyreStack", 1}},
          3.5};
}

const Rgba kAsphalt = Colour(0x565a62);
const Rgba kAsphaltLight = Colour(0x60646c);
const Rgba kLine = Colour(0xf2f2f2);
const Rgba kKerbRed = Colour(0xd9302f);
const Rgba kKerbWhite = Colour(0xf4f4f4);
const Rgba kSkirt = Colour(0x8a7a66);
const Rgba kSteel = Colour(0xd9dce1);
const Rgba kBlack = Colour(0x1c1d21);

// A hash of a few numbers in 0..1, for choices that must look random but never change.
double Hash01(int a, int b, int c = 0) {
  std::uint32_t h = 2166136261u;
  for (int v : {a, b, c}) {
    h ^= static_cast<std::uint32_t>(v);
    h *= 16777619u;
    h ^= h >> 13;
  }
  return (h % 100000u) / 100000.0;
}

glm::vec3 F(const Vec3& v) {
  return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

// A face wound so its normal points along `outward`.
void FaceToward(FlatMesh& mesh, std::vector<glm::vec3> corners, const Vec3& outward) {
  if (glm::dot(FlatMesh::Normal(corners), F(outward)) < 0.0f)
    std::reverse(corners.begin(), corners.end());
  mesh.Face(corners);
}

// The drawn pieces of one stretch of road: each surface as its own primitive.
struct PieceMeshes {
  FlatMesh asphalt, asphaltLight, lines, kerbRed, kerbWhite, verge, wallA, wallB, wallTop, skirt;
};

// How low the skirt under a road edge reaches: the ground, or just above a road that passes
// below (the bridge), so the lower road stays open.
double SkirtBottom(const Layout& layout, const Frame& frame, const Vec3& edge, double ground) {
  double bottom = ground;
  const double reach = layout.track.wallOuterHalf() + 0.5;
  for (const Frame& other : layout.sections) {
    if (std::abs(layout.line.Offset(frame.s, other.s)) < 4.0) continue;
    if (other.centre.y > edge.y - 0.8) continue;
    const Vec2 d{other.centre.x - edge.x, other.centre.z - edge.z};
    if (glm::length(d) < reach) bottom = std::max(bottom, other.centre.y + kBridgeClearance - 0.1);
  }
  return std::min(bottom, edge.y);
}

PieceMeshes DrawPiece(const Layout& layout, SectionRange range, double ground) {
  const Description& track = layout.track;
  const std::vector<Frame>& sections = layout.sections;
  const int total = static_cast<int>(sections.size());
  const double half = track.width / 2;
  const double kerb = half + track.kerb;
  const double verge = track.surfaceHalf();
  PieceMeshes m;
  const Vec3 up(0.0, 1.0, 0.0);
  for (int i = 0; i < range.count; ++i) {
    const int index = range.first + i;
    const Frame& a = sections[index % total];
    const Frame& b = sections[(index + 1) % total];
    auto strip = [&](FlatMesh& mesh, double from, double to, double lift) {
      const Vec3 l(0.0, lift, 0.0);
      FaceToward(mesh,
                 {F(a.Surface(from) + l), F(a.Surface(to) + l), F(b.Surface(to) + l),
                  F(b.Surface(from) + l)},
                 up);
    };
    // The road, in long bands of two shades so its speed reads.
    strip((index / 4) % 2 == 0 ? m.asphalt : m.asphaltLight, -half, half, 0.0);
    // Kerbs striped a section at a time.
    for (double side : {-1.0, 1.0}) {
      FlatMesh& stripe = index % 2 == 0 ? m.kerbRed : m.kerbWhite;
      if (side < 0)
        strip(stripe, -kerb, -half, 0.0);
      else
        strip(stripe, half, kerb, 0.0);
      if (side < 0)
        strip(m.verge, -verge, -kerb, 0.0);
      else
        strip(m.verge, kerb, verge, 0.0);
    }
    // Edge lines, and a dashed centre line.
    strip(m.lines, -half + 0.08, -half + 0.14, 0.004);
    strip(m.lines, half - 0.14, half - 0.08, 0.004);
    if (index % 3 == 0) strip(m.lines, -0.04, 0.04, 0.004);
    // The start line: a chequered band across the road from the line on.
    const double along = layout.line.Wrap(a.s);
    if (along < 0.35 || along > layout.line.length() - 0.01) {
      const int squares = std::max(4, static_cast<int>(std::round(track.width / 0.25)));
      for (int row = 0; row < 2; ++row)
        for (int c = 0; c < squares; ++c) {
          if ((c + row) % 2 != 0) continue;
          const double x0 = -half + track.width * c / squares;
          const double x1 = -half + track.width * (c + 1) / squares;
          const Frame r0 = layout.line.At(0.15 * row);
          const Frame r1 = layout.line.At(0.15 * (row + 1));
          const Vec3 l(0.0, 0.006, 0.0);
          FaceToward(m.lines,
                     {F(r0.Surface(x0) + l), F(r0.Surface(x1) + l), F(r1.Surface(x1) + l),
                      F(r1.Surface(x0) + l)},
                     up);
        }
    }
    // Walls as blocks of two colours, a unit or so long, and a skirt under each road edge down
    // to the ground.
    for (double side : {-1.0, 1.0}) {
      const Vec3 footA = a.Surface(side * verge);
      const Vec3 footB = b.Surface(side * verge);
      const Vec3 outA = a.right() * (side * kWallThickness);
      const Vec3 outB = b.right() * (side * kWallThickness);
      const Vec3 h(0.0, kWallHeight, 0.0);
      FlatMesh& block = (index / 2) % 2 == 0 ? m.wallA : m.wallB;
      const Vec3 toRoad = a.right() * -side;
      FaceToward(block, {F(footA), F(footB), F(footB + h), F(footA + h)}, toRoad);
      FaceToward(block,
                 {F(footA + outA), F(footB + outB), F(footB + outB + h), F(footA + outA + h)},
                 -toRoad);
      FaceToward(m.wallTop, {F(footA + h), F(footB + h), F(footB + outB + h), F(footA + outA + h)},
                 up);
      const double lowA = SkirtBottom(layout, a, footA + outA, ground);
      const double lowB = SkirtBottom(layout, b, footB + outB, ground);
      if (footA.y - lowA > 0.02 || footB.y - lowB > 0.02) {
        const Vec3 pa = footA + outA;
        const Vec3 pb = footB + outB;
        FaceToward(m.skirt, {F(pa), F(pb), F(Vec3(pb.x, lowB, pb.z)), F(Vec3(pa.x, lowA, pa.z))},
                   -toRoad);
      }
    }
    // Under the road, where it is lifted off the ground, a floor seen from below.
    const Vec3 leftA = a.Surface(-verge) + a.right() * -kWallThickness;
    const Vec3 rightA = a.Surface(verge) + a.right() * kWallThickness;
    const Vec3 leftB = b.Surface(-verge) + b.right() * -kWallThickness;
    const Vec3 rightB = b.Surface(verge) + b.right() * kWallThickness;
    if (std::min({leftA.y, rightA.y, leftB.y, rightB.y}) > ground + 0.5) {
      const Vec3 d(0.0, -kWallDepth, 0.0);
      FaceToward(m.skirt, {F(leftA + d), F(rightA + d), F(rightB + d), F(leftB + d)}, -up);
    }
  }
  return m;
}

GlbNode PieceNode(const std::string& name, const PieceMeshes& m, const Palette& palette) {
  GlbNode node{name, {}};
  auto add = [&node](const FlatMesh& mesh, const char* material, Rgba colour) {
    if (!mesh.empty()) node.primitives.push_back(mesh.As(material, colour));
  };
  add(m.asphalt, "Asphalt", kAsphalt);
  add(m.asphaltLight, "AsphaltLight", kAsphaltLight);
  add(m.lines, "Lines", kLine);
  add(m.kerbRed, "KerbRed", kKerbRed);
  add(m.kerbWhite, "KerbWhite", kKerbWhite);
  add(m.verge, "Verge", Colour(palette.verge));
  add(m.wallA, "WallA", Colour(palette.wallA));
  add(m.wallB, "WallB", Colour(palette.wallB));
  add(m.wallTop, "WallTop", Colour(0xe6e6e6));
  add(m.skirt, "Skirt", kSkirt);
  return node;
}

// The ground: one wide plane under the whole track, reaching into the fog.
GlbNode GroundNode(const Layout& layout, double ground, const Palette& palette) {
  Vec3 low(1e9), high(-1e9);
  for (const Frame& frame : layout.sections) {
    low = glm::min(low, frame.centre);
    high = glm::max(high, frame.centre);
  }
  const double margin = 220.0;
  FlatMesh mesh;
  const float y = static_cast<float>(ground);
  const float x0 = static_cast<float>(low.x - margin), x1 = static_cast<float>(high.x + margin);
  const float z0 = static_cast<float>(low.z - margin), z1 = static_cast<float>(high.z + margin);
  FaceToward(mesh, {{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}}, Vec3(0.0, 1.0, 0.0));
  return {"Ground", {mesh.As("Ground", Colour(palette.ground))}};
}

// The start gantry: two posts beside the walls and a chequered beam over the line.
GlbNode GantryNode(const Layout& layout) {
  const Frame frame = layout.line.At(0.15);
  const double reach = layout.track.surfaceHalf() + kWallThickness * 0.5;
  FlatMesh posts, beam, checks;
  const Vec3 up(0.0, 1.0, 0.0);
  const Vec3 fwd = frame.forward();
  const Vec3 right = frame.right();
  auto box = [&](FlatMesh& mesh, const Vec3& centre, double sx, double sy, double sz) {
    // A box along the road's axes: sx across, sy up, sz along.
    const Vec3 ax = right * (sx / 2), ay = up * (sy / 2), az = fwd * (sz / 2);
    auto p = [&](double x, double y, double z) { return F(centre + ax * x + ay * y + az * z); };
    FaceToward(mesh, {p(-1, -1, 1), p(1, -1, 1), p(1, 1, 1), p(-1, 1, 1)}, fwd);
    FaceToward(mesh, {p(-1, -1, -1), p(1, -1, -1), p(1, 1, -1), p(-1, 1, -1)}, -fwd);
    FaceToward(mesh, {p(1, -1, -1), p(1, 1, -1), p(1, 1, 1), p(1, -1, 1)}, right);
    FaceToward(mesh, {p(-1, -1, -1), p(-1, 1, -1), p(-1, 1, 1), p(-1, -1, 1)}, -right);
    FaceToward(mesh, {p(-1, 1, -1), p(1, 1, -1), p(1, 1, 1), p(-1, 1, 1)}, up);
    FaceToward(mesh, {p(-1, -1, -1), p(1, -1, -1), p(1, -1, 1), p(-1, -1, 1)}, -up);
  };
  const double top = 1.9;
  for (double side : {-1.0, 1.0}) {
    const Vec3 foot = frame.Surface(side * reach);
    box(posts, foot + up * (top / 2), 0.16, top, 0.16);
  }
  const Vec3 middle = frame.centre + up * top;
  box(beam, middle, reach * 2 + 0.2, 0.12, 0.2);
  // The banner under the beam, chequered on both faces.
  const int squares = static_cast<int>(std::round(reach * 2 / 0.2));
  for (int row = 0; row < 2; ++row)
    for (int c = 0; c < squares; ++c) {
      if ((c + row) % 2 != 0) continue;
      const double x = -reach + (c + 0.5) * (reach * 2 / squares);
      const Vec3 centre = middle + right * x - up * (0.16 + 0.14 * row);
      box(checks, centre, reach * 2 / squares, 0.14, 0.06);
    }
  box(beam, middle - up * 0.23, reach * 2, 0.3, 0.04);
  return {"Gantry",
          {posts.As("Steel", kSteel), beam.As("Banner", kLine), checks.As("Checks", kBlack)}};
}

double GroundLevel(const Layout& layout) {
  return layout.lowestSurface - kWallDepth - 0.02;
}

std::string PieceName(std::size_t k) {
  return "Piece_" + Two(static_cast<int>(k) + 1);
}

// The drawn model of a track: its pieces, the ground and the gantry.
std::vector<GlbNode> TrackModel(const Layout& layout) {
  const Palette palette = PaletteOf(layout.track.name);
  const double ground = GroundLevel(layout);
  std::vector<GlbNode> nodes;
  const std::vector<SectionRange> chunks = Chunks(layout.sections);
  for (std::size_t k = 0; k < chunks.size(); ++k)
    nodes.push_back(PieceNode(PieceName(k), DrawPiece(layout, chunks[k], ground), palette));
  nodes.push_back(GroundNode(layout, ground, palette));
  nodes.push_back(GantryNode(layout));
  return nodes;
}

json DrawnPart(const std::string& name, const std::string& model, const std::string& part) {
  json object = Object(name);
  object["components"] = json::array(
      {json{{"type", "MeshRenderer"}, {"mesh", model}, {"part", part}, {"isStatic", true}}});
  return object;
}

// Where a prop may stand: clear of every stretch of road and wall, of the scenery boxes and of
// the other props.
bool PropFits(const Layout& layout, const Vec3& at, double radius,
              const std::vector<Vec3>& placed) {
  const double clear = layout.track.wallOuterHalf() + radius + 0.3;
  for (const Frame& frame : layout.sections) {
    const Vec2 d{frame.centre.x - at.x, frame.centre.z - at.z};
    if (glm::length(d) < clear) return false;
  }
  for (const SceneryBox& box : layout.track.scenery) {
    const Vec2 d{box.position.x - at.x, box.position.z - at.z};
    if (glm::length(d) < std::max(box.size.x, box.size.z) / 2 + radius + 0.4) return false;
  }
  for (const Vec3& other : placed)
    if (glm::length(Vec2{other.x - at.x, other.z - at.z}) < radius * 2 + 0.3) return false;
  return true;
}

json TrackLooks(const Layout& layout) {
  const Description& track = layout.track;
  const Palette palette = PaletteOf(track.name);
  const std::string model = "tracks/" + track.name;
  json children = json::array();
  const std::size_t pieces = Chunks(layout.sections).size();
  for (std::size_t k = 0; k < pieces; ++k)
    children.push_back(DrawnPart(PieceName(k), model, PieceName(k)));
  children.push_back(DrawnPart("Ground", model, "Ground"));
  children.push_back(DrawnPart("Gantry", model, "Gantry"));

  // The scenery boxes drawn as containers, each its own colour.
  const unsigned kContainers[] = {0xc0392b, 0x2f6fb5, 0xe08a1e, 0x2e8b57, 0x7d3c98};
  for (std::size_t i = 0; i < track.scenery.size(); ++i) {
    const SceneryBox& box = track.scenery[i];
    json object = Placed(box.name, box.position, {0.0, box.yaw, 0.0});
    object["scale"] = V3(box.size);
    object["components"] = json::array({json{{"type", "MeshRenderer"},
                                             {"mesh", "props/Props"},
                                             {"part", "Container"},
                                             {"color", HexColour(kContainers[i % 5])},
                                             {"isStatic", true}}});
    children.push_back(object);
  }

  // A grandstand by the start straight, facing the road, when there is room.
  std::vector<Vec3> placed;
  for (double side : {1.0, -1.0}) {
    const Frame frame = layout.line.At(-2.5);
    const Vec3 at = frame.Surface(side * (track.wallOuterHalf() + 2.2));
    const Vec3 spot(at.x, GroundLevel(layout), at.z);
    if (!PropFits(layout, spot, 1.7, placed)) continue;
    placed.push_back(spot);
    json stand = Placed("Grandstand", spot, {0.0, frame.yawDegrees() - side * 90.0, 0.0});
    stand["components"] = json::array({json{{"type", "MeshRenderer"},
                                            {"mesh", "props/Props"},
                                            {"part", "Grandstand"},
                                            {"isStatic", true}}});
    children.push_back(stand);
    break;
  }

  // Props along both sides at a steady spacing, a little jittered, each kind by its weight.
  int weights = 0;
  for (const auto& [part, weight] : palette.props) weights += weight;
  int count = 0;
  const int steps = static_cast<int>(layout.line.length() / palette.propSpacing);
  for (int step = 0; step < steps && count < 120; ++step)
    for (int sideIndex = 0; sideIndex < 2; ++sideIndex) {
      const double side = sideIndex == 0 ? -1.0 : 1.0;
      const double s = (step + Hash01(step, sideIndex, 1)) * palette.propSpacing;
      const Frame frame = layout.line.At(s);
      const double lateral = track.wallOuterHalf() + 0.9 + Hash01(step, sideIndex, 2) * 3.0;
      const Vec3 at = frame.Surface(side * lateral);
      const Vec3 spot(at.x, GroundLevel(layout), at.z);
      const double pick = Hash01(step, sideIndex, 3) * weights;
      int sum = 0;
      std::string part = palette.props.front().first;
      for (const auto& [name, weight] : palette.props) {
        sum += weight;
        if (pick < sum) {
          part = name;
          break;
        }
      }
      const double scale = 0.8 + Hash01(step, sideIndex, 4) * 0.7;
      if (!PropFits(layout, spot, 0.6 * scale, placed)) continue;
      placed.push_back(spot);
      json prop =
          Placed("Prop_" + Two(++count), spot, {0.0, Hash01(step, sideIndex, 5) * 360.0, 0.0});
      prop["scale"] = V3(Vec3(scale));
      prop["components"] = json::array({json{
          {"type", "MeshRenderer"}, {"mesh", "props/Props"}, {"part", part}, {"isStatic", true}}});
      children.push_back(prop);
    }

  json group = Object("Track_Looks");
  group["children"] = children;
  return group;
}

json Sky(const Layout& layout) {
  const Palette palette = PaletteOf(layout.track.name);
  return Single("Environment", json{{"type", "Environment"},
                                    {"skyTopColor", HexColour(palette.skyTop)},
                                    {"skyHorizonColor", HexColour(palette.skyHorizon)},
                                    {"groundColor", HexColour(palette.ground)}});
}

json Scene(const Layout& layout) {
  json objects = json::array();
  objects.push_back(TrackGroup(layout));
  objects.push_back(TrackPath(layout));
  objects.push_back(StartLine(layout));
  objects.push_back(Grid(layout));
  objects.push_back(Targets(layout));
  objects.push_back(Checkpoints(layout));
  objects.push_back(TriggerZones(layout));
  for (json& zone : RespawnZones(layout)) objects.push_back(std::move(zone));
  objects.push_back(GameManager(layout.track));
  objects.push_back(Single("RespawnOrderList", json{{"type", "respawnOrder"}}));
  objects.push_back(
      Single("Surface_Manager", json{{"type", "SurfaceManager"}, {"grip", Asset(kSurfaceTable)}}));
  objects.push_back(PauseObject());
  objects.push_back(Sound());
  objects.push_back(SoundLevelsObject());
  objects.push_back(RaceMusicObject(layout.track.name));
  objects.push_back(Single("EventSystem", json{{"type", "EventSystem"}}));
  objects.push_back(Single("InputManager", json{{"type", "CheckForInputs"},
                                                {"eventSystem", Ref("EventSystem")},
                                                {"obj_Result", Ref(PagePath(6))},
                                                {"obj_SaveYourScore", Ref(PagePath(9))}}));
  for (json& object : ResultObjects()) objects.push_back(std::move(object));
  objects.push_back(MainCanvas());
  objects.push_back(MobileButtons());
  objects.push_back(SplitScreen());
  objects.push_back(RaceDisplay());
  objects.push_back(FollowCamera("Cam_P1", layout, V4(0, 0, 1, 1), true));
  json second = FollowCamera("Cam_P2", layout, V4(0.5, 0, 0.5, 1), false);
  second["active"] = false;
  objects.push_back(second);
  objects.push_back(TrackLooks(layout));
  objects.push_back(Sky(layout));
  return json{{"objects", objects}};
}

// --- Writing ------------------------------------------------------------------------------

constexpr std::size_t kLineWidth = 100;

std::string FormatNumber(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", Round3(value));
  std::string out = text;
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  return out == "-0" ? "0" : out;
}

std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Inline(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return value.get<bool>() ? "true" : "false";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return std::to_string(value.get<long long>());
    case json::value_t::number_float:
      return FormatNumber(value.get<double>());
    case json::value_t::string:
      return Quote(value.get<std::string>());
    case json::value_t::array: {
      std::string out = "[";
      for (std::size_t i = 0; i < value.size(); ++i) out += (i ? ", " : "") + Inline(value[i]);
      return out + "]";
    }
    case json::value_t::object: {
      std::string out = "{";
      bool first = true;
      for (const auto& [key, item] : value.items()) {
        out += (first ? "" : ", ") + Quote(key) + ": " + Inline(item);
        first = false;
      }
      return out + "}";
    }
    default:
      return "null";
  }
}

// Plain values, or short lists of plain values such as [x, y, z]: packed several to a line.
bool Packable(const json& value) {
  if (!value.is_structured()) return true;
  if (!value.is_array()) return false;
  return std::all_of(value.begin(), value.end(), [](const json& v) { return !v.is_structured(); });
}

// Objects and lists go on one line when they fit and hold no list of objects.
bool Flat(const json& value) {
  if (!value.is_structured()) return true;
  for (const json& item : value)
    if (item.is_array() && !item.empty() && item.front().is_object()) return false;
  return std::all_of(value.begin(), value.end(), [](const json& item) {
    return !item.is_structured() || Packable(item) || (item.is_object() && item.size() <= 2);
  });
}

void Emit(const json& value, std::size_t indent, std::size_t column, std::string& out) {
  const std::string flat = Inline(value);
  // A reference or another one-field record stays whole even past the line's width.
  const bool single = value.is_object() && value.size() == 1 && !value.front().is_structured();
  if (!value.is_structured() || value.empty() || single ||
      (Flat(value) && column + flat.size() + 1 <= kLineWidth)) {
    out += flat;
    return;
  }
  const std::string inner(indent + 2, ' ');
  if (value.is_array() && std::all_of(value.begin(), value.end(), Packable)) {
    out += "[\n";
    std::string line;
    for (std::size_t i = 0; i < value.size(); ++i) {
      const std::string item = Inline(value[i]) + (i + 1 < value.size() ? "," : "");
      if (!line.empty() && inner.size() + line.size() + 1 + item.size() > kLineWidth) {
        out += inner + line + "\n";
        line.clear();
      }
      line += (line.empty() ? "" : " ") + item;
    }
    out += inner + line + "\n" + std::string(indent, ' ') + "]";
    return;
  }
  if (value.is_array()) {
    out += "[\n";
    for (std::size_t i = 0; i < value.size(); ++i) {
      out += inner;
      Emit(value[i], indent + 2, inner.size(), out);
      out += i + 1 < value.size() ? ",\n" : "\n";
    }
    out += std::string(indent, ' ') + "]";
    return;
  }
  out += "{\n";
  std::size_t i = 0;
  for (const auto& [key, item] : value.items()) {
    const std::string head = inner + Quote(key) + ": ";
    out += head;
    Emit(item, indent + 2, head.size(), out);
    out += ++i < value.size() ? ",\n" : "\n";
  }
  out += std::string(indent, ' ') + "}";
}

std::string Serialise(const json& scene) {
  std::string out;
  Emit(scene, 0, 0, out);
  return out + "\n";
}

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
