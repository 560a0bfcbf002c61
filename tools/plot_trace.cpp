// Draws a track scene from above as a PNG, with the cars' traces of a headless run over it.
//
//   plot_trace --scene content/scenes/Harbour_Oval.json [--trace race.csv ...] --out race.png
//              [--size 1200]
//
// The picture shows the scene's meshes (road, kerbs, verges, walls, higher parts drawn over
// lower ones and lighter), scenery boxes, the route with its first waypoint, the start line,
// the grid, the numbered checkpoints, the computer drivers' trigger zones (orange where they
// send the cars right of the route, blue where left, with a dot where the first computer car
// is sent) and the respawn volumes. A trace is the game's CSV (--trace FILE: a header naming
// the columns, at least car, x and z; one row per physics step per car); each car is drawn in
// its own colour, ending in a dot. Without --trace only the track is drawn.
//
// The view is from above as the game's cameras see it: x to the right and z up the picture, so a
// car facing up the picture has its right (local +x) on the right and a left turn of the road
// turns left in the picture. --size is the longer side in pixels.
//
// Exit status: 0 written, 1 the picture could not be written, 2 bad input.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <nlohmann/json.hpp>
#include <stb_easy_font.h>
#include <stb_image_write.h>

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Vec2 = glm::dvec2;  // (x, z) on the ground
using Vec3 = glm::dvec3;
using Mat4 = glm::dmat4;

constexpr double kPi = std::numbers::pi;

// Raised for anything wrong in the scene or trace files. main turns it into exit status 2, so a
// new input check should throw this type; the handler there catches no other.
struct BadInput : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Channels run from 0 to 255 but stay doubles, so DrawTrack can shade a colour past 255; Blend
// rounds and clamps when it stores the pixel.
struct Rgb {
  double r = 0, g = 0, b = 0;
};

constexpr Rgb kBackground{28, 32, 38};
constexpr Rgb kRoad{92, 94, 100};
constexpr Rgb kKerb{196, 64, 52};
constexpr Rgb kVerge{88, 132, 70};
constexpr Rgb kWall{214, 208, 190};
constexpr Rgb kOtherMesh{140, 140, 140};
constexpr Rgb kScenery{150, 112, 70};
constexpr Rgb kRoute{255, 214, 0};
constexpr Rgb kStartLine{255, 255, 255};
constexpr Rgb kGrid{235, 235, 235};
constexpr Rgb kCheckpoint{70, 150, 255};
constexpr Rgb kZoneRight{255, 150, 40};
constexpr Rgb kZoneLeft{60, 200, 255};
constexpr Rgb kZoneMiddle{230, 230, 230};
constexpr Rgb kRespawnZone{200, 40, 40};
constexpr Rgb kText{255, 255, 255};
// One colour per car, by player number.
constexpr std::array<Rgb, 8> kCarColours = {{{230, 25, 75},
                                             {60, 220, 75},
                                             {0, 130, 255},
                                             {255, 225, 25},
                                             {245, 130, 48},
                                             {190, 60, 255},
                                             {70, 240, 240},
                                             {240, 50, 230}}};

// --- The scene --------------------------------------------------------------------------------

struct Triangle {
  // Already in world space. The y values are kept because DrawTrack sorts and shades by height.
  std::array<Vec3, 3> corners;
  Rgb colour;
};

// The footprint of a box collider. The corners go round the edge in order, which both the outline
// and the convex fill in DrawTrack rely on. The full matrix is kept as well, because the dot of a
// trigger zone is placed in the zone's own frame.
struct Box {
  std::array<Vec2, 4> corners;
  Mat4 world{1.0};
  std::string tag;
  bool trigger = false;
  std::optional<double> offset;  // a trigger zone's offset for the first computer car
};

struct Marker {
  Mat4 world{1.0};
  std::string name;
};

// What ReadObject gathers from the object tree. Positions and matrices here are in world space, so
// drawing needs no knowledge of parents.
struct Track {
  std::vector<Triangle> triangles;
  std::vector<Box> boxes;
  std::vector<Vec3> route;
  std::vector<Marker> checkpoints;
  std::vector<Marker> grid;
};

