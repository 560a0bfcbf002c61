#include "ai/car_path_follow.h"

#include "race/lap_counter.h"
#include "vehicle/car_controller.h"

namespace pitlane {

void CarPathFollow::Fields(platform::FieldVisitor& v) {
  v("target", target);
  v("progressDistance", progressDistance);
  v("Track", Track);
  v("iLapCounter", iLapCounter);
  v("pathExist", pathExist);
  v("sLapCounter", sLapCounter);
  v("carPathFollow", carPathFollow);
}

void CarPathFollow::Methods(platform::MethodVisitor& m) {
  m("MultiplayerUpdateCarFollowtarget", &CarPathFollow::MultiplayerUpdateCarFollowtarget);
}

void CarPathFollow::Start() {}
void CarPathFollow::Update() {}
void CarPathFollow::MultiplayerUpdateCarFollowtarget() {}

}  // namespace pitlane
