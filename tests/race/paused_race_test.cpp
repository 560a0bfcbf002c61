// A whole four-car race on a shipped track, paused for 30 s at several moments through the
// scene's own pause controls and resumed, against the same race never paused.

#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/car_ai.h"
#include "app/game_types.h"
#include "frontend/menu_manager.h"
#include "input/check_for_inputs.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/scene_manager.h"
#include "platform/settings.h"
#include "platform/ui.h"
#include "race/countdown.h"
#include "race/game_manager.h"
#include "race/lap_counter.h"
#include "race/pause_manager.h"
#include "vehicle/car_controller.h"

namespace pitlane {
namespace {

constexpr int kCars = 4;
constexpr int kPauseFrames = 1500;  // 30 s of frames of one physics step

// Everything a player could tell apart about the race at one moment: every car's placement,
// velocity and spin, its respawn and finish, the countdown, the race clock and the standings.
struct Snapshot {
  std::vector<float> values;
  bool operator==(const Snapshot&) const = default;
};

// One race of Harbour_Oval, 1 lap, every car driven by the computer, as the headless front door
// runs it.
class Race {
 public:
  Race() {
    platform::Log::SetQuiet(true);
    app::RegisterGameTypes(engine.types());
    platform::InstallPhysics(engine);
    EXPECT_TRUE(engine.scenes().SetContentRoot(PITLANE_SOURCE_DIR "/content").ok());
    platform::SettingsStore& settings = engine.settings();
    settings.SetString("Which_GameMode", "Arcade");
    settings.SetInt("HowManyPlayers", 1);
    settings.SetInt("DifficultyChoise", 1);
    for (int slot = 0; slot < kCars; ++slot)
      settings.SetInt("Player_" + std::to_string(slot) + "_CarLastSelection", slot % 3);
    EXPECT_TRUE(engine.scenes().LoadNow("Harbour_Oval").ok());
    race = engine.Find("Game_Manager")->GetComponent<Game_Manager>();
    referee = engine.Find("StartLine_lapCounter")->GetComponent<LapCounter>();
    referee->lapNumber = 1;
    pause = engine.Find("PauseManager")->GetComponent<PauseManager>();
    pages = engine.Find("Canvas_MainMenu")->GetComponent<Menu_Manager>();
  }

  // One frame; `frame` counts the frames the race ran, paused ones left out.
  void Frame() {
    engine.RunFrame(platform::Time::kFixedStep);
    if (!pause->paused()) ++frame;
    if (!autopilot && referee->initDone()) {
      autopilot = true;
      CarController* player = Car(0);
      auto* driver = player->gameObject().GetComponent<CarAI>();
      driver->enabled = true;
      player->carAI = driver;
      player->b_AutoAcceleration = true;
    }
  }

  CarController* Car(int slot) const {
    return race->list_Cars[static_cast<std::size_t>(slot)].get();
  }
  bool AllFinished() const {
    for (int slot = 0; slot < kCars; ++slot)
      if (!Car(slot)->raceIsFinished) return false;
    return true;
  }

  Snapshot Take() const {
    Snapshot shot;
    auto add = [&](float value) { shot.values.push_back(value); };
    auto add3 = [&](const platform::Vec3& v) {
      add(v.x);
      add(v.y);
      add(v.z);
    };
    for (int slot = 0; slot < kCars; ++slot) {
      const CarController& car = *Car(slot);
      add3(car.rb->position());
      const platform::Quat q = car.rb->rotation();
      add(q.w);
      add(q.x);
      add(q.y);
      add(q.z);
      add3(car.rb->velocity());
      add3(car.rb->angularVelocity());
      add(static_cast<float>(car.NumberOfWheelThatTouchGround));
      add(car.b_CarIsRespawning ? 1.0f : 0.0f);
      add(car.raceIsFinished ? 1.0f : 0.0f);
      add(car.t);
      add(car.CoeffZ);
      add(car.BrakeForce);
    }
    add(race->countdown->timer());
    add(referee->Timer);
    for (float time : referee->carTime) add(time);
    for (int place : referee->carPosition) add(static_cast<float>(place));
    return shot;
  }

  // The on-screen pause button of the in-race page, or the pause key (what "P" opens).
  void PressPause(bool button) {
    if (button)
      engine.Find("btn_Pause")->GetComponent<platform::Button>()->Press();
    else
      engine.Find("InputManager")->GetComponent<CheckForInputs>()->F_OpenMenu();
  }
  void PressResume() { engine.Find("btn_Resume")->GetComponent<platform::Button>()->Press(); }

