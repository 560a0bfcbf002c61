/*
 * Turns the enabled canvases of a list of scenes into one flat list of screen-pixel triangles,
 * grouped into batches by sprite, in the order they must be blended. Build collects and sorts the
 * canvases, and Walk then goes down each hierarchy, resolving every object's rectangle, opacity
 * and placement before it adds the object's shapes and text and visits its children. AddRect,
 * AddPlacedRect and AddGlyphs convert canvas units to pixels and hand four corners at a time to
 * Push, which writes them as six vertices. The Context is shared by the whole walk of one canvas;
 * its placement is changed on the way down and must be put back before Walk returns, or siblings
 * would inherit it.
 */
#include "platform/render/render_ui.h"

#include <algorithm>
#include <cmath>

#include "platform/core/scene.h"
#include "platform/render/render.h"
#include "platform/render/render_mesh.h"
#include "platform/render/render_text.h"

namespace pitlane::platform {
namespace {

// Finds the first component that is a T, or derives from it, and is enabled. Disabled matches are
// passed over rather than ending the search, and null means there is none. Asking for Selectable
// therefore also finds a Slider or a Toggle.
template <class T>
T* Enabled(const GameObject& object) {
  for (const auto& component : object.components())
    if (auto* match = dynamic_cast<T*>(component.get()); match != nullptr && match->enabled)
      return match;
  return nullptr;
}

// A tint above 1 can push a channel out of range: 0.8 times 1.5 is 1.2, which is cut back to 1.
Color Clamped(Color color) {
  return glm::clamp(color, Color(0.0f), Color(1.0f));
}

// The colour a control's state multiplies its graphic by.
Color StateTint(const Selectable& control, const SelectableColors* colors) {
  // Used by controls that have no SelectableColors of their own.
  static const SelectableColors kDefaults;
  const SelectableColors& c = colors != nullptr ? *colors : kDefaults;
  switch (control.visualState()) {
    case Selectable::VisualState::Normal:
      return c.normalColor;
    case Selectable::VisualState::Highlighted:
      return c.highlightedColor;
    case Selectable::VisualState::Pressed:
      return c.pressedColor;
    case Selectable::VisualState::Selected:
      return c.selectedColor;
    case Selectable::VisualState::Disabled:
      return c.disabledColor;
  }
  return c.normalColor;
}

// Distance-field units per bake pixel: the atlas changes by 128/padding per pixel, out of 255.
constexpr float kFieldPerPixel = (128.0f / Font::kPadding) / 255.0f;

}  // namespace

// The output is cleared first, so a UiFrame can be reused from frame to frame. A canvas nested in
// another is collected here as an entry of its own.
void UiBuilder::Build(const std::vector<Scene*>& scenes, int screenWidth, int screenHeight,
                      UiFrame& out) {
  out.Clear();
  struct Entry {
    Canvas* canvas;
    std::size_t order;
  };
  std::vector<Entry> canvases;
  std::size_t order = 0;
  for (Scene* scene : scenes)
    for (const auto& object : scene->objects()) {
      ++order;
      if (!object->activeInHierarchy() || object->markedForDestroy()) continue;
      if (Canvas* canvas = Enabled<Canvas>(*object)) canvases.push_back({canvas, order});
    }
  // The sort is stable, so canvases with equal sortingOrder keep the order they were collected in:
  // orders 1, 0, 1 come out as second, first, third.
  std::stable_sort(canvases.begin(), canvases.end(), [](const Entry& a, const Entry& b) {
    return a.canvas->sortingOrder < b.canvas->sortingOrder;
  });
  for (const Entry& entry : canvases) {
    const Canvas& canvas = *entry.canvas;
    const Vec2 size = canvas.size();
    // Written as a negated test so that a NaN size is skipped too; a zero size would divide by
    // zero in the scale below.
    if (!(size.x > 0.0f && size.y > 0.0f)) continue;
    // The scale is pixels per canvas unit: a 1920 pixel screen over a canvas 960 units wide gives
    // 2. The placement starts as the identity.
    Context context{
        &out,
        Vec2(static_cast<float>(screenWidth) / size.x, static_cast<float>(screenHeight) / size.y),
        &canvas.gameObject(),
        {}};
    Walk(canvas.gameObject(), canvas.rect(), 1.0f, context);
  }
}

// Draws one object, then its children with its rectangle as their parent's. The alpha is a copy
// and only shrinks on the way down, while context.placement is shared and must be restored on each
// way out after it has changed.
void UiBuilder::Walk(const GameObject& object, const ScreenRect& parentRect, float alpha,
                     Context& context) {
  if (!object.activeInHierarchy() || object.markedForDestroy()) return;
  // Build draws an enabled nested canvas as an entry of its own, so walking into it here would
  // draw it twice.
  if (&object != context.canvasObject && Enabled<Canvas>(object) != nullptr) return;
  for (const auto& component : object.components())
    if (const auto* group = dynamic_cast<const CanvasGroup*>(component.get());
        group != nullptr && group->enabled)
      alpha *= std::clamp(group->alpha, 0.0f, 1.0f);
  // At 0.002 the opacity is about half of one 8-bit step, and no child can be more opaque, so the
  // whole subtree is dropped.
  if (alpha <= 0.002f) return;
  const RectTransform* placement = object.GetComponent<RectTransform>();
  const ScreenRect rect = placement != nullptr && &object != context.canvasObject
                              ? placement->RectIn(parentRect)
                              : parentRect;
  // Kept so that the siblings visited after this object start from the parent's placement again.
  const Placement outer = context.placement;
  if (&object != context.canvasObject) context.placement = PlacementOf(object, rect, context);
  // Scaled to nothing on an axis: neither it nor its children show.
  if (!context.placement.identity && std::abs(glm::determinant(context.placement.axes)) < 1e-8f) {
    context.placement = outer;
    return;
  }
  const Selectable* control = Enabled<Selectable>(object);
  const SelectableColors* colors = object.GetComponent<SelectableColors>();
  const Color tint = control != nullptr ? StateTint(*control, colors) : Color(1.0f);
  const RoundedRect* rounded = Enabled<RoundedRect>(object);
  const float radius = rounded != nullptr ? rounded->radius : 0.0f;

  // The tint is applied and clamped before the group opacity, so a tint above 1 cannot undo a
  // page's fading. The border takes the opacity but not the tint.
  if (const Image* image = Enabled<Image>(object)) {
    Color color = Clamped(image->color * tint);
    color.a *= alpha;
    Color border = rounded != nullptr ? rounded->borderColor : Color(0.0f);
    border.a *= alpha;
    AddRect(context, rect, color, radius, rounded != nullptr ? rounded->borderWidth : 0.0f, border,
            image->sprite);
  }
  // A dynamic_cast of a null control gives null, so objects without a control fall through here
  // and at the toggle.
  if (const auto* slider = dynamic_cast<const Slider*>(control)) {
    // A track, its filled part and a round handle, drawn over the slider's own image.
    const float height = rect.size().y;
    // Three tenths of the height, but at least 4 units: a slider 40 high gets a track of 12, one
    // 10 high gets 4.
    const float trackHeight = std::max(4.0f, height * 0.3f);
    const float mid = rect.center().y;
    const float along = std::clamp(slider->normalizedValue(), 0.0f, 1.0f);
    const float handleX = rect.min.x + along * rect.size().x;
    Color track{0.1f, 0.12f, 0.16f, 0.85f * alpha};
    Color fill = Clamped(Color(1.0f, 0.78f, 0.1f, alpha) * tint);
    AddRect(context, {{rect.min.x, mid - trackHeight / 2}, {rect.max.x, mid + trackHeight / 2}},
            track, trackHeight / 2, 0.0f, Color(0.0f), {});
    // At value 0 this rectangle has no width and AddRect drops it.
    AddRect(context, {{rect.min.x, mid - trackHeight / 2}, {handleX, mid + trackHeight / 2}}, fill,
            trackHeight / 2, 0.0f, Color(0.0f), {});
    // Half the handle's side, also passed as the corner radius, which makes the square a circle:
    // height 40 gives 18, a circle 36 across. It is never thinner than the track.
    const float knob = std::max(height * 0.45f, trackHeight);
    AddRect(context, {{handleX - knob, mid - knob}, {handleX + knob, mid + knob}},
            Clamped(Color(1.0f, 1.0f, 1.0f, alpha) * tint), knob, 2.0f,
            Color(0.1f, 0.12f, 0.16f, alpha), {});
  }
  if (const auto* toggle = dynamic_cast<const Toggle*>(control)) {
    // A check box at the left of the toggle's rect.
    const float side = std::min(rect.size().y, rect.size().x);
    const ScreenRect box{{rect.min.x, rect.center().y - side / 2},
                         {rect.min.x + side, rect.center().y + side / 2}};
    AddRect(context, box, Clamped(Color(0.1f, 0.12f, 0.16f, 0.85f * alpha) * tint), side * 0.2f,
            2.0f, Color(1.0f, 1.0f, 1.0f, alpha), {});
    if (toggle->isOn()) {
      const float inset = side * 0.22f;
      AddRect(context, {box.min + inset, box.max - inset}, Color(1.0f, 0.78f, 0.1f, alpha),
              side * 0.12f, 0.0f, Color(0.0f), {});
    }
  }
  // The ring has a transparent fill and only a border, which grows inwards from the enlarged
  // rectangle. With ringWidth 3 the rectangle grows by 5, so the ring covers 5 to 2 units outside
  // the widget and leaves a gap of 2.
  if (control != nullptr && control->hasSelection() && control->ReceivesInput()) {
    static const SelectableColors kDefaults;
    const SelectableColors& c = colors != nullptr ? *colors : kDefaults;
    if (c.selectedRingColor.a > 0.0f && c.ringWidth > 0.0f) {
      Color ring = c.selectedRingColor;
      ring.a *= alpha;
      const float grow = c.ringWidth + 2.0f;
      AddRect(context, {rect.min - grow, rect.max + grow}, Color(0.0f), radius + grow, c.ringWidth,
              ring, {});
    }
  }
  if (const Text* text = Enabled<Text>(object)) AddText(context, *text, rect, alpha);

  for (const GameObject* child : object.transform().children()) Walk(*child, rect, alpha, context);
  context.placement = outer;
}

// Combines the object's own turn and scale with its parent's placement into one mapping of pixels.
UiBuilder::Placement UiBuilder::PlacementOf(const GameObject& object, const ScreenRect& rect,
                                            const Context& context) {
  const Transform& transform = object.transform();
  const Quat& turn = transform.localRotation();
  const Vec3& scale = transform.localScale();
  const Placement& outer = context.placement;
  // An object with no turn or scale of its own passes its parent's placement on unchanged, so the
  // identity flag survives and AddRect can take its upright path.
  if (turn == Quat(1.0f, 0.0f, 0.0f, 0.0f) && scale.x == 1.0f && scale.y == 1.0f) return outer;
  // The widget's own x and y axes as seen from the front: a turn about z spins it, a tilt about
  // x or y foreshortens it.
  const Vec3 right = turn * Vec3(scale.x, 0.0f, 0.0f);
  // Dropping z is what foreshortens: tilted 60 degrees about x, the up axis keeps half its length.
  const Vec3 up = turn * Vec3(0.0f, scale.y, 0.0f);
  const glm::mat2 own{Vec2(right), Vec2(up)};
  // About the pivot, worked out in pixels (canvas units scale alike on both axes, but not
  // necessarily by exactly the same float).
  const RectTransform* rectTransform = object.GetComponent<RectTransform>();
  const Vec2 pivotShare = rectTransform != nullptr ? rectTransform->pivot : Vec2(0.5f);
  const Vec2 pivot = (rect.min + pivotShare * rect.size()) * context.scale;
  const glm::mat2 toPixels(Vec2(context.scale.x, 0.0f), Vec2(0.0f, context.scale.y));
  const glm::mat2 fromPixels(Vec2(1.0f / context.scale.x, 0.0f),
                             Vec2(0.0f, 1.0f / context.scale.y));
  const glm::mat2 local = toPixels * own * fromPixels;
  Placement placed;
  placed.identity = false;
  placed.axes = outer.axes * local;
  // Chosen so that the pivot lands where the parent's placement alone would put it; everything
  // else turns and stretches around that point.
  placed.offset = outer.Apply(pivot - local * pivot);
  return placed;
}

// Emits one quad for a filled, bordered or sprite rectangle given in canvas units; empty ones are
// dropped.
void UiBuilder::AddRect(Context& context, const ScreenRect& rect, const Color& color, float radius,
                        float borderWidth, const Color& borderColor, const std::string& sprite) {
  // A transparent fill still passes when its border shows, which the selection ring relies on.
  if (color.a <= 0.0f && (borderWidth <= 0.0f || borderColor.a <= 0.0f)) return;
  const Vec2 min = rect.min * context.scale;
  const Vec2 max = rect.max * context.scale;
  if (!(max.x > min.x && max.y > min.y)) return;
  const float pixels = std::min(context.scale.x, context.scale.y);
  const Vec2 half = (max - min) * 0.5f;
  // No more than half the shorter side: a 100 by 20 pixel shape asked for radius 30 gets 10. A
  // larger radius would turn the shader's inner box inside out.
  const float r = std::clamp(radius * pixels, 0.0f, std::min(half.x, half.y));
  // A pixel of room around a rounded or bordered shape, so its edge can fade out smoothly.
  const float room = r > 0.0f || borderWidth > 0.0f ? 1.0f : 0.0f;
  const Vec2 grow(room);
  std::array<UiVertex, 4> quad;
  const Placement& placed = context.placement;
  if (!placed.identity) {
    // Radius and border go over in canvas units, because AddPlacedRect does its own scaling to
    // pixels.
    AddPlacedRect(context, min, max, color, radius, borderWidth, borderColor, sprite);
    return;
  }
  // Counter-clockwise from the bottom left; Push splits the quad along the diagonal from corner 0
  // to corner 2.
  const Vec2 corners[4] = {{min.x - grow.x, min.y - grow.y},
                           {max.x + grow.x, min.y - grow.y},
                           {max.x + grow.x, max.y + grow.y},
                           {min.x - grow.x, max.y + grow.y}};
  const Vec2 centre = (min + max) * 0.5f;
  for (int i = 0; i < 4; ++i) {
    UiVertex& v = quad[i];
    v.position = corners[i];
    // Sprites map their top row to the top of the rect; the grown edge samples just outside.
    const Vec2 t = (corners[i] - min) / (max - min);
    v.uv = Vec2(t.x, 1.0f - t.y);
    v.color = ColorBytes(color);
    v.border = ColorBytes(borderColor);
    // The offset from the centre is interpolated across the quad while halfSize stays that of the
    // ungrown shape, so the shader sees the extra pixel of room as lying outside the edge.
    v.local = corners[i] - centre;
    v.halfSize = half;
    v.radius = r;
    v.borderWidth = borderWidth * pixels;
    v.kind = sprite.empty() ? kUiShape : kUiSprite;
  }
  Push(context, sprite, quad);
}

void UiBuilder::AddPlacedRect(Context& context, Vec2 min, Vec2 max, const Color& color,
                              float radius, float borderWidth, const Color& borderColor,
                              const std::string& sprite) {
  const Placement& placed = context.placement;
  // The shape keeps its own frame for its rounded edge: its axes stretched by the scale, its
  // corners and border scaled alike.
  const Vec2 stretch(glm::length(placed.axes[0]), glm::length(placed.axes[1]));
  // Either axis shrunk to almost nothing would make the divisions below blow up.
  if (!(stretch.x > 1e-4f && stretch.y > 1e-4f)) return;
  const Vec2 alongX = placed.axes[0] / stretch.x;
  const Vec2 alongY = placed.axes[1] / stretch.y;
  const float pixels = std::min(context.scale.x, context.scale.y);
  const float shrink = std::min(stretch.x, stretch.y);
  const Vec2 half = (max - min) * 0.5f * stretch;
  const float r = std::clamp(radius * pixels * shrink, 0.0f, std::min(half.x, half.y));
  const float room = r > 0.0f || borderWidth > 0.0f ? 1.0f : 0.0f;
  const Vec2 centre = placed.Apply((min + max) * 0.5f);
  const Vec2 signs[4] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
  std::array<UiVertex, 4> quad;
  for (int i = 0; i < 4; ++i) {
    UiVertex& v = quad[i];
    const Vec2 local = signs[i] * (half + room);
    // The axes have unit length here and the stretch is already in half, so the pixel of room
    // stays one pixel whatever the scale.
    v.position = centre + alongX * local.x + alongY * local.y;
    const Vec2 t = (local + half) / (2.0f * half);
    v.uv = Vec2(t.x, 1.0f - t.y);
    v.color = ColorBytes(color);
    v.border = ColorBytes(borderColor);
    v.local = local;
    v.halfSize = half;
    v.radius = r;
    v.borderWidth = borderWidth * pixels * shrink;
    v.kind = sprite.empty() ? kUiShape : kUiSprite;
  }
  Push(context, sprite, quad);
}

// Lays the text out and adds its glyphs, with a shadow and an edge when an Outline is enabled.
// Without a font nothing is drawn.
void UiBuilder::AddText(Context& context, const Text& text, const ScreenRect& rect, float alpha) {
  if (font_ == nullptr || text.text.empty()) return;
  const std::vector<PlacedGlyph> glyphs =
      LayoutText(*font_, text.Runs(), static_cast<float>(text.fontSize), rect,
                 TextAlignment::FromName(text.alignment));
  if (glyphs.empty()) return;
  const float bakeScale = static_cast<float>(text.fontSize) / Font::kBakeSize;
  if (const Outline* outline = Enabled<Outline>(text.gameObject())) {
    const float bakePixels = outline->effectDistance / std::max(bakeScale, 1e-3f);
    // The shader puts the letter's edge at 0.5 minus this shift, so the cap of 0.45 keeps that
    // threshold above zero; at zero the whole glyph quad would fill.
    const float shift = std::min(bakePixels * kFieldPerPixel, 0.45f);
    // The shadow goes in first so that the letters blend over it; y points up, so a negative
    // offset moves it down.
    if (outline->shadowDistance > 0.0f)
      AddGlyphs(context, glyphs, alpha, &outline->effectColor, shift,
                Vec2(outline->shadowDistance, -outline->shadowDistance), nullptr);
    // The letters and their edge in one pass: the edge colour rides along as the border.
    AddGlyphs(context, glyphs, alpha, nullptr, shift, Vec2(0.0f), &outline->effectColor);
    return;
  }
  AddGlyphs(context, glyphs, alpha, nullptr, 0.0f, Vec2(0.0f), nullptr);
}

void UiBuilder::AddGlyphs(Context& context, const std::vector<PlacedGlyph>& glyphs, float alpha,
                          const Color* override, float edgeShift, Vec2 offset, const Color* edge) {
  Color edgeColor = edge != nullptr ? *edge : Color(0.0f);
  edgeColor.a *= alpha;
  for (const PlacedGlyph& glyph : glyphs) {
    Color color = override != nullptr ? *override : glyph.color;
    // A shadow fades with its letter: shadow alpha 0.5 under a letter of alpha 0.5 gives 0.25
    // before the group opacity.
    color.a *= alpha * (override != nullptr ? glyph.color.a : 1.0f);
    if (color.a <= 0.0f) continue;
    const Vec2 min = (glyph.quad.min + offset) * context.scale;
    const Vec2 max = (glyph.quad.max + offset) * context.scale;
    std::array<UiVertex, 4> quad;
    const Vec2 corners[4] = {{min.x, min.y}, {max.x, min.y}, {max.x, max.y}, {min.x, max.y}};
    // The lower corners take atlasMax.y, so v runs against the screen's upward y.
    const Vec2 uvs[4] = {{glyph.atlasMin.x, glyph.atlasMax.y},
                         {glyph.atlasMax.x, glyph.atlasMax.y},
                         {glyph.atlasMax.x, glyph.atlasMin.y},
                         {glyph.atlasMin.x, glyph.atlasMin.y}};
    for (int i = 0; i < 4; ++i) {
      quad[i].position =
          context.placement.identity ? corners[i] : context.placement.Apply(corners[i]);
      quad[i].uv = uvs[i];
      quad[i].color = ColorBytes(color);
      quad[i].radius = edgeShift;
      quad[i].border = ColorBytes(edgeColor);
      // An edge drawn with the letters marks itself; a shadow pass is all edge colour.
      quad[i].borderWidth = edge != nullptr ? 1.0f : 0.0f;
      quad[i].kind = kUiGlyph;
    }
    Push(context, {}, quad);
  }
}

// Compares only with the last batch, since joining an earlier one would change the blending order:
// plain, sprite, plain gives three batches.
void UiBuilder::Push(Context& context, const std::string& sprite,
                     const std::array<UiVertex, 4>& quad) {
  UiFrame& out = *context.out;
  if (out.batches.empty() || out.batches.back().sprite != sprite)
    out.batches.push_back({out.vertices.size(), 0, sprite});
  for (int index : {0, 1, 2, 0, 2, 3}) out.vertices.push_back(quad[index]);
  out.batches.back().count += 6;
}

}  // namespace pitlane::platform
