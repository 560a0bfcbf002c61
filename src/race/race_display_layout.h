#pragma once

#include <vector>

#include "platform/component.h"
#include "platform/fields.h"
#include "platform/ui.h"

namespace pitlane {

class Game_Manager;
class LapCounter;

// Fits the race display to the race once it is set up, and keeps what depends on the race's
// course up to date. Its own object stays active for the whole race (the in-race page does not:
// the finish and result pages replace it).
//
// Once the race controller has built the race:
// - a player panel whose position lines the race hides (Time Trial: a lone car) closes up: the
//   lines left move to its top and the panel shrinks to them;
// - player 2's panel shows only when player 2 races (not in solo play, nor with a field of one);
// - the countdown stands above the car, in each half of a split screen (a copy of it for
//   player 2), never over the dividing line;
// - until the lap counter's first ranking the players' positions read their grid places
//   (player 1 last, player 2 second to last), so the first frame shows them too.
// Every frame: in a split screen, a player who has finished while the other races on has his
// half covered by a FINISHED card with his place, so the camera left behind at his stopped car
// is not taken for his view; and on the result pages the dividing line and the cards go, so
// nothing crosses the result table.
class RaceDisplayLayout final : public platform::Component {
  PITLANE_TYPE(RaceDisplayLayout)

 public:
  platform::Ref<Game_Manager> gameManager;
  platform::Ref<LapCounter> lapCounter;
  // The players' panels: player 1's group, player 2's (the anchor holding it).
  platform::Ref<platform::GameObject> playerPanelP1;
  platform::Ref<platform::GameObject> playerPanelP2;
  // The position texts, for the grid places before the first ranking.
  platform::Ref<platform::Text> positionP1;
  platform::Ref<platform::Text> positionP2;
  // The countdown and player 2's copy of it.
  platform::Ref<platform::Text> countdown;
  platform::Ref<platform::Text> countdownP2;
  // Per player, the card over his half once he has finished; its first text shows the place.
  std::vector<platform::Ref<platform::GameObject>> finishedCards;
  // The pages (by number) over which no dividing line or card is shown: the result pages.
  std::vector<int> resultPages;

  void Fields(platform::FieldVisitor& v) override;
  void Update() override;

 private:
  bool SplitScreen() const;
  void LayOutForTheRace();
  // Moves the shown lines of a panel up over its hidden ones and shrinks it to them.
  static void CloseUpHiddenLines(platform::GameObject& panel);
  void PlaceCountdown(bool split);
  void ShowGridPlaces();
  void ShowFinishedPlayers();
  bool laidOut_ = false;
};

}  // namespace pitlane
