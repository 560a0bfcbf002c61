#include "vehicle/impact.h"

#include "ai/car_ai.h"
#include "championship/championship_m.h"
#include "platform/engine.h"
#include "vehicle/car_controller.h"
#include "vehicle/zarvo_skid.h"

namespace pitlane {

using platform::StepToward;
using platform::Vec3;

namespace {

// The grip every car gets back after an impact, whatever it had before.
constexpr float kBrakeForceAfterImpact = 35.0f;
constexpr float kCoeffAfterImpact = 0.2f;
constexpr float kCoeffZAfterImpact = 1.5f;
// Frame times of 0.02 s add up to a little less than a whole second: the impact ends on the
// frame that is within this much of its duration.
constexpr float kTimeTolerance = 1e-4f;

}  // namespace

void impact::Fields(platform::FieldVisitor& v) {
  v("audioSource", audioSource);
  v("carControl", carControl);
  v("carAI", carAI);
  v("power", power);
  v("b_CheckBigImpactStep_One", b_CheckBigImpactStep_One);
  v("b_CheckBigImpactStep_Two", b_CheckBigImpactStep_Two);
  v("BigImpactGauge", BigImpactGauge);
  v("TimeToEnableBigImpact", TimeToEnableBigImpact);
  v("TurnGauge", TurnGauge);
  v("TimeToTurnBeforeImpact", TimeToTurnBeforeImpact);
  v("timerDisableAccelerationAndRotation", timerDisableAccelerationAndRotation);
  v("touchSpeed", touchSpeed);
}

void impact::Start() {
  audioSource = GetComponent<platform::AudioSource>();
  carControl = GetComponent<CarController>();
  // A championship can switch the skid marks off.
  if (championshipM::instance && !championshipM::instance->b_GlobalSkidMark)
    if (auto* skid = GetComponent<Zarvo_Skid>()) engine().Destroy(skid);
}

void impact::Disarm() {
  BigImpactGauge = 0.0f;
  b_CheckBigImpactStep_One = false;
  b_CheckBigImpactStep_Two = false;
}

void impact::Update() {
  if (!carAI)
    if (auto* driver = GetComponent<CarAI>(); driver != nullptr && driver->enabled) carAI = driver;
  // Computer cars land no big impacts, and neither does a finished car.
  if (!carControl || carAI || carControl->raceIsFinished) return;
  // A paused race holds the gauges where they are.
  if (carControl->b_Pause) return;
  const CarController& car = *carControl;
  const float dt = time().deltaTime();

  if (car.rb && glm::length(car.rb->velocity()) >= car.MaxSpeed) {
    BigImpactGauge = StepToward(BigImpactGauge, TimeToEnableBigImpact, dt);
    if (BigImpactGauge == TimeToEnableBigImpact)
      b_CheckBigImpactStep_One = true;
    else if (!b_CheckBigImpactStep_One)
      return;
    if (car.turnDirection != 0) {
      b_CheckBigImpactStep_Two = true;
      TurnGauge = StepToward(TurnGauge, TimeToTurnBeforeImpact, dt);
      if (TurnGauge == TimeToTurnBeforeImpact) Disarm();
    }
    // Letting the steering go disarms; the steering time spent stays counted until the car
    // drops below its top speed.
    if (car.turnDirection == 0 && TurnGauge != 0.0f) Disarm();
  } else {
    // Below top speed an armed car stays armed (step two), but must build up again.
    TurnGauge = 0.0f;
    BigImpactGauge = 0.0f;
    b_CheckBigImpactStep_One = false;
  }
}

void impact::OnCollisionEnter(const platform::Collision& collision) {
  if (!carControl || carControl->b_AccelerationImpact) return;
  const platform::GameObject* other = collision.gameObject;
  if (other == nullptr || !other->CompareTag("Car") || carControl->raceIsFinished) return;
  CarController& car = *carControl;
  // A computer car, or a human car with no armed big impact, lands a small one.
  const auto* otherCar = other->GetComponent<CarController>();
  const auto* otherImpact = other->GetComponent<impact>();
  const bool byComputer = otherCar != nullptr && otherCar->carAI && otherCar->carAI->enabled;
  const bool big = !byComputer && otherImpact != nullptr && otherImpact->b_CheckBigImpactStep_Two;
  if (!big && glm::length(collision.relativeVelocity) < touchSpeed) {
    if (audioSource) {
      audioSource->volume = kSmallImpactVolume;
      audioSource->Play();
    }
    return;
  }
  if (carAI) carAI->b_Impact = true;
  car.BrakeForce = 0.0f;
  car.Coeff = 0.0f;
  car.CoeffZ = 0.0f;

  power = big ? kBigImpactPower : kSmallImpactPower;
  timerDisableAccelerationAndRotation = big ? kBigImpactSeconds : kSmallImpactSeconds;

  if (audioSource) audioSource->volume = big ? kBigImpactVolume : kSmallImpactVolume;
  if (car.rb) {
    const Vec3 travel = platform::SafeNormalize(car.rb->velocity());
    car.rb->AddForceAtPosition(-travel * power, transform().position(),
                               platform::ForceMode::VelocityChange);
  }
  if (audioSource) audioSource->Play();
  const Vec3 away =
      collision.contactCount > 0
          ? platform::SafeNormalize(transform().position() - collision.contacts[0].point)
          : Vec3(0.0f);
  StartRoutine("StopAcceleration", StopAcceleration(away));
}

platform::Routine impact::StopAcceleration(Vec3) {
  if (!carControl) co_return;
  carControl->b_AccelerationImpact = true;
  const float duration = timerDisableAccelerationAndRotation;
  // Frame by frame from the contact on, so that paused frames do not count.
  float waited = 0.0f;
  while (waited + kTimeTolerance < duration) {
    co_await platform::NextFrame{};
    if (!carControl) co_return;
    if (!carControl->b_Pause) waited += time().deltaTime();
  }
  CarController& car = *carControl;
  car.b_AccelerationImpact = false;
  if (carAI) carAI->b_Impact = false;
  car.BrakeForce = kBrakeForceAfterImpact;
  car.Coeff = kCoeffAfterImpact;
  car.CoeffZ = kCoeffZAfterImpact;
  // The ground's own values come back at the next surface check.
  car.LastSuface = CarController::kNoSurface;
  co_await platform::NextFrame{};
}

}  // namespace pitlane
