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
// the end of their group, never reordered or renamed. (The list's parameter is not called X:
// the key X would then expand to the parameter's argument.)
// clang-format off
#define PITLANE_KEY_CODES(KEY)                                                                     \
  KEY(None)                                                                                        \
  KEY(Backspace) KEY(Tab) KEY(Clear) KEY(Return) KEY(Pause) KEY(Escape) KEY(Space) KEY(Exclaim)    \
  KEY(DoubleQuote)                                                                                 \
  KEY(Hash) KEY(Dollar) KEY(Percent) KEY(Ampersand) KEY(Quote) KEY(LeftParen) KEY(RightParen)      \
  KEY(Asterisk)                                                                                    \
  KEY(Plus) KEY(Comma) KEY(Minus) KEY(Period) KEY(Slash)                                           \
  KEY(Alpha0) KEY(Alpha1) KEY(Alpha2) KEY(Alpha3) KEY(Alpha4)                                      \
  KEY(Alpha5) KEY(Alpha6) KEY(Alpha7) KEY(Alpha8) KEY(Alpha9)                                      \
  KEY(Colon) KEY(Semicolon) KEY(Less) KEY(Equals) KEY(Greater) KEY(Question) KEY(At)               \
  KEY(LeftBracket) KEY(Backslash) KEY(RightBracket) KEY(Caret) KEY(Underscore) KEY(BackQuote)      \
  KEY(A) KEY(B) KEY(C) KEY(D) KEY(E) KEY(F) KEY(G) KEY(H) KEY(I) KEY(J) KEY(K) KEY(L) KEY(M)       \
  KEY(N) KEY(O) KEY(P) KEY(Q) KEY(R) KEY(S) KEY(T) KEY(U) KEY(V) KEY(W) KEY(X) KEY(Y) KEY(Z)       \
  KEY(Delete)                                                                                      \
  KEY(Keypad0) KEY(Keypad1) KEY(Keypad2) KEY(Keypad3) KEY(Keypad4)                                 \
  KEY(Keypad5) KEY(Keypad6) KEY(Keypad7) KEY(Keypad8) KEY(Keypad9)                                 \
  KEY(KeypadPeriod) KEY(KeypadDivide) KEY(KeypadMultiply) KEY(KeypadMinus) KEY(KeypadPlus)         \
  KEY(KeypadEnter) KEY(KeypadEquals)                                                               \
  KEY(UpArrow) KEY(DownArrow) KEY(RightArrow) KEY(LeftArrow)                                       \
  KEY(Insert) KEY(Home) KEY(End) KEY(PageUp) KEY(PageDown)                                         \
  KEY(F1) KEY(F2) KEY(F3) KEY(F4) KEY(F5) KEY(F6) KEY(F7) KEY(F8) KEY(F9) KEY(F10) KEY(F11)        \
  KEY(F12)                                                                                         \
  KEY(NumLock) KEY(CapsLock) KEY(ScrollLock)                                                       \
  KEY(LeftShift) KEY(RightShift) KEY(LeftControl) KEY(RightControl) KEY(LeftAlt) KEY(RightAlt)     \
  KEY(LeftMeta) KEY(RightMeta) KEY(AltGr) KEY(Help) KEY(Print) KEY(SysReq) KEY(Menu)               \
  KEY(Mouse0) KEY(Mouse1) KEY(Mouse2) KEY(Mouse3) KEY(Mouse4) KEY(Mouse5) KEY(Mouse6)              \
  PITLANE_GAMEPAD_BUTTON_CODES(KEY, 1)                                                             \
  PITLANE_GAMEPAD_BUTTON_CODES(KEY, 2)                                                             \
  PITLANE_GAMEPAD_BUTTON_CODES(KEY, 3)                                                             \
  PITLANE_GAMEPAD_BUTTON_CODES(KEY, 4)

// The twenty buttons of one gamepad, "Joystick<pad>Button0".."Joystick<pad>Button19".
#define PITLANE_GAMEPAD_BUTTON_CODES(KEY, pad)                                                     \
  KEY(Joystick##pad##Button0)  KEY(Joystick##pad##Button1)  KEY(Joystick##pad##Button2)            \
  KEY(Joystick##pad##Button3)  KEY(Joystick##pad##Button4)  KEY(Joystick##pad##Button5)            \
  KEY(Joystick##pad##Button6)  KEY(Joystick##pad##Button7)  KEY(Joystick##pad##Button8)            \
  KEY(Joystick##pad##Button9)  KEY(Joystick##pad##Button10) KEY(Joystick##pad##Button11)           \
  KEY(Joystick##pad##Button12) KEY(Joystick##pad##Button13) KEY(Joystick##pad##Button14)           \
  KEY(Joystick##pad##Button15) KEY(Joystick##pad##Button16) KEY(Joystick##pad##Button17)           \
  KEY(Joystick##pad##Button18) KEY(Joystick##pad##Button19)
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
//   "Horizontal"  LeftArrow = -1, RightArrow = +1, plus every pad's left stick x and d-pad
//                 (its axis 7 and its buttons 13 / 14).
//   "Vertical"    DownArrow = -1, UpArrow = +1, minus every pad's left stick y (so that up is
//                 +1 for keyboard and stick alike), plus every pad's d-pad (axis 8, buttons
//                 11 / 12). No smoothing on either. These are the menus' directions: letter
//                 keys stay out of them, since they are the players' own driving keys.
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
    friend bool operator==(const PointerEvent&, const PointerEvent&) = default;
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
  // The value of the largest size the axis had at any moment of this frame's input: a key
  // pressed and released within one frame still shows here, where GetAxis already reads it
  // released. kNoAxis reads 0.
  float GetAxisPeak(AxisId axis) const;
  float GetAxisPeak(std::string_view name) const;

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

  // Everything a frame's game code can read, for recording races and playing them back: the
  // keys with this frame's flags, the values back-ends set and this frame's peaks, the pads, the
  // pointer and this frame's pointer events. The default is a frame with nothing pressed.
  struct FrameState {
    std::bitset<kKeyCodeCount> held, wentDown, wentUp;
    std::array<float, kAxisCount> setValues{}, peaks{};
    std::vector<std::string> gamepads;
    Vec2 pointerPosition{0.0f, 0.0f}, lastMousePosition{0.0f, 0.0f}, mouseMotion{0.0f, 0.0f};
    bool mousePositionKnown = false;
    std::vector<PointerEvent> pointerEvents;
    friend bool operator==(const FrameState&, const FrameState&) = default;
  };
  // This frame's state, into `out` (reusing its storage).
  void CopyFrameState(FrameState& out) const;
  // Makes this frame's state exactly `state`: what game code reads is then what it read in the
  // frame the state was copied from. Non-finite or out-of-range values are brought into range.
  void RestoreFrameState(const FrameState& state);

 private:
  void RefreshCombinedAxes();

  std::bitset<kKeyCodeCount> held_;
  std::bitset<kKeyCodeCount> wentDown_;
  std::bitset<kKeyCodeCount> wentUp_;
  // What back-ends set, and what game code reads (set values plus keys and sticks, clamped).
  std::array<float, kAxisCount> setValues_{};
  std::array<float, kAxisCount> values_{};
  std::array<float, kAxisCount> peaks_{};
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
