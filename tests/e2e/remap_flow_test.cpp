// The remapping page, reached from the options, driven by the keyboard, the mouse and SDL's
// virtual pads: every refusal, the gamepad view, the reset, and a rebound key in the next race.

#include <string>

#include <SDL.h>
#include <gtest/gtest.h>

#include "e2e/menu_session.h"
#include "input/check_for_inputs.h"
#include "input/setup_inputs.h"
#include "platform/input_sdl.h"
#include "race/game_manager.h"
#include "vehicle/camera_modes.h"
#include "vehicle/car_controller.h"

namespace pitlane::e2e {
namespace {

using platform::KeyCode;

constexpr int kOptions = 4, kRemap = 5;
const std::string kPage = "Canvas_MainMenu/Page_05_Remap/";

std::string Row(const std::string& action, int player) {
  const std::string j = "J" + std::to_string(player);
  return kPage + "Column_" + j + "/Btn_" + action + "_" + j;
}
std::string Info(int player) {
  const std::string j = "J" + std::to_string(player);
  return kPage + "Column_" + j + "/Txt_Info_" + j;
}

// The hub, then Options, then Controls.
void ToRemapPage(MenuSession& game) {
  game.ToHub();
  game.Tap(KeyCode::DownArrow);
  game.Tap(KeyCode::DownArrow);
  game.Tap(KeyCode::Return);
  ASSERT_EQ(game.Page(), kOptions);
  EXPECT_EQ(game.Focused(), "Btn_Controls");
  game.Tap(KeyCode::Return);
  ASSERT_EQ(game.Page(), kRemap);
  ASSERT_EQ(game.Focused(), "Btn_Left_J1");
}

SetupInputs& Page(MenuSession& game) {
  return *game.At(kPage + "SetupInputs")->GetComponent<SetupInputs>();
}

TEST(RemapFlow, KeyboardRowsTakeANewKeyAndRefuseEveryOtherInputWithItsMessage) {
  MenuSession game;
  ToRemapPage(game);
  EXPECT_EQ(game.TextAt(Row("Left", 1) + "/txt"), "Left arrow");
  EXPECT_EQ(game.TextAt(Row("Left", 2) + "/txt"), "S");
  EXPECT_FALSE(game.At(Row("Pause", 1))->activeSelf());

  game.Tap(KeyCode::Return, 1);
  EXPECT_EQ(game.TextAt(Row("Left", 1) + "/txt"), "press key");
  // While it waits, the arrows do not take the focus away from the row.
  game.Tap(KeyCode::DownArrow);
  EXPECT_EQ(game.Focused(), "Btn_Left_J1");
  EXPECT_EQ(game.settings().GetString("PP_1_Desktop_Left"), "LeftArrow")
      << "a key that is already bound (the down arrow) is refused";
  EXPECT_EQ(game.TextAt(Info(1)), "Key is already used");

  game.Tap(KeyCode::Return, 1);
  game.Tap(KeyCode::A);
  EXPECT_EQ(game.settings().GetString("PP_1_Desktop_Left"), "A");
  EXPECT_EQ(game.TextAt(Row("Left", 1) + "/txt"), "A");

  struct Refusal {
    std::function<void()> input;
    const char* message;
  };
  const Refusal refusals[] = {
      {[&] { game.Tap(KeyCode::A); }, "Key is already used"},
      {[&] { game.Tap(KeyCode::S); }, "Key is already used"},
      {[&] { game.Tap(KeyCode::Escape); }, "Input canceled"},
      {[&] { game.Tap(KeyCode::Joystick1Button3); }, "Joystick button is not allowed"},
      {[&] { game.Click(*game.At(Row("Left", 1))); }, "Mouse button is not allowed"},
  };
  for (const Refusal& refusal : refusals) {
    game.Tap(KeyCode::Return, 1);
    ASSERT_EQ(game.TextAt(Row("Left", 1) + "/txt"), "press key") << refusal.message;
    refusal.input();
    EXPECT_EQ(game.TextAt(Info(1)), refusal.message);
    EXPECT_EQ(game.TextAt(Row("Left", 1) + "/txt"), "A") << refusal.message;
    EXPECT_EQ(game.settings().GetString("PP_1_Desktop_Left"), "A") << refusal.message;
    EXPECT_FALSE(Page(game).b_WaitForInputs) << refusal.message;
    EXPECT_EQ(game.Page(), kRemap) << refusal.message;
  }
  // The message goes after two seconds.
  game.Frame(125);
  EXPECT_EQ(game.TextAt(Info(1)), "");
  // Navigation is back.
  game.Tap(KeyCode::DownArrow);
  EXPECT_EQ(game.Focused(), "Btn_Right_J1");
}

// Return on Controls opens the page with the focus on player 1's first row: that same press
// must not start a remap there, also when the page has been open before.
TEST(RemapFlow, ReopeningTheControlsWithReturnStartsNoRemap) {
  MenuSession game;
  ToRemapPage(game);
  game.Tap(KeyCode::Escape);
  ASSERT_EQ(game.Page(), kOptions);
  game.Tap(KeyCode::Return);
  ASSERT_EQ(game.Page(), kRemap);
  EXPECT_FALSE(Page(game).b_WaitForInputs);
  EXPECT_EQ(game.TextAt(Row("Left", 1) + "/txt"), "Left arrow");
  game.Tap(KeyCode::Q);
  EXPECT_EQ(game.settings().GetString("PP_1_Desktop_Left"), "LeftArrow");
  game.Tap(KeyCode::Escape);
  EXPECT_EQ(game.Page(), kOptions) << "Escape is Back, not a cancelled remap";
  EXPECT_EQ(game.TextAt(Info(1)), "");
}

// The keys the game keeps (pause, the menus' OK, full screen) never become a binding; every
// other key does, X included, shown as the player reads it.
TEST(RemapFlow, KeysTheGameKeepsAreRefusedAndEveryOtherKeyIsTaken) {
  MenuSession game;
  ToRemapPage(game);
  game.Tap(KeyCode::DownArrow);
  game.Tap(KeyCode::DownArrow);
  ASSERT_EQ(game.Focused(), "Btn_Acceleration_J1");
  const std::pair<KeyCode, const char*> kept[] = {{KeyCode::P, "Key is kept for Pause"},
                                                  {KeyCode::F11, "Key is kept for Fullscreen"},
                                                  {KeyCode::Return, "Key is kept for the menus"}};
  for (const auto& [key, message] : kept) {
    game.Tap(KeyCode::Return, 1);
    ASSERT_EQ(game.TextAt(Row("Acceleration", 1) + "/txt"), "press key") << message;
    game.Tap(key);
    EXPECT_EQ(game.TextAt(Info(1)), message);
    EXPECT_EQ(game.settings().GetString("PP_1_Desktop_Acceleration"), "UpArrow") << message;
    EXPECT_EQ(game.TextAt(Row("Acceleration", 1) + "/txt"), "Up arrow") << message;
  }
  const std::pair<KeyCode, const char*> taken[] = {{platform::KeyCodeFromName("X"), "X"},
                                                   {KeyCode::Alpha1, "1"},
                                                   {KeyCode::LeftShift, "Left shift"}};
  for (const auto& [key, shown] : taken) {
    game.Tap(KeyCode::Return, 1);
    game.Tap(key);
    EXPECT_EQ(game.settings().GetString("PP_1_Desktop_Acceleration"), platform::KeyName(key));
    EXPECT_EQ(game.TextAt(Row("Acceleration", 1) + "/txt"), shown);
  }
  // The spare action has no row to show.
  EXPECT_FALSE(game.At(Row("Other", 1))->activeInHierarchy());
  EXPECT_FALSE(game.At(kPage + "Column_J2/Caption_Other")->activeInHierarchy());
}

// Arrows walk each column row by row (past the rows the view hides) and across to the other
// player's row of the same action; the key or stick a row takes leaves the focus on the row.
TEST(RemapFlow, TheFocusWalksTheRowsAndStaysOnTheRowJustBound) {
  MenuSession game;
  ToRemapPage(game);
  const std::string selector1 = "Btn_Choose_Controller_J1";
  game.Tap(KeyCode::UpArrow);
  ASSERT_EQ(game.Focused(), selector1);
  game.Tap(KeyCode::RightArrow);
  EXPECT_EQ(game.Focused(), "Btn_Choose_Controller_J2");
  game.Tap(KeyCode::LeftArrow);
  const char* column[] = {"Btn_Left_J1",    "Btn_Right_J1",  "Btn_Acceleration_J1",
                          "Btn_Break_J1",   "Btn_Respawn_J1", "Btn_Camera_J1",
                          "Btn_LookBack_J1", "Btn_DefaultValue"};
  for (const char* next : column) {
    game.Tap(KeyCode::DownArrow);
    EXPECT_EQ(game.Focused(), next);
  }
  game.Tap(KeyCode::RightArrow);
  EXPECT_EQ(game.Focused(), "Btn_Back");
  game.Tap(KeyCode::UpArrow);
  EXPECT_EQ(game.Focused(), "Btn_LookBack_J2");
  game.Tap(KeyCode::LeftArrow);
  EXPECT_EQ(game.Focused(), "Btn_LookBack_J1");

  // A key held after it was taken (or refused) does not move the focus.
  game.Focus()->SetSelectedGameObject(game.At(Row("Right", 1)));
  for (KeyCode key : {KeyCode::UpArrow, KeyCode::A}) {
    game.Tap(KeyCode::Return, 1);
    game.Queue([key](platform::Input& input) { input.SetKey(key, true); });
    game.Frame(45);
    game.Queue([key](platform::Input& input) { input.SetKey(key, false); });
    game.Frame(2);
    EXPECT_EQ(game.Focused(), "Btn_Right_J1") << platform::KeyName(key);
  }
  EXPECT_EQ(game.settings().GetString("PP_1_Desktop_Right"), "A");

  // The same in the gamepad view with a stick held at full push.
  game.Pads({"Pad 1"});
  game.Press(kPage + "Column_J1/" + selector1);
  game.Focus()->SetSelectedGameObject(game.At(Row("Acceleration", 1)));
  game.Tap(KeyCode::Joystick1Button16);
  ASSERT_EQ(game.TextAt(Row("Acceleration", 1) + "/txt"), "press key");
  game.Axis("Joystick1Axis2", 1.0f, 45);
  game.Axis("Joystick1Axis2", 0.0f, 2);
  EXPECT_EQ(game.settings().GetString("PP_1_Pad_Acceleration"), "Joystick1Axis2");
  EXPECT_EQ(game.Focused(), "Btn_Acceleration_J1");
  // The next A is on that row again, not on a button the stick would have reached.
  game.Tap(KeyCode::Joystick1Button16);
  EXPECT_EQ(game.Page(), kRemap);
  EXPECT_EQ(game.TextAt(Row("Acceleration", 1) + "/txt"), "press key");
  game.Tap(KeyCode::Escape);
  // In the gamepad view Down from the view's rows reaches the menu rows, the d-pad moves too.
  game.Focus()->SetSelectedGameObject(game.At(Row("LookBack", 1)));
  game.Tap(KeyCode::Joystick1Button12);
  EXPECT_EQ(game.Focused(), "Btn_Validate_J1");
  EXPECT_EQ(game.Page(), kRemap);
}

TEST(RemapFlow, WithOnePadOnlyPlayerOneSwitchesAndANewConfirmButtonWorksAtOnce) {
  MenuSession game;
  ToRemapPage(game);
  game.Pads({"Pad 1"});
  const std::string selector1 = kPage + "Column_J1/Btn_Choose_Controller_J1";
  const std::string selector2 = kPage + "Column_J2/Btn_Choose_Controller_J2";
  game.Press(selector2);
  EXPECT_EQ(game.TextAt(selector2 + "/txt"), "Keyboard") << "player 2 has no pad";
  EXPECT_FALSE(game.At(Row("Pause", 2))->activeSelf());
  game.Press(selector1);
  EXPECT_EQ(game.TextAt(selector1 + "/txt"), "Gamepad");
  // Player 1's menu OK becomes X; the pads' confirm takes it at once.
  game.Focus()->SetSelectedGameObject(game.At(Row("Validate", 1)));
  game.Tap(KeyCode::Joystick1Button16);
  ASSERT_EQ(game.TextAt(Row("Validate", 1) + "/txt"), "press key");
  game.Tap(KeyCode::Joystick1Button18);
  EXPECT_EQ(game.settings().GetString("PP_1_Pad_Validate"), "Joystick1Button18");
  const auto* poller = game.At("Check_GamepadInputs")->GetComponent<CheckForInputs>();
  EXPECT_EQ(poller->inputValidateJoystick1, "Joystick1Button18");
  game.Focus()->SetSelectedGameObject(game.At(kPage + "Btn_Back"));
  game.Tap(KeyCode::Joystick1Button16);
  EXPECT_EQ(game.Page(), kRemap) << "the old button no longer confirms";
  game.Tap(KeyCode::Joystick1Button18);
  EXPECT_EQ(game.Page(), kOptions);

  // A rebound menu Back goes back at once, on every page, without a new visit of the menu.
  game.Tap(KeyCode::Return);
  ASSERT_EQ(game.Page(), kRemap);
  game.Press(selector1);
  game.Focus()->SetSelectedGameObject(game.At(Row("Back", 1)));
  game.Tap(KeyCode::Joystick1Button18);
  ASSERT_EQ(game.TextAt(Row("Back", 1) + "/txt"), "press key");
  game.Tap(KeyCode::Joystick1Button3);
  ASSERT_EQ(game.settings().GetString("PP_1_Pad_Back"), "Joystick1Button3");
  game.Focus()->SetSelectedGameObject(game.At(kPage + "Btn_Back"));
  game.Tap(KeyCode::Joystick1Button17);
  EXPECT_EQ(game.Page(), kRemap) << "the old Back no longer goes back";
  game.Tap(KeyCode::Joystick1Button3);
  EXPECT_EQ(game.Page(), kOptions);
  game.Tap(KeyCode::Joystick1Button3);
  EXPECT_EQ(game.Page(), 0);
}

// SDL with two virtual pads; skips where SDL's controllers or virtual pads are missing.
struct VirtualPads {
  bool Attach(int count) {
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) return false;
    for (int i = 0; i < count; ++i) {
      SDL_VirtualJoystickDesc desc{};
      desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
      desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
      desc.naxes = SDL_CONTROLLER_AXIS_MAX;
      desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
      desc.name = "Remap Pad";
      const int device = SDL_JoystickAttachVirtualEx(&desc);
      if (device < 0) return false;
      devices.push_back(device);
      pads.push_back(SDL_JoystickOpen(device));
    }
    return true;
  }
  ~VirtualPads() {
    for (SDL_Joystick* pad : pads) SDL_JoystickClose(pad);
    for (int device : devices) SDL_JoystickDetachVirtual(device);
  }
  void Press(MenuSession& game, int pad, SDL_GameControllerButton button) {
    SDL_JoystickSetVirtualButton(pads[pad], button, SDL_PRESSED);
    game.Frame();
    SDL_JoystickSetVirtualButton(pads[pad], button, SDL_RELEASED);
    game.Frame(3);
  }
  void Push(MenuSession& game, int pad, SDL_GameControllerAxis axis, int value) {
    SDL_JoystickSetVirtualAxis(pads[pad], axis, value);
    game.Frame(2);
    SDL_JoystickSetVirtualAxis(pads[pad], axis, 0);
    game.Frame(3);
  }
  std::vector<int> devices;
  std::vector<SDL_Joystick*> pads;
};

TEST(RemapFlow, GamepadViewTakesPadButtonsAndAxesFromEachPlayersOwnPad) {
  MenuSession game;
  auto sdl = std::make_unique<platform::SdlInput>();
  VirtualPads pads;
  if (!pads.Attach(2)) GTEST_SKIP() << "no SDL virtual pads here: " << SDL_GetError();
  game.UseDevices(std::move(sdl));
  ToRemapPage(game);
  ASSERT_EQ(game.engine->input().ConnectedGamepads().size(), 2u);
  const std::string selector1 = kPage + "Column_J1/Btn_Choose_Controller_J1";
  const std::string selector2 = kPage + "Column_J2/Btn_Choose_Controller_J2";

  // A pad's A on the selector switches player 1 to the gamepad view.
  game.Focus()->SetSelectedGameObject(game.At(selector1));
  pads.Press(game, 0, SDL_CONTROLLER_BUTTON_A);
  EXPECT_EQ(game.TextAt(selector1 + "/txt"), "Gamepad");
  EXPECT_TRUE(game.At(Row("Pause", 1))->activeSelf());
  EXPECT_EQ(game.TextAt(Row("Left", 1) + "/txt"), "Left stick");
  EXPECT_EQ(game.TextAt(Row("Validate", 1) + "/txt"), "Pad A");

  // Left row: a full push of the right stick binds that axis to both directions.
  game.Focus()->SetSelectedGameObject(game.At(Row("Left", 1)));
  pads.Press(game, 0, SDL_CONTROLLER_BUTTON_A);
  EXPECT_EQ(game.TextAt(Row("Left", 1) + "/txt"), "press key");
  pads.Push(game, 0, SDL_CONTROLLER_AXIS_RIGHTX, -32768);
  EXPECT_EQ(game.settings().GetString("PP_1_Pad_Left"), "Joystick1Axis3");
  EXPECT_EQ(game.settings().GetString("PP_1_Pad_Right"), "Joystick1Axis3");
  EXPECT_EQ(game.TextAt(Row("Right", 1) + "/txt"), "Right stick");

  // Respawn row: an axis is refused, a button is taken.
  game.Focus()->SetSelectedGameObject(game.At(Row("Respawn", 1)));
  pads.Press(game, 0, SDL_CONTROLLER_BUTTON_A);
  pads.Push(game, 0, SDL_CONTROLLER_AXIS_RIGHTY, 32767);
  EXPECT_EQ(game.TextAt(Info(1)), "You need to use a Joystick button");
  EXPECT_EQ(game.TextAt(Row("Respawn", 1) + "/txt"), "Pad Y");
  pads.Press(game, 0, SDL_CONTROLLER_BUTTON_A);
  pads.Press(game, 0, SDL_CONTROLLER_BUTTON_X);
  EXPECT_EQ(game.settings().GetString("PP_1_Pad_Respawn"), "Joystick1Button18");

  // Player 2 in the gamepad view: the first pad cannot bind his rows.
  game.Focus()->SetSelectedGameObject(game.At(selector2));
  pads.Press(game, 1, SDL_CONTROLLER_BUTTON_A);
  EXPECT_EQ(game.TextAt(selector2 + "/txt"), "Gamepad");
  game.Focus()->SetSelectedGameObject(game.At(Row("Pause", 2)));
  pads.Press(game, 1, SDL_CONTROLLER_BUTTON_A);
  pads.Press(game, 0, SDL_CONTROLLER_BUTTON_B);
  EXPECT_EQ(game.TextAt(Info(2)), "You need to use Joystick 2");
  EXPECT_EQ(game.TextAt(Row("Pause", 2) + "/txt"), "Pad Start");
  pads.Press(game, 1, SDL_CONTROLLER_BUTTON_A);
  pads.Press(game, 1, SDL_CONTROLLER_BUTTON_BACK);
  EXPECT_EQ(game.settings().GetString("PP_2_Pad_Pause"), "Joystick2Button10");

  // Closing the page while a row waits ends the wait: the page works when it opens again.
  game.Focus()->SetSelectedGameObject(game.At(Row("Break", 1)));
  pads.Press(game, 0, SDL_CONTROLLER_BUTTON_A);
  ASSERT_TRUE(Page(game).b_WaitForInputs);
  game.Click(*game.At(kPage + "Btn_Back"));
  EXPECT_EQ(game.Page(), kOptions);
  EXPECT_FALSE(Page(game).b_WaitForInputs);
  EXPECT_TRUE(game.Focus()->sendNavigationEvents);
  game.Tap(KeyCode::Return);
  ASSERT_EQ(game.Page(), kRemap);
  EXPECT_EQ(game.TextAt(Row("Break", 1) + "/txt"), "Down arrow");

  // The reset writes the defaults back, pressed with a pad.
  game.Focus()->SetSelectedGameObject(game.At(kPage + "Btn_DefaultValue"));
  pads.Press(game, 0, SDL_CONTROLLER_BUTTON_A);
  EXPECT_EQ(game.settings().GetString("PP_1_Pad_Left"), "Joystick1Axis1");
  EXPECT_EQ(game.settings().GetString("PP_1_Pad_Respawn"), "Joystick1Button19");
  EXPECT_EQ(game.settings().GetString("PP_2_Pad_Pause"), "Joystick2Button9");
  EXPECT_EQ(game.settings().GetString("PP_1_Pad_Camera"), "Joystick1Button18");
  EXPECT_EQ(game.settings().GetString("PP_2_Desktop_LookBack"), "Tab");
  EXPECT_EQ(game.TextAt(Row("Left", 1) + "/txt"), "Left arrow");
}

TEST(RemapFlow, AReboundKeyDrivesTheCarInTheNextRace) {
  MenuSession game(/*autopilot=*/false);
  ToRemapPage(game);
  game.Tap(KeyCode::DownArrow);
  game.Tap(KeyCode::DownArrow);
  ASSERT_EQ(game.Focused(), "Btn_Acceleration_J1");
  game.Tap(KeyCode::Return, 1);
  game.Tap(KeyCode::W);
  ASSERT_EQ(game.settings().GetString("PP_1_Desktop_Acceleration"), "W");
  // The camera's row sits under respawn in the keyboard view.
  for (int row = 0; row < 3; ++row) game.Tap(KeyCode::DownArrow);
  ASSERT_EQ(game.Focused(), "Btn_Camera_J1");
  EXPECT_EQ(game.TextAt(Row("Camera", 1) + "/txt"), "Right shift");
  game.Tap(KeyCode::Return, 1);
  game.Tap(KeyCode::V);
  ASSERT_EQ(game.settings().GetString("PP_1_Desktop_Camera"), "V");
  // Back to the hub and into an Arcade race.
  game.Press(kPage + "Btn_Back");
  game.Press("Canvas_MainMenu/Page_04_Options/Btn_Back");
  ASSERT_EQ(game.Page(), 0);
  EXPECT_EQ(game.Focused(), "Btn_Options");
  game.Tap(KeyCode::UpArrow);
  game.Tap(KeyCode::UpArrow);
  game.Tap(KeyCode::Return);
  game.Tap(KeyCode::Return);
  game.Tap(KeyCode::Return);
  game.Tap(KeyCode::Return);
  ASSERT_TRUE(game.RunUntil([&] { return game.SceneName() == "Harbour_Oval"; }, 2.0));
  ASSERT_TRUE(game.RunUntil(
      [&] {
        return Game_Manager::instance && !Game_Manager::instance->list_Cars.empty() &&
               Game_Manager::instance->list_Cars[0] &&
               !Game_Manager::instance->list_Cars[0]->b_CountdownActivate;
      },
      10.0));
  CarController& car = *Game_Manager::instance->list_Cars[0];
  game.Queue([](platform::Input& input) { input.SetKey(KeyCode::W, true); });
  game.Frame(90);
  EXPECT_GT(car._localVelovity(), 1.0f) << "W accelerates";
  game.Queue([](platform::Input& input) { input.SetKey(KeyCode::W, false); });
  game.Frame(60);
  const float coasting = car._localVelovity();
  game.Queue([](platform::Input& input) { input.SetKey(KeyCode::UpArrow, true); });
  game.Frame(60);
  EXPECT_LE(car._localVelovity(), coasting + 0.01f) << "the old key no longer does";

  const auto* views = game.At("Cam_P1")->GetComponent<CameraModes>();
  ASSERT_NE(views, nullptr);
  game.Tap(KeyCode::RightShift);
  EXPECT_EQ(views->view(), CameraModes::View::Follow) << "the old camera key no longer does";
  game.Tap(KeyCode::V);
  EXPECT_EQ(views->view(), CameraModes::View::Chase) << "V is the camera key now";
}

}  // namespace
}  // namespace pitlane::e2e
