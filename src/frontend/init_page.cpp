/*
 * Holds the boot scene for a set wait, then loads the menu by build index; if the build list is
 * too short, it logs that and the boot scene stays.
 */
#include "frontend/init_page.h"

#include "platform/core/log.h"
#include "platform/engine.h"
#include "platform/scene/scene_manager.h"
#include "platform/settings/settings.h"

namespace pitlane {

void InitPage::Fields(platform::FieldVisitor& v) {
  v("WaitDuration", WaitDuration);
  v("ForceStoredSettingsInitialization", ForceStoredSettingsInitialization);
}

void InitPage::Awake() {
  // Wiped before the routine starts, so the marker written after the wait is kept.
  if (ForceStoredSettingsInitialization) engine().settings().DeleteAll();
  StartRoutine("F_WaitBeforeLaunchingGame", F_WaitBeforeLaunchingGame());
}

platform::Routine InitPage::F_WaitBeforeLaunchingGame() {
  co_await platform::Seconds{WaitDuration};
  engine().settings().SetInt("WeAreOnTrack", 0);
  const auto& scenes = engine().scenes().buildList();
  // Index 1 needs two scenes: with one, 1 <= 1 holds and nothing is loaded.
  if (scenes.size() <= static_cast<std::size_t>(kMenuBuildIndex)) {
    platform::Log::Warning(
        "The build list has no scene at index 1 (the menu); the boot page stays");
    co_return;
  }
  (void)engine().scenes().Load(kMenuBuildIndex);
}

}  // namespace pitlane
