// The OpenGL back-end of drawing: the only file that talks to OpenGL (through libepoxy, or the
// browser's OpenGL ES 3 header), and, with the input back-end, to SDL's video side.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>

#include <SDL.h>
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

#include "platform/camera.h"
#include "platform/content_file.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/particle_system.h"
#include "platform/render.h"
#include "platform/render_mesh.h"
#include "platform/render_text.h"
#include "platform/render_ui.h"
#include "platform/render_view.h"
#include "platform/scene.h"

namespace pitlane::platform {
namespace {

// --- Shaders --------------------------------------------------------------------------------

// Lighting is worked out per corner: every model is flat-shaded (one normal per face), so
// this is exact for diffuse light and close for glints, and it keeps the per-pixel work small
// enough for a software renderer. Fog goes by the distance along the view, which interpolates
// exactly across large faces.
constexpr const char* kMeshVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
layout(location = 4) in vec4 iModel0;
layout(location = 5) in vec4 iModel1;
layout(location = 6) in vec4 iModel2;
layout(location = 7) in vec4 iModel3;
layout(location = 8) in vec4 iTint;
uniform mat4 uViewProjection;
uniform vec3 uCameraPosition;
uniform vec3 uToSun;
uniform vec3 uSunColor;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
uniform int uUnlit;
uniform float uSpecular;
uniform int uTwoSided;
out vec2 vUv;
out vec4 vColor;
out float vDepth;
void main() {
  mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
  vec4 world = model * vec4(aPosition, 1.0);
  vec4 base = aColor * iTint;
  vec3 color = base.rgb;
  if (uUnlit == 0) {
    vec3 n = normalize(mat3(model) * aNormal);
    vec3 toEye = normalize(uCameraPosition - world.xyz);
    if (uTwoSided == 1 && dot(n, toEye) < 0.0) n = -n;
    float diffuse = max(dot(n, uToSun), 0.0);
    vec3 ambient = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5);
    color = base.rgb * (ambient + uSunColor * diffuse * 0.8);
    if (uSpecular > 0.0) {
      float glint = pow(max(dot(n, normalize(uToSun + toEye)), 0.0), 40.0);
      color += uSunColor * (uSpecular * glint);
    }
  }
  vUv = aUv;
  vColor = vec4(color, base.a);
  gl_Position = uViewProjection * world;
  vDepth = gl_Position.w;
}
)";

// Built in variants (see MeshVariant): a software renderer pays for a pixel shader's branches
// and texture set-up even where a uniform skips them, so the common case, an untextured surface
// with no dimming page, gets a shader without the texture read and the veil (on two software
// cores a two-player race frame drops by about a quarter; the pictures are the same bytes).
constexpr const char* kMeshFragment = R"(
in vec2 vUv;
in vec4 vColor;
in float vDepth;
uniform vec3 uFogColor;
uniform vec2 uFog;
uniform sampler2D uTexture;
uniform vec4 uVeil;
out vec4 fragColor;
void main() {
  vec4 color = vColor;
#if TEXTURED
  color *= texture(uTexture, vUv);
#endif
  float fog = clamp((vDepth - uFog.x) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);
  if (uFog.y <= uFog.x) fog = 0.0;
  vec3 rgb = mix(color.rgb, uFogColor, fog);
#if VEIL
  rgb = mix(rgb, uVeil.rgb, uVeil.a);
#endif
  fragColor = vec4(rgb, color.a);
}
)";

// The mesh shader variant for a surface with or without a texture, under a veil or not.
constexpr std::size_t MeshVariant(bool textured, bool veiled) {
  // Packs the two choices into an index from 0 to 3 for meshPrograms_: textured is bit 0 and
  // veiled is bit 1, so a textured surface under a veil is 3. Init fills the array by this index
  // and UseMaterial picks from it, so both must go through here.
  return (textured ? 1u : 0u) + (veiled ? 2u : 0u);
}

// The sky: the view ray is interpolated from the corners (exact: points of the far plane), the
// gradient and the sun's glow use cheap powers.
constexpr const char* kSkyVertex = R"(#version 330 core
uniform mat4 uInverseViewProjection;
uniform vec3 uCameraPosition;
out vec3 vRay;
void main() {
  vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  vec4 far = uInverseViewProjection * vec4(corner, 1.0, 1.0);
  vRay = far.xyz / far.w - uCameraPosition;
  gl_Position = vec4(corner, 1.0, 1.0);
}
)";

// The sun is built from two powers of the cosine between the ray and the sun: the 12th for a wide,
// faint glow and the 96th, reached by doubling 12 three times, for the small bright disc. Below
// the horizon the ground colour is complete once ray.y reaches -1/6. The veil is mixed in last, as
// on the meshes, so a dimmed page darkens the sky by the same share.
constexpr const char* kSkyFragment = R"(#version 330 core
in vec3 vRay;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec3 uToSun;
uniform vec3 uSunColor;
uniform vec4 uVeil;
out vec4 fragColor;
void main() {
  vec3 ray = normalize(vRay);
  vec3 color = ray.y >= 0.0 ? mix(uHorizon, uTop, sqrt(ray.y))
                            : mix(uHorizon, uGround, clamp(-ray.y * 6.0, 0.0, 1.0));
  float sun = max(dot(ray, uToSun), 0.0);
  float s2 = sun * sun;
  float s4 = s2 * s2;
  float s12 = s4 * s4 * s4;
  float s256 = s12 * s12;
  s256 = s256 * s256;
  s256 = s256 * s256;
  color += uSunColor * (s256 * 0.9 + s12 * 0.18);
  fragColor = vec4(mix(color, uVeil.rgb, uVeil.a), 1.0);
}
)";

// A reduced 3-D view stretched over the screen: one triangle past the corners, each pixel the
// filtered colour of the small picture at its place. Software renderers share a drawn triangle
// out among their threads, where a framebuffer blit of another size is far slower.
constexpr const char* kStretchVertex = R"(#version 330 core
out vec2 vUv;
void main() {
  vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vUv = corner;
  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Whether the picture comes out soft or in square pixels is decided by the filter that
// StretchReducedView sets on the texture, not in this shader.
constexpr const char* kStretchFragment = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uView;
out vec4 fragColor;
void main() {
  fragColor = vec4(texture(uView, vUv).rgb, 1.0);
}
)";

// Positions come in screen pixels and are mapped to -1..1: x 960 on a screen 1920 wide lands at 0.
// aShape carries the offset from the centre in xy and the half size in zw; aStyle carries radius,
// border width and kind. SetUpUi must feed the same locations in that packing.
constexpr const char* kUiVertex = R"(#version 330 core
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aBorder;
layout(location = 4) in vec4 aShape;
layout(location = 5) in vec4 aStyle;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
out vec4 vBorder;
out vec4 vShape;
out vec4 vStyle;
void main() {
  vUv = aUv;
  vColor = aColor;
  vBorder = aBorder;
  vShape = aShape;
  vStyle = aStyle;
  gl_Position = vec4(aPosition / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Compiled in one variant a kind of widget (UI_GLYPH, UI_PLAIN, UI_SHAPE, UI_SPRITE): a software
// renderer works through every branch of a shader at every pixel, so one shader for all four
// would pay for two texture reads and the rounded-rectangle distance at each of them.
constexpr const char* kUiFragment = R"(
in vec2 vUv;
in vec4 vColor;
in vec4 vBorder;
in vec4 vShape;
in vec4 vStyle;
uniform sampler2D uAtlas;
uniform sampler2D uSprite;
uniform vec2 uAtlasSize;
out vec4 fragColor;
void main() {
#if UI_GLYPH
  float d = texture(uAtlas, vUv / uAtlasSize).r;
  float w = max(fwidth(d) * 0.75, 0.002);
  float outer = smoothstep(0.5 - vStyle.x - w, 0.5 - vStyle.x + w, d);
  if (vStyle.y <= 0.0) {
    fragColor = vec4(vColor.rgb, vColor.a * outer);
    return;
  }
  // Letters over their edge: the fill where the field is inside the letter, the edge colour
  // in the widened band around it.
  float fill = smoothstep(0.5 - w, 0.5 + w, d) * vColor.a;
  float edgeA = outer * vBorder.a * (1.0 - fill);
  float a = fill + edgeA;
  if (a <= 0.0) discard;
  fragColor = vec4((vColor.rgb * fill + vBorder.rgb * edgeA) / a, a);
#elif UI_PLAIN
  // A plain rectangle (the most common, full-screen dimming among them) needs no edge at all.
  fragColor = vColor;
#else
  // A rounded rectangle: signed distance to its edge, in pixels.
  vec2 halfSize = vShape.zw;
  float r = vStyle.x;
  vec2 q = abs(vShape.xy) - (halfSize - vec2(r));
  float dist = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
  float coverage = clamp(0.5 - dist, 0.0, 1.0);
  vec4 fill = vColor;
#if UI_SPRITE
  fill *= texture(uSprite, vUv);
#endif
  float inside = vStyle.y > 0.0 ? clamp(-(dist + vStyle.y) + 0.5, 0.0, 1.0) : 1.0;
  vec4 fillP = vec4(fill.rgb * fill.a, fill.a);
  vec4 borderP = vec4(vBorder.rgb * vBorder.a, vBorder.a);
  vec4 mixed = mix(borderP, fillP, inside) * coverage;
  if (mixed.a <= 0.0) discard;
  fragColor = vec4(mixed.rgb / mixed.a, mixed.a);
#endif
}
)";

// The widget kinds that have a shader variant of their own, as the builder marks their corners.
enum UiVariant { kUiGlyphVariant, kUiPlainVariant, kUiShapeVariant, kUiSpriteVariant, kUiVariants };
// Indexed by UiVariant when Init writes the defines, so the names must stay in the order of the
// enum.
constexpr const char* kUiVariantDefines[kUiVariants] = {"UI_GLYPH", "UI_PLAIN", "UI_SHAPE",
                                                        "UI_SPRITE"};

// Tells from one corner which shader a whole quad needs. That is enough because the builder gives
// all four corners of a quad the same kind, radius and border width.
UiVariant VariantOf(const UiVertex& corner) {
  // The kind is stored as a float, so it is compared against the midpoints between 0, 1 and 2
  // rather than for equality.
  if (corner.kind > 0.5f && corner.kind < 1.5f) return kUiGlyphVariant;
  if (corner.kind < 0.5f) {
    // Without a rounded corner or a border there is no edge to work out, and the cheapest shader
    // will do.
    return corner.radius <= 0.0f && corner.borderWidth <= 0.0f ? kUiPlainVariant : kUiShapeVariant;
  }
  return kUiSpriteVariant;
}

// Each particle is a four-corner strip made from gl_VertexID alone: 0 to 3 give (-1,-1), (1,-1),
// (-1,1) and (1,1). The corner is moved along the camera's right and up axes by half the size, so
// the square faces the viewer and its size is the full width.
constexpr const char* kParticleVertex = R"(#version 330 core
layout(location = 0) in vec4 iPositionSize;
layout(location = 1) in vec4 iColor;
uniform mat4 uViewProjection;
uniform vec3 uRight;
uniform vec3 uUp;
out vec2 vCorner;
out vec4 vColor;
void main() {
  vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1)) * 2.0 - 1.0;
  vCorner = corner;
  vColor = iColor;
  vec3 world = iPositionSize.xyz + (uRight * corner.x + uUp * corner.y) * (iPositionSize.w * 0.5);
  gl_Position = uViewProjection * vec4(world, 1.0);
}
)";

