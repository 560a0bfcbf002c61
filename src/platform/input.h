#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"

namespace pitlane::platform {

inline constexpr int kMaxGamepads = 4;
inline constexpr int kGamepadButtons = 20;
inline constexpr int kGamepadAxes = 10;

// Every key code, in its one fixed order: None, the keyboard, the mouse buttons, then the
// gamepad buttons pad by pad. Bindings and timelines store the names, and the order is part of
// what callers may rely on (keyboard < mouse < gamepad), so entries are only ever appended to
// the end of their group, never reordered or renamed.
// clang-format off
#define PITLANE_KEY_CODES(X)                                                                   \
  X(None)                                                                                      \
  X(Backspace) X(Tab) X(Clear) X(Return) X(Pause) X(Escape) X(Space) X(Exclaim) X(DoubleQuote) \
  X(Hash) X(Dollar) X(Percent) X(Ampersand) X(Quote) X(LeftParen) X(RightParen) X(Asterisk)    \
  X(Plus) X(Comma) X(Minus) X(Period) X(Slash)                                                 \
  X(Alpha0) X(Alpha1) X(Alpha2) X(Alpha3) X(Alpha4)                                            \
  X(Alpha5) X(Alpha6) X(Alpha7) X(Alpha8) X(Alpha9)                                            \
  X(Colon) X(Semicolon) X(Less) X(Equals) X(Greater) X(Question) X(At)                         \
  X(LeftBracket) X(Backslash) X(RightBracket) X(Caret) X(Underscore) X(BackQuote)              \
  X(A) X(B) X(C) X(D) X(E) X(F) X(G) X(H) X(I) X(J) X(K) X(L) X(M)                             \
  X(N) X(O) X(P) X(Q) X(R) X(S) X(T) X(U) X(V) X(W) X(X) X(Y) X(Z)                             \
  X(Delete)                                                                                    \
  X(Keypad0) X(Keypad1) X(Keypad2) X(Keypad3) X(Keypad4)                                       \
  X(Keypad5) X(Keypad6) X(Keypad7) X(Keypad8) X(Keypad9)                                       \
  X(KeypadPeriod) X(KeypadDivide) X(KeypadMultiply) X(KeypadMinus) X(KeypadPlus)               \
  X(KeypadEnter) X(KeypadEquals)                                                               \
  X(UpArrow) X(DownArrow) X(RightArrow) X(LeftArrow)                                           \
  X(Insert) X(Home) X(End) X(PageUp) X(PageDown)                                               \
  X(F1) X(F2) X(F3) X(F4) X(F5) X(F6) X(F7) X(F8) X(F9) X(F10) X(F11) X(F12)                   \
  X(NumLock) X(CapsLock) X(ScrollLock)                                                         \
  X(LeftShift) X(RightShift) X(LeftControl) X(RightControl) X(LeftAlt) X(RightAlt)             \
  X(LeftMeta) X(RightMeta) X(AltGr) X(Help) X(Print) X(SysReq) X(Menu)                         \
  X(Mouse0) X(Mouse1) X(Mouse2) X(Mouse3) X(Mouse4) X(Mouse5) X(Mouse6)                        \
  PITLANE_GAMEPAD_BUTTON_CODES(X, 1)                                                           \
  PITLANE_GAMEPAD_BUTTON_CODES(X, 2)                                                           \
  PITLANE_GAMEPAD_BUTTON_CODES(X, 3)                                                           \
  PITLANE_GAMEPAD_BUTTON_CODES(X, 4)

// The twenty buttons of one gamepad, "Joystick<pad>Button0".."Joystick<pad>Button19".
#define PITLANE_GAMEPAD_BUTTON_CODES(X, pad)                                                   \
  X(Joystick##pad##Button0)  X(Joystick##pad##Button1)  X(Joystick##pad##Button2)              \
  X(Joystick##pad##Button3)  X(Joystick##pad##Button4)  X(Joystick##pad##Button5)              \
  X(Joystick##pad##Button6)  X(Joystick##pad##Button7)  X(Joystick##pad##Button8)              \
  X(Joystick##pad##Button9)  X(Joystick##pad##Button10) X(Joystick##pad##Button11)             \
  X(Joystick##pad##Button12) X(Joystick##pad##Button13) X(Joystick##pad##Button14)             \
  X(Joystick##pad##Button15) X(Joystick##pad##Button16) X(Joystick##pad##Button17)             \
  X(Joystick##pad##Button18) X(Joystick##pad##Button19)
// clang-format on

#define PITLANE_KEY_CODE_ENUMERATOR(name) name,
enum class KeyCode : std::uint16_t { PITLANE_KEY_CODES(PITLANE_KEY_CODE_ENUMERATOR) };
#undef PITLANE_KEY_CODE_ENUMERATOR

#define PITLANE_KEY_CODE_COUNT(name) +1
// Number of key codes including None; codes run 0..kKeyCodeCount-1.
inline constexpr int kKeyCodeCount = 0 PITLANE_KEY_CODES(PITLANE_KEY_CODE_COUNT);
#undef PITLANE_KEY_CODE_COUNT

// The stable name of a code ("LeftArrow", "Joystick1Button16"); "None" for None.
std::string_view KeyName(KeyCode code);
// The first code, in ascending order, whose name is exactly `name` (case matters); None for
// anything else, including empty text and axis names.
KeyCode KeyCodeFromName(std::string_view name);
// Every code but None, in ascending order.
std::span<const KeyCode> AllKeyCodes();
// The code of a gamepad button; `pad` counts from 1, `button` from 0. None when out of range.
KeyCode GamepadButton(int pad, int button);

// Radius of the dead zone that back-ends apply to analogue sticks (never to triggers).
inline constexpr float kStickDeadZone = 0.15f;
// Radial dead zone: a stick closer than `deadZone` to its centre reads 0; beyond it the
// distance is rescaled so that the edge of the dead zone reads 0 and full travel still reads 1,
// keeping the direction. Components are not clamped.
Vec2 ApplyStickDeadZone(Vec2 stick, float deadZone = kStickDeadZone);

// The input state of one game, as of the current frame. Owned by the engine; game code reads
// it, back-ends write it once per frame through the frame protocol below.
//
// Named axes, every one reading -1..1:
//   "Joystick<p>Axis<n>"  p = 1..4, n = 1..10: raw gamepad axes as set by the back-end.
//   "Horizontal"  LeftArrow/A = -1, RightArrow/D = +1, plus pad 1's left stick x.
//   "Vertical"    DownArrow/S = -1, UpArrow/W = +1, minus pad 1's left stick y (so that up is
//                 +1 for keyboard and stick alike). No smoothing on either.
//   "Submit"      1 while Return or KeypadEnter is held.
//   "Cancel"      1 while Escape is held.
//   "Mouse X", "Mouse Y"  mouse motion this frame, in pixels / 20 (y up).
// A value set directly on one of the combined axes (a touch steering button, a script) adds to
// what the keys and the stick give; the sum is clamped. Unknown names read 0.
//
// Standard gamepad mapping, applied by back-ends (pad numbers count from 1 in connection
// order):
//   Axis1/Axis2   left stick x (right +1) / y (up -1, down +1); radial dead zone
//   Axis3/Axis4   right stick x / y, same signs; radial dead zone
//   Axis5/Axis6   left / right trigger, 0 at rest, exactly 1 fully pressed; no dead zone
//   Axis7/Axis8   d-pad x (right +1) / y (up +1), -1, 0 or 1
//   Button0..3    back paddles 1..4          Button4/5    left / right shoulder
//   Button6/7     left / right stick click   Button8      misc (share, capture, mic)
//   Button9       Start                      Button10     Back
//   Button11..14  d-pad up, down, left, right (also on Axis7/Axis8)
//   Button15      guide                      Button16..19 A, B, X, Y
class Input {
 public:
  using AxisId = int;
  static constexpr AxisId kNoAxis = -1;
  // How many named axes there are; ids run 0..kAxisCount-1.
  static constexpr int kAxisCount = kMaxGamepads * kGamepadAxes + 6;

  // A pointer (mouse or touch) event of this frame, for the widget layer. Pointer 0 is the
  // mouse's left button; touches are 1 and up. Positions are pixels, origin bottom-left.
  // Touches past kMaxPointerId are ignored (no screen tracks that many fingers), so the widgets
  // follow a bounded set of pointers; positions are kept within ±kMaxPointerPixels.
  static constexpr int kMaxPointerId = 31;
  static constexpr float kMaxPointerPixels = 1.0e6f;
  struct PointerEvent {
    enum class Kind { Down, Up, Move };
    Kind kind = Kind::Move;
    int pointerId = 0;
    Vec2 position{0.0f, 0.0f};
  };

  Input();

  // Reads for game code. GetKey and GetAxis(AxisId) are array reads, fine for every frame.
  bool GetKey(KeyCode code) const;      // held now; None is never held
  bool GetKeyDown(KeyCode code) const;  // went down this frame
  bool GetKeyUp(KeyCode code) const;    // went up this frame
  bool AnyKeyDown() const;              // some key or button went down this frame
  bool AnyKey() const;                  // some key or button is held now

  // Resolve a name once (at Awake/Start) and keep the id; kNoAxis for an unknown name.
  static AxisId FindAxis(std::string_view name);
  // The name of an axis id; empty for kNoAxis and out-of-range ids.
  static std::string_view AxisName(AxisId axis);
  // The id of "Joystick<pad>Axis<axis>"; both count from 1. kNoAxis when out of range.
  static AxisId GamepadAxis(int pad, int axis);
  float GetAxis(AxisId axis) const;  // kNoAxis reads 0
  float GetAxis(std::string_view name) const;

  // Names of the connected pads, index 0 = pad 1. A pad keeps its number while connected, so
  // a free number below a connected pad shows as an empty name.
  const std::vector<std::string>& ConnectedGamepads() const { return gamepads_; }

  // Position of the last pointer event (mouse or touch), pixels, origin bottom-left.
  Vec2 PointerPosition() const { return pointerPosition_; }
  // This frame's pointer events in the order they happened.
  std::span<const PointerEvent> PointerEvents() const { return pointerEvents_; }

  // Frame protocol: the engine calls BeginFrame, then the back-end's Poll, then runs the game.

  // Clears the went-down / went-up flags, this frame's pointer events and mouse motion.
  void BeginFrame();
  // Records a went-down or went-up flag when the state changes; None is ignored.
  void SetKey(KeyCode code, bool down);
  // Clamped to -1..1. A NaN or infinite value reads 0 and is logged once per axis. Unknown
  // axes are ignored.
  void SetAxis(AxisId axis, float value);
  void SetAxis(std::string_view name, float value);
  void SetGamepads(std::vector<std::string> names);
  // Appends the event and moves PointerPosition. A Down / Up of pointer 0 also presses /
  // releases Mouse0, and a move of pointer 0 counts as mouse motion for "Mouse X"/"Mouse Y".
  // An event with an id outside 0..kMaxPointerId or a position that is not a number is dropped.
  void AddPointerEvent(PointerEvent event);
  // Everything released and every axis 0, without went-down or went-up flags (for a lost
  // focus, a pause or a scene change). Gamepads and the pointer position stay.
  void ResetAll();

 private:
  void RefreshCombinedAxes();

  std::bitset<kKeyCodeCount> held_;
  std::bitset<kKeyCodeCount> wentDown_;
  std::bitset<kKeyCodeCount> wentUp_;
  // What back-ends set, and what game code reads (set values plus keys and sticks, clamped).
  std::array<float, kAxisCount> setValues_{};
  std::array<float, kAxisCount> values_{};
  std::bitset<kAxisCount> warnedNonFinite_;
  std::vector<std::string> gamepads_;
  Vec2 pointerPosition_{0.0f, 0.0f};
  Vec2 lastMousePosition_{0.0f, 0.0f};
  bool mousePositionKnown_ = false;
  Vec2 mouseMotion_{0.0f, 0.0f};  // pixels this frame
  std::vector<PointerEvent> pointerEvents_;
};

// A source of input: real devices or a script. Poll runs once per frame, right after
// Input::BeginFrame; `frame` counts from 0 and `time` is game time in seconds.
class InputBackend {
 public:
  virtual ~InputBackend() = default;
  virtual void Poll(Input& input, int frame, double time) = 0;
};

}  // namespace pitlane::platform
