/*
 * These tests check how stored volumes reach the sounds. In a menu the levels component scales
 * each source from its authored volume, using the music setting for the source tagged as music and
 * the effects setting for the others. In a race it leaves the sources alone and passes the volumes
 * to the audio output. The options component writes the settings, and frames are run so that new
 * sources and changed settings are picked up.
 */
#include "frontend/volume_options.h"

#include <gtest/gtest.h>

#include "frontend/menu_world.h"
#include "platform/audio.h"

namespace pitlane {
namespace {

using harness::GameMenuWorld;

// The volume set here is the authored one, so it must be in place before a frame lets the levels
// component see the source.
platform::AudioSource* Source(GameMenuWorld& world, const char* name, float volume,
                              const char* tag = nullptr) {
  auto* source = world.Add<platform::AudioSource>(name);
  source->volume = volume;
  if (tag != nullptr) source->gameObject().SetTag(tag);
  return source;
}

TEST(SoundLevels, TheMenusMusicAndEffectsScaleFromTheirAuthoredVolumes) {
  GameMenuWorld world;
  world.settings().SetFloat("MusicVolume", 0.5f);
  auto* music = Source(world, "Music", 0.6f, "Music");
  auto* click = Source(world, "Click", 0.8f);
  auto* options = world.Add<VolumeOptions>("Options");
  options->sliderMusic = world.Add<platform::Slider>("MusicSlider");
  options->sliderEffects = world.Add<platform::Slider>("EffectsSlider");
  world.Add<SoundLevels>("SoundLevels");
  world.Frame();
  EXPECT_FLOAT_EQ(music->volume, 0.3f);
  EXPECT_FLOAT_EQ(click->volume, 0.8f) << "effects absent: full";
  EXPECT_FLOAT_EQ(options->sliderMusic->value(), 0.5f);
  EXPECT_FLOAT_EQ(options->sliderEffects->value(), 1.0f);
  // The new volume is 0.8 x 0.25 = 0.2, worked out from the authored value and not from the
  // current one. The music call after it passes 2.0, which is held to 1.0 and so restores the
  // authored 0.6.
  options->ChangeEffectsVolume(0.25f);
  options->ChangeMusicVolume(2.0f);
  EXPECT_FLOAT_EQ(click->volume, 0.2f);
  EXPECT_FLOAT_EQ(music->volume, 0.6f);
  EXPECT_FLOAT_EQ(world.settings().GetFloat("MusicVolume"), 1.0f);
  // A source that comes later takes the volumes too.
  auto* late = Source(world, "Late", 0.4f);
  world.Frame();
  EXPECT_FLOAT_EQ(late->volume, 0.1f);
}

// Numbers outside 0 to 1 go to the nearer end, so 1.7 reads as 1 and -0.2 as 0, while text reads
// as full volume. Each of these gives one warning, and the valid 0.4 gives none.
TEST(SoundLevels, StoredValuesThatAreNoVolumeReadAsAVolume) {
  const struct {
    bool text;
    float value;
    float read;
  } cases[] = {{false, 1.7f, 1.0f}, {false, -0.2f, 0.0f}, {true, 0.0f, 1.0f}, {false, 0.4f, 0.4f}};
  for (const auto& c : cases) {
    GameMenuWorld world;
    if (c.text)
      world.settings().SetString("EffectsVolume", "loud");
    else
      world.settings().SetFloat("EffectsVolume", c.value);
    EXPECT_FLOAT_EQ(VolumeOptions::StoredVolume(world.settings(), "EffectsVolume"), c.read);
    EXPECT_EQ(GameMenuWorld::WarningsWith("\"EffectsVolume\" is not a volume"),
              c.read == c.value && !c.text ? 0 : 1);
  }
}

TEST(SoundLevels, InARaceTheOutputCarriesTheVolumesAndOneLivesForTheGame) {
  GameMenuWorld world;
  world.settings().SetFloat("GlobalVolume", 0.8f);
  world.settings().SetFloat("EffectsVolume", 0.5f);
  world.settings().SetFloat("MusicVolume", 0.25f);
  // This object sets the scene apart from the menu scenes above and makes it count as a race.
  world.scene->CreateObject("Game_Manager");
  auto* engineSound = Source(world, "Engine", 0.7f);
  auto* first = world.Add<SoundLevels>("SoundLevels");
  world.Frame();
  platform::AudioSystem& output = world.engine.audio();
  EXPECT_FLOAT_EQ(output.masterVolume(), 0.8f);
  EXPECT_FLOAT_EQ(output.effectsVolume(), 0.5f);
  EXPECT_FLOAT_EQ(output.musicVolume(), 0.25f);
  EXPECT_FLOAT_EQ(engineSound->volume, 0.7f) << "a race's own sounds are left alone";
  // The pause page mutes: the master follows.
  world.settings().SetFloat("GlobalVolume", 0.0f);
  world.Frame();
  EXPECT_FLOAT_EQ(world.engine.audio().masterVolume(), 0.0f);
  // The menu opening again brings a second one, which removes itself.
  platform::GameObject* second = world.scene->CreateObject("SoundLevels_Again");
  second->AddComponent<SoundLevels>();
  world.Frame(2);
  EXPECT_TRUE(SoundLevels::live.get() == first);
  EXPECT_TRUE(first->gameObject().activeInHierarchy());
}

}  // namespace
}  // namespace pitlane
