/*
 * Turns SDL's queued events into key, axis and pointer changes on the engine's Input. Poll is the
 * driver: it first applies a pending change of the preferred pad number, then hands queued events
 * one by one to Handle, and at the end publishes the pad names if they changed. Handle sorts
 * events by type and passes them to the keyboard, mouse, finger or controller code, which share
 * the pad table and the finger list in Devices. The constructor has no Input at hand, so it only
 * opens pads; their names reach the game with the first Poll. If SDL cannot start, Poll does
 * nothing.
 */
#include "platform/input/input_sdl.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include <SDL.h>

#include "platform/core/log.h"

namespace pitlane::platform {
namespace {

// Works only while the KeyCode values of a range are consecutive and in SDL's order: SDLK_c -
// SDLK_a is 2, so the result is the code two after A.
constexpr KeyCode Offset(KeyCode first, int offset) {
  return static_cast<KeyCode>(static_cast<int>(first) + offset);
}

// The key as labelled on the player's layout; keys whose label is outside our table (letters
// of a non-Latin layout) fall back to their physical position.
KeyCode MapKey(const SDL_Keysym& key) {
  // The three ranges are handled by arithmetic and the single keys by the switch. A sym that
  // matches neither goes on to the scancode tests below.
  const SDL_Keycode sym = key.sym;
  if (sym >= SDLK_a && sym <= SDLK_z) return Offset(KeyCode::A, sym - SDLK_a);
  if (sym >= SDLK_0 && sym <= SDLK_9) return Offset(KeyCode::Alpha0, sym - SDLK_0);
  if (sym >= SDLK_F1 && sym <= SDLK_F12) return Offset(KeyCode::F1, sym - SDLK_F1);
  switch (sym) {
    case SDLK_BACKSPACE:
      return KeyCode::Backspace;
    case SDLK_TAB:
      return KeyCode::Tab;
    case SDLK_CLEAR:
      return KeyCode::Clear;
    case SDLK_RETURN:
      return KeyCode::Return;
    case SDLK_PAUSE:
      return KeyCode::Pause;
    case SDLK_ESCAPE:
      return KeyCode::Escape;
    case SDLK_SPACE:
      return KeyCode::Space;
    case SDLK_EXCLAIM:
      return KeyCode::Exclaim;
    case SDLK_QUOTEDBL:
      return KeyCode::DoubleQuote;
    case SDLK_HASH:
      return KeyCode::Hash;
    case SDLK_DOLLAR:
      return KeyCode::Dollar;
    case SDLK_PERCENT:
      return KeyCode::Percent;
    case SDLK_AMPERSAND:
      return KeyCode::Ampersand;
    case SDLK_QUOTE:
      return KeyCode::Quote;
    case SDLK_LEFTPAREN:
      return KeyCode::LeftParen;
    case SDLK_RIGHTPAREN:
      return KeyCode::RightParen;
    case SDLK_ASTERISK:
      return KeyCode::Asterisk;
    case SDLK_PLUS:
      return KeyCode::Plus;
    case SDLK_COMMA:
      return KeyCode::Comma;
    case SDLK_MINUS:
      return KeyCode::Minus;
    case SDLK_PERIOD:
      return KeyCode::Period;
    case SDLK_SLASH:
      return KeyCode::Slash;
    case SDLK_COLON:
      return KeyCode::Colon;
    case SDLK_SEMICOLON:
      return KeyCode::Semicolon;
    case SDLK_LESS:
      return KeyCode::Less;
    case SDLK_EQUALS:
      return KeyCode::Equals;
    case SDLK_GREATER:
      return KeyCode::Greater;
    case SDLK_QUESTION:
      return KeyCode::Question;
    case SDLK_AT:
      return KeyCode::At;
    case SDLK_LEFTBRACKET:
      return KeyCode::LeftBracket;
    case SDLK_BACKSLASH:
      return KeyCode::Backslash;
    case SDLK_RIGHTBRACKET:
      return KeyCode::RightBracket;
    case SDLK_CARET:
      return KeyCode::Caret;
    case SDLK_UNDERSCORE:
      return KeyCode::Underscore;
    case SDLK_BACKQUOTE:
      return KeyCode::BackQuote;
    case SDLK_DELETE:
      return KeyCode::Delete;
    case SDLK_KP_0:
      return KeyCode::Keypad0;
    case SDLK_KP_1:
      return KeyCode::Keypad1;
    case SDLK_KP_2:
      return KeyCode::Keypad2;
    case SDLK_KP_3:
      return KeyCode::Keypad3;
    case SDLK_KP_4:
      return KeyCode::Keypad4;
    case SDLK_KP_5:
      return KeyCode::Keypad5;
    case SDLK_KP_6:
      return KeyCode::Keypad6;
    case SDLK_KP_7:
      return KeyCode::Keypad7;
    case SDLK_KP_8:
      return KeyCode::Keypad8;
    case SDLK_KP_9:
      return KeyCode::Keypad9;
    case SDLK_KP_PERIOD:
      return KeyCode::KeypadPeriod;
    case SDLK_KP_DIVIDE:
      return KeyCode::KeypadDivide;
    case SDLK_KP_MULTIPLY:
      return KeyCode::KeypadMultiply;
    case SDLK_KP_MINUS:
      return KeyCode::KeypadMinus;
    case SDLK_KP_PLUS:
      return KeyCode::KeypadPlus;
    case SDLK_KP_ENTER:
      return KeyCode::KeypadEnter;
    case SDLK_KP_EQUALS:
      return KeyCode::KeypadEquals;
    case SDLK_UP:
      return KeyCode::UpArrow;
    case SDLK_DOWN:
      return KeyCode::DownArrow;
    case SDLK_RIGHT:
      return KeyCode::RightArrow;
    case SDLK_LEFT:
      return KeyCode::LeftArrow;
    case SDLK_INSERT:
      return KeyCode::Insert;
    case SDLK_HOME:
      return KeyCode::Home;
    case SDLK_END:
      return KeyCode::End;
    case SDLK_PAGEUP:
      return KeyCode::PageUp;
    case SDLK_PAGEDOWN:
      return KeyCode::PageDown;
    case SDLK_NUMLOCKCLEAR:
      return KeyCode::NumLock;
    case SDLK_CAPSLOCK:
      return KeyCode::CapsLock;
    case SDLK_SCROLLLOCK:
      return KeyCode::ScrollLock;
    case SDLK_LSHIFT:
      return KeyCode::LeftShift;
    case SDLK_RSHIFT:
      return KeyCode::RightShift;
    case SDLK_LCTRL:
      return KeyCode::LeftControl;
    case SDLK_RCTRL:
      return KeyCode::RightControl;
    case SDLK_LALT:
      return KeyCode::LeftAlt;
    case SDLK_RALT:
      return KeyCode::RightAlt;
    case SDLK_LGUI:
      return KeyCode::LeftMeta;
    case SDLK_RGUI:
      return KeyCode::RightMeta;
    case SDLK_MODE:
      return KeyCode::AltGr;
    case SDLK_HELP:
      return KeyCode::Help;
    case SDLK_PRINTSCREEN:
      return KeyCode::Print;
    case SDLK_SYSREQ:
      return KeyCode::SysReq;
    case SDLK_MENU:
      return KeyCode::Menu;
    default:
      break;
  }
  // Scancodes name the position on a US keyboard. SDL orders the digit row 1 to 9 and then 0,
  // while our Alpha0 comes before Alpha1, so 0 needs its own test.
  const SDL_Scancode scan = key.scancode;
  if (scan >= SDL_SCANCODE_A && scan <= SDL_SCANCODE_Z)
    return Offset(KeyCode::A, scan - SDL_SCANCODE_A);
  if (scan >= SDL_SCANCODE_1 && scan <= SDL_SCANCODE_9)
    return Offset(KeyCode::Alpha1, scan - SDL_SCANCODE_1);
  if (scan == SDL_SCANCODE_0) return KeyCode::Alpha0;
  return KeyCode::None;
}

// Our button number for an SDL controller button; -1 for buttons we do not map.
int MapButton(Uint8 button) {
  // The result is used both as the index into Pad::buttons and as the button number for
  // GamepadButton, so each value must stay below kGamepadButtons and belong to one SDL button.
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
      return 16;
    case SDL_CONTROLLER_BUTTON_B:
      return 17;
    case SDL_CONTROLLER_BUTTON_X:
      return 18;
    case SDL_CONTROLLER_BUTTON_Y:
      return 19;
    case SDL_CONTROLLER_BUTTON_BACK:
      return 10;
    case SDL_CONTROLLER_BUTTON_GUIDE:
      return 15;
    case SDL_CONTROLLER_BUTTON_START:
      return 9;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK:
      return 6;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
      return 7;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      return 4;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      return 5;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return 11;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return 12;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return 13;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return 14;
    case SDL_CONTROLLER_BUTTON_MISC1:
      return 8;
    case SDL_CONTROLLER_BUTTON_PADDLE1:
      return 0;
    case SDL_CONTROLLER_BUTTON_PADDLE2:
      return 1;
    case SDL_CONTROLLER_BUTTON_PADDLE3:
      return 2;
    case SDL_CONTROLLER_BUTTON_PADDLE4:
      return 3;
    // OnButton drops the event when it gets -1, before it indexes anything.
    default:
      return -1;
  }
}

// These repeat MapButton's D-pad numbers and must change with them. OnButton tests the range from
// kDpadUp to kDpadRight, so the four have to stay consecutive with up first and right last.
constexpr int kDpadUp = 11, kDpadDown = 12, kDpadLeft = 13, kDpadRight = 14;

// SDL axis range -32768..32767. Dividing by 32767 makes full travel (and a fully pressed
// trigger) exactly 1; the one extra step on the negative side is clamped away.
float AxisValue(Sint16 raw) {
  // For example, -32768 / 32767 is about -1.00003 and is clamped to -1, while 32767 gives exactly
  // 1 and 0 stays 0.
  return std::clamp(static_cast<float>(raw) / 32767.0f, -1.0f, 1.0f);
}

// One pad number's state. A null controller marks the slot as free. Copying a Pad copies the SDL
// handle without opening it again, so just one slot may hold a given handle, or it would be closed
// twice.
struct Pad {
  SDL_GameController* controller = nullptr;
  SDL_JoystickID instance = -1;
  std::string name;
  // Left x, left y, right x, right y before the dead zone.
  std::array<float, 4> sticks{};
  // The last reported state by our button number, kept so that OnButton can work out the D-pad
  // axes from two buttons at once.
  std::array<bool, kGamepadButtons> buttons{};
};

}  // namespace

