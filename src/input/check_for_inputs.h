#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/input/input.h"
#include "platform/scene/fields.h"
#include "platform/ui/ui.h"

namespace pitlane {

// The menu input poller of every scene with menus: lets a gamepad press the focused menu
// button with its Validate binding, and opens the pause menu with the pad Pause binding or the
// keyboard "P".
//
// Each frame in which some key went down:
// 1. Gamepad confirm: when a control has the focus, that control is untagged and the key is a
//    connected pad's button named by a Validate binding, the focus owner's navigation events
//    are suspended, the control is pressed (the control named "Mute" asks its
//    ToggleSoundManager instead), and navigation events resume.
// 2. Pause: asked for when the key is "P" or a pad's Pause button and either no control has the
//    focus or the focused one is tagged "btn_Pause"; it opens the menu (F_OpenMenu) only when
//    neither result panel is set, or both are set and neither is shown.
class CheckForInputs final : public platform::Component {
  PITLANE_TYPE(CheckForInputs)

 public:
  // The focus owner, looked up on "EventSystem" before the first frame.
  platform::Ref<platform::EventSystem> eventSystem;
  // Copies of "PP_1_Pad_Validate", "PP_2_Pad_Validate", "PP_1_Pad_Pause", "PP_2_Pad_Pause".
  std::string inputValidateJoystick1;
  std::string inputValidateJoystick2;
  std::string inputPauseJoystick1;
  std::string inputPauseJoystick2;
  // The race scene's results panel and name-entry panel.
  platform::Ref<platform::GameObject> obj_Result;
  platform::Ref<platform::GameObject> obj_SaveYourScore;

  void Fields(platform::FieldVisitor& v) override;
  void Methods(platform::MethodVisitor& m) override;
  void Start() override;
  void Update() override;

  // The first key, in key-code order, that went down this frame and is named by one of the
  // pad Validate bindings; KeyCode::None when there is none.
  platform::KeyCode FindTheKeyCodeUpdate() const;
  // The same for the pad Pause bindings and "P".
  platform::KeyCode FindThePauseKeyCodeUpdate() const;
  // Re-reads the four pad binding copies from the settings store.
  void updateInputs();
  // Opens the pause menu: page 0, the focus on "btn_Sound", and the race paused through
  // "PauseManager"; online, page 15 and the focus on "btn_ResumeOnline", with no pause.
  void F_OpenMenu();

 private:
  void PressFocusedWithPad(platform::GameObject& focused);
  bool PauseMenuAllowed() const;
};

}  // namespace pitlane
