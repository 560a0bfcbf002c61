#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"
#include "platform/result.h"

namespace pitlane::platform {

// Geometry as the renderer keeps it on the CPU side: indexed triangles in the model's own
// units, each section drawn with one texture. Colours are RGBA bytes, already multiplied by the
// model's material colours.
struct MeshVertex {
  Vec3 position{0.0f};
  Vec3 normal{0.0f, 1.0f, 0.0f};
  Vec2 uv{0.0f};
  std::array<std::uint8_t, 4> color{255, 255, 255, 255};
};

struct MeshSection {
  std::uint32_t firstIndex = 0;
  std::uint32_t indexCount = 0;
  std::string texture;       // a content texture name; empty: none
  bool transparent = false;  // blended (the model's material says so)
};

struct MeshData {
  std::vector<MeshVertex> vertices;
  std::vector<std::uint32_t> indices;
  std::vector<MeshSection> sections;
  Vec3 boundsMin{0.0f};
  Vec3 boundsMax{0.0f};

  void ComputeBounds();
  std::size_t triangleCount() const { return indices.size() / 3; }
  // Appends `other` moved by `transform` (normals turned with it), keeping its sections.
  void Append(const MeshData& other, const Mat4& transform);
};

std::array<std::uint8_t, 4> ColorBytes(const Vec4& color);

// Simple shapes, flat-shaded, centred on `center`, `size` across. Names: "Box", "Cylinder",
// "Cone", "Sphere", "Quad". An unknown name is an error naming the known ones.
Result<MeshData> MakeShape(std::string_view shape, const Vec3& size, const Vec3& center);
// The stand-in for geometry that cannot be made: a magenta box.
MeshData MakeStandIn();
// A triangle list given as points and corner indices (three per face), flat-shaded. Indices out
// of range, or a count that is not a multiple of three, are an error.
Result<MeshData> MakeTriangleMesh(std::span<const Vec3> points, std::span<const int> corners,
                                  const Vec3& offset);

// The most vertices one model may make (its meshes placed by all its nodes): far above any
// model of the game (a track is some 20,000), low enough that a hostile file cannot exhaust
// memory.
inline constexpr std::size_t kMaxModelVertices = 2'000'000;

// Reads a glTF 2.0 model (.glb or .gltf) into one mesh: every node of the default scene (or
// the node named `part` and those below it), placed by the node transforms. Triangles only;
// POSITION is required, NORMAL (else flat normals), TEXCOORD_0 and COLOR_0 are used when
// present; a material's base colour factor multiplies the colours, its base colour texture
// gives the section's texture (by the image's file name without extension) and alpha mode BLEND
// makes the section transparent. Accessors, buffer views and indices are checked against what
// they point into: a file that reaches past its data is refused, its name in the message.
// The file is read through the content-file checks (a regular file of at most 64 MB); every
// file its URIs name (buffers, images) must lie inside `baseDir`, the model's own folder, and
// pass the same checks, or the model is refused. Nodes must form a tree (each reached once).
Result<MeshData> LoadModel(const std::filesystem::path& file, std::string_view part,
                           std::string_view label);
Result<MeshData> DecodeModel(std::span<const std::uint8_t> bytes, bool binary,
                             const std::filesystem::path& baseDir, std::string_view part,
                             std::string_view label);

// Models by content name under a content folder's models/, loaded once; a failure is kept too
// (and named in the log once), so a missing file costs one read.
class ModelLibrary {
 public:
  explicit ModelLibrary(std::filesystem::path contentRoot) : root_(std::move(contentRoot)) {}

  Result<std::shared_ptr<const MeshData>> Get(std::string_view name, std::string_view part);

 private:
  std::filesystem::path root_;
  std::map<std::string, Result<std::shared_ptr<const MeshData>>, std::less<>> cache_;
};

// An RGBA image read from a PNG (or any format stb_image reads).
struct ImageData {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};
// Pictures are PNG files, at most kMaxImageSide pixels on a side (the header is checked before
// any pixel is made), read through the content-file checks.
inline constexpr int kMaxImageSide = 8192;
Result<ImageData> LoadImageFile(const std::filesystem::path& file, std::string_view label);
Result<ImageData> DecodeImage(std::span<const std::uint8_t> bytes, std::string_view label);

}  // namespace pitlane::platform