// The state behind SdlInput, defined here so that the header needs no SDL types.
struct SdlInput::Devices {
  // The flags this object started itself. The destructor quits just these, so subsystems that were
  // already running are left to whoever started them.
  Uint32 startedSubsystems = 0;
  bool running = false;  // SDL's events are available
  // The index is the pad number minus one. Gaps are allowed, because a pad keeps its slot when a
  // lower one is unplugged.
  std::array<Pad, kMaxGamepads> pads;
  // Starts true so that the first Poll publishes the list even when no pad is connected.
  bool padsChanged = true;
  // Touches keep the smallest free pointer id (1 and up) while their finger is down.
  std::vector<std::pair<SDL_FingerID, int>> fingers;
  // Stays set once raised; Poll does not clear it, so a caller may ask at any later time.
  bool quitRequested = false;
  // Cleared at the start of each Poll, so it speaks only of the events handled by the latest one.
  bool focusLost = false;
  // Zero until SetScreenSize is called. MousePosition then leaves y unflipped if the event's
  // window gives no height either.
  int screenWidth = 0;
  int screenHeight = 0;
  // The preferred pad number as a zero-based slot.
  int firstSlot = 0;
  // A request from SetFirstPadNumber that the next Poll carries out and clears.
  bool reseat = false;

  // Free slots have instance -1, so the controller test keeps a lookup of -1 from matching one of
  // them.
  int SlotOf(SDL_JoystickID instance) const {
    for (int slot = 0; slot < kMaxGamepads; ++slot)
      if (pads[slot].controller != nullptr && pads[slot].instance == instance) return slot;
    return -1;
  }

