/*
 * Plays a recorded race back in the engine at a speed the player picks. Open starts a
 * ReplaySession from the recording; after that the host calls Frame once per shown picture, which
 * polls the player's input, turns real time into recorded frames to run, and draws once. Both ways
 * out, the last recorded frame and the player's own end, lead to End, which gives back what was
 * borrowed and acts on afterwards_. A replay opened with Close can instead wait on an end card and
 * start over. OpenAskedReplay turns a pending button request into such a viewer.
 */
#include "app/replay_viewer.h"

#include <algorithm>

#include "platform/audio.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/scene_manager.h"
#include "platform/settings.h"
#include "platform/ui.h"
#include "race/pause_manager.h"
#include "race/race_recorder.h"
#include "race/replay_buttons.h"
#include "race/replay_director.h"

namespace pitlane::app {

namespace {

using platform::KeyCode;

// At most this many recorded frames a shown frame: four times the speed at 60 frames a second
// with room to spare, and a stall never piles up.
constexpr int kMostFramesAShownFrame = 10;
// The race's own paused stretch passes unseen, up to this many frames a shown frame.
constexpr int kMostPausedFrames = 6000;

// The keyboard and pad codes of one action go in one call, so two of them going down together
// still count as a single press; a toggle such as hold would otherwise flip twice.
bool Pressed(const platform::Input& keys, std::initializer_list<KeyCode> codes) {
  for (KeyCode code : codes)
    if (keys.GetKeyDown(code)) return true;
  return false;
}

}  // namespace

platform::Result<std::unique_ptr<ReplayViewer>> ReplayViewer::Open(platform::Engine& engine,
                                                                   RaceRecording recording,
                                                                   Afterwards afterwards,
                                                                   RaceRecorder* recorder) {
  // The constructor is private, so std::make_unique could not reach it.
  std::unique_ptr<ReplayViewer> viewer(new ReplayViewer(engine, afterwards));
  viewer->options_.copyPlayersStore = true;
  viewer->options_.recorder = recorder;
  // Copied before the move below empties `recording`. Only Close can reach the end card, so only
  // Close pays for a second copy.
  if (afterwards == Afterwards::Close) viewer->first_ = recording;
  auto session = ReplaySession::Start(engine, std::move(recording), viewer->options_);
  // On failure session_ is still null, which makes the destructor skip End: no menu is loaded for
  // a replay that never began.
  if (!session) return session.error();
  viewer->session_ = std::move(*session);
  viewer->FindDirector();
  const RaceRecording& race = viewer->session_->recording();
  platform::Log::Info("Replay of " + race.track + ": " + std::to_string(race.frameTotal) +
                      " frames, " + std::to_string(static_cast<int>(race.frameTotal / 60)) +
                      " s at 60 frames a second");
  return viewer;
}

// A viewer dropped midway still goes through End, so the volume, the director and the session are
// put back. The engine must outlive the viewer for this.
ReplayViewer::~ReplayViewer() {
  if (!over_ && session_) End();
}

// Comparing floats with == works here because 0.25 and 0.5 are exact in binary. Other speeds are
// cut to whole numbers, so a 1.5 added to kSpeeds would read "1x".
void ReplayViewer::ShowSpeed() {
  if (!director_) return;
  if (held_) {
    director_->ShowSpeed("PAUSED");
    return;
  }
  const float speed = kSpeeds[speed_];
  director_->ShowSpeed(speed == 0.25f  ? "1/4x"
                       : speed == 0.5f ? "1/2x"
                                       : std::to_string(static_cast<int>(speed)) + "x");
}

// Needs PollViewer to have run first in the same frame. The end key only sets ending_; Frame acts
// on it once this returns.
void ReplayViewer::ReadControls() {
  const platform::Input& keys = session_->viewerInput();
  if (Pressed(keys, {KeyCode::Escape, KeyCode::Return, KeyCode::Joystick1Button17,
                     KeyCode::Joystick2Button17}))
    ending_ = true;
  if (Pressed(keys, {KeyCode::Space, KeyCode::P, KeyCode::Joystick1Button16,
                     KeyCode::Joystick1Button9, KeyCode::Joystick2Button16})) {
    held_ = !held_;
    // A replay held still is silent.
    if (held_) {
      // Read before muting. Any value from 0 up means a volume is owed back, and -1 means none is;
      // End checks the same field, so ending while held restores the sound too.
      heldVolume_ = platform::AudioListener::volume(engine_);
      platform::AudioListener::SetVolume(engine_, 0.0f);
    } else if (heldVolume_ >= 0.0f) {
      platform::AudioListener::SetVolume(engine_, heldVolume_);
      heldVolume_ = -1.0f;
    }
  }
  // speed_ is an index into kSpeeds, held within 0 to 4. From the starting index 2 (1x), three
  // presses up give 3, 4 and 4 again.
  if (Pressed(keys, {KeyCode::UpArrow, KeyCode::Joystick1Button11}))
    speed_ = std::min(speed_ + 1, static_cast<int>(std::size(kSpeeds)) - 1);
  if (Pressed(keys, {KeyCode::DownArrow, KeyCode::Joystick1Button12}))
    speed_ = std::max(speed_ - 1, 0);
  if (director_) {
    if (Pressed(keys, {KeyCode::RightArrow, KeyCode::Joystick1Button14})) director_->NextCar(+1);
    if (Pressed(keys, {KeyCode::LeftArrow, KeyCode::Joystick1Button13})) director_->NextCar(-1);
    if (Pressed(keys, {KeyCode::C, KeyCode::Joystick1Button18})) director_->NextView();
  }
  ShowSpeed();
}

// False when the step fails or the race has diverged from its recording. A paused stretch longer
// than the limit is carried on by the next call.
bool ReplayViewer::RunFrame() {
  if (!session_->Step()) return false;
  const auto* pause = engine_.FindComponent<PauseManager>("PauseManager");
  for (int frame = 0; frame < kMostPausedFrames && pause != nullptr && pause->paused() &&
                      session_->framesLeft() > 0;
       ++frame)
    session_->Step();
  return session_->divergence().empty();
}

bool ReplayViewer::Frame(float realSeconds) {
  if (over_) return false;
  session_->PollViewer();
  if (waiting_) {
    // The end card of a replay watched on its own: Return plays it again, Escape closes.
    const platform::Input& keys = session_->viewerInput();
    if (Pressed(keys, {KeyCode::Return, KeyCode::Joystick1Button16})) {
      waiting_ = false;
      if (!Restart()) return false;
    } else if (Pressed(keys, {KeyCode::Escape, KeyCode::Joystick1Button17})) {
      End();
      return false;
    }
    if (engine_.drawing()) engine_.Draw();
    return true;
  }
  ReadControls();
  // RunToTheEnd finishes through End, which sets over_, so this same call already returns false.
  if (ending_) {
    RunToTheEnd();
    return !over_;
  }
  // The frames run unseen; the picture is drawn once, after them (unless the caller draws
  // nothing this frame: a screenshot's frames before its last).
  const bool draw = engine_.drawing();
  if (!held_) {
    // due_ is replay time owed, and a frame runs while it is above zero, so it may go negative.
    // With frames of 1/60 s, a quarter speed adds about 0.0042 s a picture: one frame runs, due_
    // drops to about -0.0125, and the next pictures pay that back before another runs.
    due_ += static_cast<double>(realSeconds) * kSpeeds[speed_];
    engine_.SetDrawing(false);
    for (int run = 0; run < kMostFramesAShownFrame && due_ > 0.0; ++run) {
      if (session_->framesLeft() == 0 || !RunFrame()) {
        // Drawing is restored before Ended, on this early way out as on the normal one.
        engine_.SetDrawing(draw);
        Ended();
        return !over_;
      }
      // Charged once per RunFrame, so a whole paused stretch costs the time of one frame.
      due_ -= engine_.time().frameDeltaTime;
    }
    engine_.SetDrawing(draw);
    // A stall is not made up for.
    due_ = std::min(due_, 0.1);
  }
  // Also runs while held, after the controls have been read and the due frames run.
  if (director_) director_->Place();
  if (draw) engine_.Draw();
  return true;
}

// Only a Close replay that matched its recording waits on the card; over_ stays false then, so
// Frame keeps being called.
void ReplayViewer::Ended() {
  if (afterwards_ != Afterwards::Close || !session_->divergence().empty()) {
    if (director_ && !session_->divergence().empty())
      director_->ShowMessage(session_->divergence());
    End();
    return;
  }
  waiting_ = true;
  if (director_) director_->ShowMessage("END OF REPLAY     RETURN: WATCH AGAIN     ESC: CLOSE");
}

bool ReplayViewer::Restart() {
  if (director_) director_->End();
  session_->Finish();
  auto again = ReplaySession::Start(engine_, first_, options_);
  // The old session is already finished, so over_ is set here directly: going through End, now or
  // from the destructor, would finish it a second time.
  if (!again) {
    over_ = true;
    closeRequested_ = true;
    return false;
  }
  session_ = std::move(*again);
  FindDirector();
  due_ = 0.0;
  return true;
}

// Leaves director_ null when the scene has none; the replay then runs without it, which is why
// each use is guarded. If there are several, the last one found is kept.
void ReplayViewer::FindDirector() {
  director_ = nullptr;
  // The director is authored inactive in the track's scene: found by walking the scene.
  if (platform::Scene* scene = engine_.activeScene())
    for (const auto& object : scene->objects())
      if (auto* director = object->GetComponent<ReplayDirector>()) director_ = director;
  if (director_) director_->Begin();
  ShowSpeed();
}

void ReplayViewer::FitRaceCanvases() {
  const RaceRecording& race = session_->recording();
  if (over_ || !(race.canvasWidth > 0.0f && race.canvasHeight > 0.0f)) return;
  const platform::GameObject* overlay = director_ ? &director_->gameObject() : nullptr;
  if (platform::Scene* scene = engine_.activeScene())
    for (const auto& object : scene->objects()) {
      auto* canvas = object->GetComponent<platform::Canvas>();
      if (canvas == nullptr) continue;
      // Climbs from the canvas through its parents, so the director's own object and everything
      // beneath it count as overlay. Without a director, overlay is null, nothing matches and
      // every canvas is resized.
      bool inOverlay = false;
      for (const platform::GameObject* up = object.get(); up != nullptr && !inOverlay;
           up = up->transform().parent())
        inOverlay = up == overlay;
      if (!inOverlay) canvas->SetScreenSize({race.canvasWidth, race.canvasHeight});
    }
}

// Steps the session directly with no limit per call, so it blocks until no frames are left or the
// race diverges.
void ReplayViewer::RunToTheEnd() {
  const bool draw = engine_.drawing();
  engine_.SetDrawing(false);
  while (session_->framesLeft() > 0 && session_->divergence().empty()) session_->Step();
  engine_.SetDrawing(draw);
  End();
}

void ReplayViewer::End() {
  if (over_) return;
  over_ = true;
  if (heldVolume_ >= 0.0f) platform::AudioListener::SetVolume(engine_, heldVolume_);
  const bool wentOtherwise = !session_->divergence().empty();
  platform::Log::Info(wentOtherwise ? "Replay stopped: " + session_->divergence()
                                    : "Replay over after " + std::to_string(session_->framesRun()) +
                                          " frames");
  if (director_) director_->End();
  session_->Finish();
  switch (afterwards_) {
    case Afterwards::Resume:
      // A race that went otherwise than recorded is not the player's race: back to the menu.
      if (!wentOtherwise) break;
      [[fallthrough]];
    case Afterwards::Menu:
      // Back as from a race: the menu opens on the page the replay was asked from.
      engine_.settings().SetInt("WeAreOnTrack", 1);
      (void)engine_.scenes().LoadNow("Menu");
      break;
    case Afterwards::Close:
      closeRequested_ = true;
      break;
  }
}

std::unique_ptr<ReplayViewer> OpenAskedReplay(platform::Engine& engine, RaceRecorder& recorder) {
  ReplayButtons::Request& asked = ReplayButtons::Pending();
  if (asked.ask == ReplayButtons::Ask::None) return nullptr;
  const ReplayButtons::Request request = asked;
  // Cleared before anything can fail, so a replay that cannot be played is reported once and not
  // tried again on the next call. `request` keeps the copy used below.
  asked = {};
  platform::Result<RaceRecording> recording = platform::Error{"no race was recorded"};
  ReplayViewer::Afterwards afterwards = ReplayViewer::Afterwards::Resume;
  if (request.ask == ReplayButtons::Ask::LastRace) {
    // The recorder is finished before its recording is read, and the recording is copied, so the
    // viewer owns its own.
    recorder.Finish();
    if (const RaceRecording* last = recorder.recording()) recording = *last;
  } else {
    afterwards = ReplayViewer::Afterwards::Menu;
    const auto bytes = engine.settings().GetRecord(RaceRecorder::BestRunKey(request.track));
    recording = bytes ? RaceRecording::Decode(*bytes, "the best run of " + request.track)
                      : platform::Error{"no best run of " + request.track + " is kept"};
  }
  if (!recording) {
    platform::Log::Warning("The replay cannot be played: " + recording.error().message);
    return nullptr;
  }
  auto viewer = ReplayViewer::Open(engine, std::move(*recording), afterwards, &recorder);
  if (!viewer) {
    platform::Log::Warning("The replay cannot be played: " + viewer.error().message);
    return nullptr;
  }
  return std::move(*viewer);
}

}  // namespace pitlane::app
