#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/log.h"

namespace pitlane::platform {
namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kOutputRate = 44100;

// OpenAL reads its driver list once, when the library first starts: every test chooses the
// silent null driver before opening anything, so no test needs a sound card.
void UseNullDriver() {
  setenv("ALSOFT_DRIVERS", "null", 1);
}

// A tone of whole hertz over one second, so it loops without a seam.
std::shared_ptr<const AudioClip> ToneClip(int hz, std::string name = "tone") {
  constexpr int kRate = 22050;
  std::vector<std::int16_t> samples(kRate);
  for (int i = 0; i < kRate; ++i)
    samples[i] = static_cast<std::int16_t>(
        std::lround(0.5 * 32767 * std::sin(2 * std::numbers::pi * hz * i / kRate)));
  return std::make_shared<const AudioClip>(std::move(name), kRate, std::move(samples));
}

TEST(OpenAlAudio, WithoutADeviceGivesNullAfterOneInfoLine) {
  // A fresh process, so that this test can pick a driver that does not exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child exits with 0 only if the result is null and exactly one Info line was captured; the
  // log is cleared first so that earlier lines cannot count. The driver name set here stays in the
  // child, so later tests still get their own.
  EXPECT_EXIT(
      {
        setenv("ALSOFT_DRIVERS", "no-such-driver", 1);
        setenv("ALSOFT_LOGLEVEL", "0", 1);
        Log::SetQuiet(true);
        Log::ClearCaptured();
        auto audio = CreateOpenAlAudio();
        const auto& lines = Log::Captured();
        const bool oneInfo = lines.size() == 1 && lines[0].level == Log::Level::Info &&
                             lines[0].text.find("no audio device") != std::string::npos;
        std::exit(audio == nullptr && oneInfo ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// With no sound card the libraries' own complaints (ALSA's "ALSA lib" lines, OpenAL's "AL lib")
// stay out of the player's terminal: the game's line that it runs silent is the only one.
TEST(OpenAlAudio, WithoutASoundCardTheGamesLineIsTheOnlyOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // ALSA asked for a card no machine has, as on a machine with no sound card at all.
        setenv("ALSOFT_DRIVERS", "alsa", 1);
        setenv("ALSA_CARD", "PitlaneNoSuchCard", 1);
        unsetenv("ALSOFT_LOGLEVEL");
        auto audio = CreateOpenAlAudio();
        std::exit(audio == nullptr ? 0 : 1);
      },
      testing::ExitedWithCode(0),
      testing::AllOf(testing::HasSubstr("the game runs silent"),
                     testing::Not(testing::HasSubstr("ALSA lib")),
                     testing::Not(testing::HasSubstr("AL lib"))));
}

class OpenAlDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    UseNullDriver();
    Log::SetQuiet(true);
    auto audio = CreateOpenAlAudio();
    if (audio == nullptr) GTEST_SKIP() << "OpenAL cannot open even its null device here";
    engine.SetAudio(std::move(audio));
  }
  void TearDown() override { Log::SetQuiet(false); }

  // Runs one frame first, so that fields changed since the last one reach the device before its
  // state is read. A missing state fails the test but yields a default value, so the caller can go
  // on without reading an empty optional.
  DeviceVoiceState StateAfterFrame(const AudioSource& source) {
    engine.RunFrame(kFrame);
    auto state = engine.audio().DeviceState(source);
    EXPECT_TRUE(state.has_value());
    return state.value_or(DeviceVoiceState{});
  }

  Engine engine;
};

TEST_F(OpenAlDevice, MirrorsEachSourceOntoTheDevice) {
  EXPECT_EQ(engine.audio().backendName(), "OpenAL");
  Scene& scene = engine.CreateScene("T");
  scene.CreateObject("Camera")->AddComponent<AudioListener>();
  auto* source = scene.CreateObject("Car")->AddComponent<AudioSource>();
  source->SetClip(ToneClip(220));
  source->loop = true;
  source->volume = 0.5f;
  source->pitch = 1.5f;
  engine.audio().SetMasterVolume(0.8f);
  EXPECT_FALSE(engine.audio().DeviceState(*source));

  source->Play();
  DeviceVoiceState state = StateAfterFrame(*source);
  EXPECT_TRUE(state.playing);
  EXPECT_TRUE(state.looping);
  // Source gain and master gain are kept apart on the device: 0.5 here, not 0.5 × 0.8 = 0.4.
  EXPECT_FLOAT_EQ(state.gain, 0.5f);
  EXPECT_FLOAT_EQ(state.pitch, 1.5f);
  EXPECT_FLOAT_EQ(state.masterGain, 0.8f);

  source->Pause();
  state = StateAfterFrame(*source);
  EXPECT_TRUE(state.paused);
  source->UnPause();
  source->mute = true;
  state = StateAfterFrame(*source);
  // Mute takes the gain to zero while the voice plays on, so unmuting needs no restart.
  EXPECT_TRUE(state.playing);
  EXPECT_EQ(state.gain, 0.0f);
  source->mute = false;

  // Positional sound is placed toward the source, plain stereo straight ahead.
  source->transform().SetPosition({10, 0, 0});
  source->spatialBlend = 1.0f;
  // At 10 units the source is inside this minDistance, so distance takes nothing off and the gain
  // stays 0.5. The device gets a direction of length 1: (10, 0, 0) arrives as (1, 0, 0).
  source->minDistance = 20.0f;
  state = StateAfterFrame(*source);
  EXPECT_NEAR(state.position.x, 1.0f, 1e-5f);
  EXPECT_NEAR(state.position.z, 0.0f, 1e-5f);
  EXPECT_FLOAT_EQ(state.gain, 0.5f);
  source->spatialBlend = 0.0f;
  state = StateAfterFrame(*source);
  EXPECT_NEAR(state.position.x, 0.0f, 1e-5f);
  EXPECT_NEAR(state.position.z, 1.0f, 1e-5f);

  // A jump in game time moves the device too (it then plays on in real time).
  source->SetTime(0.75f);
  state = StateAfterFrame(*source);
  // The wide tolerance leaves room for the real time that passes between the jump and the reading.
  EXPECT_NEAR(state.seconds, 0.75f, 0.1f);

  source->Stop();
  engine.RunFrame(kFrame);
  EXPECT_FALSE(engine.audio().DeviceState(*source));
}

TEST_F(OpenAlDevice, TakesOverSourcesThatAlreadyPlay) {
  // A fresh engine whose sources start on the silent system before OpenAL arrives.
  Engine late;
  Scene& scene = late.CreateScene("T");
  auto* source = scene.CreateObject("Car")->AddComponent<AudioSource>();
  source->SetClip(ToneClip(220));
  source->loop = true;
  source->Play();
  late.RunFrame(kFrame);
  auto audio = CreateOpenAlAudio();
  ASSERT_NE(audio, nullptr);
  late.SetAudio(std::move(audio));
  late.RunFrame(kFrame);
  auto state = late.audio().DeviceState(*source);
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->playing);
  // And hands them back, with nothing left on the device.
  late.SetAudio(AudioSystem::CreateSilent());
  EXPECT_FALSE(late.audio().DeviceState(*source));
  // The source plays on after both swaps: its play state does not depend on which system is
  // installed.
  EXPECT_TRUE(source->isPlaying());
}

