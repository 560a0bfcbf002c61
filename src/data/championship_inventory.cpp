/*
 * Binds the authored championships to their content names and answers two lookups over the list:
 * which entry races a scene, and which win opens an entry. Both rest on list order, so reordering
 * entries changes their answers.
 */
#include "data/championship_inventory.h"

namespace pitlane {

void _Championship::Fields(platform::FieldVisitor& v) {
  v("championshipName", championshipName);
  v("scenesName", scenesName);
  v("scenesSprite", scenesSprite);
  v("TracksName", TracksName);
  v("AI_Difficulty", AI_Difficulty);
  v("showInfoInCustomEditor", showInfoInCustomEditor);
  v("championshipIconOn", championshipIconOn);
  v("championshipIconOff", championshipIconOff);
  v("championshipIconSize", championshipIconSize);
  v("UnlockChampionship", UnlockChampionship);
}

void championshipInventory::Fields(platform::FieldVisitor& v) {
  v("listOfChampionship", listOfChampionship);
  v("CheckModification", CheckModification);
  v("UnlockTrackInArcadeAndTimeTrial", UnlockTrackInArcadeAndTimeTrial);
}

int championshipInventory::ChampionshipOfTrack(std::string_view scene) const {
  // Entries are searched in order, so a scene raced by two championships belongs to the earlier
  // one.
  for (std::size_t i = 0; i < listOfChampionship.size(); ++i)
    for (const std::string& track : listOfChampionship[i].scenesName)
      if (track == scene) return static_cast<int>(i);
  return -1;
}

std::string championshipInventory::NameToWinFor(int index) const {
  // Index 1 gives entry 0's name; with 3 entries, indexes 0 and 3 both give an empty string.
  if (index < 1 || static_cast<std::size_t>(index) >= listOfChampionship.size()) return {};
  return listOfChampionship[static_cast<std::size_t>(index) - 1].championshipName;
}

}  // namespace pitlane
