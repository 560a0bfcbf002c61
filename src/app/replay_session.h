#pragma once

#include <memory>
#include <string>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/result.h"
#include "race/race_recording.h"

namespace pitlane {
class RaceRecorder;
}

namespace pitlane::app {

class ReplayInput;

// A recorded race played again on an engine. While it lasts the engine plays on a settings
// store of the replay's own (the recorded set-up, over a copy of the player's store when asked)
// and on the recorded input; the engine's real input back-end still runs, into viewerInput(),
// for whoever watches (PollViewer). The race's scene is loaded from the recorded start (clock,
// random numbers, field and laps) and each Step() runs the next recorded frame at its recorded
// length. Finish() gives the player's store and input back; the scene stays as the replay left it.
class ReplaySession {
 public:
  struct Options {
    // The replay's store starts as a copy of the player's (volumes, quality) rather than
    // empty; either way nothing the replay writes reaches the player's.
    bool copyPlayersStore = false;
    // Paused while the replay plays, so the replay is not recorded over the race.
    RaceRecorder* recorder = nullptr;
  };
  // Refuses a recording this game cannot play (another version, changed content, a track not
  // in the build list) with a message saying why.
  static platform::Result<std::unique_ptr<ReplaySession>> Start(platform::Engine& engine,
                                                                RaceRecording recording,
                                                                const Options& options);
  ~ReplaySession();

  const RaceRecording& recording() const { return recording_; }
  // Runs the next frame: the next recorded one, or once they have all run, one with nothing
  // pressed at the last recorded length. False when that was no recorded frame.
  bool Step();
  // Recorded frames not yet run.
  std::uint32_t framesLeft() const;
  std::uint32_t framesRun() const { return framesRun_; }
  // Set once the race has gone otherwise than recorded (another build or machine): says at
  // which moment. The replay is not to be shown on from there.
  const std::string& divergence() const { return divergence_; }
  // Reads the real devices (once a shown frame) into viewerInput(), for the viewer's controls.
  void PollViewer();
  const platform::Input& viewerInput() const;
  // The real back-end, while the replay holds it (the window's devices).
  platform::InputBackend* realInput() const;
  // Gives the player's settings store and input back (also done by the destructor).
  void Finish();
  bool finished() const { return finished_; }

 private:
  ReplaySession(platform::Engine& engine, RaceRecording recording);
  // The computer takes the players' cars (and gives them back) as the race's front door did.
  void DriveThePlayersAsRecorded();

  platform::Engine& engine_;
  RaceRecording recording_;
  std::unique_ptr<FrameReader> reader_;
  ReplayInput* input_ = nullptr;
  std::unique_ptr<platform::SettingsStore> playersStore_;
  RaceRecorder* recorder_ = nullptr;
  std::uint32_t framesRun_ = 0;
  std::size_t nextCheck_ = 0;
  std::string divergence_;
  bool finished_ = false;
  bool autopilotEngaged_ = false;
  platform::Input::FrameState frame_;
};

}  // namespace pitlane::app
