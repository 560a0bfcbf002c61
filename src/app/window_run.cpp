#include "app/window_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <thread>

#include <SDL.h>

#include "ai/track_route.h"
#include "app/replay_viewer.h"
#include "frontend/screen_modes.h"
#include "frontend/ui_buttons.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/input_sdl.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/scene_manager.h"
#include "platform/settings.h"
#include "platform/ui.h"
#include "race/race_recorder.h"
#include "race/replay_buttons.h"
#include "vehicle/car_trace.h"

#ifdef __EMSCRIPTEN__
#include "app/web_page.h"
#endif

namespace pitlane::app {
namespace {

constexpr float kFixedFrame = 1.0f / 60.0f;
// The name of the on-screen driving buttons' canvas in race scenes.
constexpr const char* kTouchButtons = "Canvas_MobileButtons";

bool HasDisplay() {
#ifdef __EMSCRIPTEN__
  return true;  // the page's canvas
#else
  return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
#endif
}

// Which display the environment names, for messages.
std::string DisplayName() {
  std::string name;
  for (const char* variable : {"WAYLAND_DISPLAY", "DISPLAY"})
    if (const char* value = std::getenv(variable))
      name += (name.empty() ? "" : ", ") + std::string(variable) + "=" + value;
  return name;
}

// A window goes only to the display the environment names: left to itself SDL would fall back
// to a driver that shows nothing, and the game would run unseen at full speed.
void ChooseWindowSystem() {
#ifdef __EMSCRIPTEN__
  return;  // the browser's own
#endif
  if (std::getenv("SDL_VIDEODRIVER") != nullptr) return;  // the player's own choice
  const bool wayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
  const bool x11 = std::getenv("DISPLAY") != nullptr;
  SDL_SetHint(SDL_HINT_VIDEODRIVER, wayland && x11 ? "wayland,x11" : wayland ? "wayland" : "x11");
}

// Identifies the set of loaded scenes by their first objects' handles: handles are never
// reused, scene addresses may be.
std::vector<platform::Handle> SceneIds(platform::Engine& engine) {
  // An empty scene still adds a default handle, so the list has one entry per loaded scene and a
  // change in number or order shows up in a comparison.
  std::vector<platform::Handle> ids;
  for (platform::Scene* scene : engine.loadedScenes())
    ids.push_back(scene->objects().empty() ? platform::Handle{}
                                           : scene->objects().front()->handle());
  return ids;
}

// Takes its own copy to sort, so the caller's list keeps its order. The position is rounded down
// without interpolation: for 100 values, 0.99 gives 0.99 x 99 = 98.01, so index 98, the second
// largest, and 1.0 gives index 99, the largest.
double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const auto at =
      static_cast<std::size_t>(std::clamp(fraction * static_cast<double>(values.size() - 1), 0.0,
                                          static_cast<double>(values.size() - 1)));
  return values[at];
}

// The options page's resolution list: the display's modes, smallest first, each size once; a
// choice goes fullscreen at once and opens the game at that size from the next start.
void ListScreenModes(platform::WindowRenderer& renderer, const StartScreen& chosen) {
  ScreenModes& modes = ScreenModes::Current();
  modes.supported.clear();
  const int count = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode mode;
    if (SDL_GetDisplayMode(0, i, &mode) != 0) continue;
    const ScreenMode size{mode.w, mode.h};
    if (std::find(modes.supported.begin(), modes.supported.end(), size) == modes.supported.end())
      modes.supported.push_back(size);
  }
  std::sort(modes.supported.begin(), modes.supported.end(),
            [](const ScreenMode& a, const ScreenMode& b) {
              return a.width != b.width ? a.width < b.width : a.height < b.height;
            });
  // The size the options page shows and full screen uses: the one stored by Apply when the
  // display has it, else the desktop's own.
  SDL_DisplayMode desktop{};
  if (SDL_GetDesktopDisplayMode(0, &desktop) == 0)
    modes.current = {desktop.w, desktop.h};
  else
    modes.current = {renderer.width(), renderer.height()};
  if (chosen.storedSize && std::find(modes.supported.begin(), modes.supported.end(), chosen.size) !=
                               modes.supported.end())
    modes.current = chosen.size;
  if (modes.supported.empty()) modes.supported.push_back(modes.current);
  modes.fullscreen = renderer.fullscreen();
  platform::WindowRenderer* window = &renderer;
  modes.applyMode = [window](const ScreenMode& mode, bool fullscreen) {
    window->SetDisplayMode(mode.width, mode.height, fullscreen);
  };
}

}  // namespace

