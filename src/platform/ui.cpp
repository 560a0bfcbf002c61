/*
 * Lays out, draws out as text runs, and drives a screen-space user interface: rectangles are
 * resolved from parent to child, and keys, pads and pointers are turned into focus, press and
 * value changes. Once per update the event system reads the input axes, moves the focus, handles
 * submit and then routes pointer events, in that order. It finds its targets by walking the scene
 * objects and calls the controls' virtual handlers, which change their own state first and then
 * run the authored calls and code listeners. Focus lives in the event system; a control keeps just
 * a flag that mirrors it, so focus changes must go through SetSelectedGameObject.
 */
#include "platform/ui.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/scene.h"

namespace pitlane::platform {
namespace {

// Walks the live component list, so the callback must not add or remove components on this object.
// The callers here just fold flags or alpha values out of CanvasGroup components.
template <class T, class Fn>
void ForEachEnabled(const GameObject& object, Fn&& fn) {
  for (const auto& component : object.components())
    if (auto* match = dynamic_cast<T*>(component.get()); match != nullptr && match->enabled)
      fn(*match);
}

// Takes the first match in component order and steps over disabled ones, so a disabled Canvas or
// Selectable counts here as if it were absent.
template <class T>
T* FirstEnabled(const GameObject& object) {
  for (const auto& component : object.components())
    if (auto* match = dynamic_cast<T*>(component.get()); match != nullptr && match->enabled)
      return match;
  return nullptr;
}

// Calls a change list, handing the control's new value to each call that has no authored
// argument and whose operation takes a value of that kind (a volume slider wired to
// "ChangeGlobalVolume", a toggle wired to "SetActive").
void InvokeWithValue(const PersistentCallList& calls, const CallArgument& value) {
  // Copied first: a call may rewire or destroy the control that owns this list.
  const std::vector<PersistentCall> snapshot = calls.calls;
  for (const PersistentCall& call : snapshot) {
    // The target is resolved when its turn comes, not when the list is copied, so an earlier call
    // in the same list can affect what a later one finds. A call without a target is skipped and
    // the rest still run.
    Object* target = call.target.GetObject();
    if (target == nullptr) continue;
    // The monostate alternative means that no argument was authored. An authored argument takes
    // precedence over the control's value, so a toggle can be wired to send a fixed false
    // whichever way it flips.
    const bool authored = !std::holds_alternative<std::monostate>(call.argument);
    // A GameObject is handled here because operations are looked up on components through
    // FindMethod. SetActive is the one name acted on; other names are passed over without a
    // warning, and an argument that is not a bool counts as false.
    if (auto* object = dynamic_cast<GameObject*>(target)) {
      const CallArgument& argument = authored ? call.argument : value;
      if (call.method == "SetActive")
        object->SetActive(std::holds_alternative<bool>(argument) && std::get<bool>(argument));
      continue;
    }
    auto* component = dynamic_cast<Component*>(target);
    if (component == nullptr) continue;
    const MethodInfo method = FindMethod(*component, call.method);
    if (!method.call) {
      Log::Warning("No operation \"" + call.method + "\" on " + std::string(component->TypeName()));
      continue;
    }
    // The kinds must match exactly, with no conversion: a slider's float goes to a Float operation
    // but not to a Bool one. On a mismatch the call still runs, with the argument it was authored
    // with.
    const bool takesValue =
        (method.argument == ArgumentKind::Bool && std::holds_alternative<bool>(value)) ||
        (method.argument == ArgumentKind::Float && std::holds_alternative<float>(value));
    method.call(*component, !authored && takesValue ? value : call.argument);
  }
}

// The search starts at the object itself, so a control placed directly on a canvas object finds
// that canvas. With nested canvases the nearest one is returned.
Canvas* CanvasAbove(const GameObject& object) {
  for (const GameObject* current = &object; current != nullptr;
       current = current->transform().parent())
    if (Canvas* canvas = current->GetComponent<Canvas>()) return canvas;
  return nullptr;
}

std::string Where(const Component& component) {
  const GameObject& object = component.gameObject();
  const std::string scene = object.scene() != nullptr ? object.scene()->name() : std::string();
  return "scene \"" + scene + "\", object \"" + object.Path() + "\"";
}

// --- Colour markup --------------------------------------------------------------------------

constexpr std::string_view kOpenPrefix = "<color=#";
// Both tags are matched with exact case, and a closing tag carries no colour, so pairing depends
// on order alone.
constexpr std::string_view kClose = "</color>";

// Reads two hex digits per channel. "FF8000" gives the bytes 255, 128, 0 and the preset 255, which
// is opaque orange; with eight digits the last pair replaces that alpha. On failure out is left as
// it was.
bool ParseHexColor(std::string_view hex, Color& out) {
  if (hex.size() != 6 && hex.size() != 8) return false;
  std::array<unsigned, 4> bytes = {0, 0, 0, 255};
  for (std::size_t i = 0; i * 2 < hex.size(); ++i) {
    const char* begin = hex.data() + i * 2;
    const auto [end, error] = std::from_chars(begin, begin + 2, bytes[i], 16);
    // from_chars stops at the first character that is not a digit, so "1G" would read as 1 without
    // an error. Checking that both characters were consumed rejects it.
    if (error != std::errc() || end != begin + 2) return false;
  }
  out = Color(bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f, bytes[3] / 255.0f);
  return true;
}

// A tag keeps its source text as well as its colour, so that a tag left without a partner can be
// shown as ordinary text. The view points into the parsed string, which must outlive the tokens.
struct MarkupToken {
  enum class Kind { Literal, Open, Close };
  Kind kind = Kind::Literal;
  std::string_view text;
  Color color{1.0f};
  bool matched = false;
};

// Splits the text in one pass without judging whether tags pair up. "a<color=#FF0000>b</color>"
// becomes Literal "a", Open, Literal "b", Close. Joined in order, the token texts give back the
// whole input.
std::vector<MarkupToken> Tokenize(std::string_view text) {
  std::vector<MarkupToken> tokens;
  std::size_t literalStart = 0;
  std::size_t i = 0;
  auto flushLiteral = [&](std::size_t end) {
    // Skips the empty stretch between two adjacent tags, so that no empty literals are produced.
    if (end > literalStart)
      tokens.push_back({MarkupToken::Kind::Literal, text.substr(literalStart, end - literalStart)});
  };
  while (i < text.size()) {
    if (text[i] != '<') {
      ++i;
      continue;
    }
    const std::string_view rest = text.substr(i);
    if (rest.starts_with(kClose)) {
      flushLiteral(i);
      tokens.push_back({MarkupToken::Kind::Close, rest.substr(0, kClose.size())});
      i += kClose.size();
      literalStart = i;
      continue;
    }
    if (rest.starts_with(kOpenPrefix)) {
      const std::size_t end = rest.find('>');
      Color color;
      // A tag with no '>' or with a bad colour falls through to the plain step below. Because
      // literalStart has not moved, its characters become part of the surrounding literal.
      if (end != std::string_view::npos &&
          ParseHexColor(rest.substr(kOpenPrefix.size(), end - kOpenPrefix.size()), color)) {
        flushLiteral(i);
        tokens.push_back({MarkupToken::Kind::Open, rest.substr(0, end + 1), color});
        i += end + 1;
        literalStart = i;
        continue;
      }
    }
    ++i;  // a '<' that starts no tag is text
  }
  flushLiteral(text.size());
  return tokens;
}

// Neighbouring pieces of equal colour are merged, so runs differ in colour from the one before,
// even where an unmatched tag was turned back into text.
void AppendRun(std::vector<TextRun>& runs, std::string_view text, const Color& color) {
  if (text.empty()) return;
  if (!runs.empty() && runs.back().color == color)
    runs.back().text += text;
  else
    runs.push_back({std::string(text), color});
}

// --- Navigation -----------------------------------------------------------------------------

struct ModeName {
  std::string_view name;
  NavigationMode mode;
};
// Mode and IsModeName both search this table with exact case. A new mode needs an entry and a
// larger array size here, a case in FindSelectable, and a mention in the warning in Awake.
constexpr std::array<ModeName, 5> kModeNames = {{{"None", NavigationMode::None},
                                                 {"Horizontal", NavigationMode::Horizontal},
                                                 {"Vertical", NavigationMode::Vertical},
                                                 {"Automatic", NavigationMode::Automatic},
                                                 {"Explicit", NavigationMode::Explicit}}};

// Up is positive y, in line with canvas space, where a larger y lies higher on the screen.
Vec2 DirectionVector(MoveDirection direction) {
  switch (direction) {
    case MoveDirection::Left:
      return {-1.0f, 0.0f};
    case MoveDirection::Up:
      return {0.0f, 1.0f};
    case MoveDirection::Right:
      return {1.0f, 0.0f};
    case MoveDirection::Down:
      return {0.0f, -1.0f};
  }
  return {0.0f, 0.0f};
}

bool IsHorizontal(MoveDirection direction) {
  return direction == MoveDirection::Left || direction == MoveDirection::Right;
}

// Half travel of an axis counts as a direction or a press.
constexpr float kPressThreshold = 0.5f;
// How many hidden controls a chain of explicit neighbours may pass over in one move.
constexpr int kMaxNavigationHops = 16;

}  // namespace

// --- RectTransform --------------------------------------------------------------------------

void RectTransform::Fields(FieldVisitor& v) {
  v("anchorMin", anchorMin);
  v("anchorMax", anchorMax);
  v("pivot", pivot);
  v("sizeDelta", sizeDelta);
  v("anchoredPosition", anchoredPosition);
}

// The size is the span between the anchors plus sizeDelta, and the pivot is placed at its own
// fraction of that span. In a parent from (0,0) to (1000,500), anchors (0.5,0.5), pivot (0,0.5),
// sizeDelta (200,50) and position (10,0) put the pivot at (510,250) and give a rect from (510,225)
// to (710,275).
ScreenRect RectTransform::RectIn(const ScreenRect& parent) const {
  const Vec2 parentSize = parent.size();
  const Vec2 anchorLow = parent.min + anchorMin * parentSize;
  const Vec2 anchorHigh = parent.min + anchorMax * parentSize;
  const Vec2 size = (anchorHigh - anchorLow) + sizeDelta;
  const Vec2 pivotPoint = anchorLow + (anchorHigh - anchorLow) * pivot + anchoredPosition;
  ScreenRect rect;
  rect.min = pivotPoint - size * pivot;
  rect.max = rect.min + size;
  return rect;
}

// Computed afresh on each call by recursing through the placed ancestors, so a change to a parent
// shows at once but deep trees cost more. A Canvas on the object itself overrides its own anchors.
ScreenRect RectTransform::rect() const {
  const GameObject& self = gameObject();
  if (const Canvas* canvas = self.GetComponent<Canvas>()) return canvas->rect();
  // Stands in as the parent when nothing above has a Canvas or a RectTransform.
  ScreenRect parent{{0.0f, 0.0f}, {Canvas::kDefaultWidth, Canvas::kDefaultHeight}};
  for (const GameObject* above = self.transform().parent(); above != nullptr;
       above = above->transform().parent()) {
    // Canvas is tested before RectTransform at each level. Objects with neither are passed over,
    // so a plain grouping object does not affect the layout of its children.
    if (const Canvas* canvas = above->GetComponent<Canvas>()) {
      parent = canvas->rect();
      break;
    }
    if (const RectTransform* placement = above->GetComponent<RectTransform>()) {
      parent = placement->rect();
      break;
    }
  }
  return RectIn(parent);
}

// --- Canvas, CanvasGroup --------------------------------------------------------------------

void Canvas::Fields(FieldVisitor& v) {
  v("referenceResolution", referenceResolution);
  v("sortingOrder", sortingOrder);
}

// Until a positive size has been set on both axes, the reference resolution stands in for the
// screen, which makes the scale 1 when that resolution is positive.
Vec2 Canvas::screenSize() const {
  return screenSize_.x > 0.0f && screenSize_.y > 0.0f ? screenSize_ : referenceResolution;
}

void Canvas::SetScreenSize(Vec2 pixels) {
  screenSize_ = pixels;
}

float Canvas::scaleFactor() const {
  const Vec2 screen = screenSize();
  // Written as a negated test so that NaN also ends up at scale 1. The result is therefore a
  // positive divisor for size and ScreenToCanvas.
  if (!(screen.x > 0.0f && screen.y > 0.0f && referenceResolution.x > 0.0f &&
        referenceResolution.y > 0.0f))
    return 1.0f;
  return std::min(screen.x / referenceResolution.x, screen.y / referenceResolution.y);
}

// At least the reference size on both axes, with the spare room on the looser one: the 1280x1024
// screen above gives 1920x1536 canvas units for a 1920x1080 reference.
Vec2 Canvas::size() const {
  const Vec2 screen = screenSize();
  if (!(screen.x > 0.0f && screen.y > 0.0f)) return referenceResolution;
  return screen / scaleFactor();
}

// Scales without an offset or a flip, so pixel positions must have the same origin and the same y
// direction as the canvas.
Vec2 Canvas::ScreenToCanvas(Vec2 pixels) const {
  return pixels / scaleFactor();
}

void CanvasGroup::Fields(FieldVisitor& v) {
  v("alpha", alpha);
  v("interactable", interactable);
  v("blocksRaycasts", blocksRaycasts);
}

// A single enabled group with interactable off, on the object or on any ancestor, is enough to
// refuse. A child group cannot switch interaction back on, and alpha plays no part.
bool GroupsAllowInteraction(const GameObject& object) {
  for (const GameObject* current = &object; current != nullptr;
       current = current->transform().parent()) {
    bool allowed = true;
    ForEachEnabled<CanvasGroup>(
        *current, [&](const CanvasGroup& group) { allowed = allowed && group.interactable; });
    if (!allowed) return false;
  }
  return true;
}

// Follows the same rule as GroupsAllowInteraction, but for being hit at all: a control refused
// there still hides what lies below it, while one refused here lets the pointer through.
bool GroupsBlockRaycasts(const GameObject& object) {
  for (const GameObject* current = &object; current != nullptr;
       current = current->transform().parent()) {
    bool blocks = true;
    ForEachEnabled<CanvasGroup>(
        *current, [&](const CanvasGroup& group) { blocks = blocks && group.blocksRaycasts; });
    if (!blocks) return false;
  }
  return true;
}

// Alphas multiply on the way up: a group at 0.5 inside another at 0.5 gives 0.25. Without groups
// the result is 1.
float GroupAlpha(const GameObject& object) {
  float alpha = 1.0f;
  for (const GameObject* current = &object; current != nullptr;
       current = current->transform().parent())
    ForEachEnabled<CanvasGroup>(*current, [&](const CanvasGroup& group) { alpha *= group.alpha; });
  return alpha;
}

// --- Text, Image ----------------------------------------------------------------------------

std::vector<TextRun> ParseColorMarkup(std::string_view text, Color baseColor) {
  // Pairing needs the whole token list first, since an opening tag takes effect only if a closing
  // tag follows later. For "<color=#FF0000>A<color=#00FF00>B</color>" the close pairs with the
  // green tag, so the result is "<color=#FF0000>A" in the base colour and then "B" in green.
  std::vector<MarkupToken> tokens = Tokenize(text);
  // A closing tag belongs to the nearest opening tag before it that is still unclosed.
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind == MarkupToken::Kind::Open) {
      open.push_back(i);
    } else if (tokens[i].kind == MarkupToken::Kind::Close && !open.empty()) {
      tokens[open.back()].matched = true;
      tokens[i].matched = true;
      open.pop_back();
    }
  }
  std::vector<TextRun> runs;
  // The base colour stays at the bottom. Each matched close comes after its own matched open, so
  // pop_back removes a pushed colour and back() is valid throughout.
  std::vector<Color> colors{baseColor};
  for (const MarkupToken& token : tokens) {
    if (token.kind == MarkupToken::Kind::Literal || !token.matched) {
      AppendRun(runs, token.text, colors.back());
    } else if (token.kind == MarkupToken::Kind::Open) {
      // The tag's colour replaces the outer one completely, alpha included: a six-digit tag inside
      // half-transparent text is drawn opaque.
      colors.push_back(token.color);
    } else {
      colors.pop_back();
    }
  }
  return runs;
}

