#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "net/protocol.h"
#include "platform/core/math.h"
#include "platform/input/input.h"

namespace pitlane {
class CarController;
class Game_Manager;
class LapCounter;
namespace platform {
class Engine;
class SettingsStore;
}  // namespace platform
}  // namespace pitlane

// What the server and its clients do alike to a race: the same field on the same grid, and a
// car's controls as the five button flags that touch buttons and computer drivers write.
namespace pitlane::net {

// Physics steps between two snapshots (0.02 s a step) and between two input packets.
inline constexpr int kSnapshotEverySteps = 3;
inline constexpr int kInputEverySteps = 2;
inline constexpr float kStepSeconds = 0.02f;
// Steps between two countdown texts (one second).
inline constexpr std::uint32_t kCountdownStepTicks = 50;

// Seconds of the wall clock since the first call (a steady clock): silence and reconnection
// are measured in real time, not game time.
double WallSeconds();

// Where the server has each car and where a client draws the others, one CSV row a car
// ("tick,slot,x,y,z"; a client's tick is its estimate of the server step it shows), for the
// benchmark that measures how far the drawn cars are from the server's; off unless the
// environment variable PITLANE_NET_TRACE names a file.
class NetTrace {
 public:
  NetTrace();
  ~NetTrace();
  bool on() const { return file_ != nullptr; }
  void Row(double tick, int slot, const platform::Vec3& position);

 private:
  std::FILE* file_ = nullptr;
};

// The car's button flags as control bits.
std::uint8_t ControlsOf(const CarController& car);
// Writes control bits into the car's button flags (the respawn bit is the caller's).
void ApplyControls(CarController& car, std::uint8_t controls);

// The controls of the player at this screen: player 1's stored keyboard and pad bindings, read
// the way a car reads them (pad axes past their thresholds count as held).
class LocalControls {
 public:
  explicit LocalControls(const platform::SettingsStore& settings);
  std::uint8_t Read(const platform::Input& input) const;

 private:
  platform::KeyCode left_, right_, up_, down_, respawn_, padRespawn_;
  platform::Input::AxisId axisLeft_, axisRight_, axisAccelerator_, axisBreak_;
  bool oneSteeringAxis_ = false;
  bool onePedalAxis_ = false;
};

// The controls of the player at this screen with what the on-screen buttons of their car hold
// added (forward before reverse, left before right, as with keys); a respawn asked on screen
// is sent once.
std::uint8_t WithTouch(std::uint8_t controls, CarController& car);
// Makes the race scene's on-screen driving buttons drive this screen's own car, whichever slot
// it has (offline they drive player 1's).
void DriveTouchButtons(platform::Engine& engine, CarController& car);

// The stored mode of an online race, written before its track loads (the race's components read
// it when they are made). The field's cars are stored only for the spawn (SpawnOnlineField).
void StoreRaceChoices(platform::SettingsStore& settings, const RaceSetup& setup);

// The track's race objects once its scene is loaded and its controller has started; null
// members until then.
struct OnlineTrack {
  Game_Manager* race = nullptr;
  LapCounter* referee = nullptr;
  bool ready() const { return race != nullptr && referee != nullptr; }
};
OnlineTrack FindOnlineTrack(platform::Engine& engine);

// Spawns the field of `setup` (laps and size applied) with the car list built and every car's
// own device bindings cleared: only the button flags drive a car online. The cars are
// computer-driven until the caller hands them over.
void SpawnOnlineField(const OnlineTrack& track, const RaceSetup& setup);

// Gives a car to a computer driver on this machine, or takes it back.
void SetComputerDriver(CarController& car, bool computer);

// The car's state for a snapshot.
CarState StateOf(const CarController& car, int place, int lap, bool finished, bool computer);

// The result table of a finished online race: one line a car (place, player, car, name,
// finish time, best lap), and the same as JSON.
Result MakeResult(const OnlineTrack& track, const RaceSetup& setup);

// Shows the race's result page (the Arcade table, without its restart: an online race is not
// raced again from here) with the focus on the way back to the menu, naming the cars as
// `table` does. `fromServer`: on a client, whose referee did not run the race, the page lists
// the table's places and times.
void ShowOnlineResultPage(const OnlineTrack& track, const Result& table, bool fromServer);

}  // namespace pitlane::net
