#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/result.h"
#include "platform/render/renderer.h"
#include "platform/scene/fields.h"

namespace pitlane::platform {

// What the scene draws. These components only describe the picture; a renderer (installed
// with Engine::SetRenderer, see CreateWindowRenderer) reads them once per drawn frame. Without
// a renderer they cost nothing per frame: nothing here runs in Update or FixedUpdate.

// A visible surface on its object: a model from content/models, a simple shape, or a mesh
// given in the scene file, with a lit or unlit, coloured or textured material.
//
// The geometry is, in this order of precedence:
//   `mesh`      a glTF 2.0 model under content/models ("cars/Car_01" reads models/cars/Car_01.glb,
//               else .gltf); `part` picks one of its nodes (and the nodes below it) by name;
//   `vertices`  a triangle list given in the scene (`triangles` indexes it, three per face);
//   `shape`     "Box", "Cylinder" (round about y), "Cone" (apex up), "Sphere", "Quad" (flat in
//               x and z, facing up), sized by `size` around `center` (units of the object).
// A model or shape that cannot be made is named once in the log and drawn as a magenta box.
class MeshRenderer final : public Component {
  PITLANE_TYPE(MeshRenderer)

 public:
  std::string mesh;
  std::string part;
  std::string shape = "Box";
  Vec3 size{1.0f, 1.0f, 1.0f};
  Vec3 center{0.0f, 0.0f, 0.0f};
  std::vector<Vec3> vertices;
  std::vector<int> triangles;

  // Material. `color` multiplies the model's own colours (alpha too); `texture` names an image
  // under content/textures (without ".png"), mapped by the model's texture coordinates (shapes
  // map it once per face). Unlit surfaces ignore the sun and the fog's darkening of shade;
  // transparent ones are blended and drawn after every opaque surface, without writing depth.
  Color color{1.0f, 1.0f, 1.0f, 1.0f};
  std::string texture;
  bool unlit = false;
  bool transparent = false;
  // 0..1: how strongly the sun glints off the surface (paint, glass).
  float specular = 0.0f;
  // A surface that never moves (roads, walls, scenery): merged with the other static surfaces
  // of its material into a few large draws. Moving it anyway is noticed and costs a rebuild.
  bool isStatic = false;

  void Fields(FieldVisitor& v) override;
};

// The sky, the sun and the fog of a scene. The first active one in the loaded scenes is used;
// without one, a clear day.
class Environment final : public Component {
  PITLANE_TYPE(Environment)

 public:
  Color skyTopColor{0.29f, 0.56f, 0.89f, 1.0f};
  Color skyHorizonColor{0.78f, 0.88f, 0.97f, 1.0f};
  Color groundColor{0.42f, 0.55f, 0.33f, 1.0f};
  // The direction the sunlight travels (pointing down into the scene), and its colour.
  Vec3 sunDirection{-0.35f, -0.8f, 0.45f};
  Color sunColor{1.0f, 0.96f, 0.88f, 1.0f};
  // Light from everywhere: from the sky above and bounced off the ground below.
  Color ambientSkyColor{0.55f, 0.62f, 0.72f, 1.0f};
  Color ambientGroundColor{0.36f, 0.34f, 0.30f, 1.0f};
  // Distance fog toward the horizon colour, in world units from the camera: none before
  // fogStart, full at fogEnd. fogEnd <= fogStart switches it off.
  float fogStart = 40.0f;
  float fogEnd = 160.0f;

  void Fields(FieldVisitor& v) override;
};

// A mark left behind a moving object (skid marks): a flat ribbon of `width` on the points its
// object passed. While `emitting`, points are taken once per drawn frame when the object has
// moved at least `minVertexDistance` since the last one; another component may hand it points
// instead (AddPoint, with `emitting` off: a skid mark takes the points its wheel marked). With
// `time` > 0 a point fades out over that many seconds; with 0 it stays until the trail is
// cleared or destroyed. A trail that reaches `maxPoints` drops its oldest points; its room is
// taken once, when it wakes, so adding points never allocates.
class TrailRenderer final : public Component {
  PITLANE_TYPE(TrailRenderer)

