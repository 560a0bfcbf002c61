#pragma once

#include <string_view>

#include "platform/core/component.h"
#include "platform/scene/fields.h"
#include "platform/ui/ui.h"

namespace pitlane {

class Menu_Manager;

namespace Zarvo {

// The on-screen pause button's handler (registered as "Zarvo.PauseMobile"): shows the pause
// page, gives its first control ("btn_Sound") the focus and pauses the race through
// "PauseManager".
class PauseMobile final : public platform::Component {
 public:
  static constexpr std::string_view kTypeName = "Zarvo.PauseMobile";
  std::string_view TypeName() const override { return kTypeName; }

  // The race scene's page switcher.
  platform::Ref<Menu_Manager> canvas_MainMenu;

  void Fields(platform::FieldVisitor& v) override;
  void Methods(platform::MethodVisitor& m) override;

  void DisplayUIPauseMenu();

 private:
  // Found on "EventSystem" when the button is pressed.
  platform::Ref<platform::EventSystem> eventSystem;
};

}  // namespace Zarvo
}  // namespace pitlane
