/*
 * Keeps one frame's input state: held keys, presses and releases, axis values with their peaks,
 * and pointer events. A back-end calls BeginFrame and then feeds keys, axes and pointer events
 * through the setters, which rebuild the combined axes after each change. Values given from
 * outside stay in setValues_, while values_ is derived from them together with the held keys and
 * the mouse motion, so it can be rebuilt at any time. Name lookups for keys and axes use sorted
 * tables built on first use. A frame's state can also be copied out and restored.
 */
#include "platform/input.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "platform/log.h"

namespace pitlane::platform {
namespace {

constexpr int Index(KeyCode code) {
  return static_cast<int>(code);
}

// GamepadButton and the back-ends count on each pad's buttons following the previous pad's.
static_assert(Index(KeyCode::Mouse0) > Index(KeyCode::Menu));
static_assert(Index(KeyCode::Joystick1Button0) == Index(KeyCode::Mouse6) + 1);
static_assert(Index(KeyCode::Joystick2Button0) ==
              Index(KeyCode::Joystick1Button0) + kGamepadButtons);
static_assert(Index(KeyCode::Joystick4Button19) == kKeyCodeCount - 1);
// The pads' buttons are the last codes, so a valid pad and button in GamepadButton cannot give a
// code past the end of the key sets.
static_assert(kKeyCodeCount - 1 ==
              Index(KeyCode::Joystick1Button0) + kMaxGamepads * kGamepadButtons - 1);

#define PITLANE_KEY_CODE_NAME(name) #name,
// The list macro expands each key to its quoted name, so a name's place in the array is its code.
constexpr std::array<std::string_view, kKeyCodeCount> kKeyNames = {
    PITLANE_KEY_CODES(PITLANE_KEY_CODE_NAME)};
#undef PITLANE_KEY_CODE_NAME

struct KeyTables {
  // One shorter than the key count because code 0, None, is left out; key i sits at i - 1.
  std::array<KeyCode, kKeyCodeCount - 1> all;
  // Sorted by name; equal names keep ascending code order, so the first match is the lowest.
  std::array<std::pair<std::string_view, KeyCode>, kKeyCodeCount> byName;

  KeyTables() {
    for (int i = 0; i < kKeyCodeCount; ++i) {
      if (i > 0) all[i - 1] = static_cast<KeyCode>(i);
      byName[i] = {kKeyNames[i], static_cast<KeyCode>(i)};
    }
    std::stable_sort(byName.begin(), byName.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  }
};

const KeyTables& Keys() {
  // Built on the first call and shared from then on. The language guarantees a single construction
  // even when threads race to it.
  static const KeyTables tables;
  return tables;
}

// Pad axes fill the first ids, pad after pad, and the named axes follow, so an id below this is a
// pad axis.
constexpr int kPadAxisCount = kMaxGamepads * kGamepadAxes;
// The d-pad's buttons in the standard mapping.
constexpr int kDpadUpButton = 11, kDpadDownButton = 12, kDpadLeftButton = 13, kDpadRightButton = 14;
constexpr Input::AxisId kHorizontal = kPadAxisCount;
constexpr Input::AxisId kVertical = kPadAxisCount + 1;
constexpr Input::AxisId kSubmit = kPadAxisCount + 2;
constexpr Input::AxisId kCancel = kPadAxisCount + 3;
constexpr Input::AxisId kMouseX = kPadAxisCount + 4;
constexpr Input::AxisId kMouseY = kPadAxisCount + 5;
static_assert(kMouseY == Input::kAxisCount - 1);

// Pixels of mouse motion that read as 1 on "Mouse X" / "Mouse Y".
constexpr float kPixelsPerMouseUnit = 20.0f;

// byName holds views into names, so an object of this type must not be copied or moved: the views
// would still point at the old strings. Axes() keeps one in place.
struct AxisTables {
  std::array<std::string, Input::kAxisCount> names;
  std::array<std::pair<std::string_view, Input::AxisId>, Input::kAxisCount> byName;