  platform::Engine engine;
  Game_Manager* race = nullptr;
  LapCounter* referee = nullptr;
  PauseManager* pause = nullptr;
  Menu_Manager* pages = nullptr;
  int frame = 0;
  bool autopilot = false;
};

// The computer car that is sent back to a checkpoint mid-race (as a stuck car would be), so
// that it falls onto its wheels from above the checkpoint.
constexpr int kRespawnedSlot = 2;
constexpr int kRespawnFrame = 700;

// The reference: the race never paused, every frame's snapshot and page, and the moments the
// paused race stops at.
struct Reference {
  std::vector<Snapshot> shots;  // shots[f]: after race frame f + 1
  std::vector<int> pages;
  int airborne = -1;    // a frame after which the respawned car is in the air
  int finishPage = -1;  // a frame well inside the finish page
  std::vector<float> times;
};

Reference RunReference() {
  Reference reference;
  Race race;
  while (reference.finishPage < 0 || race.frame < reference.finishPage || !race.AllFinished()) {
    race.Frame();
    if (race.frame == kRespawnFrame) race.Car(kRespawnedSlot)->RespawnTheCar();
    reference.shots.push_back(race.Take());
    reference.pages.push_back(race.pages->CurrentPage);
    const CarController& respawned = *race.Car(kRespawnedSlot);
    if (reference.airborne < 0 && race.frame > kRespawnFrame && !respawned.isDeactivated() &&
        respawned.NumberOfWheelThatTouchGround < 2 && respawned.rb->velocity().y < -0.5f)
      reference.airborne = race.frame;
    // Half a second into the finish page.
    if (reference.finishPage < 0 && race.pages->CurrentPage == 10)
      reference.finishPage = race.frame + 25;
    if (race.frame > 10000) break;
  }
  reference.times = race.referee->carTime;
  return reference;
}

TEST(PausedRace,
     ResumesTheSameRaceAfterPausesInTheCountdownMidRaceDuringARespawnInTheAirAndOnTheFinishPage) {
  const Reference reference = RunReference();
  ASSERT_GT(reference.airborne, kRespawnFrame + 60)
      << "the respawned car never fell onto its wheels";
  ASSERT_GT(reference.finishPage, 0) << "no finish page";
  const int countdown = 75;  // 1.5 s in: between the countdown's steps
  const int midRace = 400;
  // During the respawn, while the car is out of play (it stays frozen until its respawn puts it
  // back), and just after, while it drops onto its wheels.
  const int respawning = kRespawnFrame + 60;
  const std::vector<int> moments = {countdown, midRace, respawning, reference.airborne,
                                    reference.finishPage};

  Race race;
  std::size_t next = 0;
  int mismatches = 0;
  while (race.frame < static_cast<int>(reference.shots.size())) {
    race.Frame();
    if (race.frame == kRespawnFrame) race.Car(kRespawnedSlot)->RespawnTheCar();
    const Snapshot shot = race.Take();
    const std::size_t f = static_cast<std::size_t>(race.frame - 1);
    if (!(shot == reference.shots[f]) && mismatches++ < 5) {
      ADD_FAILURE() << "race frame " << race.frame << " differs from the race never paused";
    }
    EXPECT_EQ(race.pages->CurrentPage, reference.pages[f]) << "race frame " << race.frame;
    if (next == moments.size() || race.frame != moments[next]) continue;

    // Pause here for 30 s: nothing moves, no clock runs, no page changes.
    if (moments[next] == respawning) {
      EXPECT_TRUE(race.Car(kRespawnedSlot)->isDeactivated());
    }
    if (moments[next] == reference.airborne) {
      const CarController& falling = *race.Car(kRespawnedSlot);
      EXPECT_LT(falling.NumberOfWheelThatTouchGround, 2);
      EXPECT_LT(falling.rb->velocity().y, -0.5f);
    }
    const int shownPage = race.pages->CurrentPage;
    // The pause key on the finish page, where the in-race page and its button are hidden.
    race.PressPause(next % 2 == 0 && moments[next] != reference.finishPage);
    ASSERT_TRUE(race.pause->paused()) << "moment " << next;
    EXPECT_EQ(race.pages->CurrentPage, 0);
    for (int held = 0; held < kPauseFrames; ++held) {
      race.Frame();
      if (!(race.Take() == shot) && mismatches++ < 5)
        ADD_FAILURE() << "something moved " << held << " frames into pause " << next;
    }
    EXPECT_EQ(race.pages->CurrentPage, 0) << "the finish page's wait was held";
    race.PressResume();
    EXPECT_FALSE(race.pause->paused());
    EXPECT_EQ(race.pages->CurrentPage, shownPage) << "moment " << next;
    ++next;
  }
  EXPECT_EQ(next, moments.size());
  EXPECT_EQ(race.referee->carTime, reference.times);
  EXPECT_TRUE(race.AllFinished());
}

}  // namespace
}  // namespace pitlane