// Renders the output offline: what a player would hear, sample by sample.
class OpenAlOffline : public ::testing::Test {
 protected:
  void SetUp() override {
    UseNullDriver();
    Log::SetQuiet(true);
    auto audio = CreateOpenAlOfflineAudio(kOutputRate);
    // The skip returns before listener and source are set; they stay null, but the test body that
    // would use them does not run.
    if (audio == nullptr) GTEST_SKIP() << "OpenAL has no loopback rendering here";
    engine.SetAudio(std::move(audio));
    GameObject* camera = scene.CreateObject("Camera");
    listener = camera->AddComponent<AudioListener>();
    source = scene.CreateObject("Car")->AddComponent<AudioSource>();
    source->SetClip(ToneClip(440));
    source->loop = true;
    source->minDistance = 100.0f;  // no fall-off: these tests are about pan, pitch and gain
  }
  void TearDown() override { Log::SetQuiet(false); }

  struct Heard {
    double left = 0.0;   // RMS
    double right = 0.0;  // RMS
    double hz = 0.0;     // from upward zero crossings of left + right
  };

  // Pushes the frame's changes, lets gain ramps settle, then listens for half a second.
  Heard Listen() {
    engine.RunFrame(kFrame);
    // 4096 stereo frames, about 93 ms at 44100 Hz, are rendered and thrown away.
    std::vector<float> settle(2 * 4096);
    engine.audio().Render(settle);
    std::vector<float> out(2 * kOutputRate / 2);
    EXPECT_TRUE(engine.audio().Render(out));
    Heard heard;
    int crossings = 0;
    float previous = 0.0f;
    const std::size_t frames = out.size() / 2;
    for (std::size_t i = 0; i < frames; ++i) {
      const float l = out[2 * i];
      const float r = out[2 * i + 1];
      heard.left += l * l;
      heard.right += r * r;
      const float mono = l + r;
      // Upward crossings come once per cycle. A 440 Hz tone gives about 220 in half a second, so
      // one crossing more or less shifts the result by 2 Hz, and the tests' tolerance of 4 Hz
      // allows for two.
      if (i > 0 && previous < 0.0f && mono >= 0.0f) ++crossings;
      previous = mono;
    }
    heard.left = std::sqrt(heard.left / frames);
    heard.right = std::sqrt(heard.right / frames);
    heard.hz = crossings / (static_cast<double>(frames) / kOutputRate);
    return heard;
  }

