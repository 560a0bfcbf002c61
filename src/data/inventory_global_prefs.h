#pragma once

#include <vector>

#include "platform/core/object.h"
#include "platform/scene/fields.h"

namespace pitlane {

struct ItemGlobalPrefs {
  // Test mode: a race uses the cars already placed in its scene and shows the test overlay.
  bool b_TestMode = false;
  platform::Ref<platform::GameObject> Canvas_TestMode;  // template of the overlay
  void Fields(platform::FieldVisitor& v) {
    v("b_TestMode", b_TestMode);
    v("Canvas_TestMode", Canvas_TestMode);
  }
};

// Global preferences read by the race controller; only entry 0 is used.
class InventoryGlobalPrefs final : public platform::Object {
  PITLANE_TYPE(InventoryGlobalPrefs)

 public:
  std::vector<ItemGlobalPrefs> inventoryItem;
  void Fields(platform::FieldVisitor& v) override { v("inventoryItem", inventoryItem); }
};

}  // namespace pitlane
