#pragma once

#include "platform/audio.h"
#include "platform/component.h"
#include "platform/fields.h"
#include "platform/math.h"
#include "platform/physics.h"
#include "platform/routine.h"

namespace pitlane {

class CarAI;
class CarController;

// A car's reaction to touching another car, on the car's root object. The car is knocked back
// along its own direction of travel, loses its grip, drag and throttle for a moment (and a
// computer car its driver), and thumps. A small impact lasts 0.25 s and knocks 0.5 units/s off;
// a big one, landed by a human car that held its top speed for half a second and then steered
// into this car, lasts 1 s and knocks 0.75 units/s off. Afterwards the car grips with the fixed
// values 35, 0.2 and 1.5 (BrakeForce, Coeff, CoeffZ) until its ground sets its own again.
//
// Each frame a human car's gauges watch for the big impact it may land: armed after
// TimeToEnableBigImpact seconds at top speed followed by steering, for at most
// TimeToTurnBeforeImpact seconds of steering; letting the steering go disarms it.
class impact final : public platform::Component {
  PITLANE_TYPE(impact)

 public:
  platform::Ref<CarController> carControl;
  // Knock-back of the current impact, units/s.
  float power = 0.5f;
  // Held top speed long enough.
  bool b_CheckBigImpactStep_One = false;
  // Then started steering: a car this one hits takes a big impact.
  bool b_CheckBigImpactStep_Two = false;
  // Contacts with another car slower than this (relative speed, units/s) are only a touch: a
  // thump, but no knock and no loss of grip, so cars racing close can lean on each other
  // without spinning off. A big impact always lands. 0: every contact is an impact.
  float touchSpeed = 0.0f;

  void Fields(platform::FieldVisitor& v) override;
  void Start() override;
  void Update() override;
  void OnCollisionEnter(const platform::Collision& collision) override;

  // Holds the grip loss for the impact's duration (game time, standing still while the car is
  // paused), then gives the car its fixed grip back. `direction`, from the first contact point
  // toward the car, is not used.
  platform::Routine StopAcceleration(platform::Vec3 direction);

  static constexpr float kSmallImpactSeconds = 0.25f;
  static constexpr float kSmallImpactPower = 0.5f;
  static constexpr float kSmallImpactVolume = 0.05f;
  static constexpr float kBigImpactSeconds = 1.0f;
  static constexpr float kBigImpactPower = 0.75f;
  static constexpr float kBigImpactVolume = 0.1f;

  float bigImpactGauge() const { return BigImpactGauge; }
  float turnGauge() const { return TurnGauge; }
  // Duration of the current (or last) impact, seconds.
  float impactSeconds() const { return timerDisableAccelerationAndRotation; }
  const platform::Ref<platform::AudioSource>& thump() const { return audioSource; }

 private:
  // The thump: the sound source on the car's own object.
  platform::Ref<platform::AudioSource> audioSource;
  // Set only while the car's computer driver is enabled: empty on human cars.
  platform::Ref<CarAI> carAI;
  float BigImpactGauge = 0.0f;
  float TimeToEnableBigImpact = 0.5f;
  float TurnGauge = 0.0f;
  float TimeToTurnBeforeImpact = 0.5f;
  float timerDisableAccelerationAndRotation = kSmallImpactSeconds;

  void Disarm();
};

}  // namespace pitlane
