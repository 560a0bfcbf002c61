/*
 * Collects flat-shaded faces as triangle lists and packs them into one binary chunk with a JSON
 * description in front. A generator adds faces to a FlatMesh, copies them out through As as a
 * GlbPrimitive, groups primitives into GlbNodes and passes the list to WriteGlb, which has
 * EncodeGlb build all the bytes in memory first. The parts of the JSON refer to each other by
 * array position: node to mesh, mesh to accessors and material, accessor to buffer view. The order
 * of the pushes in EncodeGlb therefore decides whether those links are right.
 */
#pragma once

// Writes low-poly models as binary glTF 2.0 (.glb) for the content generators: named nodes,
// each a list of flat-coloured triangle primitives. The output is a pure function of the input,
// so generated models are byte-identical from run to run.

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

namespace pitlane::tools {

// Indices count from 0 within this primitive's own positions. Normals must match positions one to
// one, and a primitive with indices needs at least one position, because the encoder starts its
// bounds from the first.
struct GlbPrimitive {
  std::string material;  // material name; primitives with the same name and colour share one
  std::array<float, 4> color{1.0f, 1.0f, 1.0f, 1.0f};
  std::vector<glm::vec3> positions;
  std::vector<glm::vec3> normals;
  std::vector<std::uint32_t> indices;
};

// A node without drawable primitives is still written, with its name and translation but no mesh.
struct GlbNode {
  std::string name;
  std::vector<GlbPrimitive> primitives;
  glm::vec3 translation{0.0f};
};

// Triangles built face by face, flat-shaded: each face gets its own corners and the normal of
// its winding (counter-clockwise about the outward normal).
class FlatMesh {
 public:
  // A convex polygon, corners in order.
  void Face(std::vector<glm::vec3> corners) {
    // Corners that repeat (a squeezed edge) are dropped; the normal is Newell's, which holds
    // for any planar polygon.
    std::vector<glm::vec3> unique;
    // Distance is measured from the last corner kept, so the corners a, b, b, c leave a, b, c and
    // give one triangle instead of two.
    for (const glm::vec3& corner : corners)
      if (unique.empty() || glm::length(corner - unique.back()) > 1e-6f) unique.push_back(corner);
    // The polygon is closed, so a last corner lying on the first is a repeat too.
    while (unique.size() > 1 && glm::length(unique.front() - unique.back()) <= 1e-6f)
      unique.pop_back();
    corners = std::move(unique);
    if (corners.size() < 3) return;
    const glm::vec3 n = Normal(corners);
    const float length = glm::length(n);
    // Distinct corners can still lie on one line and give a zero normal; straight up then avoids
    // dividing by zero.
    const glm::vec3 normal = length > 0.0f ? n / length : glm::vec3(0.0f, 1.0f, 0.0f);
    // Must be read before the corners are pushed, as it is the index of this face's first corner.
    const auto first = static_cast<std::uint32_t>(positions.size());
    for (const glm::vec3& corner : corners) {
      positions.push_back(corner);
      normals.push_back(normal);
    }
    // A fan around the first corner, which keeps the winding but covers only convex shapes
    // properly. Four corners with first = 8 give 8, 9, 10 and 8, 10, 11.
    for (std::uint32_t i = 1; i + 1 < corners.size(); ++i) {
      indices.push_back(first);
      indices.push_back(first + i);
      indices.push_back(first + i + 1);
    }
  }
  void Quad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d) { Face({a, b, c, d}); }
  // Newell's normal of a polygon (not normalised).
  static glm::vec3 Normal(const std::vector<glm::vec3>& corners) {
    glm::vec3 n(0.0f);
    // The modulo adds the closing edge from the last corner to the first. The sum is as long as
    // twice the polygon's area: a unit square counter-clockwise in the xy plane gives (0, 0, 2).
    for (std::size_t i = 0; i < corners.size(); ++i) {
      const glm::vec3& a = corners[i];
      const glm::vec3& b = corners[(i + 1) % corners.size()];
      n += glm::vec3((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x),
                     (a.x - b.x) * (a.y + b.y));
    }
    return n;
  }
  // An axis-aligned box.
  void Box(glm::vec3 centre, glm::vec3 size) {
    const glm::vec3 h = size * 0.5f;
    // Maps signs to a corner: -1 and 1 pick the two sides on each axis. Size is the full extent
    // and its components should not be negative, since mirroring one axis would turn the normals
    // inward.
    auto p = [&](float x, float y, float z) { return centre + glm::vec3(x, y, z) * h; };
    Quad(p(-1, -1, 1), p(1, -1, 1), p(1, 1, 1), p(-1, 1, 1));
    Quad(p(1, -1, -1), p(-1, -1, -1), p(-1, 1, -1), p(1, 1, -1));
    Quad(p(1, -1, 1), p(1, -1, -1), p(1, 1, -1), p(1, 1, 1));
    Quad(p(-1, -1, -1), p(-1, -1, 1), p(-1, 1, 1), p(-1, 1, -1));
    Quad(p(-1, 1, 1), p(1, 1, 1), p(1, 1, -1), p(-1, 1, -1));
    Quad(p(-1, -1, -1), p(1, -1, -1), p(1, -1, 1), p(-1, -1, 1));
  }
  bool empty() const { return indices.empty(); }
  // Copies the geometry, so the same mesh can be issued again under another material or colour.
  GlbPrimitive As(std::string material, std::array<float, 4> color) const {
    return {std::move(material), color, positions, normals, indices};
  }

