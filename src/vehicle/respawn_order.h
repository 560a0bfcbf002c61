#pragma once

#include <vector>

#include "platform/component.h"
#include "platform/fields.h"
#include "platform/math.h"

namespace pitlane {

class CarController;

// The race's respawn queue on "RespawnOrderList". Cars that respawn at the same checkpoint take
// turns: the first queued may fly there at once and takes the checkpoint; the next waits until
// it has reappeared. Checkpoints are objects tagged "Checkpoint" named by their number (1, 2, …).
class respawnOrder final : public platform::Component {
  PITLANE_TYPE(respawnOrder)

 public:
  // Queued cars in arrival order, with their checkpoint and whether they may fly yet.
  std::vector<platform::Ref<CarController>> carList;
  std::vector<platform::Ref<platform::GameObject>> checkPointNumber;
  std::vector<bool> canMove;
  // Numbers of the checkpoints taken; each at most once.
  std::vector<int> listNumber;

  void Fields(platform::FieldVisitor& v) override;

  void Zarvo_AddCarToRespawnList(CarController* car, platform::GameObject* checkpoint);
  void returnCarCanMove(CarController* car, platform::GameObject* checkpoint, int index);
  // True when the car is queued with an entry that may fly.
  bool carCanGoToRespawnPosition(CarController* car) const;
  // True while another car stands on the car's spot (the car may not appear yet).
  bool carCanRespawn(CarController* car);
  // True when a car other than `car` stands on the spot a car would take `lift` above
  // `checkpoint`.
  bool SpotIsTaken(CarController* car, const platform::GameObject& checkpoint, float lift);
  // For a car whose spot stays taken: the first checkpoint after its own, in number order (round
  // the loop), whose spot is clear and that no other queued car holds; nullptr when there is none.
  platform::GameObject* NextFreeCheckpoint(CarController* car, float lift);
  // Moves the car's turn to `checkpoint`: its own checkpoint passes to the next car waiting for
  // it and the car takes the new one.
  void MoveCarToCheckpoint(CarController* car, platform::GameObject* checkpoint);
  // Takes the car out of the queue and hands its checkpoint to the next car waiting for it.
  bool UpdateCarToRespawn(CarController* car);

  // A checkpoint's number: its name read as a whole number; 0 when it is not one.
  static int CheckpointNumber(const platform::GameObject* checkpoint);

 private:
  // Hands checkpoint `number` to the first car still waiting for it.
  void PassOn(int number);
  bool AnotherCarIn(CarController& car, const platform::Vec3& centre,
                    const platform::Quat& rotation);

  std::vector<platform::Collider*> overlaps_;  // reused by carCanRespawn
};

}  // namespace pitlane
