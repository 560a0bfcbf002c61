#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/component.h"
#include "platform/fields.h"
#include "platform/math.h"

namespace pitlane::platform {

// Screen-space interface widgets and the per-scene focus owner. Nothing here draws: a renderer
// reads the rects, colours, texts and visual states, and the focus owner turns this frame's
// input into widget events.
//
// Units: widget rects are in canvas units, origin at the canvas's bottom-left corner, y up
// (the same orientation as pointer positions). A canvas maps its reference resolution onto the
// screen, so with the default screen size one canvas unit is one pixel.

class Canvas;
class EventSystem;
class Selectable;

// Callbacks added from code to a widget event. Each listener may name an owner (a component or
// object): once the owner is destroyed the listener is dropped without being called, so a
// listener capturing its owner never outlives it. A listener without an owner lives as long as
// the widget. Listeners run in the order they were added; a listener may add or remove
// listeners, which takes effect from the next notification.
template <class... Args>
class Listeners {
 public:
  void Add(const Object* owner, std::function<void(Args...)> listener) {
    entries_.push_back(
        {RefBase(const_cast<Object*>(owner)), owner != nullptr, std::move(listener)});
  }
  // Drops every listener of `owner`.
  void RemoveAll(const Object* owner) {
    std::erase_if(entries_, [owner](const Entry& entry) {
      return entry.owned && entry.owner.GetObject() == owner;
    });
  }
  void Clear() { entries_.clear(); }
  // Listeners that can still be called.
  std::size_t size() const {
    std::size_t count = 0;
    for (const Entry& entry : entries_)
      if (!entry.owned || entry.owner.GetObject() != nullptr) ++count;
    return count;
  }
  void Notify(Args... args) {
    // A copy: a listener may add or remove listeners while this runs.
    const std::vector<Entry> snapshot = entries_;
    for (const Entry& entry : snapshot)
      if (!entry.owned || entry.owner.GetObject() != nullptr) entry.call(args...);
    std::erase_if(entries_, [](const Entry& entry) {
      return entry.owned && entry.owner.GetObject() == nullptr;
    });
  }

 private:
  struct Entry {
    RefBase owner;
    bool owned = false;
    std::function<void(Args...)> call;
  };
  std::vector<Entry> entries_;
};

// An axis-aligned rectangle in canvas units.
struct ScreenRect {
  Vec2 min{0.0f, 0.0f};
  Vec2 max{0.0f, 0.0f};

  Vec2 size() const { return max - min; }
  Vec2 center() const { return (min + max) * 0.5f; }
  // Edges included.
  bool Contains(Vec2 point) const {
    return point.x >= min.x && point.x <= max.x && point.y >= min.y && point.y <= max.y;
  }
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// Rect placement of a widget inside its parent's rect (the nearest object above with a
// RectTransform, or the whole canvas). The anchors are fractions of the parent rect (0..1 from
// its bottom-left corner); equal anchors pin the widget to a point, different anchors stretch
// it with the parent. `sizeDelta` is added to the span between the anchors (so with equal
// anchors it is the size), `pivot` is the widget's own reference point (fractions of its size)
// and `anchoredPosition` moves the pivot away from the anchor point. The object's Transform
// plays no part.
class RectTransform final : public Component {
  PITLANE_TYPE(RectTransform)

 public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 sizeDelta{100.0f, 30.0f};
  Vec2 anchoredPosition{0.0f, 0.0f};

  void Fields(FieldVisitor& v) override;

  // This widget's rect inside a given parent rect.
  ScreenRect RectIn(const ScreenRect& parent) const;
  // This widget's rect on its canvas. An object carrying the Canvas itself covers the whole
  // canvas; a widget with no canvas above it is placed on a default-sized one.
  ScreenRect rect() const;
};

// The root of a widget tree. Widgets are laid out in canvas units: a screen of another size
// than `referenceResolution` scales the canvas by the same factor on both axes (so nothing is
// stretched), by as much as lets the whole reference rectangle fit, and the canvas grows on the
// other axis to fill the screen; pointer positions (screen pixels) are scaled into canvas
// units alike. Canvases with a higher `sortingOrder` lie on top of those with a lower one;
// inside a canvas, later objects (in hierarchy order, children after their parent) lie on top
// of earlier ones.
class Canvas final : public Component {
  PITLANE_TYPE(Canvas)

