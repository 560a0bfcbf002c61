/*
 * Polls for menu confirmation on a pad and for the pause keys. Update lets the focused control
 * decide the path: an untagged one can be pressed by a pad's Validate button, while no focus, or
 * focus on the pause button, lets a pause key open the menu. Both paths compare the names of keys
 * that went down with binding names cached by updateInputs, so that has to run again after a
 * remapping before the new names count. Opening the menu goes through F_OpenMenu, which picks the
 * online or offline page and pauses offline games.
 */
#include "input/check_for_inputs.h"

#include "audio/toggle_sound_manager.h"
#include "frontend/menu_manager.h"
#include "input/binding_keys.h"
#include "input/pause_view.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/engine.h"
#include "platform/settings/settings.h"

namespace pitlane {
namespace {

using platform::GameObject;
using platform::KeyCode;

constexpr std::string_view kPauseKeyName = "P";
constexpr std::string_view kPauseButtonTag = "btn_Pause";
constexpr std::string_view kOnlineMode = "OnlineMultiPlayer";
constexpr int kPausePage = 0;
constexpr int kOnlinePausePage = 15;

// Tells pad buttons from keyboard keys by name: "Joystick1Button16" passes, "P" does not.
bool IsPadButtonName(std::string_view name) {
  return name.find("Button") != std::string_view::npos;
}

}  // namespace

void CheckForInputs::Fields(platform::FieldVisitor& v) {
  v("eventSystem", eventSystem);
  v("inputValidateJoystick1", inputValidateJoystick1);
  v("inputValidateJoystick2", inputValidateJoystick2);
  v("inputPauseJoystick1", inputPauseJoystick1);
  v("inputPauseJoystick2", inputPauseJoystick2);
  v("obj_Result", obj_Result);
  v("obj_SaveYourScore", obj_SaveYourScore);
}

void CheckForInputs::Methods(platform::MethodVisitor& m) {
  m("updateInputs", &CheckForInputs::updateInputs);
  m("F_OpenMenu", &CheckForInputs::F_OpenMenu);
}

void CheckForInputs::Start() {
  GameObject* holder = engine().Find("EventSystem");
  eventSystem = holder != nullptr ? holder->GetComponent<platform::EventSystem>() : nullptr;
  // Without an event system the poller still runs: focus then reads as none, so the pause keys
  // work but no control can be pressed.
  if (!eventSystem)
    platform::Log::Warning("Zarvo Creator : scene \"" + scene().name() +
                           "\" needs a UI event system: an object named \"EventSystem\" with an "
                           "EventSystem component (menu input poller on \"" +
                           gameObject().Path() + "\")");
  updateInputs();
}

// Takes the stored text as it is, with no default filled in. Start and F_OpenMenu both call this.
void CheckForInputs::updateInputs() {
  const platform::SettingsStore& settings = engine().settings();
  inputValidateJoystick1 = settings.GetString(BindingKey(1, BindingDevice::Pad, kBindValidate));
  inputValidateJoystick2 = settings.GetString(BindingKey(2, BindingDevice::Pad, kBindValidate));
  inputPauseJoystick1 = settings.GetString(BindingKey(1, BindingDevice::Pad, kBindPause));
  inputPauseJoystick2 = settings.GetString(BindingKey(2, BindingDevice::Pad, kBindPause));
}

// Returns the first key in code order that went down this frame and bears either player's Validate
// name, so two presses in one frame count as one.
KeyCode CheckForInputs::FindTheKeyCodeUpdate() const {
  for (KeyCode code : platform::AllKeyCodes()) {
    if (!input().GetKeyDown(code)) continue;
    const std::string_view name = platform::KeyName(code);
    if (name == inputValidateJoystick1 || name == inputValidateJoystick2) return code;
  }
  return KeyCode::None;
}

// Works like the Validate search, with "P" accepted whatever the bindings say.
KeyCode CheckForInputs::FindThePauseKeyCodeUpdate() const {
  for (KeyCode code : platform::AllKeyCodes()) {
    if (!input().GetKeyDown(code)) continue;
    const std::string_view name = platform::KeyName(code);
    if (name == inputPauseJoystick1 || name == inputPauseJoystick2 || name == kPauseKeyName)
      return code;
  }
  return KeyCode::None;
}

void CheckForInputs::Update() {
  // Spares the walk over all key codes in frames without a new press.
  if (!input().AnyKeyDown()) return;
  GameObject* focused = eventSystem ? eventSystem->currentSelectedGameObject() : nullptr;

  if (focused != nullptr && focused->CompareTag(platform::kUntagged)) {
    // The keyboard's Return pressed the focused control this frame already (the focus owner's
    // submit); a pad press in the same frame must not press whatever that brought up too.
    const bool submitted =
        input().GetKeyDown(KeyCode::Return) || input().GetKeyDown(KeyCode::KeypadEnter);
    if (!submitted) PressFocusedWithPad(*focused);
    // A focused untagged control never takes the pause keys.
    return;
  }

  // Focus on a control with some other tag blocks pausing as well.
  const bool pauseFocus = focused == nullptr || focused->CompareTag(kPauseButtonTag);
  if (!pauseFocus) return;
  const KeyCode pauseKey = FindThePauseKeyCodeUpdate();
  if (pauseKey == KeyCode::None) return;
  const std::string_view pauseName = platform::KeyName(pauseKey);
  // A pad pause binding that holds a keyboard name such as "H" is found by the search but turned
  // down here.
  if ((pauseName == kPauseKeyName || IsPadButtonName(pauseName)) && PauseMenuAllowed())
    F_OpenMenu();
}

// Expects a live event system, which holds in Update because the focused object came from it.
void CheckForInputs::PressFocusedWithPad(GameObject& focused) {
  const KeyCode key = FindTheKeyCodeUpdate();
  const std::string_view name = platform::KeyName(key);
  if (key == KeyCode::None || !IsPadButtonName(name)) return;
  // Only a pad that is connected can have pressed it.
  const std::vector<std::string>& pads = input().ConnectedGamepads();
  bool fromConnectedPad = false;
  for (std::size_t pad = 0; pad < pads.size() && !fromConnectedPad; ++pad) {
    // An empty name marks a slot with no pad. Slots count from 0 and pads from 1, so slot 1 is
    // checked against the buttons of pad 2.
    if (pads[pad].empty()) continue;
    for (int button = 0; button < platform::kGamepadButtons; ++button)
      if (key == platform::GamepadButton(static_cast<int>(pad) + 1, button)) {
        fromConnectedPad = true;
        break;
      }
  }
  if (!fromConnectedPad) return;

  // Suspended around the press: on a back-end where the pad's button also feeds the submit
  // axis, the focus owner must not press the control a second time.
  eventSystem->sendNavigationEvents = false;
  // The mute button goes through its own component instead of a press; without that component
  // nothing happens.
  if (focused.name() == "Mute") {
    if (auto* sound = focused.GetComponent<ToggleSoundManager>()) sound->GamePadMuteUnMuteSound();
  } else if (auto* control = focused.GetComponent<platform::Selectable>()) {
    control->Press();
  }
  eventSystem->sendNavigationEvents = true;
}

bool CheckForInputs::PauseMenuAllowed() const {
  const GameObject* result = obj_Result.get();
  const GameObject* saveYourScore = obj_SaveYourScore.get();
  // A scene with neither panel has nothing that could block the menu.
  if (result == nullptr && saveYourScore == nullptr) return true;
  // Race scenes wire both panels or neither; with only one wired, requests are ignored.
  return result != nullptr && saveYourScore != nullptr && !result->activeInHierarchy() &&
         !saveYourScore->activeInHierarchy();
}

void CheckForInputs::F_OpenMenu() {
  // Picks up bindings changed since the last read.
  updateInputs();
  const bool online = engine().settings().GetString("Which_GameMode") == kOnlineMode;
  GameObject* canvas = engine().Find("Canvas_MainMenu");
  if (canvas != nullptr) {
    // The page and the control focused below must agree: page 15 goes with "btn_ResumeOnline",
    // page 0 with "btn_Sound".
    if (auto* pages = canvas->GetComponent<Menu_Manager>())
      pages->GoToOtherPageWithHisNumber(online ? kOnlinePausePage : kPausePage);
    if (eventSystem) {
      if (GameObject* focus = engine().Find(online ? "btn_ResumeOnline" : "btn_Sound"))
        eventSystem->SetSelectedGameObject(focus);
      eventSystem->currentInputModule().submitButton = "Submit";
    }
  }
  // An online game gets its menu page but is not paused.
  if (online) return;
  // Reached even when the canvas is absent, so an offline game pauses without a menu page to show.
  if (GameObject* pauseObject = engine().Find("PauseManager"))
    if (auto* pause = pauseObject->GetComponent<PauseView>()) pause->PauseGame();
}

}  // namespace pitlane
