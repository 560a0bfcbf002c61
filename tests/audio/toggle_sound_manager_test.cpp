/*
 * Checks a mute control that plays a click, flips the sound toggle and has the audio manager mute
 * or unmute to match, counting each request. The toggle is shared by the control and the manager,
 * so the manager's start can already change it before the first press.
 */
#include "audio/toggle_sound_manager.h"

#include <gtest/gtest.h>

#include "audio/audio_manager.h"
#include "audio/audio_world.h"

namespace pitlane {
namespace {

using audio_testing::AudioWorld;

TEST(ToggleSoundManager, ClicksFlipsTheToggleAndMutesOrUnmutesToMatch) {
  AudioWorld world;
  world.settings().SetFloat("GlobalVolume", 0.8f);
  platform::Toggle* toggle = world.MakeToggle(false);
  // The batch keeps all components asleep until the links between them are set.
  world.scene->BeginBatch();
  auto* manager = world.scene->CreateObject("AudioManager")->AddComponent<AudioManager>();
  manager->tmpToggleEnebleAudio = toggle;
  platform::GameObject* control = world.scene->CreateObject("Mute");
  auto* click = control->AddComponent<platform::AudioSource>();
  click->clip = "click";
  auto* sound = control->AddComponent<ToggleSoundManager>();
  sound->clic = click;
  sound->audioListener = manager;
  sound->toggle = toggle;
  world.scene->EndBatch();
  ASSERT_TRUE(toggle->isOn());
  // The toggle was made off and the manager's start switched it on for the stored 0.8, which also
  // notified. Counting from here leaves that notification out.
  const int notified = world.toggleNotifications;

  sound->GamePadMuteUnMuteSound();
  EXPECT_TRUE(click->isPlaying());
  EXPECT_FALSE(toggle->isOn());
  // One press brings exactly one notification; a second would mean the toggle was set twice.
  EXPECT_EQ(world.toggleNotifications, notified + 1);
  EXPECT_EQ(world.master(), 0.0f);
  EXPECT_EQ(world.settings().GetFloat("GlobalVolume"), 0.0f);

  sound->GamePadMuteUnMuteSound();
  EXPECT_TRUE(toggle->isOn());
  // Unmuting gives the manager's fixed half volume, not the 0.8 stored before.
  EXPECT_EQ(world.master(), 0.5f);
  EXPECT_EQ(sound->muteRequests(), 2);
}

TEST(ToggleSoundManager, WithoutItsPartsItDoesWhatItCan) {
  AudioWorld world;
  platform::Toggle* toggle = world.MakeToggle(true);
  auto* sound = world.scene->CreateObject("Mute")->AddComponent<ToggleSoundManager>();
  sound->GamePadMuteUnMuteSound();  // nothing linked at all
  sound->toggle = toggle;
  sound->GamePadMuteUnMuteSound();  // no audio manager: the toggle is left alone
  EXPECT_TRUE(toggle->isOn());
  EXPECT_EQ(world.master(), 1.0f);
  // Requests are counted even when missing links keep them from having an effect.
  EXPECT_EQ(sound->muteRequests(), 2);
}

}  // namespace
}  // namespace pitlane