 public:
  static constexpr float kDefaultWidth = 1280.0f;
  static constexpr float kDefaultHeight = 720.0f;

  Vec2 referenceResolution{kDefaultWidth, kDefaultHeight};
  int sortingOrder = 0;

  void Fields(FieldVisitor& v) override;

  ScreenRect rect() const { return {{0.0f, 0.0f}, size()}; }
  // The canvas's size in canvas units: the reference resolution, widened or heightened to the
  // screen's shape.
  Vec2 size() const;
  // Screen pixels per canvas unit.
  float scaleFactor() const;
  // The size of the screen in pixels. Until it is set (by the windowed front door) it equals the
  // reference resolution, so headless runs and tests use canvas units as pixels.
  Vec2 screenSize() const;
  void SetScreenSize(Vec2 pixels);
  Vec2 ScreenToCanvas(Vec2 pixels) const;

 private:
  Vec2 screenSize_{0.0f, 0.0f};  // 0: not set
};

// A page group: fades, disables or lets pointer input through the widgets below it.
// `interactable` off: no control on or below this object receives input (it still blocks the
// pointer). `blocksRaycasts` off: the pointer passes through everything on or below it.
// `alpha` (0..1) multiplies the opacity of everything below it when drawn.
class CanvasGroup final : public Component {
  PITLANE_TYPE(CanvasGroup)

 public:
  float alpha = 1.0f;
  bool interactable = true;
  bool blocksRaycasts = true;

  void Fields(FieldVisitor& v) override;
};

// Whether the enabled CanvasGroups on `object` and above all have `interactable` on.
bool GroupsAllowInteraction(const GameObject& object);
// Whether the enabled CanvasGroups on `object` and above all have `blocksRaycasts` on.
bool GroupsBlockRaycasts(const GameObject& object);
// The product of the `alpha` of the enabled CanvasGroups on `object` and above.
float GroupAlpha(const GameObject& object);

// A piece of text in one colour.
struct TextRun {
  std::string text;
  Color color{1.0f};
  friend bool operator==(const TextRun&, const TextRun&) = default;
};

// Splits text with colour markup into runs: "<color=#RRGGBBAA>" or "<color=#RRGGBB>" (hex
// digits in either case) starts a colour, "</color>" goes back to the colour before it; tags
// nest. A tag that is malformed, or an opening tag without its closing one (and a closing tag
// without its opening one), is kept as plain text in the surrounding colour. Adjacent runs of
// the same colour are merged; empty text gives no runs.
std::vector<TextRun> ParseColorMarkup(std::string_view text, Color baseColor);

class Text final : public Component {
  PITLANE_TYPE(Text)

 public:
  std::string text;
  Color color{1.0f, 1.0f, 1.0f, 1.0f};
  int fontSize = 14;
  // Where the text sits in its rect: "UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft",
  // "MiddleCenter", "MiddleRight", "LowerLeft", "LowerCenter" or "LowerRight".
  std::string alignment = "MiddleCenter";
  // Off: markup is shown as typed.
  bool richText = true;
  // On: the text's rect catches the pointer (and hides what lies below it).
  bool raycastTarget = false;

  void Fields(FieldVisitor& v) override;
  void Methods(MethodVisitor& m) override;

  void SetText(const std::string& newText) { text = newText; }
  // What to draw: the text split into coloured runs.
  std::vector<TextRun> Runs() const;
  // The text a player reads, markup removed.
  std::string PlainText() const;
};

class Image final : public Component {
  PITLANE_TYPE(Image)

