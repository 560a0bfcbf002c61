#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/game_run.h"
#include "app/race_run.h"
#include "platform/object.h"
#include "platform/result.h"
#include "race/race_recording.h"

namespace pitlane {
class CarTrace;
class RaceRecorder;
}  // namespace pitlane

namespace pitlane::platform {
class SdlInput;
class WindowRenderer;
}  // namespace pitlane::platform

namespace pitlane::app {

class ReplayViewer;

// How the game shows itself.
struct WindowRunOptions {
  int width = 1280;
  int height = 720;
  bool fullscreen = false;
  // False when the size is the default: a plain game then opens at the size and fullscreen
  // choice stored by the options page ("ScreenWidth", "ScreenHeight", "Fullscreen").
  bool sizeGiven = false;
  // With a file: draws RunOptions::frames frames off screen at a fixed frame time (1/60 s unless
  // RunOptions::frameSeconds says otherwise), writes the last one as a PNG and ends.
  std::filesystem::path screenshot;
  // With a count: runs that many frames at a fixed frame time as fast as it can and prints the
  // frame times (median, 99th percentile); off screen when there is no display.
  int benchmarkFrames = 0;
  // Straight into this race instead of RunOptions::scene.
  std::optional<RaceOptions> race;
  bool vsync = true;
  // A window was asked for in so many words (--width, --height, --fullscreen, --no-vsync): with
  // no display that is an error (status 2) rather than a reason to run headless.
  bool windowAsked = false;
  // Pictures: one camera looking down on the whole track at an angle, with no interface, in
  // place of the players' cameras (the menu's track pictures are made this way).
  bool overview = false;
  // Draws through OpenGL ES 3.0 (as the browser's WebGL 2 does) instead of OpenGL 3.3 core.
  bool gles = false;
  // Pictures and benchmarks: through SDL's off-screen driver (EGL) even with a display named,
  // as when that display cannot be opened.
  bool offscreenDriver = false;
};

// How long the window loop waits before its next frame, in seconds, `sinceLastFrame` seconds
// after the last one began. A window on screen runs at the display's refresh rate
// (`refreshHz`; 60 when unknown) even where the swap does not wait for the display; one that is
// hidden, minimised or without the focus runs at kBackgroundFramesPerSecond, so an idle game
// costs little.
inline constexpr double kBackgroundFramesPerSecond = 10.0;
double FrameWait(double refreshHz, bool onScreenAndFocused, double sinceLastFrame);

// The game drawing into a window (or an off-screen picture): one engine with the renderer
// installed, sound when a device opens, and the real keyboard, mouse, touch screen and pads
// unless a timeline drives it. Tests drive it frame by frame.
class WindowedGame {
 public:
  // Sets everything up and loads the scene or the race. The error says why: no window or
  // context (the caller may run on without drawing), or bad input (exit status 2).
  struct OpenError {
    std::string message;
    bool noDrawing = false;
  };
  static std::unique_ptr<WindowedGame> Open(const RunOptions& run, const WindowRunOptions& window,
                                            OpenError& error);
  ~WindowedGame();

  platform::Engine& engine() { return *engine_; }
  platform::WindowRenderer& renderer() { return *renderer_; }
  // The real devices; null when a timeline drives the game or it draws off screen.
  platform::SdlInput* devices() { return devices_; }
  // The race objects when a race was asked for.
  const TrackObjects* track() const { return track_ ? &*track_ : nullptr; }
  // The per-step trace when one was asked for.
  std::unique_ptr<CarTrace>& trace() { return trace_; }

  // One frame `seconds` long: the window's size reaches the canvases, the frame runs (and
  // draws), and, with `present`, the picture is shown.
  void Frame(float seconds, bool present = true);
  // The window was closed, or the system asked the game to quit.
  bool QuitRequested() const;

 private:
  bool overview_ = false;
  WindowedGame() = default;
  void FitCanvases();
  void WatchTouchButtons();

  // Watching a recorded race: what the result page's "Watch replay", the track page's best run
  // or --replay asked for.
  void StartAskedReplay();

  std::unique_ptr<platform::Engine> engine_;
  // Every race is recorded, to watch it again; the replay being watched.
  std::unique_ptr<RaceRecorder> recorder_;
  std::unique_ptr<ReplayViewer> viewer_;
  std::filesystem::path recordFile_;
  bool closeRequested_ = false;
  platform::WindowRenderer* renderer_ = nullptr;
  platform::SdlInput* devices_ = nullptr;
  std::unique_ptr<CarTrace> trace_;
  std::optional<TrackObjects> track_;
  std::optional<RaceOptions> race_;
  bool autopilotEngaged_ = false;
  // The loaded scenes and size the canvases were last fitted to.
  std::vector<platform::Handle> fittedScenes_;
  int fittedWidth_ = 0;
  int fittedHeight_ = 0;
  // The on-screen driving buttons stay hidden until the screen is touched.
  bool touchSeen_ = false;
  platform::Handle touchScene_;
  platform::Ref<platform::GameObject> touchButtons_;
};

// The game in a window until it is closed, a screenshot, or a benchmark (see WindowRunOptions).
// With no display (none named, or none answering) a plain run goes on headless after one line
// saying so, at any log level; a race too, with the computer driving the players' cars unless
// an input timeline does.
int RunWindowed(const RunOptions& run, const WindowRunOptions& window);

}  // namespace pitlane::app