  std::vector<glm::vec3> positions;
  std::vector<glm::vec3> normals;
  std::vector<std::uint32_t> indices;
};

// Every node becomes a root of the one scene; there is no hierarchy. Ordered JSON keeps keys in
// the order written here, which the repeatable output relies on.
inline std::vector<std::uint8_t> EncodeGlb(const std::vector<GlbNode>& nodes,
                                           const std::string& generator) {
  using json = nlohmann::ordered_json;
  std::vector<std::uint8_t> bin;
  json accessors = json::array();
  json views = json::array();
  json materials = json::array();
  json meshes = json::array();
  json nodeList = json::array();
  json roots = json::array();
  std::map<std::tuple<std::string, std::array<float, 4>>, int> materialIndex;

  // Padding comes after the data, so the next block again starts on a multiple of 4. The returned
  // offset and the view's byteLength leave the padding out.
  auto append = [&bin](const void* data, std::size_t bytes) {
    const std::size_t offset = bin.size();
    bin.resize(offset + bytes);
    std::memcpy(bin.data() + offset, data, bytes);
    while (bin.size() % 4 != 0) bin.push_back(0);
    return offset;
  };
  auto view = [&](const void* data, std::size_t bytes, int target) {
    const std::size_t offset = append(data, bytes);
    views.push_back(
        {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", bytes}, {"target", target}});
    return static_cast<int>(views.size() - 1);
  };

  for (const GlbNode& node : nodes) {
    json primitives = json::array();
    for (const GlbPrimitive& primitive : node.primitives) {
      // Skipped before anything is pushed, so each primitive that goes on adds exactly three
      // accessors.
      if (primitive.indices.empty()) continue;
      if (primitive.normals.size() != primitive.positions.size())
        throw std::logic_error("a primitive of " + node.name + " has unmatched normals");
      // glTF requires bounds on position accessors. They are taken before the node's translation,
      // which is stored separately.
      glm::vec3 low = primitive.positions.front();
      glm::vec3 high = low;
      for (const glm::vec3& p : primitive.positions) {
        low = glm::min(low, p);
        high = glm::max(high, p);
      }
      const int positions =
          view(primitive.positions.data(), primitive.positions.size() * sizeof(glm::vec3), 34962);
      accessors.push_back({{"bufferView", positions},
                           {"componentType", 5126},
                           {"count", primitive.positions.size()},
                           {"type", "VEC3"},
                           {"min", {low.x, low.y, low.z}},
                           {"max", {high.x, high.y, high.z}}});
      const int normals =
          view(primitive.normals.data(), primitive.normals.size() * sizeof(glm::vec3), 34962);
      accessors.push_back({{"bufferView", normals},
                           {"componentType", 5126},
                           {"count", primitive.normals.size()},
                           {"type", "VEC3"}});
      const int indices =
          view(primitive.indices.data(), primitive.indices.size() * sizeof(std::uint32_t), 34963);
      accessors.push_back({{"bufferView", indices},
                           {"componentType", 5125},
                           {"count", primitive.indices.size()},
                           {"type", "SCALAR"}});
      // The name alone is not enough: one name in two colours gives two materials with that name.
      // Numbers follow first use, not the map's sorting.
      const auto key = std::make_tuple(primitive.material, primitive.color);
      auto found = materialIndex.find(key);
      if (found == materialIndex.end()) {
        const auto& c = primitive.color;
        materials.push_back({{"name", primitive.material},
                             {"pbrMetallicRoughness",
                              {{"baseColorFactor", {c[0], c[1], c[2], c[3]}},
                               {"metallicFactor", 0.0},
                               {"roughnessFactor", 1.0}}}});
        found = materialIndex.emplace(key, static_cast<int>(materials.size() - 1)).first;
      }
      // The last three accessors are this primitive's positions, normals and indices, in that
      // order. For the second primitive written there are 6, so base is 3 and the indices are
      // accessor 5.
      const int base = static_cast<int>(accessors.size()) - 3;
      primitives.push_back({{"attributes", {{"POSITION", base}, {"NORMAL", base + 1}}},
                            {"indices", base + 2},
                            {"material", found->second}});
    }
    json entry = {{"name", node.name}};
    // glTF does not allow a mesh without primitives, so the entry gets a mesh only if something
    // was kept.
    if (!primitives.empty()) {
      meshes.push_back({{"name", node.name}, {"primitives", primitives}});
      entry["mesh"] = meshes.size() - 1;
    }
    if (node.translation != glm::vec3(0.0f))
      entry["translation"] = {node.translation.x, node.translation.y, node.translation.z};
    // Taken before the push, when the list's size equals the index this node is about to get.
    roots.push_back(nodeList.size());
    nodeList.push_back(entry);
  }

  // Built after the loop because the buffer's byteLength needs the final size of bin.
  json document = {{"asset", {{"version", "2.0"}, {"generator", generator}}},
                   {"scene", 0},
                   {"scenes", json::array({{{"nodes", roots}}})},
                   {"nodes", nodeList},
                   {"meshes", meshes},
                   {"materials", materials},
                   {"accessors", accessors},
                   {"bufferViews", views},
                   {"buffers", json::array({{{"byteLength", bin.size()}}})}};
  // Chunks must end on a multiple of 4 bytes. Spaces are harmless after JSON, so 1021 bytes of
  // text become 1024 and still parse.
  std::string text = document.dump();
  while (text.size() % 4 != 0) text.push_back(' ');

  std::vector<std::uint8_t> out;
  // Writes the lowest byte first whatever the host's byte order: 2 becomes 2, 0, 0, 0.
  auto u32 = [&out](std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  u32(0x46546C67);  // "glTF"
  u32(2);
  // The total includes the 12-byte file header and an 8-byte header per chunk: 1000 bytes of text
  // and 200 of data give 1228.
  u32(static_cast<std::uint32_t>(12 + 8 + text.size() + 8 + bin.size()));
  u32(static_cast<std::uint32_t>(text.size()));
  u32(0x4E4F534A);  // "JSON"
  out.insert(out.end(), text.begin(), text.end());
  u32(static_cast<std::uint32_t>(bin.size()));
  u32(0x004E4942);  // "BIN"
  out.insert(out.end(), bin.begin(), bin.end());
  return out;
}

inline void WriteGlb(const std::filesystem::path& file, const std::vector<GlbNode>& nodes,
                     const std::string& generator) {
  // Encoding comes before the file is opened, so unmatched normals throw while an existing file is
  // still intact.
  const std::vector<std::uint8_t> bytes = EncodeGlb(nodes, generator);
  std::filesystem::create_directories(file.parent_path());
  // Binary mode keeps the platform from translating newline bytes inside the data.
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state, so this check reports that as well as a
  // failed write.
  if (!out) throw std::runtime_error(file.string() + ": cannot be written");
}

}  // namespace pitlane::tools
