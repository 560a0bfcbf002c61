// Whole races in a real window on a virtual X display (Xvfb): the keyboard through X's own key
// events (the XTest extension, as a key press on a real keyboard arrives), a pad through SDL's
// virtual pad, the game running in real time. Skipped where Xvfb or the XTest library is not
// installed (tools/install-deps --tests installs them).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ai/car_path_follow.h"
#include "ai/track_route.h"
#include "app/window_run.h"
#include "frontend/menu_manager.h"
#include "frontend/screen_modes.h"
#include "platform/input_sdl.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/settings.h"
#include "race/game_manager.h"
#include "race/lap_counter.h"
#include "support/program_run.h"
#include "vehicle/car_controller.h"

namespace pitlane::e2e {
namespace {

namespace fs = std::filesystem;

// An X server of our own on a free display number, for the length of a test.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    const char* candidates[] = {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"};
    for (const char* candidate : candidates)
      if (fs::exists(candidate)) program_ = candidate;
    if (program_.empty()) {
      problem_ = "Xvfb is not installed (tools/install-deps --tests installs it)";
      return;
    }
    for (int number = 90 + ::getpid() % 40; number < 200; ++number) {
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
      const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
      if (fs::exists(socket) || fs::exists(lock)) continue;
      display_ = ":" + std::to_string(number);
      pid_ = ::fork();
      if (pid_ == 0) {
        ::execl(program_.c_str(), program_.c_str(), display_.c_str(), "-screen", "0", "1280x800x24",
                "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
      }
      for (int wait = 0; wait < 100 && !fs::exists(socket); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (fs::exists(socket)) {
        previous_ = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
        ::setenv("DISPLAY", display_.c_str(), 1);
        return;
      }
      Stop();
    }
    problem_ = "Xvfb did not start";
  }
  ~VirtualDisplay() {
    if (previous_.empty())
      ::unsetenv("DISPLAY");
    else
      ::setenv("DISPLAY", previous_.c_str(), 1);
    Stop();
  }
  const std::string& problem() const { return problem_; }

 private:
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  std::string program_;
  std::string display_;
  std::string previous_;
  std::string problem_;
  pid_t pid_ = -1;
};

// Key presses sent to the X server as if typed: XTest, reached at run time so the tests build
// without the X development files.
class XKeyboard {
 public:
  XKeyboard() {
    x11_ = ::dlopen("libX11.so.6", RTLD_NOW);
    xtst_ = ::dlopen("libXtst.so.6", RTLD_NOW);
    if (x11_ == nullptr || xtst_ == nullptr) return;
    open_ = reinterpret_cast<OpenDisplay>(::dlsym(x11_, "XOpenDisplay"));
    close_ = reinterpret_cast<CloseDisplay>(::dlsym(x11_, "XCloseDisplay"));
    keysym_ = reinterpret_cast<StringToKeysym>(::dlsym(x11_, "XStringToKeysym"));
    keycode_ = reinterpret_cast<KeysymToKeycode>(::dlsym(x11_, "XKeysymToKeycode"));
    flush_ = reinterpret_cast<Flush>(::dlsym(x11_, "XFlush"));
    key_ = reinterpret_cast<FakeKey>(::dlsym(xtst_, "XTestFakeKeyEvent"));
    motion_ = reinterpret_cast<FakeMotion>(::dlsym(xtst_, "XTestFakeMotionEvent"));
    if (open_ && close_ && keysym_ && keycode_ && flush_ && key_ && motion_)
      display_ = open_(nullptr);
  }
  ~XKeyboard() {
    if (display_ != nullptr) close_(display_);
    if (xtst_ != nullptr) ::dlclose(xtst_);
    if (x11_ != nullptr) ::dlclose(x11_);
  }
  bool ready() const { return display_ != nullptr; }

  // Presses or releases a key by its X name ("Up", "Left"); only changes are sent.
  void Set(const char* name, bool down) {
    bool& held = held_[name];
    if (held == down) return;
    held = down;
    key_(display_, keycode_(display_, keysym_(name)), down ? 1 : 0, 0);
    flush_(display_);
  }
  void PointerTo(int x, int y) {
    motion_(display_, -1, x, y, 0);
    flush_(display_);
  }
  void ReleaseAll() {
    for (auto& [name, held] : held_)
      if (held) {
        key_(display_, keycode_(display_, keysym_(name.c_str())), 0, 0);
        held = false;
      }
    if (display_ != nullptr) flush_(display_);
  }

