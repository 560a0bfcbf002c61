#pragma once

#include "platform/component.h"
#include "platform/fields.h"
#include "platform/ui.h"

namespace pitlane {

class Game_Manager;
class LapCounter;
class TimeResult;

// A result page's panel of the players' lap times: one line a lap, the best one picked out,
// for player 1 and (in a two-player race) player 2. While its page shows it follows the lap
// counter, so laps still being driven appear as they are completed. With `resultTable` set it
// hides once that table has turned into the championship standings, which are about the series
// rather than this race.
class LapTimesPanel final : public platform::Component {
  PITLANE_TYPE(LapTimesPanel)

 public:
  // Found on "Game_Manager" and "StartLine_lapCounter" when unset.
  platform::Ref<Game_Manager> gameManager;
  platform::Ref<LapCounter> lapCounter;
  platform::Ref<TimeResult> resultTable;
  // Player 1's title: "YOUR LAPS" alone, "PLAYER 1 LAPS" beside a second player.
  platform::Ref<platform::Text> txt_Title1;
  platform::Ref<platform::Text> txt_Player1;
  platform::Ref<platform::Text> txt_Player2;
  platform::Ref<platform::GameObject> obj_Player2;
  // Markup colour of the best lap.
  std::string bestColor = "#FFC21AFF";

  void Fields(platform::FieldVisitor& v) override;
  void Start() override;
  void Update() override;

  // Canvas units a line of laps takes, and what a player's block adds to its lines.
  float lineHeight = 24.0f;
  float blockPadding = 48.0f;

  // The text of a slot's laps: "1   23:340" a line, the best one in `bestColor`.
  std::string LapLines(int slot) const;

 private:
  // Sizes the panel to the lines it shows: player 1's block, then player 2's under it.
  void Fit(bool two);
};

}  // namespace pitlane
