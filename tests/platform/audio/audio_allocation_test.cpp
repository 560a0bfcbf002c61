// The promise that per-step sound changes allocate nothing, held by counting heap allocations.
// Its own executable: replacing the global allocation functions would otherwise blunt the
// sanitizer's new/delete pairing checks for every other test.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/audio/audio.h"
#include "platform/core/log.h"
#include "platform/engine.h"
#include "support/allocation_counter.h"

namespace pitlane::platform {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

// A mono-rate sine of 0.1 radian per sample, about 351 Hz at 22050 samples a second. The length is
// cut to whole samples: 0.25 s gives 5512.
std::shared_ptr<const AudioClip> Clip(std::string name, double seconds) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * 22050));
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>(8000 * std::sin(0.1 * static_cast<double>(i)));
  return std::make_shared<const AudioClip>(std::move(name), 22050, std::move(samples));
}

TEST(AudioSteps, VolumePitchMutePauseAndOneShotsAllocateNothing) {
  Log::SetQuiet(true);
  // Must come before the first OpenAL system is made, so that no sound card is needed.
  setenv("ALSOFT_DRIVERS", "null", 1);
  struct Case {
    const char* what;
    std::function<std::unique_ptr<AudioSystem>()> make;
  };
  const std::vector<Case> cases = {
      {"silent", [] { return AudioSystem::CreateSilent(); }},
      {"OpenAL", [] { return CreateOpenAlOfflineAudio(44100); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<AudioSystem> audio = c.make();
    if (audio == nullptr) {
      std::printf("no %s back-end here; skipped\n", c.what);
      continue;
    }
    Engine engine;
    engine.SetAudio(std::move(audio));
    Scene& scene = engine.CreateScene("T");
    scene.CreateObject("Camera")->AddComponent<AudioListener>();
    auto* source = scene.CreateObject("Car")->AddComponent<AudioSource>();
    source->SetClip(Clip("hum", 1.0));
    source->loop = true;
    source->spatialBlend = 0.25f;
    source->Play();
    // Built before counting starts, since making a clip allocates.
    const auto hit = Clip("hit", 0.25);
    // The first start of a clip and of a one-shot on a device may set things up.
    source->PlayOneShot(hit);
    engine.audio().Update(kFrame);
    source->Stop();
    source->Play();
    engine.audio().Update(kFrame);

    // The counter is read as a starting value and compared by difference, so the second case does
    // not depend on the first.
    const long long before = test_support::Allocations();
    test_support::CountAllocations(true);
    float heard = 0.0f;
    for (int step = 0; step < 200; ++step) {
      source->volume = 0.5f + 0.001f * static_cast<float>(step);
      source->pitch = 0.5f + 0.004f * static_cast<float>(step);
      source->mute = step % 2 == 0;
      // Pauses at steps 0, 50, 100 and 150 and resumes one step later. Updates fall on multiples
      // of 5, so each pause is seen by an Update, and the resume by the one after.
      if (step % 50 == 0) source->Pause();
      if (step % 50 == 1) source->UnPause();
      if (step % 60 == 0) source->PlayOneShot(hit, 0.5f);
      // Summing the results keeps both queries in the counted stretch and lets one check at the
      // end show that none was infinite or not a number.
      heard += engine.audio().HeardVolume(*source) + source->time();
      if (step % 5 == 0) engine.audio().Update(kFrame);
    }
    // Counting stops before the checks, whose own allocations would otherwise be able to spoil the
    // result.
    test_support::CountAllocations(false);
    EXPECT_EQ(test_support::Allocations() - before, 0);
    EXPECT_TRUE(std::isfinite(heard));
  }
  Log::SetQuiet(false);
}

}  // namespace
}  // namespace pitlane::platform
