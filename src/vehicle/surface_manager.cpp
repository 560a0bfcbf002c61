/*
 * Passes the surface table to the field visitor as "grip".
 */
#include "vehicle/surface_manager.h"

namespace pitlane {

void SurfaceManager::Fields(platform::FieldVisitor& v) {
  v("grip", grip);
}

}  // namespace pitlane
