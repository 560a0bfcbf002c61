#pragma once

#include "platform/core/component.h"
#include "platform/core/routine.h"
#include "platform/scene/fields.h"

namespace pitlane {

// The boot page: shows the splash for `WaitDuration` seconds, clears the return-from-race
// marker "WeAreOnTrack" (so the menu opens on its hub) and replaces the boot scene with the
// scene at build index 1, the menu.
class InitPage final : public platform::Component {
  PITLANE_TYPE(InitPage)

 public:
  static constexpr int kMenuBuildIndex = 1;

  float WaitDuration = 2.0f;
  // Erases the whole settings store at creation (a development switch).
  bool ForceStoredSettingsInitialization = false;

  void Fields(platform::FieldVisitor& v) override;
  void Awake() override;

  platform::Routine F_WaitBeforeLaunchingGame();
};

}  // namespace pitlane
