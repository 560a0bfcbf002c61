/*
 * Finds who drives from the CarController above it and the CarAI beside that, then colours the
 * mesh and the marker in a single pass at start, so a later change of driver leaves the paint as
 * it is.
 */
#include "vehicle/car_paint.h"

#include "ai/car_ai.h"
#include "platform/engine.h"
#include "platform/render/render.h"
#include "platform/settings/settings.h"
#include "vehicle/car_controller.h"

namespace pitlane {

void CarPaint::Fields(platform::FieldVisitor& v) {
  v("player1Color", player1Color);
  v("player2Color", player2Color);
  v("computerColor", computerColor);
  v("marker", marker);
}

void CarPaint::Start() {
  const CarController* car = gameObject().GetComponentInParent<CarController>();
  const CarAI* driver = car != nullptr ? car->GetComponent<CarAI>() : nullptr;
  // A cabin with no car above it counts as the computer's, and its marker stays hidden.
  const bool computer = car == nullptr || (driver != nullptr && driver->enabled);
  const int player = computer ? 0 : car->playerNumber;
  // Player numbers other than 1 and 2 take computerColor too.
  paint_ = player == 1 ? player1Color : player == 2 ? player2Color : computerColor;
  if (auto* renderer = GetComponent<platform::MeshRenderer>()) renderer->color = paint_;
  const bool twoPlayers = engine().settings().GetInt("HowManyPlayers") == 2;
  if (platform::GameObject* pointer = marker.get()) {
    pointer->SetActive(player != 0 && twoPlayers);
    if (auto* renderer = pointer->GetComponent<platform::MeshRenderer>()) renderer->color = paint_;
  }
}

}  // namespace pitlane
