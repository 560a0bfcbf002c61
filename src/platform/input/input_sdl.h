#pragma once

#include <memory>

#include "platform/input/input.h"

namespace pitlane::platform {

// Input from real devices through SDL: keyboard, mouse, touch and game controllers with
// hot-plug. Pads get numbers 1..4 in connection order and keep them while connected; a fifth
// pad is ignored. Buttons and axes follow the standard mapping documented in input.h.
//
// Poll drains SDL's event queue. Other engine code that needs SDL events (window size,
// focus) should register an SDL event watch instead of polling the queue itself.
class SdlInput final : public InputBackend {
 public:
  // Starts SDL's events and game-controller subsystems if they are not running yet (and stops
  // them again on destruction), and opens the controllers already connected. Lets controller
  // events through while no window has focus: an off-screen window never gets focus, and SDL
  // would otherwise drop them.
  SdlInput();
  ~SdlInput() override;
  SdlInput(const SdlInput&) = delete;
  SdlInput& operator=(const SdlInput&) = delete;

  void Poll(Input& input, int frame, double time) override;

  // True once the player or the system asked to quit (window closed, SIGINT).
  bool QuitRequested() const;

  // Screen size in pixels, for flipping pointer positions to a bottom-left origin when an
  // event carries no window (or its window is gone). An event's own window wins when known.
  void SetScreenSize(int width, int height);

  // The number (1..4) a newly connected pad takes when it is free; otherwise pads take the
  // lowest free number. 1 by default. A two-player game where player 1 has
  // the keyboard sets 2, so a friend's pad drives player 2; a lone pad already connected moves
  // to that number at once (its buttons and axes read released on the old one).
  void SetFirstPadNumber(int pad);

  // Whether the window lost the input focus during the last poll. Every key, mouse button and
  // finger then reads released; pads keep working and the game keeps running.
  bool FocusLost() const;

 private:
  struct Devices;
  std::unique_ptr<Devices> devices_;
};

}  // namespace pitlane::platform
