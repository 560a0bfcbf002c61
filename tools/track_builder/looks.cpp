// What the track is drawn with: the model of the track (pieces, ground, gantry), the parts the
// scene draws from it, the sky, and the whole scene put together.

#include "track_builder/scene.h"

namespace track {

namespace {

// Takes 0xRRGGBB and scales each byte to 0..1, with alpha fixed at 1. 0xd7263d splits into 215, 38
// and 61, giving about 0.843, 0.149 and 0.239.
Rgba Colour(unsigned rgb) {
  return {((rgb >> 16) & 0xff) / 255.0f, ((rgb >> 8) & 0xff) / 255.0f, (rgb & 0xff) / 255.0f, 1.0f};
}

// The mask keeps the number at six digits, so the text is nine characters and fits the buffer with
// its terminator. The last FF is full opacity: 0x3d86d8 becomes #3D86D8FF.
std::string HexColour(unsigned rgb) {
  char text[16];
  std::snprintf(text, sizeof text, "#%06XFF", rgb & 0xffffffu);
  return text;
}

// A track's colours and the props along it.
struct Palette {
  // Each is 0xRRGGBB. The tables in PaletteOf fill these fields by position, so a change of order
  // here must be made in every entry there.
  unsigned skyTop, skyHorizon, ground, verge, wallA, wallB;
  // Props by weight, from the prop model's parts.
  std::vector<std::pair<const char*, int>> props;
  // TrackLooks divides the length of the loop by this, so it must be above zero.
  double propSpacing;  // units along the road between props on one side
};

// Looks the name up exactly, case included, and returns a copy. Every palette needs at least one
// prop, because TrackLooks reads the first one without checking.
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
  // A track with no entry of its own still gets a full palette, so a new description can be built
  // before it has colours here.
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
  // Unsigned arithmetic wraps the same way on every platform, so the same numbers give the same
  // choice on every run. Changing a constant here moves and reshapes the props of every track.
  std::uint32_t h = 2166136261u;
  for (int v : {a, b, c}) {
    h ^= static_cast<std::uint32_t>(v);
    h *= 16777619u;
    h ^= h >> 13;
  }
  // The result has 100000 steps and stops at 0.99999. It never reaches 1, which the weighted pick
  // in TrackLooks relies on.
  return (h % 100000u) / 100000.0;
}

// Positions are worked out in doubles and narrowed to float only here, on their way into a mesh.
glm::vec3 F(const Vec3& v) {
  return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

// A face wound so its normal points along `outward`.
void FaceToward(FlatMesh& mesh, std::vector<glm::vec3> corners, const Vec3& outward) {
  // The corners may go round the face in either direction but must follow its edge in order;
  // reversing them flips the normal and keeps the shape. This lets callers mirror a face from left
  // to right without minding its winding.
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
  // Distances are measured on the ground plane from the edge to the other road's centre, so a
  // lower road counts once the edge is within its outer wall plus half a unit.
  const double reach = layout.track.wallOuterHalf() + 0.5;
  for (const Frame& other : layout.sections) {
    // Sections close by along the line belong to the same stretch of road and must not cut its own
    // skirt short.
    if (std::abs(layout.line.Offset(frame.s, other.s)) < 4.0) continue;
    // Only a road at least 0.8 below the edge counts as passing underneath; one level with it or
    // above is ignored.
    if (other.centre.y > edge.y - 0.8) continue;
    const Vec2 d{other.centre.x - edge.x, other.centre.z - edge.z};
    // Where several lower sections are in reach, the highest limit wins, so the opening clears all
    // of them.
    if (glm::length(d) < reach) bottom = std::max(bottom, other.centre.y + kBridgeClearance - 0.1);
  }
  // Keeps the skirt from ending above the edge it hangs from. A road only 0.8 below would do that
  // with a clearance of more than 0.9; the skirt then has no height and DrawPiece may leave it
  // out.
  return std::min(bottom, edge.y);
}

// Each step of the loop joins one section to the next with flat four-cornered faces, sorted into a
// mesh by surface. The last step reaches the section after the range, so a piece ends where the
// following section begins.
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
    // The modulo joins the last section back to the first and closes the loop.
    const Frame& b = sections[(index + 1) % total];
    // Lays a band between two sideways offsets from the centre line, negative to the left. The
    // lift raises it straight up, so paint does not lie in the same plane as the asphalt and
    // flicker.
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
      // Both sides take their colour from the same index, so red and white stand opposite each
      // other across the road.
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
    // One section in three carries a dash, so the length of dashes and gaps follows the spacing of
    // the sections.
    if (index % 3 == 0) strip(m.lines, -0.04, 0.04, 0.004);
    // The start line: a chequered band across the road from the line on.
    const double along = layout.line.Wrap(a.s);
    // The second test catches a section that sits on the line but whose distance was rounded to
    // just under the full length.
    if (along < 0.35 || along > layout.line.length() - 0.01) {
      // Squares are about 0.25 wide and stretched to fill the road exactly: a width of 3.0 gives
      // 12 squares of 0.25, and 3.1 gives 12 of about 0.258. A narrow road still gets four.
      const int squares = std::max(4, static_cast<int>(std::round(track.width / 0.25)));
      for (int row = 0; row < 2; ++row)
        for (int c = 0; c < squares; ++c) {
          // Only the light squares are drawn; the asphalt between them serves as the dark ones.
          if ((c + row) % 2 != 0) continue;
          const double x0 = -half + track.width * c / squares;
          const double x1 = -half + track.width * (c + 1) / squares;
          // The rows are measured from the line itself and not from the section, so they cover 0
          // to 0.15 and 0.15 to 0.30 whatever the section spacing.
          const Frame r0 = layout.line.At(0.15 * row);
          const Frame r1 = layout.line.At(0.15 * (row + 1));
          // Slightly higher than the 0.004 of the painted lines, so the band lies over them where
          // they cross.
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
      // The wall's inner face stands on the outer edge of the verge and rises straight up, even
      // where the road is banked.
      const Vec3 footA = a.Surface(side * verge);
      const Vec3 footB = b.Surface(side * verge);
      const Vec3 outA = a.right() * (side * kWallThickness);
      const Vec3 outB = b.right() * (side * kWallThickness);
      const Vec3 h(0.0, kWallHeight, 0.0);
      // Two sections in a row share a colour, so a block is two sections long.
      FlatMesh& block = (index / 2) % 2 == 0 ? m.wallA : m.wallB;
      const Vec3 toRoad = a.right() * -side;
      FaceToward(block, {F(footA), F(footB), F(footB + h), F(footA + h)}, toRoad);
      FaceToward(block,
                 {F(footA + outA), F(footB + outB), F(footB + outB + h), F(footA + outA + h)},
                 -toRoad);
      FaceToward(m.wallTop, {F(footA + h), F(footB + h), F(footB + outB + h), F(footA + outA + h)},
                 up);
      // Measured from the outer foot of the wall, where the skirt hangs, and separately at both
      // ends, so its lower edge can slope between them.
      const double lowA = SkirtBottom(layout, a, footA + outA, ground);
      const double lowB = SkirtBottom(layout, b, footB + outB, ground);
      // Leaves out slivers: the skirt is drawn only if one end at least drops by more than 0.02.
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
    // All four corners must be more than 0.5 above the ground, so a stretch with even one low
    // corner gets no floor.
    if (std::min({leftA.y, rightA.y, leftB.y, rightB.y}) > ground + 0.5) {
      const Vec3 d(0.0, -kWallDepth, 0.0);
      FaceToward(m.skirt, {F(leftA + d), F(rightA + d), F(rightB + d), F(leftB + d)}, -up);
    }
  }
  return m;
}

// The names here become the materials of the model. Surfaces without faces are left out, so a
// piece with no skirt carries no empty primitive.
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
  // Starts inside out, so the first section sets both corners.
  Vec3 low(1e9), high(-1e9);
  for (const Frame& frame : layout.sections) {
    low = glm::min(low, frame.centre);
    high = glm::max(high, frame.centre);
  }
  // Added on every side of the centre line's extent: a track from x -30 to 50 gets a plane from
  // -250 to 270.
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
  // The middle of the two chequered rows on the road, which run from 0 to 0.30.
  const Frame frame = layout.line.At(0.15);
  // The posts are centred on the thickness of the walls, and the beam and banner take their width
  // from the same reach.
  const double reach = layout.track.surfaceHalf() + kWallThickness * 0.5;
  FlatMesh posts, beam, checks;
  const Vec3 up(0.0, 1.0, 0.0);
  const Vec3 fwd = frame.forward();
  const Vec3 right = frame.right();
  auto box = [&](FlatMesh& mesh, const Vec3& centre, double sx, double sy, double sz) {
    // A box along the road's axes: sx across, sy up, sz along.
    const Vec3 ax = right * (sx / 2), ay = up * (sy / 2), az = fwd * (sz / 2);
    // Takes a corner as signs: -1 or 1 along each axis picks a side of the box, since the axes are
    // already halved.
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
  // The beam runs 0.1 past the centre of each post, 0.02 beyond the post's outer face.
  box(beam, middle, reach * 2 + 0.2, 0.12, 0.2);
  // The banner under the beam, chequered on both faces.
  const int squares = static_cast<int>(std::round(reach * 2 / 0.2));
  for (int row = 0; row < 2; ++row)
    for (int c = 0; c < squares; ++c) {
      if ((c + row) % 2 != 0) continue;
      const double x = -reach + (c + 0.5) * (reach * 2 / squares);
      // The rows are centred 0.16 and 0.30 below the beam's middle and are 0.14 high, so they
      // cover 0.09 to 0.37 without a gap.
      const Vec3 centre = middle + right * x - up * (0.16 + 0.14 * row);
      // At 0.06 thick against the banner's 0.04, each square stands out 0.01 on both faces, so one
      // box shows from either direction.
      box(checks, centre, reach * 2 / squares, 0.14, 0.06);
    }
  // The light backing reaches from 0.08 to 0.38 below the beam's middle, a border of 0.01 above
  // and below the squares.
  box(beam, middle - up * 0.23, reach * 2, 0.3, 0.04);
  return {"Gantry",
          {posts.As("Steel", kSteel), beam.As("Banner", kLine), checks.As("Checks", kBlack)}};
}

// The extra 0.02 keeps the floor under the road from lying in the ground plane. The model's ground
// and the props both take their height from here, so props stand on the drawn plane.
double GroundLevel(const Layout& layout) {
  return layout.lowestSurface - kWallDepth - 0.02;
}

// TrackModel names the model's nodes with this and TrackLooks asks for the parts by it, so both
// must keep using it. Numbers start at 1.
std::string PieceName(std::size_t k) {
  return "Piece_" + Two(static_cast<int>(k) + 1);
}

}  // namespace

// The drawn model of a track: its pieces, the ground and the gantry.
std::vector<GlbNode> TrackModel(const Layout& layout) {
  const Palette palette = PaletteOf(layout.track.name);
  const double ground = GroundLevel(layout);
  std::vector<GlbNode> nodes;
  // TrackLooks splits the same sections again to count the pieces; both must split alike, or the
  // scene would name parts the model lacks.
  const std::vector<SectionRange> chunks = Chunks(layout.sections);
  for (std::size_t k = 0; k < chunks.size(); ++k)
    nodes.push_back(PieceNode(PieceName(k), DrawPiece(layout, chunks[k], ground), palette));
  nodes.push_back(GroundNode(layout, ground, palette));
  nodes.push_back(GantryNode(layout));
  return nodes;
}

namespace {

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
  // Height is ignored, so nothing is placed under a bridge either. The check is against section
  // centres, so it is only as fine as their spacing.
  const double clear = layout.track.wallOuterHalf() + radius + 0.3;
  for (const Frame& frame : layout.sections) {
    const Vec2 d{frame.centre.x - at.x, frame.centre.z - at.z};
    if (glm::length(d) < clear) return false;
  }
  for (const SceneryBox& box : layout.track.scenery) {
    const Vec2 d{box.position.x - at.x, box.position.z - at.z};
    // The box counts as a circle of half its longer side, so its yaw does not matter.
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
  // Only the number of pieces is needed here; their shapes are in the model.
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
  // The right side is tried first and the left only if that is blocked. The stand goes in before
  // the props so that they make way for it.
  for (double side : {1.0, -1.0}) {
    const Frame frame = layout.line.At(-2.5);
    const Vec3 at = frame.Surface(side * (track.wallOuterHalf() + 2.2));
    const Vec3 spot(at.x, GroundLevel(layout), at.z);
    // On level road the stand is 2.2 outside the wall and the test asks for 2.0 (its radius of 1.7
    // and 0.3), so its own straight does not refuse it; a bend or another stretch nearby can.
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
  // Rounded down, so every step lies wholly within the loop: 100 units at a spacing of 2.6 give 38
  // steps.
  const int steps = static_cast<int>(layout.line.length() / palette.propSpacing);
  // The limit counts props actually placed and is tested once per step, so a step begun at 119 may
  // still fill both sides and end at 121. Each prop also counts towards the object limit that
  // main.cpp checks.
  for (int step = 0; step < steps && count < 120; ++step)
    for (int sideIndex = 0; sideIndex < 2; ++sideIndex) {
      const double side = sideIndex == 0 ? -1.0 : 1.0;
      // Puts the prop anywhere within its own step. The last argument of Hash01 differs for each
      // choice, so position, distance, kind, size and turn do not move together.
      const double s = (step + Hash01(step, sideIndex, 1)) * palette.propSpacing;
      const Frame frame = layout.line.At(s);
      // Between 0.9 and 3.9 outside the wall.
      const double lateral = track.wallOuterHalf() + 0.9 + Hash01(step, sideIndex, 2) * 3.0;
      const Vec3 at = frame.Surface(side * lateral);
      const Vec3 spot(at.x, GroundLevel(layout), at.z);
      const double pick = Hash01(step, sideIndex, 3) * weights;
      int sum = 0;
      std::string part = palette.props.front().first;
      for (const auto& [name, weight] : palette.props) {
        sum += weight;
        // Walks the running sum of the weights. With Tree 6, TyreStack 1 and Rock 1 the total is
        // 8; a pick of 6.4 passes 6 and stops at 7, a TyreStack.
        if (pick < sum) {
          part = name;
          break;
        }
      }
      const double scale = 0.8 + Hash01(step, sideIndex, 4) * 0.7;
      // A refused spot is left empty and not tried again. The choices hang on step and side, not
      // on the count, so a gap does not change what later steps draw from the hash.
      if (!PropFits(layout, spot, 0.6 * scale, placed)) continue;
      placed.push_back(spot);
      // The count goes up only here, so names run on without gaps whatever was refused.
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

// The ground colour is the one GroundNode gives the plane, so the two match.
json Sky(const Layout& layout) {
  const Palette palette = PaletteOf(layout.track.name);
  return Single("Environment", json{{"type", "Environment"},
                                    {"skyTopColor", HexColour(palette.skyTop)},
                                    {"skyHorizonColor", HexColour(palette.skyHorizon)},
                                    {"groundColor", HexColour(palette.ground)}});
}

}  // namespace

// The order of the list is the order in the written scene, so moving a line changes the output of
// every track.
json Scene(const Layout& layout) {
  json objects = json::array();
  objects.push_back(TrackGroup(layout));
  objects.push_back(TrackPath(layout));
  objects.push_back(StartLine(layout));
  objects.push_back(Grid(layout));
  objects.push_back(Targets(layout));
  objects.push_back(Checkpoints(layout));
  objects.push_back(TriggerZones(layout));
  // The zones join the list one by one as objects of their own, not as children of a group.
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
  // The second camera is written inactive, so something must switch it on before it shows.
  second["active"] = false;
  objects.push_back(second);
  objects.push_back(TrackLooks(layout));
  objects.push_back(Sky(layout));
  // Build in main.cpp counts the objects under this key, children included, so the key must stay
  // as it is.
  return json{{"objects", objects}};
}

}  // namespace track
