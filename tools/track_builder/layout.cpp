#include "track_builder/layout.h"

namespace track {

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

namespace {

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

}  // namespace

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

// --- Geometry ---------------------------------------------------------------------------------

Vec3 Round3(const Vec3& v) {
  return {Round3(v.x), Round3(v.y), Round3(v.z)};
}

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

// The grid row of slot k (1-based), 0 being pole.
int GridRow(int slot) {
  return slot <= kGridFrontSlots ? kGridFrontSlots - slot : slot - 1;
}

// Where slot k stands across the road, as a fraction of the road width (negative: left).
double GridSide(int slot) {
  return (GridRow(slot) % 2 == 0 ? -1.0 : 1.0) * kGridSide;
}

namespace {

struct Corner {
  double in = 0.0;
  double out = 0.0;
  double turnSign = 0.0;  // +1 left
  double angle = 0.0;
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

}  // namespace

std::string Two(int number) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", number);
  return text;
}

namespace {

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

// The spot a respawned car takes: as high above its checkpoint as the game lifts it, and the
// room the game keeps free for it (a car's footprint with a margin, a car's height).
constexpr double kRespawnLift = 0.5;
constexpr Vec3 kSpotHalfSize{0.3, 0.5, 0.55};

}  // namespace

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

}  // namespace track
