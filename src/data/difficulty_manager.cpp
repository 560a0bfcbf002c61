/*
 * Binds one difficulty level's per-opponent lists, and the single pace value shared by its
 * opponents, to the field names used in the content.
 */
#include "data/difficulty_manager.h"

namespace pitlane {

void _difficulties::Fields(platform::FieldVisitor& v) {
  v("addGlobalSpeedOffset", addGlobalSpeedOffset);
  v("waypointSuccesRate", waypointSuccesRate);
  v("waypointMinTarget", waypointMinTarget);
  v("waypointMaxTarget", waypointMaxTarget);
  v("speedSuccesRate", speedSuccesRate);
  v("speedOffset", speedOffset);
  v("rotationSuccesRate", rotationSuccesRate);
  v("rotationOffset", rotationOffset);
  v("playerPace", playerPace);
}

}  // namespace pitlane
