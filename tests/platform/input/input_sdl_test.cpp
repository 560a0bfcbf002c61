/*
 * Drives the SDL input backend with virtual pads and hand-made events, and checks what arrives in
 * Input as keys, axes and pointer events. Each frame is a BeginFrame followed by a Poll, which
 * moves the waiting SDL events into Input; the state is read after that. Pad tests repeat this
 * until a condition holds, while events pushed straight into the queue need one Poll. SDL's event
 * queue is shared by the whole process, so leftovers of one test can reach the next. Tests skip
 * themselves where SDL cannot provide what they need.
 */
#include "platform/input/input_sdl.h"

#include <functional>
#include <string>

#include <SDL.h>
#include <gtest/gtest.h>

namespace pitlane::platform {
namespace {

// SDL delivers a virtual pad's changes on its next event pump; give it a few frames.
bool PollUntil(SdlInput& backend, Input& input, const std::function<bool()>& done) {
  // The condition is tested after every single frame because states such as GetKeyDown last for
  // one frame only. The loop stops in the frame where it holds, so the caller can check further
  // values of that frame. Frame number and time start at 0 again on each call.
  for (int frame = 0; frame < 20; ++frame) {
    input.BeginFrame();
    backend.Poll(input, frame, frame * 0.02);
    if (done()) return true;
    SDL_Delay(1);
  }
  return false;
}

// A failed ASSERT in a helper leaves only the helper; the calling test is marked as failed but
// runs on.
void Push(SDL_Event event) {
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

TEST(SdlInput, VirtualPadMapsButtonsTriggersSticksAndHotPlug) {
  // The backend is built before the check below, since the test itself never starts SDL.
  SdlInput backend;
  Input input;
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0)
    GTEST_SKIP() << "SDL game controllers cannot start here: " << SDL_GetError();

  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "Test Pad";
  // Gives a device index, or a negative value on failure. The index is needed again to open and to
  // detach the pad.
  const int device = SDL_JoystickAttachVirtualEx(&desc);
  if (device < 0) GTEST_SKIP() << "no virtual joysticks in this SDL: " << SDL_GetError();

  ASSERT_TRUE(PollUntil(backend, input, [&] { return input.ConnectedGamepads().size() == 1; }));
  EXPECT_EQ(input.ConnectedGamepads()[0], "Test Pad");
  // The test's own handle to the pad, used to set its buttons and axes; it is closed again before
  // the pad is detached.
  SDL_Joystick* pad = SDL_JoystickOpen(device);
  ASSERT_NE(pad, nullptr) << SDL_GetError();

  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
  EXPECT_TRUE(
      PollUntil(backend, input, [&] { return input.GetKeyDown(KeyCode::Joystick1Button16); }));
  EXPECT_TRUE(input.GetKey(KeyCode::Joystick1Button16));

  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_START, SDL_PRESSED);
  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_PRESSED);
  EXPECT_TRUE(PollUntil(backend, input, [&] {
    // Waits for both buttons, because the axis checks that follow need the d-pad press to have
    // arrived.
    return input.GetKey(KeyCode::Joystick1Button9) && input.GetKey(KeyCode::Joystick1Button11);
  }));
  EXPECT_EQ(input.GetAxis("Joystick1Axis8"), 1.0f);  // d-pad up reads +1
  // The d-pad is reported as buttons and as a pair of axes; up alone must leave the sideways one
  // at rest.
  EXPECT_EQ(input.GetAxis("Joystick1Axis7"), 0.0f);

  // A fully pressed trigger is exactly 1, and a light touch is not swallowed by a dead zone.
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  // A virtual trigger spans the joystick's whole range, which SDL maps onto 0..32767:
  // -26214 is a tenth of the way in.
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -26214);
  // Both triggers were set before this poll, so once the right one reads above 0 the left one can
  // be checked in the same frame.
  EXPECT_TRUE(PollUntil(backend, input, [&] { return input.GetAxis("Joystick1Axis6") > 0.0f; }));
  EXPECT_EQ(input.GetAxis("Joystick1Axis6"), 1.0f);
  // (-26214 + 32768) / 65535 = 6554 / 65535, which is about 0.1.
  EXPECT_NEAR(input.GetAxis("Joystick1Axis5"), 0.1f, 1e-3f);

  // Sticks: full left is -1 on Axis1 and steers Horizontal; a resting wobble reads 0.
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, -32768);
  // 2000 of 32767 is about 0.06 of the way, small enough to count as rest, so the axis must read
  // exactly 0.
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY, 2000);
  EXPECT_TRUE(PollUntil(backend, input, [&] { return input.GetAxis("Joystick1Axis1") < 0.0f; }));
  // The raw range reaches one step further down than up (-32768 to 32767), yet full left must read
  // exactly -1.
  EXPECT_EQ(input.GetAxis("Joystick1Axis1"), -1.0f);
  EXPECT_EQ(input.GetAxis("Horizontal"), -1.0f);
  EXPECT_EQ(input.GetAxis("Joystick1Axis4"), 0.0f);
  // Pushing the left stick up reads -1 on Axis2 and +1 on Vertical.
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 0);
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, -32768);
  EXPECT_TRUE(PollUntil(backend, input, [&] { return input.GetAxis("Joystick1Axis2") < 0.0f; }));
  EXPECT_EQ(input.GetAxis("Joystick1Axis2"), -1.0f);
  EXPECT_EQ(input.GetAxis("Vertical"), 1.0f);

  // Unplugging releases what the pad held and frees its number.
  SDL_JoystickClose(pad);
  ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0) << SDL_GetError();
  EXPECT_TRUE(PollUntil(backend, input, [&] { return input.ConnectedGamepads().empty(); }));
  // None of these was let go by the test: both buttons, the right trigger and the stick were still
  // held when the pad went, so the zeros come from the unplugging alone.
  EXPECT_FALSE(input.GetKey(KeyCode::Joystick1Button16));
  EXPECT_FALSE(input.GetKey(KeyCode::Joystick1Button9));
  EXPECT_EQ(input.GetAxis("Joystick1Axis6"), 0.0f);
  EXPECT_EQ(input.GetAxis("Vertical"), 0.0f);
}

