#pragma once

#include "platform/core/component.h"
#include "platform/scene/fields.h"
#include "platform/ui/ui.h"

namespace pitlane {

class CarController;
class RaceView;

// The speed readouts of the race interface: "KMH: " and the car's readout as a whole number,
// for player 1 and, while the second camera is active (split screen), for player 2.
class KMH final : public platform::Component {
  PITLANE_TYPE(KMH)

 public:
  platform::Ref<RaceView> gManager;  // the race's Game_Manager
  platform::Ref<platform::Text> txtP1;
  platform::Ref<platform::Text> txtP2;

  void Fields(platform::FieldVisitor& v) override;
  void Update() override;

 private:
  static void Show(platform::Text& text, const CarController& car);
};

}  // namespace pitlane
