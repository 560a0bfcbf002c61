#include "vehicle/kmh.h"

#include <gtest/gtest.h>

#include "platform/ui/ui.h"
#include "race/game_manager.h"
#include "vehicle/cam_follow.h"
#include "vehicle/drive_world.h"

namespace pitlane {
namespace {

using vehicle_testing::DriveWorld;

// Frames too short for a physics step: the readouts see exactly the velocities set here.
void ShortFrame(DriveWorld& world) {
  world.engine.RunFrame(0.001f);
}

TEST(KMH, ShowsPlayerOneAlwaysAndPlayerTwoOnlyInSplitScreen) {
  DriveWorld world(false);
  CarController* first = world.SpawnCar(vehicle_testing::kCarTemplates[0], {0, 5, 0}, {0, 0, 0}, 1);
  CarController* second =
      world.SpawnCar(vehicle_testing::kCarTemplates[1], {3, 5, 0}, {0, 0, 0}, 2);
  platform::GameObject* manager = world.scene->CreateObject("Game_Manager");
  auto* race = manager->AddComponent<Game_Manager>();
  // Only its car list and player 2's camera are read here: it must not build a race of its own.
  race->enabled = false;
  race->list_Cars = {first, second};
  platform::GameObject* cameraP2 = world.scene->CreateObject("Cam_P2");
  cameraP2->SetActive(false);
  race->cam_P2 = cameraP2->AddComponent<Cam_Follow>();
  platform::GameObject* canvas = world.scene->CreateObject("Canvas_Race");
  auto* readout = canvas->AddComponent<KMH>();
  readout->gManager = race;
  readout->txtP1 = world.scene->CreateObject("txtP1", canvas)->AddComponent<platform::Text>();
  readout->txtP2 = world.scene->CreateObject("txtP2", canvas)->AddComponent<platform::Text>();
  readout->txtP2->text = "--";

  ShortFrame(world);
  first->rb->SetVelocity({0, 0, 3});
  second->rb->SetVelocity({1, 0, 0});
  ShortFrame(world);
  EXPECT_EQ(readout->txtP1->text, "KMH: 132");
  EXPECT_EQ(readout->txtP2->text, "--");

  cameraP2->SetActive(true);
  ShortFrame(world);
  EXPECT_EQ(readout->txtP2->text, "KMH: 44");

  // With the first car gone nothing is updated.
  world.engine.Destroy(&first->gameObject());
  ShortFrame(world);
  second->rb->SetVelocity({2, 0, 0});
  ShortFrame(world);
  EXPECT_EQ(readout->txtP2->text, "KMH: 44");
}

}  // namespace
}  // namespace pitlane
