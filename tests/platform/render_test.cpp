// The drawing side that needs no graphics card: shapes and models, the glTF checks, text
// layout, the widget triangles, camera views, trails and particles.
#include "platform/render.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/log.h"
#include "platform/render_mesh.h"
#include "platform/render_text.h"
#include "platform/render_ui.h"
#include "platform/render_view.h"
#include "platform/scene.h"

namespace pitlane::platform {
namespace {

namespace fs = std::filesystem;
const fs::path kContent = fs::path(PITLANE_SOURCE_DIR) / "content";

// --- Shapes and models ----------------------------------------------------------------------

TEST(MeshShapes, EachShapeFillsItsSizeWithOutwardFaces) {
  // Every shape is checked for its bounds, its place and the direction of its faces.
  for (const char* name : {"Box", "Cylinder", "Cone", "Sphere", "Quad"}) {
    SCOPED_TRACE(name);
    // The three sizes differ so that mixed-up axes are noticed. A quad is flat, so its height is
    // 0.
    const Vec3 size(2.0f, std::string(name) == "Quad" ? 0.0f : 1.0f, 4.0f);
    // Away from the origin, so that a shape that ignores its centre fails the checks below.
    const Vec3 centre(1.0f, 2.0f, 3.0f);
    auto mesh = MakeShape(name, size, centre);
    ASSERT_TRUE(mesh.ok()) << mesh.error().message;
    EXPECT_GT(mesh->triangleCount(), 0u);
    // Round shapes are polygons inside their circle.
    EXPECT_NEAR(mesh->boundsMax.x - mesh->boundsMin.x, size.x, size.x * 0.05f);
    // Height allows only rounding error, unlike width and depth, where a polygon may fall short of
    // its circle.
    EXPECT_NEAR(mesh->boundsMax.y - mesh->boundsMin.y, size.y, 1e-4f);
    EXPECT_NEAR(mesh->boundsMax.z - mesh->boundsMin.z, size.z, size.z * 0.05f);
    EXPECT_NEAR((mesh->boundsMin.x + mesh->boundsMax.x) / 2, centre.x, 1e-4f);
    // Every face turns its normal away from the middle, and agrees with its winding.
    for (std::size_t t = 0; t < mesh->indices.size(); t += 3) {
      const MeshVertex& a = mesh->vertices[mesh->indices[t]];
      const MeshVertex& b = mesh->vertices[mesh->indices[t + 1]];
      const MeshVertex& c = mesh->vertices[mesh->indices[t + 2]];
      // This cross product points to the side from which a, b, c run counter-clockwise, so its
      // sign against the normal tells whether the winding is right.
      const Vec3 winding = glm::cross(b.position - a.position, c.position - a.position);
      // A triangle without area has no direction to compare.
      if (glm::length(winding) < 1e-6f) continue;
      EXPECT_GT(glm::dot(winding, a.normal), 0.0f);
      const Vec3 outward = (a.position + b.position + c.position) / 3.0f - centre;
      // A quad's middle lies in its own plane, which makes the product 0 up to rounding, hence the
      // small negative limit.
      EXPECT_GE(glm::dot(a.normal, outward), -1e-4f);
    }
  }
  auto unknown = MakeShape("Teapot", Vec3(1.0f), Vec3(0.0f));
  // Must be an ASSERT, since the lines after it read the error, which a successful result does not
  // have.
  ASSERT_FALSE(unknown.ok());
  EXPECT_NE(unknown.error().message.find("\"Teapot\""), std::string::npos);
  EXPECT_NE(unknown.error().message.find("Box, Cylinder, Cone, Sphere or Quad"), std::string::npos);
}

TEST(MeshShapes, TriangleListsFromTheSceneAreChecked) {
  const std::vector<Vec3> points = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
  // From the first point the edges are (0, 0, 1) and (1, 0, 0), whose cross product is (0, 1, 0),
  // so this order faces up. The last argument moves the points, which puts the lowest y at 1.
  auto good = MakeTriangleMesh(points, std::vector<int>{0, 1, 2}, Vec3(0.0f, 1.0f, 0.0f));
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good->triangleCount(), 1u);
  EXPECT_FLOAT_EQ(good->boundsMin.y, 1.0f);
  EXPECT_GT(good->vertices[0].normal.y, 0.99f);  // wound to face up
  // With three points the highest index is 2, so 3 is just past the end. The next two try a
  // negative index and a list that is no whole number of triangles.
  EXPECT_FALSE(MakeTriangleMesh(points, std::vector<int>{0, 1, 3}, Vec3(0.0f)).ok());
  EXPECT_FALSE(MakeTriangleMesh(points, std::vector<int>{0, 1, -1}, Vec3(0.0f)).ok());
  EXPECT_FALSE(MakeTriangleMesh(points, std::vector<int>{0, 1}, Vec3(0.0f)).ok());
}

TEST(Models, TheCarsHaveABodyACabinAndAWheelOfCarSize) {
  for (const char* car : {"Car_01", "Car_02", "Car_03"}) {
    SCOPED_TRACE(car);
    // A new library for each car, so no car's result depends on what an earlier one left loaded.
    ModelLibrary library(kContent);
    for (const char* part : {"Body", "Cabin", "Wheel"}) {
      auto mesh = library.Get(std::string("cars/") + car, part);
      ASSERT_TRUE(mesh.ok()) << mesh.error().message;
      EXPECT_GT((*mesh)->triangleCount(), 20u) << part;
    }
    auto body = library.Get(std::string("cars/") + car, "Body");
    // Reading the result without a check is fine here, because the loop above already asserted
    // that this part loads.
    const Vec3 size = (*body)->boundsMax - (*body)->boundsMin;
    EXPECT_NEAR(size.z, 0.9f, 0.1f);  // about a world unit long
    EXPECT_NEAR(size.x, 0.46f, 0.06f);
    auto wheel = library.Get(std::string("cars/") + car, "Wheel");
    // The top of the wheel equals its radius only if the part is centred on its own axle, at y =
    // 0, and not placed where it sits on the car.
    EXPECT_NEAR((*wheel)->boundsMax.y, 0.1f, 0.005f);  // the radius the wheel rays keep
    auto whole = library.Get(std::string("cars/") + car, "");
    // The whole car has to be exactly its three parts, with the one wheel counted once. Adding
    // another part to a model changes this sum.
    EXPECT_EQ((*whole)->triangleCount(),
              (*body)->triangleCount() + (*wheel)->triangleCount() +
                  (*library.Get(std::string("cars/") + car, "Cabin"))->triangleCount());
  }
}

// A .gltf holding one triangle with the corner indices `corners`, its buffer inline; `edit`
// breaks it one way.
std::string TriangleGltf(const std::function<void(nlohmann::json&)>& edit,
                         std::array<std::uint16_t, 3> corners = {0, 1, 2}) {
  // Three positions (36 bytes) and three unsigned-short indices (6 bytes, padded to 8).
  std::array<unsigned char, 44> data{};
  // All three corners have x = 0, so the face normal must lie along the x axis.
  const float positions[9] = {0, 0, 0, 0, 0, 1, 0, 1, 0};
  std::memcpy(data.data(), positions, sizeof positions);
  // The indices start right after the 36 bytes of positions, where the second buffer view below
  // expects them. The last two bytes stay 0 as padding.
  std::memcpy(data.data() + 36, corners.data(), 6);
  static const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string base64;
  // Packs three bytes into 24 bits and writes them as four digits of 6 bits. The 44 bytes make 14
  // full groups and one of two bytes, so the text is 60 characters long and ends in a single "=".
  for (std::size_t i = 0; i < data.size(); i += 3) {
    // Bytes past the end count as 0 here; the digits that would hold nothing but them become "="
    // below.
    const unsigned v = (data[i] << 16) | ((i + 1 < data.size() ? data[i + 1] : 0) << 8) |
                       (i + 2 < data.size() ? data[i + 2] : 0);
    base64 += kDigits[(v >> 18) & 63];
    base64 += kDigits[(v >> 12) & 63];
    base64 += i + 1 < data.size() ? kDigits[(v >> 6) & 63] : '=';
    base64 += i + 2 < data.size() ? kDigits[v & 63] : '=';
  }
  // In a nlohmann brace list, pairs that begin with a string become an object and anything else an
  // array. The extra braces therefore matter: they make one-element arrays of "scenes", "nodes",
  // "meshes" and "buffers".
  nlohmann::json gltf = {
      {"asset", {{"version", "2.0"}}},
      {"scene", 0},
      {"scenes", {{{"nodes", {0}}}}},
      {"nodes", {{{"name", "Tri"}, {"mesh", 0}}}},
      {"meshes", {{{"primitives", {{{"attributes", {{"POSITION", 0}}}, {"indices", 1}}}}}}},
      {"accessors",
       {{{"bufferView", 0}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}},
        {{"bufferView", 1}, {"componentType", 5123}, {"count", 3}, {"type", "SCALAR"}}}},
      {"bufferViews",
       {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", 36}},
        {{"buffer", 0}, {"byteOffset", 36}, {"byteLength", 6}}}},
      {"buffers",
       {{{"byteLength", 44}, {"uri", "data:application/octet-stream;base64," + base64}}}}};
  // Runs on a complete, valid model, so a caller's edit is the only thing wrong with it. The edit
  // sees the buffer only as base64, which is why bad indices come in through `corners` instead.
  edit(gltf);
  return gltf.dump();
}

