#include "vehicle/slow_down_car.h"

#include "platform/core/log.h"
#include "platform/engine.h"
#include "platform/physics/physics.h"
#include "vehicle/car_controller.h"

namespace pitlane {

using platform::GameObject;

void SlowDownCar::Fields(platform::FieldVisitor& v) {
  v("refObj", refObj);
  v("carControl", carControl);
  v("rayDistance", rayDistance);
  v("force", force);
  v("myLayer", myLayer);
}

void SlowDownCar::Start() {
  GameObject* car = &gameObject();
  for (int level = 0; level < 3 && car != nullptr; ++level) car = car->transform().parent();
  carControl = car != nullptr ? car->GetComponent<CarController>() : nullptr;
  if (!carControl)
    platform::Log::Warning("Zarvo Creator : SlowDownCar on \"" + gameObject().Path() +
                           "\" needs a CarController three levels up; it slows nothing");
}

void SlowDownCar::FixedUpdate() {
  if (!carControl || !refObj) return;
  CarController& car = *carControl;
  // A frozen car keeps the velocity it is given back on the resume.
  if (car.b_Pause || !car.rb || !car.b_CarMoveForward) return;
  // Only a car moving toward what its nose touches brakes: one backing away from a wall is let
  // go, whatever its pedals.
  if (!(car._localVelovity() > 0.0f)) return;
  const platform::Transform& ray = refObj->transform();
  platform::RaycastHit hit;
  if (platform::Physics::Raycast(engine().physics(), ray.position(), ray.forward(), rayDistance,
                                 myLayer, hit, car.rb.get()))
    car.rb->SetVelocity(car.rb->velocity() * kKeptVelocity);
}

}  // namespace pitlane
