// Writes the game's models and textures: the three cars (a body, a cabin and a wheel each), the
// roadside props, and the blob-shadow texture. Run by hand; the output is checked in:
//
//   build/tools/make_models content
//
// Everything is built from a few numbers per model, in the game's axes: x right, y up, z forward,
// one world unit about a car's length.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "glb_writer.h"

namespace {

namespace fs = std::filesystem;
using glm::vec3;
using pitlane::tools::FlatMesh;
using pitlane::tools::GlbNode;
using pitlane::tools::GlbPrimitive;
using Rgba = std::array<float, 4>;

constexpr float kPi = std::numbers::pi_v<float>;
constexpr const char* kGenerator = "pitlane make_models";

Rgba Hex(unsigned rgb) {
  return {((rgb >> 16) & 0xff) / 255.0f, ((rgb >> 8) & 0xff) / 255.0f, (rgb & 0xff) / 255.0f, 1.0f};
}

// A face whose winding is turned, if needed, so its normal points away from `inside`.
void OutwardFace(FlatMesh& mesh, std::vector<vec3> corners, vec3 inside) {
  vec3 centre(0.0f);
  for (const vec3& c : corners) centre += c;
  centre /= static_cast<float>(corners.size());
  if (glm::dot(FlatMesh::Normal(corners), centre - inside) < 0.0f)
    std::reverse(corners.begin(), corners.end());
  mesh.Face(corners);
}

// One cross-section of a lofted shape: a hexagon at `z`, `halfWidth` wide at the shoulder,
// from `bottom` to `top`, its upper corners cut by `chamfer`.
struct Section {
  float z;
  float halfWidth;
  float bottom;
  float top;
  float chamfer;
};

std::array<vec3, 6> Ring(const Section& s) {
  const float c = std::min(s.chamfer, std::min(s.halfWidth, (s.top - s.bottom) * 0.5f));
  const float inset = s.halfWidth * 0.92f;
  return {vec3(-inset, s.bottom, s.z),        vec3(inset, s.bottom, s.z),
          vec3(s.halfWidth, s.top - c, s.z),  vec3(s.halfWidth - c, s.top, s.z),
          vec3(-s.halfWidth + c, s.top, s.z), vec3(-s.halfWidth, s.top - c, s.z)};
}

// Lofts sections (in increasing z) into a closed solid. Faces of ring edge 3 (the top) go to
// `top` when given, the rest to `sides`.
void Loft(const std::vector<Section>& sections, FlatMesh& sides, FlatMesh* top) {
  vec3 inside(0.0f);
  for (const Section& s : sections) inside += vec3(0.0f, (s.top + s.bottom) * 0.5f, s.z);
  inside /= static_cast<float>(sections.size());
  for (std::size_t i = 0; i + 1 < sections.size(); ++i) {
    const auto a = Ring(sections[i]);
    const auto b = Ring(sections[i + 1]);
    for (int k = 0; k < 6; ++k) {
      const int n = (k + 1) % 6;
      FlatMesh& into = (k == 3 && top != nullptr) ? *top : sides;
      OutwardFace(into, {a[k], a[n], b[n], b[k]}, inside);
    }
  }
  const auto front = Ring(sections.back());
  const auto back = Ring(sections.front());
  OutwardFace(sides, {front.begin(), front.end()}, inside);
  OutwardFace(sides, {back.begin(), back.end()}, inside);
}

// A wheel about the x axis, radius r, width w; its hub faces -x (the outside of a left wheel;
// the right wheels' pivots are turned half round).
void Wheel(float r, float w, FlatMesh& tyre, FlatMesh& hub) {
  constexpr int kSides = 12;
  const float x0 = -w * 0.5f;
  const float x1 = w * 0.5f;
  auto at = [](float x, float radius, int i) {
    const float a = 2.0f * kPi * static_cast<float>(i) / kSides;
    return vec3(x, std::cos(a) * radius, std::sin(a) * radius);
  };
  std::vector<vec3> inner;
  std::vector<vec3> outer;
  for (int i = 0; i < kSides; ++i) {
    OutwardFace(tyre, {at(x0, r, i), at(x0, r, i + 1), at(x1, r, i + 1), at(x1, r, i)}, vec3(0.0f));
    inner.push_back(at(x1, r, i));
    outer.push_back(at(x0, r * 0.98f, i));
  }
  OutwardFace(tyre, inner, vec3(0.0f));
  // The outer side: a dark rim ring, then the bright hub standing a little proud of it.
  const float hubRadius = r * 0.58f;
  for (int i = 0; i < kSides; ++i)
    OutwardFace(tyre,
                {at(x0, r, i), at(x0, r, i + 1), at(x0, hubRadius, i + 1), at(x0, hubRadius, i)},
                vec3(0.0f));
  std::vector<vec3> face;
  for (int i = 0; i < kSides; ++i) face.push_back(at(x0 - 0.006f, hubRadius, i));
  OutwardFace(hub, face, vec3(0.0f));
  for (int i = 0; i < kSides; ++i)
    OutwardFace(hub,
                {at(x0, hubRadius, i), at(x0, hubRadius, i + 1), at(x0 - 0.006f, hubRadius, i + 1),
                 at(x0 - 0.006f, hubRadius, i)},
                vec3(0.0f));
  hub.Box(vec3(x0 - 0.009f, 0.0f, 0.0f), vec3(0.006f, r * 0.22f, r * 0.22f));
}

struct CarDesign {
  const char* name;
  Rgba paint;
  Rgba accent;
  std::vector<Section> body;
  std::vector<Section> cabin;
  bool spoiler;
  float stripeWidth;
};

const Rgba kGlass = Hex(0x27324a);
const Rgba kRoof = Hex(0xf4f4f4);  // white, so the cabin's tint shows true
const Rgba kTrim = Hex(0x1d1f24);
const Rgba kHeadlight = Hex(0xfff3c4);
const Rgba kTailLight = Hex(0xe0262b);
const Rgba kTyre = Hex(0x1b1b1e);
const Rgba kHub = Hex(0xc9ccd2);

std::vector<GlbNode> Car(const CarDesign& car) {
  FlatMesh paint;
  FlatMesh accent;
  FlatMesh trim;
  FlatMesh lights;
  FlatMesh tail;
  Loft(car.body, paint, nullptr);
  const Section& nose = car.body.back();
  const Section& rear = car.body.front();
  // A stripe down the middle of the bonnet and the boot, lying on the body's top faces.
  for (std::size_t i = 0; i + 1 < car.body.size(); ++i) {
    const Section& a = car.body[i];
    const Section& b = car.body[i + 1];
    const float w = car.stripeWidth * 0.5f;
    accent.Quad(vec3(-w, a.top + 0.003f, a.z), vec3(-w, b.top + 0.003f, b.z),
                vec3(w, b.top + 0.003f, b.z), vec3(w, a.top + 0.003f, a.z));
  }
  // Bumpers, lights and a grille on the nose and the tail.
  trim.Box(vec3(0.0f, nose.bottom + 0.02f, nose.z + 0.008f),
           vec3(nose.halfWidth * 1.9f, 0.04f, 0.03f));
  trim.Box(vec3(0.0f, rear.bottom + 0.02f, rear.z - 0.008f),
           vec3(rear.halfWidth * 1.9f, 0.04f, 0.03f));
  const float lampY = (nose.top + nose.bottom) * 0.5f + 0.012f;
  for (float side : {-1.0f, 1.0f}) {
    lights.Box(vec3(side * nose.halfWidth * 0.62f, lampY, nose.z + 0.002f),
               vec3(0.085f, 0.03f, 0.012f));
    tail.Box(vec3(side * rear.halfWidth * 0.66f, (rear.top + rear.bottom) * 0.5f + 0.015f,
                  rear.z - 0.002f),
             vec3(0.09f, 0.026f, 0.012f));
  }
  trim.Box(vec3(0.0f, lampY, nose.z + 0.004f), vec3(nose.halfWidth * 0.55f, 0.022f, 0.01f));
  if (car.spoiler) {
    const float y = rear.top + 0.06f;
    accent.Box(vec3(0.0f, y, rear.z + 0.04f), vec3(rear.halfWidth * 1.85f, 0.012f, 0.08f));
    for (float side : {-1.0f, 1.0f})
      trim.Box(vec3(side * rear.halfWidth * 0.6f, (y + rear.top) * 0.5f, rear.z + 0.05f),
               vec3(0.014f, y - rear.top, 0.03f));
  }
  FlatMesh glass;
  FlatMesh roof;
  Loft(car.cabin, glass, &roof);

  FlatMesh tyre;
  FlatMesh hub;
  Wheel(0.1f, 0.085f, tyre, hub);

  GlbNode body{
      "Body",
      {paint.As("Paint", car.paint), accent.As("Accent", car.accent), trim.As("Trim", kTrim),
       lights.As("Headlight", kHeadlight), tail.As("TailLight", kTailLight)}};
  GlbNode cabin{"Cabin", {glass.As("Glass", kGlass), roof.As("Roof", kRoof)}};
  GlbNode wheel{"Wheel", {tyre.As("Tyre", kTyre), hub.As("Hub", kHub)}};
  return {body, cabin, wheel};
}

// The three cars. Body sections run from the tail (z −) to the nose (z +), in the Body pivot's
// frame: the floor at about −0.12, the wheels' centres at −0.15.
std::vector<CarDesign> Cars() {
  return {
      // Nimble and light: a short rounded hatchback.
      {"Car_01",
       Hex(0xe63946),
       Hex(0xffffff),
       {{-0.44f, 0.215f, -0.115f, -0.005f, 0.035f},
        {-0.40f, 0.23f, -0.12f, 0.02f, 0.04f},
        {0.22f, 0.23f, -0.12f, 0.02f, 0.04f},
        {0.36f, 0.225f, -0.115f, -0.02f, 0.035f},
        {0.45f, 0.2f, -0.1f, -0.045f, 0.025f}},
       {{-0.37f, 0.2f, 0.0f, 0.01f, 0.0f},
        {-0.33f, 0.16f, 0.0f, 0.14f, 0.03f},
        {0.0f, 0.16f, 0.0f, 0.145f, 0.03f},
        {0.14f, 0.2f, 0.0f, 0.01f, 0.0f}},
       false,
       0.07f},
      // Heavy and grippy: a tall, square-shouldered bruiser.
      {"Car_02",
       Hex(0x2563c9),
       Hex(0xffd166),
       {{-0.46f, 0.235f, -0.125f, 0.025f, 0.02f},
        {-0.42f, 0.24f, -0.125f, 0.04f, 0.02f},
        {0.3f, 0.24f, -0.125f, 0.04f, 0.02f},
        {0.46f, 0.235f, -0.12f, 0.01f, 0.02f}},
       {{-0.34f, 0.215f, 0.03f, 0.04f, 0.0f},
        {-0.3f, 0.19f, 0.03f, 0.17f, 0.025f},
        {0.06f, 0.19f, 0.03f, 0.17f, 0.025f},
        {0.16f, 0.215f, 0.03f, 0.04f, 0.0f}},
       false,
       0.12f},
      // Fast and twitchy: a low wedge with a wing.
      {"Car_03",
       Hex(0x2fb65a),
       Hex(0x15171c),
       {{-0.45f, 0.225f, -0.11f, 0.01f, 0.03f},
        {-0.3f, 0.235f, -0.115f, 0.015f, 0.035f},
        {0.1f, 0.235f, -0.115f, 0.0f, 0.035f},
        {0.45f, 0.19f, -0.105f, -0.07f, 0.02f}},
       {{-0.2f, 0.19f, 0.0f, 0.01f, 0.0f},
        {-0.14f, 0.15f, 0.0f, 0.1f, 0.03f},
        {0.02f, 0.15f, 0.0f, 0.1f, 0.03f},
        {0.2f, 0.19f, -0.02f, 0.0f, 0.0f}},
       true,
       0.05f},
  };
}

// --- Props ------------------------------------------------------------------------------------

// A cone of `sides` about y from `base` up to `apex`.
void Cone(FlatMesh& mesh, vec3 base, float radius, float height, int sides) {
  const vec3 apex = base + vec3(0.0f, height, 0.0f);
  std::vector<vec3> bottom;
  for (int i = 0; i < sides; ++i) {
    const float a0 = 2.0f * kPi * static_cast<float>(i) / sides;
    const float a1 = 2.0f * kPi * static_cast<float>(i + 1) / sides;
    const vec3 p0 = base + vec3(std::cos(a0) * radius, 0.0f, std::sin(a0) * radius);
    const vec3 p1 = base + vec3(std::cos(a1) * radius, 0.0f, std::sin(a1) * radius);
    OutwardFace(mesh, {p0, p1, apex}, base + vec3(0.0f, height * 0.3f, 0.0f));
    bottom.push_back(p0);
  }
  OutwardFace(mesh, bottom, base + vec3(0.0f, height * 0.3f, 0.0f));
}

void Prism(FlatMesh& mesh, vec3 base, float radius, float height, int sides) {
  std::vector<vec3> low;
  std::vector<vec3> high;
  const vec3 inside = base + vec3(0.0f, height * 0.5f, 0.0f);
  for (int i = 0; i < sides; ++i) {
    const float a0 = 2.0f * kPi * static_cast<float>(i) / sides;
    const float a1 = 2.0f * kPi * static_cast<float>(i + 1) / sides;
    const vec3 d0(std::cos(a0) * radius, 0.0f, std::sin(a0) * radius);
    const vec3 d1(std::cos(a1) * radius, 0.0f, std::sin(a1) * radius);
    const vec3 up(0.0f, height, 0.0f);
    OutwardFace(mesh, {base + d0, base + d1, base + d1 + up, base + d0 + up}, inside);
    low.push_back(base + d0);
    high.push_back(base + d0 + up);
  }
  OutwardFace(mesh, low, inside);
  OutwardFace(mesh, high, inside);
}

std::vector<GlbNode> Props() {
  std::vector<GlbNode> props;
  {
    // A round pine: a trunk and two stacked cones.
    FlatMesh trunk;
    FlatMesh leaves;
    Prism(trunk, vec3(0.0f), 0.09f, 0.45f, 6);
    Cone(leaves, vec3(0.0f, 0.35f, 0.0f), 0.55f, 0.9f, 7);
    Cone(leaves, vec3(0.0f, 0.85f, 0.0f), 0.4f, 0.8f, 7);
    props.push_back(
        {"Tree", {trunk.As("Bark", Hex(0x7a5232)), leaves.As("Leaves", Hex(0x2f8f46))}});
  }
  {
    // A round bush tree: a trunk and a faceted crown.
    FlatMesh trunk;
    FlatMesh crown;
    Prism(trunk, vec3(0.0f), 0.08f, 0.6f, 6);
    Prism(crown, vec3(0.0f, 0.5f, 0.0f), 0.45f, 0.55f, 7);
    Cone(crown, vec3(0.0f, 1.05f, 0.0f), 0.45f, 0.3f, 7);
    Cone(crown, vec3(0.0f, 0.5f, 0.0f), 0.45f, -0.2f, 7);
    props.push_back(
        {"RoundTree", {trunk.As("Bark", Hex(0x7a5232)), crown.As("Crown", Hex(0x6cbf3a))}});
  }
  {
    // A stack of three tyres.
    FlatMesh tyres;
    FlatMesh band;
    for (int i = 0; i < 3; ++i) {
      Prism(tyres, vec3(0.0f, i * 0.11f, 0.0f), 0.16f, 0.1f, 9);
      if (i == 1) Prism(band, vec3(0.0f, i * 0.11f + 0.03f, 0.0f), 0.165f, 0.04f, 9);
    }
    props.push_back({"TyreStack", {tyres.As("Tyre", kTyre), band.As("Band", Hex(0xf2f2f2))}});
  }
  {
    // A traffic cone.
    FlatMesh orange;
    FlatMesh white;
    FlatMesh foot;
    foot.Box(vec3(0.0f, 0.01f, 0.0f), vec3(0.16f, 0.02f, 0.16f));
    Cone(orange, vec3(0.0f, 0.02f, 0.0f), 0.06f, 0.24f, 8);
    Prism(white, vec3(0.0f, 0.1f, 0.0f), 0.037f, 0.03f, 8);
    props.push_back({"Cone",
                     {orange.As("Orange", Hex(0xff7a1a)), white.As("White", Hex(0xf7f7f7)),
                      foot.As("Foot", Hex(0x2b2b2b))}});
  }
  {
    // A small grandstand: stepped seats under a roof, facing +z.
    FlatMesh seats;
    FlatMesh frame;
    FlatMesh roof;
    for (int row = 0; row < 4; ++row)
      seats.Box(vec3(0.0f, 0.12f + row * 0.18f, -row * 0.22f), vec3(3.0f, 0.16f, 0.22f));
    for (float x : {-1.45f, 1.45f}) frame.Box(vec3(x, 0.6f, -0.4f), vec3(0.08f, 1.2f, 1.0f));
    roof.Box(vec3(0.0f, 1.25f, -0.35f), vec3(3.2f, 0.06f, 1.2f));
    props.push_back({"Grandstand",
                     {seats.As("Seats", Hex(0x3b82f6)), frame.As("Frame", Hex(0xd6d9de)),
                      roof.As("Canopy", Hex(0xef4444))}});
  }
  {
    // A harbour container, 2.4 × 1.2 × 1.2 before scaling, ribbed sides.
    FlatMesh box;
    FlatMesh ribs;
    box.Box(vec3(0.0f, 0.6f, 0.0f), vec3(1.0f, 1.0f, 1.0f));
    for (int i = 0; i < 7; ++i) {
      const float z = -0.42f + i * 0.14f;
      ribs.Box(vec3(-0.505f, 0.6f, z), vec3(0.02f, 0.96f, 0.04f));
      ribs.Box(vec3(0.505f, 0.6f, z), vec3(0.02f, 0.96f, 0.04f));
    }
    props.push_back(
        {"Container", {box.As("Steel", Hex(0xffffff)), ribs.As("Ribs", Hex(0xdddddd))}});
  }
  {
    // A rock.
    FlatMesh rock;
    Prism(rock, vec3(0.0f), 0.35f, 0.22f, 5);
    Cone(rock, vec3(0.0f, 0.22f, 0.0f), 0.35f, 0.2f, 5);
    props.push_back({"Rock", {rock.As("Rock", Hex(0x9a9a92))}});
  }
  return props;
}

// A soft dark oval for the shadow under each car: black, its alpha falling off from the middle.
void BlobShadow(const fs::path& file) {
  constexpr int kSize = 64;
  std::vector<unsigned char> pixels(kSize * kSize * 4, 0);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const float dx = (x + 0.5f) / kSize * 2.0f - 1.0f;
      const float dy = (y + 0.5f) / kSize * 2.0f - 1.0f;
      const float r = std::sqrt(dx * dx + dy * dy);
      const float a = std::clamp((1.0f - r) * 1.6f, 0.0f, 1.0f);
      pixels[(y * kSize + x) * 4 + 3] = static_cast<unsigned char>(std::lround(a * a * 200.0f));
    }
  fs::create_directories(file.parent_path());
  if (stbi_write_png(file.c_str(), kSize, kSize, 4, pixels.data(), kSize * 4) == 0)
    throw std::runtime_error(file.string() + ": cannot be written");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_models CONTENT_DIR\n");
    return 2;
  }
  const fs::path content = argv[1];
  try {
    for (const CarDesign& car : Cars())
      pitlane::tools::WriteGlb(content / "models" / "cars" / (std::string(car.name) + ".glb"),
                               Car(car), kGenerator);
    pitlane::tools::WriteGlb(content / "models" / "props" / "Props.glb", Props(), kGenerator);
    BlobShadow(content / "textures" / "blob_shadow.png");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  std::printf("models and textures written under %s\n", content.c_str());
  return 0;
}