TEST(SdlInput, KeyboardMouseTouchAndQuitEvents) {
  SdlInput backend;
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0) GTEST_SKIP() << "SDL events cannot start here";
  // Finger positions arrive as fractions of the window, and y has to be turned upside down; both
  // need the size in pixels.
  backend.SetScreenSize(640, 480);
  Input input;
  input.BeginFrame();
  backend.Poll(input, 0, 0.0);  // drain whatever is queued

  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.state = SDL_PRESSED;
  key.key.keysym.sym = SDLK_LEFT;
  key.key.keysym.scancode = SDL_SCANCODE_LEFT;
  // SDL_PushEvent copies the event, so the same struct can be refilled for the next key.
  Push(key);
  key.key.keysym.sym = SDLK_p;
  key.key.keysym.scancode = SDL_SCANCODE_P;
  Push(key);
  key.key.keysym.sym = SDLK_KP_ENTER;
  key.key.keysym.scancode = SDL_SCANCODE_KP_ENTER;
  Push(key);

  SDL_Event click{};
  click.type = SDL_MOUSEBUTTONDOWN;
  click.button.button = SDL_BUTTON_LEFT;
  click.button.state = SDL_PRESSED;
  click.button.x = 10;
  click.button.y = 0;  // top row of the window
  Push(click);
  click.button.button = SDL_BUTTON_RIGHT;
  // Still carries the position of the left click; only the button differs.
  Push(click);

  SDL_Event touch{};
  touch.type = SDL_FINGERDOWN;
  touch.tfinger.fingerId = 77;
  touch.tfinger.x = 0.0f;
  touch.tfinger.y = 1.0f;  // bottom edge
  Push(touch);

  input.BeginFrame();
  backend.Poll(input, 1, 0.02);
  EXPECT_TRUE(input.GetKeyDown(KeyCode::LeftArrow));
  EXPECT_TRUE(input.GetKeyDown(KeyCode::P));
  EXPECT_TRUE(input.GetKeyDown(KeyCode::KeypadEnter));
  EXPECT_EQ(input.GetAxis("Horizontal"), -1.0f);
  EXPECT_EQ(input.GetAxis("Submit"), 1.0f);
  EXPECT_TRUE(input.GetKeyDown(KeyCode::Mouse0));
  EXPECT_TRUE(input.GetKeyDown(KeyCode::Mouse1));
  // Three presses give two pointer events: the left button and the finger. The right button is
  // seen only as the key Mouse1.
  ASSERT_EQ(input.PointerEvents().size(), 2u);
  EXPECT_EQ(input.PointerEvents()[0].pointerId, 0);
  // SDL counts y from the top and Input from the bottom: row 0 of 480 becomes 480 - 1 - 0 = 479.
  EXPECT_EQ(input.PointerEvents()[0].position, Vec2(10.0f, 479.0f));
  // The finger's own id of 77 is not passed on; the mouse has pointer 0 and the first finger gets
  // 1.
  EXPECT_EQ(input.PointerEvents()[1].pointerId, 1);
  EXPECT_EQ(input.PointerEvents()[1].kind, Input::PointerEvent::Kind::Down);
  EXPECT_EQ(input.PointerEvents()[1].position, Vec2(0.0f, 0.0f));
  EXPECT_FALSE(backend.QuitRequested());

  // Held keys repeat in SDL; a repeat is not a new press.
  key.key.repeat = 1;
  // The struct still holds the keypad Enter from above, which was never released.
  Push(key);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Push(quit);
  input.BeginFrame();
  backend.Poll(input, 2, 0.04);
  EXPECT_FALSE(input.GetKeyDown(KeyCode::KeypadEnter));
  EXPECT_TRUE(input.GetKey(KeyCode::KeypadEnter));
  EXPECT_TRUE(backend.QuitRequested());
}