std::unique_ptr<WindowedGame> WindowedGame::Open(const RunOptions& runOptions,
                                                 const WindowRunOptions& window, OpenError& error) {
  RunOptions run = runOptions;
  const bool offscreen = !window.screenshot.empty() ||
                         (window.benchmarkFrames > 0 && (!HasDisplay() || window.offscreenDriver));
  // Races, pictures and benchmarks start from a fresh store unless one is named, so what they
  // show does not depend on this machine's saved choices.
  if (run.settings.empty() && (window.race || offscreen || window.benchmarkFrames > 0))
    run.scratchSettings = true;
  auto made = MakeGameEngine(run);
  if (!made) {
    error = {made.error().message, false};
    return nullptr;
  }
  std::unique_ptr<WindowedGame> game(new WindowedGame());
  game->engine_ = std::move(*made);
  platform::Engine& engine = *game->engine_;

  // With no display, pictures come from SDL's off-screen driver (EGL, no window system).
  if (offscreen && (!HasDisplay() || window.offscreenDriver))
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  else
    ChooseWindowSystem();
  platform::WindowOptions options;
  options.width = window.width;
  options.height = window.height;
  options.fullscreen = window.fullscreen && !offscreen;
  // The options page's stored choice, for a plain game on the player's own store.
  StartScreen chosen{{window.width, window.height}, options.fullscreen, false};
  if (!offscreen && !window.race) {
    chosen = ScreenAtStart(engine.settings(), {window.width, window.height}, window.sizeGiven,
                           options.fullscreen);
    if (chosen.storedSize) {
      options.width = chosen.size.width;
      options.height = chosen.size.height;
    }
    options.fullscreen = chosen.fullscreen;
  }
  options.offscreen = offscreen;
  options.vsync = window.vsync && window.benchmarkFrames == 0;
  options.gles = window.gles;
  auto renderer = platform::CreateWindowRenderer(options, run.content);
  if (!renderer) {
    error = {renderer.error().message, true};
    return nullptr;
  }
  game->renderer_ = renderer->get();
  platform::Log::Info("Drawing: " + game->renderer_->description());
  engine.SetRenderer(std::move(*renderer));
  game->renderer_->Focus();
  if (!offscreen) {
    ListScreenModes(*game->renderer_, chosen);
    // Full screen at the size Apply chose (the window opened at the desktop's).
    ScreenModes& modes = ScreenModes::Current();
    if (chosen.fullscreen && chosen.storedSize) modes.applyMode(modes.current, true);
    modes.fullscreen = game->renderer_->fullscreen();
  }
  // Pictures and benchmarks are silent and listen to no device, so they come out the same on
  // every run.
  if (!offscreen && window.benchmarkFrames == 0) {
    if (auto sound = platform::CreateOpenAlAudio()) engine.SetAudio(std::move(sound));
    if (run.input.empty()) {
      auto devices = std::make_unique<platform::SdlInput>();
      game->devices_ = devices.get();
      engine.SetInputBackend(std::move(devices));
      if (SDL_NumJoysticks() == 0)
        platform::Log::Info(
            "Input: no gamepad connected: keyboard, mouse and touch (a pad plugged in later "
            "works at once)");
    }
  }
  if (!TraceCars(run, engine, game->trace_)) {
    error = {"the trace file cannot be written", false};
    return nullptr;
  }
  game->overview_ = window.overview && offscreen;
  game->recorder_ = std::make_unique<RaceRecorder>(engine, run.seed);
  game->recorder_->SetAutopilot(window.race && window.race->autopilot, false);
  game->recordFile_ = run.record;
  if (!run.replay.empty()) {
    auto recording = RaceRecording::Load(run.replay);
    if (!recording) {
      error = {recording.error().message, false};
      return nullptr;
    }
    auto viewer = ReplayViewer::Open(engine, std::move(*recording), ReplayViewer::Afterwards::Close,
                                     game->recorder_.get());
    if (!viewer) {
      error = {run.replay.filename().string() + ": cannot be played: " + viewer.error().message,
               false};
      return nullptr;
    }
    game->viewer_ = std::move(*viewer);
  } else if (window.race) {
    game->race_ = window.race;
    auto track = SetUpRace(engine, runOptions, *window.race);
    if (!track) {
      error = {track.error().message, false};
      return nullptr;
    }
    game->track_ = *track;
  } else if (auto scene = engine.scenes().LoadNow(run.scene); !scene) {
    error = {scene.error().message, false};
    return nullptr;
  }
  return game;
}

