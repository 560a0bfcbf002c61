#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "platform/input/input.h"

namespace pitlane::platform {

// Input from a timeline file, for tests, demos and headless runs. The file is JSON:
//
//   {"events": [
//     {"t": 0.0, "key": "UpArrow", "down": true},
//     {"t": 1.5, "axis": "Joystick1Axis1", "value": -1.0},
//     {"t": 2.0, "gamepads": ["Pad 1"]},
//     {"frame": 30, "key": "Return", "down": false},
//     {"t": 3.0, "pointer": [120, 80], "down": true, "id": 0},
//     {"t": 3.1, "pointer": [120, 80], "down": false},
//     {"t": 4.0, "tap": "Return"}
//   ]}
//
// Each event is due at game time "t" (seconds, >= 0) or at frame "frame" (>= 0), exactly one
// of the two, and does exactly one thing:
//   "key" + "down"     press (true) or release (false) a key, by its KeyName
//   "tap"              press a key in the frame the event is due and release it in the next
//   "axis" + "value"   set a named axis to a value in -1..1 (it holds until changed)
//   "gamepads"         the names of the connected pads, pad 1 first; [] disconnects all
//   "pointer" [x, y]   pixels, origin bottom-left; optional "down" (true press, false
//                      release, absent move) and "id" (0 = mouse, touches 1 and up; default 0)
// Any other field is an error, so a typo never passes silently.
class ScriptedInput final : public InputBackend {
 public:
  // Tolerance on "t", so that a frame whose time lands a rounding error short of an event's
  // time still applies it.
  static constexpr double kTimeTolerance = 1e-6;

  // Reads and checks a timeline file. Errors are one line naming the file, the place
  // (events[3], or line:column for a syntax error) and the field.
  static Result<std::unique_ptr<ScriptedInput>> Load(const std::filesystem::path& file);
  static Result<std::unique_ptr<ScriptedInput>> Parse(std::string_view jsonText,
                                                      std::string_view fileNameForMessages);

  // Applies every event not yet applied whose t <= time (within kTimeTolerance) or whose
  // frame <= frame, and first releases the keys tapped by the previous Poll. Events of one
  // kind apply in time (or frame) order, ties in file order; time-based and frame-based events
  // that fall due in the same Poll interleave in file order.
  void Poll(Input& input, int frame, double time) override;

  // Every event applied and every tap released.
  bool Finished() const;
  // The latest "t" of the timeline, seconds; 0 when no event is time-based.
  double Duration() const;
  // The latest "frame" of the timeline; -1 when no event is frame-based.
  int LastFrame() const;

  struct Event {
    enum class Action { Key, Tap, Axis, Gamepads, Pointer };
    Action action = Action::Key;
    bool byFrame = false;
    double time = 0.0;
    int frame = 0;
    KeyCode key = KeyCode::None;
    bool down = false;
    Input::AxisId axis = Input::kNoAxis;
    float value = 0.0f;
    std::vector<std::string> gamepads;
    Input::PointerEvent pointer;
  };

  // A checked timeline in file order; Parse builds one.
  explicit ScriptedInput(std::vector<Event> events);

 private:
  void Apply(Input& input, const Event& event);

  std::vector<Event> events_;
  // Indices into events_, stably sorted by time and by frame.
  std::vector<std::size_t> byTime_;
  std::vector<std::size_t> byFrame_;
  std::size_t nextByTime_ = 0;
  std::size_t nextByFrame_ = 0;
  std::vector<KeyCode> tapsToRelease_;
};

}  // namespace pitlane::platform
