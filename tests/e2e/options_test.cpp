// The options page and the sound around it, as a player meets them: the full screen toggle
// showing what is stored, the Mute button's click heard through OpenAL's loopback device, the
// music and effects levels in a race started from the command line, and the menu's music
// fading out when a race loads.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/game_session.h"
#include "e2e/menu_session.h"
#include "platform/audio.h"

namespace pitlane::e2e {
namespace {

using platform::KeyCode;

constexpr int kRate = 44100;
constexpr int kOptions = 4;
const std::string kPage = "Canvas_MainMenu/Page_04_Options/";

// OpenAL reads its drivers once a process: the silent null driver, so no sound card is needed.
std::unique_ptr<platform::AudioSystem> Loopback() {
  ::setenv("ALSOFT_DRIVERS", "null", 1);
  return platform::CreateOpenAlOfflineAudio(kRate);
}

// The strength of one frequency in a stretch of samples (Goertzel's method), per sample.
double Strength(const std::vector<float>& samples, std::size_t from, std::size_t to, double hz) {
  to = std::min(to, samples.size());
  if (to <= from) return 0.0;
  const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * hz / kRate);
  double s1 = 0.0, s2 = 0.0;
  for (std::size_t i = from; i < to; ++i) {
    const double s = samples[i] + coefficient * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return std::sqrt(std::max(s1 * s1 + s2 * s2 - coefficient * s1 * s2, 0.0)) /
         static_cast<double>(to - from);
}

void ToOptions(MenuSession& game) {
  game.ToHub();
  game.Tap(KeyCode::DownArrow);
  game.Tap(KeyCode::DownArrow);
  game.Tap(KeyCode::Return);
  ASSERT_EQ(game.Page(), kOptions);
}

// A store that says full screen shows the toggle on, and the toggle stores what it shows.
TEST(OptionsPage, TheFullscreenToggleShowsTheStoredChoice) {
  MenuSession game;
  game.settings().SetInt("Fullscreen", 1);
  ToOptions(game);
  const std::string toggle = kPage + "Row_Toggle_Fullscreen/Toggle_Fullscreen";
  EXPECT_TRUE(game.At(toggle)->GetComponent<platform::Toggle>()->isOn());
  game.Press(toggle);
  EXPECT_FALSE(game.At(toggle)->GetComponent<platform::Toggle>()->isOn());
  EXPECT_EQ(game.settings().GetInt("Fullscreen"), 0);
}

// The arrows go to the control straight above or below: the fullscreen toggle and the Apply
// button stand at the right, under High, so Up and Down keep to that side.
TEST(OptionsPage, TheArrowsGoStraightUpAndDownOnTheRightSide) {
  MenuSession game;
  ToOptions(game);
  const struct {
    const char* from;
    KeyCode key;
    const char* to;
  } steps[] = {
      {"Row_Toggle_Fullscreen/Toggle_Fullscreen", KeyCode::UpArrow, "Btn_Quality_2"},
      {"Row_Toggle_Fullscreen/Toggle_Fullscreen", KeyCode::DownArrow, "Btn_ResolutionApply"},
      {"Grp_Resolution/Btn_ResolutionApply", KeyCode::DownArrow, "Btn_Back"},
      {"Grp_Resolution/Btn_ResolutionNext", KeyCode::DownArrow, "Btn_Back"},
      {"Grp_Resolution/Btn_ResolutionLast", KeyCode::DownArrow, "Btn_Controls"},
  };
  for (const auto& step : steps) {
    game.Focus()->SetSelectedGameObject(game.At(kPage + step.from));
    game.Tap(step.key);
    EXPECT_EQ(game.Focused(), step.to) << "from " << step.from;
  }
}

// The Mute button clicks as it turns the sound back on: its 30 ms click is heard in the output
// of the frame that pressed it, whole. (Turning the sound off silences it with the rest.)
TEST(OptionsPage, TheMuteButtonsClickIsHeardWholeWhenTheSoundComesBack) {
  MenuSession game;
  auto sound = Loopback();
  if (!sound) GTEST_SKIP() << "OpenAL has no loopback device here";
  game.engine->SetAudio(std::move(sound));
  game.settings().SetFloat("MusicVolume", 0.0f);  // the click alone
  ToOptions(game);
  game.Focus()->SetSelectedGameObject(game.At(kPage + "Mute"));
  // Frame by frame with the output rendered after each, as a sound card plays it.
  constexpr int kPerFrame = kRate / 60;
  std::vector<float> heard;
  std::vector<float> stereo(2 * kPerFrame);
  const auto frames = [&](int count) {
    for (int i = 0; i < count; ++i) {
      game.Frame();
      ASSERT_TRUE(game.engine->audio().Render(stereo));
      for (int s = 0; s < kPerFrame; ++s) heard.push_back(stereo[2 * s] + stereo[2 * s + 1]);
    }
  };
  const auto press = [&] {
    game.Queue([](platform::Input& input) { input.SetKey(KeyCode::Return, true); });
    frames(1);
    game.Queue([](platform::Input& input) { input.SetKey(KeyCode::Return, false); });
    frames(9);
  };
  frames(10);
  const std::size_t off = heard.size();
  press();  // sound off
  EXPECT_EQ(game.settings().GetFloat("GlobalVolume"), 0.0f);
  const std::size_t on = heard.size();
  press();  // sound on again, at half volume
  EXPECT_EQ(game.settings().GetFloat("GlobalVolume"), 0.5f);
  const auto peak = [&](std::size_t from, std::size_t to) {
    std::size_t at = from;
    for (std::size_t i = from; i < to; ++i)
      if (std::abs(heard[i]) > std::abs(heard[at])) at = i;
    return at;
  };
  EXPECT_LT(std::abs(heard[peak(off, on)]), 0.01f) << "muting is silent";
  // The click is loudest at its first samples and dies away within its 30 ms: heard from its
  // start it peaks near full strength (0.6 of full scale at 0.6 volume, half master volume, on
  // both channels) at once, in the output of the frame that pressed it; heard from a frame in
  // (16.7 ms) it would be a twentieth of that.
  const std::size_t loudest = peak(on, heard.size());
  EXPECT_GT(std::abs(heard[loudest]), 0.12f) << "the click was heard from its start";
  EXPECT_LT(loudest - on, static_cast<std::size_t>(kPerFrame + kRate / 500))
      << "heard from the frame that pressed it";
}

// The music and effects levels of the options page hold in a race started straight from the
// command line, not only in one reached through the menu: the countdown's beep at half the
// effects volume sounds at half the strength.
TEST(RaceSound, TheStoredEffectsVolumeHoldsInARaceFromTheCommandLine) {
  std::vector<double> beeps;
  for (const float effects : {1.0f, 0.5f}) {
    GameSession game;
    auto sound = Loopback();
    if (!sound) GTEST_SKIP() << "OpenAL has no loopback device here";
    game.engine->SetAudio(std::move(sound));
    game.engine->settings().SetFloat("EffectsVolume", effects);
    app::RaceOptions race;
    race.track = "Harbour_Oval";
    race.cars = 1;
    ASSERT_TRUE(game.StartRace(race));
    constexpr int kPerFrame = kRate / 50;
    std::vector<float> heard;
    std::vector<float> stereo(2 * kPerFrame);
    for (int frame = 0; frame < 12; ++frame) {
      game.engine->RunFrame(1.0f / 50.0f);
      ASSERT_TRUE(game.engine->audio().Render(stereo));
      for (int s = 0; s < kPerFrame; ++s) heard.push_back(stereo[2 * s] + stereo[2 * s + 1]);
    }
    beeps.push_back(Strength(heard, 0, heard.size(), 880.0));
  }
  ASSERT_GT(beeps[0], 0.002) << "the first countdown beep is heard";
  EXPECT_NEAR(beeps[1] / beeps[0], 0.5, 0.08);
}

// Play: the menu's music does not stop dead with the menu; it fades out over the load and on
// into the race, then goes.
TEST(MenuSound, TheMenuMusicFadesOutWhenARaceLoads) {
  MenuSession game;
  game.ToHub();
  platform::GameObject* music = game.At("MenuMusic");
  ASSERT_NE(music, nullptr);
  auto* source = music->GetComponent<platform::AudioSource>();
  ASSERT_TRUE(source->isPlaying());
  const float authored = source->volume;
  game.Tap(KeyCode::Return);
  game.Tap(KeyCode::Return);
  game.Tap(KeyCode::Return);
  game.Tap(KeyCode::Return, 0);
  ASSERT_TRUE(game.RunUntil([&] { return game.SceneName() == "Harbour_Oval"; }, 2.0));
  game.Frame(30);
  music = game.At("MenuMusic");
  ASSERT_NE(music, nullptr) << "the music stopped dead with the menu";
  source = music->GetComponent<platform::AudioSource>();
  EXPECT_TRUE(source->isPlaying());
  const float fading = source->volume;
  EXPECT_LT(fading, authored);
  EXPECT_GT(fading, 0.05f);
  game.Frame(30);
  EXPECT_LT(source->volume, fading);
  EXPECT_TRUE(game.RunUntil([&] { return game.At("MenuMusic") == nullptr; }, 8.0))
      << "the faded music goes";
}

}  // namespace
}  // namespace pitlane::e2e