  Engine engine;
  // Members are built in this order, so engine must stay above scene, which is created from it.
  // The scene exists before SetUp installs the OpenAL system, but its objects are added
  // afterwards.
  Scene& scene = engine.CreateScene("T");
  AudioListener* listener = nullptr;
  AudioSource* source = nullptr;
};

TEST_F(OpenAlOffline, PitchScalesTheHeardFrequency) {
  source->Play();
  for (float pitch : {1.0f, 2.0f, 0.5f}) {
    SCOPED_TRACE(testing::Message() << "pitch " << pitch);
    // The tone keeps looping between rounds, so a new pitch acts on a sound already playing: 880
    // Hz at 2, 220 Hz at 0.5.
    source->pitch = pitch;
    EXPECT_NEAR(Listen().hz, 440.0 * pitch, 4.0);
  }
}

TEST_F(OpenAlOffline, PositionalSoundPansTowardTheSourceAsTheListenerFacesIt) {
  enum class Side { Left, Centre, Right };
  struct Case {
    const char* what;
    float listenerYaw;  // degrees
    Vec3 sourceAt;
    float spatialBlend;
    Side heard;
  };
  const std::vector<Case> cases = {
      {"right, positional", 0.0f, {10, 0, 0}, 1.0f, Side::Right},
      {"left, positional", 0.0f, {-10, 0, 0}, 1.0f, Side::Left},
      {"right, turned around", 180.0f, {10, 0, 0}, 1.0f, Side::Left},
      {"ahead after a right turn", 90.0f, {10, 0, 0}, 1.0f, Side::Centre},
      {"right, stereo", 0.0f, {10, 0, 0}, 0.0f, Side::Centre},
      {"right, half blend", 0.0f, {10, 0, 0}, 0.5f, Side::Right},
  };
  source->Play();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // What counts is the angle between facing and source: turned by 180 degrees, a source at +x is
    // on the left; turned by 90, it is straight ahead.
    listener->transform().SetEulerAngles({0, c.listenerYaw, 0});
    source->transform().SetPosition(c.sourceAt);
    source->spatialBlend = c.spatialBlend;
    const Heard heard = Listen();
    // Silence would make comparing the two sides meaningless, and the centred case divides by the
    // right side.
    ASSERT_GT(heard.left + heard.right, 0.05);
    switch (c.heard) {
      case Side::Left:
        EXPECT_GT(heard.left, 1.5 * heard.right);
        break;
      case Side::Right:
        EXPECT_GT(heard.right, 1.5 * heard.left);
        break;
      case Side::Centre:
        EXPECT_NEAR(heard.left / heard.right, 1.0, 0.05);
        break;
    }
  }
}

