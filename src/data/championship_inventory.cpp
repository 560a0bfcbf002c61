/*
 * Hands the fields of a championship and of the inventory that lists them to a field visitor, each
 * under its own member name. Values pass through as they are: nothing is checked, defaulted or
 * reordered on the way.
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

}  // namespace pitlane