// r is the squared distance from the middle, and the opacity falls as (1 - r) squared: halfway to
// the rim r is 0.25 and 0.5625 of the alpha is left. The corners of the square, beyond the circle,
// are thrown away.
constexpr const char* kParticleFragment = R"(#version 330 core
in vec2 vCorner;
in vec4 vColor;
uniform vec4 uVeil;
out vec4 fragColor;
void main() {
  float r = dot(vCorner, vCorner);
  if (r >= 1.0) discard;
  fragColor = vec4(mix(vColor.rgb, uVeil.rgb, uVeil.a), vColor.a * (1.0 - r) * (1.0 - r));
}
)";

// --- OpenGL ES ------------------------------------------------------------------------------

// The one place where OpenGL ES 3.0 (WebGL 2) and OpenGL 3.3 core differ for this renderer:
// every call and shader feature it uses is common to both, but the shaders' version line is
// not, and ES lets fragment shaders work at lower precision unless told otherwise (full
// precision draws the same pictures as OpenGL does). Chosen when the context is made.
bool esContext = false;

// Matched character for character at the start of a source, line break included. A shader text
// that begins differently is passed on unchanged, even in an ES context.
constexpr std::string_view kDesktopVersion = "#version 330 core\n";

// The shader text for the context: the sources are written with the desktop version line.
std::string ForContext(GLenum type, std::string_view source) {
  // Desktop contexts, and texts without the known first line, get the source as it is.
  if (!esContext || source.substr(0, kDesktopVersion.size()) != kDesktopVersion)
    return std::string(source);
  // The version must be the first line of a GLSL text, so the precision lines go after it and the
  // rest of the source follows without its desktop version line.
  std::string text = "#version 300 es\n";
  if (type == GL_FRAGMENT_SHADER)
    text += "precision highp float;\nprecision highp int;\nprecision highp sampler2D;\n";
  text += source.substr(kDesktopVersion.size());
  return text;
}

// Compiles one shader for the current context. On success the caller owns the returned name; on
// failure the result is 0, the driver's message is in error and nothing is left to delete.
GLuint Compile(GLenum type, const char* desktopSource, std::string& error) {
  const GLuint shader = glCreateShader(type);
  const std::string text = ForContext(type, desktopSource);
  const char* source = text.c_str();
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    // A longer message is cut to 2047 characters and stays null-terminated.
    char log[2048] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    error = log;
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Builds a program from two sources written with the desktop version line. The result is 0 on
// failure, with error holding the message of whichever step failed; otherwise the caller owns the
// program.
GLuint Link(const char* vertex, const char* fragment, std::string& error) {
  const GLuint vs = Compile(GL_VERTEX_SHADER, vertex, error);
  if (vs == 0) return 0;
  const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment, error);
  if (fs == 0) {
    // The vertex shader has already been made and would leak if only the fragment shader failed.
    glDeleteShader(vs);
    return 0;
  }
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  // Deleting attached shaders only marks them: OpenGL keeps them while the program needs them and
  // drops them with it, so nothing has to remember them.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    char log[2048] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    error = log;
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

// --- Quality levels -------------------------------------------------------------------------

// What each graphics quality level draws. Nearly all of a frame's cost on a weak graphics card
// (or a software one) is filling the 3-D view's pixels, so the levels mostly trade the view's
// sharpness and the scenery that only decorates; the cars, the road, the walls, the skid marks
// and the interface (always at the screen's own resolution) stay at every level. A reduced view
// costs one more pass over the screen to stretch it; on a software renderer that pass costs
// about as much as drawing a quarter of the scene, and a filtered one nearly twice that, so the
// reduced levels use half the size on each axis (a quarter of the pixels), and Low stretches it
// unfiltered, each of its pixels a square of four.
struct QualityLook {
  // The 3-D view's resolution, a fraction of the screen's on each axis.
  float viewScale;
  // A reduced view is stretched with filtering (soft) or without (square pixels).
  bool smoothStretch;
  // When false, DrawCamera hands the shader a fog end before its start, which the shader reads as
  // no fog.
  bool fog;
  // When false, Collect leaves out the renderers that use the blob shadow texture, so they cost
  // neither geometry nor draws.
  bool blobShadows;
  // Roadside scenery (trees, rocks, stands) is drawn up to this far from the camera (0: none).
  float sceneryDistance;
  // Every n-th puff of a particle effect is drawn.
  int particleStride;

  // The two tests split the distance into three cases: 0 draws no scenery, a finite distance such
  // as 90 draws and culls it, and infinity draws it all without a distance test.
  bool DrawsScenery() const { return sceneryDistance > 0.0f; }
  bool CullsSceneryByDistance() const { return DrawsScenery() && std::isfinite(sceneryDistance); }
};

// Infinity is not finite, so CullsSceneryByDistance is false for it and scenery shares its batches
// with everything else.
constexpr float kEverywhere = std::numeric_limits<float>::infinity();

// Draw indexes this table with the engine's quality level, so the rows must run from the lowest
// level to the highest.
constexpr QualityLook kQualityLooks[] = {
    {0.5f, false, false, false, 0.0f, 2},      // Low
    {0.5f, true, true, true, 90.0f, 1},        // Medium
    {1.0f, true, true, true, kEverywhere, 1},  // High: everything, full size
};
// Adding a quality level without a row here, or the reverse, stops the build instead of reading
// past the table.
static_assert(std::size(kQualityLooks) == Engine::kQualityLevels);

// Roadside decoration: the props library's models.
bool IsScenery(const MeshRenderer& renderer) {
  // Compares the first six characters, the length of the prefix. A shorter or empty mesh name
  // simply does not match.
  return renderer.mesh.compare(0, 6, "props/") == 0;
}

bool IsBlobShadow(const MeshRenderer& renderer) {
  return renderer.texture == "blob_shadow";
}

// --- Off-screen pictures -------------------------------------------------------------------

// A picture drawn off the screen, colour with depth: the screenshot's, or a reduced 3-D view's
// (whose colour is a texture, to be stretched over the screen).
struct RenderTarget {
  // An fbo of 0 means nothing has been made. Whether color names a texture or a renderbuffer
  // depends on the textured flag below, and Free has to know which.
  GLuint fbo = 0, color = 0, depth = 0;
  int width = 0, height = 0;
  bool complete = false;
  bool textured = false;  // the colour is a texture, filtered linearly; else a renderbuffer

  // Makes it `w` by `h` (anew, when it was made before); whether the driver could.
  bool Make(int w, int h, bool colorTexture = false) {
    // Must come before textured is overwritten, because Free uses the old flag to choose how the
    // old colour is deleted.
    Free();
    // The size is recorded even if the driver then refuses it, so PrepareReducedView can see that
    // this size has been tried and does not try it again each frame.
    width = w;
    height = h;
    textured = colorTexture;
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(1, &depth);
    // Make leaves the new framebuffer bound, so a caller has to bind its own drawing target
    // afterwards.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    if (textured) {
      glGenTextures(1, &color);
      glBindTexture(GL_TEXTURE_2D, color);
      // Only storage is allocated and its contents are undefined until something is drawn, which
      // is why the view is cleared first.
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    } else {
      glGenRenderbuffers(1, &color);
      glBindRenderbuffer(GL_RENDERBUFFER, color);
      glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    }
    // Depth is used for testing only and never read as a texture, so a renderbuffer does in both
    // cases.
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    return complete;
  }

  void Free() {
    // Makes Free harmless before the first Make and when it is called twice.
    if (fbo == 0) return;
    glDeleteFramebuffers(1, &fbo);
    if (textured)
      glDeleteTextures(1, &color);
    else
      glDeleteRenderbuffers(1, &color);
    glDeleteRenderbuffers(1, &depth);
    // The names go back to 0 while the size and the complete flag keep their last values; Make
    // sets those anew.
    fbo = color = depth = 0;
  }
};

// --- Frame data -----------------------------------------------------------------------------

struct Instance {
  // Goes to the shader as four vec4 columns at locations 4 to 7, with the tint at location 8.
  Mat4 model;
  Vec4 tint;
};
// Sixteen floats and four more make 80 bytes with no padding. The buffer stride depends on it, and
// so does the byte comparison in UpdateDynamic, which would otherwise compare stray padding.
static_assert(sizeof(Instance) == 80);

struct ParticleInstance {
  // The position in xyz and the full width in w; the colour then starts 16 bytes in, where
  // SetUpParticles points its second attribute.
  Vec4 positionSize;
  Vec4 color;
};

// How a surface is shaded: everything but its geometry and placement.
struct MaterialKey {
  // The fields are compared in this order by the defaulted operator below. The key orders the
  // static groups, sorts the moving items and decides whether two surfaces may share a draw, so
  // anything UseMaterial reads has to be part of it.
  std::string texture;
  bool unlit = false;
  bool transparent = false;
  int specular = 0;  // hundredths
  auto operator<=>(const MaterialKey&) const = default;
};

// The index goes in the upper 32 bits and the generation in the lower ones: index 2 with
// generation 3 gives 0x200000003. Handles with one index but different generations thus get
// separate cache entries.
std::uint64_t KeyOf(Handle handle) {
  return (static_cast<std::uint64_t>(handle.index) << 32) | handle.generation;
}

// Frustum planes (a, b, c, d with a·x + b·y + c·z + d >= 0 inside) of a view-projection.
std::array<Vec4, 6> FrustumPlanes(const Mat4& m) {
  // GLM indexes a matrix by column first, so a row is gathered across the four columns.
  const Vec4 row0(m[0][0], m[1][0], m[2][0], m[3][0]);
  const Vec4 row1(m[0][1], m[1][1], m[2][1], m[3][1]);
  const Vec4 row2(m[0][2], m[1][2], m[2][2], m[3][2]);
  const Vec4 row3(m[0][3], m[1][3], m[2][3], m[3][3]);
  // In clip space a point is inside when -w <= x <= w, and likewise for y and z. Adding a row to
  // the w row gives the lower bound and subtracting it the upper one. The planes are not
  // normalised, which is enough because only the sign of the result is used.
  return {row3 + row0, row3 - row0, row3 + row1, row3 - row1, row3 + row2, row3 - row2};
}

// Tests a box against each plane by its corner farthest along the plane's normal; if even that one
// is behind, the whole box is outside. The test errs towards drawing: a box near an edge of the
// view can pass every plane and still not be seen.
bool BoxVisible(const std::array<Vec4, 6>& planes, const Vec3& min, const Vec3& max) {
  for (const Vec4& p : planes) {
    // For a plane with normal (1, 0, -1) this picks max.x, max.y and min.z.
    const Vec3 far(p.x >= 0 ? max.x : min.x, p.y >= 0 ? max.y : min.y, p.z >= 0 ? max.z : min.z);
    if (p.x * far.x + p.y * far.y + p.z * far.z + p.w < 0.0f) return false;
  }
  return true;
}

// --- GPU objects ----------------------------------------------------------------------------

struct GpuMesh {
  // Meshes shared by moving objects count up from 1 and static batches count down from -1. Moving
  // items are sorted by this number and not by address, which could change from run to run.
  int id = 0;
  GLuint vao = 0;
  GLuint vbo = 0;
  GLuint ebo = 0;
  // Index ranges with a texture and transparency of their own; each becomes a separate draw for
  // moving objects.
  std::vector<MeshSection> sections;
  // Bounds as the mesh data gives them. For a static batch the vertices are already placed in the
  // world, so these are world bounds and can be tested against the camera directly.
  Vec3 boundsMin{0.0f};
  Vec3 boundsMax{0.0f};
  std::size_t triangles = 0;
};

struct StaticBatch {
  // One batch holds a single material, and its mesh has a single section covering all of its
  // indices.
  MaterialKey material;
  GpuMesh mesh;
  bool scenery = false;  // only told apart where the quality level culls scenery by distance
};

