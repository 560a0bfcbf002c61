#include "race/game_manager.h"

namespace pitlane {

void Game_Manager::Fields(platform::FieldVisitor& v) {
  v("b_UseCountdown", b_UseCountdown);
  v("list_Cars", list_Cars);
  v("cam_P2", cam_P2);
}

}  // namespace pitlane
