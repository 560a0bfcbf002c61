#include "app/replay_session.h"

#include "app/autopilot.h"
#include "platform/scene.h"
#include "platform/scene_manager.h"
#include "platform/settings.h"
#include "platform/ui.h"
#include "race/game_manager.h"
#include "race/ghost_car.h"
#include "race/lap_counter.h"
#include "race/race_recorder.h"

namespace pitlane::app {

// The engine's input during a replay: each frame is the recorded one. The real back-end it
// took the place of is kept, and polled for the viewer (PollViewer) once a shown frame, whether
// the replay runs a frame then or not.
class ReplayInput final : public platform::InputBackend {
 public:
  void Poll(platform::Input& input, int, double) override { input.RestoreFrameState(next); }

  std::unique_ptr<platform::InputBackend> real;
  platform::Input viewer;
  platform::Input::FrameState next;
  int viewerFrames = 0;
};

namespace {

void CopySettings(const platform::SettingsStore& from, platform::SettingsStore& to) {
  using Type = platform::SettingsStore::Type;
  for (const std::string& key : from.Keys()) {
    switch (from.TypeOf(key).value_or(Type::Int)) {
      case Type::Int:
        to.SetInt(key, from.GetInt(key));
        break;
      case Type::Float:
        to.SetFloat(key, from.GetFloat(key));
        break;
      case Type::Text:
        to.SetString(key, from.GetString(key));
        break;
    }
  }
}

}  // namespace

ReplaySession::ReplaySession(platform::Engine& engine, RaceRecording recording)
    : engine_(engine), recording_(std::move(recording)) {
  reader_ = std::make_unique<FrameReader>(recording_);
}

ReplaySession::~ReplaySession() {
  Finish();
}

platform::Result<std::unique_ptr<ReplaySession>> ReplaySession::Start(platform::Engine& engine,
                                                                      RaceRecording recording,
                                                                      const Options& options) {
  if (engine.scenes().BuildIndexOf(recording.track) < 0)
    return platform::Error{"its track \"" + recording.track + "\" is not a track of this game"};
  if (std::string why = RecordingRefusal(recording, engine.scenes().contentRoot()); !why.empty())
    return platform::Error{why};
  std::unique_ptr<ReplaySession> session(new ReplaySession(engine, std::move(recording)));
  const RaceRecording& race = session->recording_;

  auto store = platform::SettingsStore::InMemory();
  if (options.copyPlayersStore) CopySettings(engine.settings(), *store);
  race.ApplySettings(*store);
  // The ghost shown in the race was the one stored then; the replay shows none.
  store->SetInt(GhostCar::kOffKey, 1);
  session->playersStore_ = engine.SwapSettings(std::move(store));
  auto input = std::make_unique<ReplayInput>();
  ReplayInput* replayInput = input.get();
  replayInput->real = engine.SwapInputBackend(std::move(input));
  session->input_ = replayInput;
  session->recorder_ = options.recorder;
  if (session->recorder_ != nullptr) {
    session->recorder_->Finish();
    session->recorder_->SetPaused(true);
  }

  // The clock and the random numbers as they stood when the race's scene was activated.
  platform::Time& clock = engine.time();
  clock.time = race.time;
  clock.fixedTime = race.fixedTime;
  clock.frameCount = race.frameCount;
  engine.random().SetState(race.random);
  auto scene = engine.scenes().LoadNow(race.track);
  if (!scene) {
    session->Finish();
    return scene.error();
  }
  // The field and the laps as the race had them, set where the front doors set them.
  if (auto* manager = engine.FindComponent<Game_Manager>("Game_Manager"))
    manager->howManyCarsInRace = race.cars;
  if (auto* referee = engine.FindComponent<LapCounter>("StartLine_lapCounter"))
    referee->lapNumber = race.laps;
  // Touches were taken in the pixels of the race's screen.
  if (race.canvasWidth > 0.0f && race.canvasHeight > 0.0f)
    for (const auto& object : (*scene)->objects())
      if (auto* canvas = object->GetComponent<platform::Canvas>())
        canvas->SetScreenSize({race.canvasWidth, race.canvasHeight});
  return session;
}

void ReplaySession::DriveThePlayersAsRecorded() {
  if (!recording_.autopilot) return;
  Game_Manager* race = Game_Manager::instance.get();
  const LapCounter* referee = race != nullptr ? race->lapcounter.get() : nullptr;
  if (race == nullptr || referee == nullptr) return;
  const int players = recording_.mode == "TimeTrial" ? 1 : recording_.players;
  // As the race's front door did it, after the same frames.
  if (!autopilotEngaged_ && referee->initDone()) {
    autopilotEngaged_ = true;
    EngageAutopilot(*race, players);
  }
  if (autopilotEngaged_ && recording_.handBack) HandBackFinishedPlayers(*race, *referee, players);
}

std::uint32_t ReplaySession::framesLeft() const {
  return recording_.frameTotal - reader_->framesRead();
}

bool ReplaySession::Step() {
  float seconds = 0.0f;
  const bool recorded = !finished_ && reader_->Next(seconds, frame_);
  if (!recorded) {
    seconds = reader_->lastSeconds() > 0.0f ? reader_->lastSeconds() : platform::Time::kFixedStep;
    frame_ = platform::Input::FrameState{};
  }
  if (input_ != nullptr) input_->next = frame_;
  engine_.RunFrame(seconds);
  DriveThePlayersAsRecorded();
  if (!recorded) return false;
  const std::uint32_t index = framesRun_++;
  const auto& checks = recording_.checks;
  while (nextCheck_ < checks.size() && checks[nextCheck_].frame < index) ++nextCheck_;
  if (nextCheck_ < checks.size() && checks[nextCheck_].frame == index) {
    if (divergence_.empty() &&
        RaceStateHash(Game_Manager::instance.get()) != checks[nextCheck_].state)
      divergence_ = "the race went otherwise than recorded " +
                    std::to_string(static_cast<int>(engine_.time().time - recording_.time)) +
                    " s in: it was recorded by another build of the game or on another kind of "
                    "machine";
    ++nextCheck_;
  }
  return true;
}

void ReplaySession::PollViewer() {
  if (input_ == nullptr) return;
  input_->viewer.BeginFrame();
  if (input_->real) input_->real->Poll(input_->viewer, input_->viewerFrames++, engine_.time().time);
}

const platform::Input& ReplaySession::viewerInput() const {
  static const platform::Input kNothing;
  return input_ != nullptr ? input_->viewer : kNothing;
}

platform::InputBackend* ReplaySession::realInput() const {
  return input_ != nullptr ? input_->real.get() : nullptr;
}

void ReplaySession::Finish() {
  if (finished_) return;
  finished_ = true;
  if (playersStore_) engine_.SwapSettings(std::move(playersStore_));
  if (input_ != nullptr) {
    std::unique_ptr<platform::InputBackend> real = std::move(input_->real);
    // The replay's input goes; the real back-end takes its place again.
    engine_.SwapInputBackend(std::move(real));
    input_ = nullptr;
  }
  if (recorder_ != nullptr) recorder_->SetPaused(false);
}

}  // namespace pitlane::app
