#include "frontend/race_set_up_buttons.h"

#include <algorithm>
#include <string>

#include "platform/engine.h"
#include "platform/settings.h"
#include "race/game_manager.h"

namespace pitlane {

namespace {

// What a track races when nobody has chosen.
constexpr int kTrackLaps = 3;
constexpr int kTrackCars = 4;

int Stored(const platform::SettingsStore& settings, const char* key, int low, int high,
           int otherwise) {
  if (!settings.HasKey(key)) return otherwise;
  return std::clamp(settings.GetInt(key), low, high);
}

}  // namespace

void RaceSetUpButtons::Fields(platform::FieldVisitor& v) {
  v("lapsLabel", lapsLabel);
  v("carsLabel", carsLabel);
}

void RaceSetUpButtons::Methods(platform::MethodVisitor& m) {
  m("NextLaps", &RaceSetUpButtons::NextLaps);
  m("FewerLaps", &RaceSetUpButtons::FewerLaps);
  m("MoreLaps", &RaceSetUpButtons::MoreLaps);
  m("NextCars", &RaceSetUpButtons::NextCars);
  m("FewerCars", &RaceSetUpButtons::FewerCars);
  m("MoreCars", &RaceSetUpButtons::MoreCars);
}

void RaceSetUpButtons::Awake() {
  Show();
}

int RaceSetUpButtons::StoredLaps() const {
  return Stored(engine().settings(), Game_Manager::kStoredLapsKey, Game_Manager::kMinStoredLaps,
                Game_Manager::kMaxStoredLaps, kTrackLaps);
}

int RaceSetUpButtons::StoredCars() const {
  return Stored(engine().settings(), Game_Manager::kStoredCarsKey, Game_Manager::kMinStoredCars,
                Game_Manager::kMaxStoredCars, kTrackCars);
}

void RaceSetUpButtons::NextLaps() {
  const int laps = StoredLaps();
  Store(Game_Manager::kStoredLapsKey,
        laps >= Game_Manager::kMaxStoredLaps ? Game_Manager::kMinStoredLaps : laps + 1);
}

void RaceSetUpButtons::FewerLaps() {
  Store(Game_Manager::kStoredLapsKey, std::max(StoredLaps() - 1, Game_Manager::kMinStoredLaps));
}

void RaceSetUpButtons::MoreLaps() {
  Store(Game_Manager::kStoredLapsKey, std::min(StoredLaps() + 1, Game_Manager::kMaxStoredLaps));
}

void RaceSetUpButtons::NextCars() {
  const int cars = StoredCars();
  Store(Game_Manager::kStoredCarsKey,
        cars >= Game_Manager::kMaxStoredCars ? Game_Manager::kMinStoredCars : cars + 1);
}

void RaceSetUpButtons::FewerCars() {
  Store(Game_Manager::kStoredCarsKey, std::max(StoredCars() - 1, Game_Manager::kMinStoredCars));
}

void RaceSetUpButtons::MoreCars() {
  Store(Game_Manager::kStoredCarsKey, std::min(StoredCars() + 1, Game_Manager::kMaxStoredCars));
}

void RaceSetUpButtons::Store(const char* key, int value) {
  engine().settings().SetInt(key, value);
  Show();
}

void RaceSetUpButtons::Show() {
  if (lapsLabel) {
    const int laps = StoredLaps();
    lapsLabel->text = std::to_string(laps) + (laps == 1 ? " LAP" : " LAPS");
  }
  if (carsLabel) carsLabel->text = std::to_string(StoredCars()) + " CARS";
}

}  // namespace pitlane
