#include "race/pause_manager.h"

namespace pitlane {

void PauseManager::Methods(platform::MethodVisitor& m) {
  m("PauseGame", &PauseManager::PauseGame);
}

void PauseManager::PauseGame() {
  ++pauseToggles_;
}

}  // namespace pitlane
