#pragma once

#include <optional>

#include "platform/core/object.h"
#include "platform/engine.h"

namespace pitlane {
class Game_Manager;
}

namespace pitlane::app {

// What a headless run of the whole game (boot, menu, races and back) does besides running
// frames, so that the same input gives the same run every time:
// - a scene load started in the background has its files read before the next frame, so it
//   lands on the same frame on every run whatever the worker thread's speed;
// - a race the menu starts takes the laps of `laps` (before its grid is built) and, with
//   `autopilot`, hands the players' cars to the computer driver once the race has told players
//   from computers apart, and back to the players as they finish.
class FlowDriver {
 public:
  std::optional<int> laps;
  bool autopilot = false;

  // Call after every Engine::RunFrame.
  void AfterFrame(platform::Engine& engine);
  // Races that reached their grid under this driver so far.
  int racesStarted() const { return racesStarted_; }

 private:
  platform::Ref<Game_Manager> race_;
  bool engaged_ = false;
  int racesStarted_ = 0;
};

}  // namespace pitlane::app
