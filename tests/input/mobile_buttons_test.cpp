/*
 * Checks the path of a touch from the screen to the car: a finger goes down on a button, its
 * MobileButtons component finds the car through the InitMobileInputs group, and a flag on the car
 * is set until the finger lifts. TouchControls builds the car, the group and the canvas, and each
 * test adds the buttons it needs. A button's action flags are set before the first frame, and a
 * frame runs before the first touch so that the components have started.
 */
#include "input/mobile_buttons.h"

#include <gtest/gtest.h>

#include "frontend/ui_harness.h"
#include "input/init_mobile_inputs.h"
#include "vehicle/car_controller.h"

namespace pitlane {
namespace {

using Kind = platform::Input::PointerEvent::Kind;

// Player 1's car (its drive step off: only the button flags matter here) and the touch
// buttons' canvas.
struct TouchControls {
  using GameObject = platform::GameObject;

  TouchControls() {
    GameObject* carObject = world.scene->CreateObject("Car_P1");
    car = carObject->AddComponent<CarController>();
    car->enabled = false;
    world.scene->CreateObject("Canvas")->AddComponent<platform::Canvas>();
    grpInputs = world.scene->CreateObject("Canvas_MobileButtons")->AddComponent<InitMobileInputs>();
    world.MakeEventSystem();
  }
  // Creates a touch button with no action yet; the caller sets one or more of its btn_ flags. The
  // group is handed over here because the button gets its car from it.
  MobileButtons* Button(const std::string& name, platform::Vec2 center) {
    platform::Button* button = world.MakeButton(name, world.engine.Find("Canvas"), center);
    auto* touch = button->gameObject().AddComponent<MobileButtons>();
    touch->grpInputs = grpInputs;
    return touch;
  }
  // The touch is queued first and handled by the frame that follows, so the car's flags can be
  // read as soon as this returns. The finger number ties a release to its press.
  void Press(platform::Vec2 at, int finger = 1) {
    world.Touch(Kind::Down, at, finger);
    world.Frame();
  }
  void Release(platform::Vec2 at, int finger = 1) {
    world.Touch(Kind::Up, at, finger);
    world.Frame();
  }
  // The defaulted comparison lets a test check all four flags at once, so a flag set by mistake
  // fails as well as a missing one.
  struct Flags {
    bool left, right, accelerate, brake;
    friend bool operator==(const Flags&, const Flags&) = default;
  };
  // Respawn is left out because it is a request and not a held state: a release does not clear it.
  Flags CarFlags() const {
    return {car->b_btn_Left, car->b_btn_Right, car->b_btn_Acce, car->b_btn_Break};
  }

