/*
 * Follows an engine through two observers and turns the frames of a race into a recording. An
 * activation only notes where the clocks and the random state stood; the next frame end that finds
 * that scene active turns the note into a recording, if the scene holds a race. From then on,
 * unless paused, each frame end appends the frame's time and input, and the first also captures
 * the set-up. The writer works on the recording inside current_, so the two are made and dropped
 * together.
 */
#include "race/race_recorder.h"

#include <algorithm>
#include <bit>

#include "frontend/menu_manager.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "platform/scene_manager.h"
#include "platform/settings.h"
#include "platform/ui.h"
#include "race/game_manager.h"
#include "race/ghost_car.h"
#include "race/lap_counter.h"
#include "vehicle/car_controller.h"

namespace pitlane {

namespace {

// The result pages: from them on, nothing pressed plays again.
bool IsResultPage(int page) {
  return page == 6 || page == 9 || page == 12;
}

// The settings a race reads for its set-up: the mode and field, each slot's car, and the
// players' bindings.
bool IsSetUpKey(const std::string& key) {
  return key == "Which_GameMode" || key == "HowManyPlayers" || key == "DifficultyChoise" ||
         key.starts_with("Player_") || key.starts_with("PP_");
}

// Takes the word a byte at a time with shifts, lowest byte first, so the hash does not depend on
// the machine's byte order.
void Mix(std::uint64_t& hash, std::uint32_t bits) {
  for (int i = 0; i < 4; ++i) {
    hash ^= (bits >> (8 * i)) & 0xffu;
    hash *= 1099511628211ull;
  }
}

// The exact bits count: 0.0 against -0.0, or a difference in the last bit, gives another hash.
void Mix(std::uint64_t& hash, float value) {
  Mix(hash, std::bit_cast<std::uint32_t>(value));
}

}  // namespace

RaceRecorder::RaceRecorder(platform::Engine& engine, std::uint64_t seed)
    : engine_(engine), seed_(seed), self_(std::make_shared<RaceRecorder*>(this)) {
  // The observers hold a weak pointer instead of `this`: once the recorder is gone the lock yields
  // null and they do nothing, even if the engine still calls them.
  std::weak_ptr<RaceRecorder*> self = self_;
  engine.scenes().SetActivationObserver([self](const std::string& scene) {
    if (auto alive = self.lock()) (*alive)->OnActivation(scene);
  });
  engine.AddFrameObserver([self] {
    if (auto alive = self.lock()) (*alive)->AfterFrame();
  });
}

RaceRecorder::~RaceRecorder() {
  engine_.scenes().SetActivationObserver(nullptr);
}

std::string RaceRecorder::BestRunKey(std::string_view track) {
  return std::string(track) + "_Replay";
}

void RaceRecorder::SetPaused(bool paused) {
  paused_ = paused;
  // A start noted but not yet begun is dropped, so resuming does not begin a recording with clocks
  // from before the pause.
  if (paused) pending_.reset();
}

const RaceRecording* RaceRecorder::recording() const {
  if (current_) return &*current_;
  return last_ ? &*last_ : nullptr;
}

void RaceRecorder::KeepTheBestRun() {
  if (!current_ || !ghostStored_ || bestRunKept_) return;
  // Set before the store is asked, so a run turned down below is not tried again when Finish calls
  // this later. A run whose ghost is not stored yet returns above without setting it and can still
  // be kept.
  bestRunKept_ = true;
  const std::vector<std::uint8_t> bytes = current_->Encode();
  // The best run is the ghost's run: another game on the same store may have stored a faster
  // ghost since this run became it, and its best run is not to be replaced by this slower one.
  bool stillTheGhost = false;
  (void)engine_.settings().Update([&](platform::SettingsStore::Transaction& stored) {
    const auto held = stored.GetRecord(GhostKey(current_->track));
    if (!held) return;
    const platform::Result<GhostRecord> ghost = GhostRecord::Decode(*held);
    // The time identifies the run: with 83250 ms remembered, a stored ghost of 83250 lets the
    // recording in and one of 82900 keeps it out. A missing or unreadable ghost record keeps it
    // out too.
    stillTheGhost = ghost && ghost->timeMs == ghostTimeMs_;
    if (stillTheGhost) stored.SetRecord(BestRunKey(current_->track), bytes);
  });
  if (!stillTheGhost) {
    platform::Log::Info("The run of \"" + current_->track +
                        "\" is not kept to watch again: a faster one became the ghost since");
    return;
  }
  platform::Log::Info("The best run of \"" + current_->track + "\" is kept to watch again (" +
                      std::to_string(bytes.size()) + " bytes)");
}

void RaceRecorder::Finish() {
  if (!current_) return;
  // Needs current_, so it comes before the move. A moved-from optional still counts as holding a
  // value; without the reset racing() would stay true.
  KeepTheBestRun();
  last_ = std::move(current_);
  current_.reset();
  writer_.reset();
}

void RaceRecorder::OnActivation(const std::string& scene) {
  if (paused_) return;
  const platform::Time& clock = engine_.time();
  // Copied now because the clocks and random numbers may move on before Begin runs at a frame end.
  // A later activation replaces a start not yet begun.
  pending_ = Start{scene, engine_.random().state(), clock.time, clock.fixedTime, clock.frameCount};
}

void RaceRecorder::Begin(const Start& start) {
  Finish();
  const Game_Manager* race = engine_.FindComponent<Game_Manager>("Game_Manager");
  const LapCounter* referee = engine_.FindComponent<LapCounter>("StartLine_lapCounter");
  if (race == nullptr || referee == nullptr || race->b_TuningZone) return;
  // Online races are the server's; they are not played again here.
  if (engine_.settings().GetString("Which_GameMode") == "OnlineMultiPlayer") return;
  RaceRecording recording;
  recording.game = RecordingGameVersion();
  recording.content = RaceContentFingerprint(engine_.scenes().contentRoot(), start.scene);
  recording.track = start.scene;
  recording.seed = seed_;
  recording.random = start.random;
  recording.time = start.time;
  recording.fixedTime = start.fixedTime;
  recording.frameCount = start.frameCount;
  // The recording must be in its final place before the writer is made, since the writer keeps
  // adding to that very object.
  current_ = std::move(recording);
  writer_ = std::make_unique<FrameWriter>(*current_);
  setUpCaptured_ = false;
  inputCut_ = false;
  ghostStored_ = false;
  bestRunKept_ = false;
}

void RaceRecorder::CaptureSetUp() {
  setUpCaptured_ = true;
  RaceRecording& r = *current_;
  const platform::SettingsStore& settings = engine_.settings();
  r.mode = settings.GetString("Which_GameMode");
  r.players = settings.GetInt("HowManyPlayers") == 2 && r.mode != "TimeTrial" ? 2 : 1;
  r.difficulty = settings.GetInt("DifficultyChoise");
  r.autopilot = autopilot_;
  r.handBack = autopilot_ && handBack_;
  if (const auto* race = engine_.FindComponent<Game_Manager>("Game_Manager"))
    r.cars = race->howManyCarsInRace;
  if (const auto* referee = engine_.FindComponent<LapCounter>("StartLine_lapCounter"))
    r.laps = referee->lapNumber;
  if (const auto* canvas = engine_.FindComponent<platform::Canvas>("Canvas_MainMenu")) {
    r.canvasWidth = canvas->screenSize().x;
    r.canvasHeight = canvas->screenSize().y;
  }
  for (const std::string& key : settings.Keys()) {
    if (!IsSetUpKey(key)) continue;
    RecordedSetting setting;
    setting.key = key;
    // Each value is read with the getter of its stored type, so it can be put back as the same
    // type; a key of unknown type is read as an integer.
    switch (settings.TypeOf(key).value_or(platform::SettingsStore::Type::Int)) {
      case platform::SettingsStore::Type::Int:
        setting.type = RecordedSetting::Type::Int;
        setting.intValue = settings.GetInt(key);
        break;
      case platform::SettingsStore::Type::Float:
        setting.type = RecordedSetting::Type::Float;
        setting.floatValue = settings.GetFloat(key);
        break;
      case platform::SettingsStore::Type::Text:
        setting.type = RecordedSetting::Type::Text;
        setting.textValue = settings.GetString(key);
        break;
    }
    r.settings.push_back(std::move(setting));
  }
}

std::uint64_t RaceStateHash(const Game_Manager* race) {
  std::uint64_t hash = 1469598103934665603ull;
  if (race == nullptr) return hash;
  for (const auto& entry : race->list_Cars) {
    const CarController* car = entry.get();
    if (car == nullptr || !car->gameObject().activeInHierarchy()) {
      // A missing or inactive car still adds a zero word, so its slot leaves a mark in the hash.
      Mix(hash, 0u);
      continue;
    }
    const platform::Transform& place = car->transform();
    const platform::Vec3 at = place.position();
    const platform::Quat turn = place.rotation();
    for (float value : {at.x, at.y, at.z, turn.w, turn.x, turn.y, turn.z}) Mix(hash, value);
    if (car->rb) {
      const platform::Vec3 velocity = car->rb->velocity();
      for (float value : {velocity.x, velocity.y, velocity.z}) Mix(hash, value);
    }
  }
  if (race->lapcounter) Mix(hash, race->lapcounter->Timer);
  return hash;
}

void RaceRecorder::AfterFrame() {
  if (paused_) return;
  bool thisFrameToo = true;
  if (pending_) {
    const platform::Scene* active = engine_.activeScene();
    if (active == nullptr || active->name() != pending_->scene) return;
    // Activated at the end of this frame, the scene's first frame is the next one; activated
    // before it (a load between frames), this was its first.
    thisFrameToo = pending_->frameCount != engine_.time().frameCount;
    // Copied out before the reset, since Begin takes a reference that would otherwise point into
    // the emptied optional.
    const Start start = *pending_;
    pending_.reset();
    Begin(start);
  }
  if (!current_ || !thisFrameToo) return;
  if (!Game_Manager::instance || current_->frameTotal >= kMostFrames) {
    Finish();
    return;
  }
  const float seconds = engine_.time().frameDeltaTime;
  if (inputCut_) {
    writer_->AddIdle(seconds);
  } else {
    engine_.input().CopyFrameState(frame_);
    writer_->Add(seconds, frame_);
  }
  // Adding has already raised frameTotal, so the first frame has index 0 and is checked at once;
  // with kCheckEvery at 30 the next checks fall on 30 and 60.
  const std::uint32_t index = current_->frameTotal - 1;
  if (!setUpCaptured_) CaptureSetUp();
  if (index % kCheckEvery == 0)
    current_->checks.push_back({index, RaceStateHash(Game_Manager::instance.get())});

  // A Time Trial run that became the ghost is the track's best: it is kept to be watched from
  // the track page, as recorded up to its result page (or to where the recording ends).
  if (!ghostStored_ && current_->mode == "TimeTrial")
    if (const auto* ghost = engine_.FindComponent<GhostCar>("TimeTrialGhost");
        ghost != nullptr && ghost->storedThisRace()) {
      ghostStored_ = true;
      ghostTimeMs_ = ghost->storedTimeMs();
    }
  const Game_Manager& race = *Game_Manager::instance;
  if (!inputCut_ && race.canvas_MainMenu && IsResultPage(race.canvas_MainMenu->CurrentPage)) {
    // The frame that first shows the page has already been written with its input; idle frames
    // begin with the next one. A ghost reported after this point is still kept, by Finish.
    inputCut_ = true;
    KeepTheBestRun();
  }
}

}  // namespace pitlane
