#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "net/protocol.h"
#include "net/race_link.h"
#include "net/transport.h"
#include "platform/component.h"

namespace pitlane::net {

// The online race's server: it owns the race. Clients send their controls, never positions;
// every step it applies each player's controls to that player's car, simulates the whole field
// and sends each client a snapshot every few steps. It spawns the cars, runs the countdown,
// hands a silent player's car to a computer driver until the player is back, and sends every
// client the result table it prints itself. Lives on an object kept across scene loads.
class RaceServer final : public platform::Component {
  PITLANE_TYPE(RaceServer)

 public:
  enum class Phase { Lobby, Loading, Grid, Countdown, Racing, Finished };

  struct Options {
    std::uint16_t port = 0;
    RaceSettings settings;
    // Starts the race by itself once this many players have joined and are ready (0: the
    // host starts it, or, with no host playing, once every player who joined is ready).
    int startWith = 0;
    // A listen server: the host plays in slot 0 from this screen.
    bool hostPlays = false;
    std::string hostName;
    std::uint8_t hostCar = 0;
    int carChoices = 3;  // cars a player may pick from
    std::vector<ContentDigest> content;
    // A game in a window: the result page is shown at the end, and the session goes when the
    // player leaves the track.
    bool inWindow = false;
  };

  struct Seat {
    bool used = false;
    bool local = false;  // the host at this screen
    bool connected = false;
    PeerId peer = 0;
    std::uint64_t token = 0;
    std::string name;
    std::uint8_t car = 0;
    bool ready = false;
    bool autopilot = false;
    bool loaded = false;
    // Controls not yet used, oldest first, and the step number of the newest received.
    std::deque<std::uint8_t> queue;
    std::uint32_t newestInput = 0;
    std::uint32_t usedInput = 0;
    std::uint8_t lastControls = 0;
    double lastInputTime = 0.0;
    bool takenOver = false;
    // Packets a second, as a bucket that refills.
    double allowance = 0.0;
    double allowanceTime = 0.0;
  };

  // Packets refused, by why.
  struct Counters {
    std::uint64_t malformed = 0;
    std::uint64_t stale = 0;       // replayed or out of order
    std::uint64_t flooded = 0;     // over the client's rate
    std::uint64_t unexpected = 0;  // a message the sender may not send now
  };

  // Opens the port and adds the server to a kept-alive object; null with `error` set.
  static RaceServer* Open(platform::Engine& engine, Options options, std::string& error);

  void Update() override;
  void FixedUpdate() override;
  void OnDestroy() override;

  Phase phase() const { return phase_; }
  const std::vector<Seat>& seats() const { return seats_; }
  const RaceSettings& settings() const { return options_.settings; }
  int players() const;
  // The host's own choices in the waiting room.
  void SetHostChoice(std::uint8_t car, bool ready);
  // Starts the race when every player is ready; else says why not.
  std::string StartRace();
  const Counters& counters() const { return counters_; }
  // Lines for the players (who joined, left, came back) since the last call.
  std::vector<std::string> TakeNotices() { return std::exchange(notices_, {}); }
  // The result once the race is over (phase Finished).
  const Result& result() const { return result_; }
  // True once the result has been sent and had time to arrive.
  bool done() const { return done_; }
  // The car this screen drives (listen server), else null.
  CarController* localCar() const;
  std::uint16_t port() const { return transport_ ? transport_->port() : 0; }
  // Bytes this server has sent and received (headers of the library included).
  PeerStats traffic() const;

 private:
  void Service();
  void OnReceive(PeerId peer, const std::vector<std::uint8_t>& bytes);
  void OnHello(PeerId peer, const Hello& hello);
  void OnLeave(PeerId peer);
  Seat* SeatOf(PeerId peer);
  bool Allow(Seat& seat);
  void SendTo(PeerId peer, const Message& message, bool reliable);
  void SendToAll(const Message& message);
  void SendLobby();
  void BeginLoading();
  void ApplyControls();
  void WatchSilence();
  void SendSnapshots();
  void Announce(const std::string& text);
  RaceSetup MakeSetup() const;

  Options options_;
  std::unique_ptr<Transport> transport_;
  std::unique_ptr<LanBeacon> beacon_;
  std::vector<Seat> seats_;
  Phase phase_ = Phase::Lobby;
  RaceSetup setup_;
  OnlineTrack track_;
  std::uint32_t tick_ = 0;
  std::uint32_t phaseTick_ = 0;
  int countdownStep_ = -1;
  double wallStart_ = 0.0;
  Result result_;
  double finishedAt_ = 0.0;
  bool done_ = false;
  Counters counters_;
  std::uint64_t nextToken_ = 0;
  std::unique_ptr<LocalControls> localControls_;
  std::vector<std::string> notices_;
  NetTrace trace_;
};

}  // namespace pitlane::net
