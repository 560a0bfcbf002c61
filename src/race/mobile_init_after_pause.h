#pragma once

#include "platform/core/component.h"
#include "platform/scene/fields.h"

namespace pitlane {

// Brings the on-screen driving buttons back after a pause, when the race showed them at its
// start (a desktop race that never showed them keeps them hidden).
class MobileInitAfterPause final : public platform::Component {
  PITLANE_TYPE(MobileInitAfterPause)

 public:
  // The on-screen driving buttons.
  platform::Ref<platform::GameObject> MobileInputCanvas;

  void Fields(platform::FieldVisitor& v) override;
  void Methods(platform::MethodVisitor& m) override;
  void Start() override;

  void ActivateMobileInput();

  bool mobileInputActivated() const { return b_MobileInputActivated; }

 private:
  // The buttons were shown when the scene started.
  bool b_MobileInputActivated = false;
};

}  // namespace pitlane