void Text::Fields(FieldVisitor& v) {
  v("text", text);
  v("color", color);
  v("fontSize", fontSize);
  v("alignment", alignment);
  v("richText", richText);
  v("raycastTarget", raycastTarget);
}

void Text::Methods(MethodVisitor& m) {
  m("SetText", &Text::SetText);
}

// Empty text gives no runs in either mode. With richText off, tags are kept as visible characters.
std::vector<TextRun> Text::Runs() const {
  if (!richText) {
    if (text.empty()) return {};
    return {TextRun{text, color}};
  }
  return ParseColorMarkup(text, color);
}

// Built from the runs, so it drops just the tags that took effect; unpaired or malformed ones
// remain, as they do on screen.
std::string Text::PlainText() const {
  std::string plain;
  for (const TextRun& run : Runs()) plain += run.text;
  return plain;
}

void Image::Fields(FieldVisitor& v) {
  v("color", color);
  v("sprite", sprite);
  v("raycastTarget", raycastTarget);
}

// --- Navigation, Selectable -----------------------------------------------------------------

void Navigation::Fields(FieldVisitor& v) {
  v("mode", mode);
  v("selectOnUp", selectOnUp);
  v("selectOnDown", selectOnDown);
  v("selectOnLeft", selectOnLeft);
  v("selectOnRight", selectOnRight);
}

