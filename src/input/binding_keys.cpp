#include "input/binding_keys.h"

#include <string>

#include "platform/settings.h"

namespace pitlane {
namespace {

using Table = std::array<std::string_view, kAllBindingActionCount>;

// Left and right share one pad axis: the sign of its value gives the side.
constexpr std::array<Table, kBindingPlayers> kPadDefaults = {{
    {"Joystick1Axis1", "Joystick1Axis1", "Joystick1Axis6", "Joystick1Axis5", "",
     "Joystick1Button19", "Joystick1Button16", "Joystick1Button17", "Joystick1Button9",
     "Joystick1Button18", "Joystick1Button4"},
    {"Joystick2Axis1", "Joystick2Axis1", "Joystick2Axis6", "Joystick2Axis5", "",
     "Joystick2Button19", "Joystick2Button16", "Joystick2Button17", "Joystick2Button9",
     "Joystick2Button18", "Joystick2Button4"},
}};

// Keyboard menu confirmation is the interface's own submit input and the keyboard pause key is
// always "P", so the keyboard Validate, Back and Pause entries stay empty. The view's keys sit
// by each player's hand: beside the arrows, and beside S/E/D/F.
constexpr std::array<Table, kBindingPlayers> kDesktopDefaults = {{
    {"LeftArrow", "RightArrow", "UpArrow", "DownArrow", "", "H", "", "", "", "RightShift",
     "RightControl"},
    {"S", "F", "E", "D", "", "C", "", "", "", "Q", "Tab"},
}};

}  // namespace

std::string_view DeviceName(BindingDevice device) {
  return device == BindingDevice::Pad ? "Pad" : "Desktop";
}

std::string BindingKey(int player, BindingDevice device, BindingAction action) {
  std::string key = "PP_" + std::to_string(player) + "_";
  key += DeviceName(device);
  key += "_";
  key += kBindingActionNames[action];
  return key;
}

std::string_view DefaultBinding(int player, BindingDevice device, BindingAction action) {
  if (player < 1 || player > kBindingPlayers || action < 0 || action >= kAllBindingActionCount)
    return {};
  const auto& table = device == BindingDevice::Pad ? kPadDefaults : kDesktopDefaults;
  return table[player - 1][action];
}

std::string BindingValue(const platform::SettingsStore& settings, int player, BindingDevice device,
                         BindingAction action) {
  const std::string key = BindingKey(player, device, action);
  if (action >= kBindingActionCount && !settings.HasKey(key))
    return std::string(DefaultBinding(player, device, action));
  return settings.GetString(key);
}

platform::KeyCode BindingKeyCode(std::string_view storedName) {
  return platform::KeyCodeFromName(storedName);
}

platform::Input::AxisId BindingAxis(std::string_view storedName) {
  return platform::Input::FindAxis(storedName);
}

namespace {

// The standard mapping's buttons, by number.
constexpr std::array<std::string_view, platform::kGamepadButtons> kPadButtonNames = {
    "Paddle 1",    "Paddle 2", "Paddle 3", "Paddle 4", "LB",       "RB",         "L3",
    "R3",          "Share",    "Start",    "Back",     "D-pad up", "D-pad down", "D-pad left",
    "D-pad right", "Guide",    "A",        "B",        "X",        "Y"};
// And its axes, by number from 1.
constexpr std::array<std::string_view, platform::kGamepadAxes> kPadAxisNames = {
    "Left stick",   "Left stick up / down", "Right stick", "Right stick up / down",
    "Left trigger", "Right trigger",        "D-pad",       "D-pad up / down",
    "Pad axis 9",   "Pad axis 10"};

// "LeftArrow" -> "Left arrow", "Keypad5" -> "Keypad 5": the words of a key name, the first one
// capitalised as named.
std::string SpacedWords(std::string_view name) {
  std::string words;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool upper = c >= 'A' && c <= 'Z';
    const bool digit = c >= '0' && c <= '9';
    const char before = i > 0 ? name[i - 1] : ' ';
    const bool beforeDigit = before >= '0' && before <= '9';
    if (i > 0 && (upper || (digit && !beforeDigit))) words += ' ';
    words += upper && i > 0 ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return words;
}

}  // namespace

std::string BindingDisplayName(std::string_view storedName) {
  if (storedName.empty()) return "-";
  const platform::KeyCode key = BindingKeyCode(storedName);
  if (key != platform::KeyCode::None) {
    for (int pad = 1; pad <= platform::kMaxGamepads; ++pad)
      for (int button = 0; button < platform::kGamepadButtons; ++button)
        if (key == platform::GamepadButton(pad, button))
          return "Pad " + std::string(kPadButtonNames[static_cast<std::size_t>(button)]);
    const std::string_view name = platform::KeyName(key);
    // "Alpha1" is the 1 above the letters; a single letter or F-key reads as it is.
    if (name.starts_with("Alpha")) return std::string(name.substr(5));
    if (name.size() <= 3 || name == "AltGr") return std::string(name);
    if (name == "LeftControl") return "Left Ctrl";
    if (name == "RightControl") return "Right Ctrl";
    if (name == "BackQuote") return "`";
    if (name.starts_with("Mouse")) return "Mouse " + std::string(name.substr(5));
    return SpacedWords(name);
  }
  const platform::Input::AxisId axis = BindingAxis(storedName);
  for (int pad = 1; pad <= platform::kMaxGamepads; ++pad)
    for (int number = 1; number <= platform::kGamepadAxes; ++number)
      if (axis == platform::Input::GamepadAxis(pad, number))
        return std::string(kPadAxisNames[static_cast<std::size_t>(number - 1)]);
  return std::string(storedName);
}

std::string_view ReservedKeyUse(platform::KeyCode key) {
  using platform::KeyCode;
  switch (key) {
    case KeyCode::P:
      return "Pause";
    case KeyCode::Return:
    case KeyCode::KeypadEnter:
      return "the menus";
    case KeyCode::F11:
      return "Fullscreen";
    default:
      return {};
  }
}

}  // namespace pitlane
