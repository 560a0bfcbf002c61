/*
 * Passes the car slots and the mobile, countdown and lap counter settings to a field visitor by
 * member name.
 */
#include "data/inventory_car.h"

namespace pitlane {

void InventoryCar::Fields(platform::FieldVisitor& v) {
  v("inventoryItem", inventoryItem);
  v("b_mobile", b_mobile);
  v("mobileMaxSpeedOffset", mobileMaxSpeedOffset);
  v("mobileWheelStearingOffsetReactivity", mobileWheelStearingOffsetReactivity);
  v("b_Countdown", b_Countdown);
  v("b_LapCounter", b_LapCounter);
}

}  // namespace pitlane