// A missing key gives the fallback, but a key with the wrong shape is an error. An element that is
// not a number makes get throw a json exception, which ReadScene turns into BadInput.
Vec3 Read3(const json& node, const char* key, Vec3 fallback) {
  if (!node.contains(key)) return fallback;
  const json& v = node[key];
  if (!v.is_array() || v.size() != 3)
    throw BadInput(std::string("\"") + key + "\": expects [x, y, z]");
  return {v[0].get<double>(), v[1].get<double>(), v[2].get<double>()};
}

// The engine's order: z, then x, then y (q = Ry·Rx·Rz).
Mat4 Rotation(const Vec3& degrees) {
  // Each rotate multiplies on the right, so the call written last acts on a point first: z, then
  // x, then y. Swapping the calls would turn objects with more than one non-zero angle
  // differently.
  const Vec3 r = degrees * (kPi / 180.0);
  Mat4 m(1.0);
  m = glm::rotate(m, r.y, Vec3(0, 1, 0));
  m = glm::rotate(m, r.x, Vec3(1, 0, 0));
  m = glm::rotate(m, r.z, Vec3(0, 0, 1));
  return m;
}

// The fourth coordinate of 1 lets the matrix's translation take effect.
Vec3 Apply(const Mat4& m, const Vec3& p) {
  return Vec3(m * glm::dvec4(p, 1.0));
}

// The name is tested before the tag, so a mesh named as a kerb keeps the kerb colour even when
// tagged Wall. Searching backwards from position 0 makes rfind a prefix test: "Kerb_Left" matches,
// "Old_Kerb" does not.
Rgb MeshColour(const std::string& name, const std::string& tag) {
  if (name == "Road") return kRoad;
  if (name.rfind("Kerb", 0) == 0) return kKerb;
  if (name.rfind("Verge", 0) == 0) return kVerge;
  if (tag == "Wall") return kWall;
  return kOtherMesh;
}

// Walks the object tree depth first, adding what it finds to the track. A template instance
// returns before its children are visited, so its whole subtree is left out.
void ReadObject(const json& node, const Mat4& parent, Track& track) {
  if (!node.is_object()) throw BadInput("an object is not a JSON object");
  // Template instances (cars) carry nothing of the track.
  if (node.contains("template")) return;
  const std::string name = node.value("name", "");
  const std::string tag = node.value("tag", "");
  // Builds parent · translation · rotation · scale, so a local point is scaled first and moved
  // last. With position (10, 0, 0), scale 2 and no rotation or parent, local (1, 0, 0) lands at
  // (12, 0, 0). Children receive this matrix and so inherit the scale too.
  Mat4 world = glm::translate(parent, Read3(node, "position", Vec3(0.0)));
  world = world * Rotation(Read3(node, "rotation", Vec3(0.0)));
  world = glm::scale(world, Read3(node, "scale", Vec3(1.0)));

  if (tag == "Checkpoint") track.checkpoints.push_back({world, name});
  // The prefix includes the zero: "Start_Position_01" is a grid slot, "Start_Position_10" is not.
  if (name.rfind("Start_Position_0", 0) == 0) track.grid.push_back({world, name});
  std::optional<double> zoneOffset;
  if (node.contains("components")) {
    // A separate pass, because the box collider may be listed before the component holding its
    // offset. Entry 1 of the list is used; a list with fewer than two entries leaves the offset
    // empty. If several components qualify, the last one wins.
    for (const json& component : node["components"]) {
      const std::string type = component.value("type", "");
      if (type == "TriggersAI" && component.contains("l_targetsValues") &&
          component["l_targetsValues"].size() > 1)
        zoneOffset = component["l_targetsValues"][1].get<double>();
    }
    for (const json& component : node["components"]) {
      const std::string type = component.value("type", "");
      if (type == "MeshCollider") {
        std::vector<Vec3> vertices;
        // Vertices are moved to world space once, before the triangles index them. A collider
        // without vertices gives an empty list, and then any triangle index is rejected below.
        for (const json& v : component.value("vertices", json::array()))
          vertices.push_back(
              Apply(world, {v[0].get<double>(), v[1].get<double>(), v[2].get<double>()}));
        const json triangles = component.value("triangles", json::array());
        const Rgb colour = MeshColour(name, tag);
        // Three indices make a triangle. The bound drops an incomplete group at the end: of 7
        // indices, 0 to 5 make two triangles and index 6 is ignored.
        for (std::size_t i = 0; i + 2 < triangles.size(); i += 3) {
          Triangle triangle{{}, colour};
          for (std::size_t k = 0; k < 3; ++k) {
            // Checked before use, as indexing the vector past its end is undefined. Read as a
            // signed int so that a negative index is caught as well.
            const int index = triangles[i + k].get<int>();
            if (index < 0 || index >= static_cast<int>(vertices.size()))
              throw BadInput("MeshCollider of \"" + name + "\": a triangle names vertex " +
                             std::to_string(index));
            triangle.corners[k] = vertices[index];
          }
          track.triangles.push_back(triangle);
        }
      } else if (type == "BoxCollider") {
        const Vec3 centre = Read3(component, "center", Vec3(0.0));
        const Vec3 size = Read3(component, "size", Vec3(1.0));
        Box box;
        box.world = world;
        box.tag = tag;
        box.trigger = component.value("isTrigger", false);
        box.offset = zoneOffset;
        // Signs for the four corners, in order round the rectangle. A size of 4 in x and 2 in z
        // gives local corners at ±2 and ±1 about the centre. Listing them crosswise would make the
        // outline cross itself and break the convex fill.
        const std::array<Vec2, 4> signs = {{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}};
        for (std::size_t k = 0; k < 4; ++k) {
          // The corners are taken at the centre's height and moved to world space before the
          // height is dropped, so a turned or tilted box keeps its true outline at that level.
          const Vec3 p =
              Apply(world, centre + Vec3(signs[k].x * size.x / 2, 0.0, signs[k].y * size.z / 2));
          box.corners[k] = {p.x, p.z};
        }
        track.boxes.push_back(box);
      } else if (type == "TrackRoute") {
        // Waypoints are local to the object holding the route, so they go through its matrix.
        // Their order is the order of travel along the drawn line.
        for (const json& v : component.value("waypoints", json::array()))
          track.route.push_back(
              Apply(world, {v[0].get<double>(), v[1].get<double>(), v[2].get<double>()}));
      }
    }
  }
  // Outside the components block, so a plain group object without components still passes its
  // transform on to its children.
  for (const json& child : node.value("children", json::array())) ReadObject(child, world, track);
}