TEST(SdlInput, ALostFocusReleasesKeysMouseAndFingersAndClosingTheWindowQuits) {
  SdlInput backend;
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0) GTEST_SKIP() << "SDL events cannot start here";
  backend.SetScreenSize(640, 480);
  Input input;
  input.BeginFrame();
  backend.Poll(input, 0, 0.0);

  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.state = SDL_PRESSED;
  key.key.keysym.sym = SDLK_UP;
  key.key.keysym.scancode = SDL_SCANCODE_UP;
  Push(key);
  SDL_Event click{};
  click.type = SDL_MOUSEBUTTONDOWN;
  click.button.button = SDL_BUTTON_LEFT;
  click.button.state = SDL_PRESSED;
  Push(click);
  SDL_Event touch{};
  touch.type = SDL_FINGERDOWN;
  touch.tfinger.fingerId = 5;
  Push(touch);
  input.BeginFrame();
  backend.Poll(input, 1, 0.02);
  ASSERT_TRUE(input.GetKey(KeyCode::UpArrow));
  ASSERT_TRUE(input.GetKey(KeyCode::Mouse0));
  EXPECT_FALSE(backend.FocusLost());

  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  Push(focus);
  input.BeginFrame();
  backend.Poll(input, 2, 0.04);
  EXPECT_TRUE(backend.FocusLost());
  // No release event was pushed for the key, the button or the finger; losing the focus has to
  // produce all of them.
  EXPECT_FALSE(input.GetKey(KeyCode::UpArrow));
  // The key is reported as released in this frame, so code waiting for a key-up still gets one.
  EXPECT_TRUE(input.GetKeyUp(KeyCode::UpArrow));
  EXPECT_FALSE(input.GetKey(KeyCode::Mouse0));
  // The mouse and the finger are let go, so a held button on the screen comes up.
  int ups = 0;
  for (const Input::PointerEvent& event : input.PointerEvents())
    if (event.kind == Input::PointerEvent::Kind::Up) ++ups;
  EXPECT_EQ(ups, 2);
  EXPECT_FALSE(backend.QuitRequested()) << "losing the focus keeps the game running";

  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  Push(close);
  input.BeginFrame();
  backend.Poll(input, 3, 0.06);
  // The flag describes the latest Poll only: true in the one that met the focus event, false again
  // here.
  EXPECT_FALSE(backend.FocusLost());
  EXPECT_TRUE(backend.QuitRequested());
}

TEST(SdlInput, ALonePadTakesThePreferredNumberAndASecondOneTheLowestFree) {
  SdlInput backend;
  Input input;
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0)
    GTEST_SKIP() << "SDL game controllers cannot start here: " << SDL_GetError();
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "First Pad";
  const int first = SDL_JoystickAttachVirtualEx(&desc);
  if (first < 0) GTEST_SKIP() << "no virtual joysticks in this SDL: " << SDL_GetError();
  ASSERT_TRUE(PollUntil(backend, input, [&] { return input.ConnectedGamepads().size() == 1; }));
  SDL_Joystick* pad = SDL_JoystickOpen(first);
  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
  ASSERT_TRUE(PollUntil(backend, input, [&] { return input.GetKey(KeyCode::Joystick1Button16); }));

  // Two players, one pad: it moves to number 2, its button let go on number 1.
  backend.SetFirstPadNumber(2);
  // The list is indexed by pad number minus one, so a lone pad on number 2 makes it two long, with
  // an empty name for the free number 1.
  ASSERT_TRUE(PollUntil(backend, input, [&] { return input.ConnectedGamepads().size() == 2; }));
  EXPECT_EQ(input.ConnectedGamepads()[0], "");
  EXPECT_EQ(input.ConnectedGamepads()[1], "First Pad");
  // The A button is still physically down at this point, so number 1 must be released by the move
  // itself.
  EXPECT_FALSE(input.GetKey(KeyCode::Joystick1Button16));
  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, SDL_RELEASED);
  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_B, SDL_PRESSED);
  EXPECT_TRUE(PollUntil(backend, input, [&] { return input.GetKey(KeyCode::Joystick2Button17); }));

  // A second pad plugged in takes the lowest free number, 1.
  desc.name = "Second Pad";
  const int second = SDL_JoystickAttachVirtualEx(&desc);
  ASSERT_GE(second, 0);
  // The size is already 2 and would not show the new pad; the name at number 1 does.
  ASSERT_TRUE(PollUntil(backend, input, [&] { return !input.ConnectedGamepads()[0].empty(); }));
  EXPECT_EQ(input.ConnectedGamepads()[0], "Second Pad");
  EXPECT_EQ(input.ConnectedGamepads()[1], "First Pad");
  SDL_JoystickClose(pad);
  // Device indices close up when a lower one is removed, so the later pad is detached first and
  // the index of the first stays valid.
  SDL_JoystickDetachVirtual(second);
  SDL_JoystickDetachVirtual(first);
  // Lets the backend see both pads go and takes their events off the shared queue; the result is
  // not checked.
  PollUntil(backend, input, [&] { return input.ConnectedGamepads().empty(); });
}

}  // namespace
}  // namespace pitlane::platform
