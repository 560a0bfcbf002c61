#pragma once

#include <memory>
#include <string>

#include "app/replay_session.h"
#include "platform/result.h"

namespace pitlane {
class RaceRecorder;
class ReplayDirector;
}  // namespace pitlane

namespace pitlane::app {

// A replay shown to a player: the race played again from its recording through the track's
// replay director (trackside cameras cutting after the leader, or a chase view of a chosen car),
// with the player's controls: Left / Right (a pad's d-pad) choose the car, Up / Down the speed
// (a quarter to four times), Space / P (a pad's A or Start) hold and go on, C (a pad's X) the
// camera, Escape / Return (a pad's B) end it. The race's own paused stretches pass at once.
//
// When it ends (its last frame, or the player's end, which runs the rest unseen) the player's
// store and input come back and, as `afterwards` says, the race's scene carries on where the
// replay left it (its result page), the menu opens, or the window closes.
class ReplayViewer {
 public:
  enum class Afterwards { Resume, Menu, Close };
  static constexpr float kSpeeds[] = {0.25f, 0.5f, 1.0f, 2.0f, 4.0f};

  static platform::Result<std::unique_ptr<ReplayViewer>> Open(platform::Engine& engine,
                                                              RaceRecording recording,
                                                              Afterwards afterwards,
                                                              RaceRecorder* recorder);
  ~ReplayViewer();

  // One shown frame of `realSeconds`: reads the player's controls, runs the recorded frames
  // due at the replay's speed (drawing the picture once) or draws it held still. False once
  // the replay is over and the engine is the player's again.
  bool Frame(float realSeconds);
  // The race's canvases take the screen size the race was recorded on (touches are in its
  // pixels); the replay's overlay keeps the window's.
  void FitRaceCanvases();
  // Runs every frame left unseen and ends; the same end as the player's.
  void RunToTheEnd();
  // Whether the window should close (Afterwards::Close, once over).
  bool closeRequested() const { return closeRequested_; }

  float speed() const { return kSpeeds[speed_]; }
  bool held() const { return held_; }
  const ReplaySession& session() const { return *session_; }

 private:
  ReplayViewer(platform::Engine& engine, Afterwards afterwards)
      : engine_(engine), afterwards_(afterwards) {}
  void ReadControls();
  void ShowSpeed();
  // Runs one recorded frame, then passes the race's paused stretch after it unseen.
  bool RunFrame();
  // The last recorded frame has run: the end card (watched on its own) or the end.
  void Ended();
  bool Restart();
  void FindDirector();
  void End();

  platform::Engine& engine_;
  Afterwards afterwards_;
  ReplaySession::Options options_;
  // Kept to watch again (Afterwards::Close).
  RaceRecording first_;
  std::unique_ptr<ReplaySession> session_;
  platform::Ref<ReplayDirector> director_;
  int speed_ = 2;
  bool held_ = false;
  bool ending_ = false;
  bool over_ = false;
  bool closeRequested_ = false;
  bool waiting_ = false;
  double due_ = 0.0;
  float heldVolume_ = -1.0f;
};

// The replay a button asked for since the last call (ReplayButtons): the race just run, which
// resumes its result page afterwards, or a track's best run, after which the menu opens. Null
// when none was asked for, or (with a log line) when it cannot be played.
std::unique_ptr<ReplayViewer> OpenAskedReplay(platform::Engine& engine, RaceRecorder& recorder);

}  // namespace pitlane::app
