/*
 * Builds triangle meshes for drawing, either from simple shapes and point lists or from glTF
 * models, and also decodes PNG pictures into RGBA bytes. The shape builders push flat-shaded
 * polygons through AddFace and then close the mesh with Finish. For a model, ModelLibrary::Get
 * turns a name into a file, LoadModel reads it, DecodeModel lets tinygltf parse it with file
 * access limited to the model's folder, and a GltfReader walks the nodes, appending one section
 * for each primitive. Errors travel back as Result or Status values carrying a label, and a mesh
 * that fails midway is dropped rather than returned. The library caches both successes and
 * failures, so a name and part pair is loaded once.
 */
#include "platform/render_mesh.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include <stb_image.h>
#include <tiny_gltf.h>

#include "platform/content_file.h"
#include "platform/log.h"

namespace pitlane::platform {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Joins the label and the complaint with a colon, so callers word the complaint as what is wrong
// with the labelled thing, as in: model "car": has no triangles.
Error Fail(std::string_view label, const std::string& what) {
  return Error{std::string(label) + ": " + what};
}

// Needs at least three corners, in counter-clockwise order seen from the front, because the normal
// follows from the winding. Corners are copied rather than shared with neighbouring faces, which
// keeps the edges between faces hard.
void AddFace(MeshData& mesh, std::span<const Vec3> corners, std::span<const Vec2> uvs) {
  // A convex polygon as a fan, flat-shaded: its normal from the first three corners.
  const Vec3 normal = SafeNormalize(glm::cross(corners[1] - corners[0], corners[2] - corners[0]));
  // Taken before the new vertices go in, so the fan's indices, which count from zero within this
  // face, land on this face's vertices in the whole mesh.
  const auto first = static_cast<std::uint32_t>(mesh.vertices.size());
  for (std::size_t i = 0; i < corners.size(); ++i) {
    MeshVertex vertex;
    vertex.position = corners[i];
    vertex.normal = normal;
    // A face may come with fewer texture coordinates than corners; the rest get zero. Extra
    // coordinates are ignored, which Sphere relies on when it passes four for a triangle.
    vertex.uv = i < uvs.size() ? uvs[i] : Vec2(0.0f);
    mesh.vertices.push_back(vertex);
  }
  // Four corners give the triangles 0,1,2 and 0,2,3, and n corners give n - 2 triangles. Writing i
  // + 1 < size instead of i < size - 1 avoids wrapping below zero for an empty span.
  for (std::uint32_t i = 1; i + 1 < corners.size(); ++i) {
    mesh.indices.push_back(first);
    mesh.indices.push_back(first + i);
    mesh.indices.push_back(first + i + 1);
  }
}

// Call once, after the last face: it replaces the section list with a single opaque, untextured
// section over all the indices, and the bounds cover just the vertices present at that moment.
void Finish(MeshData& mesh) {
  mesh.sections = {MeshSection{0, static_cast<std::uint32_t>(mesh.indices.size()), {}, false}};
  mesh.ComputeBounds();
}

// Six separate faces give 24 vertices and 36 indices. The corner signs are scaled by half the
// size, so a width of 4 around centre 1 spans x from -1 to 3.
MeshData Box(const Vec3& size, const Vec3& c) {
  MeshData mesh;
  const Vec3 h = size * 0.5f;
  const Vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  auto face = [&](Vec3 a, Vec3 b, Vec3 cc, Vec3 d) {
    const Vec3 corners[4] = {c + a * h, c + b * h, c + cc * h, c + d * h};
    AddFace(mesh, corners, uv);
  };
  // Counter-clockwise seen from outside.
  face({-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1});      // +z
  face({1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1});  // -z
  face({1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1});      // +x
  face({-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1});  // -x
  face({-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1});      // +y
  face({-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1});  // -y
  Finish(mesh);
  return mesh;
}

// A ring of `sides` points about y at height y, radii rx and rz.
Vec3 RingPoint(int i, int sides, float rx, float rz, float y, const Vec3& c) {
  // Passing i equal to sides gives the full turn, which lands back on the first point apart from
  // rounding, so callers can use i + 1 on the last side without wrapping it.
  const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(sides);
  return c + Vec3(std::cos(a) * rx, y, std::sin(a) * rz);
}

// Builds fourteen side faces, then the bottom cap and, unless it is a cone, a top cap. The caps
// are single 14-cornered polygons of 12 triangles each, so a cylinder has 28 + 12 + 12 = 52
// triangles and a cone 14 + 12 = 26.
MeshData Cylinder(const Vec3& size, const Vec3& c, bool cone) {
  constexpr int kSides = 14;
  MeshData mesh;
  const float rx = size.x * 0.5f;
  const float rz = size.z * 0.5f;
  // Both heights are relative to the centre, which RingPoint adds itself.
  const float lo = -size.y * 0.5f;
  const float hi = size.y * 0.5f;
  for (int i = 0; i < kSides; ++i) {
    const Vec3 b0 = RingPoint(i, kSides, rx, rz, lo, c);
    const Vec3 b1 = RingPoint(i + 1, kSides, rx, rz, lo, c);
    // The texture wraps once around the side: side 0 covers u from 0 to 1/14 and the last side
    // ends at exactly 1, which a shared seam vertex could not do.
    const float u0 = static_cast<float>(i) / kSides;
    const float u1 = static_cast<float>(i + 1) / kSides;
    if (cone) {
      const Vec3 apex = c + Vec3(0.0f, hi, 0.0f);
      // The angle grows from +x towards +z, so going from b1 back to b0 and then up is what makes
      // the side face outwards. The same order is used for the cylinder's quads below.
      const Vec3 corners[3] = {b1, b0, apex};
      const Vec2 uvs[3] = {{u1, 0}, {u0, 0}, {(u0 + u1) * 0.5f, 1}};
      AddFace(mesh, corners, uvs);
    } else {
      const Vec3 t0 = RingPoint(i, kSides, rx, rz, hi, c);
      const Vec3 t1 = RingPoint(i + 1, kSides, rx, rz, hi, c);
      const Vec3 corners[4] = {b1, b0, t0, t1};
      const Vec2 uvs[4] = {{u1, 0}, {u0, 0}, {u0, 1}, {u1, 1}};
      AddFace(mesh, corners, uvs);
    }
  }
  // In order of growing angle the ring is counter-clockwise when seen from below, so the bottom
  // cap faces down as it stands.
  std::vector<Vec3> bottom;
  std::vector<Vec2> bottomUv;
  for (int i = 0; i < kSides; ++i) {
    bottom.push_back(RingPoint(i, kSides, rx, rz, lo, c));
    const float a = 2.0f * kPi * static_cast<float>(i) / kSides;
    bottomUv.push_back({0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
  }
  AddFace(mesh, bottom, bottomUv);
  if (!cone) {
    // Reversing the ring turns the cap to face up. The texture coordinates are reversed with it so
    // that each stays with its own point.
    std::vector<Vec3> top(bottom.rbegin(), bottom.rend());
    std::vector<Vec2> topUv(bottomUv.rbegin(), bottomUv.rend());
    // The points already include the centre, so the new height has to add c.y, unlike the heights
    // given to RingPoint.
    for (Vec3& p : top) p.y = c.y + hi;
    AddFace(mesh, top, topUv);
  }
  Finish(mesh);
  return mesh;
}

// Cuts the ellipsoid into 7 bands of 12 faces from the +y pole to the -y pole. The two polar bands
// are triangles and the five between are quads, 12 + 12 + 120 = 144 triangles in all.
MeshData Sphere(const Vec3& size, const Vec3& c) {
  constexpr int kSides = 12;
  constexpr int kRings = 7;
  MeshData mesh;
  const Vec3 r = size * 0.5f;
  // Ring 0 is the +y pole and ring 7 the -y pole; in between, sin(v) sets how wide the ring is and
  // cos(v) how high it lies. Each axis has its own radius, so unequal sizes give an ellipsoid.
  auto at = [&](int ring, int side) {
    const float v = kPi * static_cast<float>(ring) / kRings;
    const float a = 2.0f * kPi * static_cast<float>(side) / kSides;
    return c + Vec3(std::sin(v) * std::cos(a) * r.x, std::cos(v) * r.y,
                    std::sin(v) * std::sin(a) * r.z);
  };
  for (int ring = 0; ring < kRings; ++ring) {
    for (int side = 0; side < kSides; ++side) {
      const Vec3 p00 = at(ring, side);
      const Vec3 p01 = at(ring, side + 1);
      const Vec3 p10 = at(ring + 1, side);
      const Vec3 p11 = at(ring + 1, side + 1);
      const Vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      // At the first ring p00 and p01 are the same point. A quad starting with them would have a
      // zero first edge, and AddFace could get no normal from it.
      if (ring == 0) {
        const Vec3 corners[3] = {p00, p11, p10};
        AddFace(mesh, corners, uv);
      } else if (ring == kRings - 1) {
        const Vec3 corners[3] = {p00, p01, p10};
        AddFace(mesh, corners, uv);
      } else {
        const Vec3 corners[4] = {p00, p01, p11, p10};
        AddFace(mesh, corners, uv);
      }
    }
  }
  Finish(mesh);
  return mesh;
}

// A flat rectangle in the xz plane through the centre, wound to face +y. It is one-sided, and
// size.y has no effect.
MeshData Quad(const Vec3& size, const Vec3& c) {
  MeshData mesh;
  const float hx = size.x * 0.5f;
  const float hz = size.z * 0.5f;
  const Vec3 corners[4] = {c + Vec3(-hx, 0, -hz), c + Vec3(-hx, 0, hz), c + Vec3(hx, 0, hz),
                           c + Vec3(hx, 0, -hz)};
  const Vec2 uv[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  AddFace(mesh, corners, uv);
  Finish(mesh);
  return mesh;
}

// --- glTF -----------------------------------------------------------------------------------

// One accessor, checked against the buffer view and the buffer it reads.
struct AccessorView {
  // Points into the model's own buffer, so a view must not outlive the tinygltf model. Null means
  // an optional attribute was absent, and users test for that before reading.
  const std::uint8_t* data = nullptr;
  std::size_t stride = 0;
  std::size_t count = 0;
  int componentType = 0;
  int components = 0;
  bool normalized = false;

  // Reads one number as a float whatever its stored type. Neither argument is checked here:
  // element must be below count and component below components, which View has matched to the
  // buffer's length.
  float Component(std::size_t element, int component) const {
    const std::uint8_t* at = data + element * stride;
    // Copied byte by byte because the address need not be aligned for T.
    auto read = [at, component]<class T>(T) {
      T value;
      std::memcpy(&value, at + component * sizeof(T), sizeof(T));
      return value;
    };
    switch (componentType) {
      case TINYGLTF_COMPONENT_TYPE_FLOAT:
        return read(float{});
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return normalized ? read(std::uint8_t{}) / 255.0f : read(std::uint8_t{});
      case TINYGLTF_COMPONENT_TYPE_BYTE:
        // Signed types have one more negative step than positive: -128 / 127 is about -1.008, so
        // the result is held at -1. The 16-bit case below does the same with -32768.
        return normalized ? std::max(read(std::int8_t{}) / 127.0f, -1.0f) : read(std::int8_t{});
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
        return normalized ? read(std::uint16_t{}) / 65535.0f : read(std::uint16_t{});
      case TINYGLTF_COMPONENT_TYPE_SHORT:
        return normalized ? std::max(read(std::int16_t{}) / 32767.0f, -1.0f) : read(std::int16_t{});
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
        // A float holds whole numbers exactly only up to 2^24, which is why vertex indices go
        // through Index instead of this method.
        return static_cast<float>(read(std::uint32_t{}));
      default:
        return 0.0f;
    }
  }
  std::uint32_t Index(std::size_t element) const {
    const std::uint8_t* at = data + element * stride;
    switch (componentType) {
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return *at;
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        std::uint16_t value;
        std::memcpy(&value, at, sizeof value);
        return value;
      }
      // Every other type is read as four bytes, so the caller must first have ruled out types that
      // are not unsigned integers, as AddPrimitive does.
      default: {
        std::uint32_t value;
        std::memcpy(&value, at, sizeof value);
        return value;
      }
    }
  }
};

// Zero marks a type the reader does not take; View turns it into an error before using the size as
// a divisor through the stride.
int ComponentSize(int type) {
  switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
      return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
      return 4;
    default:
      return 0;
  }
}

// Matrix types give zero, which is below every minimum passed to View and so is refused there as a
// wrong element type.
int ComponentCount(int type) {
  switch (type) {
    case TINYGLTF_TYPE_SCALAR:
      return 1;
    case TINYGLTF_TYPE_VEC2:
      return 2;
    case TINYGLTF_TYPE_VEC3:
      return 3;
    case TINYGLTF_TYPE_VEC4:
      return 4;
    default:
      return 0;
  }
}

// Turns the nodes of one parsed model into mesh data. It keeps only a reference to the model and a
// view of the label, so both must outlive it.
class GltfReader {
 public:
  GltfReader(const tinygltf::Model& model, std::string_view label)
      : model_(model), label_(label), visited_(model.nodes.size(), false) {}

  // The one place where an accessor is checked. It follows the chain from accessor to buffer view
  // to buffer, testing each index before using it, and hands out a pointer only when every element
  // lies inside the view; later reads depend on this and check no bounds.
  Result<AccessorView> View(int index, std::string_view what, int minComponents,
                            int maxComponents) const {
    const auto& accessors = model_.accessors;
    if (index < 0 || static_cast<std::size_t>(index) >= accessors.size())
      return Fail(label_, std::string(what) + " names accessor " + std::to_string(index) +
                              ", but there are " + std::to_string(accessors.size()));
    const tinygltf::Accessor& accessor = accessors[index];
    const std::string where = std::string(what) + " (accessor " + std::to_string(index) + ")";
    if (accessor.sparse.isSparse) return Fail(label_, where + " is sparse, which is not read");
    const auto& views = model_.bufferViews;
    if (accessor.bufferView < 0 || static_cast<std::size_t>(accessor.bufferView) >= views.size())
      return Fail(label_, where + " has no buffer view in range");
    const tinygltf::BufferView& view = views[accessor.bufferView];
    if (view.buffer < 0 || static_cast<std::size_t>(view.buffer) >= model_.buffers.size())
      return Fail(label_, where + " reads a buffer that does not exist");
    const std::vector<unsigned char>& buffer = model_.buffers[view.buffer].data;
    AccessorView out;
    out.componentType = accessor.componentType;
    out.components = ComponentCount(accessor.type);
    out.normalized = accessor.normalized;
    out.count = accessor.count;
    const int componentSize = ComponentSize(accessor.componentType);
    if (componentSize == 0 || out.components < minComponents || out.components > maxComponents)
      return Fail(label_, where + " has the wrong element type");
    const std::size_t elementSize = static_cast<std::size_t>(componentSize) * out.components;
    // A zero byteStride means tightly packed elements. With interleaved data the stride is larger:
    // positions of 12 bytes beside normals of 12 have a stride of 24.
    out.stride = view.byteStride != 0 ? view.byteStride : elementSize;
    // Must come before the range test below, where count - 1 would wrap to a huge number for an
    // empty accessor.
    if (out.count == 0) return Fail(label_, where + " is empty");
    if (out.stride < elementSize) return Fail(label_, where + " has elements that overlap");
    // Sizes are checked without overflow: each term is bounded by the buffer's own size first.
    if (view.byteOffset > buffer.size() || view.byteLength > buffer.size() - view.byteOffset)
      return Fail(label_, where + "'s buffer view reaches past the end of its buffer");
    // The division bounds the product before it is computed. For 12-byte elements in a 36-byte
    // view, a count of 4 passes the division, as 3 is not above 36 / 12, but the last test refuses
    // it, as 3 * 12 + 12 = 48. The last element needs only its own size, not a full stride.
    if (accessor.byteOffset > view.byteLength ||
        (out.count - 1) > (view.byteLength - accessor.byteOffset) / out.stride ||
        accessor.byteOffset + (out.count - 1) * out.stride + elementSize > view.byteLength)
      return Fail(label_, where + " reaches past the end of its buffer view");
    out.data = buffer.data() + view.byteOffset + accessor.byteOffset;
    return out;
  }

  // Appends one primitive, moved by the node's transform, as new vertices, indices and one
  // section. It may fail after the mesh has grown, so the caller must discard the mesh on an
  // error.
  Status AddPrimitive(const tinygltf::Primitive& primitive, const Mat4& transform,
                      MeshData& mesh) const {
    // A mode of -1 is one the model left unset, and it counts as triangles.
    if (primitive.mode != -1 && primitive.mode != TINYGLTF_MODE_TRIANGLES)
      return Fail(label_, "a primitive is not made of triangles");
    const auto position = primitive.attributes.find("POSITION");
    if (position == primitive.attributes.end()) return Fail(label_, "a primitive has no POSITION");
    auto positions = View(position->second, "POSITION", 3, 3);
    if (!positions) return positions.error();
    const std::size_t count = positions->count;
    // An absent attribute is not an error: it gives a view with null data, which the code below
    // tests for. A present one must have one entry for each position, because a single index reads
    // all of them.
    auto optional = [&](const char* name, int minC, int maxC) -> Result<AccessorView> {
      const auto it = primitive.attributes.find(name);
      if (it == primitive.attributes.end()) return AccessorView{};
      auto view = View(it->second, name, minC, maxC);
      if (view && view->count != count)
        return Fail(label_, std::string(name) + " has " + std::to_string(view->count) +
                                " entries for " + std::to_string(count) + " positions");
      return view;
    };
    auto normals = optional("NORMAL", 3, 3);
    if (!normals) return normals.error();
    auto uvs = optional("TEXCOORD_0", 2, 2);
    if (!uvs) return uvs.error();
    auto colors = optional("COLOR_0", 3, 4);
    if (!colors) return colors.error();

    std::vector<std::uint32_t> corners;
    if (primitive.indices >= 0) {
      auto indices = View(primitive.indices, "indices", 1, 1);
      if (!indices) return indices.error();
      if (indices->componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
          indices->componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
          indices->componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
        return Fail(label_, "indices are not unsigned integers");
      corners.resize(indices->count);
      for (std::size_t i = 0; i < indices->count; ++i) {
        corners[i] = indices->Index(i);
        // vertexAt and the shared-vertex path use these numbers unchecked, so every index has to
        // be proved in range here.
        if (corners[i] >= count)
          return Fail(label_, "index " + std::to_string(corners[i]) + " points past the " +
                                  std::to_string(count) + " vertices of its primitive");
      }
    } else {
      corners.resize(count);
      // Without an index list the vertices are taken in order, three to a triangle.
      for (std::size_t i = 0; i < count; ++i) corners[i] = static_cast<std::uint32_t>(i);
    }
    if (corners.size() % 3 != 0) return Fail(label_, "a primitive has a partial triangle");

    // White leaves colours unchanged when multiplied, so a primitive with no material keeps its
    // own vertex colours.
    Vec4 factor{1.0f};
    MeshSection section;
    if (primitive.material >= 0) {
      if (static_cast<std::size_t>(primitive.material) >= model_.materials.size())
        return Fail(label_, "a primitive names material " + std::to_string(primitive.material) +
                                ", which does not exist");
      const tinygltf::Material& material = model_.materials[primitive.material];
      const auto& base = material.pbrMetallicRoughness.baseColorFactor;
      if (base.size() == 4)
        factor = Vec4(static_cast<float>(base[0]), static_cast<float>(base[1]),
                      static_cast<float>(base[2]), static_cast<float>(base[3]));
      // Other alpha modes, MASK among them, leave the section opaque.
      section.transparent = material.alphaMode == "BLEND";
      const int texture = material.pbrMetallicRoughness.baseColorTexture.index;
      if (texture >= 0) {
        if (static_cast<std::size_t>(texture) >= model_.textures.size())
          return Fail(label_, "a material names a texture that does not exist");
        const int source = model_.textures[texture].source;
        if (source < 0 || static_cast<std::size_t>(source) >= model_.images.size())
          return Fail(label_, "a texture names an image that does not exist");
        // Only the bare name is kept, so an image at paint/body.png becomes the texture name body.
        // Two images with the same stem in different folders therefore share one name.
        section.texture = std::filesystem::path(model_.images[source].uri).stem().string();
      }
    }

    // Normals need the inverse transpose to stay at right angles to a surface under uneven
    // scaling. With x scaled by 2, a slope along (1,-1,0) becomes (2,-1,0), and its normal (1,1,0)
    // becomes (0.5,1,0), whose dot product with it is still 0.
    const Mat3 normalMatrix = glm::transpose(glm::inverse(Mat3(transform)));
    // A mirroring transform, such as a scale of -1 on x, has a negative determinant and reverses
    // the winding. The triangles then swap two corners so that they still face outwards.
    const bool flipped = glm::determinant(Mat3(transform)) < 0.0f;
    // Both starting points are read before anything is appended: first shifts this primitive's
    // indices, and firstIndex marks where its section begins.
    const auto first = static_cast<std::uint32_t>(mesh.vertices.size());
    section.firstIndex = static_cast<std::uint32_t>(mesh.indices.size());
    // Without normals every triangle gets its own corners and face normal.
    const bool flat = normals->data == nullptr;
    // Builds the vertex for one index: position and normal in the model's space, and the
    // material's factor multiplied by the vertex colour, with alpha 1 when the colour has three
    // components. The normal is left to the caller when the primitive has none.
    auto vertexAt = [&](std::uint32_t i) {
      MeshVertex vertex;
      const Vec3 p(positions->Component(i, 0), positions->Component(i, 1),
                   positions->Component(i, 2));
      vertex.position = Vec3(transform * Vec4(p, 1.0f));
      if (!flat)
        vertex.normal =
            SafeNormalize(normalMatrix * Vec3(normals->Component(i, 0), normals->Component(i, 1),
                                              normals->Component(i, 2)));
      if (uvs->data != nullptr) vertex.uv = Vec2(uvs->Component(i, 0), uvs->Component(i, 1));
      Vec4 color = factor;
      if (colors->data != nullptr)
        color *= Vec4(colors->Component(i, 0), colors->Component(i, 1), colors->Component(i, 2),
                      colors->components == 4 ? colors->Component(i, 3) : 1.0f);
      vertex.color = ColorBytes(color);
      return vertex;
    };
    if (flat) {
      for (std::size_t t = 0; t < corners.size(); t += 3) {
        MeshVertex a = vertexAt(corners[t]);
        MeshVertex b = vertexAt(corners[t + 1]);
        MeshVertex c = vertexAt(corners[t + 2]);
        // The swap has to come before the cross product, so that the face normal agrees with the
        // corrected winding.
        if (flipped) std::swap(b, c);
        const Vec3 n = SafeNormalize(glm::cross(b.position - a.position, c.position - a.position));
        a.normal = b.normal = c.normal = n;
        const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
        mesh.vertices.insert(mesh.vertices.end(), {a, b, c});
        mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2});
      }
    } else {
      // All the vertices go in once and in order, so index k of the primitive is first + k in the
      // mesh. With first at 10, the triangle 0,1,2 becomes 10,11,12, or 10,12,11 when mirrored.
      for (std::size_t i = 0; i < count; ++i)
        mesh.vertices.push_back(vertexAt(static_cast<std::uint32_t>(i)));
      for (std::size_t t = 0; t < corners.size(); t += 3) {
        mesh.indices.push_back(first + corners[t]);
        mesh.indices.push_back(first + corners[t + (flipped ? 2 : 1)]);
        mesh.indices.push_back(first + corners[t + (flipped ? 1 : 2)]);
      }
    }
    section.indexCount = static_cast<std::uint32_t>(mesh.indices.size()) - section.firstIndex;
    if (section.indexCount > 0) mesh.sections.push_back(section);
    // Tested on the running total after each primitive, so a small file whose nodes repeat one
    // mesh stops soon after it passes the limit.
    if (mesh.vertices.size() > kMaxModelVertices || mesh.indices.size() > 3 * kMaxModelVertices)
      return Fail(label_, "makes more than " + std::to_string(kMaxModelVertices) +
                              " vertices (a mesh placed by very many nodes?)");
    return Ok{};
  }

  // Walks a node and its children depth first, carrying the transform down. An empty part takes
  // every node; otherwise a node named part is taken with everything below it, and several nodes
  // of that name all count.
  Status AddNode(int index, const Mat4& parent, bool inPart, std::string_view part, int depth,
                 MeshData& mesh, bool& foundPart) const {
    if (index < 0 || static_cast<std::size_t>(index) >= model_.nodes.size())
      return Fail(label_, "a scene names node " + std::to_string(index) + ", which does not exist");
    // Roots have depth 0, so a chain of 65 nodes is accepted and a 66th is refused. This bounds
    // the recursion.
    if (depth > 64) return Fail(label_, "its nodes nest too deep (a node is its own child?)");
    // Nodes form a tree: one reached a second time is shared by two parents (or listed twice),
    // and nodes shared level after level would make the walk grow exponentially.
    if (visited_[static_cast<std::size_t>(index)])
      return Fail(label_, "node " + std::to_string(index) +
                              " is reached twice (a node may have one parent only)");
    visited_[static_cast<std::size_t>(index)] = true;
    const tinygltf::Node& node = model_.nodes[index];
    // The parent's transform applies after the node's own. It builds up through nodes outside the
    // wanted part too, so a part keeps the place it has in the whole model.
    const Mat4 transform = parent * NodeMatrix(node);
    const bool included = inPart || part.empty() || node.name == part;
    if (!part.empty() && node.name == part) foundPart = true;
    if (included && node.mesh >= 0) {
      if (static_cast<std::size_t>(node.mesh) >= model_.meshes.size())
        return Fail(label_, "node \"" + node.name + "\" names a mesh that does not exist");
      for (const tinygltf::Primitive& primitive : model_.meshes[node.mesh].primitives)
        if (Status added = AddPrimitive(primitive, transform, mesh); !added) return added;
    }
    const bool childrenInPart = inPart || (!part.empty() && node.name == part);
    // Children are visited even when this node is not included, since the named part may lie
    // further down.
    for (int child : node.children)
      if (Status added =
              AddNode(child, transform, childrenInPart, part, depth + 1, mesh, foundPart);
          !added)
        return added;
    return Ok{};
  }

  // A full matrix takes precedence over separate translation, rotation and scale. Any of those
  // three that is absent counts as doing nothing.
  static Mat4 NodeMatrix(const tinygltf::Node& node) {
    if (node.matrix.size() == 16) {
      Mat4 m(1.0f);
      // glTF lists a matrix column by column and glm indexes the column first, so no transpose is
      // needed: element 12, the x translation, goes to m[3][0].
      for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = static_cast<float>(node.matrix[i]);
      return m;
    }
    // Multiplying in this order gives T * R * S, so a point is scaled first, then turned, then
    // moved. glTF stores a rotation as x, y, z, w while the glm constructor takes w first, hence
    // index 3 leads.
    Mat4 m(1.0f);
    if (node.translation.size() == 3)
      m = glm::translate(
          m, Vec3(static_cast<float>(node.translation[0]), static_cast<float>(node.translation[1]),
                  static_cast<float>(node.translation[2])));
    if (node.rotation.size() == 4)
      m *= glm::mat4_cast(
          Quat(static_cast<float>(node.rotation[3]), static_cast<float>(node.rotation[0]),
               static_cast<float>(node.rotation[1]), static_cast<float>(node.rotation[2])));
    if (node.scale.size() == 3)
      m = glm::scale(m, Vec3(static_cast<float>(node.scale[0]), static_cast<float>(node.scale[1]),
                             static_cast<float>(node.scale[2])));
    return m;
  }

 private:
  const tinygltf::Model& model_;
  std::string_view label_;
  // Mutable because the walk is const, and not cleared between calls: the roots of one scene share
  // it on purpose, and a second walk over the same nodes needs a new reader.
  mutable std::vector<bool> visited_;  // nodes the walk reached already
};

// Reports success without filling in any pixels, so that the loader goes on with the model.
// AddPrimitive later needs only the image's uri.
bool SkipImages(tinygltf::Image*, const int, std::string*, std::string*, int, int,
                const unsigned char*, int, void*) {
  // Textures are read by the renderer from content/textures by name, not from the model.
  return true;
}

// Through the content-file checks: a regular file (never a folder, a FIFO or a device) of at
// most kMaxContentFileBytes.
Result<std::vector<std::uint8_t>> ReadBytes(const std::filesystem::path& file,
                                            std::string_view label) {
  Result<std::string> text = ReadContentFile(file, std::string(label));
  if (!text) return text.error();
  return std::vector<std::uint8_t>(text->begin(), text->end());
}

// The file access a glTF model gets for the buffers and images its URIs name: only files inside
// the model's own folder, read through the content-file checks; nothing is ever written.
struct ModelFolder {
  // Handed to tinygltf as a bare pointer and filled in by the callbacks, so it must stay alive
  // until loading ends. DecodeModel then reads the two messages, which each keep the first problem
  // met.
  std::filesystem::path folder;
  std::string outside;  // the first existing file a URI named outside the folder
  std::string unreadable;
};

// Refuses every path outside the folder but records only one that exists, so a path that leads to
// nothing is not reported as a file outside.
bool InsideModelFolder(ModelFolder& model, const std::string& file) {
  if (IsInsideContent(model.folder, file)) return true;
  std::error_code ignored;
  if (model.outside.empty() && std::filesystem::exists(file, ignored)) model.outside = file;
  return false;
}

bool ModelFileExists(const std::string& file, void* user) {
  auto& model = *static_cast<ModelFolder*>(user);
  // The overload with an error code does not throw; a path that cannot be examined counts as
  // missing.
  std::error_code ignored;
  return InsideModelFolder(model, file) && std::filesystem::exists(file, ignored);
}

// Returns the path as written, so no home-folder sign or environment variable in a URI is
// expanded.
std::string ModelFilePath(const std::string& file, void*) {
  return file;
}

bool ReadModelFile(std::vector<unsigned char>* out, std::string* error, const std::string& file,
                   void* user) {
  auto& model = *static_cast<ModelFolder*>(user);
  // Checked again here, so that reading does not depend on the loader having asked ModelFileExists
  // first.
  if (!InsideModelFolder(model, file)) {
    if (error != nullptr) *error = "outside the model's folder";
    return false;
  }
  Result<std::string> bytes =
      ReadContentFile(file, std::filesystem::path(file).filename().string());
  if (!bytes) {
    if (model.unreadable.empty()) model.unreadable = bytes.error().message;
    if (error != nullptr) *error = bytes.error().message;
    return false;
  }
  out->assign(bytes->begin(), bytes->end());
  return true;
}

bool WriteNoModelFile(std::string* error, const std::string&, const std::vector<unsigned char>&,
                      void*) {
  if (error != nullptr) *error = "models are never written";
  return false;
}

}  // namespace