// Reads a whole scene or throws BadInput; no half-read track reaches the caller.
Track ReadScene(const fs::path& file) {
  std::ifstream in(file);
  if (!in) throw BadInput(file.string() + ": cannot be read");
  try {
    const json scene = json::parse(in);
    if (!scene.contains("objects") || !scene["objects"].is_array())
      throw BadInput(file.string() + ": \"objects\": expects a list of objects");
    Track track;
    for (const json& object : scene["objects"]) ReadObject(object, Mat4(1.0), track);
    return track;
  } catch (const json::exception& error) {
    // Syntax errors and values of the wrong type both arrive here. Without the change of type they
    // would pass main's handler and end the program.
    throw BadInput(file.string() + ": " + error.what());
  } catch (const BadInput& error) {
    // ReadObject and Read3 know the node but not the file, so the file name is put in front here.
    throw BadInput(file.string() + ": " + error.what());
  }
}

// --- Traces ---------------------------------------------------------------------------------

// Each car's path in (x, z), by player number.
using Traces = std::map<int, std::vector<Vec2>>;

// Splits at every comma, with no quoting. A final empty cell is not returned: "1,2," gives two
// cells, so ReadTrace rejects a row whose last value is missing.
std::vector<std::string> SplitCsv(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream stream(line);
  std::string cell;
  while (std::getline(stream, cell, ',')) cells.push_back(cell);
  return cells;
}

