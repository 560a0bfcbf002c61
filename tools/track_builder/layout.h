#pragma once

// The track builder's first stage: the description read and checked for its ranges, the centre
// line it lays out (straights and arcs, the auto straights solved so that the loop closes), and
// the race layout derived from it (sections, meshes, route, grid, zones, checkpoints, respawn
// volumes). The numbers every stage shares are at the top.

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
#include "platform/core/content_file.h"
#include "scene_writer.h"

namespace track {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using scene_writer::Object;
using scene_writer::Ref;
using scene_writer::Round3;
using scene_writer::Serialise;
using scene_writer::Single;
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

std::string Fixed(double value, int decimals = 1);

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

Description ReadDescription(const fs::path& file);

// --- The centre line ------------------------------------------------------------------------

// Heading is the yaw in radians: 0 faces +z, and the direction is (sin, cos) in (x, z), so the
// right-hand side is (cos, −sin). A left turn lowers the heading.
Vec2 Direction(double heading);
Vec2 RightOf(double heading);

// Eases from 0 to 1 with zero slope at both ends.
double Smooth(double f);
double SmoothSlope(double f);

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

Vec3 Round3(const Vec3& v);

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
std::vector<SectionRange> Chunks(const std::vector<Frame>& sections);

// A strip of road surface between lateral offsets (ascending, left to right) over a range of
// sections. Triangles face up.
Mesh SurfaceStrip(const std::vector<Frame>& sections, SectionRange range,
                  const std::vector<double>& laterals);

// A solid wall standing on the verge's outer edge (`side` −1 left, +1 right) over a range of
// sections: inner face, top, outer face and bottom, each facing out of the solid. The pieces
// of a wall meet end to end, so together they are closed round the loop.
Mesh WallStrip(const std::vector<Frame>& sections, SectionRange range, double edge, double side);

// --- The race layout ----------------------------------------------------------------------

struct Zone {
  std::string name;
  double s = 0.0;
  double fraction = 0.0;  // of the road width, positive to the right of the route
  // Each car keeps the lane of its grid slot instead of the racing line (past the start line).
  bool gridLanes = false;
};

// The grid row of slot k (1-based), 0 being pole.
int GridRow(int slot);

// Where slot k stands across the road, as a fraction of the road width (negative: left).
double GridSide(int slot);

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

std::string Two(int number);

// --- Respawn volumes --------------------------------------------------------------------------

// An upright box turned by `yaw` degrees about the vertical.
struct Volume {
  std::string name;
  Vec3 centre{0.0};
  Vec3 size{0.0};
  double yaw = 0.0;
};

Volume RespawnSpot(const Frame& checkpoint);

// Whether two volumes share any point: their heights overlap and no axis of either footprint
// separates the footprints.
bool Overlap(const Volume& a, const Volume& b);

// Below the whole track; on a track with a bridge, also beside the raised road, above the
// ground's level and out of reach of the cars below, so a car falling off the bridge is sent
// back before it drops far. Where such a volume reaches over the road below, its floor stays
// above a car respawned there, or the car would be sent back again the moment it appears.
std::vector<Volume> RespawnVolumes(const Layout& layout);

Layout BuildLayout(const Description& track, const CentreLine& line);

}  // namespace track