WindowedGame::~WindowedGame() {
  viewer_.reset();
  if (recorder_ && !recordFile_.empty()) {
    recorder_->Finish();
    if (const RaceRecording* recording = recorder_->recording()) {
      if (platform::Status saved = recording->Save(recordFile_); !saved)
        platform::Log::Warning(saved.error().message);
    } else {
      platform::Log::Warning(recordFile_.string() + ": no race was recorded");
    }
  }
  recorder_.reset();
  // Scenes go before the renderer and the devices, while what they use still exists.
  engine_.reset();
  ScreenModes::Reset();
}

namespace {

// A camera above the track that sees the whole route, looking down at 55 degrees; every other
// camera and every canvas is put away.
void LookDownOnTheTrack(platform::Engine& engine) {
  platform::Scene* scene = engine.activeScene();
  if (scene == nullptr) return;
  platform::GameObject* path = engine.Find("Track_Path");
  const auto* route = path ? path->GetComponent<TrackRoute>() : nullptr;
  if (route == nullptr || route->length() <= 0.0f) return;
  platform::GameObject* overview = engine.Find("Overview_Camera");
  if (overview == nullptr) {
    platform::Vec3 low(1e9f), high(-1e9f);
    for (float d = 0.0f; d < route->length(); d += 0.5f) {
      const platform::Vec3 at = route->GetRoutePosition(d);
      low = glm::min(low, at);
      high = glm::max(high, at);
    }
    const platform::Vec3 centre = (low + high) * 0.5f;
    const float reach = std::max(high.x - low.x, high.z - low.z) * 0.5f + 2.5f;
    constexpr float kPitch = 55.0f, kFieldOfView = 40.0f;
    const float distance = reach / std::tan(glm::radians(kFieldOfView * 0.5f)) * 1.05f;
    overview = scene->CreateObject("Overview_Camera");
    const float pitch = glm::radians(kPitch);
    overview->transform().SetPosition(
        centre + platform::Vec3(0.0f, distance * std::sin(pitch), -distance * std::cos(pitch)));
    overview->transform().SetEulerAngles({kPitch, 0.0f, 0.0f});
    auto* camera = overview->AddComponent<platform::Camera>();
    camera->fieldOfView = kFieldOfView;
    camera->farClipPlane = distance * 3.0f;
    camera->depth = 100;
  }
  for (const auto& object : scene->objects()) {
    // Seen from this far, fog would wash the whole track out.
    if (auto* look = object->GetComponent<platform::Environment>()) {
      look->fogStart = 1000.0f;
      look->fogEnd = 2000.0f;
    }
    if (auto* camera = object->GetComponent<platform::Camera>())
      camera->enabled = object.get() == overview;
    if (object->GetComponent<platform::Canvas>() != nullptr && object->activeSelf())
      object->SetActive(false);
  }
}

}  // namespace

void WindowedGame::Frame(float seconds, bool present) {
  platform::Engine& engine = *engine_;
  const int width = renderer_->width();
  const int height = renderer_->height();
  if (devices_ != nullptr) {
    devices_->SetScreenSize(width, height);
    // With two players on one keyboard and one pad, the pad is player 2's.
    devices_->SetFirstPadNumber(engine.settings().GetInt("HowManyPlayers") == 2 ? 2 : 1);
  }
  FitCanvases();
  if (viewer_) {
    // The replay runs its own frames (its race's canvases keep the recorded screen).
    viewer_->FitRaceCanvases();
    if (!viewer_->Frame(seconds)) {
      closeRequested_ = viewer_->closeRequested();
      viewer_.reset();
      fittedScenes_.clear();
    }
    if (present) renderer_->Present();
    return;
  }
  WatchTouchButtons();
  engine.RunFrame(seconds);
  StartAskedReplay();
  if (overview_) LookDownOnTheTrack(engine);
  if (track_ && race_ && !autopilotEngaged_)
    autopilotEngaged_ = EngageAutopilotWhenReady(*track_, *race_);
  if (trace_) trace_->Flush();
  // Through the options page's own way: the toggle shows it and the next start keeps it.
  if (engine.input().GetKeyDown(platform::KeyCode::F11))
    ScreenModes::Current().SetFullscreen(engine.settings(), !renderer_->fullscreen());
  if (present) renderer_->Present();
}

