#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/ui/ui.h"

namespace pitlane::platform {

class Font;
class Scene;

// One corner of a widget triangle, in screen pixels (origin bottom-left).
struct UiVertex {
  Vec2 position{0.0f};
  Vec2 uv{0.0f};  // font atlas texels for glyphs, 0..1 for sprites
  std::array<std::uint8_t, 4> color{255, 255, 255, 255};
  std::array<std::uint8_t, 4> border{0, 0, 0, 0};
  Vec2 local{0.0f};     // pixels from the shape's centre
  Vec2 halfSize{0.0f};  // the shape's half size, pixels
  float radius = 0.0f;  // corner radius (shapes), edge shift (glyphs)
  float borderWidth = 0.0f;
  float kind = 0.0f;  // kShape, kGlyph or kSprite
  float pad = 0.0f;
};

inline constexpr float kUiShape = 0.0f;
inline constexpr float kUiGlyph = 1.0f;
inline constexpr float kUiSprite = 2.0f;

// A run of triangles drawn with one sprite (empty: none).
struct UiBatch {
  std::size_t first = 0;
  std::size_t count = 0;
  std::string sprite;
};

struct UiFrame {
  std::vector<UiVertex> vertices;
  std::vector<UiBatch> batches;
  void Clear() {
    vertices.clear();
    batches.clear();
  }
};

// Turns the canvases of the loaded scenes into triangles: canvases by sorting order (then scene
// and creation order), inside each canvas in hierarchy order, children over their parent.
// Inactive objects and page groups at alpha 0 are skipped; each page group's alpha multiplies
// what lies below it; controls take the colour of their state. A widget is drawn turned by its
// object's rotation and stretched by its scale about its pivot, and its children with it.
class UiBuilder {
 public:
  explicit UiBuilder(Font* font) : font_(font) {}

  void Build(const std::vector<Scene*>& scenes, int screenWidth, int screenHeight, UiFrame& out);

 private:
  // How a widget's own turn and scale (and its parents') move its pixels: p' = axes * p + offset.
  struct Placement {
    glm::mat2 axes{1.0f};
    Vec2 offset{0.0f};
    bool identity = true;
    Vec2 Apply(Vec2 p) const { return axes * p + offset; }
  };
  struct Context {
    UiFrame* out;
    Vec2 scale;  // canvas units to pixels
    const GameObject* canvasObject;
    Placement placement;  // in pixels
  };
  // The placement of a widget drawn in `rect` (canvas units), inside its parent's.
  static Placement PlacementOf(const GameObject& object, const ScreenRect& rect,
                               const Context& context);
  void Walk(const GameObject& object, const ScreenRect& parentRect, float alpha, Context& context);
  void AddRect(Context& context, const ScreenRect& rect, const Color& color, float radius,
               float borderWidth, const Color& borderColor, const std::string& sprite);
  // The same under a turn or a scale.
  void AddPlacedRect(Context& context, Vec2 min, Vec2 max, const Color& color, float radius,
                     float borderWidth, const Color& borderColor, const std::string& sprite);
  void AddText(Context& context, const Text& text, const ScreenRect& rect, float alpha);
  // Glyph quads: in `override`'s colour (a shadow) or their own, their edge widened by
  // `edgeShift` (distance-field units); with `edge`, the widened part drawn in that colour
  // under the letters, in the same pass.
  void AddGlyphs(Context& context, const std::vector<struct PlacedGlyph>& glyphs, float alpha,
                 const Color* override, float edgeShift, Vec2 offset, const Color* edge);
  void Push(Context& context, const std::string& sprite, const std::array<UiVertex, 4>& quad);

  Font* font_;
};

}  // namespace pitlane::platform
