#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <SDL.h>

#include "app/game_run.h"
#include "platform/audio.h"
#include "platform/input_sdl.h"
#include "platform/log.h"
#include "platform/scene_manager.h"

namespace pitlane::app {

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
  auto last = std::chrono::steady_clock::now();
  while (!sdl->QuitRequested()) {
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