bool WindowedGame::QuitRequested() const {
  return UIButtons::quitRequested || closeRequested_ ||
         (devices_ != nullptr && devices_->QuitRequested());
}

void WindowedGame::StartAskedReplay() {
  if (auto viewer = OpenAskedReplay(*engine_, *recorder_)) {
    viewer_ = std::move(viewer);
    fittedScenes_.clear();
  }
}

void WindowedGame::FitCanvases() {
  platform::Engine& engine = *engine_;
  const int width = renderer_->width();
  const int height = renderer_->height();
  std::vector<platform::Handle> scenes = SceneIds(engine);
  // Walking all objects of all scenes each frame would be wasteful, so this happens only when the
  // size or the set of scenes differs from the last fit. A needless refit, say after a scene's
  // first object is gone, merely sets the same size again.
  if (width == fittedWidth_ && height == fittedHeight_ && scenes == fittedScenes_) return;
  fittedWidth_ = width;
  fittedHeight_ = height;
  fittedScenes_ = std::move(scenes);
  const platform::Vec2 size(static_cast<float>(width), static_cast<float>(height));
  for (platform::Scene* scene : engine.loadedScenes())
    for (const auto& object : scene->objects())
      if (auto* canvas = object->GetComponent<platform::Canvas>()) canvas->SetScreenSize(size);
}

// touchSeen_ is never cleared, so after one touch the buttons stay visible, in later scenes too.
// Pointer ids below 1 do not count as a finger.
void WindowedGame::WatchTouchButtons() {
  platform::Engine& engine = *engine_;
  if (!touchSeen_)
    for (const platform::Input::PointerEvent& event : engine.input().PointerEvents())
      if (event.pointerId >= 1) touchSeen_ = true;
  // Found again whenever the scene changes.
  platform::Scene* active = engine.activeScene();
  const platform::Handle scene = active != nullptr && !active->objects().empty()
                                     ? active->objects().front()->handle()
                                     : platform::Handle{};
  // With no active scene, or an empty one, the handle is the default one that touchScene_ starts
  // with, so nothing is searched for before a scene has objects. The search by name runs once per
  // scene. Adding the missing CanvasGroup here is what lets the code below use the group without a
  // null check.
  if (!(scene == touchScene_)) {
    touchScene_ = scene;
    touchButtons_ = engine.Find(kTouchButtons);
    if (platform::GameObject* buttons = touchButtons_.get())
      if (buttons->GetComponent<platform::CanvasGroup>() == nullptr)
        buttons->AddComponent<platform::CanvasGroup>();
  }
  platform::GameObject* buttons = touchButtons_.get();
  if (buttons == nullptr) return;
  // Until a finger touches the screen the buttons are invisible and let the mouse through.
  auto* group = buttons->GetComponent<platform::CanvasGroup>();
  group->alpha = touchSeen_ ? 1.0f : 0.0f;
  group->blocksRaycasts = touchSeen_;
}