  // Takes a device index, which is a position in SDL's current list and can shift as devices come
  // and go. Later events name the pad by its instance id instead, so that is what the slot stores.
  void Open(int deviceIndex) {
    // Joysticks for which SDL has no controller mapping are left out, since their buttons could
    // not be translated by MapButton.
    if (!SDL_IsGameController(deviceIndex)) return;
    // Pads connected before we started arrive both from the constructor's scan and as an
    // added event; open each once.
    if (SlotOf(SDL_JoystickGetDeviceInstanceID(deviceIndex)) >= 0) return;
    // The preferred number when it is free, else the lowest free one.
    auto free = pads[firstSlot].controller == nullptr ? pads.begin() + firstSlot : pads.end();
    // Runs only when the preferred slot is taken. With slot 1 preferred and in use and slot 0
    // free, the new pad gets slot 0 and so number 1.
    for (int slot = 0; slot < kMaxGamepads && free == pads.end(); ++slot)
      if (pads[slot].controller == nullptr) free = pads.begin() + slot;
    if (free == pads.end()) {
      Log::Info("Input: a fifth gamepad was connected; only four are used");
      return;
    }
    // The slot is not written until the open has succeeded, so a failure leaves it free for the
    // next pad.
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (controller == nullptr) {
      Log::Warning(std::string("Input: cannot open a gamepad: ") + SDL_GetError());
      return;
    }
    const char* name = SDL_GameControllerName(controller);
    *free = Pad{};
    free->controller = controller;
    free->instance = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    // The fallback also covers an empty name, because PublishPads uses empty names for slots
    // without a pad.
    free->name = name != nullptr && *name != '\0' ? name : "Gamepad";
    padsChanged = true;
    Log::Info("Input: gamepad " + std::to_string(free - pads.begin() + 1) +
              " connected: " + free->name);
  }

