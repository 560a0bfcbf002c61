#pragma once

#include <vector>

#include "data/championship_inventory.h"
#include "platform/component.h"
#include "platform/fields.h"

namespace pitlane {

// The championship manager on "championshipManager", kept alive across scene loads: which
// championship is being raced, the next track and the points so far. Only its state is here
// so far; the series flow (loading, points, standings, unlocks) comes with the results screen.
class championshipM final : public platform::Component {
  PITLANE_TYPE(championshipM)

 public:
  static platform::Ref<championshipM> instance;

  bool SeeInspector = false;
  platform::Ref<championshipInventory> champInventory;
  std::vector<bool> listChampionshipState;
  int currentSelectedChampionship = 0;
  int currentTrackInTheList = 0;
  std::vector<int> listScore;
  bool b_InitSave = false;
  bool b_GlobalSkidMark = true;

  void Fields(platform::FieldVisitor& v) override;
};

}  // namespace pitlane
