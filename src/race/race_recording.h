#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input.h"
#include "platform/random.h"
#include "platform/result.h"

namespace pitlane::platform {
class SettingsStore;
}

namespace pitlane {

// A setting the race read, as it was stored.
struct RecordedSetting {
  enum class Type : std::uint8_t { Int, Float, Text };
  std::string key;
  Type type = Type::Int;
  int intValue = 0;
  float floatValue = 0.0f;
  std::string textValue;
  friend bool operator==(const RecordedSetting&, const RecordedSetting&) = default;
};

// A race as it was played, to play it again exactly: what it started from (the game and its
// content, the set-up, the random numbers and the clock) and every frame after it: how long the
// frame was and all the input it read. The same build of the game given the same start and
// frames plays the same race; checks of the cars' state taken along the way tell when it does
// not (another build, another machine), so a replay is never shown wrongly.
//
// The frames are kept encoded, each as its difference from the one before: a frame in which
// nothing changed is one byte. From the moment the race's result page shows, frames carry no
// input: what is pressed on the result pages never plays again.
struct RaceRecording {
  // The file's first bytes, and the one format this game reads.
  static constexpr std::string_view kMagic = "PITLANE RACE RECORDING\n";
  static constexpr std::uint32_t kFormat = 1;

  std::string game;
  std::uint64_t content = 0;
  std::string track;
  std::string mode;
  int players = 1;
  int difficulty = 1;
  // The race's field and laps as set up (the track's own, the menu's or the command line's).
  int cars = 4;
  int laps = 3;
  // The computer drove the players' cars (the front door's --autopilot), and gave each back
  // to its player once finished (the headless front doors do; the window does not).
  bool autopilot = false;
  bool handBack = false;
  // The run's seed, as the result prints it.
  std::uint64_t seed = 1;
  // The race's time limit (simulated seconds, paused time not counted) when a front door set
  // one; 0 for none.
  double timeLimit = 0.0;
  // The screen size the race's canvases were fitted to (touches are in its pixels); 0 when
  // none was.
  float canvasWidth = 0.0f;
  float canvasHeight = 0.0f;
  std::vector<RecordedSetting> settings;
  platform::Random::State random{};
  // The engine's clock when the race's scene was activated.
  double time = 0.0;
  double fixedTime = 0.0;
  long long frameCount = 0;

  // The frames, encoded (see FrameWriter and FrameReader).
  std::vector<std::uint8_t> frames;
  std::uint32_t frameTotal = 0;
  // Every so many frames, a hash of the race's state after that frame (index from 0).
  struct Check {
    std::uint32_t frame = 0;
    std::uint64_t state = 0;
    friend bool operator==(const Check&, const Check&) = default;
  };
  std::vector<Check> checks;

  std::vector<std::uint8_t> Encode() const;
  // A file that is no recording, one of another format, a truncated or damaged one (a changed
  // byte anywhere) gives an error saying which. `shownName` starts the message.
  static platform::Result<RaceRecording> Decode(std::span<const std::uint8_t> bytes,
                                                const std::string& shownName);
  // Reads a recording through the content-file checks (a regular file, a bounded size).
  static platform::Result<RaceRecording> Load(const std::filesystem::path& file);
  platform::Status Save(const std::filesystem::path& file) const;

  // Puts the recorded settings into a store.
  void ApplySettings(platform::SettingsStore& store) const;
};

// Appends frames to a recording's encoded frames.
class FrameWriter {
 public:
  explicit FrameWriter(RaceRecording& recording) : recording_(&recording) {}
  // `idle`: the frame carries no input at all (everything released).
  void Add(float seconds, const platform::Input::FrameState& state);
  void AddIdle(float seconds);

 private:
  RaceRecording* recording_;
  platform::Input::FrameState previous_;
  float previousSeconds_ = -1.0f;
};

// Reads a recording's frames back in order.
class FrameReader {
 public:
  explicit FrameReader(const RaceRecording& recording) : recording_(&recording) {}
  // The next frame's length and input; false after the last (or at damage, which Decode has
  // already refused).
  bool Next(float& seconds, platform::Input::FrameState& state);
  std::uint32_t framesRead() const { return read_; }
  // The length of the last frame read (0 before any).
  float lastSeconds() const { return seconds_; }

 private:
  const RaceRecording* recording_;
  std::size_t at_ = 0;
  std::uint32_t read_ = 0;
  float seconds_ = 0.0f;
  platform::Input::FrameState state_;
};

// What a recording is played against: the game's version text, and a hash of the content a race
// on `track` is made of (the track's scene, every template and every data asset under
// `contentRoot`).
std::string RecordingGameVersion();
std::uint64_t RaceContentFingerprint(const std::filesystem::path& contentRoot,
                                     std::string_view track);
// Why a recording cannot be played by this game on this content; empty when it can.
std::string RecordingRefusal(const RaceRecording& recording,
                             const std::filesystem::path& contentRoot);

}  // namespace pitlane