// Clamps before scaling, since 1.2 would become 306 and wrap to 50 in a byte. Rounding goes to the
// nearest step, so 0.5 gives 127.5 and then 128.
std::array<std::uint8_t, 4> ColorBytes(const Vec4& color) {
  std::array<std::uint8_t, 4> out{};
  for (int i = 0; i < 4; ++i)
    out[i] = static_cast<std::uint8_t>(std::lround(std::clamp(color[i], 0.0f, 1.0f) * 255.0f));
  return out;
}

// Starting from the first vertex avoids any made-up limits, and an empty mesh gets a zero box at
// the origin. The bounds are not kept up to date by themselves: whoever changes positions has to
// call this again.
void MeshData::ComputeBounds() {
  if (vertices.empty()) {
    boundsMin = boundsMax = Vec3(0.0f);
    return;
  }
  boundsMin = boundsMax = vertices.front().position;
  for (const MeshVertex& v : vertices) {
    boundsMin = glm::min(boundsMin, v.position);
    boundsMax = glm::max(boundsMax, v.position);
  }
}

// Adds a transformed copy of the other mesh, keeping its sections, with their textures, apart from
// those already here. The other mesh must not be this one, because its arrays are read while these
// grow.
void MeshData::Append(const MeshData& other, const Mat4& transform) {
  // Vertices and indices shift by different amounts. Appending to a single box, which has 24
  // vertices and 36 indices, adds 24 to each index value and 36 to each section's firstIndex.
  const auto base = static_cast<std::uint32_t>(vertices.size());
  const auto firstIndex = static_cast<std::uint32_t>(indices.size());
  const Mat3 normalMatrix = glm::transpose(glm::inverse(Mat3(transform)));
  const bool flipped = glm::determinant(Mat3(transform)) < 0.0f;
  for (MeshVertex v : other.vertices) {
    v.position = Vec3(transform * Vec4(v.position, 1.0f));
    v.normal = SafeNormalize(normalMatrix * v.normal);
    vertices.push_back(v);
  }
  // As in AddPrimitive, a mirroring transform swaps two corners to keep the faces outwards. One or
  // two indices left over at the end are not copied.
  for (std::size_t t = 0; t + 2 < other.indices.size(); t += 3) {
    indices.push_back(base + other.indices[t]);
    indices.push_back(base + other.indices[t + (flipped ? 2 : 1)]);
    indices.push_back(base + other.indices[t + (flipped ? 1 : 2)]);
  }
  for (MeshSection section : other.sections) {
    section.firstIndex += firstIndex;
    sections.push_back(section);
  }
  ComputeBounds();
}