// Adds to what is already in the map. When several files hold the same car number, their points
// join one path in the order the files were given.
void ReadTrace(const fs::path& file, Traces& traces) {
  std::ifstream in(file);
  if (!in) throw BadInput(file.string() + ": cannot be read");
  std::string line;
  if (!std::getline(in, line)) throw BadInput(file.string() + ": empty, expected a header");
  const std::vector<std::string> header = SplitCsv(line);
  // Finds columns by exact name, so their order does not matter and extra columns are allowed.
  const auto column = [&](const std::string& name) {
    const auto it = std::find(header.begin(), header.end(), name);
    if (it == header.end()) throw BadInput(file.string() + ": line 1: no column \"" + name + "\"");
    return static_cast<std::size_t>(it - header.begin());
  };
  const std::size_t car = column("car");
  const std::size_t x = column("x");
  const std::size_t z = column("z");
  for (int number = 2; std::getline(in, line); ++number) {
    if (line.empty()) continue;
    const std::vector<std::string> cells = SplitCsv(line);
    try {
      // The text of this exception is never shown; throwing merely reaches the handler below,
      // which also takes the failures of stoi and stod. Those two stop at the first character they
      // cannot use, so a car written "1.0" reads as 1.
      if (cells.size() != header.size()) throw std::invalid_argument("columns");
      traces[std::stoi(cells[car])].push_back({std::stod(cells[x]), std::stod(cells[z])});
    } catch (const std::exception&) {
      throw BadInput(file.string() + ": line " + std::to_string(number) + ": expected " +
                     std::to_string(header.size()) + " numbers, got \"" + line + "\"");
    }
  }
}

// --- Drawing --------------------------------------------------------------------------------