 private:
  using OpenDisplay = void* (*)(const char*);
  using CloseDisplay = int (*)(void*);
  using StringToKeysym = unsigned long (*)(const char*);
  using KeysymToKeycode = unsigned char (*)(void*, unsigned long);
  using Flush = int (*)(void*);
  using FakeKey = int (*)(void*, unsigned, int, unsigned long);
  using FakeMotion = int (*)(void*, int, int, int, unsigned long);
  void* x11_ = nullptr;
  void* xtst_ = nullptr;
  void* display_ = nullptr;
  OpenDisplay open_ = nullptr;
  CloseDisplay close_ = nullptr;
  StringToKeysym keysym_ = nullptr;
  KeysymToKeycode keycode_ = nullptr;
  Flush flush_ = nullptr;
  FakeKey key_ = nullptr;
  FakeMotion motion_ = nullptr;
  std::map<std::string, bool> held_;
};

// How far a car must turn to face a point 2 units further along its route, degrees (positive:
// to the right).
float SteeringError(const CarController& car) {
  const CarPathFollow* follower = car.carPathFollow.get();
  const TrackRoute* route = follower != nullptr ? follower->Track.get() : nullptr;
  if (route == nullptr) return 0.0f;
  const platform::Vec3 aim = route->GetRoutePosition(follower->progressDistance + 2.0f);
  const platform::Vec3 at = car.transform().position();
  const platform::Vec3 forward = car.transform().forward();
  const float want = std::atan2(aim.x - at.x, aim.z - at.z);
  const float have = std::atan2(forward.x, forward.z);
  float error = glm::degrees(want - have);
  while (error > 180.0f) error -= 360.0f;
  while (error < -180.0f) error += 360.0f;
  return error;
}

class WindowRace : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Log::SetQuiet(true);
    // No sound card is needed: OpenAL's silent device (its drivers are read once a process).
    ::setenv("ALSOFT_DRIVERS", "null", 1);
    display = std::make_unique<VirtualDisplay>();
    if (!display->problem().empty()) GTEST_SKIP() << display->problem();
    keyboard = std::make_unique<XKeyboard>();
    if (!keyboard->ready()) GTEST_SKIP() << "the X test library (libXtst) is not installed";
  }
  void TearDown() override {
    if (keyboard) keyboard->ReleaseAll();
    game.reset();
    keyboard.reset();
    display.reset();
    platform::Log::SetQuiet(false);
  }

  void Open(int players) {
    app::RunOptions run;
    run.content = fs::path(PITLANE_SOURCE_DIR) / "content";
    run.scratchSettings = true;
    app::WindowRunOptions window;
    window.width = 640;
    window.height = 360;
    window.vsync = false;
    app::RaceOptions race;
    race.track = "Harbour_Oval";
    race.players = players;
    race.cars = 3;
    race.laps = 1;
    window.race = race;
    app::WindowedGame::OpenError error;
    game = app::WindowedGame::Open(run, window, error);
    if (!game && error.noDrawing) {
      GTEST_SKIP() << "no OpenGL on the virtual display: " << error.message;
    }
    ASSERT_NE(game, nullptr) << error.message;
    ASSERT_NE(game->devices(), nullptr);
    // The window sits in the middle of the screen; with no window manager the keyboard goes
    // where the pointer is.
    keyboard->PointerTo(640, 400);
  }

  // The game in a window, the pointer (and so the keyboard) over it; skips without OpenGL.
  void OpenGame(const app::RunOptions& run, const app::WindowRunOptions& window) {
    app::WindowedGame::OpenError error;
    game = app::WindowedGame::Open(run, window, error);
    if (!game && error.noDrawing)
      GTEST_SKIP() << "no OpenGL on the virtual display: " << error.message;
    ASSERT_NE(game, nullptr) << error.message;
    keyboard->PointerTo(640, 400);
  }