struct TrailBuffer {
  GLuint vao = 0;
  GLuint vbo = 0;
  // The trail version these vertices were built from; UpdateTrails compares it to tell whether
  // they are out of date.
  std::uint32_t version = 0;
  int vertexCount = 0;
  // Set whenever the trail is met in a frame and cleared by SweepCaches, which frees the buffers
  // still unset at its next pass.
  bool seen = false;
  // Whether the last build faded by age. It forces one more build after fading is switched off, so
  // the trail does not stay at its half-faded opacity.
  bool fading = false;
};

// A MeshRenderer's geometry as last resolved, so it is looked up again only when its fields
// change.
struct Resolved {
  // The values the geometry was made from. Geometry compares them with the renderer's current ones
  // and resolves again on any difference.
  std::string mesh;
  std::string part;
  std::string shape;
  Vec3 size{0.0f};
  Vec3 center{0.0f};
  // Vertices and triangles given by hand are compared by their counts alone.
  std::size_t vertexCount = 0;
  std::size_t triangleCount = 0;
  std::shared_ptr<const MeshData> data;
  bool seen = false;
};

// Owns the window, the context and the GPU objects made in it. Each Draw collects the components
// of the scenes, brings the GPU copies of static surfaces, moving surfaces, trails and particles
// up to date, builds the widgets, draws each camera and then the interface on top. The per-frame
// lists hold raw pointers into the scenes and are refilled at the start of each Draw; the caches
// live longer, and those for resolved geometry and trails are swept now and then.
class GlRenderer final : public WindowRenderer {
 public:
  // Takes over the window and the context, which the destructor destroys along with the video
  // subsystem. models_ is made from the member content_, because the parameter has been moved from
  // by then.
  GlRenderer(SDL_Window* window, SDL_GLContext context, const WindowOptions& options,
             std::filesystem::path contentRoot)
      : window_(window),
        context_(context),
        offscreen_(options.offscreen),
        fullscreen_(options.fullscreen),
        width_(options.width),
        height_(options.height),
        content_(std::move(contentRoot)),
        models_(content_) {}

  // The context has to be current for the deletions to reach it. GPU objects go first, then the
  // context, then the window it belongs to, and the video subsystem last. It also runs after an
  // Init that stopped halfway, where many names are still 0; OpenGL ignores those.
  ~GlRenderer() override {
    SDL_GL_MakeCurrent(window_, context_);
    for (auto& [data, mesh] : meshes_) Free(mesh);
    for (StaticBatch& batch : staticBatches_) Free(batch.mesh);
    for (auto& [key, trail] : trails_) FreeTrail(trail);
    for (auto& [name, texture] : textures_)
      if (texture != 0) glDeleteTextures(1, &texture);
    const GLuint textures[] = {white_, atlas_};
    glDeleteTextures(2, textures);
    const GLuint buffers[] = {instanceVbo_, uiVbo_, particleVbo_};
    glDeleteBuffers(3, buffers);
    const GLuint arrays[] = {emptyVao_, uiVao_, particleVao_};
    glDeleteVertexArrays(3, arrays);
    for (GLuint program : meshPrograms_) glDeleteProgram(program);
    for (GLuint program : uiPrograms_) glDeleteProgram(program);
    for (GLuint program : {skyProgram_, particleProgram_, stretchProgram_})
      glDeleteProgram(program);
    reducedView_.Free();
    picture_.Free();
    SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_DeleteContext(context_);
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  // Builds the shaders, the buffers, the font and, for off-screen use, the picture. It stops at
  // the first failure and leaves the clean-up to the destructor, so a renderer whose Init failed
  // must only be destroyed. ForContext needs esContext to be settled before this runs.
  Status Init() {
    std::string error;
    for (const bool veiled : {false, true})
      for (const bool textured : {false, true}) {
        // The defines go after the version line, which must come first, and before the shared
        // source that tests them.
        const std::string fragment = std::string("#version 330 core\n#define TEXTURED ") +
                                     (textured ? "1" : "0") + "\n#define VEIL " +
                                     (veiled ? "1" : "0") + "\n" + kMeshFragment;
        GLuint& program = meshPrograms_[MeshVariant(textured, veiled)];
        program = Link(kMeshVertex, fragment.c_str(), error);
        if (program == 0) return Error{"the mesh shader does not build: " + error};
      }
    skyProgram_ = Link(kSkyVertex, kSkyFragment, error);
    if (skyProgram_ == 0) return Error{"the sky shader does not build: " + error};
    for (int variant = 0; variant < kUiVariants; ++variant) {
      std::string fragment = "#version 330 core\n";
      // Every name is defined in every variant, as 1 or 0, since GLSL does not let an undefined
      // name stand for 0 in an #if.
      for (int other = 0; other < kUiVariants; ++other)
        fragment += std::string("#define ") + kUiVariantDefines[other] +
                    (other == variant ? " 1\n" : " 0\n");
      fragment += kUiFragment;
      uiPrograms_[variant] = Link(kUiVertex, fragment.c_str(), error);
      if (uiPrograms_[variant] == 0) return Error{"the interface shader does not build: " + error};
    }
    particleProgram_ = Link(kParticleVertex, kParticleFragment, error);
    if (particleProgram_ == 0) return Error{"the particle shader does not build: " + error};
    stretchProgram_ = Link(kStretchVertex, kStretchFragment, error);
    if (stretchProgram_ == 0) return Error{"the stretch shader does not build: " + error};
    // A core profile refuses to draw without a vertex array bound. This one has no attributes and
    // serves the sky and the stretch, whose corners come from gl_VertexID.
    glGenVertexArrays(1, &emptyVao_);
    glGenBuffers(1, &instanceVbo_);
    SetUpUi();
    SetUpParticles();
    // Bound for widgets that have no sprite, or whose sprite could not be read: multiplying by
    // white leaves their own colour.
    white_ = MakeTexture(1, 1, std::vector<std::uint8_t>{255, 255, 255, 255}.data());
    // Only the name and the filters are set here. DrawInterface uploads the pixels when it first
    // finds the font's version different from atlasVersion_.
    glGenTextures(1, &atlas_);
    glBindTexture(GL_TEXTURE_2D, atlas_);
    // The default minifying filter expects mipmaps, and the atlas has none, so without this line
    // it could not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const std::filesystem::path fontFile = content_ / "fonts" / "DejaVuSans-Bold.ttf";
    auto font = IsInsideContent(content_, fontFile)
                    ? Font::Load(fontFile)
                    : Result<std::unique_ptr<Font>>(
                          Error{"font DejaVuSans-Bold.ttf: a link that leads out of the content "
                                "folder"});
    // A missing font is not fatal: the builder then gets a null font and skips texts, while the
    // rest of the interface is still drawn.
    if (font) {
      font_ = std::move(*font);
    } else {
      Log::Warning("Drawing: " + font.error().message + "; texts are not drawn");
    }
    ui_ = std::make_unique<UiBuilder>(font_.get());
    // Without its own picture an off-screen renderer has nowhere to draw, so this failure ends the
    // start.
    if (offscreen_ && !picture_.Make(width_, height_))
      return Error{"the off-screen picture cannot be set up"};
    // glGetString can return null, hence the question marks as a fallback.
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    description_ = std::string(renderer != nullptr ? renderer : "?") + ", OpenGL " +
                   (version != nullptr ? version : "?");
    // OpenGL keeps an error until it is asked for, so this one check also catches errors from the
    // set-up calls above.
    if (glGetError() != GL_NO_ERROR) return Error{"OpenGL reported an error while starting"};
    return Ok{};
  }

  // --- WindowRenderer ---------------------------------------------------------------------

  int width() const override { return width_; }
  // The size in pixels. For a window it is refreshed at the start of each Draw and can differ from
  // the size that was asked for.
  int height() const override { return height_; }
  std::string description() const override { return description_; }
  // Counts of the latest Draw, which resets them at its start.
  const RenderStats& stats() const override { return stats_; }
  bool fullscreen() const override { return fullscreen_; }

  // Switches between a window and full screen at the desktop's own size. The flag follows only
  // when SDL reports success, so it keeps telling the real state; an off-screen renderer ignores
  // the call.
  void SetFullscreen(bool on) override {
    if (offscreen_ || on == fullscreen_) return;
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0)
      fullscreen_ = on;
  }