class Picture {
 public:
  // Fits the world rectangle into the picture with one scale for both axes, so shapes are not
  // stretched. For size 1200 and an extent of 146 by 73, the scale is (1200 - 32) / 146 = 8 pixels
  // per unit, and the picture is 1200 by 616.
  Picture(Vec2 low, Vec2 high, int size) : low_(low), high_(high) {
    // At least one unit each way, so a single point or a straight line along an axis does not
    // divide by zero or give a picture without room.
    const Vec2 extent = glm::max(high - low, Vec2(1.0));
    const double margin = 16.0;
    scale_ = (size - 2 * margin) / std::max(extent.x, extent.y);
    margin_ = margin;
    width_ = static_cast<int>(std::ceil(extent.x * scale_ + 2 * margin));
    height_ = static_cast<int>(std::ceil(extent.y * scale_ + 2 * margin));
    // Three bytes per pixel, rows from the top with no padding, as Write hands them to the PNG
    // writer.
    pixels_.assign(static_cast<std::size_t>(width_) * height_ * 3, 0);
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) Blend(x, y, kBackground, 1.0);
  }

  // World (x, z) to pixels: x to the right, z up.
  Vec2 ToPixel(Vec2 world) const {
    // Picture rows count downwards, so z is measured from the top edge. The corner with the lowest
    // x and highest z lands exactly at (margin, margin).
    return Vec2(world.x - low_.x, high_.y - world.y) * scale_ + Vec2(margin_);
  }
  double scale() const { return scale_; }

  // Mixes a colour into one pixel. The bounds test is the clipping for every shape, so callers may
  // pass coordinates far outside the picture. Alpha 0.5 of 255 over 28 gives 141.5, stored as 142.
  void Blend(int x, int y, const Rgb& colour, double alpha) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 3];
    const double c[3] = {colour.r, colour.g, colour.b};
    for (int k = 0; k < 3; ++k)
      p[k] = static_cast<std::uint8_t>(
          std::clamp(std::lround(p[k] + (c[k] - p[k]) * alpha), 0L, 255L));
  }

  // A filled polygon with corners in world (x, z), convex, either winding.
  void FillConvex(const std::vector<Vec2>& world, const Rgb& colour, double alpha) {
    std::vector<Vec2> p;
    for (const Vec2& w : world) p.push_back(ToPixel(w));
    // Needs at least one corner; the callers pass three or four.
    Vec2 lo = p[0], hi = p[0];
    for (const Vec2& q : p) {
      lo = glm::min(lo, q);
      hi = glm::max(hi, q);
    }
    // Sums to twice the signed area. Its sign gives the winding, which the edge test below uses to
    // accept either direction. An upright triangle seen from above collapses to a line with no
    // area, and is skipped.
    double area = 0.0;
    for (std::size_t i = 0; i < p.size(); ++i) area += Cross(p[i], p[(i + 1) % p.size()]);
    if (std::abs(area) < 1e-9) return;
    const double sign = area > 0 ? 1.0 : -1.0;
    for (int y = static_cast<int>(std::floor(lo.y)); y <= static_cast<int>(std::ceil(hi.y)); ++y)
      for (int x = static_cast<int>(std::floor(lo.x)); x <= static_cast<int>(std::ceil(hi.x));
           ++x) {
        // Tests the pixel's centre against each edge: inside means on the inner side of all of
        // them, which holds only for convex shapes. Centres exactly on an edge count as inside, so
        // neighbouring triangles leave no gap along a shared edge.
        const Vec2 c(x + 0.5, y + 0.5);
        bool inside = true;
        for (std::size_t i = 0; i < p.size() && inside; ++i)
          inside = sign * Cross(p[(i + 1) % p.size()] - p[i], c - p[i]) >= 0.0;
        if (inside) Blend(x, y, colour, alpha);
      }
  }

  // A line in world coordinates, `width` pixels wide.
  void Line(Vec2 a, Vec2 b, const Rgb& colour, double width, double alpha = 1.0) {
    const Vec2 pa = ToPixel(a);
    const Vec2 pb = ToPixel(b);
    const int steps = std::max(1, static_cast<int>(std::ceil(glm::length(pb - pa) * 2.0)));
    for (int i = 0; i <= steps; ++i)
      Disc(pa + (pb - pa) * (static_cast<double>(i) / steps), width / 2, colour, alpha);
  }

  void Dot(Vec2 world, double radius, const Rgb& colour) {
    Disc(ToPixel(world), radius, colour, 1.0);
  }

  // Text with its top-left corner at pixel `at`, in the small built-in font scaled by `zoom`.
  void Text(Vec2 at, const std::string& text, const Rgb& colour, double zoom = 2.0) {
    // Shared by all calls, so Text must not run on two threads at once. A quad takes 64 bytes,
    // which leaves room for 937; the font code stops when the buffer is full, cutting off longer
    // text.
    static char buffer[60000];
    // The font function takes a writable, null-terminated string, hence the copy.
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    const int quads = stb_easy_font_print(0.0f, 0.0f, copy.data(), nullptr, buffer, sizeof buffer);
    for (int q = 0; q < quads; ++q) {
      // A quad is four vertices of 16 bytes: three floats and a packed colour. Floats 0 and 1 are
      // the first corner, 8 and 9 the opposite one, which is enough for an upright rectangle. The
      // packed colour is ignored in favour of the argument.
      const float* v = reinterpret_cast<const float*>(buffer + q * 4 * 16);
      const double x0 = at.x + v[0] * zoom, y0 = at.y + v[1] * zoom;
      const double x1 = at.x + v[8] * zoom, y1 = at.y + v[9] * zoom;
      // Rounds outwards so that strokes survive a fractional zoom: a span from 3 to 4.5 fills
      // pixels 3 and 4.
      for (int y = static_cast<int>(std::floor(y0)); y < static_cast<int>(std::ceil(y1)); ++y)
        for (int x = static_cast<int>(std::floor(x0)); x < static_cast<int>(std::ceil(x1)); ++x)
          Blend(x, y, colour, 1.0);
    }
  }
  // Text with a dark outline, readable on any ground.
  void Label(Vec2 at, const std::string& text, const Rgb& colour, double zoom = 2.0) {
    // Four black copies, each one pixel off, make the outline. The coloured text must come last or
    // they would cover it.
    for (const Vec2 shift : {Vec2(-1, 0), Vec2(1, 0), Vec2(0, -1), Vec2(0, 1)})
      Text(at + shift, text, {0, 0, 0}, zoom);
    Text(at, text, colour, zoom);
  }

  bool Write(const fs::path& file) const {
    return stbi_write_png(file.string().c_str(), width_, height_, 3, pixels_.data(), width_ * 3) !=
           0;
  }

 private:
  // The z part of the cross product. Its sign tells on which side of a the vector b lies;
  // FillConvex uses it for both the area and the edge tests.
  static double Cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }

  // Takes its centre in pixels, unlike Dot, which converts from world coordinates first.
  void Disc(Vec2 centre, double radius, const Rgb& colour, double alpha) {
    const double r = std::max(radius, 0.5);
    for (int y = static_cast<int>(std::floor(centre.y - r));
         y <= static_cast<int>(std::ceil(centre.y + r)); ++y)
      for (int x = static_cast<int>(std::floor(centre.x - r));
           x <= static_cast<int>(std::ceil(centre.x + r)); ++x) {
        const Vec2 d = Vec2(x + 0.5, y + 0.5) - centre;
        if (glm::dot(d, d) <= r * r) Blend(x, y, colour, alpha);
      }
  }

  // World bounds of the framed area; the y of each holds world z.
  Vec2 low_;
  Vec2 high_;
  // Pixels per world unit.
  double scale_ = 1.0;
  double margin_ = 0.0;
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> pixels_;
};

