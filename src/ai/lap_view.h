#pragma once

#include "platform/core/component.h"

namespace pitlane {

class CarPathFollow;

// The race's lap counter (LapCounter) as the route followers and the leaderboard see it, so that
// ai/ and championship/ need nothing of race/: told each time a follower completes a lap of its
// route, and asked how many laps the race runs.
class LapView : public platform::Component {
 public:
  virtual void displayLap(CarPathFollow* follower) = 0;
  // The laps this race runs (lapNumber), and those its track is made for.
  virtual int LapsOfTheRace() const = 0;
  virtual int AuthoredLapNumber() const = 0;
};

}  // namespace pitlane