TEST_F(OpenAlOffline, VolumeMuteMasterAndPauseReachTheOutput) {
  source->Play();
  const Heard full = Listen();
  ASSERT_GT(full.left, 0.05);
  struct Case {
    const char* what;
    float volume;
    bool mute;
    float master;
    bool paused;
    double ratio;
  };
  // Ratios are against the first full-level listen, and gains multiply: 0.5 × 0.5 = 0.25. The last
  // row undoes the mute, the pause and the lowered volumes and shows that none of them sticks.
  const std::vector<Case> cases = {
      {"half volume", 0.5f, false, 1.0f, false, 0.5},
      {"half master", 1.0f, false, 0.5f, false, 0.5},
      {"both", 0.5f, false, 0.5f, false, 0.25},
      {"muted", 1.0f, true, 1.0f, false, 0.0},
      {"paused", 1.0f, false, 1.0f, true, 0.0},
      {"back to full", 1.0f, false, 1.0f, false, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    source->volume = c.volume;
    source->mute = c.mute;
    engine.audio().SetMasterVolume(c.master);
    if (c.paused)
      source->Pause();
    else
      source->UnPause();
    EXPECT_NEAR(Listen().left / full.left, c.ratio, 0.02);
  }
  source->Stop();
  EXPECT_LT(Listen().left, 1e-4);
}

TEST_F(OpenAlOffline, OneShotsSoundOverTheOwnClip) {
  source->volume = 0.0f;
  source->Play();
  EXPECT_LT(Listen().left, 1e-4);
  // Long enough to outlast the listening: one-shots never loop.
  source->PlayOneShot(ToneClip(660, "shot"), 1.0f);
  EXPECT_LT(Listen().left, 1e-4);  // at the source's volume
  source->volume = 1.0f;
  // Stop ends both the 440 Hz clip and the silenced first shot; otherwise they would sound at the
  // new volume and blur the 660 Hz measurement.
  source->Stop();
  source->PlayOneShot(ToneClip(660, "shot"), 1.0f);
  const Heard heard = Listen();
  EXPECT_GT(heard.left, 0.05);
  EXPECT_NEAR(heard.hz, 660.0, 4.0);
}

// A button's click (30 ms, shorter than two frames) started in a frame is heard from that
// frame's output on, from its first sample to its last, as a one-shot and as a source's own
// clip: the device is brought up to date before the play positions move on, and a voice that
// ends in game time plays out on the device.
TEST_F(OpenAlOffline, AShortSoundIsHeardWholeFromTheFrameItStarts) {
  constexpr int kRate = 22050;
  constexpr double kLength = 0.030;
  std::vector<std::int16_t> samples(static_cast<std::size_t>(kRate * kLength));
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>(
        std::lround(0.6 * 32767 * std::sin(2 * std::numbers::pi * 1000 * i / kRate)));
  const auto click = std::make_shared<const AudioClip>("click", kRate, std::move(samples));
  constexpr int kPerFrame = kOutputRate / 60;
  for (const bool oneShot : {false, true}) {
    SCOPED_TRACE(oneShot ? "a one-shot" : "the own clip");
    source->Stop();
    source->loop = false;
    source->SetClip(click);
    // Nothing plays: the output is silent.
    engine.RunFrame(kFrame);
    std::vector<float> stereo(2 * kPerFrame);
    engine.audio().Render(stereo);
    if (oneShot)
      source->PlayOneShot(click, 1.0f);
    else
      source->Play();
    // The frame that started it, then a few more: where is it heard, and for how long.
    int first = -1;
    int last = -1;
    for (int frame = 0; frame < 6; ++frame) {
      engine.RunFrame(kFrame);
      ASSERT_TRUE(engine.audio().Render(stereo));
      for (int i = 0; i < kPerFrame; ++i)
        if (std::abs(stereo[2 * i]) > 0.02f) {
          if (first < 0) first = frame * kPerFrame + i;
          last = frame * kPerFrame + i;
        }
    }
    ASSERT_GE(first, 0) << "never heard";
    EXPECT_LT(first, kOutputRate / 1000) << "heard from the frame it started, at once";
    EXPECT_GT(static_cast<double>(last - first) / kOutputRate, kLength - 0.003)
        << "the whole click, not its first frame only";
  }
}

}  // namespace
}  // namespace pitlane::platform