// An unknown name works as None, so such a control neither moves the focus by itself nor is picked
// as a neighbour by the automatic search.
NavigationMode Navigation::Mode() const {
  for (const ModeName& entry : kModeNames)
    if (entry.name == mode) return entry.mode;
  return NavigationMode::None;
}

bool Navigation::IsModeName(std::string_view name) {
  return std::any_of(kModeNames.begin(), kModeNames.end(),
                     [name](const ModeName& entry) { return entry.name == name; });
}

void Selectable::Fields(FieldVisitor& v) {
  v("interactable", interactable);
  v("navigation", navigation_);
}

void Selectable::Methods(MethodVisitor& m) {
  m("Select", &Selectable::Select);
  m("SetInteractable", &Selectable::SetInteractable);
}

// Subclasses that override Awake must call this one, as Slider does, or a misspelt mode goes
// unreported.
void Selectable::Awake() {
  if (!Navigation::IsModeName(navigation_.mode))
    Log::Warning(Where(*this) + ": " + std::string(TypeName()) + " navigation mode \"" +
                 navigation_.mode +
                 "\" is not None, Horizontal, Vertical, Automatic or Explicit; it works as None");
}

// The control's own interactable flag is not read here, so a control that is merely switched off
// can still be reached by navigation; the press handlers check IsInteractable themselves.
bool Selectable::ReceivesInput() const {
  return isActiveAndEnabled() && GroupsAllowInteraction(gameObject());
}

