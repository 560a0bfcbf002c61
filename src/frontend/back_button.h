#pragma once

#include <vector>

#include "platform/component.h"
#include "platform/fields.h"
#include "platform/input.h"
#include "platform/ui.h"

namespace pitlane {

// Escape, or a pad's Back button (the "PP_1_Pad_Back" / "PP_2_Pad_Back" bindings), presses the
// back control of the page shown: back is always one step back. `buttons` holds each page's
// back control; the first one that can be pressed now (its page shown) takes the press, once
// per press. The pad bindings are read at each press, so a remapped Back works at once. Nothing
// happens while the focus owner's navigation is suspended (a remapping row waiting for its key
// takes Escape as its cancel).
class BackButtons final : public platform::Component {
  PITLANE_TYPE(BackButtons)

 public:
  std::vector<platform::Ref<platform::Button>> buttons;

  void Fields(platform::FieldVisitor& v) override { v("buttons", buttons); }
  void Start() override;
  void Update() override;

 private:
  void ReadPadBack();
  platform::KeyCode padBack_[2]{};
};

}  // namespace pitlane
