#pragma once

namespace pitlane {
class Game_Manager;
class LapCounter;
}  // namespace pitlane

namespace pitlane::app {

// The computer driver takes the first `players` cars of the race's car list. Call it once the
// race has told players from computers apart (the lap counter and the cameras have seen them
// as players), and well before the countdown ends.
void EngageAutopilot(Game_Manager& race, int players);

// Gives each player's car back to its player once it has finished, so the result pages name it
// as the player's ("You") rather than as a computer car.
void HandBackFinishedPlayers(Game_Manager& race, const LapCounter& referee, int players);

}  // namespace pitlane::app
