#pragma once

#include <functional>

namespace pitlane::platform {

class AudioSystem;
class Component;
class Engine;
class Input;
class PhysicsBackend;
class RoutineScheduler;
struct Time;

// What the frame loop hands every scene it runs, and through the scene each object and
// component: the clock, the input state, the routine scheduler, the sound output, the physics
// back-end, and the way onto the loop's lists. The engine's ground floor takes these instead of
// the whole engine. The engine fills them and keeps them current: a sound system or physics
// world put in later is seen at once. `engine` is only carried, for game code.
struct Services {
  Engine* engine = nullptr;
  Time* time = nullptr;
  Input* input = nullptr;
  RoutineScheduler* routines = nullptr;
  AudioSystem* audio = nullptr;
  PhysicsBackend* physics = nullptr;  // nullptr when none is installed
  // Puts a component on the frame loop's lists for the hooks it overrides.
  std::function<void(Component&)> registerComponent;
};

}  // namespace pitlane::platform
