#include "championship/championship_m.h"

namespace pitlane {

platform::Ref<championshipM> championshipM::instance;

void championshipM::Fields(platform::FieldVisitor& v) {
  v("SeeInspector", SeeInspector);
  v("champInventory", champInventory);
  v("listChampionshipState", listChampionshipState);
  v("currentSelectedChampionship", currentSelectedChampionship);
  v("currentTrackInTheList", currentTrackInTheList);
  v("listScore", listScore);
  v("b_InitSave", b_InitSave);
  v("b_GlobalSkidMark", b_GlobalSkidMark);
}

}  // namespace pitlane