  // Runs the race in real time, calling `drive` every frame, until `done` or the time passes;
  // keeps a picture of the frame at `pictureAt` seconds of game time.
  template <class Drive, class Done>
  bool Race(Drive drive, Done done, double seconds, double pictureAt, platform::Picture& picture) {
    const auto start = std::chrono::steady_clock::now();
    auto last = start;
    bool pictured = false;
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() <
           seconds) {
      const auto now = std::chrono::steady_clock::now();
      const float elapsed = std::chrono::duration<float>(now - last).count();
      last = now;
      game->Frame(std::min(elapsed, 0.1f), false);
      if (!pictured && game->engine().time().time >= pictureAt) {
        picture = game->renderer().ReadPicture();
        pictured = true;
      }
      game->renderer().Present();
      drive();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  void KeepPicture(const platform::Picture& picture, const std::string& name) {
    const char* keep = std::getenv("PITLANE_KEEP_PICTURES");
    if (keep == nullptr) return;
    EXPECT_TRUE(platform::WritePng(picture, fs::path(keep) / (name + ".png")).ok());
  }

  bool Finished(std::size_t slot) const {
    const LapCounter& referee = *game->track()->referee;
    return slot < referee.raceFinished.size() && referee.raceFinished[slot];
  }

  CarController* Car(std::size_t slot) const {
    const auto& cars = game->track()->race->list_Cars;
    return slot < cars.size() ? cars[slot].get() : nullptr;
  }

  // Player 1 on the arrow keys: the throttle held, steering whenever the road bends away.
  void DriveWithKeys() {
    CarController* car = Car(0);
    if (car == nullptr) return;
    const float error = SteeringError(*car);
    keyboard->Set("Up", true);
    keyboard->Set("Left", error < -6.0f);
    keyboard->Set("Right", error > 6.0f);
  }

  std::unique_ptr<VirtualDisplay> display;
  std::unique_ptr<XKeyboard> keyboard;
  std::unique_ptr<app::WindowedGame> game;
};

// The game as ./play opens it: the boot page, then the menu, driven by the window's own key
// events from the hub to a race.
TEST_F(WindowRace, TheMenuInAWindowTakesTheKeysFromTheBootPageToARace) {
  app::RunOptions run;
  run.content = fs::path(PITLANE_SOURCE_DIR) / "content";
  run.scratchSettings = true;
  app::WindowRunOptions window;
  window.width = 640;
  window.height = 360;
  window.vsync = false;
  OpenGame(run, window);
  if (IsSkipped() || !game) return;
  const auto scene = [this] {
    const platform::Scene* active = game->engine().activeScene();
    return active ? active->name() : std::string();
  };
  const auto runFor = [this](double seconds, const std::function<bool()>& done) {
    const auto start = std::chrono::steady_clock::now();
    auto last = start;
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() <
           seconds) {
      const auto now = std::chrono::steady_clock::now();
      game->Frame(std::min(std::chrono::duration<float>(now - last).count(), 0.1f), true);
      last = now;
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  };
  ASSERT_TRUE(runFor(10.0, [&] { return scene() == "Menu"; })) << "the boot page never ended";
  runFor(0.5, [] { return false; });
  // Solo, Arcade, Next, Play: the window's own Return key each time.
  for (int press = 0; press < 4 && scene() == "Menu"; ++press) {
    keyboard->Set("Return", true);
    runFor(0.15, [] { return false; });
    keyboard->Set("Return", false);
    runFor(0.4, [] { return false; });
  }
  EXPECT_TRUE(runFor(20.0, [&] { return scene() == "Harbour_Oval"; }))
      << "the menu did not start a race; it shows page "
      << game->engine().Find("Canvas_MainMenu")->GetComponent<Menu_Manager>()->CurrentPage;
}

// Full screen as the options page keeps it, in a real window: a stored full screen opens so
// though no size was stored; F11 goes back to the window and the store follows (the options
// page's toggle reads the same state); and Apply's size goes full screen at that size, a mode of
// its own, not at the desktop's.
TEST_F(WindowRace, FullscreenIsKeptFollowsF11AndAppliesTheChosenSize) {
  const fs::path store =
      fs::temp_directory_path() / ("pitlane_fullscreen_" + std::to_string(::getpid()) + ".db");
  fs::remove(store);
  ASSERT_EQ(
      test_support::Pitlane("settings set Fullscreen 1 --type int --settings " + store.string())
          .status,
      0);
  app::RunOptions run;
  run.content = fs::path(PITLANE_SOURCE_DIR) / "content";
  run.settings = store;
  app::WindowRunOptions window;
  window.vsync = false;
  OpenGame(run, window);
  if (IsSkipped() || !game) return;
  const auto frames = [this](int count) {
    for (int i = 0; i < count; ++i) {
      game->Frame(1.0f / 60.0f, true);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  frames(10);
  EXPECT_TRUE(game->renderer().fullscreen()) << "the stored full screen was not kept";
  EXPECT_TRUE(ScreenModes::Current().fullscreen);

  keyboard->Set("F11", true);
  frames(10);
  keyboard->Set("F11", false);
  frames(10);
  EXPECT_FALSE(game->renderer().fullscreen());
  EXPECT_FALSE(ScreenModes::Current().fullscreen);
  EXPECT_EQ(game->engine().settings().GetInt("Fullscreen"), 0);

  ASSERT_TRUE(ScreenModes::Current().applyMode);
  ScreenModes::Current().applyMode({1024, 768}, true);
  frames(5);
  const Uint32 flags = SDL_GetWindowFlags(SDL_GL_GetCurrentWindow());
  EXPECT_NE(flags & SDL_WINDOW_FULLSCREEN, 0u);
  EXPECT_NE(flags & SDL_WINDOW_FULLSCREEN_DESKTOP, SDL_WINDOW_FULLSCREEN_DESKTOP)
      << "full screen at the desktop's size, not the chosen one";
  game.reset();
  fs::remove(store);
}

TEST_F(WindowRace, AWholeRaceDrivenWithTheWindowsOwnKeyEventsFinishes) {
  Open(1);
  platform::Picture picture;
  bool keysArrived = false;
  const bool finished = Race(
      [&] {
        DriveWithKeys();
        keysArrived = keysArrived || game->engine().input().GetKey(platform::KeyCode::UpArrow);
      },
      [&] { return Finished(0); }, 120.0, 12.0, picture);
  EXPECT_TRUE(keysArrived) << "the X key events never reached the game";
  EXPECT_TRUE(finished) << "player 1 did not finish the lap";
  KeepPicture(picture, "window_race");
}

TEST_F(WindowRace, TwoPlayersOnTheKeyboardAndAPadBothFinish) {
  SDL_InitSubSystem(SDL_INIT_JOYSTICK);
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "Friend's Pad";
  const int device = SDL_JoystickAttachVirtualEx(&desc);
  if (device < 0) GTEST_SKIP() << "no virtual joysticks in this SDL: " << SDL_GetError();
  SDL_Joystick* pad = SDL_JoystickOpen(device);
  ASSERT_NE(pad, nullptr);
  Open(2);
  platform::Picture picture;
  bool padIsPlayer2 = false;
  const bool finished = Race(
      [&] {
        DriveWithKeys();
        const auto& pads = game->engine().input().ConnectedGamepads();
        padIsPlayer2 = padIsPlayer2 || (pads.size() == 2 && pads[0].empty() && !pads[1].empty());
        CarController* two = Car(1);
        if (two == nullptr) return;
        // Player 2 on the pad: the right trigger down, the left stick toward the road.
        const float stick = std::clamp(SteeringError(*two) / 30.0f, -1.0f, 1.0f);
        SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
        SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX,
                                   static_cast<Sint16>(std::lround(stick * 32767.0f)));
      },
      [&] { return Finished(0) && Finished(1); }, 150.0, 12.0, picture);
  EXPECT_TRUE(padIsPlayer2) << "with two players the lone pad should be pad 2";
  EXPECT_TRUE(Finished(0)) << "player 1 (keyboard) did not finish";
  EXPECT_TRUE(Finished(1)) << "player 2 (pad) did not finish";
  EXPECT_TRUE(finished);
  KeepPicture(picture, "window_race_two_players");
  game.reset();
  SDL_JoystickClose(pad);
  SDL_JoystickDetachVirtual(device);
}

}  // namespace
}  // namespace pitlane::e2e