  // Every button and axis of a pad number reads released.
  static void Release(Input& input, int slot) {
    // Buttons count from 0 but axes from 1, hence the different loop bounds.
    for (int button = 0; button < kGamepadButtons; ++button)
      input.SetKey(GamepadButton(slot + 1, button), false);
    for (int axis = 1; axis <= kGamepadAxes; ++axis)
      input.SetAxis(Input::GamepadAxis(slot + 1, axis), 0.0f);
  }

  // A lone pad moves to the preferred number (applied at the next poll, which owns the input).
  void Reseat(Input& input) {
    // The slot in "at" is the last one found, which is the lone pad only if the count ends at 1.
    int connected = 0;
    int at = -1;
    for (int slot = 0; slot < kMaxGamepads; ++slot)
      if (pads[slot].controller != nullptr) {
        ++connected;
        at = slot;
      }
    // With two or more pads nobody is renumbered in the middle of a game, and with none there is
    // nothing to move.
    if (connected != 1 || at == firstSlot) return;
    // Must come before the move: later events are reported under the new number, so anything held
    // on the old one would stay held.
    Release(input, at);
    // The stored stick and D-pad state moves along, so the next event for one axis still combines
    // with the right value of the other.
    pads[firstSlot] = pads[at];
    pads[at] = Pad{};
    padsChanged = true;
    Log::Info("Input: gamepad " + std::to_string(at + 1) + " is now gamepad " +
              std::to_string(firstSlot + 1));
  }

  // Keys, mouse buttons and fingers held when the window lost the focus would never see their
  // release.
  void ReleaseKeyboardAndPointers(Input& input) {
    // Relies on AllKeyCodes listing keyboard and mouse codes before the first button of pad 1.
    // Stopping there leaves pad buttons as they are.
    for (KeyCode code : AllKeyCodes()) {
      if (code >= GamepadButton(1, 0)) break;
      // The left button is reported as pointer 0 and not through SetKey, so its release is sent as
      // a pointer event below.
      if (code == KeyCode::Mouse0) continue;
      if (input.GetKey(code)) input.SetKey(code, false);
    }
    if (input.GetKey(KeyCode::Mouse0))
      input.AddPointerEvent({Input::PointerEvent::Kind::Up, 0, input.PointerPosition()});
    // The finger list stores no positions, so each Up is placed at the current pointer position.
    for (const auto& [finger, id] : fingers)
      input.AddPointerEvent({Input::PointerEvent::Kind::Up, id, input.PointerPosition()});
    // A finger still on the glass is unknown from here on, so OnFinger ignores its later moves and
    // its release until it goes down again.
    fingers.clear();
  }

