#include "ai/car_ai.h"

namespace pitlane {

void CarAI::Fields(platform::FieldVisitor& v) {
  v("angle", angle);
}

}  // namespace pitlane
