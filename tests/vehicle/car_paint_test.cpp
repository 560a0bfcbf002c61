// Cabins painted by who drives: the players' colours, the computer's, and the pointer over the
// players' cars in a two-player race.
#include "vehicle/car_paint.h"

#include <gtest/gtest.h>

#include "platform/render/render.h"
#include "platform/settings/settings.h"
#include "vehicle/drive_world.h"

namespace pitlane {
namespace {

using vehicle_testing::DriveWorld;

// What one painted car shows after its first frame: the colour on the cabin's renderer and whether
// the marker object is active.
struct Painted {
  platform::Color cabin;
  bool marker;
};

// Spawns a Car_02 in a world of its own, runs one frame and reads the result from the scene
// objects. The player count and the driver are set before that frame, because CarAI's enabled flag
// is read before the car's first frame.
Painted Paint(int playerNumber, bool computer, int players) {
  DriveWorld world;
  world.engine.settings().SetInt("HowManyPlayers", players);
  CarController* car = world.SpawnCar("cars/Car_02", {0.0f, 0.16f, 0.0f}, {}, playerNumber);
  if (computer) DriveWorld::MakeComputerCar(*car);
  world.Step();
  platform::GameObject* cabin = car->transform().Find("Grp_BodyPlusBlobShadow/Body/Model_Cabin");
  EXPECT_NE(cabin, nullptr);
  const auto* paint = cabin->GetComponent<CarPaint>();
  const auto* renderer = cabin->GetComponent<platform::MeshRenderer>();
  // The mesh must carry the very colour CarPaint reports, so the returned value stands for both.
  EXPECT_EQ(renderer->color, paint->paint());
  platform::GameObject* marker = car->transform().Find("PlayerMarker");
  EXPECT_NE(marker, nullptr);
  return {renderer->color, marker->activeSelf()};
}

TEST(CarPaint, PlayersAndTheComputerEachHaveTheirColour) {
  const CarPaint defaults;
  struct Case {
    int playerNumber;
    bool computer;
    int players;
    platform::Color cabin;
    bool marker;
  };
  const platform::Color computerRoof(1.0f);  // Car_02's authored computer colour
  // The driver decides before the number does: player 2 driven by the computer gets the roof
  // colour, not player2Color. The marker needs both a human driver and two players, so player 1
  // alone has none and computer car 3 in a two-player race has none either.
  for (const Case& c :
       {Case{1, false, 1, defaults.player1Color, false},
        Case{1, false, 2, defaults.player1Color, true},
        Case{2, false, 2, defaults.player2Color, true}, Case{2, true, 1, computerRoof, false},
        Case{3, true, 2, computerRoof, false}}) {
    SCOPED_TRACE(testing::Message() << "player " << c.playerNumber << ", computer " << c.computer
                                    << ", " << c.players << " players");
    const Painted painted = Paint(c.playerNumber, c.computer, c.players);
    EXPECT_EQ(painted.cabin, c.cabin);
    EXPECT_EQ(painted.marker, c.marker);
  }
}

}  // namespace
}  // namespace pitlane