 public:
  struct Point {
    Vec3 position{0.0f};
    double born = 0.0;  // game time, seconds
  };

  float width = 0.05f;
  Color color{0.08f, 0.08f, 0.08f, 0.7f};
  float time = 0.0f;
  float minVertexDistance = 0.04f;
  // Raised this far above the point along world up, so the mark lies on the road, not in it.
  float lift = 0.004f;
  int maxPoints = 1000;
  bool emitting = true;

  void Fields(FieldVisitor& v) override;
  void Methods(MethodVisitor& m) override;
  void Awake() override;

  // Takes this frame's point when due and drops faded ones (the renderer calls it once per
  // drawn frame with the game time).
  void Record(double now);
  // Adds a point (world position, game time), whether or not the trail is emitting.
  void AddPoint(const Vec3& position, double now);
  void Clear();
  const std::vector<Point>& points() const { return points_; }
  // Changes whenever the points change, so a renderer re-uploads only then.
  std::uint32_t version() const { return version_; }

 private:
  std::vector<Point> points_;
  std::uint32_t version_ = 0;
};

// How a ParticleSystem (platform/particle_system.h) on the same object looks: camera-facing
// puffs thrown from the object's position (within `shapeRadius`) along its up direction spread
// by up to `spreadAngle` degrees, `burstCount` at the start of each run and `rateOverTime` a
// second after, each flying at `startSpeed`, falling by `gravity`, growing from `startSize` to
// `endSize` and blending from `startColor` to `endColor` over `startLifetime` seconds.
//
// The puffs are a pure function of the effect's play time: each one's direction, offset and
// birth come from `seed` and its number, so pausing the effect holds them, stopping it clears
// them, pictures repeat exactly and the game's random numbers are never touched.
class ParticleLook final : public Component {
  PITLANE_TYPE(ParticleLook)

 public:
  struct Particle {
    Vec3 position{0.0f};
    float size = 0.0f;
    Color color{1.0f};
  };

  float startLifetime = 1.0f;
  float startSpeed = 1.0f;
  float startSize = 0.2f;
  float endSize = 0.4f;
  Color startColor{1.0f, 1.0f, 1.0f, 0.9f};
  Color endColor{1.0f, 1.0f, 1.0f, 0.0f};
  float gravity = 0.0f;  // units/s², pulling down
  float rateOverTime = 10.0f;
  int burstCount = 0;
  float spreadAngle = 25.0f;
  float shapeRadius = 0.0f;
  int maxParticles = 200;
  int seed = 1;

  void Fields(FieldVisitor& v) override;

  // The puffs alive `time` seconds into a run of `duration` seconds (0: endless), thrown from
  // `origin` along `up`. Replaces `out`'s contents.
  void ParticlesAt(float time, float duration, const Vec3& origin, const Vec3& up,
                   std::vector<Particle>& out) const;
};

// --- Looks of widgets -----------------------------------------------------------------------

// Draws its object's Image with rounded corners and an optional border (canvas units).
class RoundedRect final : public Component {
  PITLANE_TYPE(RoundedRect)

 public:
  float radius = 12.0f;
  float borderWidth = 0.0f;
  Color borderColor{1.0f, 1.0f, 1.0f, 1.0f};

  void Fields(FieldVisitor& v) override;
};

// A dark edge around the letters of its object's Text (or around its Image), so it reads on
// any background. `effectDistance` is the thickness in canvas units.
class Outline final : public Component {
  PITLANE_TYPE(Outline)

 public:
  Color effectColor{0.0f, 0.0f, 0.0f, 0.6f};
  float effectDistance = 2.0f;
  // A drop shadow offset down-right by this much as well (0: none).
  float shadowDistance = 0.0f;