// Explicit neighbours are returned as authored, even when they cannot take input now, and Move
// deals with that. The other modes search the scene and return controls that receive input, or
// null.
Selectable* Selectable::FindSelectable(MoveDirection direction) const {
  const NavigationMode mode = navigation_.Mode();
  switch (mode) {
    case NavigationMode::None:
      return nullptr;
    case NavigationMode::Explicit:
      switch (direction) {
        case MoveDirection::Left:
          return navigation_.selectOnLeft.get();
        case MoveDirection::Up:
          return navigation_.selectOnUp.get();
        case MoveDirection::Right:
          return navigation_.selectOnRight.get();
        case MoveDirection::Down:
          return navigation_.selectOnDown.get();
      }
      return nullptr;
    case NavigationMode::Horizontal:
      if (!IsHorizontal(direction)) return nullptr;
      break;
    case NavigationMode::Vertical:
      if (IsHorizontal(direction)) return nullptr;
      break;
    case NavigationMode::Automatic:
      break;
  }
  // The nearest control in that direction, nearness weighted towards straight ahead: the score
  // is the distance along the direction over the squared distance.
  const RectTransform* own = GetComponent<RectTransform>();
  const Scene* scene = gameObject().scene();
  if (own == nullptr || scene == nullptr) return nullptr;
  const Vec2 from = own->rect().center();
  const Vec2 axis = DirectionVector(direction);
  Selectable* best = nullptr;
  float bestScore = 0.0f;
  for (const auto& object : scene->objects()) {
    if (!object->activeInHierarchy() || object->markedForDestroy()) continue;
    for (const auto& component : object->components()) {
      auto* candidate = dynamic_cast<Selectable*>(component.get());
      // The candidate's own mode matters only when it is None, which keeps it out of reach. A
      // Vertical control can still be found by a move to the right.
      if (candidate == nullptr || candidate == this || !candidate->ReceivesInput() ||
          candidate->navigation_.Mode() == NavigationMode::None)
        continue;
      const RectTransform* placement = candidate->GetComponent<RectTransform>();
      if (placement == nullptr) continue;
      const Vec2 offset = placement->rect().center() - from;
      const float along = glm::dot(axis, offset);
      // Drops whatever lies behind or exactly sideways. It also drops a control with the same
      // centre, which would make the division below zero by zero.
      if (along <= 0.0f) continue;
      // Moving right, a control at offset (100,0) scores 100/10000 = 0.01, while one at (60,60)
      // scores 60/7200 = 0.0083. The first wins although the second is nearer in a straight line.
      const float score = along / glm::dot(offset, offset);
      // The strict comparison keeps the earlier control in scene order when scores tie.
      if (score > bestScore) {
        bestScore = score;
        best = candidate;
      }
    }
  }
  return best;
}

// Goes through the scene's event system, so that the previous holder gets its OnDeselect. Without
// a scene or an active event system nothing happens.
void Selectable::Select() {
  if (const Scene* scene = gameObject().scene())
    if (EventSystem* focusOwner = EventSystem::InScene(*scene))
      focusOwner->SetSelectedGameObject(&gameObject());
}

// The order of the tests is the priority: a focused control that is being pressed shows as
// Pressed, and a disabled one shows as Disabled whatever else holds.
Selectable::VisualState Selectable::visualState() const {
  if (!IsInteractable()) return VisualState::Disabled;
  if (isPointerDown()) return VisualState::Pressed;
  if (hasSelection_) return VisualState::Selected;
  if (isPointerInside()) return VisualState::Highlighted;
  return VisualState::Normal;
}

void Selectable::OnSelect() {
  // Set before the listeners run, so a listener that asks for visualState already sees the new
  // focus.
  hasSelection_ = true;
  selectListeners.Notify();
}

void Selectable::OnDeselect() {
  hasSelection_ = false;
  deselectListeners.Notify();
}

void Selectable::OnPointerEnter(const PointerEventData& event) {
  // A count rather than a flag, because several fingers can be on one control; it stays
  // highlighted until the last of them leaves.
  ++pointersInside_;
  pointerEnterListeners.Notify(event);
}

void Selectable::OnPointerExit(const PointerEventData& event) {
  if (pointersInside_ > 0) --pointersInside_;
  pointerExitListeners.Notify(event);
}

void Selectable::OnPointerDown(const PointerEventData& event) {
  ++pointersDown_;
  pointerDownListeners.Notify(event);
}

