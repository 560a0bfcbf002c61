#pragma once

#include "platform/core/component.h"
#include "platform/core/routine.h"
#include "platform/physics/physics.h"
#include "platform/scene/fields.h"

namespace pitlane {

class CarController;

// The roof sensor: a box trigger on the car's roof. A roof that touches anything (but a
// start-area or computer-driver trigger) for 2 s in a row respawns the car; leaving any
// trigger volume cancels the timer.
class CheckCarOnHisBack final : public platform::Component {
  PITLANE_TYPE(CheckCarOnHisBack)

 public:
  platform::Ref<CarController> carController;
  bool b_Pause = false;

  void Fields(platform::FieldVisitor& v) override;
  void Methods(platform::MethodVisitor& m) override;
  void Start() override;
  void OnTriggerEnter(platform::Collider& other) override;
  void OnTriggerExit(platform::Collider& other) override;

  platform::Routine CarOnBackTimer();
  void Pause();

 private:
  // The timer for one touch. A collider that is destroyed while touching never reports its
  // exit, yet it has left the volume: its timer ends with it.
  platform::Routine CarOnBackTimer(platform::Ref<platform::Collider> touched);

  platform::Ref<platform::BoxCollider> boxCollider;
};

}  // namespace pitlane
