/*
 * Defines the two shared current references, both empty until something sets them.
 */
#include "vehicle/race_views.h"

namespace pitlane {

platform::Ref<RaceView> RaceView::current;
platform::Ref<ChampionshipRules> ChampionshipRules::current;

}  // namespace pitlane