namespace {

int Screenshot(WindowedGame& game, const RunOptions& run, const WindowRunOptions& window) {
  const float seconds = run.frameSeconds.value_or(kFixedFrame);
  const int frames = std::max(run.frames, 1);
  for (int frame = 0; frame < frames; ++frame) {
    // Only the picture taken is drawn: the frames before it run as they would drawn.
    game.engine().SetDrawing(frame + 1 == frames);
    game.Frame(seconds, false);
    if (game.engine().scenes().hadError()) {
      std::fprintf(stderr, "%s\n", game.engine().scenes().lastError().c_str());
      return kExitBadInput;
    }
  }
  const platform::Picture picture = game.renderer().ReadPicture();
  if (platform::Status written = platform::WritePng(picture, window.screenshot); !written) {
    std::fprintf(stderr, "%s\n", written.error().message.c_str());
    return kExitFailure;
  }
  std::printf("%s: %dx%d, frame %d\n", window.screenshot.string().c_str(), picture.width,
              picture.height, std::max(run.frames, 1));
  return kExitOk;
}

int Benchmark(WindowedGame& game, const RunOptions& run, const WindowRunOptions& window) {
  const float seconds = run.frameSeconds.value_or(kFixedFrame);
  std::vector<double> times;
  times.reserve(window.benchmarkFrames);
  // The first frames upload meshes, bake glyphs and start the race; they are timed apart.
  constexpr int kWarmUp = 30;
  platform::RenderStats stats;
  // The warm-up comes on top of the count: 100 benchmark frames run 130, and only the last 100 are
  // timed.
  for (int frame = 0; frame < window.benchmarkFrames + kWarmUp; ++frame) {
    const auto start = std::chrono::steady_clock::now();
    game.Frame(seconds, true);
    // Called before the clock is read again, so the time Finish takes counts as part of the frame.
    game.renderer().Finish();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (frame >= kWarmUp) times.push_back(ms);
    stats = game.renderer().stats();
  }
  // The divisor is at least 1, so an empty list gives a mean of 0 rather than a division by zero.
  const double mean = std::accumulate(times.begin(), times.end(), 0.0) /
                      static_cast<double>(std::max<std::size_t>(times.size(), 1));
  // The rate comes from the median: 4 ms prints as 250 frames a second. The floor of 0.001 ms
  // keeps that division finite.
  std::printf(
      "%d frames at %dx%d on %s\n"
      "frame time: median %.2f ms, 99th percentile %.2f ms, mean %.2f ms, worst %.2f ms "
      "(%.0f frames a second at the median)\n"
      "last frame: %d draws, %d cameras, %d static batches, %d moving parts, %d triangles, "
      "%zu bytes uploaded\n",
      window.benchmarkFrames, game.renderer().width(), game.renderer().height(),
      game.renderer().description().c_str(), Percentile(times, 0.5), Percentile(times, 0.99), mean,
      Percentile(times, 1.0), 1000.0 / std::max(Percentile(times, 0.5), 1e-3), stats.drawCalls,
      stats.cameras, stats.staticBatches, stats.dynamicInstances, stats.triangles,
      stats.uploadedBytes);
  return kExitOk;
}

// The refresh rate of the display the window is on; 0 when unknown.
double RefreshRate(SDL_Window* window) {
  SDL_DisplayMode mode{};
  const int display = window != nullptr ? SDL_GetWindowDisplayIndex(window) : 0;
  if (SDL_GetCurrentDisplayMode(std::max(display, 0), &mode) != 0) return 0.0;
  return mode.refresh_rate;
}

bool OnScreenAndFocused(SDL_Window* window) {
  if (window == nullptr) return true;
  const Uint32 flags = SDL_GetWindowFlags(window);
  return (flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) == 0 &&
         (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
}

// Unused in the browser, whose animation frames drive the game instead.
[[maybe_unused]] int Play(WindowedGame& game) {
  SDL_Window* window = SDL_GL_GetCurrentWindow();
  const double refreshHz = RefreshRate(window);
  auto last = std::chrono::steady_clock::now();
  while (!game.QuitRequested()) {
    const auto now = std::chrono::steady_clock::now();
    const double elapsed = std::chrono::duration<double>(now - last).count();
    // Where the swap waits for the display this is about nothing; where it does not (no vsync,
    // a software renderer), it keeps the loop from drawing frames nobody can see.
    const double wait = FrameWait(refreshHz, OnScreenAndFocused(window), elapsed);
    if (wait > 0.0) {
      std::this_thread::sleep_for(std::chrono::duration<double>(wait));
      continue;
    }
    last = std::chrono::steady_clock::now();
    // A stall longer than the physics can step through slows the game down rather than letting
    // the race clock run ahead of the cars.
    game.Frame(static_cast<float>(
        std::min(elapsed, static_cast<double>(platform::Engine::kLongestSteppedFrame))));
    if (game.engine().scenes().hadError()) {
      std::fprintf(stderr, "%s\n", game.engine().scenes().lastError().c_str());
      return kExitBadInput;
    }
  }
  return kExitOk;
}

}  // namespace

double FrameWait(double refreshHz, bool onScreenAndFocused, double sinceLastFrame) {
  // A refresh rate no display has (0 when unknown, or nonsense) counts as 60.
  const double rate = refreshHz >= 20.0 && refreshHz <= 500.0 ? refreshHz : 60.0;
  // Aim a little short of the refresh, so that a swap that does wait is never made to skip one.
  const double frame = onScreenAndFocused ? 0.95 / rate : 1.0 / kBackgroundFramesPerSecond;
  if (!(sinceLastFrame >= 0.0)) return frame;  // a clock that went backwards: one whole frame
  return std::max(0.0, frame - sinceLastFrame);
}

namespace {

// A game that cannot open its window goes on headless, saying so at any log level (a race hides
// the game's diagnostic lines) and before anything else it prints. Nobody can drive a race
// nobody sees: unless a timeline drives the players' cars, the computer does. `why` begins the
// line, with its separator.
int RunWithoutDisplay(const RunOptions& run, const WindowRunOptions& window,
                      const std::string& why) {
  if (!run.replay.empty()) {
    platform::Log::Warning(why + "the replay runs headless and prints its result");
    return RunReplay(run, RaceOptions{});
  }
  if (!window.race) {
    platform::Log::Warning(why + "running headless");
    return RunHeadless(run);
  }
  RaceOptions race = *window.race;
  if (run.input.empty()) race.autopilot = true;
  platform::Log::Warning(why + (run.input.empty()
                                    ? "the race runs headless, the computer driving every car"
                                    : "the race runs headless, driven by the input timeline"));
  return RunRace(run, race);
}

}  // namespace

int RunWindowed(const RunOptions& run, const WindowRunOptions& window) {
  const bool picture = !window.screenshot.empty() || window.benchmarkFrames > 0;
  if (!picture && !HasDisplay()) {
    if (window.windowAsked) {
      std::fprintf(stderr,
                   "no display could be opened (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                   "add --headless to run without a window\n");
      return kExitBadInput;
    }
    return RunWithoutDisplay(run, window, "no display found: ");
  }
  WindowedGame::OpenError error;
  std::unique_ptr<WindowedGame> game = WindowedGame::Open(run, window, error);
  if (!game && error.noDrawing && picture && std::getenv("SDL_VIDEODRIVER") == nullptr) {
    // A display that nobody serves: a picture needs none, so it is drawn off screen as with no
    // display at all.
    platform::Log::Info("the display (" + DisplayName() + ") cannot be opened (" + error.message +
                        "); drawing off screen");
    SDL_Quit();
    WindowRunOptions offscreen = window;
    offscreen.offscreenDriver = true;
    game = WindowedGame::Open(run, offscreen, error);
  }
  if (!game) {
    if (!error.noDrawing) {
      std::fprintf(stderr, "%s\n", error.message.c_str());
      return kExitBadInput;
    }
    if (picture) {
      std::fprintf(stderr, "cannot draw: %s\n", error.message.c_str());
      return kExitFailure;
    }
    if (window.windowAsked) {
      std::fprintf(stderr,
                   "no display could be opened (%s): %s; add --headless to run without a "
                   "window\n",
                   DisplayName().c_str(), error.message.c_str());
      return kExitBadInput;
    }
    return RunWithoutDisplay(
        run, window, "no display could be opened (" + DisplayName() + "): " + error.message + "; ");
  }
  int status = kExitOk;
  if (!window.screenshot.empty())
    status = Screenshot(*game, run, window);
  else if (window.benchmarkFrames > 0)
    status = Benchmark(*game, run, window);
#ifdef __EMSCRIPTEN__
  else
    RunInPage(std::move(game));  // the page's animation frames drive the game from here on
#else
  else
    status = Play(*game);
#endif
  if (game != nullptr) status = FinishRun(status, game->engine(), game->trace());
  game.reset();
  SDL_Quit();
  return status;
}

}  // namespace pitlane::app