  // Takes the instance id. A pad that was never given a slot, such as one too many, is not found
  // and needs no cleanup.
  void Close(Input& input, SDL_JoystickID instance) {
    const int slot = SlotOf(instance);
    if (slot < 0) return;
    // Buttons held while the cable came out would otherwise stay held forever.
    Release(input, slot);
    SDL_GameControllerClose(pads[slot].controller);
    Log::Info("Input: gamepad " + std::to_string(slot + 1) + " disconnected");
    pads[slot] = Pad{};
    padsChanged = true;
  }

  // The list is as long as the highest connected slot requires, with empty names for gaps. Pads in
  // slots 0 and 2 give three names, the middle one empty, so the position still tells the pad
  // number. No pads give an empty list.
  void PublishPads(Input& input) {
    if (!padsChanged) return;
    padsChanged = false;
    std::vector<std::string> names;
    for (int slot = 0; slot < kMaxGamepads; ++slot) {
      if (pads[slot].controller == nullptr) continue;
      names.resize(slot + 1);
      names[slot] = pads[slot].name;
    }
    input.SetGamepads(std::move(names));
  }

  // A D-pad button is reported twice, as a button and as part of axis 7 or 8.
  void OnButton(Input& input, const SDL_ControllerButtonEvent& event) {
    const int slot = SlotOf(event.which);
    const int button = MapButton(event.button);
    if (slot < 0 || button < 0) return;
    const bool down = event.state == SDL_PRESSED;
    Pad& pad = pads[slot];
    pad.buttons[button] = down;
    input.SetKey(GamepadButton(slot + 1, button), down);
    if (button >= kDpadUp && button <= kDpadRight) {
      // Taking the difference of both held states makes opposite directions cancel. With left and
      // right held axis 7 is 0, and when left is released it becomes 1 without a new press of
      // right.
      const auto held = [&pad](int b) { return pad.buttons[b] ? 1.0f : 0.0f; };
      input.SetAxis(Input::GamepadAxis(slot + 1, 7), held(kDpadRight) - held(kDpadLeft));
      input.SetAxis(Input::GamepadAxis(slot + 1, 8), held(kDpadUp) - held(kDpadDown));
    }
  }

  // Triggers are passed on singly, while a stick is always sent as a pair.
  void OnAxis(Input& input, const SDL_ControllerAxisEvent& event) {
    const int slot = SlotOf(event.which);
    if (slot < 0) return;
    const int pad = slot + 1;
    switch (event.axis) {
      case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
        // A trigger rests at 0 and has no negative side, so values below 0 are cut off.
        input.SetAxis(Input::GamepadAxis(pad, 5), std::max(0.0f, AxisValue(event.value)));
        return;
      case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
        input.SetAxis(Input::GamepadAxis(pad, 6), std::max(0.0f, AxisValue(event.value)));
        return;
      case SDL_CONTROLLER_AXIS_LEFTX:
      case SDL_CONTROLLER_AXIS_LEFTY:
      case SDL_CONTROLLER_AXIS_RIGHTX:
      case SDL_CONTROLLER_AXIS_RIGHTY: {
        // SDL's y already reads up as negative, which is what Axis2/Axis4 promise.
        std::array<float, 4>& sticks = pads[slot].sticks;
        // SDL numbers left x, left y, right x and right y from 0 to 3, the same order as the
        // array, so the axis serves as the index.
        sticks[event.axis] = AxisValue(event.value);
        // Picks the stick's first index. Right y is axis 3, so first is 2, sticks 2 and 3 are
        // read, and axes 3 and 4 are set.
        const int first = event.axis < SDL_CONTROLLER_AXIS_RIGHTX ? 0 : 2;
        // The dead zone is given both coordinates, but an event carries just one, so the other
        // comes from the stored raw values. Both results are then sent, since one event may change
        // both.
        const Vec2 stick = ApplyStickDeadZone({sticks[first], sticks[first + 1]});
        input.SetAxis(Input::GamepadAxis(pad, first + 1), stick.x);
        input.SetAxis(Input::GamepadAxis(pad, first + 2), stick.y);
        return;
      }
      default:
        return;
    }
  }