// Reads the text straight from memory. The last argument is the name that error messages must
// carry, which the tests below look for.
Result<MeshData> Decode(const std::string& text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  return DecodeModel({bytes, text.size()}, false, fs::temp_directory_path(), "", "model \"test\"");
}

TEST(Models, AGoodTriangleReadsWithAFlatNormal) {
  auto mesh = Decode(TriangleGltf([](nlohmann::json&) {}));
  ASSERT_TRUE(mesh.ok()) << mesh.error().message;
  EXPECT_EQ(mesh->triangleCount(), 1u);
  // The model brings no normals, so the reader has to work one out. The corners give (-1, 0, 0);
  // the check accepts either side.
  EXPECT_NEAR(std::abs(mesh->vertices[0].normal.x), 1.0f, 1e-5f);
}

TEST(Models, AModelThatPointsPastItsDataIsRefusedWithItsName) {
  struct Case {
    const char* what;
    std::function<void(nlohmann::json&)> edit;
  };
  // Each edit breaks one reference or size. Four positions need 48 bytes of a 36-byte view; a view
  // of 40 bytes from offset 36 ends at 76 in a buffer of 44; accessor 9, material 3 and node 5 do
  // not exist.
  const std::vector<Case> cases = {
      {"an accessor longer than its view",
       [](nlohmann::json& g) { g["accessors"][0]["count"] = 4; }},
      {"a view past the buffer", [](nlohmann::json& g) { g["bufferViews"][1]["byteLength"] = 40; }},
      {"a missing accessor",
       [](nlohmann::json& g) { g["meshes"][0]["primitives"][0]["indices"] = 9; }},
      {"a missing material",
       [](nlohmann::json& g) { g["meshes"][0]["primitives"][0]["material"] = 3; }},
      {"a missing node", [](nlohmann::json& g) { g["scenes"][0]["nodes"] = {5}; }},
      {"a wrong element type", [](nlohmann::json& g) { g["accessors"][0]["type"] = "VEC2"; }},
  };
  // Here the JSON is in order and the fault is in the buffer itself, so it can only be found by
  // reading the indices.
  auto pastTheEnd = Decode(TriangleGltf([](nlohmann::json&) {}, {0, 1, 7}));
  ASSERT_FALSE(pastTheEnd.ok());
  EXPECT_NE(pastTheEnd.error().message.find("index 7 points past the 3 vertices"),
            std::string::npos)
      << pastTheEnd.error().message;
  for (const Case& c : cases) {
    auto mesh = Decode(TriangleGltf(c.edit));
    ASSERT_FALSE(mesh.ok()) << c.what;
    // Checks only that the model is named, so the wording of each message can change freely.
    EXPECT_NE(mesh.error().message.find("model \"test\""), std::string::npos)
        << c.what << ": " << mesh.error().message;
  }
  // Text that does not parse has to come back as an error result too, not as an exception thrown
  // out of DecodeModel.
  auto notModel = Decode("{ this is not json");
  ASSERT_FALSE(notModel.ok());
  EXPECT_NE(notModel.error().message.find("model \"test\""), std::string::npos);
}

