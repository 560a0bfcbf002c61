#pragma once

// The game in a web page (the browser build only).

#include <memory>
#include <string>
#include <vector>

namespace pitlane::app {

class WindowedGame;

// The command line the page's address stands for: "pitlane.html?race=Harbour_Oval&players=2
// &autopilot" gives "--race Harbour_Oval --players 2 --autopilot". Only the race and scene
// options are taken (race, mode, players, difficulty, cars, laps, autopilot, seed, scene); any
// other name is left out with a line in the browser's console. The content folder and the
// settings store are the page's own: the store lives on the browser's lasting storage, or for
// this visit only, with a message on the page, when the browser refuses to keep data.
std::vector<std::string> PageArguments();

// Saves every committed settings write to the browser's lasting storage, as soon as it is made.
void KeepSettingsInThePage();

// Runs the game on the browser's animation frames; the page owns it from here. Never returns.
[[noreturn]] void RunInPage(std::unique_ptr<WindowedGame> game);

}  // namespace pitlane::app
