// What a race sounds like, rendered offline through OpenAL's loopback device: the countdown's
// tones at its steps, the engine's note rising with the car's speed, the race's music over the
// race and the scrape of a car along a wall.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/game_session.h"
#include "platform/audio.h"
#include "platform/settings.h"
#include "race/countdown.h"
#include "race/pause_manager.h"
#include "race/race_music.h"
#include "vehicle/car_feedback.h"
#include "vehicle/drive_world.h"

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
  // The engine alone: the race's music (its bass) would stand among the engine's notes.
  game.engine->settings().SetFloat("MusicVolume", 0.0f);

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

// The loudness (root mean square) of what `a` holds and `b` does not over a stretch, seconds.
double Difference(const std::vector<float>& a, const std::vector<float>& b, double from,
                  double to) {
  const std::size_t first = SampleAt(a, from);
  const std::size_t last = std::min(SampleAt(a, to), b.size());
  if (last <= first) return 0.0;
  double sum = 0.0;
  for (std::size_t i = first; i < last; ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  return std::sqrt(sum / static_cast<double>(last - first));
}

struct RaceHeard {
  std::vector<float> heard;
  double go = 0.0;
  double paused = 0.0;
  double resumed = 0.0;
  double finished = 0.0;
};

// One lap of Harbour_Oval on the autopilot, paused for three seconds four seconds after GO,
// heard at the music volume given; the race runs the same whatever the music's volume.
RaceHeard HearARace(float musicVolume) {
  RaceHeard out;
  GameSession game;
  auto sound = platform::CreateOpenAlOfflineAudio(kRate);
  if (!sound) return out;
  game.engine->SetAudio(std::move(sound));
  game.engine->settings().SetFloat("MusicVolume", musicVolume);
  app::RaceOptions race;
  race.track = "Harbour_Oval";
  race.cars = 1;
  race.laps = 1;
  race.autopilot = true;
  if (!game.StartRace(race)) return out;
  constexpr int kPerFrame = kRate / 50;
  std::vector<float> stereo(kPerFrame * 2);
  bool driving = false;
  for (int frame = 0; frame < 50 * 90; ++frame) {
    game.engine->RunFrame(1.0f / 50.0f);
    driving = driving || app::EngageAutopilotWhenReady(game.track, race);
    if (!game.engine->audio().Render(stereo)) return out;
    const double now = static_cast<double>(out.heard.size()) / kRate;
    for (int i = 0; i < kPerFrame; ++i) out.heard.push_back(stereo[2 * i] + stereo[2 * i + 1]);
    const CarController* car = game.Car(0);
    if (car == nullptr) return out;
    if (out.go == 0.0 && !car->b_CountdownActivate) out.go = now;
    if (out.go > 0.0 && out.paused == 0.0 && now >= out.go + 4.0) {
      game.track.pause->PauseGame();
      out.paused = now;
    }
    if (out.paused > 0.0 && out.resumed == 0.0 && now >= out.paused + 3.0) {
      game.track.pause->ResumeGame();
      out.resumed = now;
    }
    if (out.finished == 0.0 && car->raceIsFinished) out.finished = now;
    if (out.finished > 0.0 && now > out.finished + 6.0) break;
  }
  return out;
}

TEST(RaceSound, TheMusicStartsAfterGoFallsOnThePausePageAndStopsAtTheFinish) {
  setenv("ALSOFT_DRIVERS", "null", 1);
  if (!platform::CreateOpenAlOfflineAudio(kRate)) GTEST_SKIP() << "no loopback device here";
  if (!platform::DecodesMusic()) GTEST_SKIP() << "this build decodes no music";
  const RaceHeard with = HearARace(1.0f);
  const RaceHeard without = HearARace(0.0f);
  ASSERT_GT(with.go, 0.0);
  ASSERT_GT(with.finished, with.resumed) << "the lap was driven to its end";
  ASSERT_EQ(with.heard.size(), without.heard.size()) << "the same race either way";
  // What the music adds to the race's sound.
  const auto music = [&](double from, double to) {
    return Difference(with.heard, without.heard, from, to);
  };
  EXPECT_LT(music(0.0, with.go), 1e-4) << "silent on the grid";
  const double racing = music(with.go + 2.5, with.paused);
  EXPECT_GT(racing, 0.02) << "heard once it has faded in";
  const double pausedLevel = music(with.paused + 0.8, with.resumed);
  EXPECT_LT(pausedLevel, racing * 0.5) << "falls on the pause page";
  EXPECT_GT(pausedLevel, racing * 0.1) << "and is still heard there";
  EXPECT_GT(music(with.resumed + 1.0, with.resumed + 3.0), racing * 0.6) << "back after it";
  EXPECT_LT(music(with.finished + 4.0, with.finished + 6.0), 1e-4) << "gone after the finish";
}

// A car slid along a wall, heard with its scrape and without (the same slide): what the scrape
// adds is heard from the wall on and not before.
TEST(RaceSound, ACarSlidingAlongAWallScrapes) {
  setenv("ALSOFT_DRIVERS", "null", 1);
  const auto slide = [](bool scrape, double& reached) {
    vehicle_testing::DriveWorld world;
    std::vector<float> heard;
    auto sound = platform::CreateOpenAlOfflineAudio(kRate);
    if (!sound) return heard;
    world.engine.SetAudio(std::move(sound));
    world.scene->CreateObject("Ears")->AddComponent<platform::AudioListener>();
    world.AddBox("Wall", {0.6f, 0.3f, 10.0f}, {0.4f, 0.6f, 24.0f}, "Wall")->SetLayer(16);
    CarController* car = world.SpawnCar(vehicle_testing::kCarTemplates[0], {0.0f, 0.16f, 0.0f},
                                        {0.0f, 12.0f, 0.0f});
    auto* feedback = car->GetComponent<CarFeedback>();
    if (!scrape) feedback->scrapeClip.clear();
    world.Hold(platform::KeyCode::UpArrow);
    constexpr int kPerStep = static_cast<int>(kRate * platform::Time::kFixedStep);
    std::vector<float> stereo(kPerStep * 2);
    reached = 0.0;
    for (int step = 0; step < static_cast<int>(3.0f / platform::Time::kFixedStep); ++step) {
      world.Step();
      if (!world.engine.audio().Render(stereo)) return std::vector<float>{};
      if (reached == 0.0 && feedback->scraping())
        reached = static_cast<double>(heard.size()) / kRate;
      for (int i = 0; i < kPerStep; ++i) heard.push_back(stereo[2 * i] + stereo[2 * i + 1]);
    }
    return heard;
  };
  double reached = 0.0, unused = 0.0;
  const std::vector<float> with = slide(true, reached);
  const std::vector<float> without = slide(false, unused);
  if (with.empty()) GTEST_SKIP() << "OpenAL has no loopback device here";
  ASSERT_GT(reached, 0.0) << "the car reached the wall";
  EXPECT_EQ(reached, unused) << "the same slide either way";
  EXPECT_LT(Difference(with, without, 0.0, reached), 1e-4);
  EXPECT_GT(Difference(with, without, reached + 0.1, reached + 1.0), 0.02);
}

}  // namespace
}  // namespace pitlane::e2e
