#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/math.h"

// The online race's messages and their byte format. Every packet is one message: a type byte,
// then its fields, little-endian, strings and lists with a length in front. Decoding checks the
// size, the type, every length and every range before anything is used, and says why a packet
// was refused; a refused packet is dropped and counted by the caller, never acted on.
namespace pitlane::net {

// Raised whenever the byte format or the meaning of a message changes: games of different
// protocol versions refuse each other at join.
inline constexpr std::uint16_t kProtocolVersion = 1;
inline constexpr int kMaxPlayers = 8;
// The largest field an online race takes (players and computer cars together).
inline constexpr int kMaxCars = 8;
// No message is larger; the transport refuses larger packets before they are reassembled.
inline constexpr std::size_t kMaxPacketBytes = 16384;
inline constexpr std::size_t kMaxNameBytes = 16;
inline constexpr std::size_t kMaxTextBytes = 12000;
inline constexpr std::size_t kMaxContentEntries = 64;
// Inputs a client packet may carry: the newest and the ones before it, so one lost packet
// loses nothing.
inline constexpr std::size_t kMaxInputsPerPacket = 8;

// One step's controls of a car, as the touch buttons and the computer driver give them.
enum ControlBits : std::uint8_t {
  kAccelerate = 1,
  kBrake = 2,
  kLeft = 4,
  kRight = 8,
  kRespawn = 16,
  kAllControls = 31,
};

// Flags of a car in a snapshot.
enum CarFlags : std::uint8_t {
  kInPlay = 1,    // on the road (not taken out by a respawn, not parked after the finish)
  kFinished = 2,  // crossed the line with every lap done
  kComputer = 4,  // a computer driver has it (an empty place, or a player who dropped out)
  kAllCarFlags = 7,
};

// The phase of the race a snapshot belongs to.
enum class RacePhase : std::uint8_t { Grid = 0, Countdown = 1, Racing = 2, Finished = 3 };

// A content file's name and the hash of its bytes.
struct ContentDigest {
  std::string name;
  std::uint64_t hash = 0;
  friend bool operator==(const ContentDigest&, const ContentDigest&) = default;
};

// --- Client to server --------------------------------------------------------------------

// The first message of a client. `token` is 0 for a new player, or the token of a seat the
// client held before it lost the connection.
struct Hello {
  std::uint16_t protocol = kProtocolVersion;
  std::string game;  // the game's version text
  std::string name;
  std::uint64_t token = 0;
  bool autopilot = false;              // the computer driver on the player's own machine steers
  std::vector<ContentDigest> content;  // tracks and cars
  friend bool operator==(const Hello&, const Hello&) = default;
};

// The player's car choice and ready mark in the waiting room.
struct Ready {
  std::uint8_t car = 0;  // index into the car list
  bool ready = false;
  friend bool operator==(const Ready&, const Ready&) = default;
};

// The client has loaded the track and spawned the field.
struct Loaded {
  friend bool operator==(const Loaded&, const Loaded&) = default;
};

// The newest inputs of a client: `controls[i]` is the input of step `newest - (size - 1 - i)`.
struct Inputs {
  std::uint32_t newest = 0;
  std::vector<std::uint8_t> controls;
  friend bool operator==(const Inputs&, const Inputs&) = default;
};

// --- Server to client --------------------------------------------------------------------

struct RaceSettings {
  std::string track;
  std::uint8_t laps = 1;
  std::uint8_t cars = 4;
  std::uint8_t maxPlayers = kMaxPlayers;
  friend bool operator==(const RaceSettings&, const RaceSettings&) = default;
};

struct Welcome {
  std::uint8_t slot = 0;
  std::uint64_t token = 0;
  RaceSettings settings;
  friend bool operator==(const Welcome&, const Welcome&) = default;
};

struct Refuse {
  std::string reason;
  friend bool operator==(const Refuse&, const Refuse&) = default;
};

struct LobbySeat {
  std::uint8_t slot = 0;
  std::string name;
  std::uint8_t car = 0;
  bool ready = false;
  bool connected = true;
  friend bool operator==(const LobbySeat&, const LobbySeat&) = default;
};

struct Lobby {
  RaceSettings settings;
  std::vector<LobbySeat> seats;
  friend bool operator==(const Lobby&, const Lobby&) = default;
};

// Load the track: one entry per car slot.
struct RaceSetup {
  RaceSettings settings;
  std::vector<std::uint8_t> carChoices;  // car list index per slot
  std::vector<std::string> names;        // empty for computer cars
  friend bool operator==(const RaceSetup&, const RaceSetup&) = default;
};

// Step `step` of the countdown's texts has begun (the last one releases the cars).
struct Countdown {
  std::uint8_t step = 0;
  std::uint8_t steps = 4;
  friend bool operator==(const Countdown&, const Countdown&) = default;
};

struct CarState {
  std::uint8_t flags = 0;
  std::uint8_t place = 0;
  std::uint8_t lap = 0;
  platform::Vec3 position{0.0f};
  platform::Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  platform::Vec3 velocity{0.0f};
  platform::Vec3 angularVelocity{0.0f};  // carried for the receiving client's own car only
  friend bool operator==(const CarState&, const CarState&) = default;
};

// The race after server step `tick`. `ackInput` is the newest input of the receiving client
// that step used; `own` its car's slot (its full state, angular velocity included).
struct Snapshot {
  std::uint32_t tick = 0;
  std::uint32_t ackInput = 0;
  float raceClock = 0.0f;
  RacePhase phase = RacePhase::Grid;
  std::uint8_t own = 0xff;
  std::vector<CarState> cars;
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

// The race's result table, exactly as the server prints it: as text and as JSON.
struct Result {
  std::string text;
  std::string json;
  friend bool operator==(const Result&, const Result&) = default;
};

// A line for the players ("Ana left: a computer driver took her car").
struct Notice {
  std::string text;
  friend bool operator==(const Notice&, const Notice&) = default;
};

using Message = std::variant<Hello, Ready, Loaded, Inputs, Welcome, Refuse, Lobby, RaceSetup,
                             Countdown, Snapshot, Result, Notice>;

// Why a packet was refused.
enum class DecodeError : std::uint8_t {
  None,
  Empty,
  TooLarge,
  UnknownType,
  Truncated,  // a field runs past the end
  TrailingBytes,
  OutOfRange,  // a length, count, flag or value outside what the message allows
};
std::string_view DecodeErrorName(DecodeError error);

struct Decoded {
  std::optional<Message> message;
  DecodeError error = DecodeError::None;
};

std::vector<std::uint8_t> Encode(const Message& message);
Decoded Decode(std::span<const std::uint8_t> bytes);

// Position and speed ranges a snapshot can carry; values beyond are clamped at the edge.
inline constexpr float kPositionRange = 327.0f;  // world units from the origin, each axis
inline constexpr float kSpeedRange = 65.0f;      // units/s (and rad/s), each axis

}  // namespace pitlane::net
