#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <SDL.h>

#include "app/game_run.h"
#include "platform/audio.h"
#include "platform/input_sdl.h"
#include "platform/log.h"
#include "platform/scene_manager.h"
#include "platform/ui.h"

namespace pitlane::app {
namespace {

// Canvases lay widgets out in their own units; they need the window size to map pointer
// positions. Re-applied only when the window or the set of loaded scenes changes.
class CanvasSizer {
 public:
  void Apply(platform::Engine& engine, int width, int height) {
    // A scene is known by its first object's handle: handles are never reused, scene addresses
    // may be.
    std::vector<platform::Handle> scenes;
    for (platform::Scene* scene : engine.loadedScenes())
      scenes.push_back(scene->objects().empty() ? platform::Handle{}
                                                : scene->objects().front()->handle());
    if (width == width_ && height == height_ && scenes == scenes_) return;
    width_ = width;
    height_ = height;
    scenes_ = std::move(scenes);
    const platform::Vec2 size(static_cast<float>(width), static_cast<float>(height));
    for (platform::Scene* scene : engine.loadedScenes())
      for (const auto& object : scene->objects())
        if (auto* canvas = object->GetComponent<platform::Canvas>()) canvas->SetScreenSize(size);
  }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<platform::Handle> scenes_;
};

}  // namespace

// The game in a window: real frame times, SDL devices. Drawing arrives with the renderer; until
// then the window shows a plain backdrop while the scene runs.
int RunWindowed(const RunOptions& options) {
  auto made = MakeGameEngine(options);
  if (!made) {
    std::fprintf(stderr, "%s\n", made.error().message.c_str());
    return kExitBadInput;
  }
  platform::Engine& engine = **made;
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    platform::Log::Info("No display: running headless");
    return RunHeadless(options);
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    platform::Log::Warning(std::string("No display (") + SDL_GetError() + "): running headless");
    RunOptions headless = options;
    return RunHeadless(headless);
  }
  SDL_Window* window = SDL_CreateWindow("Pitlane", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        1280, 720, SDL_WINDOW_RESIZABLE);
  if (window == nullptr) {
    platform::Log::Warning(std::string("Cannot open a window: ") + SDL_GetError());
    return RunHeadless(options);
  }
  if (auto sound = platform::CreateOpenAlAudio()) engine.SetAudio(std::move(sound));
  auto devices = std::make_unique<platform::SdlInput>();
  platform::SdlInput* sdl = devices.get();
  if (options.input.empty()) engine.SetInputBackend(std::move(devices));
  if (auto scene = engine.scenes().LoadNow(options.scene); !scene) {
    std::fprintf(stderr, "%s\n", scene.error().message.c_str());
    SDL_DestroyWindow(window);
    return kExitBadInput;
  }
  CanvasSizer canvases;
  auto last = std::chrono::steady_clock::now();
  while (!sdl->QuitRequested()) {
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    sdl->SetScreenSize(width, height);
    canvases.Apply(engine, width, height);
    const auto now = std::chrono::steady_clock::now();
    const float seconds = std::chrono::duration<float>(now - last).count();
    last = now;
    engine.RunFrame(seconds);
    if (SDL_Surface* surface = SDL_GetWindowSurface(window)) {
      SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 18, 22, 30));
      SDL_UpdateWindowSurface(window);
    }
    SDL_Delay(1);
  }
  SDL_DestroyWindow(window);
  return kExitOk;
}

}  // namespace pitlane::app
