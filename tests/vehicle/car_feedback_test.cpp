// What a car sounds and looks like: its engine note's layers, the scrape and its sparks along a
// wall, the crunch of a hard hit, and nothing of either on an open road.
#include <gtest/gtest.h>

#include "platform/particle_system.h"
#include "vehicle/car_feedback.h"
#include "vehicle/drive_world.h"
#include "vehicle/engine_note.h"

namespace pitlane {
namespace {

using platform::KeyCode;
using platform::Vec3;
using vehicle_testing::DriveWorld;

// Totals over a whole drive, because contact can come and go between steps and a look at the final
// state would miss it.
struct Seen {
  int scrapingSteps = 0;
  float loudestScrape = 0.0f;
};

// Samples the feedback after every step. The time is cut down to whole steps, so 3 seconds gives
// about 150 samples.
Seen Drive(DriveWorld& world, CarFeedback& feedback, float seconds) {
  Seen seen;
  const int steps = static_cast<int>(seconds / platform::Time::kFixedStep);
  for (int i = 0; i < steps; ++i) {
    world.Step();
    // Refreshes the audio after the step, so that the volume read below belongs to the state just
    // simulated.
    world.engine.audio().Update(0.0f);
    if (feedback.scraping()) ++seen.scrapingSteps;
    seen.loudestScrape =
        std::max(seen.loudestScrape, world.engine.audio().HeardVolume(*feedback.scrapeSource()));
  }
  return seen;
}

TEST(CarFeedback, SlidingAlongAWallScrapesAndThrowsSparksAnOpenRoadDoesNeither) {
  {
    DriveWorld world;
    CarController* car = world.SpawnCar();
    auto* feedback = car->GetComponent<CarFeedback>();
    ASSERT_NE(feedback, nullptr);
    world.Hold(KeyCode::UpArrow);
    const Seen seen = Drive(world, *feedback, 3.0f);
    // Exactly zero, because normal rolling on the road must not pass for contact with a wall.
    EXPECT_EQ(seen.scrapingSteps, 0);
    EXPECT_EQ(seen.loudestScrape, 0.0f);
    EXPECT_EQ(feedback->sparksThrown(), 0);
    EXPECT_EQ(feedback->hardHits(), 0);
  }
  {
    // A wall along the car's way, the car turned a little into it: it meets the wall at a
    // glancing angle and slides along it.
    DriveWorld world;
    world.AddBox("Wall", {0.6f, 0.3f, 10.0f}, {0.4f, 0.6f, 24.0f}, "Wall")->SetLayer(16);
    CarController* car = world.SpawnCar(vehicle_testing::kCarTemplates[0], {0.0f, 0.16f, 0.0f},
                                        {0.0f, 12.0f, 0.0f});
    auto* feedback = car->GetComponent<CarFeedback>();
    world.Hold(KeyCode::UpArrow);
    const Seen seen = Drive(world, *feedback, 3.0f);
    // More than 20 steps is over 0.4 s of contact, which a single bounce off the wall would not
    // give.
    EXPECT_GT(seen.scrapingSteps, 20);
    EXPECT_GT(seen.loudestScrape, 0.1f);
    EXPECT_GT(feedback->sparksThrown(), 3);
  }
}

TEST(CarFeedback, AHardHitCrunchesOnceAndThrowsSparks) {
  DriveWorld world;
  world.AddBox("Wall", {0.0f, 0.3f, 4.0f}, {4.0f, 0.6f, 0.4f}, "Wall")->SetLayer(16);
  CarController* car = world.SpawnCar();
  auto* feedback = car->GetComponent<CarFeedback>();
  world.Hold(KeyCode::UpArrow);
  // Stops at the first hit, so the count is read straight after the impact and before the car can
  // bounce and hit again.
  for (int i = 0; i < 300 && feedback->hardHits() == 0; ++i) world.Step();
  ASSERT_EQ(feedback->hardHits(), 1) << "the car's colliders meet the wall as one hit";
  EXPECT_GE(feedback->sparksThrown(), 3);
  // The throttle is still held against the wall, and the continuing contact must not count as a
  // second hit.
  world.Step();
  EXPECT_EQ(feedback->hardHits(), 1);
}

TEST(EngineNote, TheLayersCrossFadeByRevsAtOneLoudnessAndLiftingOffQuietensTheTop) {
  // Sums the squared weights, a measure of loudness. Two layers at 0.707 each give 0.5 + 0.5 = 1,
  // the same as one layer at full weight.
  const auto power = [](const std::vector<float>& w) {
    float sum = 0.0f;
    for (float x : w) sum += x * x;
    return sum;
  };
  // The arguments are revs, throttle and number of layers. At either end of the revs a single
  // layer carries all the weight.
  const std::vector<float> idle = EngineNote::Weights(0.0f, 1.0f, 3);
  EXPECT_FLOAT_EQ(idle[0], 1.0f);
  EXPECT_FLOAT_EQ(idle[2], 0.0f);
  const std::vector<float> top = EngineNote::Weights(1.0f, 1.0f, 3);
  EXPECT_FLOAT_EQ(top[2], 1.0f);
  EXPECT_NEAR(top[0], 0.0f, 1e-6f);
  for (const float revs : {0.1f, 0.25f, 0.5f, 0.8f})
    EXPECT_NEAR(power(EngineNote::Weights(revs, 1.0f, 3)), 1.0f, 1e-4f) << revs;
  // Same revs with the throttle released and then held. Ratios are compared because the layers
  // start from different weights: the smaller ratio belongs to the layer that loses the larger
  // share.
  const std::vector<float> off = EngineNote::Weights(0.9f, 0.0f, 3);
  const std::vector<float> on = EngineNote::Weights(0.9f, 1.0f, 3);
  EXPECT_LT(off[2] / on[2], off[1] / on[1]) << "the top gives way most";
  EXPECT_LT(power(off), power(on));
}

TEST(EngineNote, EveryLayerFollowsTheCarsEngineSound) {
  DriveWorld world;
  CarController* car = world.SpawnCar();
  world.Hold(KeyCode::UpArrow);
  world.Seconds(2.0f);
  auto* note = car->audio_->GetComponent<EngineNote>();
  ASSERT_NE(note, nullptr);
  const std::vector<platform::AudioSource*> layers = note->layerSources();
  ASSERT_EQ(layers.size(), 3u);
  EXPECT_GT(note->revs(), 0.2f);
  float heard = 0.0f;
  for (const platform::AudioSource* layer : layers) {
    ASSERT_NE(layer->loadedClip(), nullptr);
    EXPECT_EQ(layer->pitch, car->audio_->pitch);
    EXPECT_EQ(layer->mute, car->audio_->mute);
    // Layers may be silent at some revs, so only the sum of their volumes has to be above zero.
    heard += layer->volume;
  }
  EXPECT_GT(heard, 0.0f);
}

}  // namespace
}  // namespace pitlane