  // The size of the event's window, or the size set by the engine.
  std::pair<int, int> ScreenSize(Uint32 windowId) const {
    // Window id 0 means no window. The subsystem test avoids asking for windows when SDL's video
    // part is not running.
    if (windowId != 0 && SDL_WasInit(SDL_INIT_VIDEO) != 0) {
      if (SDL_Window* window = SDL_GetWindowFromID(windowId)) {
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(window, &width, &height);
        // A window without height cannot be used for flipping, so the engine's size is used
        // instead.
        if (height > 0) return {width, height};
      }
    }
    return {screenWidth, screenHeight};
  }

  // SDL counts rows from the top; the widget layer counts from the bottom.
  Vec2 MousePosition(Uint32 windowId, int x, int y) const {
    // In a window 720 high, row 0 becomes 719 and row 719 becomes 0. Without a known height y is
    // passed on as it came.
    const int height = ScreenSize(windowId).second;
    return {static_cast<float>(x), static_cast<float>(height > 0 ? height - 1 - y : y)};
  }

  // Finger coordinates are fractions of the window from 0 to 1. At a width of 1280, x = 1 gives
  // 1279, the last column. The lower bound of 0 keeps an unknown size from producing negative
  // pixels.
  Vec2 TouchPosition(Uint32 windowId, float x, float y) const {
    const auto [width, height] = ScreenSize(windowId);
    return {x * static_cast<float>(std::max(width - 1, 0)),
            (1.0f - y) * static_cast<float>(std::max(height - 1, 0))};
  }

  // The left button becomes a Down or Up of pointer 0, so mouse and touch share one path. The
  // other buttons are plain keys without a position.
  void OnMouseButton(Input& input, const SDL_MouseButtonEvent& event) {
    if (event.which == SDL_TOUCH_MOUSEID) return;  // a touch, already reported as one
    const bool down = event.state == SDL_PRESSED;
    switch (event.button) {
      case SDL_BUTTON_LEFT:
        input.AddPointerEvent(
            {down ? Input::PointerEvent::Kind::Down : Input::PointerEvent::Kind::Up, 0,
             MousePosition(event.windowID, event.x, event.y)});
        return;
      case SDL_BUTTON_RIGHT:
        input.SetKey(KeyCode::Mouse1, down);
        return;
      case SDL_BUTTON_MIDDLE:
        input.SetKey(KeyCode::Mouse2, down);
        return;
      case SDL_BUTTON_X1:
        input.SetKey(KeyCode::Mouse3, down);
        return;
      case SDL_BUTTON_X2:
        input.SetKey(KeyCode::Mouse4, down);
        return;
      default:
        return;
    }
  }

  void OnFinger(Input& input, const SDL_TouchFingerEvent& event) {
    auto it = std::find_if(fingers.begin(), fingers.end(),
                           [&event](const auto& finger) { return finger.first == event.fingerId; });
    Input::PointerEvent pointer;
    pointer.position = TouchPosition(event.windowID, event.x, event.y);
    if (event.type == SDL_FINGERDOWN) {
      // A second Down for a finger already in the list keeps its id and takes no new one.
      if (it == fingers.end()) {
        // Tries 1, 2 and so on until no finger holds the number. With 1 and 3 in use the new
        // finger gets 2.
        int id = 1;
        while (std::any_of(fingers.begin(), fingers.end(),
                           [id](const auto& finger) { return finger.second == id; }))
          ++id;
        it = fingers.insert(fingers.end(), {event.fingerId, id});
      }
      pointer.kind = Input::PointerEvent::Kind::Down;
    } else {
      if (it == fingers.end()) return;  // went down before we started listening
      pointer.kind = event.type == SDL_FINGERUP ? Input::PointerEvent::Kind::Up
                                                : Input::PointerEvent::Kind::Move;
    }
    // The id has to be read before the erase on the next line, which makes the iterator invalid.
    pointer.pointerId = it->second;
    if (event.type == SDL_FINGERUP) fingers.erase(it);
    input.AddPointerEvent(pointer);
  }

