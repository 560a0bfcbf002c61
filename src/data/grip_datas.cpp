/*
 * Exposes the surface table to field visitors, finds a surface by its tag with a linear search,
 * and remembers which tags were missed.
 */
#include "data/grip_datas.h"

#include <algorithm>

namespace pitlane {

void grip_Datas::_Surface::Fields(platform::FieldVisitor& v) {
  v("_Tag", _Tag);
  v("CoeffZWhenCarIsSlow", CoeffZWhenCarIsSlow);
  v("GripForward", GripForward);
  v("BrakeForce", BrakeForce);
  v("SlideCoeff", SlideCoeff);
  v("SlideEulerAngleY", SlideEulerAngleY);
}

void grip_Datas::Fields(platform::FieldVisitor& v) {
  v("listOfSurface", listOfSurface);
}

int grip_Datas::IndexOf(std::string_view tag) const {
  for (std::size_t i = 0; i < listOfSurface.size(); ++i)
    if (listOfSurface[i]._Tag == tag) return static_cast<int>(i);
  return -1;
}

// Does not look in the table itself, so it is meant for a tag IndexOf gave -1 for.
bool grip_Datas::FirstMissOf(std::string_view tag) const {
  if (std::find(missedTags_.begin(), missedTags_.end(), tag) != missedTags_.end()) return false;
  missedTags_.emplace_back(tag);
  return true;
}

}  // namespace pitlane
