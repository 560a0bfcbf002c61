#include "input/binding_keys.h"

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

}  // namespace pitlane
