#pragma once

#include <vector>

#include "platform/core/component.h"

namespace pitlane {

// The championship result table of the race scene (its TimeResult) as the championship sees it,
// so that championship/ needs nothing of race/: handed the standings after each race.
class StandingsView : public platform::Component {
 public:
  // `carName` holds the car slots leader first, `carPoints` their championship totals: the
  // table shows them and moves the championship on to its next track.
  virtual void Zarvo_NextTrackOrRestartChampionship_Part2(const std::vector<int>& carName,
                                                          const std::vector<int>& carPoints) = 0;
};

}  // namespace pitlane