 public:
  Color color{1.0f, 1.0f, 1.0f, 1.0f};
  std::string sprite;  // image name under content/; empty: a plain rectangle
  // On: the image's rect catches the pointer (and hides what lies below it).
  bool raycastTarget = true;

  void Fields(FieldVisitor& v) override;
};

// --- Controls -------------------------------------------------------------------------------

enum class NavigationMode {
  None,        // keyboard and pad never move away from or onto this control
  Horizontal,  // automatic, left and right only
  Vertical,    // automatic, up and down only
  Automatic,   // the nearest control in the pressed direction
  Explicit,    // the authored neighbours only
};

enum class MoveDirection { Left, Up, Right, Down };

// How keyboard and pad navigation leave a control. `mode` is one of "None", "Horizontal",
// "Vertical", "Automatic", "Explicit"; a control warns once about any other text when it wakes
// and then behaves as "None".
struct Navigation {
  std::string mode = "Automatic";
  Ref<Selectable> selectOnUp;
  Ref<Selectable> selectOnDown;
  Ref<Selectable> selectOnLeft;
  Ref<Selectable> selectOnRight;

  void Fields(FieldVisitor& v);
  NavigationMode Mode() const;
  static bool IsModeName(std::string_view name);
};

// Where a pointer event happened, for the control that receives it.
struct PointerEventData {
  int pointerId = 0;          // 0: mouse, 1 and up: touches
  Vec2 screenPosition{0.0f};  // pixels, origin bottom-left
  Vec2 position{0.0f};        // canvas units of the control's canvas
};

// A control that can hold the focus and receive pointer events: the base of Button, Toggle and
// Slider. The focus owner calls the On… hooks; game code listens through the listener lists.
//
// A control receives input only while it is active in the hierarchy, enabled, and no
// CanvasGroup above it has `interactable` off (`ReceivesInput`). Its own `interactable` flag
// additionally gates its action (`IsInteractable`): a control with the flag off can still hold
// the focus and be navigated through, but pressing it does nothing.
class Selectable : public Component {
 public:
  bool interactable = true;

  void Fields(FieldVisitor& v) override;
  void Methods(MethodVisitor& m) override;
  void Awake() override;

  bool ReceivesInput() const;
  bool IsInteractable() const { return interactable && ReceivesInput(); }
  void SetInteractable(bool on) { interactable = on; }

  const Navigation& navigation() const { return navigation_; }
  void SetNavigation(const Navigation& navigation) { navigation_ = navigation; }
  // The control that keyboard or pad navigation reaches from here; nullptr when there is
  // none. Explicit neighbours are returned as authored; the caller checks that they can take
  // the focus.
  Selectable* FindSelectable(MoveDirection direction) const;

  // Gives this control the focus of its scene's focus owner (when the scene has one).
  void Select();

  // State for drawing.
  enum class VisualState { Normal, Highlighted, Pressed, Selected, Disabled };
  bool hasSelection() const { return hasSelection_; }
  bool isPointerInside() const { return pointersInside_ > 0; }
  bool isPointerDown() const { return pointersDown_ > 0; }
  VisualState visualState() const;

  Listeners<> selectListeners;
  Listeners<> deselectListeners;
  Listeners<const PointerEventData&> pointerEnterListeners;
  Listeners<const PointerEventData&> pointerExitListeners;
  Listeners<const PointerEventData&> pointerDownListeners;
  Listeners<const PointerEventData&> pointerUpListeners;

