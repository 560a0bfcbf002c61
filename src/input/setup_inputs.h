#pragma once

#include <string>
#include <vector>

#include "data/default_inputs_values.h"
#include "platform/component.h"
#include "platform/fields.h"
#include "platform/input.h"
#include "platform/routine.h"
#include "platform/ui.h"

namespace pitlane {

// The rows of one player's column on the remapping page, one entry per binding action.
// (The game calls this record `_ListOfVisualizationObjects`; that spelling is reserved in C++.)
struct RemapRows {
  std::vector<platform::Ref<platform::Text>> Names;
  std::vector<platform::Ref<platform::GameObject>> Buttons;
  std::vector<platform::Ref<platform::GameObject>> Shadow;
  std::vector<platform::Ref<platform::Text>> InputNames;
  platform::Ref<platform::Text> Info;

  void Fields(platform::FieldVisitor& v) {
    v("Names", Names);
    v("Buttons", Buttons);
    v("Shadow", Shadow);
    v("InputNames", InputNames);
    v("Info", Info);
  }
};

// The remapping page: each player's column of binding rows in a keyboard view (Left, Right,
// Acceleration, Break, Other, Respawn, Camera, LookBack) or a gamepad view (adding Validate,
// Back, Pause). The rows are in action order; where they stand on the page is the page's. With a
// row focused, Return or a click (keyboard view) or a pad button (gamepad view) makes the row
// wait ("press key"); the next input of the right kind becomes the binding, stored at once
// under "PP_<player>_<Desktop|Pad>_<action>". Refused inputs keep the binding and show a
// message on the player's line for two seconds: "Key is already used", "Joystick button is not
// allowed", "Mouse button is not allowed", "Input canceled", "Key is kept for <use>" (the pause
// key P, the menus' Return, full screen's F11), "You need to use a Joystick button", "You need
// to use Joystick <n>". Rows show their bindings as a player reads them ("Left arrow", "Pad A");
// the store keeps the key names. While a row waits, keyboard and pad navigation are
// suspended so the focus stays on it; closing the page ends the wait.
//
// Scene contract: rows "Btn_<Action>_J<n>" tagged "btnRemapInput", each with a child "txt";
// selectors "Btn_Choose_Controller_J1"/"_J2" and the reset "Btn_DefaultValue" tagged
// "btnNavigationInputMenu"; the scene's CheckForInputs on "Check_GamepadInputs".
class SetupInputs final : public platform::Component {
  PITLANE_TYPE(SetupInputs)

 public:
  static constexpr std::string_view kRemapTag = "btnRemapInput";
  static constexpr std::string_view kNavigationTag = "btnNavigationInputMenu";
  static constexpr float kMessageSeconds = 2.0f;

  bool b_Enabled = false;
  platform::Ref<platform::Text> m_Text;
  bool b_WaitForInputs = false;
  platform::Ref<platform::EventSystem> eventSystem;
  std::vector<std::string> l_gamepadNames;
  std::string s_ControllerType = "Keyboard";
  std::string s_ControllerTypeP2 = "Keyboard";
  std::string s_currentButtonToModify;
  std::vector<PlayerDefaultInputs> ListOfInputs;
  std::vector<RemapRows> ListOfVisualizationObjects;
  platform::Ref<DefaultInputsValues> defaultInputsValues;

  SetupInputs();
  void Fields(platform::FieldVisitor& v) override;
  void Methods(platform::MethodVisitor& m) override;
  void Start() override;
  void Update() override;

  void InitWhenButtonInputsIsPressed();
  void EnableDisabled_SetupInput(bool newBool);
  // Stops the message timers and a waiting remap (which ends: the row shows its binding again
  // and navigation resumes), and empties both message lines.
  void StopAllRoutines();
  // 0: player 1, 1: player 2.
  void ControllerType(int PlayerNumber);
  void DefaultInputsParameters();
  void InputsData();
  void InputsNoData();
  void LoadInputsValues();
  void ChangeInput(platform::Text* ui_Text, int PlayerNumber);
  void UpdateStoredKeyboardInputs(const std::string& _newString);
  void UpdateStoredGamepadInputs(const std::string& _newString, int gamepadNumber);
  // 0: player 1, 1: player 2, 2: both.
  void SwitchInputFromKeyboardToGamepad(int PlayerNumber);
  void SwitchInputFromGamepadToDesktop(int PlayerNumber);
  platform::KeyCode FindTheKeyCode() const;
  platform::KeyCode FindTheKeyCodeUpdate() const;
  void NewTextInfo(platform::Text* tmpText, const std::string& newText);

  platform::Routine New_Input_Keyboard();
  platform::Routine New_Input_Gamepad();
  platform::Routine IE_NewTextInfo(platform::Ref<platform::Text> tmpText, std::string newText);

  // "Btn_<Action>_J<player>".
  static std::string RowName(int player, int action);

 private:
  const std::string& View(int player) const;
  std::string& View(int player);
  // The player (1 or 2) and action of the focused row; player 0 when no row has the focus.
  std::pair<int, int> FocusedRow() const;
  platform::GameObject* Focused() const;
  void RestoreRow(int player, int action, bool gamepad);
  void RestoreAllRows();
  void ApplyView(int player);
  void Message(int player, const std::string& text);
  void RebuildGamepadNames();
  void SetNavigation(bool on);
  // Writes a stored binding into a row's label as a player reads it.
  static void ShowBinding(platform::Text* label, const std::string& stored);
  // The key that went down this frame, else the lowest one held.
  platform::KeyCode PressedKey() const;
  void FlipView(int player);
  void ShowSelector(int player);
  void RefreshPadPoller();
  // The reset writes the view's bindings too, which the default table does not hold.
  void StoreViewDefaults();
  // The rows shown in the gamepad view only.
  static bool GamepadOnly(int action);
  // The frame in which the page was opened; its presses belong to the page before.
  long long openedFrame_ = -1;
};

}  // namespace pitlane
