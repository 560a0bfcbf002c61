/*
 * Lets the player step through two stored race settings, laps and cars, and shows them as button
 * labels. Each button method reads the current value, computes the next one and hands it to Store,
 * which writes it and redraws both labels through Show. The settings store holds the only copy of
 * the values, so the labels show what it held at the last redraw.
 */
#include "frontend/race_set_up_buttons.h"

#include <algorithm>
#include <string>

#include "platform/engine.h"
#include "platform/settings/settings.h"
#include "vehicle/race_views.h"

namespace pitlane {

namespace {

// A stored choice of the row: its key, its range, and what a track races when nobody has chosen.
struct Choice {
  const char* key;
  int low;
  int high;
  int otherwise;
};
constexpr Choice kLaps{RaceView::kStoredLapsKey, RaceView::kMinStoredLaps,
                       RaceView::kMaxStoredLaps, 3};
constexpr Choice kCars{RaceView::kStoredCarsKey, RaceView::kMinStoredCars,
                       RaceView::kMaxStoredCars, 4};

// A missing key gives the default without writing it, so the store still tells that nobody has
// chosen. A stored value outside the range is pulled to the nearest end: 12 laps reads as 9.
int Stored(const platform::SettingsStore& settings, const Choice& choice) {
  if (!settings.HasKey(choice.key)) return choice.otherwise;
  return std::clamp(settings.GetInt(choice.key), choice.low, choice.high);
}

// The value after `value`, round from the top back to the bottom.
int NextRound(const Choice& choice, int value) {
  return value >= choice.high ? choice.low : value + 1;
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

int RaceSetUpButtons::StoredLaps() const { return Stored(engine().settings(), kLaps); }

int RaceSetUpButtons::StoredCars() const { return Stored(engine().settings(), kCars); }

// With nothing stored, the first press counts from the default: 3 laps becomes 4. At 9 NextLaps
// goes round to 1, whereas MoreLaps stays at 9.
void RaceSetUpButtons::NextLaps() { Store(kLaps.key, NextRound(kLaps, StoredLaps())); }
void RaceSetUpButtons::FewerLaps() { Store(kLaps.key, std::max(StoredLaps() - 1, kLaps.low)); }
void RaceSetUpButtons::MoreLaps() { Store(kLaps.key, std::min(StoredLaps() + 1, kLaps.high)); }
void RaceSetUpButtons::NextCars() { Store(kCars.key, NextRound(kCars, StoredCars())); }
void RaceSetUpButtons::FewerCars() { Store(kCars.key, std::max(StoredCars() - 1, kCars.low)); }
void RaceSetUpButtons::MoreCars() { Store(kCars.key, std::min(StoredCars() + 1, kCars.high)); }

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