TEST(Models, AMissingModelIsNamedOnceAndStaysMissing) {
  Log::SetQuiet(true);
  // Captured lines are shared by the whole program, and the count below would include lines about
  // the same car from earlier tests.
  Log::ClearCaptured();
  ModelLibrary library(kContent);
  EXPECT_FALSE(library.Get("cars/Car_99", "").ok());
  // The second request must fail without logging again, or the count below becomes 2.
  EXPECT_FALSE(library.Get("cars/Car_99", "").ok());
  // A name that climbs out with ".." fails to load, although it ends in a car that exists.
  EXPECT_FALSE(library.Get("../content/models/cars/Car_01", "").ok());
  // The model is there but the part is not, which has a message of its own, checked at the end.
  EXPECT_FALSE(library.Get("cars/Car_01", "Spoiler").ok());
  int named = 0;
  for (const Log::Line& line : Log::Captured())
    if (line.text.find("cars/Car_99") != std::string::npos) {
      ++named;
      EXPECT_NE(line.text.find("magenta"), std::string::npos);
    }
  // A renderer may ask for a missing model again in every frame, so one line per model keeps the
  // log readable.
  EXPECT_EQ(named, 1);
  EXPECT_TRUE(Log::CapturedContains("has no part \"Spoiler\""));
  Log::SetQuiet(false);
}

// Nodes that share their children, level after level: a walk that follows each path would visit
// 2^40 nodes (without a mesh it ran for ever, with one it ran out of memory).
TEST(Models, NodesSharedByTwoParentsAreRefusedAtOnce) {
  for (const bool withMesh : {false, true}) {
    SCOPED_TRACE(withMesh ? "with a mesh" : "without a mesh");
    const auto mesh = Decode(TriangleGltf([withMesh](nlohmann::json& g) {
      constexpr int kLevels = 40;
      nlohmann::json nodes = nlohmann::json::array();
      for (int level = 0; level < kLevels; ++level)
        nodes.push_back({{"children", {level + 1, level + 1}}});
      nodes.push_back(withMesh ? nlohmann::json{{"mesh", 0}} : nlohmann::json::object());
      g["nodes"] = nodes;
      g["scenes"][0]["nodes"] = {0};
    }));
    ASSERT_FALSE(mesh.ok());
    EXPECT_NE(mesh.error().message.find("is reached twice"), std::string::npos)
        << mesh.error().message;
  }
}

// A scratch folder with a content-like layout, for what the readers are given to read.
class AssetFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("pitlane-assets-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "content" / "models");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  fs::path models() const { return root_ / "content" / "models"; }
  fs::path root_;
};

