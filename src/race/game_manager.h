#pragma once

#include <vector>

#include "platform/component.h"
#include "platform/fields.h"

namespace pitlane {

// The race controller on the race scene's "Game_Manager" object. Only what the cars and the
// speed readout use so far; the race bootstrap fills in the rest.
class Game_Manager final : public platform::Component {
  PITLANE_TYPE(Game_Manager)

 public:
  // Cars start frozen until the countdown's last step releases them.
  bool b_UseCountdown = true;
  // The race's cars by slot: slot k holds the car whose playerNumber is k + 1.
  std::vector<platform::Ref<platform::GameObject>> list_Cars;
  // Player 2's follow camera; active only in a split-screen race.
  platform::Ref<platform::GameObject> cam_P2;

  void Fields(platform::FieldVisitor& v) override;
};

}  // namespace pitlane