// Names are matched exactly, capitals included. The numbers are tested first because one that is
// not finite would spread into the positions, normals and bounds.
Result<MeshData> MakeShape(std::string_view shape, const Vec3& size, const Vec3& center) {
  if (!IsFinite(size) || !IsFinite(center)) return Error{"its size or centre is not a number"};
  if (shape == "Box") return Box(size, center);
  if (shape == "Cylinder") return Cylinder(size, center, false);
  if (shape == "Cone") return Cylinder(size, center, true);
  if (shape == "Sphere") return Sphere(size, center);
  if (shape == "Quad") return Quad(size, center);
  return Error{"shape \"" + std::string(shape) + "\" is not Box, Cylinder, Cone, Sphere or Quad"};
}

// A half-unit box at the origin. The builders set no vertex colour, so the magenta is painted on
// afterwards.
MeshData MakeStandIn() {
  MeshData mesh = Box(Vec3(0.5f), Vec3(0.0f));
  for (MeshVertex& v : mesh.vertices) v.color = {255, 0, 255, 255};
  return mesh;
}

// The corners index into points, three to a triangle. Each triangle gets its own vertices for flat
// shading, so 4 points used by 12 corners make 12 vertices. An empty list succeeds and gives a
// mesh with no triangles.
Result<MeshData> MakeTriangleMesh(std::span<const Vec3> points, std::span<const int> corners,
                                  const Vec3& offset) {
  if (corners.size() % 3 != 0)
    return Error{"its triangles list has " + std::to_string(corners.size()) +
                 " corners, not a multiple of three"};
  MeshData mesh;
  for (std::size_t t = 0; t < corners.size(); t += 3) {
    Vec3 triangle[3];
    for (int k = 0; k < 3; ++k) {
      const int index = corners[t + k];
      // The sign is tested before the cast to an unsigned type, and the whole mesh is refused at
      // the first bad corner.
      if (index < 0 || static_cast<std::size_t>(index) >= points.size())
        return Error{"triangle corner " + std::to_string(index) + " is not one of its " +
                     std::to_string(points.size()) + " vertices"};
      triangle[k] = points[index] + offset;
    }
    const Vec2 uv[3] = {{0, 0}, {1, 0}, {0, 1}};
    AddFace(mesh, triangle, uv);
  }
  Finish(mesh);
  return mesh;
}