  void Fields(FieldVisitor& v) override;
};

// How a button, toggle or slider looks in each state: its object's Image colour is multiplied
// by the state's colour. Controls without one use these defaults; the focused control also gets
// a ring of `selectedRingColor` (alpha 0: none).
class SelectableColors final : public Component {
  PITLANE_TYPE(SelectableColors)

 public:
  Color normalColor{1.0f, 1.0f, 1.0f, 1.0f};
  Color highlightedColor{1.12f, 1.12f, 1.12f, 1.0f};
  Color pressedColor{0.75f, 0.75f, 0.75f, 1.0f};
  Color selectedColor{1.08f, 1.08f, 1.08f, 1.0f};
  Color disabledColor{0.6f, 0.6f, 0.6f, 0.5f};
  Color selectedRingColor{1.0f, 0.82f, 0.1f, 1.0f};
  float ringWidth = 4.0f;

  void Fields(FieldVisitor& v) override;
};

// --- Renderers ------------------------------------------------------------------------------

// Counters of the last drawn frame, for tests and benchmarks.
struct RenderStats {
  int drawCalls = 0;
  int cameras = 0;
  int staticBatches = 0;
  int dynamicInstances = 0;
  int triangles = 0;
  // Bytes of vertex, index, instance and texture data sent to the graphics card.
  std::size_t uploadedBytes = 0;
};

// An RGBA picture, rows from the top.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  // The colour of a pixel, x from the left and y from the top; black outside.
  Color At(int x, int y) const;
};

// Writes a picture as a PNG; the error names the file.
Status WritePng(const Picture& picture, const std::filesystem::path& file);

struct WindowOptions {
  std::string title = "Pitlane";
  int width = 1280;
  int height = 720;
  bool fullscreen = false;
  // Draws into an off-screen picture of width × height with a hidden window (or no window
  // system at all): screenshots, picture tests and benchmarks.
  bool offscreen = false;
  // Waits for the display between frames (ignored off screen).
  bool vsync = true;
  // Draws through OpenGL ES 3.0, the browser's WebGL 2, with the same shaders and the same
  // pictures. The browser build always does.
  bool gles = false;
};

// A renderer that draws into a window or an off-screen picture with OpenGL 3.3 core, or with
// OpenGL ES 3.0 (WebGL 2).
class WindowRenderer : public Renderer {
 public:
  // The size drawn into, in pixels.
  virtual int width() const = 0;
  virtual int height() const = 0;
  // Shows the frame just drawn (a no-op off screen).
  virtual void Present() = 0;
  // The frame just drawn (call before Present).
  virtual Picture ReadPicture() = 0;
  // Waits until the graphics card has drawn everything asked of it (for timing).
  virtual void Finish() = 0;
  // What draws: "llvmpipe (LLVM 15.0.6, 256 bits), OpenGL 4.5 core".
  virtual std::string description() const = 0;
  virtual const RenderStats& stats() const = 0;
  virtual bool fullscreen() const = 0;
  // Full screen at the desktop's own size, or back to the window.
  virtual void SetFullscreen(bool on) = 0;
  // Full screen at a size of the display's (its closest mode; the desktop's own size goes full
  // screen without a mode change), or back to the window. A no-op off screen.
  virtual void SetDisplayMode(int width, int height, bool fullscreen) = 0;
  // Brings the window to the front and gives it the keyboard (a no-op off screen).
  virtual void Focus() = 0;
};

// Opens a window (or an off-screen surface) with an OpenGL 3.3 core context and a renderer
// that draws the engine's loaded scenes: every camera's view, then every canvas on top. Models,
// textures and the font come from `contentRoot`. The error says why no context could be had
// (no display, no GL); callers run on without drawing.
Result<std::unique_ptr<WindowRenderer>> CreateWindowRenderer(
    const WindowOptions& options, const std::filesystem::path& contentRoot);

}  // namespace pitlane::platform
