/*
 * Keeps three lists in step, one entry per queued car, and a fourth with the checkpoint numbers
 * now taken. Adding a car lets it fly unless its number is already taken. Removing a car frees the
 * number and gives it to the next car queued for it. Entries are matched by index, so a change to
 * one of the three lists must be made to all.
 */
#include "vehicle/respawn_order.h"

#include <algorithm>
#include <charconv>

#include "platform/physics.h"
#include "vehicle/car_controller.h"

namespace pitlane {

namespace {

// The spot a car appears on: thin across the car, from the checkpoint up to a car's height
// above it, and one car long.
constexpr platform::Vec3 kSpotHalfSize{0.1f, 0.5f, 0.5f};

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

// The whole name must be digits, with an optional minus sign: "12" gives 12, while "12a", an empty
// name or a number too large for an int gives 0. Checkpoints without a valid number therefore
// share number 0 and one queue.
int respawnOrder::CheckpointNumber(const platform::GameObject* checkpoint) {
  if (checkpoint == nullptr) return 0;
  const std::string& name = checkpoint->name();
  int number = 0;
  const char* end = name.data() + name.size();
  const auto [stop, error] = std::from_chars(name.data(), end, number);
  return error == std::errc{} && stop == end ? number : 0;
}

void respawnOrder::Zarvo_AddCarToRespawnList(CarController* car, platform::GameObject* checkpoint) {
  carList.emplace_back(car);
  checkPointNumber.emplace_back(checkpoint);
  canMove.push_back(true);
  // Must run before the number is listed below; otherwise the first car would find its own number
  // taken and wait for itself.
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
  for (std::size_t i = 0; i < carList.size(); ++i)
    if (carList[i].get() == car && i < canMove.size() && canMove[i]) return true;
  return false;
}

bool respawnOrder::carCanRespawn(CarController* car) {
  if (car == nullptr) return false;
  const platform::Transform& place = car->transform();
  platform::Physics::OverlapBox(car->engine(), place.position(), kSpotHalfSize, place.rotation(),
                                platform::kAllLayers, overlaps_);
  const platform::GameObject* self = &car->gameObject();
  for (const platform::Collider* collider : overlaps_) {
    const platform::GameObject& owner = collider->ownerObject();
    // The box also meets the car's own colliders, so the car itself is left out.
    if (&owner != self && owner.CompareTag("Car")) return true;
  }
  return false;
}

bool respawnOrder::UpdateCarToRespawn(CarController* car) {
  const auto entry = std::find_if(carList.begin(), carList.end(),
                                  [car](const auto& queued) { return queued.get() == car; });
  // A car that is not queued holds no checkpoint, so there is nothing to hand on.
  if (entry == carList.end()) return true;
  const auto index = static_cast<std::size_t>(entry - carList.begin());
  // Read before the entries are erased, since the index then belongs to the next car.
  const int number =
      index < checkPointNumber.size() ? CheckpointNumber(checkPointNumber[index].get()) : 0;
  const auto taken = std::find(listNumber.begin(), listNumber.end(), number);
  const bool released = taken != listNumber.end();
  if (released) listNumber.erase(taken);
  carList.erase(entry);
  if (index < checkPointNumber.size())
    checkPointNumber.erase(checkPointNumber.begin() + static_cast<std::ptrdiff_t>(index));
  if (index < canMove.size()) canMove.erase(canMove.begin() + static_cast<std::ptrdiff_t>(index));
  if (!released) return true;

  // The checkpoint passes to the first car still waiting for it.
  for (std::size_t i = 0; i < carList.size() && i < checkPointNumber.size(); ++i) {
    // With A and B queued at 3, removing A takes 3 off the list; B is found here, may fly, and 3
    // is listed again.
    if (CheckpointNumber(checkPointNumber[i].get()) != number) continue;
    if (i < canMove.size()) canMove[i] = true;
    listNumber.push_back(number);
    break;
  }
  return true;
}

}  // namespace pitlane