  harness::MenuWorld world;
  CarController* car = nullptr;
  InitMobileInputs* grpInputs = nullptr;
};

TEST(MobileButtons, EachFlagDrivesItsCarActionOnPressAndRelease) {
  struct Case {
    const char* what;
    bool left, right, accelerate, brake;
    TouchControls::Flags pressed;
  };
  const Case cases[] = {
      {"left", true, false, false, false, {true, false, false, false}},
      {"right", false, true, false, false, {false, true, false, false}},
      {"accelerate", false, false, true, false, {false, false, true, false}},
      {"brake", false, false, false, true, {false, false, false, true}},
      {"left and accelerate", true, false, true, false, {true, false, true, false}},
  };
  for (const Case& c : cases) {
    TouchControls controls;
    MobileButtons* touch = controls.Button("btn_Touch", {200, 100});
    touch->btn_Left = c.left;
    touch->btn_Right = c.right;
    touch->btn_Accelerate = c.accelerate;
    touch->btn_Break = c.brake;
    controls.grpInputs->F_InitMobileButtons(&controls.car->gameObject());
    controls.world.Frame();
    controls.Press({200, 100});
    EXPECT_EQ(controls.CarFlags(), c.pressed) << c.what;
    controls.Release({200, 100});
    EXPECT_EQ(controls.CarFlags(), (TouchControls::Flags{false, false, false, false})) << c.what;
    EXPECT_FALSE(controls.car->b_RespawnMobile) << c.what;
  }
}

TEST(MobileButtons, RespawnIsRequestedOnPressOnly) {
  TouchControls controls;
  MobileButtons* respawn = controls.Button("btn_Respawn", {1180, 600});
  respawn->btn_Respawn = true;
  controls.grpInputs->F_InitMobileButtons(&controls.car->gameObject());
  controls.world.Frame();
  controls.Press({1180, 600});
  EXPECT_TRUE(controls.car->b_RespawnMobile);
  // The car is disabled and will not take the request itself, so it is cleared by hand. A release
  // that asked again would then show.
  controls.car->b_RespawnMobile = false;  // the drive step took it
  controls.Release({1180, 600});
  EXPECT_FALSE(controls.car->b_RespawnMobile);
  EXPECT_EQ(controls.CarFlags(), (TouchControls::Flags{false, false, false, false}));
}

TEST(MobileButtons, TwoFingersDriveTwoButtonsAtOnce) {
  TouchControls controls;
  MobileButtons* left = controls.Button("btn_Left", {100, 100});
  left->btn_Left = true;
  MobileButtons* gas = controls.Button("btn_Accelerate", {1180, 100});
  gas->btn_Accelerate = true;
  controls.grpInputs->F_InitMobileButtons(&controls.car->gameObject());
  controls.world.Frame();
  // The first finger stays down while the second presses and lifts. Lifting finger 2 must clear
  // left and leave accelerate set.
  controls.Press({1180, 100}, 1);
  controls.Press({100, 100}, 2);
  EXPECT_EQ(controls.CarFlags(), (TouchControls::Flags{true, false, true, false}));
  controls.Release({100, 100}, 2);
  EXPECT_EQ(controls.CarFlags(), (TouchControls::Flags{false, false, true, false}));
}

TEST(MobileButtons, TheCarIsTakenFromTheButtonGroupWhenFirstNeeded) {
  TouchControls controls;
  MobileButtons* gas = controls.Button("btn_Accelerate", {1180, 100});
  gas->btn_Accelerate = true;
  controls.world.Frame();
  // No car registered yet: nothing to drive, nothing breaks.
  controls.Press({1180, 100});
  controls.Release({1180, 100});
  EXPECT_FALSE(gas->carController);

  // Player 1's car registers itself when it reads its bindings.
  controls.car->playerNumber = 1;
  // The car hands itself to the group in this call, with its player number already set to 1. The
  // button picks it up at its next press, not before.
  controls.car->UpdateCarInputs();
  EXPECT_EQ(controls.grpInputs->carController.get(), controls.car);
  controls.Press({1180, 100});
  EXPECT_EQ(gas->carController.get(), controls.car);
  EXPECT_TRUE(controls.car->b_btn_Acce);

  // Once known, the button keeps its car even when the group points elsewhere.
  controls.grpInputs->F_InitMobileButtons(controls.world.scene->CreateObject("NoCar"));
  // An object without a CarController leaves the group with no car, so the release below can reach
  // the old car just through the pointer the button kept.
  EXPECT_FALSE(controls.grpInputs->carController);
  controls.Release({1180, 100});
  EXPECT_FALSE(controls.car->b_btn_Acce);
}

TEST(MobileButtons, AButtonlessTouchObjectIsReported) {
  TouchControls controls;
  // This object has no Button beside the component, and the first frame is enough to have it
  // reported by object and scene name.
  controls.world.scene->CreateObject("btn_Broken")->AddComponent<MobileButtons>();
  controls.world.Frame();
  EXPECT_TRUE(platform::Log::CapturedContains(
      "Zarvo Creator : MobileButtons on \"btn_Broken\" in scene \"Race\" needs a Button"));
}

}  // namespace
}  // namespace pitlane
