/*
 * Switches the first `players` cars of a race over to their computer drivers, and later takes the
 * automatic throttle off each of them that has finished. Both passes stop at the end of the car
 * list if it is shorter than `players`.
 */
#include "app/autopilot.h"

#include "ai/car_ai.h"
#include "race/game_manager.h"
#include "race/lap_counter.h"
#include "vehicle/car_controller.h"

namespace pitlane::app {

void EngageAutopilot(Game_Manager& race, int players) {
  for (int slot = 0; slot < players && slot < static_cast<int>(race.list_Cars.size()); ++slot) {
    CarController* car = race.list_Cars[static_cast<std::size_t>(slot)].get();
    if (car == nullptr) continue;
    // A car without a CarAI is left as it was, throttle included.
    if (auto* driver = car->gameObject().GetComponent<CarAI>()) {
      driver->enabled = true;
      car->carAI = driver;
      car->b_AutoAcceleration = true;
    }
  }
}

void HandBackFinishedPlayers(Game_Manager& race, const LapCounter& referee, int players) {
  for (int slot = 0; slot < players && slot < static_cast<int>(race.list_Cars.size()); ++slot) {
    const auto k = static_cast<std::size_t>(slot);
    CarController* car = race.list_Cars[k].get();
    // A finished car no longer drives, whoever steers it.
    if (car != nullptr && k < referee.raceFinished.size() && referee.raceFinished[k])
      car->b_AutoAcceleration = false;
  }
}

}  // namespace pitlane::app