  // Goes to a window, to desktop full screen, or to a real mode change, depending on the request.
  // The given size matters only for full screen; leaving it keeps the window's size.
  void SetDisplayMode(int width, int height, bool fullscreen) override {
    if (offscreen_) return;
    if (!fullscreen) {
      SetFullscreen(false);
      return;
    }
    // SDL returns a negative index when it cannot tell, and the first display is used then.
    const int display = std::max(SDL_GetWindowDisplayIndex(window_), 0);
    SDL_DisplayMode desktop{};
    SDL_DisplayMode wanted{};
    // Only the size is asked for. The format and the refresh rate stay zero, which leaves them to
    // SDL.
    wanted.w = width;
    wanted.h = height;
    SDL_DisplayMode closest{};
    const bool desktopSize = SDL_GetDesktopDisplayMode(display, &desktop) == 0 &&
                             desktop.w == width && desktop.h == height;
    // When the wanted size is the desktop's, or the display has no mode that fits, the desktop's
    // own full screen is used and no mode is switched.
    if (desktopSize || SDL_GetClosestDisplayMode(display, &wanted, &closest) == nullptr) {
      if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) fullscreen_ = true;
      return;
    }
    // Leaving full screen first lets a new mode take effect where the window already is full
    // screen at another one.
    if (fullscreen_) SDL_SetWindowFullscreen(window_, 0);
    SDL_SetWindowDisplayMode(window_, &closest);
    // The window has already left full screen by now, so a failure here means it is windowed, and
    // the flag must say so.
    fullscreen_ = SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) == 0;
  }

  void Present() override {
    // An off-screen renderer has nothing to show; its result stays in picture_ for ReadPicture.
    if (!offscreen_) SDL_GL_SwapWindow(window_);
  }

  void Focus() override {
    if (offscreen_) return;
    SDL_RaiseWindow(window_);
    SDL_SetWindowInputFocus(window_);
  }

  void Finish() override {
    SDL_GL_MakeCurrent(window_, context_);
    // Waits until the driver has carried out every command given so far.
    glFinish();
  }

  // Copies the last drawn frame into memory, top row first and fully opaque. For a window it must
  // be called before Present, since the back buffer's contents are undefined after a swap.
  Picture ReadPicture() override {
    SDL_GL_MakeCurrent(window_, context_);
    Picture picture;
    picture.width = width_;
    picture.height = height_;
    picture.rgba.resize(static_cast<std::size_t>(width_) * height_ * 4);
    if (offscreen_) {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, picture_.fbo);
      glReadBuffer(GL_COLOR_ATTACHMENT0);
    } else {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
      glReadBuffer(GL_BACK);
    }
    // Rows are packed with no gaps, matching the size the buffer was given above.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, picture.rgba.data());
    // OpenGL counts rows from the bottom; pictures from the top.
    const std::size_t row = static_cast<std::size_t>(width_) * 4;
    std::vector<std::uint8_t> swap(row);
    // Swaps rows from the outside in. With five rows, 0 and 4 change places, then 1 and 3, and the
    // middle one stays.
    for (int y = 0; y < height_ / 2; ++y) {
      std::uint8_t* a = picture.rgba.data() + y * row;
      std::uint8_t* b = picture.rgba.data() + (height_ - 1 - y) * row;
      std::memcpy(swap.data(), a, row);
      std::memcpy(a, b, row);
      std::memcpy(b, swap.data(), row);
    }
    // Whatever alpha the framebuffer holds is left out of the picture, so it does not come out
    // see-through.
    for (std::size_t i = 3; i < picture.rgba.size(); i += 4) picture.rgba[i] = 255;
    return picture;
  }

  // Draws one whole frame into the back buffer or the off-screen picture; showing it is left to
  // Present. The steps depend on one another: the updates read what Collect gathered, the veil
  // must be known before anything is cleared or shaded, and the interface goes over the finished
  // view.
  void Draw(Engine& engine) override {
    SDL_GL_MakeCurrent(window_, context_);
    // Asked for each frame because a window can be resized, and in pixels because on a
    // high-density display those differ from window units. An off-screen size never changes.
    if (!offscreen_) SDL_GL_GetDrawableSize(window_, &width_, &height_);
    stats_ = RenderStats{};
    // A window can have no area for a while; the stats are already reset, so such a frame counts
    // as empty.
    if (width_ <= 0 || height_ <= 0) return;
    // The engine's level is used as an index as it is, so it must lie from 0 to kQualityLevels -
    // 1.
    look_ = kQualityLooks[engine.qualityLevel()];
    // The keep-alive scene goes last, so an Environment in a loaded scene is found before one in
    // it.
    scenes_.clear();
    for (Scene* scene : engine.loadedScenes()) scenes_.push_back(scene);
    scenes_.push_back(&engine.keepAliveScene());

    // Must run before the four updates below, which work from the lists it fills.
    Collect();
    UpdateStatic();
    UpdateDynamic();
    UpdateTrails(engine.time().time);
    UploadParticles();

    // The widgets first (on the CPU side): a page that dims the whole picture is folded into
    // the view's own colours instead of being blended over every pixel again.
    ui_->Build(scenes_, width_, height_, uiFrame_);
    // Has to follow Build, whose first triangles it inspects, and come before the clear and the
    // cameras, which mix the veil into their colours.
    TakeVeil();
    const GLuint target = offscreen_ ? picture_.fbo : 0;
    // A reduced view is drawn into a picture of its own, then stretched over the screen.
    const bool reduced = look_.viewScale < 1.0f && PrepareReducedView();
    // If the reduced picture could not be made, reduced is false and the view is drawn straight
    // into the target at full size.
    const int viewWidth = reduced ? reducedView_.width : width_;
    const int viewHeight = reduced ? reducedView_.height : height_;
    // Bound only now, because making the reduced picture binds a framebuffer of its own.
    glBindFramebuffer(GL_FRAMEBUFFER, reduced ? reducedView_.fbo : target);
    glViewport(0, 0, viewWidth, viewHeight);
    // A scissor or a closed depth mask left by the previous frame would also limit glClear, so
    // both are reset first.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    // Shows where no camera draws. It takes the veil too, since the widget that would have dimmed
    // it has been taken out of the frame.
    const Vec3 backdrop = glm::mix(Vec3(0.07f, 0.08f, 0.11f), Vec3(veil_), veil_.a);
    glClearColor(backdrop.r, backdrop.g, backdrop.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Cameras with a lower depth are drawn first and higher ones over them; equal depths keep the
    // order they were collected in.
    std::stable_sort(cameras_.begin(), cameras_.end(),
                     [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    for (const Camera* camera : cameras_) DrawCamera(*camera, viewWidth, viewHeight);
    // Done before the interface, so that widgets are drawn at the screen's own resolution and not
    // stretched.
    if (reduced) StretchReducedView(target);
    DrawInterface();
    SweepCaches();
  }

 private:
  // --- Collecting the frame ---------------------------------------------------------------

  // Type names are unique in the registry, so comparing them finds exactly these components.
  void Collect() {
    // Sorts the enabled components of live objects into one list per kind. Objects that are
    // inactive or about to be destroyed are left out, so none of the later steps has to check for
    // them.
    cameras_.clear();
    renderers_.clear();
    trailList_.clear();
    particles_.clear();
    // Stands in until the first enabled Environment is found; the test further down makes that
    // first one win.
    environment_ = &defaultEnvironment_;
    for (Scene* scene : scenes_)
      for (const auto& object : scene->objects()) {
        if (!object->activeInHierarchy() || object->markedForDestroy()) continue;
        for (const auto& component : object->components()) {
          if (!component->enabled) continue;
          const std::string_view type = component->TypeName();
          if (type == MeshRenderer::kTypeName) {
            auto* renderer = static_cast<MeshRenderer*>(component.get());
            // Dropping these here also takes them out of the static list, so a change of quality
            // level makes UpdateStatic rebuild its batches without being told.
            if (!look_.DrawsScenery() && IsScenery(*renderer)) continue;
            if (!look_.blobShadows && IsBlobShadow(*renderer)) continue;
            renderers_.push_back(renderer);
          } else if (type == Camera::kTypeName)
            cameras_.push_back(static_cast<Camera*>(component.get()));
          else if (type == TrailRenderer::kTypeName)
            trailList_.push_back(static_cast<TrailRenderer*>(component.get()));
          else if (type == ParticleSystem::kTypeName)
            particles_.push_back(static_cast<ParticleSystem*>(component.get()));
          else if (type == Environment::kTypeName && environment_ == &defaultEnvironment_)
            environment_ = static_cast<Environment*>(component.get());
        }
      }
  }

  // The geometry of a renderer (a stand-in when it cannot be made).
  const std::shared_ptr<const MeshData>& Geometry(const MeshRenderer& renderer) {
    // Makes an empty entry for a renderer met for the first time. The returned reference points
    // into this map, whose elements stay where they are when it grows.
    Resolved& resolved = resolved_[KeyOf(renderer.handle())];
    resolved.seen = true;
    // An entry with no data yet always goes on to be resolved. Otherwise one comparison of fields
    // per frame replaces a lookup of the model or shape.
    if (resolved.data && resolved.mesh == renderer.mesh && resolved.part == renderer.part &&
        resolved.shape == renderer.shape && resolved.size == renderer.size &&
        resolved.center == renderer.center && resolved.vertexCount == renderer.vertices.size() &&
        resolved.triangleCount == renderer.triangles.size())
      return resolved.data;
    resolved.mesh = renderer.mesh;
    resolved.part = renderer.part;
    resolved.shape = renderer.shape;
    resolved.size = renderer.size;
    resolved.center = renderer.center;
    resolved.vertexCount = renderer.vertices.size();
    resolved.triangleCount = renderer.triangles.size();
    const std::string where = "\"" + renderer.gameObject().Path() + "\"";
    // A named model comes first, then the renderer's own vertices, and a built-in shape only when
    // both are empty.
    if (!renderer.mesh.empty()) {
      auto model = models_.Get(renderer.mesh, renderer.part);
      resolved.data = model ? *model : StandIn();
    } else if (!renderer.vertices.empty()) {
      auto mesh = MakeTriangleMesh(renderer.vertices, renderer.triangles, renderer.center);
      if (mesh) {
        resolved.data = std::make_shared<MeshData>(std::move(*mesh));
      } else {
        Log::Warning("Drawing: the mesh of " + where + ": " + mesh.error().message +
                     "; drawn as a magenta box");
        resolved.data = StandIn();
      }
    } else {
      resolved.data = Shape(renderer.shape, renderer.size, renderer.center, where);
    }
    return resolved.data;
  }

  std::shared_ptr<const MeshData> StandIn() {
    // Made once and shared, so everything that fails to resolve uses the same data and one GPU
    // mesh.
    if (!standIn_) standIn_ = std::make_shared<MeshData>(MakeStandIn());
    return standIn_;
  }

  std::shared_ptr<const MeshData> Shape(const std::string& shape, const Vec3& size,
                                        const Vec3& center, const std::string& where) {
    // Renderers that ask for the same shape, size and centre share one mesh, which lets
    // UpdateDynamic draw them as instances of it.
    ShapeKey key{shape, {size.x, size.y, size.z}, {center.x, center.y, center.z}};
    if (auto it = shapes_.find(key); it != shapes_.end()) return it->second;
    auto mesh = MakeShape(shape, size, center);
    std::shared_ptr<const MeshData> data;
    if (mesh) {
      data = std::make_shared<MeshData>(std::move(*mesh));
    } else {
      Log::Warning("Drawing: " + where + ": " + mesh.error().message + "; drawn as a magenta box");
      data = StandIn();
    }
    // A failure is cached as well, so the warning comes once for each key and names the first
    // object that asked.
    return shapes_[key] = data;
  }

  // A colour with alpha below 0.999 makes a surface transparent even when its flag is not set. The
  // specular strength is clamped and rounded to hundredths, 0.256 becoming 26, so that nearly
  // equal values share a material.
  static MaterialKey MaterialOf(const MeshRenderer& renderer) {
    return {renderer.texture, renderer.unlit, renderer.transparent || renderer.color.a < 0.999f,
            static_cast<int>(std::lround(std::clamp(renderer.specular, 0.0f, 1.0f) * 100.0f))};
  }

  // --- Static surfaces --------------------------------------------------------------------

  struct StaticEntry {
    // A snapshot of all that goes into the baked vertices of one static renderer. Anything new
    // that the baking reads must be added here and to the comparison, or a change to it would not
    // show.
    std::uint64_t key;
    Mat4 world;
    const MeshData* data;
    Color color;
    MaterialKey material;
    bool scenery;
    bool operator==(const StaticEntry& other) const {
      return key == other.key && world == other.world && data == other.data &&
             color == other.color && material == other.material && scenery == other.scenery;
    }
  };

  // Bakes the static renderers into a few large meshes in world space. It takes a snapshot each
  // frame and rebuilds every batch when any entry, or their order, has changed; a renderer marked
  // static that moved each frame would therefore cause a full rebuild each time.
  void UpdateStatic() {
    staticNow_.clear();
    for (const MeshRenderer* renderer : renderers_) {
      if (!renderer->isStatic) continue;
      const auto& data = Geometry(*renderer);
      // Scenery gets batches of its own only where it is culled by distance, so the other
      // levels keep the fewest draws.
      const bool scenery = look_.CullsSceneryByDistance() && IsScenery(*renderer);
      staticNow_.push_back({KeyOf(renderer->handle()), renderer->transform().localToWorld(),
                            data.get(), renderer->color, MaterialOf(*renderer), scenery});
    }
    // The usual case: nothing has changed and the batches on the GPU stay as they are.
    if (staticNow_ == staticBuilt_) return;
    staticBuilt_ = staticNow_;
    for (StaticBatch& batch : staticBatches_) Free(batch.mesh);
    staticBatches_.clear();
    // Grouped by material and by a grid cell of the world, so a camera skips what it cannot see.
    constexpr float kCell = 24.0f;
    // An ordered map, so the batches come out in the same order for the same scene.
    std::map<std::tuple<MaterialKey, int, int, bool>, MeshData> groups;
    for (const StaticEntry& entry : staticBuilt_) {
      MeshData placed;
      // Places the mesh in the world, which is why the batches are later drawn with an identity
      // matrix.
      placed.Append(*entry.data, entry.world);
      const Vec3 centre = (placed.boundsMin + placed.boundsMax) * 0.5f;
      // Floor rather than truncation: a centre at x -5 belongs to cell -1, where truncating would
      // put it in cell 0 with the objects on the other side of the origin. The whole object goes
      // to the cell of its centre, however far it reaches.
      const int cx = static_cast<int>(std::floor(centre.x / kCell));
      const int cz = static_cast<int>(std::floor(centre.z / kCell));
      for (MeshVertex& v : placed.vertices) {
        // The renderer's colour is multiplied into the vertices here, because a batch is drawn
        // with a white tint.
        const Vec4 color = Vec4(v.color[0], v.color[1], v.color[2], v.color[3]) / 255.0f;
        v.color = ColorBytes(color * entry.color);
      }
      for (const MeshSection& section : placed.sections) {
        // A section's own texture overrides the renderer's, and a surface is transparent if either
        // of them says so. UpdateDynamic follows the same rule.
        MaterialKey material = entry.material;
        if (!section.texture.empty()) material.texture = section.texture;
        material.transparent = material.transparent || section.transparent;
        MeshData& group = groups[{material, cx, cz, entry.scenery}];
        // Only this section's triangles, renumbered into the group.
        const auto base = static_cast<std::uint32_t>(group.vertices.size());
        // Finds the span of vertices the section uses so that only those are copied. With indices
        // from 10 to 13 and a group that already has 100 vertices, four are copied and index 12
        // becomes 102.
        std::uint32_t low = ~0u;
        std::uint32_t high = 0;
        for (std::uint32_t i = 0; i < section.indexCount; ++i) {
          low = std::min(low, placed.indices[section.firstIndex + i]);
          high = std::max(high, placed.indices[section.firstIndex + i]);
        }
        // With no indices, low would still be its starting maximum and the copy below would begin
        // far outside the vertices.
        if (section.indexCount == 0) continue;
        group.vertices.insert(group.vertices.end(), placed.vertices.begin() + low,
                              placed.vertices.begin() + high + 1);
        for (std::uint32_t i = 0; i < section.indexCount; ++i)
          group.indices.push_back(base + placed.indices[section.firstIndex + i] - low);
      }
    }
    // Counts downwards, so these ids stay apart from the positive ones MeshFor gives out.
    int id = 0;
    for (auto& [key, data] : groups) {
      // One section over all the indices, which is what DrawStatic counts on when it draws
      // sections[0].
      data.sections = {MeshSection{0, static_cast<std::uint32_t>(data.indices.size()),
                                   std::get<0>(key).texture, std::get<0>(key).transparent}};
      // The bounds of the merged vertices decide culling, the drawing order and the scenery
      // distance, so they must be ready before the upload copies them.
      data.ComputeBounds();
      StaticBatch batch;
      batch.material = std::get<0>(key);
      batch.scenery = std::get<3>(key);
      batch.mesh = Upload(data, --id);
      staticBatches_.push_back(std::move(batch));
    }
  }

  // --- Moving surfaces --------------------------------------------------------------------

  struct DrawGroup {
    // Points into meshes_, whose elements do not move when the map grows and are not erased while
    // the renderer lives.
    const GpuMesh* mesh;
    std::size_t section;
    MaterialKey material;
    // The group's instances are a consecutive run in instances_, starting here.
    std::size_t firstInstance = 0;
    std::size_t instanceCount = 0;
  };

  // Gathers the moving renderers into instanced draws. Each visible section becomes an item, the
  // items are sorted so that equal ones are neighbours, and each run of equal items becomes one
  // DrawGroup with its instances side by side.
  void UpdateDynamic() {
    items_.clear();
    for (const MeshRenderer* renderer : renderers_) {
      if (renderer->isStatic) continue;
      const std::shared_ptr<const MeshData>& data = Geometry(*renderer);
      const GpuMesh& mesh = MeshFor(data);
      const Mat4 world = renderer->transform().localToWorld();
      const MaterialKey base = MaterialOf(*renderer);
      // A model with three sections gives three items with the same matrix, since each section may
      // need its own texture.
      for (std::size_t s = 0; s < mesh.sections.size(); ++s) {
        MaterialKey material = base;
        if (!mesh.sections[s].texture.empty()) material.texture = mesh.sections[s].texture;
        material.transparent = material.transparent || mesh.sections[s].transparent;
        items_.push_back({mesh.id, s, material, &mesh, {world, renderer->color}});
      }
    }
    // Same mesh, section and material: one instanced draw. The sort is stable, so instances
    // keep the scene's order and the picture is the same on every run.
    std::stable_sort(items_.begin(), items_.end(), [](const auto& a, const auto& b) {
      // Opaque items come first; DrawGroups makes one pass for each kind.
      if (a.material.transparent != b.material.transparent) return !a.material.transparent;
      if (a.meshId != b.meshId) return a.meshId < b.meshId;
      if (a.section != b.section) return a.section < b.section;
      return a.material < b.material;
    });
    groups_.clear();
    instances_.clear();
    for (const auto& item : items_) {
      // Compares only with the last group, which is enough because the sort has put equal items
      // together.
      if (groups_.empty() || groups_.back().mesh != item.mesh ||
          groups_.back().section != item.section || !(groups_.back().material == item.material))
        groups_.push_back({item.mesh, item.section, item.material, instances_.size(), 0});
      instances_.push_back(item.instance);
      ++groups_.back().instanceCount;
    }
    // Counted per section: one object with three sections adds three.
    stats_.dynamicInstances = static_cast<int>(instances_.size());
    const std::size_t bytes = instances_.size() * sizeof(Instance);
    // Skips the upload when the bytes equal those already on the GPU, as in a paused scene. With
    // no instances the buffer is left alone, and uploadedInstances_ still describes what is in it.
    if (bytes > 0 && (instances_.size() != uploadedInstances_.size() ||
                      std::memcmp(instances_.data(), uploadedInstances_.data(), bytes) != 0)) {
      glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), instances_.data(),
                   GL_STREAM_DRAW);
      uploadedInstances_ = instances_;
      stats_.uploadedBytes += bytes;
    }
  }

  // Uploads a mesh the first time it is used and finds it by its address afterwards. keep_ holds
  // on to the data, since a freed address could be given to another mesh, which would then be
  // drawn with the wrong buffers.
  const GpuMesh& MeshFor(const std::shared_ptr<const MeshData>& data) {
    auto it = meshes_.find(data.get());
    if (it == meshes_.end()) {
      it = meshes_.emplace(data.get(), Upload(*data, nextMeshId_++)).first;
      keep_.push_back(data);
    }
    return it->second;
  }

  // Copies a mesh into buffers of its own and returns the names, which the caller must free in the
  // end. Only the mesh attributes are set here; the instance attributes are set before each draw.
  GpuMesh Upload(const MeshData& data, int id) {
    GpuMesh mesh;
    mesh.id = id;
    mesh.sections = data.sections;
    mesh.boundsMin = data.boundsMin;
    mesh.boundsMax = data.boundsMax;
    mesh.triangles = data.triangleCount();
    glGenVertexArrays(1, &mesh.vao);
    glGenBuffers(1, &mesh.vbo);
    glGenBuffers(1, &mesh.ebo);
    // The vertex array must be bound before the index buffer and the attributes, because it is
    // what remembers them.
    glBindVertexArray(mesh.vao);
    glBindBuffer(GL_ARRAY_BUFFER, mesh.vbo);
    const auto vertexBytes = static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex));
    glBufferData(GL_ARRAY_BUFFER, vertexBytes, data.vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.ebo);
    const auto indexBytes = static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint32_t));
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, indexBytes, data.indices.data(), GL_STATIC_DRAW);
    stats_.uploadedBytes += static_cast<std::size_t>(vertexBytes + indexBytes);
    SetMeshAttributes();
    // Unbound again so that a later index buffer binding cannot change this mesh.
    glBindVertexArray(0);
    return mesh;
  }

  static void SetMeshAttributes() {
    // Works on the vertex array and the array buffer bound at the moment. The locations 0 to 3 are
    // those of kMeshVertex, and the colour bytes are normalised, so 255 arrives as 1.0.
    constexpr GLsizei stride = sizeof(MeshVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(MeshVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(MeshVertex, uv)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<void*>(offsetof(MeshVertex, color)));
  }

  // Points the instance attributes of the bound vertex array at the instance buffer, from
  // instance `first` on.
  void BindInstances(std::size_t first) {
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    // An instanced draw here has no parameter for a first instance, so the attributes are moved
    // instead: a group that starts at instance 10 reads from byte 800.
    const std::size_t base = first * sizeof(Instance);
    // A matrix does not fit in one attribute, so its columns take locations 4 to 7.
    for (int column = 0; column < 4; ++column) {
      glEnableVertexAttribArray(4 + column);
      glVertexAttribPointer(4 + column, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                            reinterpret_cast<void*>(base + column * sizeof(Vec4)));
      // Moves on once per instance and not once per vertex.
      glVertexAttribDivisor(4 + column, 1);
    }
    glEnableVertexAttribArray(8);
    glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                          reinterpret_cast<void*>(base + offsetof(Instance, tint)));
    glVertexAttribDivisor(8, 1);
  }

  // Static batches and trails are drawn with no instance buffer: the attributes then read one
  // constant placement and tint.
  static void UseIdentityInstance() {
    // Switching the arrays off belongs to the bound vertex array, so the caller must bind its own
    // first; the constant values belong to the context.
    for (int column = 0; column < 4; ++column) {
      glDisableVertexAttribArray(4 + column);
      Vec4 value(0.0f);
      // Column n of an identity matrix has its 1 in row n.
      value[column] = 1.0f;
      glVertexAttrib4f(4 + column, value.x, value.y, value.z, value.w);
    }
    glDisableVertexAttribArray(8);
    glVertexAttrib4f(8, 1.0f, 1.0f, 1.0f, 1.0f);
  }

  // --- Trails and particles ---------------------------------------------------------------

  void UpdateTrails(double now) {
    // Record comes first, so whatever it changes in the trail is already seen by the version test
    // below.
    for (TrailRenderer* trail : trailList_) {
      trail->Record(now);
      TrailBuffer& buffer = trails_[KeyOf(trail->handle())];
      buffer.seen = true;
      const bool fading = trail->time > 0.0f;
      // A permanent trail is rebuilt only when its version changes. A fading one is rebuilt every
      // frame, because its opacity depends on the time.
      if (buffer.vao != 0 && buffer.version == trail->version() && !fading && !buffer.fading)
        continue;
      buffer.version = trail->version();
      buffer.fading = fading;
      BuildTrail(*trail, now, buffer);
    }
  }

  // Rebuilds all vertices of one trail, six for each pair of neighbouring points, and replaces the
  // buffer's contents.
  void BuildTrail(const TrailRenderer& trail, double now, TrailBuffer& buffer) {
    const auto& points = trail.points();
    trailVertices_.clear();
    // A ribbon lying flat, across the direction of travel; a gap longer than a few steps (a
    // jump, a respawn) breaks it.
    const float half = trail.width * 0.5f;
    // Twelve steps, but at least 0.6: a step of 0.2 allows gaps up to 2.4, while one of 0.01 would
    // allow only 0.12 and is raised to 0.6.
    const float gap = std::max(trail.minVertexDistance * 12.0f, 0.6f);
    // Written with i + 1 so that an empty trail does not wrap around below zero; a single point
    // draws nothing either.
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
      const Vec3 a = points[i].position;
      const Vec3 b = points[i + 1].position;
      if (glm::distance(a, b) > gap) continue;
      // The cross product with up lies level and at right angles to the travel, and at half the
      // width it reaches one edge of the ribbon.
      const Vec3 side = SafeNormalize(glm::cross(kUp, b - a)) * half;
      const Vec3 lift = kUp * trail.lift;
      auto alphaAt = [&](const TrailRenderer::Point& point) {
        // No lifetime means the trail stays at its full colour. Otherwise the opacity falls evenly
        // with age: a point 0.5 seconds old on a trail of 2 seconds keeps 75 percent.
        if (trail.time <= 0.0f) return trail.color.a;
        const float age = static_cast<float>(now - point.born);
        return trail.color.a * std::clamp(1.0f - age / trail.time, 0.0f, 1.0f);
      };
      Color ca = trail.color;
      ca.a = alphaAt(points[i]);
      Color cb = trail.color;
      cb.a = alphaAt(points[i + 1]);
      // Two triangles, each end with the opacity of its own point, so the fade runs smoothly along
      // the ribbon. Neighbouring pieces use the same point's alpha and meet without a step.
      const MeshVertex quad[6] = {Vertex(a - side + lift, ca), Vertex(a + side + lift, ca),
                                  Vertex(b + side + lift, cb), Vertex(a - side + lift, ca),
                                  Vertex(b + side + lift, cb), Vertex(b - side + lift, cb)};
      trailVertices_.insert(trailVertices_.end(), std::begin(quad), std::end(quad));
    }
    // The names are made on the first build only. The vertex array remembers the buffer, so
    // refilling that buffer later needs no new attributes.
    if (buffer.vao == 0) {
      glGenVertexArrays(1, &buffer.vao);
      glGenBuffers(1, &buffer.vbo);
      glBindVertexArray(buffer.vao);
      glBindBuffer(GL_ARRAY_BUFFER, buffer.vbo);
      SetMeshAttributes();
      glBindVertexArray(0);
    }
    glBindBuffer(GL_ARRAY_BUFFER, buffer.vbo);
    const auto bytes = static_cast<GLsizeiptr>(trailVertices_.size() * sizeof(MeshVertex));
    glBufferData(GL_ARRAY_BUFFER, bytes, trailVertices_.data(), GL_DYNAMIC_DRAW);
    stats_.uploadedBytes += static_cast<std::size_t>(bytes);
    // Can be 0 when every piece was too long or there are too few points; DrawTrails then skips
    // it.
    buffer.vertexCount = static_cast<int>(trailVertices_.size());
  }

  static MeshVertex Vertex(const Vec3& position, const Color& color) {
    MeshVertex v;
    v.position = position;
    // Trails are drawn unlit, so the normal does not affect their colour; it only fills the
    // attribute.
    v.normal = kUp;
    v.color = ColorBytes(color);
    return v;
  }

  // Both attributes move on once per instance. There is no per-corner data, as the shader works
  // its corners out from gl_VertexID.
  void SetUpParticles() {
    glGenVertexArrays(1, &particleVao_);
    glGenBuffers(1, &particleVbo_);
    glBindVertexArray(particleVao_);
    glBindBuffer(GL_ARRAY_BUFFER, particleVbo_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleInstance), nullptr);
    glVertexAttribDivisor(0, 1);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleInstance),
                          reinterpret_cast<void*>(sizeof(Vec4)));
    glVertexAttribDivisor(1, 1);
    glBindVertexArray(0);
  }

  void UploadParticles() {
    // Works the puffs of every running effect out anew each frame from the effect's time and puts
    // them into one list, so all effects are drawn with a single call.
    particleInstances_.clear();
    static const ParticleLook kPlainLook;
    for (const ParticleSystem* effect : particles_) {
      // A stopped effect shows nothing; a paused one holds its puffs where they are.
      if (effect->isStopped()) continue;
      const ParticleLook* look = effect->GetComponent<ParticleLook>();
      if (look == nullptr) look = &kPlainLook;
      const Transform& place = effect->transform();
      look->ParticlesAt(effect->time(), effect->loop ? 0.0f : effect->duration, place.position(),
                        place.up(), puffs_);
      // With a stride of 2, puffs 0, 2, 4 and so on are kept, counted afresh for each effect.
      for (std::size_t i = 0; i < puffs_.size();
           i += static_cast<std::size_t>(look_.particleStride))
        particleInstances_.push_back({Vec4(puffs_[i].position, puffs_[i].size), puffs_[i].color});
    }
    // Leaves the old data in the buffer, which does no harm because DrawParticles checks the same
    // list.
    if (particleInstances_.empty()) return;
    glBindBuffer(GL_ARRAY_BUFFER, particleVbo_);
    const auto bytes =
        static_cast<GLsizeiptr>(particleInstances_.size() * sizeof(ParticleInstance));
    glBufferData(GL_ARRAY_BUFFER, bytes, particleInstances_.data(), GL_STREAM_DRAW);
    stats_.uploadedBytes += static_cast<std::size_t>(bytes);
  }

  // --- Drawing one camera ----------------------------------------------------------------

  void DrawCamera(const Camera& camera, int viewWidth, int viewHeight) {
    // Draws one camera's part of the view in a fixed order: opaque surfaces fill the depth buffer,
    // the sky fills what is left, then transparent surfaces, trails and particles blend over both.
    // It sets the OpenGL state it needs itself, since the previous camera or the interface has
    // changed it.
    const ViewSetup view = ViewFor(camera, viewWidth, viewHeight);
    if (!view.visible) return;
    ++stats_.cameras;
    glViewport(view.viewport[0], view.viewport[1], view.viewport[2], view.viewport[3]);
    // Switched on before the clear below, so that only this camera's rectangle loses its depth.
    glEnable(GL_SCISSOR_TEST);
    glScissor(view.scissor[0], view.scissor[1], view.scissor[2], view.scissor[3]);
    glDepthMask(GL_TRUE);
    // Each camera starts with empty depth, otherwise what an earlier camera drew in an overlapping
    // rectangle could hide this one's surfaces.
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_BLEND);
    // Faces wound counter-clockwise about their outward normal show clockwise in the game's
    // left-handed view.
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);

    // The scene gives the way the light travels, while the shaders want the way towards the sun.
    const Vec3 toSun = -SafeNormalize(environment_->sunDirection);
    // Uniforms belong to a program, so both variants that can occur in this view are given the
    // same values up front. UseMaterial then switches between them and sets only what differs per
    // material.
    for (const bool textured : {true, false}) {
      meshProgram_ = meshPrograms_[MeshVariant(textured, Veiled())];
      glUseProgram(meshProgram_);
      SetMatrix(meshProgram_, "uViewProjection", view.viewProjection);
      SetVec3(meshProgram_, "uCameraPosition", view.position);
      SetVec3(meshProgram_, "uToSun", toSun);
      SetVec3(meshProgram_, "uSunColor", Vec3(environment_->sunColor));
      SetVec3(meshProgram_, "uAmbientSky", Vec3(environment_->ambientSkyColor));
      SetVec3(meshProgram_, "uAmbientGround", Vec3(environment_->ambientGroundColor));
      SetVec3(meshProgram_, "uFogColor", Vec3(environment_->skyHorizonColor));
      // Fog off is an end before its start.
      glUniform2f(glGetUniformLocation(meshProgram_, "uFog"),
                  look_.fog ? environment_->fogStart : 1.0f,
                  look_.fog ? environment_->fogEnd : 0.0f);
      glUniform1i(glGetUniformLocation(meshProgram_, "uTexture"), 0);
      SetVec4(meshProgram_, "uVeil", veil_);
    }

    // Used for the static batches only; moving groups are drawn without a visibility test.
    const auto planes = FrustumPlanes(view.viewProjection);
    DrawStatic(planes, view.position, false);
    DrawGroups(false);

    // The sky fills what nothing covered, at the far plane.
    glDisable(GL_CULL_FACE);
    // The sky is drawn at depth 1, the value the buffer was cleared to, so an equal depth has to
    // pass or no sky would appear.
    glDepthFunc(GL_LEQUAL);
    // Stays off through the transparent surfaces and the particles, and is switched on again at
    // the end.
    glDepthMask(GL_FALSE);
    glUseProgram(skyProgram_);
    SetMatrix(skyProgram_, "uInverseViewProjection", glm::inverse(view.viewProjection));
    SetVec3(skyProgram_, "uCameraPosition", view.position);
    SetVec3(skyProgram_, "uTop", Vec3(environment_->skyTopColor));
    SetVec3(skyProgram_, "uHorizon", Vec3(environment_->skyHorizonColor));
    SetVec3(skyProgram_, "uGround", Vec3(environment_->groundColor));
    SetVec3(skyProgram_, "uToSun", toSun);
    SetVec3(skyProgram_, "uSunColor", Vec3(environment_->sunColor));
    SetVec4(skyProgram_, "uVeil", veil_);
    glBindVertexArray(emptyVao_);
    // One triangle with corners (-1,-1), (3,-1) and (-1,3) covers the whole view.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats_.drawCalls;

    // Transparent surfaces over everything, blended, reading depth but not writing it.
    glDepthFunc(GL_LESS);
    glEnable(GL_BLEND);
    // Colour blends by the source's alpha. The alpha channel has factors of its own, so a target
    // that was opaque stays opaque.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Pulls these surfaces slightly towards the viewer, so a decal or a trail lying on the road
    // wins the depth test against it instead of flickering.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1.0f, -2.0f);
    // The sky left its own program in use while meshProgram_ still names a mesh variant.
    // UseMaterial binds only on a change, so without this line it could set its uniforms on the
    // sky's program.
    glUseProgram(meshProgram_);
    DrawStatic(planes, view.position, true);
    DrawGroups(true);
    DrawTrails();
    glDisable(GL_POLYGON_OFFSET_FILL);
    DrawParticles(view);
    // The next camera's depth clear needs the mask open.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
  }

  void UseMaterial(const MaterialKey& material) {
    // A texture that could not be read gives 0, the same as no texture, and the surface is drawn
    // in its plain colour by the untextured variant.
    const GLuint texture = material.texture.empty() ? 0 : TextureFor(material.texture);
    const GLuint program = meshPrograms_[MeshVariant(texture != 0, Veiled())];
    // Switches programs only when the variant changes. meshProgram_ must therefore name the
    // program really in use whenever this is called.
    if (program != meshProgram_) {
      meshProgram_ = program;
      glUseProgram(meshProgram_);
    }
    glUniform1i(glGetUniformLocation(meshProgram_, "uUnlit"), material.unlit ? 1 : 0);
    // Transparent surfaces (decals, trails) are drawn from both sides.
    glUniform1i(glGetUniformLocation(meshProgram_, "uTwoSided"), material.transparent ? 1 : 0);
    glUniform1f(glGetUniformLocation(meshProgram_, "uSpecular"),
                static_cast<float>(material.specular) / 100.0f);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
  }

  // Draws the static batches of one kind, opaque or transparent, that the camera can see. Scenery
  // batches beyond the level's distance are left out as well.
  void DrawStatic(const std::array<Vec4, 6>& planes, const Vec3& eye, bool transparent) {
    // Nearest first, so that hidden surfaces fail the depth test before they are shaded; the
    // huge ones (the ground) last, since they lie behind everything else.
    order_.clear();
    for (std::size_t i = 0; i < staticBatches_.size(); ++i) {
      const StaticBatch& batch = staticBatches_[i];
      if (batch.material.transparent != transparent) continue;
      if (!BoxVisible(planes, batch.mesh.boundsMin, batch.mesh.boundsMax)) continue;
      const Vec3 extent = batch.mesh.boundsMax - batch.mesh.boundsMin;
      // Longer than 150 on either ground axis. The added 1e9 puts such a batch behind all normal
      // ones; a float that large has steps of 64, so among themselves the huge ones keep roughly
      // their list order.
      const bool huge = std::max(extent.x, extent.z) > 150.0f;
      // Clamping the eye to the box gives the nearest point of the box; with the eye inside, the
      // distance is 0.
      const Vec3 nearest = glm::clamp(eye, batch.mesh.boundsMin, batch.mesh.boundsMax);
      // Measured to the nearest point, so a batch stays while any part of its box is within reach
      // and its trees disappear together.
      if (batch.scenery && glm::distance(eye, nearest) > look_.sceneryDistance) continue;
      order_.push_back({(huge ? 1e9f : 0.0f) + glm::distance(eye, nearest), i});
    }
    std::stable_sort(order_.begin(), order_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [distance, index] : order_) {
      const StaticBatch& batch = staticBatches_[index];
      UseMaterial(batch.material);
      glBindVertexArray(batch.mesh.vao);
      UseIdentityInstance();
      // The batch's only section starts at index 0, so no offset is needed.
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(batch.mesh.sections[0].indexCount),
                     GL_UNSIGNED_INT, nullptr);
      ++stats_.drawCalls;
      ++stats_.staticBatches;
      stats_.triangles += static_cast<int>(batch.mesh.triangles);
    }
  }

  // Draws the groups UpdateDynamic made, one instanced call for each. The groups are the same for
  // every camera, so the instance data is uploaded once per frame and not once per view.
  void DrawGroups(bool transparent) {
    for (const DrawGroup& group : groups_) {
      if (group.material.transparent != transparent) continue;
      // Its firstIndex is turned into a byte offset below, at four bytes an index: index 30 starts
      // at byte 120.
      const MeshSection& section = group.mesh->sections[group.section];
      UseMaterial(group.material);
      glBindVertexArray(group.mesh->vao);
      BindInstances(group.firstInstance);
      glDrawElementsInstanced(
          GL_TRIANGLES, static_cast<GLsizei>(section.indexCount), GL_UNSIGNED_INT,
          reinterpret_cast<void*>(static_cast<std::uintptr_t>(section.firstIndex) * 4),
          static_cast<GLsizei>(group.instanceCount));
      ++stats_.drawCalls;
      // Whole triangles of the section times its instances.
      stats_.triangles += static_cast<int>(section.indexCount / 3 * group.instanceCount);
    }
  }

  void DrawTrails() {
    // The material is set only when a trail with vertices turns up, and once is enough because all
    // trails share it: no texture, unlit, transparent.
    bool first = true;
    for (const TrailRenderer* trail : trailList_) {
      // Looked up without creating an entry, so drawing does not add to the cache.
      const auto it = trails_.find(KeyOf(trail->handle()));
      if (it == trails_.end() || it->second.vertexCount == 0) continue;
      if (first) {
        UseMaterial({{}, true, true, 0});
        first = false;
      }
      glBindVertexArray(it->second.vao);
      UseIdentityInstance();
      glDrawArrays(GL_TRIANGLES, 0, it->second.vertexCount);
      ++stats_.drawCalls;
    }
  }

  void DrawParticles(const ViewSetup& view) {
    // The buffer was not refilled for this frame if the list is empty.
    if (particleInstances_.empty()) return;
    glUseProgram(particleProgram_);
    SetMatrix(particleProgram_, "uViewProjection", view.viewProjection);
    // The first two columns of the inverse view matrix are the camera's right and up axes in the
    // world, along which the shader spreads the corners.
    const Mat4 toWorld = glm::inverse(view.view);
    SetVec3(particleProgram_, "uRight", Vec3(toWorld[0]));
    SetVec3(particleProgram_, "uUp", Vec3(toWorld[1]));
    SetVec4(particleProgram_, "uVeil", veil_);
    glBindVertexArray(particleVao_);
    // Four strip corners for each particle.
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(particleInstances_.size()));
    ++stats_.drawCalls;
  }

  // --- Interface --------------------------------------------------------------------------

  void SetUpUi() {
    glGenVertexArrays(1, &uiVao_);
    glGenBuffers(1, &uiVbo_);
    glBindVertexArray(uiVao_);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    // One vertex is read through six attributes, whose locations are those of kUiVertex.
    constexpr GLsizei stride = sizeof(UiVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(UiVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(UiVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<void*>(offsetof(UiVertex, color)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<void*>(offsetof(UiVertex, border)));
    // Reads four floats from local on, which takes in halfSize as well, so the two fields must
    // stay next to each other in UiVertex.
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(UiVertex, local)));
    // In the same way this takes radius, borderWidth, kind and pad in one go, in that order.
    glEnableVertexAttribArray(5);
    glVertexAttribPointer(5, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(UiVertex, radius)));
    glBindVertexArray(0);
  }

  // When the first widget triangles are a plain rectangle over the whole screen (a page's
  // dimming), takes them out of the frame and keeps their colour as the veil the views mix in:
  // the same picture, without blending every pixel once more.
  bool Veiled() const { return veil_.a > 0.0f; }

  // Any test that fails returns with the veil at zero and the frame untouched, and the widget is
  // then drawn like the others.
  void TakeVeil() {
    veil_ = Vec4(0.0f);
    // Only the very first quad can become a veil: it lies under all other widgets, so moving it
    // into the view does not change what covers what.
    if (uiFrame_.vertices.size() < 6 || uiFrame_.batches.empty() ||
        !uiFrame_.batches.front().sprite.empty())
      return;
    Vec2 low(1e9f);
    Vec2 high(-1e9f);
    for (int i = 0; i < 6; ++i) {
      const UiVertex& v = uiFrame_.vertices[i];
      if (v.kind != kUiShape || v.radius > 0.0f || v.borderWidth > 0.0f ||
          v.color != uiFrame_.vertices[0].color)
        return;
      low = glm::min(low, v.position);
      high = glm::max(high, v.position);
    }
    // A rectangle that leaves even a strip of the screen free must stay a widget, because the veil
    // acts on the whole view.
    if (low.x > 0.0f || low.y > 0.0f || high.x < static_cast<float>(width_) ||
        high.y < static_cast<float>(height_))
      return;
    // Only an upright rectangle: a turned one leaves corners of the picture uncovered.
    for (int i = 0; i < 6; ++i) {
      const Vec2 p = uiFrame_.vertices[i].position;
      if ((p.x != low.x && p.x != high.x) || (p.y != low.y && p.y != high.y)) return;
    }
    const auto& c = uiFrame_.vertices[0].color;
    // From bytes to 0..1: an alpha of 128 becomes about 0.5, the share of the veil's colour mixed
    // into every pixel.
    veil_ = Vec4(c[0], c[1], c[2], c[3]) / 255.0f;
    // Removing six vertices moves all later ones, so the first batch gets shorter and the others
    // start six earlier: batches at 0 with 12 and at 12 with 6 become 0 with 6 and 6 with 6.
    uiFrame_.vertices.erase(uiFrame_.vertices.begin(), uiFrame_.vertices.begin() + 6);
    uiFrame_.batches.front().count -= 6;
    for (std::size_t b = 1; b < uiFrame_.batches.size(); ++b) uiFrame_.batches[b].first -= 6;
  }

  // Draws the widgets over the finished view at full resolution, in the builder's order and
  // without a depth test, so later ones cover earlier ones.
  void DrawInterface() {
    if (uiFrame_.vertices.empty()) return;
    // Checked after Build has laid out this frame's texts. The whole atlas is sent again when its
    // version has changed, and not otherwise.
    if (font_ && font_->atlasVersion() != atlasVersion_) {
      atlasVersion_ = font_->atlasVersion();
      glBindTexture(GL_TEXTURE_2D, atlas_);
      // The atlas has one byte per pixel, so the default row alignment of four must not be
      // assumed.
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, Font::kAtlasSize, Font::kAtlasSize, 0, GL_RED,
                   GL_UNSIGNED_BYTE, font_->atlas().data());
      stats_.uploadedBytes += font_->atlas().size();
    }
    const std::size_t bytes = uiFrame_.vertices.size() * sizeof(UiVertex);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    // The sizes are compared first, so memcmp never reads past the shorter of the two. An
    // unchanged interface is not uploaded again.
    if (uiFrame_.vertices.size() != uploadedUi_.size() ||
        std::memcmp(uiFrame_.vertices.data(), uploadedUi_.data(), bytes) != 0) {
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), uiFrame_.vertices.data(),
                   GL_STREAM_DRAW);
      uploadedUi_ = uiFrame_.vertices;
      stats_.uploadedBytes += bytes;
    }
    // The cameras have left their own viewport behind.
    glViewport(0, 0, width_, height_);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Any variant may be needed below, so each gets the screen size and its texture units: 0 for
    // the atlas, 1 for the sprite.
    for (GLuint program : uiPrograms_) {
      glUseProgram(program);
      glUniform2f(glGetUniformLocation(program, "uScreen"), static_cast<float>(width_),
                  static_cast<float>(height_));
      glUniform2f(glGetUniformLocation(program, "uAtlasSize"), static_cast<float>(Font::kAtlasSize),
                  static_cast<float>(Font::kAtlasSize));
      glUniform1i(glGetUniformLocation(program, "uAtlas"), 0);
      glUniform1i(glGetUniformLocation(program, "uSprite"), 1);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, atlas_);
    glBindVertexArray(uiVao_);
    // 0 is no program, so the first run always binds its own.
    GLuint current = 0;
    for (const UiBatch& batch : uiFrame_.batches) {
      glActiveTexture(GL_TEXTURE1);
      const GLuint sprite = batch.sprite.empty() ? 0 : TextureFor(batch.sprite);
      glBindTexture(GL_TEXTURE_2D, sprite != 0 ? sprite : white_);
      // Runs of one kind of widget, in the batch's own order (later ones blend over earlier).
      constexpr std::size_t kQuad = 6;
      // Splits a batch into runs of quads that use the same shader. Two glyphs and a plain
      // rectangle give one draw of 12 vertices and one of 6.
      for (std::size_t first = batch.first; first < batch.first + batch.count;) {
        const UiVariant variant = VariantOf(uiFrame_.vertices[first]);
        std::size_t end = first + kQuad;
        while (end < batch.first + batch.count && VariantOf(uiFrame_.vertices[end]) == variant)
          end += kQuad;
        // Keeps the run inside its batch.
        end = std::min(end, batch.first + batch.count);
        if (uiPrograms_[variant] != current) {
          current = uiPrograms_[variant];
          glUseProgram(current);
        }
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(first), static_cast<GLsizei>(end - first));
        ++stats_.drawCalls;
        first = end;
      }
    }
    // The rest of the renderer expects unit 0 to be the active one.
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_BLEND);
  }

  // --- The reduced 3-D view -------------------------------------------------------------

  // Makes (or resizes) the picture a reduced view is drawn into; false when it cannot be had,
  // and the view is then drawn at full size (said once for each size tried).
  bool PrepareReducedView() {
    // Rounded to the nearest pixel and never below 1: at half scale a width of 1281 becomes 641.
    const int w = std::max(1, static_cast<int>(std::lround(width_ * look_.viewScale)));
    const int h = std::max(1, static_cast<int>(std::lround(height_ * look_.viewScale)));
    const bool resized =
        reducedView_.fbo == 0 || w != reducedView_.width || h != reducedView_.height;
    // A failed attempt still records its size and framebuffer, so it is tried and reported again
    // only after the size has changed.
    if (resized && !reducedView_.Make(w, h, true))
      Log::Warning("Drawing: the reduced 3-D view cannot be set up; it is drawn at full size");
    // Also right when nothing was made this time, as it still tells how the last attempt ended.
    return reducedView_.complete;
  }

  // Covers the whole of `target` with the reduced view, filtered.
  void StretchReducedView(GLuint target) {
    // Draws one large triangle over the target with the reduced picture as its texture. Depth,
    // culling and blending are switched off, since each pixel of the screen is simply replaced.
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, width_, height_);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    // Left closed afterwards; Draw opens it again before it clears the next frame.
    glDepthMask(GL_FALSE);
    glUseProgram(stretchProgram_);
    glUniform1i(glGetUniformLocation(stretchProgram_, "uView"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, reducedView_.color);
    // Set on each call and not when the picture is made: two quality levels can share a size and
    // differ only in the filter.
    const GLint filter = look_.smoothStretch ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats_.drawCalls;
  }

  // --- Textures ---------------------------------------------------------------------------

  GLuint MakeTexture(int width, int height, const std::uint8_t* rgba) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // The minifying filter below reads between mipmap levels, so they have to exist.
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // Counts the full-size image only, without its mipmaps.
    stats_.uploadedBytes += static_cast<std::size_t>(width) * height * 4;
    return texture;
  }

  // A texture or sprite by content name: "blob_shadow" reads textures/blob_shadow.png, a name
  // with an extension reads that file under the content folder. 0 (and one log line) when it
  // cannot be read.
  GLuint TextureFor(const std::string& name) {
    // A name that failed is found here as well, with the value 0, so each bad texture is read and
    // reported once.
    if (auto it = textures_.find(name); it != textures_.end()) return it->second;
    GLuint texture = 0;
    // Only the path is put together here; the file is not opened before both checks below have
    // passed.
    const std::filesystem::path file = std::filesystem::path(name).has_extension()
                                           ? content_ / name
                                           : content_ / "textures" / (name + ".png");
    if (!IsSafeContentName(name)) {
      Log::Warning("Drawing: texture \"" + name + "\" is not a content name; drawn plain");
    } else if (!IsInsideContent(content_, file)) {
      Log::Warning("Drawing: texture \"" + name +
                   "\" is a link that leads out of the content folder; drawn plain");
    } else if (auto image = LoadImageFile(file, "texture \"" + name + "\""); image) {
      texture = MakeTexture(image->width, image->height, image->rgba.data());
    } else {
      Log::Warning("Drawing: " + image.error().message + "; drawn plain");
    }
    textures_[name] = texture;
    return texture;
  }

  // --- Upkeep -----------------------------------------------------------------------------

  void SweepCaches() {
    // Runs on every 120th frame, with the marks gathered since the last pass. An entry that no
    // frame has touched in that time is dropped; the others have their mark cleared and must earn
    // it again.
    if (++frame_ % 120 != 0) return;
    // Forget what was destroyed: entries not seen for a while.
    for (auto it = resolved_.begin(); it != resolved_.end();) {
      // erase returns the next entry, and the other branch moves on by itself, so the loop has no
      // step of its own.
      if (!it->second.seen)
        it = resolved_.erase(it);
      else
        (it++)->second.seen = false;
    }
    for (auto it = trails_.begin(); it != trails_.end();) {
      if (!it->second.seen) {
        // The buffers must be freed while the entry still holds their names.
        FreeTrail(it->second);
        it = trails_.erase(it);
      } else {
        (it++)->second.seen = false;
      }
    }
  }

  // Needs the context to be current. Zeroing the names makes a second call harmless.
  static void Free(GpuMesh& mesh) {
    glDeleteVertexArrays(1, &mesh.vao);
    const GLuint buffers[] = {mesh.vbo, mesh.ebo};
    glDeleteBuffers(2, buffers);
    mesh.vao = mesh.vbo = mesh.ebo = 0;
  }

  // A trail can be in the cache without buffers, so each name is tested.
  static void FreeTrail(TrailBuffer& trail) {
    if (trail.vao != 0) glDeleteVertexArrays(1, &trail.vao);
    if (trail.vbo != 0) glDeleteBuffers(1, &trail.vbo);
    trail.vao = trail.vbo = 0;
  }

  // glUniform writes to the program in use, so this program must already be bound. GLM stores a
  // matrix by columns as OpenGL expects, hence no transposing. The same holds for the two vector
  // setters below.
  static void SetMatrix(GLuint program, const char* name, const Mat4& matrix) {
    glUniformMatrix4fv(glGetUniformLocation(program, name), 1, GL_FALSE, &matrix[0][0]);
  }
  static void SetVec3(GLuint program, const char* name, const Vec3& value) {
    glUniform3f(glGetUniformLocation(program, name), value.x, value.y, value.z);
  }
  static void SetVec4(GLuint program, const char* name, const Vec4& value) {
    glUniform4f(glGetUniformLocation(program, name), value.x, value.y, value.z, value.w);
  }

  // Sizes and centres are kept as arrays because those have an ordering, which the map needs and
  // GLM's vectors lack.
  struct ShapeKey {
    std::string shape;
    std::array<float, 3> size;
    std::array<float, 3> center;
    auto operator<=>(const ShapeKey&) const = default;
  };

  // Owned from construction on; the destructor deletes the context and then the window.
  SDL_Window* window_;
  SDL_GLContext context_;
  bool offscreen_;
  bool fullscreen_;
  // In pixels. All viewports and the widgets' layout are derived from this size.
  int width_;
  int height_;
  // Must be declared before models_, which is made from it; members are set up in the order of
  // declaration.
  std::filesystem::path content_;
  ModelLibrary models_;
  std::string description_;
  RenderStats stats_;
  // Counts finished draws, so that SweepCaches runs on every 120th.
  long long frame_ = 0;

  std::array<GLuint, 4> meshPrograms_{};  // by MeshVariant
  GLuint meshProgram_ = 0;                // the variant in use
  GLuint skyProgram_ = 0, particleProgram_ = 0, stretchProgram_ = 0;
  std::array<GLuint, kUiVariants> uiPrograms_{};
  GLuint emptyVao_ = 0, instanceVbo_ = 0;
  GLuint uiVao_ = 0, uiVbo_ = 0;
  GLuint particleVao_ = 0, particleVbo_ = 0;
  GLuint white_ = 0, atlas_ = 0;
  RenderTarget picture_;      // the off-screen picture, when there is no window to show
  RenderTarget reducedView_;  // the 3-D view at a quality level's reduced size
  // The look of the current frame, set at the start of each Draw.
  QualityLook look_ = kQualityLooks[Engine::kQualityLevels - 1];
  // A value meaning that nothing has been uploaded yet, so the first interface drawn sends the
  // atlas.
  std::uint32_t atlasVersion_ = ~0u;

  // Declared before ui_, which keeps a plain pointer to it, so the font is destroyed after the
  // builder.
  std::unique_ptr<Font> font_;
  std::unique_ptr<UiBuilder> ui_;
  UiFrame uiFrame_;
  Vec4 veil_{0.0f};  // a page's dimming, mixed into the views (alpha 0: none)
  // A copy of the vertices now in the widget buffer, against which the next frame is compared.
  std::vector<UiVertex> uploadedUi_;

  // These lists hold plain pointers and are good for one Draw only; an object may be destroyed
  // between two frames.
  std::vector<Scene*> scenes_;
  std::vector<Camera*> cameras_;
  std::vector<MeshRenderer*> renderers_;
  std::vector<TrailRenderer*> trailList_;
  std::vector<ParticleSystem*> particles_;
  Environment defaultEnvironment_;
  const Environment* environment_ = &defaultEnvironment_;

  // By KeyOf a renderer's handle; swept by SweepCaches.
  std::unordered_map<std::uint64_t, Resolved> resolved_;
  std::map<ShapeKey, std::shared_ptr<const MeshData>> shapes_;
  std::shared_ptr<const MeshData> standIn_;
  // By address, which keep_ makes sure stays in use by the same mesh.
  std::unordered_map<const MeshData*, GpuMesh> meshes_;
  std::vector<std::shared_ptr<const MeshData>> keep_;  // what meshes_ points at stays alive
  int nextMeshId_ = 1;

  // This frame's snapshot and the one the batches were built from; while they are equal nothing is
  // rebuilt.
  std::vector<StaticEntry> staticNow_;
  std::vector<StaticEntry> staticBuilt_;
  std::vector<StaticBatch> staticBatches_;
  std::vector<std::pair<float, std::size_t>> order_;

  // One section of one moving renderer before grouping. The mesh id is copied in so that the sort
  // does not have to follow the pointer.
  struct Item {
    int meshId;
    std::size_t section;
    MaterialKey material;
    const GpuMesh* mesh;
    Instance instance;
  };
  std::vector<Item> items_;
  std::vector<DrawGroup> groups_;
  std::vector<Instance> instances_;
  // What the instance buffer holds now, for the comparison in UpdateDynamic.
  std::vector<Instance> uploadedInstances_;

  std::unordered_map<std::uint64_t, TrailBuffer> trails_;
  // This and the two lists below are working space, kept as members so that their memory is reused
  // between frames.
  std::vector<MeshVertex> trailVertices_;
  std::vector<ParticleInstance> particleInstances_;
  std::vector<ParticleLook::Particle> puffs_;

  // The value 0 marks a texture that could not be read.
  std::unordered_map<std::string, GLuint> textures_;
};

}  // namespace

