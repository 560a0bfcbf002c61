#pragma once

#include <vector>

#include "platform/core/object.h"
#include "platform/scene/fields.h"

namespace pitlane {

// The car templates a slot may pick from; the stored "Player_<n>_CarLastSelection" indexes it.
struct ItemCar {
  std::vector<platform::Ref<platform::GameObject>> Cars;
  void Fields(platform::FieldVisitor& v) { v("Cars", Cars); }
};

// The car inventory shared by the race scenes and the menu: one entry per car slot (slot 0 is
// player 1, slot 1 player 2 or the first computer car, and so on).
class InventoryCar final : public platform::Object {
  PITLANE_TYPE(InventoryCar)

 public:
  std::vector<ItemCar> inventoryItem;
  bool b_mobile = false;
  float mobileMaxSpeedOffset = 0.0f;
  float mobileWheelStearingOffsetReactivity = 0.0f;
  bool b_Countdown = true;
  bool b_LapCounter = true;

  void Fields(platform::FieldVisitor& v) override;
};

}  // namespace pitlane
