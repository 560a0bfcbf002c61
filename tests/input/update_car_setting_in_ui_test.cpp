/*
 * Checks that leaving the inputs menu makes the cars in play take over changed bindings. Default
 * bindings are stored, cars are built and one frame is run; then the settings change and
 * updateAllCarInputsWhenExitInputMenu is called, after which each car's fields show whether it was
 * reached.
 */
#include "input/update_car_setting_in_ui.h"

#include <gtest/gtest.h>

#include "frontend/ui_harness.h"
#include "input/default_inputs.h"
#include "platform/settings/settings.h"
#include "vehicle/car_controller.h"

namespace pitlane {
namespace {

using platform::KeyCode;

TEST(UpdateCarSettingInUI, EveryActiveTaggedCarRereadsItsBindings) {
  harness::MenuWorld world;
  platform::SettingsStore& settings = world.engine.settings();
  InputsNoData(settings);
  auto makeCar = [&world](const std::string& name, int player, const char* tag) {
    platform::GameObject* object = world.scene->CreateObject(name);
    object->SetTag(tag);
    auto* car = object->AddComponent<CarController>();
    car->enabled = false;  // no drive step, only bindings
    car->playerNumber = player;
    return car;
  };
  CarController* player1 = makeCar("Car_P1", 1, "Car");
  CarController* player2 = makeCar("Car_P2", 2, "Car");
  // This car and the parked one belong to player 1 too, so a Left that is still LeftArrow at the
  // end, not A, shows that the tag or the inactive object kept them out.
  CarController* untagged = makeCar("Showroom", 1, "Untagged");
  CarController* parked = makeCar("Parked", 1, "Car");
  parked->gameObject().SetActive(false);
  world.scene->CreateObject("Prop")->SetTag("Car");  // a "Car" without a controller
  auto* menu = world.scene->CreateObject("InputsMenu")->AddComponent<UpdateCarSettingInUI>();
  world.Frame();

  settings.SetString("PP_1_Desktop_Left", "A");
  settings.SetString("PP_2_Desktop_Left", "J");
  settings.SetString("PP_2_Pad_Respawn", "Joystick2Button3");
  menu->updateAllCarInputsWhenExitInputMenu();
  EXPECT_EQ(player1->key_Left, KeyCode::A);
  EXPECT_EQ(player2->key_Left, KeyCode::J);
  EXPECT_EQ(player2->Respawn, "Joystick2Button3");
  EXPECT_EQ(untagged->key_Left, KeyCode::LeftArrow);
  EXPECT_EQ(parked->key_Left, KeyCode::LeftArrow);
}

}  // namespace
}  // namespace pitlane
