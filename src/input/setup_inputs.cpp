/*
 * Runs the page on which two players rebind their actions. Bindings are read from the settings
 * store into ListOfInputs and the row labels are drawn from those lists, so a load has to come
 * before a redraw. A press on a focused row makes Update call ChangeInput, which suspends
 * navigation and starts a keyboard or gamepad routine; that routine stores the new input or puts
 * the old label back. b_WaitForInputs marks a wait in progress. ChangeInput and RestoreRow number
 * the players 1 and 2, while ControllerType and the two view switches start at 0.
 */
#include "input/setup_inputs.h"

#include "input/binding_keys.h"
#include "input/check_for_inputs.h"
#include "input/default_inputs.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/settings.h"

namespace pitlane {

namespace {

using platform::KeyCode;

constexpr int kPlayers = 2;

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Gives null for an index outside the list as well as for an empty reference, so the parallel row
// lists may differ in length.
template <class T>
T* At(const std::vector<platform::Ref<T>>& list, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < list.size()
             ? list[static_cast<std::size_t>(index)].get()
             : nullptr;
}

// Relies on the control having a child named "txt"; without it the row still works but has no text
// to change.
platform::Text* LabelOf(platform::GameObject* control) {
  if (control == nullptr) return nullptr;
  platform::GameObject* label = control->transform().Find("txt");
  return label ? label->GetComponent<platform::Text>() : nullptr;
}

}  // namespace

// Both players get full-length lists up front, because other methods index ListOfInputs by player
// and action.
SetupInputs::SetupInputs() {
  ListOfInputs.resize(kPlayers);
  for (PlayerDefaultInputs& player : ListOfInputs) {
    player.Desktop.assign(kAllBindingActionCount, "");
    player.Gamepad.assign(kAllBindingActionCount, "");
  }
}

void SetupInputs::Fields(platform::FieldVisitor& v) {
  v("b_Enabled", b_Enabled);
  v("m_Text", m_Text);
  v("b_WaitForInputs", b_WaitForInputs);
  v("eventSystem", eventSystem);
  v("l_gamepadNames", l_gamepadNames);
  v("s_ControllerType", s_ControllerType);
  v("s_ControllerTypeP2", s_ControllerTypeP2);
  v("s_currentButtonToModify", s_currentButtonToModify);
  v("ListOfInputs", ListOfInputs);
  v("ListOfVisualizationObjects", ListOfVisualizationObjects);
  v("defaultInputsValues", defaultInputsValues);
}

void SetupInputs::Methods(platform::MethodVisitor& m) {
  m("InitWhenButtonInputsIsPressed", &SetupInputs::InitWhenButtonInputsIsPressed);
  m("EnableDisabled_SetupInput", &SetupInputs::EnableDisabled_SetupInput);
  m("StopAllRoutines", &SetupInputs::StopAllRoutines);
  m("ControllerType", &SetupInputs::ControllerType);
  m("DefaultInputsParameters", &SetupInputs::DefaultInputsParameters);
  m("InputsData", &SetupInputs::InputsData);
  m("InputsNoData", &SetupInputs::InputsNoData);
  m("LoadInputsValues", &SetupInputs::LoadInputsValues);
  m("SwitchInputFromKeyboardToGamepad", &SetupInputs::SwitchInputFromKeyboardToGamepad);
  m("SwitchInputFromGamepadToDesktop", &SetupInputs::SwitchInputFromGamepadToDesktop);
}

// Builds the object name that ties a scene row to a binding: "Btn_", the action's name, then "_J1"
// or "_J2". The update methods compare it with s_currentButtonToModify, so renaming a row's object
// in the scene disconnects it from its binding.
std::string SetupInputs::RowName(int player, int action) {
  return "Btn_" + std::string(kBindingActionNames[static_cast<std::size_t>(action)]) + "_J" +
         std::to_string(player);
}

const std::string& SetupInputs::View(int player) const {
  return player == 1 ? s_ControllerType : s_ControllerTypeP2;
}
std::string& SetupInputs::View(int player) {
  return player == 1 ? s_ControllerType : s_ControllerTypeP2;
}

platform::GameObject* SetupInputs::Focused() const {
  return eventSystem ? eventSystem->currentSelectedGameObject() : nullptr;
}

void SetupInputs::SetNavigation(bool on) {
  if (eventSystem) eventSystem->sendNavigationEvents = on;
}

// The bindings are loaded, or written and then loaded, before the closing switch redraws the rows
// from them. Its argument 2 means both players, matching the "Keyboard" view just set for each.
void SetupInputs::Start() {
  if (platform::GameObject* holder = engine().Find("EventSystem"))
    eventSystem = holder->GetComponent<platform::EventSystem>();
  if (!eventSystem)
    platform::Log::Warning("Zarvo Creator : SetupInputs on \"" + gameObject().Path() +
                           "\": the scene needs a UI event system object \"EventSystem\"");
  if (engine().settings().HasKey(kBindingsWrittenKey))
    LoadInputsValues();
  else
    DefaultInputsParameters();
  s_ControllerType = "Keyboard";
  s_ControllerTypeP2 = "Keyboard";
  ShowSelector(1);
  ShowSelector(2);
  SwitchInputFromGamepadToDesktop(2);
}

void SetupInputs::ShowSelector(int player) {
  if (platform::GameObject* selector =
          engine().Find("Btn_Choose_Controller_J" + std::to_string(player)))
    if (platform::Text* label = LabelOf(selector)) label->text = View(player);
}

// Reopening puts both players back on the keyboard view, whatever they had chosen before. The
// frame number is kept so that Update skips the rest of this frame.
void SetupInputs::InitWhenButtonInputsIsPressed() {
  openedFrame_ = time().frameCount;
  LoadInputsValues();
  s_ControllerType = "Keyboard";
  s_ControllerTypeP2 = "Keyboard";
  ShowSelector(1);
  ShowSelector(2);
  SwitchInputFromGamepadToDesktop(2);
}

// Only the change from disabled to enabled marks the frame; enabling a page that is already
// enabled does not make Update skip a frame.
void SetupInputs::EnableDisabled_SetupInput(bool newBool) {
  if (newBool && !b_Enabled) openedFrame_ = time().frameCount;
  b_Enabled = newBool;
}

void SetupInputs::StopAllRoutines() {
  // The qualifier is needed: a plain call would find this method again and recurse without end.
  Component::StopAllRoutines();
  if (b_WaitForInputs) {
    // The page may close while a row waits: end the wait so the page works when it opens again.
    b_WaitForInputs = false;
    SetNavigation(true);
    RestoreAllRows();
  }
  // Stopping the routines also stops the one that would have cleared a message after its delay, so
  // the messages are cleared here.
  for (const RemapRows& rows : ListOfVisualizationObjects)
    if (rows.Info) rows.Info->text.clear();
}

// Copies the store into the lists, replacing what they held. The inner lists are resized first
// because scene data may have given them another length and the loop writes to each index.
void SetupInputs::LoadInputsValues() {
  const platform::SettingsStore& settings = engine().settings();
  for (int player = 1; player <= kPlayers; ++player) {
    PlayerDefaultInputs& lists = ListOfInputs[static_cast<std::size_t>(player - 1)];
    lists.Desktop.resize(kAllBindingActionCount);
    lists.Gamepad.resize(kAllBindingActionCount);
    for (int action = 0; action < kAllBindingActionCount; ++action) {
      const auto a = static_cast<BindingAction>(action);
      lists.Desktop[static_cast<std::size_t>(action)] =
          BindingValue(settings, player, BindingDevice::Desktop, a);
      lists.Gamepad[static_cast<std::size_t>(action)] =
          BindingValue(settings, player, BindingDevice::Pad, a);
    }
  }
}

void SetupInputs::DefaultInputsParameters() {
  if (defaultInputsValues)
    InputsData();
  else
    InputsNoData();
}

void SetupInputs::InputsData() {
  if (!defaultInputsValues) return InputsNoData();
  // Qualified to reach the free function, since the member of the same name hides it. The order
  // matters afterwards: the camera and look-back defaults are stored before the lists are
  // reloaded, and the lists are reloaded before the rows are redrawn.
  pitlane::InputsData(engine().settings(), *defaultInputsValues);
  StoreViewDefaults();
  LoadInputsValues();
  ApplyView(1);
  ApplyView(2);
}

void SetupInputs::InputsNoData() {
  pitlane::InputsNoData(engine().settings());
  StoreViewDefaults();
  LoadInputsValues();
  ApplyView(1);
  ApplyView(2);
}

// The free default writers leave out these two actions, so the page adds them: 2 players x 2
// devices x 2 actions, eight more keys. They come from the built-in table even when an asset
// supplied the rest.
void SetupInputs::StoreViewDefaults() {
  platform::SettingsStore& settings = engine().settings();
  for (int player = 1; player <= kPlayers; ++player)
    for (BindingDevice device : {BindingDevice::Pad, BindingDevice::Desktop})
      for (BindingAction action : {kBindCamera, kBindLookBack})
        settings.SetString(BindingKey(player, device, action),
                           DefaultBinding(player, device, action));
}

// Rows are indexed by action, so this range covers Validate, Back and Pause, the rows shown only
// in the gamepad view.
bool SetupInputs::GamepadOnly(int action) {
  return action >= kBindValidate && action <= kBindPause;
}

// Converts a player number of 1 or 2 to the 0 or 1 the switches expect. Passing it on unchanged
// would turn player 2 into "both players".
void SetupInputs::ApplyView(int player) {
  if (View(player) == "Gamepad")
    SwitchInputFromKeyboardToGamepad(player - 1);
  else
    SwitchInputFromGamepadToDesktop(player - 1);
}

// PlayerNumber is 0 or 1 for one player and 2 for both. With 1, the first pass is skipped (1 is
// not 0) and the second runs (1 equals 1). It shows the gamepad-only rows and then relabels the
// player's rows from the pad list; it does not change View, which the caller has to set.
void SetupInputs::SwitchInputFromKeyboardToGamepad(int PlayerNumber) {
  for (int player = 1; player <= kPlayers; ++player) {
    if (PlayerNumber != 2 && PlayerNumber != player - 1) continue;
    if (static_cast<std::size_t>(player - 1) >= ListOfVisualizationObjects.size()) continue;
    const RemapRows& rows = ListOfVisualizationObjects[static_cast<std::size_t>(player - 1)];
    const int count = static_cast<int>(rows.Names.size());
    for (int row = 0; row < count; ++row) {
      if (!GamepadOnly(row)) continue;
      // A row without a control is skipped as a whole, so its caption and shadow keep their
      // present state.
      platform::GameObject* control = At(rows.Buttons, row);
      if (control == nullptr) continue;
      if (platform::Text* caption = At(rows.Names, row)) caption->gameObject().SetActive(true);
      control->SetActive(true);
      if (platform::GameObject* shadow = At(rows.Shadow, row)) shadow->SetActive(true);
    }
    for (int row = 0; row < static_cast<int>(rows.InputNames.size()); ++row)
      RestoreRow(player, row, true);
  }
}

// The counterpart of the gamepad switch, with the same PlayerNumber rule: it hides Validate, Back
// and Pause and relabels from the keyboard list.
void SetupInputs::SwitchInputFromGamepadToDesktop(int PlayerNumber) {
  for (int player = 1; player <= kPlayers; ++player) {
    if (PlayerNumber != 2 && PlayerNumber != player - 1) continue;
    if (static_cast<std::size_t>(player - 1) >= ListOfVisualizationObjects.size()) continue;
    const RemapRows& rows = ListOfVisualizationObjects[static_cast<std::size_t>(player - 1)];
    const int count = static_cast<int>(rows.Names.size());
    for (int row = 0; row < count; ++row) {
      if (!GamepadOnly(row)) continue;
      platform::GameObject* control = At(rows.Buttons, row);
      if (control == nullptr) continue;
      if (platform::Text* caption = At(rows.Names, row)) caption->gameObject().SetActive(false);
      control->SetActive(false);
      if (platform::GameObject* shadow = At(rows.Shadow, row)) shadow->SetActive(false);
    }
    for (int row = 0; row < static_cast<int>(rows.InputNames.size()); ++row)
      RestoreRow(player, row, false);
  }
}

// Draws from ListOfInputs, not from the store. A player or row out of range is ignored, so callers
// may pass the player 0 that FocusedRow returns for "no row".
void SetupInputs::RestoreRow(int player, int action, bool gamepad) {
  if (player < 1 || player > kPlayers) return;
  if (static_cast<std::size_t>(player - 1) >= ListOfVisualizationObjects.size()) return;
  platform::Text* label =
      At(ListOfVisualizationObjects[static_cast<std::size_t>(player - 1)].InputNames, action);
  const PlayerDefaultInputs& lists = ListOfInputs[static_cast<std::size_t>(player - 1)];
  const std::vector<std::string>& values = gamepad ? lists.Gamepad : lists.Desktop;
  if (label != nullptr && action >= 0 && static_cast<std::size_t>(action) < values.size())
    ShowBinding(label, values[static_cast<std::size_t>(action)]);
}

void SetupInputs::ShowBinding(platform::Text* label, const std::string& stored) {
  if (label != nullptr) label->text = BindingDisplayName(stored);
}

// Each player's rows follow that player's own view, so one can show pad bindings while the other
// shows keys.
void SetupInputs::RestoreAllRows() {
  for (int player = 1; player <= kPlayers; ++player)
    for (int action = 0; action < kAllBindingActionCount; ++action)
      RestoreRow(player, action, View(player) == "Gamepad");
}

// Returns the player (1 or 2) and the action index. Test the player to see whether a row was
// found: in {0, 0} the action 0 is also a valid index. Rows are matched by object name, so the
// names have to differ between rows.
std::pair<int, int> SetupInputs::FocusedRow() const {
  const platform::GameObject* focused = Focused();
  if (focused == nullptr) return {0, 0};
  for (std::size_t p = 0; p < ListOfVisualizationObjects.size() && p < kPlayers; ++p) {
    const RemapRows& rows = ListOfVisualizationObjects[p];
    for (std::size_t row = 0; row < rows.Buttons.size(); ++row)
      if (rows.Buttons[row] && rows.Buttons[row]->name() == focused->name())
        return {static_cast<int>(p) + 1, static_cast<int>(row)};
  }
  return {0, 0};
}

void SetupInputs::Message(int player, const std::string& text) {
  if (player < 1 || static_cast<std::size_t>(player - 1) >= ListOfVisualizationObjects.size())
    return;
  NewTextInfo(ListOfVisualizationObjects[static_cast<std::size_t>(player - 1)].Info.get(), text);
}

// Stops the running message routine first; otherwise its delayed clear could wipe the new text too
// early.
void SetupInputs::NewTextInfo(platform::Text* tmpText, const std::string& newText) {
  StopRoutine("IE_NewTextInfo");
  StartRoutine("IE_NewTextInfo", IE_NewTextInfo(tmpText, newText));
}

// The parameters are held by value because the routine outlives the call that started it, and a
// reference to the caller's string could dangle during the wait. The label is tested again after
// the wait since it may have gone by then.
platform::Routine SetupInputs::IE_NewTextInfo(platform::Ref<platform::Text> tmpText,
                                              std::string newText) {
  if (tmpText) tmpText->text = newText;
  co_await platform::Seconds{kMessageSeconds};
  if (tmpText) tmpText->text.clear();
}

// The index keeps two pads of the same model apart: two pads both called "Pad" become "Pad : 0"
// and "Pad : 1". UpdateStoredGamepadInputs builds the same form to find which player's pad was
// used, so the two formats must stay equal.
void SetupInputs::RebuildGamepadNames() {
  l_gamepadNames.clear();
  const std::vector<std::string>& pads = input().ConnectedGamepads();
  for (std::size_t i = 0; i < pads.size(); ++i)
    l_gamepadNames.push_back(pads[i] + " : " + std::to_string(i));
}

KeyCode SetupInputs::FindTheKeyCode() const {
  for (KeyCode code : platform::AllKeyCodes())
    if (input().GetKey(code)) return code;
  return KeyCode::None;
}

KeyCode SetupInputs::FindTheKeyCodeUpdate() const {
  for (KeyCode code : platform::AllKeyCodes())
    if (input().GetKeyDown(code)) return code;
  return KeyCode::None;
}

// The view string is changed first because ApplyView and ShowSelector both read it.
void SetupInputs::FlipView(int player) {
  std::string& view = View(player);
  view = view == "Keyboard" ? "Gamepad" : "Keyboard";
  ApplyView(player);
  ShowSelector(player);
}

// PlayerNumber is 0 or 1. Player 2 needs a second connected pad, since pads are assigned to
// players in connection-list order; with too few pads the call does nothing.
void SetupInputs::ControllerType(int PlayerNumber) {
  const std::size_t pads = input().ConnectedGamepads().size();
  if (PlayerNumber == 0 && pads >= 1) FlipView(1);
  if (PlayerNumber == 1 && pads >= 2) FlipView(2);
}

// Unlike ControllerType, PlayerNumber here is 1 or 2. Navigation stays off until the wait ends, so
// that the awaited press cannot move the focus away from the row being changed.
void SetupInputs::ChangeInput(platform::Text* ui_Text, int PlayerNumber) {
  m_Text = ui_Text;
  SetNavigation(false);
  b_WaitForInputs = true;
  if (ui_Text != nullptr) ui_Text->text = "press key";
  const platform::GameObject* focused = Focused();
  for (int player = 1; player <= kPlayers; ++player) {
    if (static_cast<std::size_t>(player - 1) >= ListOfVisualizationObjects.size()) continue;
    const RemapRows& rows = ListOfVisualizationObjects[static_cast<std::size_t>(player - 1)];
    for (int row = 0; row < static_cast<int>(rows.Buttons.size()); ++row) {
      platform::GameObject* control = At(rows.Buttons, row);
      // The row being changed keeps its "press key" text; the others are redrawn, which removes
      // any prompt left on them.
      if (control == nullptr || control == focused) continue;
      if (ui_Text != nullptr && LabelOf(control) == ui_Text) continue;
      RestoreRow(player, row, View(player) == "Gamepad");
    }
  }
  RebuildGamepadNames();
  // The press that started the wait must not become the binding.
  engine().input().ResetAll();
  if (View(PlayerNumber) == "Gamepad")
    StartRoutine("New_Input_Gamepad", New_Input_Gamepad());
  else
    StartRoutine("New_Input_Keyboard", New_Input_Keyboard());
}

namespace {

// The d-pad moves the focus: it never starts a remap or presses the page's own controls.
bool IsDpadButton(KeyCode key) {
  for (int pad = 1; pad <= platform::kMaxGamepads; ++pad)
    for (int button = 11; button <= 14; ++button)
      if (key == platform::GamepadButton(pad, button)) return true;
  return false;
}

}  // namespace

void SetupInputs::Update() {
  // The press that opened the page (Return on Controls) is not a press on its first row.
  if (time().frameCount == openedFrame_) return;
  const KeyCode down = FindTheKeyCodeUpdate();
  if (down == KeyCode::None || IsDpadButton(down)) return;
  const std::string_view name = platform::KeyName(down);
  platform::GameObject* focused = Focused();
  const bool padButton = Contains(name, "Button");
  const bool click = Contains(name, "Mouse");
  const bool enter = down == KeyCode::Return;
  for (int player = 1; player <= kPlayers; ++player) {
    // ChangeInput sets b_WaitForInputs, so after player 1's row has started a wait this test ends
    // the loop and one press cannot start two.
    if (!b_Enabled || b_WaitForInputs || focused == nullptr) break;
    if (!focused->CompareTag(kRemapTag)) break;
    if (!Contains(focused->name(), "J" + std::to_string(player))) continue;
    const bool gamepadView = View(player) == "Gamepad";
    // The keyboard view starts a remap with Return or a mouse click only; a pad button is accepted
    // only in the gamepad view.
    if ((gamepadView && (padButton || enter || click)) || (!gamepadView && (enter || click))) {
      s_currentButtonToModify = focused->name();
      ChangeInput(LabelOf(focused), player);
    }
  }
  focused = Focused();
  // Pad presses on the page's own controls are handled here, with navigation events off while the
  // action runs. Player 2's selector again needs two pads.
  if (Contains(name, "Joystick") && focused != nullptr && focused->CompareTag(kNavigationTag)) {
    const std::size_t pads = input().ConnectedGamepads().size();
    SetNavigation(false);
    if (focused->name() == "Btn_Choose_Controller_J1" && pads >= 1) FlipView(1);
    if (focused->name() == "Btn_Choose_Controller_J2" && pads >= 2) FlipView(2);
    if (focused->name() == "Btn_DefaultValue") DefaultInputsParameters();
    SetNavigation(true);
  }
}

void SetupInputs::UpdateStoredKeyboardInputs(const std::string& _newString) {
  platform::SettingsStore& settings = engine().settings();
  for (int player = 1; player <= kPlayers; ++player)
    for (int action = 0; action < kAllBindingActionCount; ++action) {
      if (s_currentButtonToModify != RowName(player, action)) continue;
      settings.SetString(
          BindingKey(player, BindingDevice::Desktop, static_cast<BindingAction>(action)),
          _newString);
      // Kept in step with the store so that the "already used" check and later redraws see the new
      // key without a reload. The pad poller needs no refresh for this, as it holds no keyboard
      // bindings from the store.
      ListOfInputs[static_cast<std::size_t>(player - 1)].Desktop[static_cast<std::size_t>(action)] =
          _newString;
    }
}

// The poller works on its own copies of the Validate and Pause bindings, so without this call it
// would keep reacting to the old buttons.
void SetupInputs::RefreshPadPoller() {
  if (platform::GameObject* holder = engine().Find("Check_GamepadInputs"))
    if (auto* poller = holder->GetComponent<CheckForInputs>()) poller->updateInputs();
}

// gamepadNumber counts from 0, and pad 0 may only change player 1's rows, pad 1 only player 2's.
// If pad 1 is pressed while a "_J1" row waits, the loop reaches player 2, no "_J2" name equals the
// row, `matched` stays false and player 1 is told to use Joystick 1.
void SetupInputs::UpdateStoredGamepadInputs(const std::string& _newString, int gamepadNumber) {
  platform::SettingsStore& settings = engine().settings();
  const std::vector<std::string>& pads = input().ConnectedGamepads();
  const std::string producer =
      gamepadNumber >= 0 && static_cast<std::size_t>(gamepadNumber) < pads.size()
          ? pads[static_cast<std::size_t>(gamepadNumber)] + " : " + std::to_string(gamepadNumber)
          : std::string();
  bool matched = false;
  for (int player = 1; player <= static_cast<int>(pads.size()) && player <= kPlayers; ++player) {
    // Compares with the names noted when the wait began, so a pad whose place in the list has
    // changed since then is not accepted.
    if (static_cast<std::size_t>(player - 1) >= l_gamepadNames.size() ||
        l_gamepadNames[static_cast<std::size_t>(player - 1)] != producer)
      continue;
    std::vector<std::string>& gamepad = ListOfInputs[static_cast<std::size_t>(player - 1)].Gamepad;
    const auto store = [&](int action) {
      settings.SetString(BindingKey(player, BindingDevice::Pad, static_cast<BindingAction>(action)),
                         _newString);
      gamepad[static_cast<std::size_t>(action)] = _newString;
    };
    for (int action = 0; action < kAllBindingActionCount; ++action) {
      if (s_currentButtonToModify != RowName(player, action)) continue;
      matched = true;
      const bool axis = Contains(_newString, "Axis");
      if (action == kBindLeft || action == kBindRight) {
        store(action);
        ShowBinding(m_Text.get(), _newString);
        if (axis) {
          // One axis steers both ways: the other direction takes it too.
          store(action == kBindLeft ? kBindRight : kBindLeft);
          // Redraws the player's rows because m_Text covers only the row being changed, and the
          // opposite direction has just changed too.
          SwitchInputFromKeyboardToGamepad(player - 1);
        }
      } else if (action <= kBindOther) {
        store(action);
        ShowBinding(m_Text.get(), _newString);
      } else if (axis) {
        Message(player, "You need to use a Joystick button");
        // The rejected axis was not stored, so the label goes back to the binding still in the
        // store.
        ShowBinding(m_Text.get(),
                    settings.GetString(BindingKey(player, BindingDevice::Pad,
                                                  static_cast<BindingAction>(action))));
      } else {
        store(action);
        ShowBinding(m_Text.get(), _newString);
      }
    }
  }
  if (!matched) {
    const auto [player, action] = FocusedRow();
    if (player != 0) {
      RestoreRow(player, action, true);
      Message(player, "You need to use Joystick " + std::to_string(player));
    }
  }
  RefreshPadPoller();
}

KeyCode SetupInputs::PressedKey() const {
  // A key pressed and let go within one frame is no longer held, but it was pressed.
  const KeyCode wentDown = FindTheKeyCodeUpdate();
  return wentDown != KeyCode::None ? wentDown : FindTheKeyCode();
}

// Waits for one press and ends with it, whether it is accepted or refused. The checks run in order
// and the first that applies decides, so a key that is already bound is reported as used even if a
// later rule would also refuse it.
platform::Routine SetupInputs::New_Input_Keyboard() {
  while (!input().AnyKeyDown()) co_await platform::NextFrame{};
  b_WaitForInputs = false;
  const KeyCode key = PressedKey();
  const std::string name(platform::KeyName(key));
  // Named, not a structured binding: lambdas may not capture those on every compiler we build with.
  const std::pair<int, int> focused = FocusedRow();
  const int player = focused.first;
  const int action = focused.second;
  const auto restoreFocused = [&] {
    if (player != 0) RestoreRow(player, action, false);
  };
  bool used = false;
  // Searches both players' lists, as they share one keyboard. The row's own key counts too:
  // pressing it again gives the message and leaves the binding as it was. Empty entries are
  // unbound actions and are skipped.
  for (const PlayerDefaultInputs& lists : ListOfInputs)
    for (const std::string& bound : lists.Desktop)
      if (!bound.empty() && bound == name) used = true;
  if (used) {
    restoreFocused();
    Message(player, "Key is already used");
  } else if (Contains(name, "Button")) {
    restoreFocused();
    Message(player, "Joystick button is not allowed");
  } else if (Contains(name, "Mouse")) {
    if (Focused() != nullptr) {
      restoreFocused();
      Message(player, "Mouse button is not allowed");
    } else {
      RestoreAllRows();
    }
  } else if (key == KeyCode::Escape) {
    restoreFocused();
    Message(player, "Input canceled");
  } else if (const std::string_view use = ReservedKeyUse(key); !use.empty()) {
    // P would pause the race at every press of the bound action, F11 switch the screen.
    restoreFocused();
    Message(player, "Key is kept for " + std::string(use));
  } else if (key != KeyCode::None) {
    ShowBinding(m_Text.get(), name);
    // The key goes to the row that has the focus now; if nothing has it, the name noted when the
    // wait started is used.
    if (platform::GameObject* focused = Focused()) s_currentButtonToModify = focused->name();
    UpdateStoredKeyboardInputs(name);
  } else {
    restoreFocused();
  }
  SetNavigation(true);
}

// Polls once a frame until b_WaitForInputs is cleared. An accepted input clears the flag, and
// navigation comes back on the next pass, one frame later, not in the frame of the press.
platform::Routine SetupInputs::New_Input_Gamepad() {
  RebuildGamepadNames();
  while (true) {
    if (!b_WaitForInputs) {
      SetNavigation(true);
      co_return;
    }
    const std::vector<std::string>& pads = input().ConnectedGamepads();
    for (std::size_t g = 0; g < pads.size() && b_WaitForInputs; ++g) {
      const int pad = static_cast<int>(g) + 1;
      if (g < 2)
        for (int m = 1; m <= platform::kGamepadAxes; ++m) {
          const platform::Input::AxisId axis = platform::Input::GamepadAxis(pad, m);
          // Only full deflection counts, in either direction: a stick at 0.9 is ignored, so a
          // light touch or drift does not bind an axis.
          if (std::abs(input().GetAxis(axis)) == 1.0f) {
            b_WaitForInputs = false;
            UpdateStoredGamepadInputs(std::string(platform::Input::AxisName(axis)),
                                      static_cast<int>(g));
          }
        }
      if (!b_WaitForInputs) break;
      for (KeyCode code : platform::AllKeyCodes()) {
        // Held keys count as well as new presses, and the went-down test catches a button pressed
        // and released within one frame.
        if (!input().GetKey(code) && !input().GetKeyDown(code)) continue;
        if (code == KeyCode::Escape) {
          const auto [player, action] = FocusedRow();
          if (player != 0) RestoreRow(player, action, true);
          b_WaitForInputs = false;
          Message(player, "Input canceled");
          break;
        }
        // Accepts only buttons of the pad this pass is for. Another pad's button is picked up on
        // that pad's own pass, so `g` names the pad that was really used.
        bool ownButton = false;
        for (int b = 0; b < platform::kGamepadButtons && !ownButton; ++b)
          ownButton = code == platform::GamepadButton(pad, b);
        if (ownButton) {
          b_WaitForInputs = false;
          UpdateStoredGamepadInputs(std::string(platform::KeyName(code)), static_cast<int>(g));
          break;
        }
      }
      if (!b_WaitForInputs) break;
      // A mouse press restores labels but leaves b_WaitForInputs set, so the routine goes on
      // waiting for a pad input or Escape.
      if (Contains(platform::KeyName(PressedKey()), "Mouse")) {
        const auto [player, action] = FocusedRow();
        if (Focused() != nullptr && player != 0) {
          RestoreRow(player, action, View(player) == "Gamepad");
          const int other = player == 1 ? 2 : 1;
          RestoreRow(other, action, View(other) == "Gamepad");
          Message(player, "Mouse button is not allowed");
        } else {
          RestoreAllRows();
        }
      }
    }
    co_await platform::NextFrame{};
  }
}

}  // namespace pitlane
