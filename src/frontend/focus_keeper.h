#pragma once

#include "platform/core/component.h"
#include "platform/scene/fields.h"
#include "platform/ui/ui.h"

namespace pitlane {

class Menu_Manager;

// Keeps keyboard and pad players from losing the focus: a click on something that takes no
// focus (an arrow button, the background) clears it, and a page switch can leave it on a hidden
// control. When a key or button goes down with no usable focus, the focus goes back to the last
// control that had it, or else to the first control of the page shown. Sits on the focus
// owner's object, before the EventSystem, so the restored focus takes that very press.
class FocusKeeper final : public platform::Component {
  PITLANE_TYPE(FocusKeeper)

 public:
  platform::Ref<Menu_Manager> pages;

  void Fields(platform::FieldVisitor& v) override { v("pages", pages); }
  void Update() override;

 private:
  platform::Ref<platform::GameObject> last_;
};

}  // namespace pitlane
