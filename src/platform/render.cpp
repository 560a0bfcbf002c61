/*
 * Gives the drawing components their named fields and works out the data a renderer reads from
 * them. Trails keep state: Record, AddPoint and Clear change one list of points, oldest first, and
 * raise the version number when they do. Puffs keep none: ParticlesAt works them out afresh from
 * the play time it is handed. ViewFor turns a camera and a screen size into a pixel viewport and
 * matrices, and WritePng encodes a picture and passes the bytes on to be written.
 */
#include "platform/render.h"

#include <algorithm>
#include <cmath>

#include <stb_image_write.h>

#include "platform/output_file.h"
#include "platform/render_view.h"

namespace pitlane::platform {

void MeshRenderer::Fields(FieldVisitor& v) {
  v("mesh", mesh);
  v("part", part);
  v("shape", shape);
  v("size", size);
  v("center", center);
  v("vertices", vertices);
  v("triangles", triangles);
  v("color", color);
  v("texture", texture);
  v("unlit", unlit);
  v("transparent", transparent);
  v("specular", specular);
  v("isStatic", isStatic);
}

void Environment::Fields(FieldVisitor& v) {
  v("skyTopColor", skyTopColor);
  v("skyHorizonColor", skyHorizonColor);
  v("groundColor", groundColor);
  v("sunDirection", sunDirection);
  v("sunColor", sunColor);
  v("ambientSkyColor", ambientSkyColor);
  v("ambientGroundColor", ambientGroundColor);
  v("fogStart", fogStart);
  v("fogEnd", fogEnd);
}

// --- TrailRenderer --------------------------------------------------------------------------

void TrailRenderer::Fields(FieldVisitor& v) {
  v("width", width);
  v("color", color);
  v("time", time);
  v("minVertexDistance", minVertexDistance);
  v("lift", lift);
  v("maxPoints", maxPoints);
  v("emitting", emitting);
}

void TrailRenderer::Methods(MethodVisitor& m) {
  m("Clear", &TrailRenderer::Clear);
}

void TrailRenderer::Awake() {
  // One slot beyond the limit, because Record appends before it trims: with maxPoints 1000 the
  // list briefly holds 1001. Values below 2 count as 2, as in AddPoint and Record.
  points_.reserve(static_cast<std::size_t>(std::max(maxPoints, 2)) + 1);
}

void TrailRenderer::AddPoint(const Vec3& position, double now) {
  if (!IsFinite(position)) return;
  const auto limit = static_cast<std::size_t>(std::max(maxPoints, 2));
  // The oldest point goes before the new one comes, so a full list keeps its size and stays in the
  // room reserved by Awake unless maxPoints was raised since.
  if (points_.size() >= limit) points_.erase(points_.begin());
  points_.push_back({position, now});
  ++version_;
}

void TrailRenderer::Record(double now) {
  bool changed = false;
  if (time > 0.0f) {
    // Points are stored oldest first, so everything before the first living one has faded. A point
    // exactly `time` old is gone: with time 2 and now 10, one born at 8 is dropped and one born at
    // 8.5 stays. This runs with emitting off too, so a finished trail still fades.
    const auto alive = std::find_if(points_.begin(), points_.end(), [&](const Point& point) {
      return now - point.born < static_cast<double>(time);
    });
    if (alive != points_.begin()) {
      points_.erase(points_.begin(), alive);
      changed = true;
    }
  }
  if (emitting && isActiveAndEnabled()) {
    const Vec3 here = transform().position();
    const float step = std::max(minVertexDistance, 0.0f);
    if (IsFinite(here) &&
        (points_.empty() || glm::distance(points_.back().position, here) >= step)) {
      points_.push_back({here, now});
      changed = true;
    }
    const auto limit = static_cast<std::size_t>(std::max(maxPoints, 2));
    if (points_.size() > limit) {
      points_.erase(points_.begin(),
                    points_.begin() + static_cast<std::ptrdiff_t>(points_.size() - limit));
      changed = true;
    }
  }
  if (changed) ++version_;
}

void TrailRenderer::Clear() {
  if (points_.empty()) return;
  points_.clear();
  ++version_;
}

// --- ParticleLook ---------------------------------------------------------------------------

void ParticleLook::Fields(FieldVisitor& v) {
  v("startLifetime", startLifetime);
  v("startSpeed", startSpeed);
  v("startSize", startSize);
  v("endSize", endSize);
  v("startColor", startColor);
  v("endColor", endColor);
  v("gravity", gravity);
  v("rateOverTime", rateOverTime);
  v("burstCount", burstCount);
  v("spreadAngle", spreadAngle);
  v("shapeRadius", shapeRadius);
  v("maxParticles", maxParticles);
  v("seed", seed);
}

namespace {

// A number in 0..1 that depends only on its inputs.
float Scatter(int seed, int particle, int channel) {
  std::uint32_t h = static_cast<std::uint32_t>(seed) * 0x9E3779B1u;
  h ^= static_cast<std::uint32_t>(particle) * 0x85EBCA77u + static_cast<std::uint32_t>(channel);
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  // The top 24 bits fit a float exactly, so the largest result is 16777215/16777216 and 1 itself
  // is never returned.
  return static_cast<float>(h >> 8) / static_cast<float>(1u << 24);
}

}  // namespace

void ParticleLook::ParticlesAt(float time, float duration, const Vec3& origin, const Vec3& up,
                               std::vector<Particle>& out) const {
  out.clear();
  if (!(time >= 0.0f) || !(startLifetime > 0.0f)) return;
  const Vec3 axis = SafeNormalize(up) == Vec3(0.0f) ? kUp : SafeNormalize(up);
  const Vec3 side = std::abs(axis.y) < 0.9f ? SafeNormalize(glm::cross(axis, kUp))
                                            : SafeNormalize(glm::cross(axis, kRight));
  const Vec3 other = glm::cross(axis, side);
  const float cone = glm::radians(std::clamp(spreadAngle, 0.0f, 180.0f));
  const float rate = std::max(rateOverTime, 0.0f);
  // Births end with the run but ages are still taken from `time`, so puffs born late live out
  // their lifetime after `duration`.
  const float emitting = duration > 0.0f ? std::min(time, duration) : time;
  const int bursts = std::max(burstCount, 0);
  // Puffs ever born, dead ones included: 5 in the burst, a rate of 10 and 1.25 seconds give 5 + 12
  // = 17.
  const int total = bursts + static_cast<int>(std::floor(emitting * rate));
  const int limit = std::max(maxParticles, 0);
  // k is a puff's lasting number and feeds Scatter, so dead puffs are skipped, not renumbered. The
  // limit counts living puffs from the oldest on, so when it is reached the newest are left out.
  for (int k = 0; k < total && static_cast<int>(out.size()) < limit; ++k) {
    // The first steady puff comes one interval in, at 0.1 s for a rate of 10. A rate of 0 never
    // divides here, because then total equals bursts.
    const float born = k < bursts ? 0.0f : static_cast<float>(k - bursts + 1) / rate;
    const float age = time - born;
    if (age < 0.0f || age >= startLifetime) continue;
    // Drawing the cosine evenly, not the angle, spreads directions evenly over the cone's cap
    // instead of crowding them at the axis. With a 90 degree spread a draw of 0.5 gives a cosine
    // of 0.5, which is 60 degrees.
    const float cosTheta = 1.0f - Scatter(seed, k, 0) * (1.0f - std::cos(cone));
    const float sinTheta = std::sqrt(std::max(0.0f, 1.0f - cosTheta * cosTheta));
    const float phi = Scatter(seed, k, 1) * 6.2831853f;
    const Vec3 direction =
        axis * cosTheta + (side * std::cos(phi) + other * std::sin(phi)) * sinTheta;
    // The square root evens out the disc by area: a draw of 0.25 already lands at half the radius,
    // which encloses a quarter of the area.
    const float r = shapeRadius * std::sqrt(Scatter(seed, k, 2));
    const float a = Scatter(seed, k, 3) * 6.2831853f;
    const float f = age / startLifetime;
    Particle particle;
    particle.position = origin + (side * std::cos(a) + other * std::sin(a)) * r +
                        direction * (startSpeed * age) - kUp * (0.5f * gravity * age * age);
    particle.size = startSize + (endSize - startSize) * f;
    particle.color = startColor + (endColor - startColor) * f;
    out.push_back(particle);
  }
}

// --- Widget looks ---------------------------------------------------------------------------

void RoundedRect::Fields(FieldVisitor& v) {
  v("radius", radius);
  v("borderWidth", borderWidth);
  v("borderColor", borderColor);
}

void Outline::Fields(FieldVisitor& v) {
  v("effectColor", effectColor);
  v("effectDistance", effectDistance);
  v("shadowDistance", shadowDistance);
}

void SelectableColors::Fields(FieldVisitor& v) {
  v("normalColor", normalColor);
  v("highlightedColor", highlightedColor);
  v("pressedColor", pressedColor);
  v("selectedColor", selectedColor);
  v("disabledColor", disabledColor);
  v("selectedRingColor", selectedRingColor);
  v("ringWidth", ringWidth);
}

// --- Pictures and views ---------------------------------------------------------------------

Color Picture::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return Color(0.0f, 0.0f, 0.0f, 1.0f);
  const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 4;
  return Color(rgba[at] / 255.0f, rgba[at + 1] / 255.0f, rgba[at + 2] / 255.0f,
               rgba[at + 3] / 255.0f);
}