// Drops the height. From here on, the y of a Vec2 is world z.
Vec2 Flat(const Vec3& p) {
  return {p.x, p.z};
}

// Paints in layers, each over the ones before: meshes, boxes, route, grid, then checkpoints with
// their names.
void DrawTrack(Picture& picture, const Track& track) {
  // Lower parts first, so a bridge lies over the road beneath it; higher parts are lighter.
  std::vector<std::size_t> order(track.triangles.size());
  // Sorts indices rather than triangles, since the track is const.
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The mean of the corner heights: a ramp triangle with corners at 0, 0 and 3 counts as 1.
  const auto height = [&](std::size_t i) {
    const auto& c = track.triangles[i].corners;
    return (c[0].y + c[1].y + c[2].y) / 3.0;
  };
  // Stable, so triangles at equal height keep their scene order and the later one is painted on
  // top.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return height(a) < height(b); });
  double low = 0.0, high = 0.0;
  if (!order.empty()) {
    low = height(order.front());
    high = height(order.back());
  }
  for (std::size_t i : order) {
    const Triangle& triangle = track.triangles[i];
    // Places the triangle between the lowest (0) and highest (1). With heights from 0 to 4, the
    // road's red of 92 becomes 73.6 at the bottom and 105.8 at the top. A nearly flat track gets
    // the middle shade instead, which avoids dividing by zero and magnifying tiny bumps.
    const double lift = high - low > 0.1 ? (height(i) - low) / (high - low) : 0.5;
    const double shade = 0.8 + 0.35 * lift;
    const Rgb colour{triangle.colour.r * shade, triangle.colour.g * shade,
                     triangle.colour.b * shade};
    picture.FillConvex(
        {Flat(triangle.corners[0]), Flat(triangle.corners[1]), Flat(triangle.corners[2])}, colour,
        1.0);
  }

  // The tag decides first, the trigger flag last. A trigger box with none of the three tags is
  // therefore not drawn, while a solid box without them is painted as scenery.
  for (const Box& box : track.boxes) {
    const std::vector<Vec2> corners(box.corners.begin(), box.corners.end());
    if (box.tag == "RespawnZone") {
      for (std::size_t k = 0; k < 4; ++k)
        picture.Line(corners[k], corners[(k + 1) % 4], kRespawnZone, 1.5, 0.8);
    } else if (box.tag == "TriggerStart") {
      picture.FillConvex(corners, kStartLine, 0.55);
    } else if (box.tag == "TriggerAI") {
      // A missing offset counts as 0 and takes the neutral colour, as does anything within 0.01 of
      // the middle.
      const double offset = box.offset.value_or(0.0);
      const Rgb colour = offset > 0.01 ? kZoneRight : offset < -0.01 ? kZoneLeft : kZoneMiddle;
      picture.FillConvex(corners, colour, 0.45);
      // The offset runs along the zone's own x axis and is stretched by its scale: 0.5 in an
      // unrotated zone scaled by 4 puts the dot 2 units to the right of the zone's origin.
      picture.Dot(Flat(Apply(box.world, {offset, 0.0, 0.0})), 2.5, colour);
    } else if (!box.trigger) {
      picture.FillConvex(corners, kScenery, 1.0);
    }
  }

  // The remainder joins the last waypoint back to the first, closing the lap.
  for (std::size_t i = 0; i < track.route.size(); ++i)
    picture.Line(Flat(track.route[i]), Flat(track.route[(i + 1) % track.route.size()]), kRoute,
                 1.5);
  if (!track.route.empty()) picture.Dot(Flat(track.route.front()), 4.0, kRoute);

  for (const Marker& slot : track.grid) {
    // A rectangle half a unit wide and one unit long in the slot's own frame, so it shows which
    // way the car is turned.
    std::vector<Vec2> car;
    for (const Vec2 corner :
         {Vec2(-0.25, -0.5), Vec2(0.25, -0.5), Vec2(0.25, 0.5), Vec2(-0.25, 0.5)})
      car.push_back(Flat(Apply(slot.world, {corner.x, 0.0, corner.y})));
    picture.FillConvex(car, kGrid, 0.5);
  }

  for (const Marker& checkpoint : track.checkpoints) {
    const Vec2 at = Flat(Apply(checkpoint.world, Vec3(0.0)));
    picture.Dot(at, 3.5, kCheckpoint);
    // The shift is in pixels, to the right and up, so the name stays beside its dot at any scale.
    picture.Label(picture.ToPixel(at) + Vec2(5, -6), checkpoint.name, kCheckpoint, 1.5);
  }
}