  // Hooks called by the focus owner. Overrides call the base version first.
  virtual void OnSelect();
  virtual void OnDeselect();
  virtual void OnPointerEnter(const PointerEventData& event);
  virtual void OnPointerExit(const PointerEventData& event);
  virtual void OnPointerDown(const PointerEventData& event);
  virtual void OnPointerUp(const PointerEventData& event);
  // A press and release over this control by the same pointer.
  virtual void OnPointerClick(const PointerEventData&) {}
  // The pointer moved while pressed on this control.
  virtual void OnDrag(const PointerEventData&) {}
  // A navigation move that the control uses itself (a slider's left and right); true when it
  // was used, so the focus stays.
  virtual bool OnMove(MoveDirection) { return false; }
  // The control's action (the submit input, a pad confirm, a click): a button fires its click
  // actions, a toggle flips. Does nothing when the control is not interactable.
  virtual void Press() {}

 private:
  Navigation navigation_;
  bool hasSelection_ = false;
  int pointersInside_ = 0;
  int pointersDown_ = 0;
};

class Button final : public Selectable {
  PITLANE_TYPE(Button)

 public:
  // Operations wired in the scene file, called on every press.
  PersistentCallList onClick;
  // Operations that Left and Right run while the button has the focus, in place of moving the
  // focus away (a stepper: the track page's buttons step through the tracks). Empty: Left and
  // Right navigate as usual.
  PersistentCallList onLeft;
  PersistentCallList onRight;
  // Called from code on every press, after `onClick`.
  Listeners<> clickListeners;

  void Fields(FieldVisitor& v) override;
  void Methods(MethodVisitor& m) override;

  void Press() override;
  void OnPointerClick(const PointerEventData& event) override;
  bool OnMove(MoveDirection direction) override;
};

// A two-state control. Its change actions receive the new state when they take a bool and no
// argument is authored.
class Toggle final : public Selectable {
  PITLANE_TYPE(Toggle)

 public:
  PersistentCallList onValueChanged;
  Listeners<bool> valueChangedListeners;

  void Fields(FieldVisitor& v) override;
  void Methods(MethodVisitor& m) override;

  bool isOn() const { return isOn_; }
  // Notifies when the state changes.
  void SetIsOn(bool on);
  void SetIsOnWithoutNotify(bool on) { isOn_ = on; }

  void Press() override;
  void OnPointerClick(const PointerEventData& event) override;

 private:
  bool isOn_ = false;
};

// A value between `minValue` and `maxValue` on a left-to-right track. Its change actions
// receive the new value when they take a float and no argument is authored. While focused,
// left and right move the value by a tenth of the range (by 1 with `wholeNumbers`); up and down
// navigate.
class Slider final : public Selectable {
  PITLANE_TYPE(Slider)

 public:
  float minValue = 0.0f;
  float maxValue = 1.0f;
  bool wholeNumbers = false;
  PersistentCallList onValueChanged;
  Listeners<float> valueChangedListeners;

  void Fields(FieldVisitor& v) override;
  void Methods(MethodVisitor& m) override;
  void Awake() override;

  float value() const { return value_; }
  // Clamped to the range (and rounded with `wholeNumbers`); notifies when the value changes.
  void SetValue(float value);
  void SetValueWithoutNotify(float value);
  // 0..1 along the track.
  float normalizedValue() const;

  bool OnMove(MoveDirection direction) override;
  void OnPointerDown(const PointerEventData& event) override;
  void OnDrag(const PointerEventData& event) override;

 private:
  float Constrain(float value) const;
  void SetFromPointer(const PointerEventData& event);
  float value_ = 0.0f;
};

// --- Focus owner ----------------------------------------------------------------------------

// The input names the focus owner reads.
struct InputModule {
  std::string horizontalAxis = "Horizontal";
  std::string verticalAxis = "Vertical";
  // The axis (or button) whose going down presses the focused control.
  std::string submitButton = "Submit";
  // Moves per second while a direction is held, after the first repeat.
  float inputActionsPerSecond = 10.0f;
  // Seconds a direction is held before it repeats.
  float repeatDelay = 0.5f;