void Selectable::OnPointerUp(const PointerEventData& event) {
  // The guard keeps an unpaired up from taking the count below zero, which would swallow the next
  // press.
  if (pointersDown_ > 0) --pointersDown_;
  pointerUpListeners.Notify(event);
}

// --- Button, Toggle, Slider -----------------------------------------------------------------

void Button::Fields(FieldVisitor& v) {
  // Base fields come first, and each subclass must call its parent's Fields or the shared ones are
  // lost to the visitor.
  Selectable::Fields(v);
  v("onClick", onClick);
  v("onLeft", onLeft);
  v("onRight", onRight);
}

// Returning true tells EventSystem::Move that the direction was used, so the focus stays. A button
// with left or right calls holds the focus in that direction even while it is not interactable;
// with an empty list the move goes on to the neighbour.
bool Button::OnMove(MoveDirection direction) {
  const PersistentCallList* calls = direction == MoveDirection::Left    ? &onLeft
                                    : direction == MoveDirection::Right ? &onRight
                                                                        : nullptr;
  if (calls == nullptr || calls->calls.empty()) return false;
  if (IsInteractable()) calls->Invoke();
  return true;
}

void Button::Methods(MethodVisitor& m) {
  Selectable::Methods(m);
  m("Press", &Button::Press);
}

// Pointer clicks, the submit button and authored calls to "Press" all end here, so this is the one
// place that needs the interactable check. Authored calls run before code listeners.
void Button::Press() {
  if (!IsInteractable()) return;
  onClick.Invoke();
  clickListeners.Notify();
}

void Button::OnPointerClick(const PointerEventData& event) {
  Selectable::OnPointerClick(event);
  Press();
}

void Toggle::Fields(FieldVisitor& v) {
  Selectable::Fields(v);
  v("isOn", isOn_);
  v("onValueChanged", onValueChanged);
}

void Toggle::Methods(MethodVisitor& m) {
  Selectable::Methods(m);
  m("SetIsOn", &Toggle::SetIsOn);
  m("Press", &Toggle::Press);
}

// Works on a toggle that is not interactable too; Press is what applies that check.
void Toggle::SetIsOn(bool on) {
  // Setting the same value again is silent. With isOn_ stored before the calls below, this also
  // stops a call that sets this toggle to the same value from looping.
  if (on == isOn_) return;
  isOn_ = on;
  InvokeWithValue(onValueChanged, on);
  valueChangedListeners.Notify(on);
}

void Toggle::Press() {
  if (IsInteractable()) SetIsOn(!isOn_);
}

void Toggle::OnPointerClick(const PointerEventData& event) {
  Selectable::OnPointerClick(event);
  Press();
}

void Slider::Fields(FieldVisitor& v) {
  Selectable::Fields(v);
  v("minValue", minValue);
  v("maxValue", maxValue);
  v("wholeNumbers", wholeNumbers);
  v("value", value_);
  v("onValueChanged", onValueChanged);
}

void Slider::Methods(MethodVisitor& m) {
  Selectable::Methods(m);
  m("SetValue", &Slider::SetValue);
}

void Slider::Awake() {
  Selectable::Awake();
  // The authored value is brought into range without notifying anyone, since nothing has changed
  // from the listeners' point of view.
  value_ = Constrain(value_);
}

float Slider::Constrain(float value) const {
  const float low = std::min(minValue, maxValue);
  const float high = std::max(minValue, maxValue);
  float constrained = std::clamp(value, low, high);
  if (wholeNumbers) constrained = std::round(constrained);
  return constrained;
}

void Slider::SetValue(float value) {
  // NaN would pass through the clamp and compare unequal to itself, so it would be stored and
  // notified on each call. Infinity is refused as well, rather than taken as an end of the range.
  if (!std::isfinite(value)) return;
  const float constrained = Constrain(value);
  // Compared after constraining, so pushing past the end is silent: at 10 in a range of 0 to 10,
  // asking for 12 changes nothing and notifies nobody.
  if (constrained == value_) return;
  value_ = constrained;
  InvokeWithValue(onValueChanged, value_);
  valueChangedListeners.Notify(value_);
}

void Slider::SetValueWithoutNotify(float value) {
  if (std::isfinite(value)) value_ = Constrain(value);
}

// A reversed range still works: from 10 to 0, a value of 2.5 gives (2.5 - 10) / -10 = 0.75. An
// empty range gives 0 instead of dividing by zero.
float Slider::normalizedValue() const {
  const float range = maxValue - minValue;
  return range != 0.0f ? (value_ - minValue) / range : 0.0f;
}

// At either end the move is still reported as used, so holding right on a full slider does not
// jump to the next control. When the slider is not interactable it returns false and the focus can
// pass on.
bool Slider::OnMove(MoveDirection direction) {
  if (!IsInteractable() || !IsHorizontal(direction)) return false;
  // Without whole numbers a step is a tenth of the range, so 0 to 1 moves by 0.1.
  const float step = wholeNumbers ? 1.0f : (maxValue - minValue) * 0.1f;
  SetValue(value_ + (direction == MoveDirection::Right ? step : -step));
  return true;
}

void Slider::OnPointerDown(const PointerEventData& event) {
  Selectable::OnPointerDown(event);
  if (IsInteractable()) SetFromPointer(event);
}

void Slider::OnDrag(const PointerEventData& event) {
  Selectable::OnDrag(event);
  if (IsInteractable()) SetFromPointer(event);
}

// Both the event position and the track are in canvas units. On a track from x 100 to 300, a
// pointer at 150 is a quarter along, which is 2.5 in a range of 0 to 10. Dragging beyond the track
// holds the value at that end.
void Slider::SetFromPointer(const PointerEventData& event) {
  const RectTransform* placement = GetComponent<RectTransform>();
  if (placement == nullptr) return;
  const ScreenRect track = placement->rect();
  const float width = track.size().x;
  // Rules out a division by zero on a collapsed track, and a NaN width as well.
  if (!(width > 0.0f)) return;
  const float along = std::clamp((event.position.x - track.min.x) / width, 0.0f, 1.0f);
  SetValue(minValue + along * (maxValue - minValue));
}

