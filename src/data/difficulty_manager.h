#pragma once

#include <vector>

#include "platform/component.h"
#include "platform/fields.h"

namespace pitlane {

// One difficulty level. Each list is indexed by a computer car's opponent number (its player
// number minus 2).
struct _difficulties {
  std::vector<float> addGlobalSpeedOffset;
  std::vector<int> waypointSuccesRate;  // 0..100
  std::vector<float> waypointMinTarget;
  std::vector<float> waypointMaxTarget;
  std::vector<int> speedSuccesRate;  // 0..100
  std::vector<float> speedOffset;
  std::vector<int> rotationSuccesRate;  // 0..100
  std::vector<float> rotationOffset;
  // When above 0, the computer cars' speed limit as a share of the players' cars' top speed
  // (the mean MaxSpeed of the human players' cars), whichever car a computer slot drew; the
  // addGlobalSpeedOffset entries then only spread the opponents around that pace. At 0 the
  // entries are the whole offset on each car's own MaxSpeed.
  float playerPace = 0.0f;
  void Fields(platform::FieldVisitor& v);
};

// The difficulty table on the race scene's "Game_Manager" object; the row used is the one at
// the stored "DifficultyChoise" (0 Easy, 1 Medium, 2 Expert).
class DifficultyManager final : public platform::Component {
  PITLANE_TYPE(DifficultyManager)

 public:
  std::vector<_difficulties> difficulties;
  void Fields(platform::FieldVisitor& v) override { v("difficulties", difficulties); }
};

}  // namespace pitlane