Status WritePng(const Picture& picture, const std::filesystem::path& file) {
  if (picture.width <= 0 || picture.height <= 0)
    return Error{"screenshot " + file.string() + ": there is no picture to write"};
  // Encoded in memory first: the library's own file writing checks neither its writes nor the
  // close, so a full disk would leave an empty picture reported as written.
  std::vector<std::uint8_t> png;
  const auto append = [](void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* begin = static_cast<const std::uint8_t*>(data);
    bytes->insert(bytes->end(), begin, begin + size);
  };
  if (stbi_write_png_to_func(append, &png, picture.width, picture.height, 4, picture.rgba.data(),
                             picture.width * 4) == 0)
    return Error{"screenshot " + file.string() + ": the picture cannot be encoded"};
  return WriteWholeFile(file, png, "screenshot");
}

ViewSetup ViewFor(const Camera& camera, int screenWidth, int screenHeight) {
  ViewSetup view;
  const float w = static_cast<float>(screenWidth);
  const float h = static_cast<float>(screenHeight);
  const Vec4 rect = camera.rect;
  const float rectWidth = rect.z * w;
  const float rectHeight = rect.w * h;
  const Vec4 visible = camera.VisibleRect();
  // Edges are rounded, not sizes, so views that share an edge meet without gap or overlap: on 1281
  // pixels two halves get 641 and 640.
  const int x0 = static_cast<int>(std::lround(visible.x * w));
  const int y0 = static_cast<int>(std::lround(visible.y * h));
  const int x1 = static_cast<int>(std::lround((visible.x + visible.z) * w));
  const int y1 = static_cast<int>(std::lround((visible.y + visible.w) * h));
  view.viewport = {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
  view.scissor = view.viewport;
  view.visible =
      view.viewport[2] > 0 && view.viewport[3] > 0 && rectWidth > 0.0f && rectHeight > 0.0f;
  // The matrices are not worked out for a hidden view, so read them only when visible is true; the
  // aspect below could also divide by a zero height.
  if (!view.visible) return view;
  const float nearPlane = std::max(camera.nearClipPlane, 1e-4f);
  const float farPlane = std::max(camera.farClipPlane, nearPlane * 2.0f);
  // The projection of the whole rectangle (its aspect and scale), cut down to the part on the
  // screen around the line of sight: a rectangle half off the screen shows the middle band of
  // its picture, so the followed car stays in view.
  const Mat4 whole =
      glm::perspectiveLH_NO(glm::radians(std::clamp(camera.fieldOfView, 1.0f, 179.0f)),
                            rectWidth / rectHeight, nearPlane, farPlane);
  // For a full-width rectangle starting at 0.5 on a 1280 pixel screen, 1280 / 640 doubles clip x,
  // so the middle half of the picture fills the viewport. Depth keeps its scale of 1.
  const Vec3 band(rectWidth / static_cast<float>(view.viewport[2]),
                  rectHeight / static_cast<float>(view.viewport[3]), 1.0f);
  view.projection = glm::scale(Mat4(1.0f), band) * whole;
  const Transform& placement = camera.transform();
  view.position = placement.position();
  const Vec3 forward = placement.forward();
  const Vec3 up = placement.up();
  view.view = glm::lookAtLH(view.position, view.position + forward, up);
  view.viewProjection = view.projection * view.view;
  return view;
}

}  // namespace pitlane::platform