// Works on bytes already in memory; baseDir is where the files the model names are looked for. The
// steps run in order: parse, report file problems, choose the root nodes, walk them, then check
// that something was found.
Result<MeshData> DecodeModel(std::span<const std::uint8_t> bytes, bool binary,
                             const std::filesystem::path& baseDir, std::string_view part,
                             std::string_view label) {
  tinygltf::TinyGLTF loader;
  loader.SetImageLoader(&SkipImages, nullptr);
  // Declared ahead of the parse and kept until the end of the function, because the callbacks
  // write to it through the pointer given below.
  ModelFolder folder{baseDir, {}, {}};
  loader.SetFsCallbacks(tinygltf::FsCallbacks{&ModelFileExists, &ModelFilePath, &ReadModelFile,
                                              &WriteNoModelFile, &folder});
  tinygltf::Model model;
  std::string error;
  std::string warning;
  const bool read =
      binary ? loader.LoadBinaryFromMemory(&model, &error, &warning, bytes.data(),
                                           static_cast<unsigned>(bytes.size()), baseDir.string())
             : loader.LoadASCIIFromString(&model, &error, &warning,
                                          reinterpret_cast<const char*>(bytes.data()),
                                          static_cast<unsigned>(bytes.size()), baseDir.string());
  // Refused whole: a model is not drawn with some of what it names quietly left out.
  if (!folder.outside.empty())
    return Fail(label, "names a file outside its own folder (" +
                           std::filesystem::path(folder.outside).filename().string() +
                           "); every file a model names must be beside it");
  // Both file problems are reported ahead of the loader's own result, so the message names the
  // file at fault even if the loader went on without it.
  if (!folder.unreadable.empty())
    return Fail(label, "names a file that cannot be read: " + folder.unreadable);
  if (!read) {
    while (!error.empty() && (error.back() == '\n' || error.back() == '\r')) error.pop_back();
    return Fail(label, "is not a glTF 2.0 model (" + (error.empty() ? "unreadable" : error) + ")");
  }
  GltfReader reader(model, label);
  MeshData mesh;
  bool foundPart = false;
  std::vector<int> roots;
  if (!model.scenes.empty()) {
    // A negative defaultScene means none was named, and the first scene is used.
    const int scene = model.defaultScene >= 0 ? model.defaultScene : 0;
    if (static_cast<std::size_t>(scene) >= model.scenes.size())
      return Fail(label, "its default scene does not exist");
    roots = model.scenes[scene].nodes;
  } else {
    // With no scenes, the roots are the nodes that no other node lists as a child. Child numbers
    // out of range are passed over here, and AddNode reports them when the walk reaches them.
    std::vector<bool> isChild(model.nodes.size(), false);
    for (const tinygltf::Node& node : model.nodes)
      for (int child : node.children)
        if (child >= 0 && static_cast<std::size_t>(child) < isChild.size()) isChild[child] = true;
    for (std::size_t i = 0; i < model.nodes.size(); ++i)
      if (!isChild[i]) roots.push_back(static_cast<int>(i));
  }
  for (int root : roots)
    if (Status added = reader.AddNode(root, Mat4(1.0f), false, part, 0, mesh, foundPart); !added)
      return added.error();
  // Asked before the triangle count, so a misspelt part is named as such instead of being reported
  // as an empty model.
  if (!part.empty() && !foundPart) return Fail(label, "has no part \"" + std::string(part) + "\"");
  if (mesh.indices.empty()) return Fail(label, "has no triangles");
  // AddPrimitive leaves the bounds alone, so they are computed once, after the last node.
  mesh.ComputeBounds();
  return mesh;
}

