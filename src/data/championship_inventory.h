#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/fields.h"
#include "platform/math.h"
#include "platform/object.h"

namespace pitlane {

// One authored championship: its tracks in race order with the computer cars' difficulty per
// track.
struct _Championship {
  std::string championshipName = "New Championship";
  std::vector<std::string> scenesName;
  // Image names, one per track.
  std::vector<std::string> scenesSprite;
  std::vector<std::string> TracksName;
  // Per track, the row of the difficulty table the computer cars use.
  std::vector<int> AI_Difficulty;
  bool showInfoInCustomEditor = true;
  std::string championshipIconOn;
  std::string championshipIconOff;
  platform::Vec2 championshipIconSize{0.5f, 0.5f};
  // Unlocked on a first start.
  bool UnlockChampionship = true;

  void Fields(platform::FieldVisitor& v);
};

// The authored championships, in display and unlock order.
class championshipInventory final : public platform::Object {
  PITLANE_TYPE(championshipInventory)

 public:
  std::vector<_Championship> listOfChampionship;
  int CheckModification = 0;
  bool UnlockTrackInArcadeAndTimeTrial = true;

  void Fields(platform::FieldVisitor& v) override;

  // The index of the championship that races `scene`; -1 when none does.
  int ChampionshipOfTrack(std::string_view scene) const;
  // The name of the championship whose win opens championship `index` (the one before it in
  // unlock order); empty for the first one and outside the list.
  std::string NameToWinFor(int index) const;
};

}  // namespace pitlane
