#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// The network seam of the online race: a UDP host with a reliable and an unreliable channel per
// peer (connections, retransmission, ordering and fragmentation are the library's), and a LAN
// beacon to find hosted games. Only the back-end file includes the library's headers.
namespace pitlane::net {

using PeerId = std::uint32_t;

struct NetEvent {
  enum class Kind { None, Connected, Disconnected, Received };
  Kind kind = Kind::None;
  PeerId peer = 0;
  std::vector<std::uint8_t> bytes;  // Received only
};

struct PeerStats {
  std::uint32_t roundTripMs = 0;
  std::uint64_t bytesSent = 0;  // payload and protocol headers, not UDP/IP headers
  std::uint64_t bytesReceived = 0;
  std::uint64_t packetsSent = 0;  // UDP datagrams
  std::uint64_t packetsReceived = 0;
};

// How long a silent peer is kept before it counts as gone, milliseconds: the library
// retransmits and pings in between.
inline constexpr std::uint32_t kPeerTimeoutMinMs = 3000;
inline constexpr std::uint32_t kPeerTimeoutMaxMs = 4000;

class Transport {
 public:
  virtual ~Transport() = default;
  // A host that takes up to `maxPeers` connections on `port` (every local address).
  static std::unique_ptr<Transport> Listen(std::uint16_t port, int maxPeers, std::string& error);
  // A host with one connection under way to `host`:`port` (a name or a numeric address).
  static std::unique_ptr<Transport> Connect(const std::string& host, std::uint16_t port,
                                            std::string& error);

  // The next event, waiting at most `waitMs` for one; Kind::None when none came.
  virtual NetEvent Poll(int waitMs) = 0;
  // Queued; sent at the next Poll or Flush. Unreliable packets may be lost, and a late one is
  // dropped rather than delivered out of order.
  virtual void Send(PeerId peer, std::span<const std::uint8_t> bytes, bool reliable) = 0;
  virtual void Flush() = 0;
  // Asks the peer to leave once what is queued is delivered.
  virtual void Disconnect(PeerId peer) = 0;
  // Drops the peer at once (a refused or misbehaving one).
  virtual void DropNow(PeerId peer) = 0;
  // The peer's round trip, and the traffic of the whole host.
  virtual PeerStats Stats(PeerId peer) const = 0;
  // The peer's address as text, for messages.
  virtual std::string Address(PeerId peer) const = 0;
  // The port this host listens on (Listen), 0 for a client.
  virtual std::uint16_t port() const = 0;
};

// A hosted game as its beacon describes it.
struct LanGame {
  std::string address;  // numeric
  std::uint16_t port = 0;
  std::string host;  // the host player's name
  std::string track;
  int players = 0;
  int maxPlayers = 0;
};

// The port on which hosted games answer queries from the local network.
inline constexpr std::uint16_t kBeaconPort = 47811;

// Answers "any games here?" broadcasts for one hosted game.
class LanBeacon {
 public:
  virtual ~LanBeacon() = default;
  static std::unique_ptr<LanBeacon> Open(std::string& error);
  // Answers the queries that came in since the last call with `game`.
  virtual void Answer(const LanGame& game) = 0;
};

// Asks the local network for hosted games and gathers the answers.
class LanSearch {
 public:
  virtual ~LanSearch() = default;
  // `broadcast` is the address the query goes to: the local network's broadcast address, or
  // a loopback one to look on this machine only.
  static std::unique_ptr<LanSearch> Open(const std::string& broadcast, std::string& error);
  virtual void Ask() = 0;
  // The answers that came since the last call.
  virtual std::vector<LanGame> Collect() = 0;
};

// The broadcast address the menu's search uses: PITLANE_LAN_BROADCAST when set, else the local
// network's (255.255.255.255).
std::string LanBroadcastAddress();

}  // namespace pitlane::net
