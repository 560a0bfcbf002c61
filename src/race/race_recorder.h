#pragma once

#include <memory>
#include <optional>
#include <string>

#include "race/race_recording.h"

namespace pitlane::platform {
class Engine;
}

namespace pitlane {

class Game_Manager;

// A hash of where a race stands: every car's placement and velocity, and the race clock. The
// recording keeps it every so many frames; a replay that comes to another one has gone
// otherwise than the race.
std::uint64_t RaceStateHash(const Game_Manager* race);

// Records every race an engine runs, from the first frame of its scene, so that it can be
// watched again. It follows the engine from outside the scenes (the front door owns it beside
// its engine): it notes where each scene starts from when it is activated, and after each frame
// of a race scene adds the frame, a check of the race's state every kCheckEvery frames and, once
// the result page shows, frames without input. A Time Trial run that became the track's ghost is
// kept in the settings store too, under "<track>_Replay", as the track's best run.
class RaceRecorder {
 public:
  static constexpr int kCheckEvery = 30;
  // Longer than any race at 60 frames a second: a scene left running stops adding.
  static constexpr std::uint32_t kMostFrames = 1'000'000;

  // `seed` is the run's seed, as the result prints it.
  RaceRecorder(platform::Engine& engine, std::uint64_t seed);
  ~RaceRecorder();
  RaceRecorder(const RaceRecorder&) = delete;
  RaceRecorder& operator=(const RaceRecorder&) = delete;

  // Whether the players' cars are driven by the computer (the front door's choice), and handed
  // back to their players as they finish.
  void SetAutopilot(bool autopilot, bool handBack) {
    autopilot_ = autopilot;
    handBack_ = handBack;
  }
  // While paused nothing is noted nor recorded (a replay plays).
  void SetPaused(bool paused);

  // The race recorded last, or being recorded; null before any.
  const RaceRecording* recording() const;
  bool racing() const { return current_.has_value(); }
  // Ends the recording of the race running now where it stands.
  void Finish();

  // The record a track's best Time Trial run is kept under.
  static std::string BestRunKey(std::string_view track);

 private:
  struct Start {
    std::string scene;
    platform::Random::State random{};
    double time = 0.0;
    double fixedTime = 0.0;
    long long frameCount = 0;
  };
  void OnActivation(const std::string& scene);
  void AfterFrame();
  void Begin(const Start& start);
  void CaptureSetUp();
  void KeepTheBestRun();

  platform::Engine& engine_;
  std::uint64_t seed_;
  bool autopilot_ = false;
  bool handBack_ = false;
  bool paused_ = false;
  std::optional<Start> pending_;
  std::optional<RaceRecording> current_;
  std::optional<RaceRecording> last_;
  std::unique_ptr<FrameWriter> writer_;
  platform::Input::FrameState frame_;
  bool setUpCaptured_ = false;
  bool inputCut_ = false;
  bool ghostStored_ = false;
  int ghostTimeMs_ = 0;
  bool bestRunKept_ = false;
  // Shared with the engine's observers, which outlive nothing: they check it before acting.
  std::shared_ptr<RaceRecorder*> self_;
};

}  // namespace pitlane
