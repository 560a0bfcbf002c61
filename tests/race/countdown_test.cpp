/*
 * Plays the race countdown in a complete test world and checks the shown text, the step sounds,
 * the hold on the cars and the lap timer against each other. Each test stores its choices, opens
 * the scene and runs frames, so the countdown reaches its state the way it does in a race. Time is
 * moved on in fixed amounts, which lets a check fall at a chosen point between two steps. The
 * later tests skip the last step or take away what a step needs, and still expect the cars to be
 * let go.
 */
#include "race/countdown.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "race/race_world.h"

namespace pitlane {
namespace {

using race_testing::RaceWorld;

// Needs a car in each of the four slots, since the pointers are not checked. It is not the
// opposite of CarsFree: with some cars held and others free, both return false.
bool CarsHeld(const RaceWorld& world) {
  for (std::size_t slot = 0; slot < 4; ++slot)
    if (!world.Car(slot)->b_CountdownActivate) return false;
  return true;
}

bool CarsFree(const RaceWorld& world) {
  for (std::size_t slot = 0; slot < 4; ++slot)
    if (world.Car(slot)->b_CountdownActivate) return false;
  return true;
}

// A stopped source gives an empty string even if a clip is still loaded, so comparing with a clip
// name also proves that the sound is playing.
std::string PlayingClip(const platform::AudioSource& sound) {
  return sound.isPlaying() && sound.loadedClip() ? sound.loadedClip()->name() : "";
}

// Checks at the middle of each second, away from the step boundaries.
TEST(Countdown, StepsComeOneASecondAndGoReleasesTheCars) {
  RaceWorld world;
  world.Choose("Arcade", 1);
  world.Open();
  world.Step();
  EXPECT_EQ(world.countdownText->text, "3");
  EXPECT_EQ(PlayingClip(*world.countdownSound), "impact");

  world.Seconds(0.5f);
  EXPECT_EQ(world.countdownText->text, "3");
  world.Seconds(1.0f);
  EXPECT_EQ(world.countdownText->text, "2");
  EXPECT_EQ(PlayingClip(*world.countdownSound), "scrape");
  // 1.5 s have passed and "2" began at 1.0 s, so its clip has played for about 0.5 s.
  EXPECT_NEAR(world.countdownSound->time(), 0.5f, 0.05f);
  world.Seconds(1.0f);
  // A silent step: the text changes, the sound of the step before plays on untouched.
  EXPECT_EQ(world.countdownText->text, "1");
  EXPECT_EQ(PlayingClip(*world.countdownSound), "scrape");
  EXPECT_NEAR(world.countdownSound->time(), 1.5f, 0.05f);
  EXPECT_TRUE(CarsHeld(world));
  EXPECT_FALSE(world.lapCounter->startTimer);

  world.Seconds(1.0f);
  EXPECT_EQ(world.countdownText->text, "GO");
  EXPECT_EQ(PlayingClip(*world.countdownSound), "skid");
  EXPECT_TRUE(CarsFree(world));
  EXPECT_TRUE(world.lapCounter->startTimer);

  world.Seconds(1.0f);
  EXPECT_EQ(world.countdownText->text, "");
  EXPECT_LE(world.countdown->timer(), 0.0f);
  // Ended for good.
  world.Seconds(2.0f);
  EXPECT_EQ(world.countdownText->text, "");
}

TEST(Countdown, PausingFreezesTheStepAndItsSound) {
  RaceWorld world;
  world.Choose("Arcade", 1);
  world.Open();
  world.Step();
  world.Seconds(1.5f);
  ASSERT_EQ(world.countdownText->text, "2");

  // Pause is a toggle: this call freezes the countdown and the one further down resumes it.
  world.countdown->Pause();
  const float left = world.countdown->timer();
  const float played = world.countdownSound->time();
  EXPECT_TRUE(world.countdownSound->isPaused());
  world.Seconds(3.0f);
  // Exact equality is meant: a paused countdown may not lose even one frame of time.
  EXPECT_EQ(world.countdown->timer(), left);
  EXPECT_EQ(world.countdownSound->time(), played);
  EXPECT_EQ(world.countdownText->text, "2");
  EXPECT_TRUE(CarsHeld(world));

  world.countdown->Pause();
  EXPECT_FALSE(world.countdownSound->isPaused());
  world.Seconds(0.4f);
  EXPECT_EQ(world.countdownText->text, "2");
  EXPECT_NEAR(world.countdownSound->time(), played + 0.4f, 0.05f);
  // The 3 s of pause do not count: 1.5 + 0.4 = 1.9 s is still "2", and 0.2 s more passes the step
  // at 2.0 s.
  world.Seconds(0.2f);
  EXPECT_EQ(world.countdownText->text, "1");
}

TEST(Countdown, AFrameThatJumpsPastGoStillStartsTheRace) {
  RaceWorld world;
  world.Choose("Arcade", 1);
  world.Open();
  // Each value is one single long frame, which is how a step can be jumped over.
  for (float frame : {0.5f, 1.0f, 1.0f}) world.engine.RunFrame(frame);
  ASSERT_EQ(world.countdownText->text, "1");
  ASSERT_TRUE(CarsHeld(world));

  // From 1.5 s left straight to below zero: the "GO" second never comes.
  world.engine.RunFrame(2.0f);
  EXPECT_EQ(world.countdownText->text, "");
  EXPECT_TRUE(CarsFree(world));
  EXPECT_TRUE(world.lapCounter->startTimer);
}

TEST(Countdown, ACountdownThatCannotShowItsStepsStillStartsTheRace) {
  struct Case {
    const char* name;
    std::function<void(RaceWorld&)> setUp;
    float heldUntil;  // seconds; negative: released on the first frame
  };
  const Case cases[] = {
      {"no display", [](RaceWorld& w) { w.countdown->txt_Countdown = nullptr; }, 2.5f},
      {"no steps", [](RaceWorld& w) { w.countdown->list_Txt.clear(); }, -1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RaceWorld world;
    // Done before the scene opens, so the countdown is already incomplete on its first frame.
    c.setUp(world);
    world.Choose("Arcade", 1);
    world.Open();
    world.Step();
    // Without a display the usual timing holds: the cars are still held at 2.5 s and free by 3.5
    // s, around the normal "GO" at 3 s.
    if (c.heldUntil > 0.0f) {
      world.Seconds(c.heldUntil);
      EXPECT_TRUE(CarsHeld(world));
      world.Seconds(1.0f);
    }
    EXPECT_TRUE(CarsFree(world));
    EXPECT_TRUE(world.lapCounter->startTimer);
  }
}

}  // namespace
}  // namespace pitlane