  AxisTables() {
    for (int pad = 1; pad <= kMaxGamepads; ++pad)
      for (int axis = 1; axis <= kGamepadAxes; ++axis)
        names[Input::GamepadAxis(pad, axis)] =
            "Joystick" + std::to_string(pad) + "Axis" + std::to_string(axis);
    names[kHorizontal] = "Horizontal";
    names[kVertical] = "Vertical";
    names[kSubmit] = "Submit";
    names[kCancel] = "Cancel";
    names[kMouseX] = "Mouse X";
    names[kMouseY] = "Mouse Y";
    // Taken after every name is set, because assigning to a string later could leave its view
    // stale.
    for (int i = 0; i < Input::kAxisCount; ++i) byName[i] = {names[i], i};
    std::sort(byName.begin(), byName.end());
  }
};

const AxisTables& Axes() {
  static const AxisTables tables;
  return tables;
}

// Opposite directions cancel: with both held the result is 0, with just the negative one it is -1.
float Sign(bool negative, bool positive) {
  return static_cast<float>(static_cast<int>(positive) - static_cast<int>(negative));
}

}  // namespace

std::string_view KeyName(KeyCode code) {
  const int index = Index(code);
  // A code outside the list gets the name of code 0, so the array is not read out of bounds.
  return index >= 0 && index < kKeyCodeCount ? kKeyNames[index] : kKeyNames[0];
}

KeyCode KeyCodeFromName(std::string_view name) {
  // Earlier builds named the X key after the key list's own macro, and stored that name when X
  // was bound: it still means X.
  if (name == "PITLANE_KEY_CODE_NAME") return KeyCode::X;
  const auto& byName = Keys().byName;
  const auto it =
      std::lower_bound(byName.begin(), byName.end(), name,
                       [](const auto& entry, std::string_view n) { return entry.first < n; });
  // lower_bound gives the first entry not below the name, which may be a different one, hence the
  // comparison. Unknown names give None.
  return it != byName.end() && it->first == name ? it->second : KeyCode::None;
}

std::span<const KeyCode> AllKeyCodes() {
  return Keys().all;
}

KeyCode GamepadButton(int pad, int button) {
  // Pads count from 1 and buttons from 0. Anything else gives None, which reads as not held.
  if (pad < 1 || pad > kMaxGamepads || button < 0 || button >= kGamepadButtons)
    return KeyCode::None;
  return static_cast<KeyCode>(Index(KeyCode::Joystick1Button0) + (pad - 1) * kGamepadButtons +
                              button);
}

Vec2 ApplyStickDeadZone(Vec2 stick, float deadZone) {
  const float distance = glm::length(stick);
  // Negated so that a length that is not a number also gives zero. It also keeps a centred stick
  // with a dead zone of 0 from dividing by 0 below.
  if (!(distance > deadZone)) return {0.0f, 0.0f};
  // Rescales so that the output starts from 0 at the edge of the dead zone instead of jumping.
  // With a dead zone of 0.2, a stick at (0.6, 0) gives 0.4 / 0.8 = 0.5. The direction is kept, and
  // a length above 1 is not cut here.
  const float rescaled = (distance - deadZone) / (1.0f - deadZone);
  return stick * (rescaled / distance);
}

Input::Input() {
  // Clearing the vector each frame keeps its capacity, so frames with up to 16 events need no
  // allocation.
  pointerEvents_.reserve(16);
}

bool Input::GetKey(KeyCode code) const {
  const int index = Index(code);
  // Index 0 is None and reads as not held, as does a code out of range.
  return index > 0 && index < kKeyCodeCount && held_[index];
}

bool Input::GetKeyDown(KeyCode code) const {
  const int index = Index(code);
  return index > 0 && index < kKeyCodeCount && wentDown_[index];
}

bool Input::GetKeyUp(KeyCode code) const {
  const int index = Index(code);
  return index > 0 && index < kKeyCodeCount && wentUp_[index];
}

bool Input::AnyKeyDown() const {
  return wentDown_.any();
}

bool Input::AnyKey() const {
  return held_.any();
}

Input::AxisId Input::FindAxis(std::string_view name) {
  const auto& byName = Axes().byName;
  const auto it =
      std::lower_bound(byName.begin(), byName.end(), name,
                       [](const auto& entry, std::string_view n) { return entry.first < n; });
  // An unknown name gives kNoAxis, which the getters read as 0 and SetAxis ignores.
  return it != byName.end() && it->first == name ? it->second : kNoAxis;
}

std::string_view Input::AxisName(AxisId axis) {
  return axis >= 0 && axis < kAxisCount ? std::string_view(Axes().names[axis]) : std::string_view();
}

// Pads and axes both count from 1 here, unlike buttons. The first axis of pad 2 gets the id
// kGamepadAxes.
Input::AxisId Input::GamepadAxis(int pad, int axis) {
  if (pad < 1 || pad > kMaxGamepads || axis < 1 || axis > kGamepadAxes) return kNoAxis;
  return (pad - 1) * kGamepadAxes + (axis - 1);
}

float Input::GetAxis(AxisId axis) const {
  return axis >= 0 && axis < kAxisCount ? values_[axis] : 0.0f;
}

float Input::GetAxis(std::string_view name) const {
  return GetAxis(FindAxis(name));
}

float Input::GetAxisPeak(AxisId axis) const {
  return axis >= 0 && axis < kAxisCount ? peaks_[axis] : 0.0f;
}

float Input::GetAxisPeak(std::string_view name) const {
  return GetAxisPeak(FindAxis(name));
}

// Clears what belongs to one frame and keeps held keys and pad axis values, which last until they
// are changed.
void Input::BeginFrame() {
  wentDown_.reset();
  wentUp_.reset();
  pointerEvents_.clear();
  mouseMotion_ = {0.0f, 0.0f};
  setValues_[kMouseX] = 0.0f;
  setValues_[kMouseY] = 0.0f;
  RefreshCombinedAxes();
  // Must follow the refresh: refreshing can only raise a peak in size, so without this the last
  // frame's peaks would stay.
  peaks_ = values_;
}

void Input::SetKey(KeyCode code, bool down) {
  const int index = Index(code);
  // A repeated report of the same state is dropped, so a key that auto-repeats counts as one
  // press.
  if (index <= 0 || index >= kKeyCodeCount || held_[index] == down) return;
  // A key pressed and released within one frame ends up not held but with both its down and up
  // marks set. The refresh after each change also lets the peaks catch such a short press.
  held_[index] = down;
  (down ? wentDown_ : wentUp_)[index] = true;
  RefreshCombinedAxes();
}

void Input::SetAxis(AxisId axis, float value) {
  if (axis < 0 || axis >= kAxisCount) return;
  if (!std::isfinite(value)) {
    // Warns once an axis, since a faulty device could send such values every frame.
    if (!warnedNonFinite_[axis]) {
      warnedNonFinite_[axis] = true;
      Log::Warning("Input: axis \"" + std::string(AxisName(axis)) +
                   "\" was given a value that is not a number or infinite; it reads 0");
    }
    value = 0.0f;
  }
  setValues_[axis] = std::clamp(value, -1.0f, 1.0f);
  RefreshCombinedAxes();
}

void Input::SetAxis(std::string_view name, float value) {
  SetAxis(FindAxis(name), value);
}

void Input::SetGamepads(std::vector<std::string> names) {
  gamepads_ = std::move(names);
}

// Events with an id out of range or a position that is not a number are dropped whole. Infinite
// positions are clamped, which keeps the motion subtraction finite.
void Input::AddPointerEvent(PointerEvent event) {
  if (event.pointerId < 0 || event.pointerId > kMaxPointerId) return;
  if (std::isnan(event.position.x) || std::isnan(event.position.y)) return;
  event.position = glm::clamp(event.position, Vec2(-kMaxPointerPixels), Vec2(kMaxPointerPixels));
  // Follows whichever pointer reported last, while the mouse motion below uses pointer 0 alone.
  pointerPosition_ = event.position;
  if (event.pointerId == 0) {
    // The first position has nothing to be measured from, so it adds no motion. Later ones add up
    // over the frame.
    if (mousePositionKnown_) mouseMotion_ += event.position - lastMousePosition_;
    lastMousePosition_ = event.position;
    mousePositionKnown_ = true;
    if (event.kind != PointerEvent::Kind::Move)
      SetKey(KeyCode::Mouse0, event.kind == PointerEvent::Kind::Down);
    // SetKey refreshes just when the button changes, so a plain move needs this to bring the new
    // motion into the mouse axes.
    RefreshCombinedAxes();
  }
  pointerEvents_.push_back(event);
}

// Held keys are let go without an up mark. The last mouse position stays known, so the next mouse
// event measures its motion from there.
void Input::ResetAll() {
  held_.reset();
  wentDown_.reset();
  wentUp_.reset();
  setValues_.fill(0.0f);
  pointerEvents_.clear();
  mouseMotion_ = {0.0f, 0.0f};
  RefreshCombinedAxes();
  peaks_ = values_;
}

// values_ is left out because RestoreFrameState derives it again. Assigning the events reuses the
// capacity that out already has.
void Input::CopyFrameState(FrameState& out) const {
  out.held = held_;
  out.wentDown = wentDown_;
  out.wentUp = wentUp_;
  out.setValues = setValues_;
  out.peaks = peaks_;
  out.gamepads = gamepads_;
  out.pointerPosition = pointerPosition_;
  out.lastMousePosition = lastMousePosition_;
  out.mouseMotion = mouseMotion_;
  out.mousePositionKnown = mousePositionKnown_;
  out.pointerEvents.assign(pointerEvents_.begin(), pointerEvents_.end());
}

// Applies the setters' limits again, since the state bypasses them: axes are clamped to -1 to 1,
// positions to the pixel limit, and events with a bad pointer id are left out.
void Input::RestoreFrameState(const FrameState& state) {
  const auto inRange = [](float value) {
    return std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f;
  };
  held_ = state.held;
  wentDown_ = state.wentDown;
  wentUp_ = state.wentUp;
  // None is never held.
  held_[0] = wentDown_[0] = wentUp_[0] = false;
  for (AxisId axis = 0; axis < kAxisCount; ++axis)
    setValues_[axis] = inRange(state.setValues[axis]);
  gamepads_ = state.gamepads;
  const auto pixels = [](Vec2 p) {
    // A position with an infinite or undefined part becomes (0, 0), so unlike in AddPointerEvent
    // the event itself is kept.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return Vec2(0.0f);
    return glm::clamp(p, Vec2(-kMaxPointerPixels), Vec2(kMaxPointerPixels));
  };
  pointerPosition_ = pixels(state.pointerPosition);
  lastMousePosition_ = pixels(state.lastMousePosition);
  mouseMotion_ = pixels(state.mouseMotion);
  mousePositionKnown_ = state.mousePositionKnown;
  pointerEvents_.clear();
  for (PointerEvent event : state.pointerEvents) {
    if (event.pointerId < 0 || event.pointerId > kMaxPointerId) continue;
    event.position = pixels(event.position);
    pointerEvents_.push_back(event);
  }
  RefreshCombinedAxes();
  // Comes after the refresh, which compares against the peaks from before the restore and may
  // raise them.
  for (AxisId axis = 0; axis < kAxisCount; ++axis) peaks_[axis] = inRange(state.peaks[axis]);
}

// Rebuilds values_ from scratch, so repeated calls do not add the keys twice. It must run after
// any change to setValues_, held_ or mouseMotion_.
void Input::RefreshCombinedAxes() {
  for (AxisId axis = 0; axis < kPadAxisCount; ++axis) values_[axis] = setValues_[axis];
  const auto held = [this](KeyCode code) { return held_[Index(code)]; };
  float horizontal = Sign(held(KeyCode::LeftArrow), held(KeyCode::RightArrow));
  float vertical = Sign(held(KeyCode::DownArrow), held(KeyCode::UpArrow));
  // Every pad steers the menus with its left stick and its d-pad, read as buttons or as the
  // d-pad axes (a back-end may give either or both; the sum is clamped).
  for (int pad = 1; pad <= kMaxGamepads; ++pad) {
    horizontal +=
        setValues_[GamepadAxis(pad, 1)] + setValues_[GamepadAxis(pad, 7)] +
        Sign(held(GamepadButton(pad, kDpadLeftButton)), held(GamepadButton(pad, kDpadRightButton)));
    // The stick's y reads up as -1 while the keys and the d-pad read up as +1.
    vertical +=
        -setValues_[GamepadAxis(pad, 2)] + setValues_[GamepadAxis(pad, 8)] +
        Sign(held(GamepadButton(pad, kDpadDownButton)), held(GamepadButton(pad, kDpadUpButton)));
  }
  const float submit = held(KeyCode::Return) || held(KeyCode::KeypadEnter) ? 1.0f : 0.0f;
  const float cancel = held(KeyCode::Escape) ? 1.0f : 0.0f;
  const auto combine = [this](AxisId axis, float extra) {
    // The sum is clamped once at the end, so inputs can offset each other: the left arrow with a
    // stick at 0.4 gives -0.6.
    values_[axis] = std::clamp(setValues_[axis] + extra, -1.0f, 1.0f);
  };
  combine(kHorizontal, horizontal);
  combine(kVertical, vertical);
  combine(kSubmit, submit);
  combine(kCancel, cancel);
  // 10 pixels in a frame read as 0.5, and 20 or more as 1.
  combine(kMouseX, mouseMotion_.x / kPixelsPerMouseUnit);
  combine(kMouseY, mouseMotion_.y / kPixelsPerMouseUnit);
  // Keeps the value furthest from 0 with its sign. On a tie the earlier one stays: 0.8 followed by
  // -0.8 leaves 0.8.
  for (AxisId axis = 0; axis < kAxisCount; ++axis)
    if (std::abs(values_[axis]) > std::abs(peaks_[axis])) peaks_[axis] = values_[axis];
}

}  // namespace pitlane::platform
