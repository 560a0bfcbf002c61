/*
 * Keeps the queue of cars waiting to reappear at checkpoints, and looks for another checkpoint
 * when a spot stays occupied. carList, checkPointNumber and canMove are parallel: one index
 * describes one queued car, so entries are added and removed together. listNumber holds the
 * checkpoint numbers already claimed. Adding a car claims its checkpoint or makes it wait;
 * removing or moving a car releases the number, and PassOn gives it to the next car in the queue.
 * The overlap tests are separate from these claims and look only at where cars physically stand.
 */
#include "vehicle/respawn_order.h"

#include <algorithm>
#include <charconv>

#include "platform/engine.h"
#include "platform/physics/physics.h"
#include "vehicle/car_controller.h"

namespace pitlane {

namespace {

// The spot a car appears on: a car's footprint with a little room round it, from the
// checkpoint up to a car's height above it. A spot thinner than the car let a respawned car
// land on the edge of one standing beside it and tip over.
constexpr platform::Vec3 kSpotHalfSize{0.3f, 0.5f, 0.55f};

bool Holds(const std::vector<int>& numbers, int number) {
  return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

}  // namespace

void respawnOrder::Fields(platform::FieldVisitor& v) {
  v("carList", carList);
  v("checkPointNumber", checkPointNumber);
  v("canMove", canMove);
  v("listNumber", listNumber);
}

int respawnOrder::CheckpointNumber(const platform::GameObject* checkpoint) {
  if (checkpoint == nullptr) return 0;
  const std::string& name = checkpoint->name();
  int number = 0;
  const char* end = name.data() + name.size();
  // The whole name must be a number: "12" gives 12, while "12a", an empty name or a value too
  // large for int gives 0.
  const auto [stop, error] = std::from_chars(name.data(), end, number);
  return error == std::errc{} && stop == end ? number : 0;
}

void respawnOrder::Zarvo_AddCarToRespawnList(CarController* car, platform::GameObject* checkpoint) {
  carList.emplace_back(car);
  checkPointNumber.emplace_back(checkpoint);
  canMove.push_back(true);
  // This must run before the number is listed below, or the newcomer would find its own claim and
  // wait for itself. With two cars sent to checkpoint 3, the first keeps canMove true and lists 3;
  // the second finds 3 listed and gets false.
  returnCarCanMove(car, checkpoint, static_cast<int>(carList.size()) - 1);
  const int number = CheckpointNumber(checkpoint);
  if (!Holds(listNumber, number)) listNumber.push_back(number);
}

void respawnOrder::returnCarCanMove(CarController*, platform::GameObject* checkpoint, int index) {
  if (index < 0 || index >= static_cast<int>(canMove.size())) return;
  // A checkpoint already taken makes the newcomer wait for its turn.
  if (!listNumber.empty() && Holds(listNumber, CheckpointNumber(checkpoint)))
    canMove[static_cast<std::size_t>(index)] = false;
}

bool respawnOrder::carCanGoToRespawnPosition(CarController* car) const {
  // Every entry is looked at, so a car queued more than once may go as soon as one of its entries
  // may.
  for (std::size_t i = 0; i < carList.size(); ++i)
    if (carList[i].get() == car && i < canMove.size() && canMove[i]) return true;
  return false;
}

bool respawnOrder::carCanRespawn(CarController* car) {
  if (car == nullptr) return false;
  const platform::Transform& place = car->transform();
  // True means the spot is blocked, the reverse of what the method's name suggests.
  return AnotherCarIn(*car, place.position(), place.rotation());
}

bool respawnOrder::SpotIsTaken(CarController* car, const platform::GameObject& checkpoint,
                               float lift) {
  if (car == nullptr) return false;
  const platform::Transform& place = checkpoint.transform();
  // The lift is added along the world's vertical axis, whatever the checkpoint's tilt; only the
  // box takes the checkpoint's rotation.
  return AnotherCarIn(*car, place.position() + platform::Vec3(0.0f, lift, 0.0f), place.rotation());
}

bool respawnOrder::AnotherCarIn(CarController& car, const platform::Vec3& centre,
                                const platform::Quat& rotation) {
  platform::Physics::OverlapBox(car.engine().physics(), centre, kSpotHalfSize, rotation,
                                platform::kAllLayers, overlaps_);
  const platform::GameObject* self = &car.gameObject();
  for (const platform::Collider* collider : overlaps_) {
    const platform::GameObject& owner = collider->ownerObject();
    // The car's own colliders lie in the box when it is tested where it stands, so its own object
    // is left out.
    if (&owner != self && owner.CompareTag("Car")) return true;
  }
  return false;
}

platform::GameObject* respawnOrder::NextFreeCheckpoint(CarController* car, float lift) {
  const auto entry = std::find_if(carList.begin(), carList.end(),
                                  [car](const auto& queued) { return queued.get() == car; });
  if (car == nullptr || entry == carList.end()) return nullptr;
  const auto index = static_cast<std::size_t>(entry - carList.begin());
  const int own =
      index < checkPointNumber.size() ? CheckpointNumber(checkPointNumber[index].get()) : 0;
  std::vector<platform::GameObject*> checkpoints = car->engine().FindAllWithTag("Checkpoint");
  // Tagged objects without a positive number have no place in the order and are dropped.
  std::erase_if(checkpoints,
                [](const platform::GameObject* c) { return CheckpointNumber(c) <= 0; });
  std::sort(checkpoints.begin(), checkpoints.end(),
            [](const platform::GameObject* a, const platform::GameObject* b) {
              return CheckpointNumber(a) < CheckpointNumber(b);
            });
  // Along the road from the car's own checkpoint, round the loop.
  const auto after = std::upper_bound(
      checkpoints.begin(), checkpoints.end(), own,
      [](int number, const platform::GameObject* c) { return number < CheckpointNumber(c); });
  // With checkpoints 1 to 4 and own number 3, the search order becomes 4, 1, 2, 3. With own number
  // 4 nothing lies after it, so the order stays 1, 2, 3, 4.
  std::rotate(checkpoints.begin(), after, checkpoints.end());
  for (platform::GameObject* checkpoint : checkpoints) {
    const int number = CheckpointNumber(checkpoint);
    // The car's own number comes up again at the end of the loop and is skipped. Claimed numbers
    // are passed over before the costlier physics test.
    if (number == own || Holds(listNumber, number)) continue;
    if (!SpotIsTaken(car, *checkpoint, lift)) return checkpoint;
  }
  return nullptr;
}

void respawnOrder::MoveCarToCheckpoint(CarController* car, platform::GameObject* checkpoint) {
  const auto entry = std::find_if(carList.begin(), carList.end(),
                                  [car](const auto& queued) { return queued.get() == car; });
  if (entry == carList.end() || checkpoint == nullptr) return;
  const auto index = static_cast<std::size_t>(entry - carList.begin());
  if (index >= checkPointNumber.size()) return;
  const int old = CheckpointNumber(checkPointNumber[index].get());
  // The new checkpoint is stored before the old number is passed on; otherwise PassOn could pick
  // this same car again.
  checkPointNumber[index] = checkpoint;
  if (const auto taken = std::find(listNumber.begin(), listNumber.end(), old);
      taken != listNumber.end()) {
    listNumber.erase(taken);
    PassOn(old);
  }
  const int number = CheckpointNumber(checkpoint);
  if (!Holds(listNumber, number)) listNumber.push_back(number);
}

// Callers take the number out of listNumber first, so adding it here keeps each number listed
// once. The lowest index wins, which is arrival order; with no car waiting the number stays free.
void respawnOrder::PassOn(int number) {
  for (std::size_t i = 0; i < carList.size() && i < checkPointNumber.size(); ++i) {
    if (CheckpointNumber(checkPointNumber[i].get()) != number) continue;
    if (i < canMove.size()) canMove[i] = true;
    listNumber.push_back(number);
    break;
  }
}

bool respawnOrder::UpdateCarToRespawn(CarController* car) {
  const auto entry = std::find_if(carList.begin(), carList.end(),
                                  [car](const auto& queued) { return queued.get() == car; });
  // A car that is not queued holds no checkpoint, so there is nothing to hand on.
  if (entry == carList.end()) return true;
  // Index and number are read before anything is erased, because erasing from carList invalidates
  // the iterator and shifts the later entries.
  const auto index = static_cast<std::size_t>(entry - carList.begin());
  const int number =
      index < checkPointNumber.size() ? CheckpointNumber(checkPointNumber[index].get()) : 0;
  const auto taken = std::find(listNumber.begin(), listNumber.end(), number);
  const bool released = taken != listNumber.end();
  // The claim is dropped now but passed on only after the car's entries are gone, so PassOn cannot
  // choose the departing car. If cars A and B share checkpoint 3 and A leaves, 3 is unlisted, B
  // becomes the first match, gets canMove true, and 3 is listed again.
  if (released) listNumber.erase(taken);
  carList.erase(entry);
  if (index < checkPointNumber.size())
    checkPointNumber.erase(checkPointNumber.begin() + static_cast<std::ptrdiff_t>(index));
  if (index < canMove.size()) canMove.erase(canMove.begin() + static_cast<std::ptrdiff_t>(index));
  // The checkpoint passes to the first car still waiting for it.
  if (released) PassOn(number);
  return true;
}

}  // namespace pitlane
