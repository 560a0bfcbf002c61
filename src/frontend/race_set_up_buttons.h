#pragma once

#include "platform/component.h"
#include "platform/fields.h"
#include "platform/ui.h"

namespace pitlane {

// The track page's race set-up row: the number of laps (1-9) and the Arcade field (2-8 cars),
// stored as "RaceLaps" and "RaceCars" and raced by the next Arcade race started from the menu
// (Game_Manager reads them). Return on a button takes the next value round, Left and Right step
// down and up; until a player chooses, the buttons show the tracks' own 3 laps and 4 cars and
// the races keep their track's.
class RaceSetUpButtons final : public platform::Component {
  PITLANE_TYPE(RaceSetUpButtons)

 public:
  platform::Ref<platform::Text> lapsLabel;
  platform::Ref<platform::Text> carsLabel;

  void Fields(platform::FieldVisitor& v) override;
  void Methods(platform::MethodVisitor& m) override;
  void Awake() override;

  void NextLaps();
  void FewerLaps();
  void MoreLaps();
  void NextCars();
  void FewerCars();
  void MoreCars();

  // The stored choice within its range; the tracks' own when there is none.
  int StoredLaps() const;
  int StoredCars() const;

 private:
  void Store(const char* key, int value);
  void Show();
};

}  // namespace pitlane
