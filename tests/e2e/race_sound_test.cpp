// What a race sounds like, rendered offline through OpenAL's loopback device: the countdown's
// tones at its steps, and the engine's note rising with the car's speed.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/game_session.h"
#include "platform/audio.h"
#include "race/countdown.h"

namespace pitlane::e2e {
namespace {

constexpr int kRate = 44100;

// The sample at `seconds` into the recording, clamped to it: a stretch that starts before the
// recording (the first countdown step sounds at 0 s) is only the part that was recorded.
std::size_t SampleAt(const std::vector<float>& samples, double seconds) {
  const double at = std::clamp(seconds * kRate, 0.0, static_cast<double>(samples.size()));
  return static_cast<std::size_t>(at);
}

// The strength of one frequency in a stretch of samples (Goertzel's method), per sample; 0 for
// a stretch with nothing recorded in it.
double Strength(const std::vector<float>& samples, double from, double to, double hz) {
  const std::size_t a = SampleAt(samples, from);
  const std::size_t b = SampleAt(samples, to);
  if (b <= a) return 0.0;
  const double w = 2.0 * std::numbers::pi * hz / kRate;
  const double coefficient = 2.0 * std::cos(w);
  double s1 = 0.0;
  double s2 = 0.0;
  for (std::size_t i = a; i < b; ++i) {
    const double s = samples[i] + coefficient * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
  return std::sqrt(std::max(power, 0.0)) / static_cast<double>(b - a);
}

// The strongest frequency between `low` and `high` hertz, to the nearest half hertz.
double Loudest(const std::vector<float>& samples, double from, double to, double low, double high) {
  double best = low;
  double strongest = 0.0;
  for (double hz = low; hz <= high; hz += 0.5) {
    const double s = Strength(samples, from, to, hz);
    if (s > strongest) {
      strongest = s;
      best = hz;
    }
  }
  return best;
}

struct Moment {
  double time;
  float pitch;
  float speed;
  std::string countdown;
};

TEST(RaceSound, CountdownTonesSoundAtItsStepsAndTheEngineRisesWithSpeed) {
  // OpenAL reads its drivers once: the silent null driver, so no sound card is needed.
  setenv("ALSOFT_DRIVERS", "null", 1);
  const std::filesystem::path timeline =
      std::filesystem::temp_directory_path() / "pitlane_race_sound.json";
  std::ofstream(timeline) << R"({"events": [{"t": 0, "key": "UpArrow", "down": true}]})";
  GameSession game(timeline);
  auto sound = platform::CreateOpenAlOfflineAudio(kRate);
  if (!sound) GTEST_SKIP() << "OpenAL has no loopback device here";
  game.engine->SetAudio(std::move(sound));

  app::RaceOptions race;
  race.track = "Harbour_Oval";
  race.cars = 1;  // the player alone, so the engine heard is theirs
  ASSERT_TRUE(game.StartRace(race));
  auto* countdown = game.track.race->GetComponent<Countdown>();
  ASSERT_NE(countdown, nullptr);

  // Frames of 1/50 s: 882 output frames each, mixed down to one channel.
  constexpr int kPerFrame = kRate / 50;
  std::vector<float> heard;
  std::vector<float> stereo(kPerFrame * 2);
  std::vector<Moment> moments;
  for (int frame = 0; frame < 50 * 10; ++frame) {
    game.engine->RunFrame(1.0f / 50.0f);
    ASSERT_TRUE(game.engine->audio().Render(stereo));
    for (int i = 0; i < kPerFrame; ++i) heard.push_back(stereo[2 * i] + stereo[2 * i + 1]);
    const CarController* car = game.Car(0);
    Moment moment{static_cast<double>(heard.size()) / kRate, 0.0f, 0.0f,
                  countdown->txt_Countdown ? countdown->txt_Countdown->text : ""};
    if (car != nullptr && car->audio_) {
      moment.pitch = car->audio_->pitch;
      moment.speed = car->rb ? glm::length(car->rb->velocity()) : 0.0f;
    }
    moments.push_back(moment);
  }

  // Each step of the countdown sounds its tone as its text appears, and not just before.
  int steps = 0;
  double raceStart = 0.0;
  for (std::size_t i = 0; i < moments.size(); ++i) {
    const std::string shown = i > 0 ? moments[i - 1].countdown : std::string();
    if (moments[i].countdown == shown || moments[i].countdown.empty()) continue;
    const bool go = moments[i].countdown == "GO";
    const double hz = go ? 1760.0 : 880.0;
    // The frame that showed the step also started its tone, heard from that frame's output on.
    const double at = i > 0 ? moments[i - 1].time : 0.0;
    const double during = Strength(heard, at, at + 0.12, hz);
    const double before = Strength(heard, at - 0.14, at - 0.02, hz);
    EXPECT_GT(during, 0.002) << moments[i].countdown << " at " << at << " s is silent";
    EXPECT_GT(during, before * 6.0) << moments[i].countdown << " at " << at << " s";
    ++steps;
    if (go) raceStart = at;
  }
  EXPECT_EQ(steps, 4) << "3, 2, 1, GO";
  ASSERT_GT(raceStart, 0.0);

  // After the start the car gathers speed and its engine note climbs: the loop's 60 Hz note
  // is heard at 60 Hz times the engine's pitch.
  auto noteAt = [&](double t) { return Loudest(heard, t - 0.25, t + 0.25, 24.0, 100.0); };
  auto momentAt = [&](double t) {
    for (const Moment& m : moments)
      if (m.time >= t) return m;
    return moments.back();
  };
  const double early = raceStart + 0.6;
  const double late = std::min(raceStart + 4.0, moments.back().time - 0.3);
  const Moment slow = momentAt(early);
  const Moment fast = momentAt(late);
  EXPECT_GT(fast.speed, slow.speed + 0.5f);
  EXPECT_GT(fast.pitch, slow.pitch + 0.15f);
  EXPECT_NEAR(noteAt(early), 60.0 * slow.pitch, 60.0 * slow.pitch * 0.08);
  EXPECT_NEAR(noteAt(late), 60.0 * fast.pitch, 60.0 * fast.pitch * 0.08);
  EXPECT_GT(noteAt(late), noteAt(early) * 1.15);
  std::filesystem::remove(timeline);
}

}  // namespace
}  // namespace pitlane::e2e