// Opens the window and the context and starts the renderer. Until the renderer exists, each
// failure has to undo the earlier steps itself; afterwards its destructor does.
Result<std::unique_ptr<WindowRenderer>> CreateWindowRenderer(
    const WindowOptions& options, const std::filesystem::path& contentRoot) {
  // Checked before SDL is started, so there is nothing to undo.
  if (options.width <= 0 || options.height <= 0 || options.width > 16384 || options.height > 16384)
    return Error{"the picture size " + std::to_string(options.width) + "x" +
                 std::to_string(options.height) + " is not usable"};
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    return Error{std::string("no display: ") + SDL_GetError()};
#ifdef __EMSCRIPTEN__
  const bool gles = true;
#else
  const bool gles = options.gles;
#endif
  // SDL reads these attributes when the window and the context are created, so they must be set
  // before either.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, gles ? 0 : 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                      gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  Uint32 flags = SDL_WINDOW_OPENGL;
  if (options.offscreen)
    flags |= SDL_WINDOW_HIDDEN;
  else
    flags |= SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
             (options.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  // An off-screen picture draws into its own buffer; the hidden window only holds the context.
  const int windowWidth = options.offscreen ? 64 : options.width;
  const int windowHeight = options.offscreen ? 64 : options.height;
  SDL_Window* window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, windowWidth, windowHeight, flags);
  if (window == nullptr) {
    // The message is copied first, because the clean-up calls may replace SDL's stored error.
    const std::string why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return Error{"cannot open a window: " + why};
  }
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (context == nullptr) {
    const std::string why = SDL_GetError();
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return Error{std::string(gles ? "no OpenGL ES 3.0 context: " : "no OpenGL 3.3 core context: ") +
                 why};
  }
  // The version questions below, and every OpenGL call in Init, are answered by the current
  // context.
  SDL_GL_MakeCurrent(window, context);
#ifndef __EMSCRIPTEN__
  // A driver may hand out another context than the one asked for. epoxy gives the version as major
  // times ten plus minor, so 3.3 is 33.
  if (gles ? epoxy_is_desktop_gl() || epoxy_gl_version() < 30 : epoxy_gl_version() < 33) {
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return Error{gles ? "the context is not OpenGL ES 3.0"
                      : "the OpenGL context is older than 3.3"};
  }
#endif
  // Must be set before Init, whose shaders are written out according to it.
  esContext = gles;
  if (!options.offscreen) SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
  // From here on the renderer owns the window and the context, so nothing below may destroy them.
  auto renderer = std::make_unique<GlRenderer>(window, context, options, contentRoot);
  // Returning here destroys the half-started renderer, and with it the context and the window.
  if (Status started = renderer->Init(); !started) return started.error();
  return std::unique_ptr<WindowRenderer>(std::move(renderer));
}

}  // namespace pitlane::platform
