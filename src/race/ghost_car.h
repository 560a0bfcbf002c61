#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/fields.h"
#include "race/ghost_record.h"

namespace pitlane::platform {
class Engine;
}

namespace pitlane {

class CarController;
class Game_Manager;
class LapCounter;

// Time Trial ghosts. Records player 1's run from the countdown's release to the finish and
// keeps it as the track's ghost when no usable ghost is stored or the run beat it. On the next
// Time Trial of the track the stored ghost replays from the release as a ghost car: an object
// of its own with no collider, no sound and nothing the race counts ("Ghost", not "Car").
//
// A ghost is ignored, with a log line, when its record is unreadable or when its car template
// or the track has changed since it was driven; the next finished run then replaces it. The
// setting "GhostOff" = 1 hides ghosts; runs are still recorded.
//
// Set-up (finding the race, reading the store, making the ghost car) happens once in Update;
// the physics steps only append a pose or move the ghost, and allocate nothing.
class GhostCar final : public platform::Component {
  PITLANE_TYPE(GhostCar)

 public:
  static constexpr std::string_view kOffKey = "GhostOff";
  static constexpr std::string_view kGhostTag = "Ghost";

  // Found on "Game_Manager" and "StartLine_lapCounter" when unset.
  platform::Ref<Game_Manager> gameManager;
  platform::Ref<LapCounter> lapCounter;
  // Physics steps between recorded poses; replays blend between them.
  int stepsPerKey = 5;

  void Fields(platform::FieldVisitor& v) override;
  void Start() override;
  void Update() override;
  void FixedUpdate() override;

  // The ghost car being replayed; null when there is none (no usable ghost, ghosts off, not a
  // Time Trial).
  platform::GameObject* ghost() const { return ghost_.get(); }
  bool recording() const { return recording_; }
  // Physics steps since the release; -1 before it.
  long long step() const { return step_; }
  // The ghost car's velocity in this step (units/s), from the replayed poses.
  platform::Vec3 ghostVelocity() const { return velocity_; }
  // What was stored for this track when the race was set up (null when nothing usable).
  const GhostRecord* replay() const { return replay_ ? &*replay_ : nullptr; }
  // This race's run became the track's ghost: it is the best run there is.
  bool storedThisRace() const { return storedThisRace_; }
  // The stored ghost's time, in milliseconds: this race's when it became the ghost.
  int storedTimeMs() const { return storedTimeMs_; }

  // Every active ghost car of the loaded scenes (for traces).
  static void CollectActiveGhosts(platform::Engine& engine, std::vector<const GhostCar*>& out);

 private:
  void SetUp();
  void LoadStoredGhost();
  void FinishRun();
  // The car template a car was cloned from, by its name, in the race's car inventory.
  const platform::GameObject* CarTemplate(const std::string& name) const;
  // Whether a stored ghost was driven on this version of the track with a car as it is now.
  bool RacesTheSame(const GhostRecord& record) const;
  std::uint64_t CurrentTrackVersion() const;

  bool setUp_ = false;
  bool active_ = false;
  bool recording_ = false;
  long long step_ = -1;
  platform::Ref<CarController> car_;
  platform::Ref<platform::GameObject> ghost_;
  platform::Vec3 velocity_{0.0f};
  std::uint64_t trackVersion_ = 0;
  GhostRecord run_;
  // The stored ghost when it can be replayed on this track as it is now.
  std::optional<GhostRecord> replay_;
  // Whether the stored ghost (if any) still counts: a run must beat it to replace it.
  bool storedUsable_ = false;
  bool storedThisRace_ = false;
  int storedTimeMs_ = 0;
};

}  // namespace pitlane
