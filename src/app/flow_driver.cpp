/*
 * Looks after the race flow of a headless run, once per frame: it finishes background reads, picks
 * up a new Game_Manager, sets its laps and then lends the players' cars to the autopilot. While
 * race_ holds a race the search is skipped; once it is empty, engaged_ is cleared and the next
 * race is set up afresh.
 */
#include "app/flow_driver.h"

#include <string>

#include "app/autopilot.h"
#include "platform/scene/scene_manager.h"
#include "platform/settings/settings.h"
#include "race/game_manager.h"
#include "race/lap_counter.h"

namespace pitlane::app {

void FlowDriver::AfterFrame(platform::Engine& engine) {
  engine.scenes().FinishBackgroundReads();
  if (!race_) {
    engaged_ = false;
    platform::GameObject* holder = engine.Find("Game_Manager");
    Game_Manager* race = holder ? holder->GetComponent<Game_Manager>() : nullptr;
    if (race == nullptr) return;
    race_ = race;
    ++racesStarted_;
    if (laps)
      if (platform::GameObject* line = engine.Find("StartLine_lapCounter"))
        if (auto* referee = line->GetComponent<LapCounter>()) referee->lapNumber = *laps;
  }
  if (!autopilot) return;
  platform::GameObject* line = engine.Find("StartLine_lapCounter");
  const LapCounter* referee = line ? line->GetComponent<LapCounter>() : nullptr;
  if (referee == nullptr) return;
  const platform::SettingsStore& settings = engine.settings();
  const int players = settings.GetString("Which_GameMode") == "TimeTrial"
                          ? 1
                          : (settings.GetInt("HowManyPlayers") == 2 ? 2 : 1);
  // engaged_ makes this happen once per race; engaging every frame would take back cars already
  // returned to finished players.
  if (!engaged_ && referee->initDone()) {
    engaged_ = true;
    EngageAutopilot(*race_, players);
  }
  if (engaged_) HandBackFinishedPlayers(*race_, *referee, players);
}

}  // namespace pitlane::app
