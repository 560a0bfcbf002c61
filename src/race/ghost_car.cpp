/*
 * Records the first car's poses during a Time Trial and replays the stored run of the same track
 * as a see-through copy of its car. Start switches the component off outside that mode, and Update
 * waits for the race to be built before SetUp prepares a new record and loads the stored one. From
 * then on FixedUpdate drives both sides from one step counter, which starts when the lap counter's
 * timer does, so recording and replay share the same time base. When the first car finishes,
 * Update calls FinishRun, which keeps the faster of the held and the new run.
 */
#include "race/ghost_car.h"

#include "ai/track_route.h"
#include "data/inventory_car.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "race/game_manager.h"
#include "race/lap_counter.h"
#include "vehicle/car_controller.h"

namespace pitlane {

namespace {

// Room for ten minutes of poses before the first run; a longer run grows the list.
constexpr std::size_t kReservedSeconds = 600;
// An hour of poses at most: a run left going stops adding to its ghost.
constexpr std::size_t kMaxSeconds = 3600;

// One pose is taken every stepsPerKey physics steps, and the extra one is the pose at step 0. With
// a step of 0.02 s and 5 steps per key, 600 s would give 30000 steps and 6001 poses. A stepsPerKey
// below 1 counts as 1, which avoids a division by zero.
std::size_t PosesFor(std::size_t seconds, int stepsPerKey) {
  const double steps = static_cast<double>(seconds) / platform::Time::kFixedStep;
  return static_cast<std::size_t>(steps / std::max(stepsPerKey, 1)) + 1;
}

// How see-through the ghost is.
constexpr float kGhostOpacity = 0.4f;

// The ghost looks like its car, see-through: a copy of every surface the car's template draws
// (its shown parts), placed on the ghost as on the car.
void DressGhost(platform::GameObject& ghost, const platform::GameObject& car) {
  const platform::Transform& root = car.transform();
  const platform::Quat unturn = glm::inverse(root.rotation());
  const auto dress = [&](const platform::GameObject& part, const auto& self) -> void {
    // Returning here also skips the children, so a hidden part hides its whole subtree.
    if (!part.activeSelf()) return;
    if (const auto* look = part.GetComponent<platform::MeshRenderer>()) {
      // Each copy hangs directly under the ghost, however deep the part sits in the car. That is
      // why its place below is worked out relative to the car's root and not to the part's own
      // parent.
      platform::GameObject* copy = ghost.scene()->CreateObject(part.name(), &ghost);
      platform::Transform& place = copy->transform();
      place.SetLocalPosition(root.InverseTransformPoint(part.transform().position()));
      place.SetLocalRotation(unturn * part.transform().rotation());
      place.SetLocalScale(part.transform().lossyScale() / root.lossyScale());
      auto* drawn = copy->AddComponent<platform::MeshRenderer>();
      platform::CopyFields(const_cast<platform::MeshRenderer&>(*look), *drawn);
      // This must follow CopyFields, which would otherwise overwrite it. The opacity scales the
      // part's own alpha, so a window at 0.5 ends up at 0.2.
      drawn->color.a *= kGhostOpacity;
      drawn->transparent = true;
      drawn->isStatic = false;
    }
    for (const platform::GameObject* child : part.transform().children()) self(*child, self);
  };
  dress(car, dress);
}

}  // namespace

void GhostCar::Fields(platform::FieldVisitor& v) {
  v("gameManager", gameManager);
  v("lapCounter", lapCounter);
  v("stepsPerKey", stepsPerKey);
}

void GhostCar::Start() {
  // The mode is read once here; a later change of the setting does not affect this component.
  active_ = engine().settings().GetString("Which_GameMode") == "TimeTrial";
  if (!active_) return;
  if (!gameManager)
    if (platform::GameObject* holder = engine().Find("Game_Manager"))
      gameManager = holder->GetComponent<Game_Manager>();
  if (!lapCounter)
    if (platform::GameObject* holder = engine().Find("StartLine_lapCounter"))
      lapCounter = holder->GetComponent<LapCounter>();
  if (!gameManager || !lapCounter) {
    platform::Log::Warning("Zarvo Creator : GhostCar on \"" + gameObject().Path() +
                           "\": no race controller or lap counter; no ghost is recorded");
    active_ = false;
  }
  // FixedUpdate takes the step count modulo this value, so it must not be zero.
  if (stepsPerKey < 1) stepsPerKey = 1;
}

void GhostCar::Update() {
  if (!active_) return;
  if (!setUp_) {
    // The car list is filled by the race's spawn, so SetUp has to wait for it to be done.
    if (gameManager && gameManager->b_initDone) SetUp();
    return;
  }
  // Entry 0 belongs to the same car that SetUp records. FinishRun clears recording_, so this fires
  // once per run.
  if (recording_ && lapCounter && !lapCounter->raceFinished.empty() && lapCounter->raceFinished[0])
    FinishRun();
}

// Returns the first template with this name across all slots, or null. The pointer refers to the
// inventory's own object, so the caller must not keep it beyond the inventory's life.
const platform::GameObject* GhostCar::CarTemplate(const std::string& name) const {
  if (!gameManager || !gameManager->inventoryItemCar) return nullptr;
  for (const ItemCar& slot : gameManager->inventoryItemCar->inventoryItem)
    for (const auto& car : slot.Cars)
      if (car && car->name() == name) return car.get();
  return nullptr;
}

// Waypoints go in as world positions, so moving the whole path object counts as a change just as
// moving one waypoint does. The lap count goes in as well, since times over different numbers of
// laps can't be compared. An absent path or start position leaves its default value in place.
std::uint64_t GhostCar::CurrentTrackVersion() const {
  std::vector<platform::Vec3> route;
  if (platform::GameObject* path = engine().Find("Track_Path"))
    if (const auto* track = path->GetComponent<TrackRoute>())
      for (const platform::Vec3& waypoint : track->waypoints)
        route.push_back(track->transform().TransformPoint(waypoint));
  platform::Vec3 start{0.0f};
  platform::Quat facing{1.0f, 0.0f, 0.0f, 0.0f};
  if (platform::GameObject* spot = engine().Find("Start_Position_04")) {
    start = spot->transform().position();
    facing = spot->transform().rotation();
  }
  return TrackVersion(scene().name(), route, start, facing, lapCounter ? lapCounter->lapNumber : 0);
}

void GhostCar::SetUp() {
  setUp_ = true;
  CarController* car =
      gameManager->list_Cars.empty() ? nullptr : gameManager->list_Cars.front().get();
  if (car == nullptr) {
    active_ = false;
    return;
  }
  car_ = car;
  // Must be set before LoadStoredGhost, which compares the stored record against it.
  trackVersion_ = CurrentTrackVersion();
  run_ = GhostRecord{};
  // The template is looked up by this name, so a spawned car must carry its template's name for
  // its run to be recorded.
  run_.carName = car->gameObject().name();
  run_.trackVersion = trackVersion_;
  run_.stepsPerKey = stepsPerKey;
  if (const platform::GameObject* original = CarTemplate(run_.carName)) {
    run_.carVersion = CarVersion(*original);
    run_.keys.reserve(PosesFor(kReservedSeconds, stepsPerKey));
  } else {
    platform::Log::Warning("GhostCar: car \"" + run_.carName +
                           "\" is not a template of the car inventory; this run leaves no ghost");
    // An empty name is the mark that keeps FixedUpdate from recording. The stored ghost is still
    // loaded and can be shown.
    run_.carName.clear();
  }
  LoadStoredGhost();
}

// Accepts the stored record only if it decodes, fits this track version and names a car template
// that is still unchanged. Each failed check returns before storedUsable_ is set and leaves the
// race without a ghost.
void GhostCar::LoadStoredGhost() {
  platform::SettingsStore& settings = engine().settings();
  const std::string track = scene().name();
  const std::optional<std::vector<std::uint8_t>> bytes = settings.GetRecord(GhostKey(track));
  if (!bytes) return;
  const std::string ignored = "; it is ignored and the next finished run replaces it";
  platform::Result<GhostRecord> stored = GhostRecord::Decode(*bytes);
  if (!stored) {
    platform::Log::Warning("The ghost of \"" + track +
                           "\" is unreadable: " + stored.error().message + ignored);
    return;
  }
  if (stored->trackVersion != trackVersion_) {
    platform::Log::Warning("The ghost of \"" + track +
                           "\" was driven on another version of the track" + ignored);
    return;
  }
  const platform::GameObject* original = CarTemplate(stored->carName);
  if (original == nullptr) {
    platform::Log::Warning("The ghost of \"" + track + "\" was driven with car \"" +
                           stored->carName + "\", which the car inventory no longer has" + ignored);
    return;
  }
  if (CarVersion(*original) != stored->carVersion) {
    platform::Log::Warning("The ghost of \"" + track +
                           "\" was driven with another version of car \"" + stored->carName + "\"" +
                           ignored);
    return;
  }
  storedUsable_ = true;
  storedTimeMs_ = stored->timeMs;
  // Checked after the stored time is noted, so that time is known even when the ghost is not
  // shown.
  if (settings.GetInt(kOffKey) == 1) {
    platform::Log::Info("Ghosts are off (\"GhostOff\" = 1): the ghost of \"" + track +
                        "\" is not shown");
    return;
  }
  replay_ = std::move(*stored);
  platform::GameObject* ghost = scene().CreateObject("Ghost_" + replay_->carName);
  ghost->SetTag(std::string(kGhostTag));
  // The ghost stands at its first pose until the timer starts.
  const GhostPose first = replay_->PoseAt(0.0);
  ghost->transform().SetPositionAndRotation(first.position, first.rotation);
  DressGhost(*ghost, *original);
  ghost_ = ghost;
  platform::Log::Info("Ghost of \"" + track + "\": " + replay_->carName + ", " +
                      LapCounter::FormatRaceTime(static_cast<float>(replay_->timeMs) / 1000.0f));
}

void GhostCar::FixedUpdate() {
  if (!active_ || !setUp_) return;
  // A negative step means the run has not begun; neither recording nor replay advances until the
  // timer starts.
  if (step_ < 0) {
    if (!lapCounter || !lapCounter->startTimer) return;
    // The countdown has released the cars: this step is the run's first.
    step_ = 0;
    recording_ = car_ && !run_.carName.empty();
  }
  // With 5 steps per key, poses are taken at steps 0, 5, 10 and so on. At the cap only the
  // recording stops growing; the step counter and the replay go on.
  if (recording_ && step_ % run_.stepsPerKey == 0 &&
      run_.keys.size() < PosesFor(kMaxSeconds, run_.stepsPerKey)) {
    if (const CarController* car = car_.get()) {
      const platform::Transform& place = car->transform();
      run_.keys.push_back({place.position(), place.rotation()});
    }
  }
  if (platform::GameObject* ghost = ghost_.get(); ghost && replay_) {
    // Poses were taken before each step; the ghost takes the one after this step, so that once
    // the step has run it stands where the car stood at the same moment of its run.
    const GhostPose pose = replay_->PoseAt(static_cast<double>(step_ + 1));
    platform::Transform& place = ghost->transform();
    // Worked out before the ghost is moved, because it needs the distance between the old place
    // and the new pose.
    velocity_ = (pose.position - place.position()) / time().fixedDeltaTime;
    place.SetPositionAndRotation(pose.position, pose.rotation);
  }
  ++step_;
}

// Applies the same track and car checks as LoadStoredGhost, so a held record that could not be
// raced here never blocks a new run, however fast it is.
bool GhostCar::RacesTheSame(const GhostRecord& record) const {
  const platform::GameObject* original = CarTemplate(record.carName);
  return record.trackVersion == trackVersion_ && original != nullptr &&
         CarVersion(*original) == record.carVersion;
}

void GhostCar::FinishRun() {
  recording_ = false;
  if (run_.keys.empty()) return;
  platform::SettingsStore& settings = engine().settings();
  const int timeMs = settings.GetInt("CurrentScore");
  const std::string track = scene().name();
  const std::string clock = LapCounter::FormatRaceTime(static_cast<float>(timeMs) / 1000.0f);
  // Set before Encode so that the encoded bytes carry the run's time.
  run_.timeMs = timeMs;
  const std::vector<std::uint8_t> bytes = run_.Encode();
  bool stays = false;
  // Compared with the ghost the file holds now: another game on the same store may have
  // stored a faster one since this run began.
  (void)settings.Update([&](platform::SettingsStore::Transaction& stored) {
    if (const auto held = stored.GetRecord(GhostKey(track))) {
      platform::Result<GhostRecord> record = GhostRecord::Decode(*held);
      // A tie keeps the held ghost: against 83250 ms, a run of 83250 stays out and one of 83249
      // replaces it. A record that is unreadable or belongs to another track or car version falls
      // through to SetRecord.
      if (record && RacesTheSame(*record) && record->timeMs <= timeMs) {
        stays = true;
        storedTimeMs_ = record->timeMs;
        return;
      }
    }
    stored.SetRecord(GhostKey(track), bytes);
  });
  if (stays) {
    storedUsable_ = true;
    platform::Log::Info("The ghost of \"" + track + "\" stays: " +
                        LapCounter::FormatRaceTime(static_cast<float>(storedTimeMs_) / 1000.0f) +
                        " is not beaten by " + clock);
    return;
  }
  storedThisRace_ = true;
  storedUsable_ = true;
  storedTimeMs_ = timeMs;
  platform::Log::Info("New ghost of \"" + track + "\": " + clock + ", " +
                      std::to_string(run_.keys.size()) + " poses, " + std::to_string(bytes.size()) +
                      " bytes");
}

// Refills the list with borrowed pointers, valid only while those components live. A component
// counts only if it is enabled on an active object and its ghost exists and is active, so one that
// merely records is left out.
void GhostCar::CollectActiveGhosts(platform::Engine& engine, std::vector<const GhostCar*>& out) {
  out.clear();
  for (const platform::Scene* scene : engine.loadedScenes())
    for (const auto& object : scene->objects())
      if (object->activeInHierarchy() && !object->markedForDestroy())
        for (const auto& component : object->components())
          if (component->enabled && component->TypeName() == kTypeName) {
            // The type name comparison above is what makes this cast valid.
            const auto* ghost = static_cast<const GhostCar*>(component.get());
            if (ghost->ghost() != nullptr && ghost->ghost()->activeInHierarchy())
              out.push_back(ghost);
          }
}

}  // namespace pitlane