Result<MeshData> LoadModel(const std::filesystem::path& file, std::string_view part,
                           std::string_view label) {
  auto bytes = ReadBytes(file, label);
  if (!bytes) return bytes.error();
  // Only the exact extension .glb is parsed as binary; anything else is read as glTF's JSON text.
  // The file's own folder becomes the one its buffers and images must lie in.
  return DecodeModel(*bytes, file.extension() == ".glb", file.parent_path(), part, label);
}

// Failures are cached like meshes, so a missing model is looked for and logged once per key, and a
// file added later is not noticed by this library object. Callers that ask for the same key share
// one mesh.
Result<std::shared_ptr<const MeshData>> ModelLibrary::Get(std::string_view name,
                                                          std::string_view part) {
  // The part belongs to the key because each part is a mesh of its own; asking for two parts of
  // one model reads and decodes the file twice.
  std::string key = std::string(name) + "#" + std::string(part);
  if (auto it = cache_.find(key); it != cache_.end()) return it->second;
  const std::string label = "model \"" + std::string(name) + "\"" +
                            (part.empty() ? std::string() : " part \"" + std::string(part) + "\"");
  // A starting value that every branch below replaces.
  Result<std::shared_ptr<const MeshData>> result = Error{""};
  // Content names only: nothing outside the content folder's models/ is ever read.
  const bool plain = !name.empty() && name.front() != '/' &&
                     name.find("..") == std::string_view::npos &&
                     name.find('\\') == std::string_view::npos;
  // This test looks at the text alone: cars/wheel passes, while a..b is refused along with real
  // steps upwards. Links are followed up separately by IsInsideContent.
  if (!plain) {
    result = Error{label + ": is not a content name"};
  } else {
    const std::filesystem::path base = root_ / "models" / std::string(name);
    std::filesystem::path file = base;
    // Appended rather than set as the extension, so a name with a dot, such as car.v2, becomes
    // car.v2.glb and not car.glb. When both files exist, the .glb is used.
    file += ".glb";
    if (!std::filesystem::exists(file)) {
      file = base;
      file += ".gltf";
    }
    if (!std::filesystem::exists(file)) {
      result = Error{label + ": no file models/" + std::string(name) + ".glb or .gltf"};
    } else if (!IsInsideContent(root_, file)) {
      result = Error{label + ": a link that leads out of the content folder"};
    } else if (auto mesh = LoadModel(file, part, label); mesh) {
      result = std::shared_ptr<const MeshData>(std::make_shared<MeshData>(std::move(*mesh)));
    } else {
      result = mesh.error();
    }
  }
  if (!result) Log::Warning("Drawing: " + result.error().message + "; drawn as a magenta box");
  // The key and result are moved from here, so neither may be used after this line; the value
  // returned comes from the cache entry.
  return cache_.emplace(std::move(key), std::move(result)).first->second;
}