void DrawTraces(Picture& picture, const Traces& traces) {
  for (const auto& [car, path] : traces) {
    // Player 1 takes the first colour and player 9 starts over with it; numbers below 1 also use
    // the first. DrawLegend must choose the same way, or its labels would not match the lines.
    const Rgb& colour =
        kCarColours[static_cast<std::size_t>(std::max(car - 1, 0)) % kCarColours.size()];
    // Starts at the second point, so a path of one point shows just its final dot.
    for (std::size_t i = 1; i < path.size(); ++i) picture.Line(path[i - 1], path[i], colour, 2.0);
    if (!path.empty()) picture.Dot(path.back(), 4.0, colour);
  }
}

// Placed in pixels from the top left corner and drawn last by main, so it stays readable where the
// track runs beneath it.
void DrawLegend(Picture& picture, const std::string& title, const Traces& traces) {
  picture.Label({12, 10}, title, kText, 2.0);
  double y = 34;
  for (const auto& [car, path] : traces) {
    const Rgb& colour =
        kCarColours[static_cast<std::size_t>(std::max(car - 1, 0)) % kCarColours.size()];
    picture.Label({12, y}, "P" + std::to_string(car), colour, 2.0);
    y += 20;
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Draws a track scene from above, with car traces over it, as a PNG."};
  std::string scenePath;
  std::vector<std::string> tracePaths;
  std::string outPath;
  int size = 1200;
  app.add_option("--scene", scenePath, "track scene file")->required();
  app.add_option("--trace", tracePaths, "trace CSV written by the game's --trace");
  app.add_option("--out", outPath, "PNG to write")->required();
  // The lower limit also keeps the size above the two 16-pixel margins, without which the scale
  // could become zero or negative.
  app.add_option("--size", size, "longer side of the picture in pixels")
      ->check(CLI::Range(200, 8000));
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // A request for help arrives as a ParseError too; exit prints the text and returns 0 for it.
    // Other parse failures become the status for bad input.
    const int status = app.exit(error);
    return status == 0 ? 0 : 2;
  }

  try {
    const Track track = ReadScene(scenePath);
    Traces traces;
    for (const std::string& path : tracePaths) ReadTrace(path, traces);
    // Also guarantees that the bounds below receive at least one point.
    if (track.triangles.empty() && track.route.empty())
      throw BadInput(scenePath + ": no meshes and no route to draw");

    // Frame the track's meshes and route (respawn volumes reach far beyond them).
    Vec2 low{1e18}, high{-1e18};
    // The bounds start inside out, so the first point sets both low and high.
    const auto include = [&](Vec2 p) {
      low = glm::min(low, p);
      high = glm::max(high, p);
    };
    for (const Triangle& triangle : track.triangles)
      for (const Vec3& corner : triangle.corners) include(Flat(corner));
    for (const Vec3& point : track.route) include(Flat(point));
    // Traces widen the frame, so a car that left the track stays in view. Boxes, grid slots and
    // checkpoints do not, and are clipped where they reach past the edge.
    for (const auto& [car, path] : traces)
      for (const Vec2& point : path) include(point);

    Picture picture(low, high, size);
    DrawTrack(picture, track);
    DrawTraces(picture, traces);
    DrawLegend(picture, fs::path(scenePath).stem().string(), traces);
    if (!picture.Write(outPath)) {
      std::fprintf(stderr, "plot_trace: %s: cannot be written\n", outPath.c_str());
      return 1;
    }
  } catch (const BadInput& error) {
    std::fprintf(stderr, "plot_trace: %s\n", error.what());
    return 2;
  }
  return 0;
}
