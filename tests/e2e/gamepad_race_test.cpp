// A race driven with a pad through SDL's game-controller layer: a virtual pad, no hardware.
#include <SDL.h>
#include <gtest/gtest.h>

#include "e2e/game_session.h"
#include "platform/core/scene.h"
#include "platform/input/input_sdl.h"
#include "platform/ui/ui.h"

namespace pitlane::e2e {
namespace {

float ForwardSpeed(const CarController& car) {
  return car._localVelovity();
}

TEST(GamepadRace, TheRightTriggerDrivesTheLeftStickSteersAndStartOpensThePausePage) {
  GameSession game;
  auto devices = std::make_unique<platform::SdlInput>();
  // The pad can only be attached once SDL's controller layer is up, so this check stands between
  // making the backend and attaching.
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0)
    GTEST_SKIP() << "SDL game controllers cannot start here: " << SDL_GetError();
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  // Sizing the pad by the controller enums makes the SDL_CONTROLLER_* values used below valid axis
  // and button indices on it.
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "Race Pad";
  const int device = SDL_JoystickAttachVirtualEx(&desc);
  if (device < 0) GTEST_SKIP() << "no virtual joysticks in this SDL: " << SDL_GetError();
  // Attaching yields only a device index; the calls that set axes and buttons need this opened
  // handle.
  SDL_Joystick* pad = SDL_JoystickOpen(device);
  ASSERT_NE(pad, nullptr) << SDL_GetError();
  game.engine->SetInputBackend(std::move(devices));

  app::RaceOptions race;
  race.track = "Harbour_Oval";
  race.cars = 1;
  ASSERT_TRUE(game.StartRace(race));
  // Car(0) is null until the race has listed a car in that slot, so it is dereferenced only after
  // this wait.
  ASSERT_TRUE(game.RunUntil([&] { return game.Car(0) != nullptr; }, 1.0));
  CarController& car = *game.Car(0);
  ASSERT_TRUE(game.RunUntil([&] { return !car.b_CountdownActivate; }, 10.0))
      << "the countdown ends";
  EXPECT_EQ(game.engine->input().ConnectedGamepads().size(), 1u);

  // The right trigger, fully pressed, takes the car up the straight.
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  // A condition that is never true makes RunUntil play the full two seconds; its false result is
  // expected.
  game.RunUntil([] { return false; }, 2.0);
  EXPECT_GT(ForwardSpeed(car), 1.5f);

  // The left stick held left turns it left (its heading falls).
  const float before = Heading(car);
  // The trigger stays pressed, so the car is still driven while it steers.
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, -32768);
  game.RunUntil([] { return false; }, 0.6);
  float turned = Heading(car) - before;
  // Brings the difference into -180 to 180 across the 0/360 seam: from 5 to 350 degrees gives 345,
  // which becomes -15, a left turn.
  if (turned > 180.0f) turned -= 360.0f;
  if (turned < -180.0f) turned += 360.0f;
  EXPECT_LT(turned, -10.0f);
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 0);
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);

  // Start opens the pause page.
  platform::GameObject* pausePage = game.engine->Find("Canvas_MainMenu");
  ASSERT_NE(pausePage, nullptr);
  platform::GameObject* page = pausePage->transform().Find("Page_00_Pause");
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->activeInHierarchy());
  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_START, SDL_PRESSED);
  // The button is released only after this wait, so frames run while it is down.
  EXPECT_TRUE(game.RunUntil([&] { return page->activeInHierarchy(); }, 0.5));
  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_START, SDL_RELEASED);
  SDL_JoystickClose(pad);
  SDL_JoystickDetachVirtual(device);
}

}  // namespace
}  // namespace pitlane::e2e