// Accepts PNG only, though stb_image reads other formats as well. The checks go from cheap to
// costly: signature, byte count, header, and only then the pixels.
Result<ImageData> DecodeImage(std::span<const std::uint8_t> bytes, std::string_view label) {
  static constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes.size() < sizeof kPngSignature ||
      !std::equal(std::begin(kPngSignature), std::end(kPngSignature), bytes.begin()))
    return Fail(label, "is not a PNG picture");
  // stb_image takes the length as an int, so a larger size would not survive the cast below.
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    return Fail(label, "is too large");
  const int size = static_cast<int>(bytes.size());
  int width = 0;
  int height = 0;
  int channels = 0;
  // The size the header claims is checked before anything is made for it.
  if (stbi_info_from_memory(bytes.data(), size, &width, &height, &channels) == 0)
    return Fail(label, std::string("is not a readable picture (") + stbi_failure_reason() + ")");
  if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide)
    return Fail(label, "is " + std::to_string(width) + "x" + std::to_string(height) +
                           " pixels; a picture may be at most " + std::to_string(kMaxImageSide) +
                           " on each side");
  // The final 4 asks for RGBA whatever the file holds. The channels variable receives the file's
  // own count, so it must not be used to size the result.
  stbi_uc* pixels = stbi_load_from_memory(bytes.data(), size, &width, &height, &channels, 4);
  if (pixels == nullptr)
    return Fail(label, std::string("is not a readable picture (") + stbi_failure_reason() + ")");
  ImageData image;
  image.width = width;
  image.height = height;
  // Widening the first factor makes the whole product std::size_t. A 2x3 picture gives 24 bytes.
  image.rgba.assign(pixels, pixels + static_cast<std::size_t>(width) * height * 4);
  // The pixels belong to stb_image, so they are copied into the vector first and then released
  // with its own function.
  stbi_image_free(pixels);
  return image;
}

// ReadBytes applies the content-file limits before DecodeImage sees a byte, and both put the same
// label on their errors.
Result<ImageData> LoadImageFile(const std::filesystem::path& file, std::string_view label) {
  auto bytes = ReadBytes(file, label);
  if (!bytes) return bytes.error();
  return DecodeImage(*bytes, label);
}

}  // namespace pitlane::platform
