#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/core/component.h"
#include "platform/physics/physics.h"
#include "platform/scene/fields.h"

namespace pitlane {

class CarAI;
class CarController;
class SkidTrail;

// Skid marks and the computer cars' tyre squeal, on the car's root object. The squeal is the
// sound source on the car's child "a_Skid", and its mute state is the skid signal: unmuted
// means the car is skidding (the drive step unmutes it for a human car at full steering lock;
// for a computer car this component unmutes it while the car is in an impact).
//
// When the squeal starts, a trail (`ObjTrail`) is hung under every wheel; each one marks while
// its wheel and the nose ("Front_Ray_SlowCar") touch the ground and the squeal lasts, and is
// left in the world, a finished mark, as soon as one of them stops. The trails come from a
// fixed set made at start, kTrailsPerWheel per wheel, reused oldest first: the marks of a whole
// race cost a fixed amount of memory, and marking allocates nothing.
class Zarvo_Skid final : public platform::Component {
  PITLANE_TYPE(Zarvo_Skid)

 public:
  static constexpr std::size_t kTrailsPerWheel = 8;

  // Height of a new trail above the wheel's contact level, world units.
  float OffsetYPosition = 0.16f;
  // The trail template.
  platform::Ref<platform::GameObject> ObjTrail;

  void Fields(platform::FieldVisitor& v) override;
  void Start() override;
  void FixedUpdate() override;

  // Per wheel, the trail now marking, or none.
  const std::vector<platform::Ref<platform::GameObject>>& currentTrails() const {
    return listCurrentTrail;
  }
  // Every trail of this car, marking, finished or not yet used.
  std::vector<SkidTrail*> Trails() const;
  const platform::Ref<platform::AudioSource>& squeal() const { return carSkidSound; }
  // The ground ray's length (the car's SpringHeight).
  float groundRayLength() const { return rayDistance; }

 private:
  // Set-up runs only when set; it always is.
  bool Auto = true;
  float rayDistance = 0.3f;
  platform::Ref<platform::AudioSource> carSkidSound;
  // The squeal's mute state at the end of the previous physics step (true: it was silent).
  bool lastFrameSkid = true;
  // Per wheel, the parent of the car's wheel pivot.
  std::vector<platform::Ref<platform::GameObject>> Grp_Wheels;
  std::vector<platform::Ref<platform::GameObject>> listCurrentTrail;
  platform::Ref<CarController> carController;
  platform::Ref<CarAI> carAI;
  platform::Ref<platform::GameObject> Front_Ray;

  struct WheelTrails {
    std::array<platform::Ref<SkidTrail>, kTrailsPerWheel> trails;
    std::size_t next = 0;
  };
  std::vector<WheelTrails> pool_;
  // Per wheel, the marking trail's component (beside listCurrentTrail).
  std::vector<platform::Ref<SkidTrail>> marking_;
  // The trail template's own height, kept for each new mark.
  float trailLocalY_ = 0.0f;

  bool Muted() const { return !carSkidSound || carSkidSound->mute; }
  void StartMarks();
  bool Grounded(const platform::GameObject& from) const;
};

}  // namespace pitlane
