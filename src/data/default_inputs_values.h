#pragma once

#include <string>
#include <vector>

#include "platform/core/object.h"
#include "platform/scene/fields.h"

namespace pitlane {

// One player's default bindings, indexed by binding action (Left, Right, Acceleration, Break,
// Other, Respawn, Validate, Back, Pause). Only entries 0-3 and 5-8 of `Gamepad` and 0-3 and 5 of
// `Desktop` are read. (The game names this record `_ListOfInputs`; that spelling is reserved
// in C++, so the class is named for what it holds. The content format names only its fields.)
struct PlayerDefaultInputs {
  std::vector<std::string> Desktop;
  std::vector<std::string> Gamepad;

  void Fields(platform::FieldVisitor& v) {
    v("Desktop", Desktop);
    v("Gamepad", Gamepad);
  }
};

// Authored default bindings: `ListOfInputs` entry 0 is player 1, entry 1 player 2.
class DefaultInputsValues final : public platform::Object {
  PITLANE_TYPE(DefaultInputsValues)

 public:
  std::vector<PlayerDefaultInputs> ListOfInputs;

  void Fields(platform::FieldVisitor& v) override { v("ListOfInputs", ListOfInputs); }
};

}  // namespace pitlane
