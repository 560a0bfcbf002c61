#pragma once

#include "platform/core/component.h"
#include "platform/scene/fields.h"

namespace pitlane {

// On a car's cabin model: paints the cabin (its MeshRenderer's colour) by who drives the car,
// so two players can tell their cars apart from the computer's and from each other. Decided
// once, before the first frame: a car whose computer driver is on is the computer's; otherwise
// the car's playerNumber picks player 1's or player 2's colour. In a two-player race the
// players' cars also show `marker` (a pointer above the car) in their colour.
class CarPaint final : public platform::Component {
  PITLANE_TYPE(CarPaint)

 public:
  platform::Color player1Color{1.0f, 0.7f, 0.0f, 1.0f};
  platform::Color player2Color{0.12f, 0.78f, 1.0f, 1.0f};
  platform::Color computerColor{1.0f, 1.0f, 1.0f, 1.0f};
  platform::Ref<platform::GameObject> marker;

  void Fields(platform::FieldVisitor& v) override;
  void Start() override;

  // The colour the cabin took; computerColor until Start.
  const platform::Color& paint() const { return paint_; }

 private:
  platform::Color paint_{1.0f};
};

}  // namespace pitlane
