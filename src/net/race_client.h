#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/protocol.h"
#include "net/race_link.h"
#include "net/transport.h"
#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/ui/ui.h"

namespace pitlane::net {

// A player's game in an online race. It sends the player's controls every other step and drives
// its own car with them at once (prediction), pulling the car toward the server's state as each
// snapshot confirms or corrects it; the other cars are drawn where the server has them now,
// carried forward from their last snapshot by their velocity, with every correction blended in
// instead of snapped. Lives on an object kept across scene loads.
class RaceClient final : public platform::Component {
  PITLANE_TYPE(RaceClient)

 public:
  enum class Phase { Connecting, Lobby, Loading, Racing, Finished, Failed };

  struct Options {
    std::string host;
    std::uint16_t port = 0;
    std::string name;
    bool autopilot = false;
    std::vector<ContentDigest> content;
    // The car this player asks for; the waiting room can change it.
    std::uint8_t car = 0;
    bool readyAtOnce = false;
    // A game in a window: the result page is shown at the end, a lost race goes back to the
    // online page with its message, and the session goes when the player leaves the track.
    bool inWindow = false;
  };

  static RaceClient* Open(platform::Engine& engine, Options options, std::string& error);

  void Update() override;
  void FixedUpdate() override;

  Phase phase() const { return phase_; }
  // Why the game ended early (refused, the server went away).
  const std::string& failure() const { return failure_; }
  bool refused() const { return refused_; }
  const Lobby& lobby() const { return lobby_; }
  int slot() const { return slot_; }
  const Result& result() const { return result_; }
  void SetChoice(std::uint8_t car, bool ready);
  CarController* ownCar() const;
  // The server step this screen shows, estimated from the snapshots and the round trip.
  double serverTick() const;
  // Lines from the server since the last call.
  std::vector<std::string> TakeNotices();
  PeerStats traffic() const;
  // Seconds from the first connection attempt to the waiting room.
  double joinSeconds() const { return joinSeconds_; }

  // Where each car is drawn this frame (slot order), for traces.
  struct DrawnCar {
    bool present = false;
    platform::Vec3 position{0.0f};
  };
  const std::vector<DrawnCar>& drawn() const { return drawn_; }

 private:
  struct Remote {
    bool known = false;
    std::uint32_t tick = 0;
    CarState state;
    platform::Quat previousRotation{1.0f, 0.0f, 0.0f, 0.0f};
    std::uint32_t previousTick = 0;
    platform::Vec3 yawRate{0.0f};
    platform::Vec3 offset{0.0f};  // drawn minus predicted, decaying
    platform::Vec3 lastTarget{0.0f};
    bool drawnOnce = false;
  };
  struct History {
    std::uint32_t step = 0;
    platform::Vec3 position{0.0f};
    platform::Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    platform::Vec3 velocity{0.0f};
    platform::Vec3 angularVelocity{0.0f};
  };

  void Service();
  void OnMessage(const Message& message);
  void OnSnapshot(const Snapshot& snapshot);
  void Correct(const CarState& server, std::uint32_t ack);
  void PlaceRemoteCars(float dt);
  // After the own car was put where the server has it: its progress along the route there.
  void FindOnRoute(CarController& car, const platform::Vec3& position);
  void SetUpField();
  // The race starts on this screen: the cars leave the grid; `showGo` shows the last countdown
  // text for its second.
  void StartRaceHere(bool showGo);
  void Reconnect();
  void Fail(const std::string& why, bool refused);
  void Send(const Message& message, bool reliable);
  void ShowResultPage();

  Options options_;
  std::unique_ptr<Transport> transport_;
  Phase phase_ = Phase::Connecting;
  bool connected_ = false;
  std::string failure_;
  bool refused_ = false;
  std::uint64_t token_ = 0;
  int slot_ = -1;
  Lobby lobby_;
  RaceSetup setup_;
  bool fieldSpawned_ = false;
  OnlineTrack track_;
  Result result_;
  std::vector<std::string> notices_;
  std::unique_ptr<LocalControls> controls_;
  // Own car: the controls sent, and the state after each step.
  std::uint32_t step_ = 0;
  std::vector<std::uint8_t> sent_;
  std::array<History, 128> history_{};
  bool ownFollowsServer_ = false;
  // Other cars.
  std::vector<Remote> remotes_;
  std::vector<DrawnCar> drawn_;
  std::uint32_t lastTick_ = 0;
  double tickOffset_ = 0.0;  // server tick minus local steps
  bool clockKnown_ = false;
  long long localSteps_ = 0;
  double lostAt_ = -1.0;
  double lastAttempt_ = 0.0;
  double startedAt_ = 0.0;
  double joinSeconds_ = -1.0;
  int countdownShown_ = -1;
  bool raceStarted_ = false;
  long long clearCountdownAt_ = -1;
  platform::Ref<platform::Text> speedReadout_;
  NetTrace trace_;
  PeerStats kept_;
};

}  // namespace pitlane::net
