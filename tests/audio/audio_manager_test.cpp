/*
 * Checks that one volume stays in step across the manager's field, the master output, the
 * "GlobalVolume" setting and the options slider, while a toggle shows whether sound is on. A test
 * first fills the settings, then calls MakeManager, which wakes the manager and makes it read
 * them, and then acts through ChangeGlobalVolume or MuteUnmuteAudio. Stored values that are no
 * volume are repaired with a warning, which VolumeWarnings counts.
 */
#include "audio/audio_manager.h"

#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "audio/audio_world.h"

namespace pitlane {
namespace {

using audio_testing::AudioWorld;
using Type = platform::SettingsStore::Type;

// An audio manager woken with its options controls already linked, as a scene file has it.
AudioManager* MakeManager(AudioWorld& world, platform::Toggle* toggle, platform::Slider* slider) {
  // Waking is held back until EndBatch, so the manager finds its controls linked. It reads the
  // stored volume at that point, so settings must be written before this function is called.
  world.scene->BeginBatch();
  auto* manager = world.scene->CreateObject("AudioManager")->AddComponent<AudioManager>();
  manager->tmpToggleEnebleAudio = toggle;
  manager->tmpSliderVolume = slider;
  world.scene->EndBatch();
  return manager;
}

// Counts only warnings about the stored value. AudioWorld empties the log when it is built, so the
// count covers the current world.
int VolumeWarnings() {
  int count = 0;
  for (const platform::Log::Line& line : platform::Log::Captured())
    if (line.level == platform::Log::Level::Warning &&
        line.text.find("\"GlobalVolume\" holds") != std::string::npos)
      ++count;
  return count;
}

TEST(AudioManager, TheFirstStartStoresFullVolumeAndSwitchesTheSoundOn) {
  AudioWorld world;
  // Starts off, so that the manager switching it on can be seen.
  platform::Toggle* toggle = world.MakeToggle(false);
  platform::Slider* slider = world.MakeSlider();
  AudioManager* manager = MakeManager(world, toggle, slider);
  EXPECT_EQ(world.settings().TypeOf("GlobalVolume"), Type::Float);
  EXPECT_EQ(world.settings().GetFloat("GlobalVolume"), 1.0f);
  EXPECT_EQ(manager->volume, 1.0f);
  EXPECT_EQ(world.master(), 1.0f);
  EXPECT_EQ(slider->value(), 1.0f);
  EXPECT_TRUE(toggle->isOn());
  EXPECT_EQ(world.toggleNotifications, 1) << "switched on with its change notification";
  EXPECT_EQ(VolumeWarnings(), 0);
}

TEST(AudioManager, AStoredVolumeIsAppliedAndAStoredZeroLeavesTheToggleAsAuthored) {
  // `authoredOn` is the toggle's state before the manager wakes, `on` the state expected
  // afterwards.
  struct Case {
    float stored;
    bool authoredOn;
    bool on;
  };
  // A volume above zero switches an off toggle on; zero does not touch it. In the last case the
  // toggle therefore stays on although the master volume is 0.
  const Case cases[] = {
      {0.7f, false, true}, {0.7f, true, true}, {0.0f, false, false}, {0.0f, true, true}};
  for (const Case& c : cases) {
    // A new world for each case brings an unused settings store, so no case reads the volume
    // stored by the one before.
    AudioWorld world;
    world.settings().SetFloat("GlobalVolume", c.stored);
    platform::Toggle* toggle = world.MakeToggle(c.authoredOn);
    platform::Slider* slider = world.MakeSlider();
    MakeManager(world, toggle, slider);
    const std::string what = std::to_string(c.stored) + (c.authoredOn ? " on" : " off");
    EXPECT_EQ(world.master(), c.stored) << what;
    EXPECT_EQ(slider->value(), c.stored) << what;
    EXPECT_EQ(toggle->isOn(), c.on) << what;
    EXPECT_EQ(world.settings().GetFloat("GlobalVolume"), c.stored) << what;
  }
  // Without the options controls the volume is applied all the same.
  AudioWorld bare;
  bare.settings().SetFloat("GlobalVolume", 0.3f);
  MakeManager(bare, nullptr, nullptr);
  EXPECT_EQ(bare.master(), 0.3f);
}

TEST(AudioManager, TheSliderSetsStoresAndAppliesTheVolumeAndSwitchesTheToggle) {
  AudioWorld world;
  platform::Toggle* toggle = world.MakeToggle(false);
  AudioManager* manager = MakeManager(world, toggle, world.MakeSlider());
  // Unlike a zero found at the start, a zero from the slider does switch the toggle off.
  manager->ChangeGlobalVolume(0.0f);
  EXPECT_FALSE(toggle->isOn());
  EXPECT_EQ(world.master(), 0.0f);
  EXPECT_EQ(world.settings().GetFloat("GlobalVolume"), 0.0f);
  manager->ChangeGlobalVolume(0.6f);
  EXPECT_TRUE(toggle->isOn());
  EXPECT_EQ(world.master(), 0.6f);
  EXPECT_EQ(world.settings().GetFloat("GlobalVolume"), 0.6f);
  // A caller's value outside the range is brought into it; not a number changes nothing.
  manager->ChangeGlobalVolume(3.0f);
  EXPECT_EQ(manager->volume, 1.0f);
  // Not a number is neither below 0 nor above 1, so a clamp by comparison would let it through; it
  // has to be turned away separately. The volume stays at the 1.0 that the call with 3.0 left.
  manager->ChangeGlobalVolume(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(manager->volume, 1.0f);
  EXPECT_EQ(world.settings().GetFloat("GlobalVolume"), 1.0f);
}

TEST(AudioManager, MutingAndUnmutingGivesHalfVolumeWhateverItWasBefore) {
  AudioWorld world;
  // 0.8 differs from both 0.5 and full volume, so the value after unmuting shows which of the
  // three was used.
  world.settings().SetFloat("GlobalVolume", 0.8f);
  platform::Slider* slider = world.MakeSlider();
  AudioManager* manager = MakeManager(world, world.MakeToggle(true), slider);
  // The argument says whether sound should be on: false mutes, true unmutes. Muting writes 0 over
  // the stored 0.8, so the setting no longer holds the old level.
  manager->MuteUnmuteAudio(false);
  EXPECT_EQ(world.master(), 0.0f);
  EXPECT_EQ(slider->value(), 0.0f);
  EXPECT_EQ(world.settings().GetFloat("GlobalVolume"), 0.0f);
  manager->MuteUnmuteAudio(true);
  EXPECT_EQ(world.master(), 0.5f);
  EXPECT_EQ(slider->value(), 0.5f);
  EXPECT_EQ(world.settings().GetFloat("GlobalVolume"), 0.5f);
}

TEST(AudioManager, AStoredValueThatIsNoVolumeIsRepairedOnceAndStoredAsAVolume) {
  // `store` writes the bad value; the lambdas below capture nothing and so convert to this plain
  // function pointer.
  struct Case {
    const char* what;
    void (*store)(platform::SettingsStore&);
    float volume;
  };
  // Numbers out of range go to the nearer end, 1.5 to 1 and -2 to 0, and text holding a usable
  // number keeps it, "0.4" giving 0.4. Text without a finite number gives full volume, and that
  // includes "nan" and "inf", which common number parsers accept.
  const Case cases[] = {
      {"above 1", [](platform::SettingsStore& s) { s.SetFloat("GlobalVolume", 1.5f); }, 1.0f},
      {"below 0", [](platform::SettingsStore& s) { s.SetFloat("GlobalVolume", -2.0f); }, 0.0f},
      {"a number as text", [](platform::SettingsStore& s) { s.SetString("GlobalVolume", "0.4"); },
       0.4f},
      {"a word", [](platform::SettingsStore& s) { s.SetString("GlobalVolume", "loud"); }, 1.0f},
      {"not a number", [](platform::SettingsStore& s) { s.SetString("GlobalVolume", "nan"); },
       1.0f},
      {"an empty text", [](platform::SettingsStore& s) { s.SetString("GlobalVolume", ""); }, 1.0f},
      {"infinity as text", [](platform::SettingsStore& s) { s.SetString("GlobalVolume", "inf"); },
       1.0f},
      {"a whole number", [](platform::SettingsStore& s) { s.SetInt("GlobalVolume", 0); }, 0.0f},
  };
  for (const Case& c : cases) {
    AudioWorld world;
    c.store(world.settings());
    AudioManager* manager = MakeManager(world, nullptr, nullptr);
    EXPECT_EQ(manager->volume, c.volume) << c.what;
    EXPECT_EQ(world.master(), c.volume) << c.what;
    // The repair also changes the type: what was stored as text or as a whole number is a float
    // afterwards.
    EXPECT_EQ(world.settings().TypeOf("GlobalVolume"), Type::Float) << c.what;
    EXPECT_EQ(world.settings().GetFloat("GlobalVolume"), c.volume) << c.what;
    EXPECT_EQ(VolumeWarnings(), 1) << c.what;
    // From then on the store holds a volume: a second start has nothing to repair.
    MakeManager(world, nullptr, nullptr);
    // The log is not cleared between the two starts, so a total still at 1 means the second one
    // added no warning.
    EXPECT_EQ(VolumeWarnings(), 1) << c.what;
  }
}

}  // namespace
}  // namespace pitlane