// --- EventSystem ----------------------------------------------------------------------------

void InputModule::Fields(FieldVisitor& v) {
  v("horizontalAxis", horizontalAxis);
  v("verticalAxis", verticalAxis);
  v("submitButton", submitButton);
  v("inputActionsPerSecond", inputActionsPerSecond);
  v("repeatDelay", repeatDelay);
}

void EventSystem::Fields(FieldVisitor& v) {
  v("firstSelected", firstSelected);
  v("sendNavigationEvents", sendNavigationEvents);
  v("inputModule", inputModule_);
}

void EventSystem::Methods(MethodVisitor& m) {
  m("SetSelectedGameObject", &EventSystem::SetSelectedGameObject);
  m("SetSendNavigationEvents", &EventSystem::SetSendNavigationEvents);
}

// With several event systems the first enabled one in scene order is used. Objects marked for
// destruction are skipped, so one that is going away does not receive the focus.
EventSystem* EventSystem::InScene(const Scene& scene) {
  for (const auto& object : scene.objects()) {
    if (!object->activeInHierarchy() || object->markedForDestroy()) continue;
    if (EventSystem* focusOwner = FirstEnabled<EventSystem>(*object)) return focusOwner;
  }
  return nullptr;
}

void EventSystem::Start() {
  // A submit key still held from the previous screen must not press this one's first control.
  submitHeld_ = input().GetAxis(inputModule_.submitButton) > kPressThreshold;
  // Runs the normal focus change, so the first control gets its OnSelect.
  if (firstSelected) SetSelectedGameObject(firstSelected.get());
}

void EventSystem::Update() {
  if (sendNavigationEvents) {
    Navigate();
  } else {
    // A direction held while navigation is off (a remapping row taking that very key or
    // stick) is not a new move once navigation is back: it must come back to rest first.
    const float x = input().GetAxis(inputModule_.horizontalAxis);
    const float y = input().GetAxis(inputModule_.verticalAxis);
    // Forgetting the held direction makes the first move after navigation returns count as a fresh
    // one, with the full repeat delay.
    moveHeld_ = false;
    ignoreHeldMove_ = std::max(std::abs(x), std::abs(y)) >= kPressThreshold;
  }
  // Runs after Navigate, so a direction and a submit in the same frame press the newly focused
  // control. It is called with navigation off too, to keep submitHeld_ up to date.
  Submit();
  RoutePointers();
}

// Deselects the old control, stores the new object, then selects the new control; during
// OnDeselect selected_ still names the old one. Null clears the focus. An object without a
// Selectable can hold the focus but gets no callback.
void EventSystem::SetSelectedGameObject(GameObject* object) {
  // OnSelect and OnDeselect run listeners that may ask for another focus change. Letting that in
  // halfway could leave two controls believing they have the focus.
  if (selecting_) {
    Log::Warning(Where(*this) + ": the focus was asked to move while it was moving; ignored");
    return;
  }
  if (object == selected_.get()) return;
  selecting_ = true;
  if (GameObject* old = selected_.get())
    if (Selectable* control = old->GetComponent<Selectable>()) control->OnDeselect();
  selected_ = object;
  // Any real change of focus forgets what a click took away. RoutePointers therefore has to record
  // it after calling this, not before.
  takenByPointer_ = nullptr;
  if (object != nullptr)
    if (Selectable* control = object->GetComponent<Selectable>()) control->OnSelect();
  selecting_ = false;
}

// Returns true when something holds the focus afterwards, whether it was there already or has just
// been given back. If the remembered control cannot receive input now, it stays remembered for a
// later try.
bool EventSystem::RestoreFocus() {
  GameObject* focused = selected_.get();
  if (focused != nullptr) return true;
  // Only what a click took away comes back: with no focus for another reason (a race being
  // driven with the stick), directions and submit keep doing nothing.
  GameObject* taken = takenByPointer_.get();
  const Selectable* control = taken != nullptr ? taken->GetComponent<Selectable>() : nullptr;
  if (control == nullptr || !control->ReceivesInput()) return false;
  SetSelectedGameObject(taken);
  return true;
}

namespace {

// A diagonal with equal parts counts as vertical: (0.7, 0.7) is Up. Callers check the threshold
// first, since (0, 0) would come out as Down.
MoveDirection DirectionOf(float x, float y) {
  return std::abs(x) > std::abs(y) ? (x > 0.0f ? MoveDirection::Right : MoveDirection::Left)
                                   : (y > 0.0f ? MoveDirection::Up : MoveDirection::Down);
}

}  // namespace

// Works as a small state machine: a new direction moves at once, then waits repeatDelay, then
// repeats at the set rate. With a delay of 0.5 and 10 actions per second, moves fall at about 0,
// 0.5, 0.6 and 0.7 seconds.
void EventSystem::Navigate() {
  const float x = input().GetAxis(inputModule_.horizontalAxis);
  const float y = input().GetAxis(inputModule_.verticalAxis);
  if (std::max(std::abs(x), std::abs(y)) < kPressThreshold) {
    // A direction pressed and let go within this one frame still moves once.
    const float peakX = input().GetAxisPeak(inputModule_.horizontalAxis);
    const float peakY = input().GetAxisPeak(inputModule_.verticalAxis);
    // The peak counts only if no move was already held, or letting go of a direction would add one
    // more move in the frame of release.
    if (!moveHeld_ && !ignoreHeldMove_ &&
        std::max(std::abs(peakX), std::abs(peakY)) >= kPressThreshold && RestoreFocus())
      Move(DirectionOf(peakX, peakY));
    moveHeld_ = false;
    ignoreHeldMove_ = false;
    return;
  }
  if (ignoreHeldMove_) return;
  const MoveDirection direction = DirectionOf(x, y);
  const double now = time().time;
  // Rolling from one direction to another without passing through rest is a new move and restarts
  // the delay.
  if (!moveHeld_ || direction != heldDirection_) {
    moveHeld_ = true;
    heldDirection_ = direction;
    nextMoveTime_ = now + inputModule_.repeatDelay;
    // After a click that took the focus away, a key or pad brings it back first.
    if (RestoreFocus()) Move(direction);
    return;
  }
  // The tolerance keeps a repeat due after exactly n frame times from slipping a frame.
  if (now + 1e-9 < nextMoveTime_) return;
  // Timed from now rather than from the missed due time, so a long frame yields one move and not a
  // burst. A rate of zero or less leaves no further repeat while the direction is held.
  nextMoveTime_ = inputModule_.inputActionsPerSecond > 0.0f
                      ? now + 1.0 / inputModule_.inputActionsPerSecond
                      : std::numeric_limits<double>::infinity();
  Move(direction);
}

