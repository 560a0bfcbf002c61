#pragma once

#include "platform/component.h"
#include "platform/fields.h"

namespace pitlane {

// The Time Trial leaderboard of a track. Only the hook the finish sequence calls is here so
// far; the table, the letter wheel and the stored records come with the results screen.
class LeaderboardSystem final : public platform::Component {
  PITLANE_TYPE(LeaderboardSystem)

 public:
  void Methods(platform::MethodVisitor& m) override;

  // Shows player 1's time on the name-entry page.
  void InitPlayerScore();
};

}  // namespace pitlane
