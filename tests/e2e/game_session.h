#pragma once

// A whole game in the test's own process, set up as the front door would: the engine with the
// game's types and content, a race loaded through the shared race set-up. For tests that drive
// real SDL devices or listen to the sound.

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/game_run.h"
#include "app/race_run.h"
#include "platform/core/log.h"
#include "platform/engine.h"
#include "race/game_manager.h"
#include "race/lap_counter.h"
#include "vehicle/car_controller.h"

namespace pitlane::e2e {

struct GameSession {
  // An engine on the committed content with a scratch settings store; `timeline` is an input
  // timeline file or empty.
  explicit GameSession(const std::filesystem::path& timeline = {}) {
    platform::Log::SetQuiet(true);
    run.content = std::filesystem::path(PITLANE_SOURCE_DIR) / "content";
    run.scratchSettings = true;
    run.input = timeline;
    auto made = app::MakeGameEngine(run);
    EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error().message);
    if (made.ok()) engine = std::move(*made);
  }
  ~GameSession() {
    engine.reset();
    platform::Log::SetQuiet(false);
  }

  bool StartRace(const app::RaceOptions& race) {
    auto set = app::SetUpRace(*engine, run, race);
    EXPECT_TRUE(set.ok()) << (set.ok() ? "" : set.error().message);
    if (!set.ok()) return false;
    track = *set;
    return true;
  }

  CarController* Car(std::size_t slot) const {
    return slot < track.race->list_Cars.size() ? track.race->list_Cars[slot].get() : nullptr;
  }

  // Frames of one physics step until `done` holds or `seconds` of game time pass.
  template <class Done>
  bool RunUntil(Done done, double seconds) {
    const double end = engine->time().time + seconds;
    while (engine->time().time < end) {
      engine->RunFrame(platform::Time::kFixedStep);
      if (done()) return true;
    }
    return false;
  }

  app::RunOptions run;
  std::unique_ptr<platform::Engine> engine;
  app::TrackObjects track;
};

// The car's heading, degrees.
inline float Heading(const CarController& car) {
  return car.transform().eulerAngles().y;
}

}  // namespace pitlane::e2e
