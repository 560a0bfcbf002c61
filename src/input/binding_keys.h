#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/input.h"

namespace pitlane::platform {
class SettingsStore;
}

namespace pitlane {

// Input bindings live in the settings store as text, one key per player, device and action:
// "PP_" + player (1 or 2) + "_" + device ("Pad" or "Desktop") + "_" + action, for example
// "PP_1_Desktop_Left" or "PP_2_Pad_Pause". A value is a key name ("LeftArrow", "H",
// "Joystick1Button16"), a named axis ("Joystick1Axis6"), or empty for unbound. The car, the
// menus and the remapping page all read these same keys.

inline constexpr int kBindingPlayers = 2;

enum class BindingDevice { Pad, Desktop };

// The actions, in the order that is also their index in the default lists.
enum BindingAction : int {
  kBindLeft,
  kBindRight,
  kBindAcceleration,
  kBindBreak,
  kBindOther,  // spare, always stored empty
  kBindRespawn,
  kBindValidate,  // gamepad: presses the focused menu button
  kBindBack,      // gamepad: shown and remapped by the remapping page only
  kBindPause,     // gamepad: opens the pause menu
  // The actions of the default table written on a fresh store (36 keys).
  kBindingActionCount,
  // The player's view, under the same key schema but not in that table: a store without
  // them reads their defaults (BindingValue), and the remapping page stores them.
  kBindCamera = kBindingActionCount,  // next camera: follow, far chase, bumper
  kBindLookBack,                      // held: the view looks back
  kAllBindingActionCount,
};

inline constexpr std::array<std::string_view, kAllBindingActionCount> kBindingActionNames = {
    "Left",     "Right", "Acceleration", "Break",  "Other",   "Respawn",
    "Validate", "Back",  "Pause",        "Camera", "LookBack"};

// The key whose presence means the bindings have been written (once per installation).
inline constexpr std::string_view kBindingsWrittenKey = "PP_1_Desktop_Left";

std::string_view DeviceName(BindingDevice device);
// "PP_<player>_<device>_<action>"; `player` counts from 1.
std::string BindingKey(int player, BindingDevice device, BindingAction action);

// The built-in default binding of a player (1 or 2), device and action; empty for an unbound
// entry and for players outside 1..2.
std::string_view DefaultBinding(int player, BindingDevice device, BindingAction action);

// What a player's binding is: the stored text, or, for the view's actions while the store has
// none, the default.
std::string BindingValue(const platform::SettingsStore& settings, int player, BindingDevice device,
                         BindingAction action);

// A stored key name as a key code: the first code, in ascending code order, whose name is
// exactly the text. Anything else (empty text, axis names, typos, other case) gives
// KeyCode::None, which never reports a press.
platform::KeyCode BindingKeyCode(std::string_view storedName);
// A stored axis name as an axis id; platform::Input::kNoAxis, which reads 0, for anything the
// input layer does not provide.
platform::Input::AxisId BindingAxis(std::string_view storedName);

// A binding as a player reads it: "Left arrow", "1", "Keypad 5", "Pad A", "Pad start",
// "Left stick", "Right trigger"; "-" for an unbound one. A stored text that names no key or
// axis is shown as stored.
std::string BindingDisplayName(std::string_view storedName);

// Keys the game keeps for itself, which no binding may take: the pause key, the menus' OK and
// full screen. The name of what the key is kept for ("Pause", "the menus", "Fullscreen"), or
// empty for a key that may be bound.
std::string_view ReservedKeyUse(platform::KeyCode key);

}  // namespace pitlane
