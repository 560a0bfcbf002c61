/*
 * Runs ManageAudio's fades and play-by-index calls on an AudioWorld stepped at 60 frames a second.
 * Music sets up a source with its helper and runs one frame, after which refVolume holds the
 * source's starting volume. Tests then change the volume, start fades and measure their length by
 * counting frames with FramesUntil. Fades run as named routines, and the count of running ones
 * tells whether a fade is still active.
 */
#include "audio/manage_audio.h"

#include <string>

#include <gtest/gtest.h>

#include "audio/audio_world.h"

namespace pitlane {
namespace {

using audio_testing::AudioWorld;

constexpr float kFrame = 1.0f / 60.0f;

// Menu music at `volume`, with a helper beside it; started by one frame.
struct Music {
  explicit Music(AudioWorld& world, float volume) {
    // Everything is filled in before EndBatch and the first frame, so the helper starts with the
    // volume given here.
    world.scene->BeginBatch();
    platform::GameObject* object = world.scene->CreateObject("Music");
    source = object->AddComponent<platform::AudioSource>();
    source->clip = "scrape";
    source->loop = true;
    source->volume = volume;
    helper = object->AddComponent<ManageAudio>();
    helper->list_Sounds = {"click", "countdown_go"};
    world.scene->EndBatch();
    world.Frames(1, kFrame);
  }
  platform::AudioSource* source = nullptr;
  ManageAudio* helper = nullptr;
};

// Frames at 60 a second until `done`, at most 20 s; the frames it took, or -1.
template <class Predicate>
int FramesUntil(AudioWorld& world, Predicate done) {
  // `done` is looked at only after a frame has run, so 1 is the least frame count returned, even
  // when the condition already holds.
  for (int frame = 1; frame <= 1200; ++frame) {
    world.Frames(1, kFrame);
    if (done()) return frame;
  }
  return -1;
}

TEST(ManageAudio, AFadeInFromSilenceReachesTheSourcesVolumeInAboutASecond) {
  AudioWorld world;
  Music music(world, 1.0f);
  ASSERT_EQ(music.helper->refVolume(), 1.0f);
  // refVolume is already taken, so silencing the source changes where the fade starts, not where
  // it ends.
  music.source->volume = 0.0f;
  music.helper->audioFadeIn();
  EXPECT_TRUE(music.source->isPlaying()) << "started at once";
  // Slow at first: a quarter of the time brings less than a quarter of the volume.
  world.Frames(15, kFrame);
  EXPECT_LT(music.source->volume, 0.25f);
  // The 15 frames already run count too. A timeout's -1 would give 14 frames, about 0.23 s, and
  // fail the check below.
  const int frames = 15 + FramesUntil(world, [&] { return music.source->volume == 1.0f; });
  EXPECT_NEAR(frames * kFrame, 1.0f, 0.05f);
  EXPECT_EQ(music.helper->RunningRoutineCount(ManageAudio::kFadeInRoutine), 0);
}

TEST(ManageAudio, AFadeOutFromFullVolumeFallsSilentAndStopsInAboutThreeSeconds) {
  AudioWorld world;
  Music music(world, 1.0f);
  music.source->Play();
  music.helper->audioFadeOut();
  const int frames = FramesUntil(world, [&] { return !music.source->isPlaying(); });
  ASSERT_GT(frames, 0);
  EXPECT_NEAR(frames * kFrame, 3.2f, 0.1f);
  EXPECT_EQ(music.source->volume, 0.0f);
  // And back in to where it was: to its volume at start.
  music.helper->audioFadeIn();
  EXPECT_GT(FramesUntil(world, [&] { return music.source->volume == 1.0f; }), 0);
}

TEST(ManageAudio, FadesWithNothingToDoEndAtOnce) {
  AudioWorld world;
  // A quiet source's fade-in lands on its volume; a silent one's fade-out stops it.
  Music quiet(world, 0.04f);
  // No frame runs between the call and the checks, so the fade must finish within audioFadeIn
  // itself.
  quiet.helper->audioFadeIn();
  EXPECT_EQ(quiet.source->volume, 0.04f);
  EXPECT_EQ(quiet.helper->RunningRoutineCount(ManageAudio::kFadeInRoutine), 0);
  quiet.source->volume = 0.0f;
  quiet.helper->audioFadeOut();
  EXPECT_FALSE(quiet.source->isPlaying());
  EXPECT_EQ(quiet.helper->RunningRoutineCount(ManageAudio::kFadeOutRoutine), 0);
}

TEST(ManageAudio, StartingAFadeStopsTheOneThatRuns) {
  AudioWorld world;
  Music music(world, 1.0f);
  music.source->volume = 0.0f;
  music.helper->audioFadeIn();
  // Twenty frames bring the fade-in partway, so there is volume left to lower when the fade-out
  // takes over.
  world.Frames(20, kFrame);
  music.helper->audioFadeOut();
  EXPECT_EQ(music.helper->RunningRoutineCount(ManageAudio::kFadeInRoutine), 0);
  EXPECT_EQ(music.helper->RunningRoutineCount(ManageAudio::kFadeOutRoutine), 1);
  const float at = music.source->volume;
  world.Frames(1, kFrame);
  EXPECT_LT(music.source->volume, at);
}

TEST(ManageAudio, PlaysClipsAndSourcesByIndexAndReportsAnIndexOutsideItsLists) {
  AudioWorld world;
  Music music(world, 1.0f);
  auto* other = world.scene->CreateObject("Horn")->AddComponent<platform::AudioSource>();
  other->clip = "countdown_beep";
  music.helper->list_AudioSource = {other};
  music.helper->PlayASound(1);
  EXPECT_EQ(music.source->playingOneShots(), 1u);
  EXPECT_FALSE(music.source->loadedClip() && music.source->time() > 0.0f)
      << "the source's own clip is not started";
  music.helper->PlayASoundFromAudioSource(0);
  EXPECT_TRUE(other->isPlaying());
  platform::Log::ClearCaptured();
  // Index 2 is one past the two clips and -1 lies below the list; both must be logged and start
  // nothing.
  music.helper->PlayASound(2);
  music.helper->PlayASoundFromAudioSource(-1);
  EXPECT_EQ(music.source->playingOneShots(), 1u);
  EXPECT_TRUE(platform::Log::CapturedContains("no sound 2 among 2"));
  EXPECT_TRUE(platform::Log::CapturedContains("no sound source -1 among 1"));
}

}  // namespace
}  // namespace pitlane