  void Fields(FieldVisitor& v);
};

// The focus owner of a scene (one per scene). Each frame, in this order:
// - navigation (while `sendNavigationEvents` is on): a direction on the horizontal or vertical
//   axis (beyond half travel; the larger one wins, vertical on a tie) moves the focus to the
//   focused control's neighbour in that direction, once when the direction starts (also when
//   it is pressed and let go within one frame), then again after `repeatDelay` and every
//   1/`inputActionsPerSecond` s while it is held. A neighbour that does not receive input
//   (inactive page, non-interactable group) is not taken; an explicit one is passed over to
//   its own explicit neighbour in the same direction. A focused control that does not receive
//   input does not move. A direction still held from while navigation was off moves nothing
//   until it comes back to rest.
// - submit (while `sendNavigationEvents` is on): the submit axis going beyond half travel
//   (also within one frame) presses the focused control once; holding it does not repeat, and
//   a press already held when the focus owner starts does not count.
// - when a click that landed on nothing took the focus away, the next direction or submit
//   first gives it back to the control that had it, and then acts on it.
// - pointers: every pointer event of the frame is hit-tested against the canvases of this
//   scene; the topmost raycast target (a control, or an Image or Text with `raycastTarget`)
//   under the pointer takes it, and the control on it or above it receives enter, exit, down,
//   up and click. A press selects an interactable control (unless its navigation mode is None)
//   and clears the focus when it lands elsewhere. The release always reaches the control that
//   got the press, so a held touch button never stays down; the click only follows when the
//   release is over that same control.
class EventSystem final : public Component {
  PITLANE_TYPE(EventSystem)

 public:
  // Takes the focus when the focus owner starts.
  Ref<GameObject> firstSelected;
  // Off: directions and submit are ignored (pointers still work).
  bool sendNavigationEvents = true;

  void Fields(FieldVisitor& v) override;
  void Methods(MethodVisitor& m) override;
  void Start() override;
  void Update() override;

  // The focused object; nullptr when none (or once it is destroyed). It stays focused while
  // inactive, but does not receive input then.
  GameObject* currentSelectedGameObject() const { return selected_.get(); }
  // Moves the focus (nullptr clears it): the old control gets its deselect, the new one its
  // select. A call from inside a select or deselect hook is refused with a warning.
  void SetSelectedGameObject(GameObject* object);
  void SetSendNavigationEvents(bool on) { sendNavigationEvents = on; }
  // The control a click on nothing took the focus from, while the focus is still away;
  // nullptr otherwise.
  GameObject* focusTakenByPointer() const { return selected_ ? nullptr : takenByPointer_.get(); }
  InputModule& currentInputModule() { return inputModule_; }

  // The first active, enabled focus owner of a scene; nullptr when it has none.
  static EventSystem* InScene(const Scene& scene);

 private:
  struct PointerState {
    int pointerId = 0;
    Ref<Selectable> hovered;
    Ref<Selectable> pressed;
  };
  void Navigate();
  void Submit();
  // True with a focus; without one, brings back the control a click took it from (when that
  // one can still take it).
  bool RestoreFocus();
  void RoutePointers();
  // The control under a screen position; nullptr when the topmost target there is no control,
  // or there is none.
  Selectable* HitTest(Vec2 screenPosition) const;
  PointerState& StateOf(int pointerId);
  void Move(MoveDirection direction);

  InputModule inputModule_;
  Ref<GameObject> selected_;
  Ref<GameObject> takenByPointer_;
  bool selecting_ = false;
  bool moveHeld_ = false;
  bool ignoreHeldMove_ = false;
  MoveDirection heldDirection_ = MoveDirection::Up;
  double nextMoveTime_ = 0.0;
  bool submitHeld_ = false;
  std::vector<PointerState> pointers_;
};

// A line of text along the bottom of `page` (a widget, usually a page group) for a message the
// page was not authored with: a result that could not be saved, say. Made the first time as the
// child "Txt_Notice" and reused after; the text is drawn in a warning red.
Text& ShowPageNotice(GameObject& page, const std::string& message);

}  // namespace pitlane::platform