void EventSystem::Move(MoveDirection direction) {
  GameObject* focused = selected_.get();
  Selectable* current = focused != nullptr ? focused->GetComponent<Selectable>() : nullptr;
  if (current == nullptr || !current->ReceivesInput()) return;
  // The focused control has first claim, which is how a slider takes left and right for its value
  // while up and down still move the focus.
  if (current->OnMove(direction)) return;
  Selectable* next = current->FindSelectable(direction);
  // An authored neighbour that cannot take the focus now (a hidden row) is passed over to its
  // own neighbour the same way, so a chain of explicit neighbours skips what is not shown.
  for (int hops = 0; next != nullptr && !next->ReceivesInput() && hops < kMaxNavigationHops;
       ++hops) {
    // Only explicit links are followed, since they were authored as a chain. The hop limit also
    // ends a ring of hidden controls that point at each other.
    if (next->navigation().Mode() != NavigationMode::Explicit) return;
    next = next->FindSelectable(direction);
  }
  // A chain may lead back to where it started or run out of hops on a hidden control; in both
  // cases the focus stays put.
  if (next != nullptr && next->ReceivesInput() && next != current)
    SetSelectedGameObject(&next->gameObject());
}

void EventSystem::Submit() {
  // The peak: a press and release within one frame is still a press.
  const bool pressed = input().GetAxisPeak(inputModule_.submitButton) > kPressThreshold;
  const bool held = input().GetAxis(inputModule_.submitButton) > kPressThreshold;
  const bool wentDown = pressed && !submitHeld_;
  // Stored before the early returns, so a button pressed while navigation is off and still held
  // when it returns does not fire then.
  submitHeld_ = held;
  if (!wentDown || !sendNavigationEvents) return;
  if (!RestoreFocus()) return;
  GameObject* focused = selected_.get();
  Selectable* current = focused != nullptr ? focused->GetComponent<Selectable>() : nullptr;
  if (current != nullptr && current->ReceivesInput()) current->Press();
}

// A pointer seen for the first time gets an entry with nothing hovered or pressed, so a finger
// needs no earlier event to be tracked.
EventSystem::PointerState& EventSystem::StateOf(int pointerId) {
  for (PointerState& state : pointers_)
    if (state.pointerId == pointerId) return state;
  pointers_.push_back({pointerId, nullptr, nullptr});
  return pointers_.back();
}

namespace {

// A Selectable can be hit without any graphic of its own, while images and texts must ask for it.
// The RectTransform test comes first because Walk dereferences that component once this returns
// true.
bool IsRaycastTarget(const GameObject& object) {
  if (object.GetComponent<RectTransform>() == nullptr) return false;
  if (FirstEnabled<Selectable>(object) != nullptr) return true;
  if (const Image* image = FirstEnabled<Image>(object); image != nullptr && image->raycastTarget)
    return true;
  const Text* text = FirstEnabled<Text>(object);
  return text != nullptr && text->raycastTarget;
}

// The control that handles a pointer landing on `object`: the first enabled one on it or on an
// object above it, up to the canvas.
Selectable* ControlFor(const GameObject& object, const GameObject& canvasObject) {
  for (const GameObject* current = &object; current != nullptr;
       current = current->transform().parent()) {
    if (Selectable* control = FirstEnabled<Selectable>(*current)) return control;
    // The canvas object itself is tested before stopping, so a control on it can catch hits.
    // Controls above a nested canvas do not receive hits from inside it.
    if (current == &canvasObject) break;
  }
  return nullptr;
}

struct CanvasHit {
  const GameObject* object = nullptr;
};

// Depth first, children after their parent and in order, so the last hit is the topmost.
void Walk(const GameObject& object, const GameObject& canvasObject, Vec2 point, CanvasHit& hit) {
  // Returning here drops the whole subtree, as do the two checks below, so children of a group
  // that lets raycasts through cannot be hit.
  if (!object.activeInHierarchy() || object.markedForDestroy()) return;
  // A canvas inside this one is tested on its own, with its own sorting order.
  if (&object != &canvasObject && FirstEnabled<Canvas>(object) != nullptr) return;
  bool blocks = true;
  ForEachEnabled<CanvasGroup>(
      object, [&](const CanvasGroup& group) { blocks = blocks && group.blocksRaycasts; });
  if (!blocks) return;
  // The test is against this object's own rect only. Children are visited even when the point
  // misses their parent, so they can be hit where they stick out of it.
  if (IsRaycastTarget(object) && object.GetComponent<RectTransform>()->rect().Contains(point))
    hit.object = &object;
  for (const GameObject* child : object.transform().children())
    Walk(*child, canvasObject, point, hit);
}

// Built separately for each receiver, because controls on different canvases can have different
// scales for the same pixel position.
PointerEventData EventFor(const Selectable& control, const Input::PointerEvent& event) {
  PointerEventData data;
  data.pointerId = event.pointerId;
  data.screenPosition = event.position;
  const Canvas* canvas = CanvasAbove(control.gameObject());
  data.position = canvas != nullptr ? canvas->ScreenToCanvas(event.position) : event.position;
  return data;
}

}  // namespace