// Every file a model names is beside it: no URI reaches outside the model's folder, however it
// is spelled, and what it names passes the same checks as the model itself.
TEST_F(AssetFiles, EveryFileAModelNamesLiesInItsOwnFolder) {
  const std::string good = TriangleGltf([](nlohmann::json&) {});
  nlohmann::json model = nlohmann::json::parse(good);
  // The same 44 bytes as the embedded buffer, in files of their own.
  const std::string uri = model["buffers"][0]["uri"];
  const auto decoded = [&] {
    auto mesh = DecodeModel({reinterpret_cast<const std::uint8_t*>(good.data()), good.size()},
                            false, models(), "", "model \"m\"");
    return mesh;
  };
  ASSERT_TRUE(decoded().ok());
  std::string bytes(44, '\0');
  const float positions[9] = {0, 0, 0, 0, 0, 1, 0, 1, 0};
  std::memcpy(bytes.data(), positions, sizeof positions);
  const std::uint16_t corners[3] = {0, 1, 2};
  std::memcpy(bytes.data() + 36, corners, sizeof corners);
  std::ofstream(models() / "m.bin", std::ios::binary) << bytes;
  std::ofstream(root_ / "secret.bin", std::ios::binary) << bytes;
  fs::create_symlink(root_ / "secret.bin", models() / "link.bin");
  fs::create_directories(models() / "folder.bin");
  ASSERT_EQ(mkfifo((models() / "fifo.bin").c_str(), 0600), 0);

  const std::pair<std::string, std::string> cases[] = {
      {"m.bin", ""},
      {"../../secret.bin", "outside its own folder"},
      {"%2e%2e/%2e%2e/secret.bin", "outside its own folder"},
      {"link.bin", "outside its own folder"},
      {"folder.bin", "is a folder"},
      {"fifo.bin", "not a regular file"},
  };
  for (const auto& [name, refusal] : cases) {
    SCOPED_TRACE(name);
    nlohmann::json edited = model;
    edited["buffers"][0]["uri"] = name;
    const std::string text = edited.dump();
    auto mesh = DecodeModel({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                            false, models(), "", "model \"m\"");
    if (refusal.empty()) {
      EXPECT_TRUE(mesh.ok()) << mesh.error().message;
      continue;
    }
    ASSERT_FALSE(mesh.ok());
    EXPECT_NE(mesh.error().message.find("model \"m\""), std::string::npos) << mesh.error().message;
    EXPECT_NE(mesh.error().message.find(refusal), std::string::npos) << mesh.error().message;
  }
}

// A model, picture or font that is a folder, a FIFO or a link to an endless device is refused
// with its name: it used to abort the game, hang it for good or fill its memory.
TEST_F(AssetFiles, WhatIsNoRegularFileIsRefusedByEveryReader) {
  fs::create_directories(root_ / "folder");
  ASSERT_EQ(mkfifo((root_ / "fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", root_ / "zero");
  const std::pair<const char*, const char*> kinds[] = {
      {"folder", "is a folder"}, {"fifo", "not a regular file"}, {"zero", "not a regular file"}};
  for (const auto& [kind, refusal] : kinds) {
    SCOPED_TRACE(kind);
    const fs::path file = root_ / kind;
    std::vector<std::string> errors;
    auto model = LoadModel(file, "", "model \"x\"");
    errors.push_back(model ? "" : model.error().message);
    auto image = LoadImageFile(file, "texture \"x\"");
    errors.push_back(image ? "" : image.error().message);
    auto font = Font::Load(file);
    errors.push_back(font ? "" : font.error().message);
    for (const std::string& error : errors)
      EXPECT_NE(error.find(refusal), std::string::npos) << error;
  }
  // A model reached through a link out of the content folder is not read.
  std::ofstream(root_ / "outside.gltf") << TriangleGltf([](nlohmann::json&) {});
  fs::create_symlink(root_ / "outside.gltf", models() / "linked.gltf");
  Log::SetQuiet(true);
  ModelLibrary library(root_ / "content");
  auto linked = library.Get("linked", "");
  ASSERT_FALSE(linked.ok());
  EXPECT_NE(linked.error().message.find("leads out of the content folder"), std::string::npos)
      << linked.error().message;
  Log::SetQuiet(false);
}

TEST(Pictures, OnlyPngPicturesOfASaneSizeAreRead) {
  auto shipped = LoadImageFile(kContent / "textures" / "blob_shadow.png", "texture");
  ASSERT_TRUE(shipped.ok()) << shipped.error().message;
  // A PNG header claiming 10000 x 10000 pixels (400 MB): refused before anything is made for it.
  std::vector<std::uint8_t> huge = {0x89, 'P',  'N', 'G', '\r', '\n', 0x1a, '\n', 0,    0, 0,
                                    13,   'I',  'H', 'D', 'R',  0,    0,    0x27, 0x10, 0, 0,
                                    0x27, 0x10, 8,   6,   0,    0,    0,    0,    0,    0, 0};
  auto refused = DecodeImage(huge, "texture \"huge\"");
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().message.find("10000x10000"), std::string::npos)
      << refused.error().message;
  const std::string bitmap = "BM not a png at all";
  auto other = DecodeImage({reinterpret_cast<const std::uint8_t*>(bitmap.data()), bitmap.size()},
                           "texture \"bmp\"");
  ASSERT_FALSE(other.ok());
  EXPECT_NE(other.error().message.find("is not a PNG picture"), std::string::npos);
}

// --- Fonts ----------------------------------------------------------------------------------

std::vector<std::uint8_t> ShippedFont() {
  std::ifstream in(kContent / "fonts" / "DejaVuSans-Bold.ttf", std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t Big(const std::vector<std::uint8_t>& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = 0; i < size; ++i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

void PutBig(std::vector<std::uint8_t>& bytes, std::size_t at, int size, std::uint32_t value) {
  for (int i = size - 1; i >= 0; --i, value >>= 8)
    bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value & 0xff);
}

// Where a table's directory record sits in a font file.
std::size_t TableRecord(const std::vector<std::uint8_t>& font, const char* tag) {
  for (std::size_t i = 0; i < Big(font, 4, 2); ++i)
    if (std::memcmp(&font[12 + 16 * i], tag, 4) == 0) return 12 + 16 * i;
  return 0;
}

// A damaged font is refused with its name before the font library reads any of it: a cut file,
// an endless table directory, offsets past the end, composite glyphs made of themselves, a
// character map whose search would run off its segments.
TEST(Fonts, ADamagedFontIsRefusedBeforeAnythingReadsIt) {
  const std::vector<std::uint8_t> shipped = ShippedFont();
  ASSERT_GT(shipped.size(), 100000u);
  ASSERT_TRUE(Font::FromBytes(shipped, "font test").ok());
  const std::size_t cmap = TableRecord(shipped, "cmap");
  const std::size_t hhea = Big(shipped, TableRecord(shipped, "hhea") + 8, 4);
  const std::size_t loca = Big(shipped, TableRecord(shipped, "loca") + 8, 4);
  const std::size_t glyf = Big(shipped, TableRecord(shipped, "glyf") + 8, 4);
  ASSERT_NE(cmap, 0u);
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    const char* refusal;
  };
  const std::vector<Case> cases = {
      {"cut to 1,000 bytes", [](auto& f) { f.resize(1000); }, "reaches past the end"},
      {"cut to 11 bytes", [](auto& f) { f.resize(11); }, "cut short"},
      {"65,535 tables", [](auto& f) { PutBig(f, 4, 2, 65535); }, "lists 65535 tables"},
      {"a table past the end",
       [&](auto& f) { PutBig(f, cmap + 8, 4, static_cast<std::uint32_t>(f.size() + 100)); },
       "\"cmap\" table"},
      {"a table longer than the file", [&](auto& f) { PutBig(f, cmap + 12, 4, 0x7fffffff); },
       "reaches past the end"},
      {"no line height", [&](auto& f) { PutBig(f, hhea + 6, 2, Big(f, hhea + 4, 2)); },
       "line height"},
      {"an outline past its table", [&](auto& f) { PutBig(f, loca + 4 * 40, 4, 0x00ffffff); },
       "lies outside its glyf table"},
      {"a composite glyph made of itself",
       // Glyph 126 is a composite (its loca entry is long); its first part becomes glyph 126.
       [&](auto& f) { PutBig(f, glyf + Big(f, loca + 4 * 126, 4) + 12, 2, 126); },
       "is a part of itself"},
      {"PostScript outlines", [](auto& f) { std::memcpy(f.data(), "OTTO", 4); }, "PostScript"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> font = shipped;
    c.damage(font);
    auto loaded = Font::FromBytes(font, "font test");
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error().message.rfind("font test: ", 0), 0u) << loaded.error().message;
    EXPECT_NE(loaded.error().message.find(c.refusal), std::string::npos) << loaded.error().message;
    EXPECT_LT(loaded.error().message.size(), 200u) << loaded.error().message;
  }
}

// --- Text -----------------------------------------------------------------------------------

class TextLayout : public ::testing::Test {
 protected:
  // An ASSERT that fails in SetUp keeps the test body from running, so the tests may use `font`
  // without checking it.
  void SetUp() override {
    auto loaded = Font::Load(kContent / "fonts" / "DejaVuSans-Bold.ttf");
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    font = std::move(*loaded);
  }
  // The smallest rectangle around all the glyph quads. It starts from the first glyph, so the list
  // must not be empty.
  static ScreenRect Bounds(const std::vector<PlacedGlyph>& glyphs) {
    ScreenRect box{glyphs.front().quad.min, glyphs.front().quad.max};
    for (const PlacedGlyph& g : glyphs) {
      box.min = glm::min(box.min, g.quad.min);
      box.max = glm::max(box.max, g.quad.max);
    }
    return box;
  }
  std::unique_ptr<Font> font;
};

TEST_F(TextLayout, AlignmentPlacesTheTextInItsRect) {
  const ScreenRect rect{{100, 100}, {500, 300}};
  const std::vector<TextRun> runs = {{"4/4", Color(1.0f)}};
  struct Case {
    const char* alignment;
    int horizontal;  // 0 against the left edge, 1 centred, 2 against the right
    int vertical;    // 0 top, 1 middle, 2 bottom
  };
  // The last case is a name that does not exist and must be laid out in the middle both ways.
  for (const Case& c :
       {Case{"UpperLeft", 0, 0}, Case{"MiddleCenter", 1, 1}, Case{"LowerRight", 2, 2},
        Case{"UpperRight", 2, 0}, Case{"Nonsense", 1, 1}}) {
    SCOPED_TRACE(c.alignment);
    const auto glyphs = LayoutText(*font, runs, 40.0f, rect, TextAlignment::FromName(c.alignment));
    ASSERT_EQ(glyphs.size(), 3u);
    const ScreenRect box = Bounds(glyphs);
    if (c.horizontal == 0) {
      EXPECT_NEAR(box.min.x, rect.min.x, 6.0f);
    }
    if (c.horizontal == 1) {
      EXPECT_NEAR(box.center().x, rect.center().x, 6.0f);
    }
    if (c.horizontal == 2) {
      EXPECT_NEAR(box.max.x, rect.max.x, 6.0f);
    }
    if (c.vertical == 0) {
      // Heights count upwards, so the top edge is max.y. The vertical limit is wider than the
      // horizontal one because digits do not fill the height of their line.
      EXPECT_NEAR(box.max.y, rect.max.y, 14.0f);
    }
    if (c.vertical == 1) {
      EXPECT_NEAR(box.center().y, rect.center().y, 10.0f);
    }
    if (c.vertical == 2) {
      EXPECT_NEAR(box.min.y, rect.min.y, 14.0f);
    }
    // At font size 40 the glyphs must come out near that size, so a layout that ignores the size
    // cannot pass on position alone.
    EXPECT_GT(box.size().y, 20.0f);
    EXPECT_LT(box.size().y, 45.0f);
  }
}

TEST_F(TextLayout, LinesBreakAtNewlinesAndAtSpacesThatWouldLeaveTheRect) {
  // 400 is high enough for all the rows here, so only the width of 120 forces breaks.
  const ScreenRect narrow{{0, 0}, {120, 400}};
  // Counts rows by the tops of the glyphs. A top within 12 pixels of the row's first one belongs
  // to the same row, which covers the differences between tall and short letters; a larger step
  // starts a new row.
  const auto lines = [&](const std::string& text) {
    std::vector<float> rows;
    for (const PlacedGlyph& g : LayoutText(*font, {{text, Color(1.0f)}}, 20.0f, narrow,
                                           TextAlignment::FromName("UpperLeft")))
      if (rows.empty() || std::abs(rows.back() - g.quad.max.y) > 12.0f)
        rows.push_back(g.quad.max.y);
    return rows.size();
  };
  // The row count alone would not show a line that breaks too late, so each glyph is also held to
  // the right edge.
  for (const PlacedGlyph& g : LayoutText(*font, {{"PRESS START TO PLAY AGAIN", Color(1.0f)}}, 20.0f,
                                         narrow, TextAlignment::FromName("UpperLeft")))
    EXPECT_LE(g.quad.max.x, narrow.max.x);
  EXPECT_EQ(lines("GO"), 1u);
  EXPECT_EQ(lines("one\ntwo\nthree"), 3u);
  EXPECT_EQ(lines("PRESS START TO PLAY AGAIN"), 3u);
  // A word longer than the line stays whole on a line of its own.
  EXPECT_EQ(lines("CHAMPIONSHIPSTANDINGS"), 1u);
}

TEST_F(TextLayout, ColourRunsKeepTheirColoursAndUnknownLettersShowAQuestionMark) {
  // The markup becomes two runs, the letters before the tag in the text's own colour and LAST in
  // red, and the tags themselves are not drawn.
  Text text;
  text.text = "P1 <color=#FF0000FF>LAST</color>";
  const auto glyphs = LayoutText(*font, text.Runs(), 20.0f, {{0, 0}, {400, 50}},
                                 TextAlignment::FromName("MiddleLeft"));
  ASSERT_EQ(glyphs.size(), 6u);  // the space draws nothing
  EXPECT_EQ(glyphs[0].color, Color(1.0f));
  // Glyph 5 is the T, the last letter within the tag.
  EXPECT_EQ(glyphs[5].color, Color(1.0f, 0.0f, 0.0f, 1.0f));
  const std::uint32_t baked = font->atlasVersion();
  // These three bytes are the UTF-8 form of U+4E2D, the letter looked up on the next line: E4, B8
  // and AD carry the bits 0100, 111000 and 101101.
  LayoutText(*font, {{"\xE4\xB8\xAD", Color(1.0f)}}, 20.0f, {{0, 0}, {400, 50}}, {});
  const Font::Glyph& missing = font->GlyphFor(U'\x4E2D');
  const Font::Glyph& question = font->GlyphFor(U'?');
  // The same place in the atlas means that both letters show the same image.
  EXPECT_EQ(missing.atlasX, question.atlasX);
  EXPECT_GE(font->atlasVersion(), baked);
}

// --- Widgets --------------------------------------------------------------------------------

class WidgetTriangles : public ::testing::Test {
 protected:
  // Each test starts with one empty canvas, to which it adds its widgets.
  void SetUp() override {
    auto loaded = Font::Load(kContent / "fonts" / "DejaVuSans-Bold.ttf");
    ASSERT_TRUE(loaded.ok());
    font = std::move(*loaded);
    canvasObject = scene.CreateObject("Canvas");
    canvas = canvasObject->AddComponent<Canvas>();
  }
  GameObject* Widget(const std::string& name, GameObject* parent, Vec2 size) {
    GameObject* object = scene.CreateObject(name, parent);
    auto* rect = object->AddComponent<RectTransform>();
    rect->sizeDelta = size;
    return object;
  }
  // Uses a new builder and an empty frame each time, so two results differ only by what changed in
  // the scene. At the default 1280 by 720 one canvas unit is one pixel.
  UiFrame Build(int width = 1280, int height = 720) {
    UiFrame frame;
    UiBuilder builder(font.get());
    builder.Build({&scene}, width, height, frame);
    return frame;
  }
  // A quad is two triangles, so quad n starts at vertex 6n. The first vertex stands for the whole
  // quad; byte 3 of its colour is alpha, 0 to 255.
  static int Alpha(const UiFrame& frame, std::size_t quad) {
    return frame.vertices[quad * 6].color[3];
  }

  // Has to come before `scene`, which is made from it while the fixture is constructed.
  Engine engine;
  Scene& scene = engine.CreateScene("Widgets");
  std::unique_ptr<Font> font;
  GameObject* canvasObject = nullptr;
  Canvas* canvas = nullptr;
};

TEST_F(WidgetTriangles, PageGroupsFadeAndHideWhatLiesBelowThem) {
  GameObject* page = Widget("Page", canvasObject, {1280, 720});
  auto* group = page->AddComponent<CanvasGroup>();
  GameObject* panel = Widget("Panel", page, {200, 100});
  panel->AddComponent<Image>()->color = Color(1.0f, 1.0f, 1.0f, 0.8f);
  group->alpha = 0.5f;
  UiFrame frame = Build();
  // The page has a group but no image, so the panel's single quad is all there is.
  ASSERT_EQ(frame.vertices.size(), 6u);
  // The panel's own alpha times the group's: 0.8 * 0.5 * 255 = 102.
  EXPECT_NEAR(Alpha(frame, 0), 0.8 * 0.5 * 255, 1.0);
  group->alpha = 0.0f;
  // Fully faded widgets add no vertices at all, rather than invisible ones.
  EXPECT_TRUE(Build().vertices.empty());
  // Opacity goes back to full first, so that only the inactive page can be what hides the panel
  // below.
  group->alpha = 1.0f;
  page->SetActive(false);
  EXPECT_TRUE(Build().vertices.empty());
}

TEST_F(WidgetTriangles, CanvasesStackBySortingOrderAndScaleToTheScreen) {
  GameObject* under = scene.CreateObject("Under");
  // Despite its object's name this canvas is drawn last: its order of 5 is above that of the
  // fixture's canvas, which keeps the default.
  under->AddComponent<Canvas>()->sortingOrder = 5;
  GameObject* top = Widget("Top", under, {100, 100});
  top->AddComponent<Image>()->color = Color(1.0f, 0.0f, 0.0f, 1.0f);
  GameObject* first = Widget("First", canvasObject, {100, 100});
  first->AddComponent<Image>()->color = Color(0.0f, 0.0f, 1.0f, 1.0f);
  const UiFrame frame = Build();
  // One quad from each canvas; vertex 0 starts the first and vertex 6 the second.
  ASSERT_EQ(frame.vertices.size(), 12u);
  EXPECT_EQ(frame.vertices[0].color[2], 255);  // the lower order first
  EXPECT_EQ(frame.vertices[6].color[0], 255);  // the higher one over it
  // A screen twice the reference size doubles every widget, on both axes alike.
  canvas->SetScreenSize({2560, 1440});
  const UiFrame big = Build(2560, 1440);
  // Vertex sizes are in screen pixels and kept as halves, so 100 canvas units at a scale of 2 give
  // a half size of 100 and a width of 200.
  const float width = big.vertices[0].halfSize.x * 2;
  EXPECT_NEAR(width, 200.0f, 0.5f);
  // A wider screen keeps widgets square: the canvas grows instead.
  canvas->SetScreenSize({1920, 720});
  // The height still matches the reference 720, so the scale is 1 and the additional width becomes
  // canvas space.
  EXPECT_EQ(canvas->size(), Vec2(1920, 720));
  const UiFrame wide = Build(1920, 720);
  EXPECT_NEAR(wide.vertices[0].halfSize.x, wide.vertices[0].halfSize.y, 0.5f);
}

TEST_F(WidgetTriangles, ControlsShowTheirState) {
  GameObject* object = Widget("Button", canvasObject, {200, 60});
  object->AddComponent<Image>()->color = Color(0.5f, 0.5f, 0.5f, 1.0f);
  auto* button = object->AddComponent<Button>();
  GameObject* focus = scene.CreateObject("EventSystem");
  auto* events = focus->AddComponent<EventSystem>();
  // Colour bytes are noted before, during and after the press, each from its own Build, because a
  // control's state shows only in newly built vertices.
  const int normal = Build().vertices[0].color[0];
  button->OnPointerDown({});
  const int pressed = Build().vertices[0].color[0];
  button->OnPointerUp({});
  EXPECT_LT(pressed, normal);
  // The ring follows the event system's selection, not the pointer, which has been released by
  // now.
  events->SetSelectedGameObject(object);
  const UiFrame selected = Build();
  ASSERT_EQ(selected.vertices.size(), 12u);  // the button and its focus ring
  EXPECT_GT(selected.vertices[6].borderWidth, 0.0f);
  EXPECT_EQ(selected.vertices[6].color[3], 0);  // a ring, not a fill
  button->interactable = false;
  // A disabled button is drawn partly transparent, although its image colour still has full alpha.
  EXPECT_LT(Build().vertices[0].color[3], 255);
}

TEST_F(WidgetTriangles, TextsBecomeGlyphsDrawnWithTheirEdgeAndShadow) {
  GameObject* label = Widget("Label", canvasObject, {300, 80});
  auto* text = label->AddComponent<Text>();
  text->text = "3";
  text->fontSize = 60;
  // One letter is one quad, the baseline for the counts below.
  ASSERT_EQ(Build().vertices.size(), 6u);
  EXPECT_EQ(Build().vertices[0].borderWidth, 0.0f);  // no edge
  auto* outline = label->AddComponent<Outline>();
  outline->shadowDistance = 2.0f;
  const UiFrame edged = Build();
  // Vertices are drawn in order, so the shadow has to come first to lie under the letter.
  ASSERT_EQ(edged.vertices.size(), 12u);  // the shadow, then the letter with its edge
  EXPECT_EQ(edged.vertices[0].kind, kUiGlyph);
  EXPECT_GT(edged.vertices[0].radius, 0.0f);  // the shadow is as wide as the edge
  EXPECT_EQ(edged.vertices[0].borderWidth, 0.0f);
  EXPECT_LT(edged.vertices[0].position.y, edged.vertices[6].position.y);  // and lower
  EXPECT_GT(edged.vertices[6].radius, 0.0f);
  // On the letter a border width of 1 says that the edge is drawn, while the shadow above keeps 0
  // because it is of one colour throughout.
  EXPECT_EQ(edged.vertices[6].borderWidth, 1.0f);
  EXPECT_EQ(edged.vertices[6].border, ColorBytes(outline->effectColor));
  // With no distance there is neither edge nor shadow, so the outline must not cost a second quad.
  outline->shadowDistance = 0.0f;
  EXPECT_EQ(Build().vertices.size(), 6u);
}

// --- Cameras --------------------------------------------------------------------------------

// Where a world point lands on the screen, in pixels.
Vec2 OnScreen(const ViewSetup& view, const Vec3& point) {
  // Dividing by w brings the point to -1 to 1, which is then scaled into the viewport: 0 in a
  // viewport that starts at 640 and is 640 wide lands at 640 + 0.5 * 640 = 960. The result counts
  // y upwards and holds only for points in front of the camera.
  const Vec4 clip = view.viewProjection * Vec4(point, 1.0f);
  const Vec2 ndc = Vec2(clip) / clip.w;
  return Vec2(view.viewport[0], view.viewport[1]) +
         (ndc * 0.5f + 0.5f) * Vec2(view.viewport[2], view.viewport[3]);
}

TEST(CameraViews, SplitRectanglesDrawTheirPartOfTheScreenAroundTheLineOfSight) {
  Engine engine;
  Scene& scene = engine.CreateScene("Views");
  GameObject* object = scene.CreateObject("Camera");
  auto* camera = object->AddComponent<Camera>();
  // On the line of sight of an unturned camera at the origin.
  const Vec3 ahead(0.0f, 0.0f, 10.0f);
  struct Case {
    Vec4 rect;
    std::array<int, 4> viewport;
  };
  // A viewport is x, y, width and height in pixels, cut to the screen. The last rectangle runs
  // from -360 to 360 in height, of which 0 to 360 is left.
  for (const Case& c :
       {Case{{0, 0, 1, 1}, {0, 0, 1280, 720}}, Case{{0, 0, 0.5f, 1}, {0, 0, 640, 720}},
        Case{{0.5f, 0, 0.5f, 1}, {640, 0, 640, 720}}, Case{{0, 0.5f, 1, 1}, {0, 360, 1280, 360}},
        Case{{0, -0.5f, 1, 1}, {0, 0, 1280, 360}}}) {
    camera->rect = c.rect;
    const ViewSetup view = ViewFor(*camera, 1280, 720);
    ASSERT_TRUE(view.visible);
    EXPECT_EQ(view.viewport, c.viewport);
    // The scissor has to match too, since a viewport alone does not keep a clear inside its own
    // part of the screen.
    EXPECT_EQ(view.scissor, c.viewport);
    // What the camera looks at sits in the middle of its part of the screen.
    const Vec2 at = OnScreen(view, ahead);
    EXPECT_NEAR(at.x, c.viewport[0] + c.viewport[2] / 2.0f, 0.5f);
    EXPECT_NEAR(at.y, c.viewport[1] + c.viewport[3] / 2.0f, 0.5f);
  }
  // A rectangle half off the screen keeps the scale of its whole rectangle: a point off to the
  // side lands as far from the middle as it does on the full screen.
  camera->rect = {0, 0, 1, 1};
  const float full = OnScreen(ViewFor(*camera, 1280, 720), {3.0f, 0.0f, 10.0f}).x;
  camera->rect = {0, 0.5f, 1, 1};
  // Only the height was cut, so the same x means that the cut did not stretch the picture
  // sideways.
  EXPECT_NEAR(OnScreen(ViewFor(*camera, 1280, 720), {3.0f, 0.0f, 10.0f}).x, full, 0.5f);
  camera->rect = {1.2f, 0, 0.5f, 1};
  // A rectangle that begins at 1.2 screen widths has nothing left on the screen, and the view says
  // so instead of giving an empty viewport to draw in.
  EXPECT_FALSE(ViewFor(*camera, 1280, 720).visible);
  // Right of the camera is right on the screen, up is up.
  camera->rect = {0, 0, 1, 1};
  const ViewSetup view = ViewFor(*camera, 1280, 720);
  // 640 and 360 are the middle of the full screen, so a mirrored or upside-down projection fails
  // here.
  EXPECT_GT(OnScreen(view, {1.0f, 0.0f, 10.0f}).x, 640.0f);
  EXPECT_GT(OnScreen(view, {0.0f, 1.0f, 10.0f}).y, 360.0f);
}

// --- Trails and particles -------------------------------------------------------------------

TEST(Trails, RecordWhereTheirObjectWentAndLetOldPointsGo) {
  Engine engine;
  Scene& scene = engine.CreateScene("Trails");
  GameObject* wheel = scene.CreateObject("Wheel");
  auto* trail = wheel->AddComponent<TrailRenderer>();
  // Each step of 0.2 below is longer than this distance and so adds a point; standing still adds
  // none.
  trail->minVertexDistance = 0.1f;
  trail->maxPoints = 5;
  trail->Record(0.0);
  // The version stays the same while the points do and rises when they change, so it can tell a
  // reader whether its copy is out of date.
  const std::uint32_t first = trail->version();
  trail->Record(0.1);  // has not moved
  EXPECT_EQ(trail->points().size(), 1u);
  EXPECT_EQ(trail->version(), first);
  for (int i = 1; i <= 8; ++i) {
    wheel->transform().SetPosition({0.0f, 0.0f, 0.2f * i});
    trail->Record(0.1 * i);
  }
  ASSERT_EQ(trail->points().size(), 5u);  // the oldest dropped
  // The start and the 8 steps make 9 points, of which the newest 5 remain, from z = 0.8 to 0.2 * 8
  // = 1.6.
  EXPECT_FLOAT_EQ(trail->points().back().position.z, 1.6f);
  EXPECT_GT(trail->version(), first);
  trail->emitting = false;
  wheel->transform().SetPosition({0.0f, 0.0f, 5.0f});
  trail->Record(1.0);
  // The object moved far, but a trail that is not emitting records nothing. It also keeps what it
  // has, as no lifetime is set yet.
  EXPECT_EQ(trail->points().size(), 5u);
  // With a lifetime, points fade out and go.
  trail->time = 0.25f;
  // The points left date from 0.4 to 0.8, and at 1.0 a lifetime of 0.25 drops those older than
  // 0.75. Old points go even though the trail is not emitting.
  trail->Record(1.0);
  EXPECT_LE(trail->points().size(), 2u);
  trail->Record(10.0);
  EXPECT_TRUE(trail->points().empty());
  // Points handed in by another component (a skid mark) count whether it emits or not.
  trail->AddPoint({0.0f, 0.0f, 1.0f}, 10.0);
  // The same place twice on purpose: points handed in are not held to the minimum distance.
  trail->AddPoint({0.0f, 0.0f, 1.0f}, 10.0);
  EXPECT_EQ(trail->points().size(), 2u);
}

TEST(Particles, PuffsFollowThePlayTimeBurstFirstThenAtTheirRate) {
  ParticleLook look;
  look.burstCount = 5;
  look.rateOverTime = 10.0f;
  look.startLifetime = 1.0f;
  std::vector<ParticleLook::Particle> puffs;
  // The arguments are the time since the start, the length of the run, the origin, the direction
  // and the list to fill. The list is replaced, not added to, which the next count shows: 5 + 0.5
  // * 10 = 10, not 15.
  look.ParticlesAt(0.0f, 10.0f, Vec3(0.0f), kUp, puffs);
  EXPECT_EQ(puffs.size(), 5u);  // the burst at the start
  look.ParticlesAt(0.5f, 10.0f, Vec3(0.0f), kUp, puffs);
  EXPECT_EQ(puffs.size(), 10u);  // and half a second at 10 a second
  // Each lives its lifetime: at 1.5 s the burst and the first half second are gone.
  look.ParticlesAt(1.5f, 10.0f, Vec3(0.0f), kUp, puffs);
  // Only puffs born after 0.5 s are still alive, and one second at 10 a second makes 10.
  EXPECT_EQ(puffs.size(), 10u);
  // A run of 1 s emits nothing after it; the last puffs live out.
  look.ParticlesAt(1.5f, 1.0f, Vec3(0.0f), kUp, puffs);
  // Emission ended at 1 s, so the living ones were born between 0.5 s and 1 s: 5 puffs.
  EXPECT_EQ(puffs.size(), 5u);
  look.ParticlesAt(2.5f, 1.0f, Vec3(0.0f), kUp, puffs);
  // The last puff was born by 1 s and lived 1 s, so nothing is left after 2 s.
  EXPECT_TRUE(puffs.empty());
  // They grow and fade over their life.
  look.ParticlesAt(0.5f, 10.0f, Vec3(0.0f), kUp, puffs);
  // The first puff belongs to the burst, so at 0.5 s it is halfway through its life of 1 s and has
  // the middle size.
  EXPECT_NEAR(puffs.front().size, look.startSize + (look.endSize - look.startSize) * 0.5f, 1e-5f);
  // The colours are not set in this test, so 0.45 follows from the defaults of ParticleLook and
  // changes with them.
  EXPECT_NEAR(puffs.front().color.a, 0.45f, 1e-5f);
}

TEST(Particles, ThePicturesRepeatAndTheGamesRandomNumbersAreUntouched) {
  ParticleLook look;
  look.burstCount = 20;
  look.spreadAngle = 60.0f;
  look.shapeRadius = 0.2f;
  look.startSpeed = 2.0f;
  std::vector<ParticleLook::Particle> a;
  std::vector<ParticleLook::Particle> b;
  look.ParticlesAt(0.3f, 1.0f, Vec3(1.0f, 0.0f, 0.0f), kUp, a);
  look.ParticlesAt(0.3f, 1.0f, Vec3(1.0f, 0.0f, 0.0f), kUp, b);
  // The sizes must match before the loop uses one index for both lists.
  ASSERT_EQ(a.size(), b.size());
  // Exact equality is meant: the same inputs must give the same bits, with no state left over from
  // the call before.
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].position, b[i].position);
  // Spread within the cone about up: no puff sinks (one just born is still at the start), and
  // not all go the same way.
  float spread = 0.0f;
  for (const auto& p : a) {
    // The puffs start at y = 0 and fly within 60 degrees of up, so none can come below its start.
    EXPECT_GE(p.position.y, 0.0f);
    spread = std::max(spread, glm::length(Vec2(p.position.x - 1.0f, p.position.z)));
  }
  // More than the shape radius of 0.2, so the distance cannot come from the starting places alone;
  // the directions must differ too.
  EXPECT_GT(spread, 0.2f);
  // Another seed throws them elsewhere; the engine's random stream plays no part.
  Engine engine;
  engine.random().Seed(7);
  look.seed = 2;
  look.ParticlesAt(0.3f, 1.0f, Vec3(1.0f, 0.0f, 0.0f), kUp, b);
  // With everything else equal, a different seed is the only reason for the positions to differ.
  EXPECT_NE(a.front().position, b.front().position);
  Engine untouched;
  untouched.random().Seed(7);
  // Both engines were seeded with 7, and only the first was there while puffs were made. An equal
  // first draw shows that no number was taken from its stream.
  EXPECT_EQ(engine.random().Range(0.0f, 1.0f), untouched.random().Range(0.0f, 1.0f));
}

}  // namespace
}  // namespace pitlane::platform