  void Handle(Input& input, const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        quitRequested = true;
        return;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) quitRequested = true;
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          // The release happens at this event's place in the queue, so key presses that follow it
          // in the same poll still count.
          focusLost = true;
          ReleaseKeyboardAndPointers(input);
        }
        return;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        // Auto-repeat while a key is held would otherwise arrive as further presses.
        if (event.key.repeat != 0) return;
        input.SetKey(MapKey(event.key.keysym), event.type == SDL_KEYDOWN);
        return;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        OnMouseButton(input, event.button);
        return;
      case SDL_MOUSEMOTION:
        // SDL also makes mouse motion out of touches; those already arrive as finger events.
        if (event.motion.which == SDL_TOUCH_MOUSEID) return;
        input.AddPointerEvent(
            {Input::PointerEvent::Kind::Move, 0,
             MousePosition(event.motion.windowID, event.motion.x, event.motion.y)});
        return;
      case SDL_FINGERDOWN:
      case SDL_FINGERUP:
      case SDL_FINGERMOTION:
        OnFinger(input, event.tfinger);
        return;
      // For an added device "which" is a device index, for a removed one it is an instance id, so
      // the two cannot be swapped.
      case SDL_CONTROLLERDEVICEADDED:
        Open(event.cdevice.which);
        return;
      case SDL_CONTROLLERDEVICEREMOVED:
        Close(input, event.cdevice.which);
        return;
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP:
        OnButton(input, event.cbutton);
        return;
      case SDL_CONTROLLERAXISMOTION:
        OnAxis(input, event.caxis);
        return;
      default:
        return;
    }
  }
};

SdlInput::SdlInput() : devices_(std::make_unique<Devices>()) {
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  constexpr Uint32 kNeeded = SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS;
  // Keeps the needed flags that are not up yet. If events already run but controllers do not, just
  // the controller flag is left.
  const Uint32 missing = kNeeded & ~SDL_WasInit(kNeeded);
  if (missing != 0) {
    if (SDL_InitSubSystem(missing) != 0) {
      Log::Warning(std::string("Input: SDL could not start gamepads and events: ") +
                   SDL_GetError());
      // The flag running stays false and startedSubsystems stays 0, so Poll returns at once and
      // the destructor has nothing to quit.
      return;
    }
    devices_->startedSubsystems = missing;
  }
  devices_->running = true;
  // SDL_NumJoysticks is negative on an error, in which case the loop does not run.
  for (int index = 0; index < SDL_NumJoysticks(); ++index) devices_->Open(index);
}

SdlInput::~SdlInput() {
  // Controllers are closed before the subsystem that owns them is shut down.
  for (Pad& pad : devices_->pads)
    if (pad.controller != nullptr) SDL_GameControllerClose(pad.controller);
  if (devices_->startedSubsystems != 0) SDL_QuitSubSystem(devices_->startedSubsystems);
}

void SdlInput::Poll(Input& input, int /*frame*/, double /*time*/) {
  if (!devices_->running) return;
  devices_->focusLost = false;
  // Done before the queue is read, so that this poll's pad events already go to the new number.
  if (devices_->reseat) {
    devices_->reseat = false;
    devices_->Reseat(input);
  }
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) devices_->Handle(input, event);
  // Comes after the queue is empty, so several pads plugged in or out during one poll lead to a
  // single update of the list.
  devices_->PublishPads(input);
}

bool SdlInput::QuitRequested() const {
  return devices_->quitRequested;
}

void SdlInput::SetScreenSize(int width, int height) {
  devices_->screenWidth = width;
  devices_->screenHeight = height;
}

void SdlInput::SetFirstPadNumber(int pad) {
  // Numbers outside the range are pulled to the nearest valid one, so 0 is treated as 1.
  const int slot = std::clamp(pad, 1, kMaxGamepads) - 1;
  if (slot == devices_->firstSlot) return;
  devices_->firstSlot = slot;
  // The move waits for the next Poll because it must release buttons on an Input. If the number is
  // changed back before then, Reseat finds the pad in place and does nothing.
  devices_->reseat = true;
}

bool SdlInput::FocusLost() const {
  return devices_->focusLost;
}

}  // namespace pitlane::platform