// Returns the control that handles the topmost hit, or null. Canvases are gathered across the
// scene, nested ones included, and sorted from bottom to top.
Selectable* EventSystem::HitTest(Vec2 screenPosition) const {
  Selectable* result = nullptr;
  const Scene* scene = gameObject().scene();
  if (scene == nullptr) return result;
  std::vector<Canvas*> canvases;
  for (const auto& object : scene->objects()) {
    if (!object->activeInHierarchy() || object->markedForDestroy()) continue;
    if (Canvas* canvas = FirstEnabled<Canvas>(*object)) canvases.push_back(canvas);
  }
  // The stable sort keeps scene order among equal sorting orders, so of two such canvases the
  // later one lies on top.
  std::stable_sort(canvases.begin(), canvases.end(), [](const Canvas* a, const Canvas* b) {
    return a->sortingOrder < b->sortingOrder;
  });
  for (Canvas* canvas : canvases) {
    const Vec2 point = canvas->ScreenToCanvas(screenPosition);
    CanvasHit hit;
    Walk(canvas->gameObject(), canvas->gameObject(), point, hit);
    // Assigned even when no control is found, so an image on a higher canvas that takes raycasts
    // hides the buttons on the canvases under it. A canvas without a hit leaves the lower result
    // in place.
    if (hit.object != nullptr) result = ControlFor(*hit.object, canvas->gameObject());
  }
  return result;
}

// Handles events in the order they arrived, testing each against the scene as the previous one
// left it. Hover is updated before the press logic, so a control gets its enter before its down.
void EventSystem::RoutePointers() {
  const std::span<const Input::PointerEvent> events = input().PointerEvents();
  for (const Input::PointerEvent& event : events) {
    Selectable* target = HitTest(event.position);
    // A control that does not receive input still hides what lies below it.
    if (target != nullptr && !target->ReceivesInput()) target = nullptr;
    PointerState& state = StateOf(event.pointerId);
    if (state.hovered.get() != target) {
      if (Selectable* old = state.hovered.get()) old->OnPointerExit(EventFor(*old, event));
      state.hovered = target;
      if (target != nullptr) target->OnPointerEnter(EventFor(*target, event));
    }
    switch (event.kind) {
      case Input::PointerEvent::Kind::Move:
        // Drags go to the control that was pressed, not to the one under the pointer, so a slider
        // keeps following after the pointer slips off its track.
        if (Selectable* pressed = state.pressed.get()) pressed->OnDrag(EventFor(*pressed, event));
        break;
      case Input::PointerEvent::Kind::Down: {
        // A down without the up of the previous press (a lost event) ends that press first.
        if (Selectable* pressed = state.pressed.get())
          pressed->OnPointerUp(EventFor(*pressed, event));
        // Pressing empty space, a control that is not interactable or one with mode None clears
        // the focus instead of moving it.
        GameObject* focus = target != nullptr && target->IsInteractable() &&
                                    target->navigation().Mode() != NavigationMode::None
                                ? &target->gameObject()
                                : nullptr;
        if (focus != selected_.get()) {
          // Read before the change, because SetSelectedGameObject overwrites selected_ and clears
          // takenByPointer_.
          GameObject* before = selected_.get();
          SetSelectedGameObject(focus);
          // A click on nothing that takes the focus: the keys and pads bring it back.
          if (focus == nullptr) takenByPointer_ = before;
        }
        state.pressed = target;
        if (target != nullptr) target->OnPointerDown(EventFor(*target, event));
        break;
      }
      case Input::PointerEvent::Kind::Up: {
        Selectable* pressed = state.pressed.get();
        // Cleared before the callbacks run, so the press is already over by the time a click
        // handler acts.
        state.pressed = nullptr;
        if (pressed != nullptr) {
          const PointerEventData data = EventFor(*pressed, event);
          pressed->OnPointerUp(data);
          // A click needs down and up on the same control: sliding off before letting go gives an
          // up but no click. The interactable check is made again because OnPointerUp listeners
          // have just run.
          if (pressed == target && pressed->IsInteractable()) pressed->OnPointerClick(data);
        }
        // A lifted finger is gone; the mouse stays where it is.
        if (event.pointerId != 0)
          if (Selectable* hovered = state.hovered.get()) {
            state.hovered = nullptr;
            hovered->OnPointerExit(EventFor(*hovered, event));
          }
        break;
      }
    }
  }
}

// The notice is created on first use and then found by name, so repeated calls replace the message
// rather than stack up. The page must belong to a scene, and an existing object with this name
// must carry a Text.
Text& ShowPageNotice(GameObject& page, const std::string& message) {
  constexpr const char* kName = "Txt_Notice";
  GameObject* notice = page.transform().Find(kName);
  if (notice == nullptr) {
    notice = page.scene()->CreateObject(kName, &page);
    auto* place = notice->AddComponent<RectTransform>();
    place->anchorMin = {0.0f, 0.0f};
    place->anchorMax = {1.0f, 0.0f};
    place->pivot = {0.5f, 0.0f};
    // The anchors span the page's bottom edge, so the width is the page width less 40. In a page
    // 1920 wide with its corner at (0,0), the notice runs from x 20 to 1900 and from y 12 to 68.
    place->sizeDelta = {-40.0f, 56.0f};
    place->anchoredPosition = {0.0f, 12.0f};
    auto* text = notice->AddComponent<Text>();
    text->fontSize = 22;
    text->color = {1.0f, 0.42f, 0.38f, 1.0f};
    text->alignment = "LowerCenter";
    // Messages are shown exactly as given, so any that contain tag-like text keep it.
    text->richText = false;
  }
  Text* text = notice->GetComponent<Text>();
  text->text = message;
  // Needed on reuse too, since the notice may have been hidden after an earlier message.
  notice->SetActive(true);
  return *text;
}

}  // namespace pitlane::platform
