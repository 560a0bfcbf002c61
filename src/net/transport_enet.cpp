// The one file that includes the networking library.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include <enet/enet.h>

#include "net/protocol.h"
#include "net/transport.h"

namespace pitlane::net {

namespace {

// Starts the library once per process and remembers the outcome: after a failure every later call
// fails too. Shutting it down is left to process exit, and only if it started.
bool Initialise(std::string& error) {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    ok = enet_initialize() == 0;
    if (ok) std::atexit(enet_deinitialize);
  });
  if (!ok) error = "the network library could not start";
  return ok;
}

// The library orders packets within each channel, so a reliable packet waiting to be sent again
// does not hold up the unreliable ones.
constexpr std::size_t kChannels = 2;
constexpr enet_uint8 kReliableChannel = 0;
constexpr enet_uint8 kUnreliableChannel = 1;

std::string AddressText(const ENetAddress& address) {
  // The "?" stays if the library writes no address.
  char text[64] = "?";
  enet_address_get_host_ip(&address, text, sizeof text);
  return std::string(text) + ":" + std::to_string(address.port);
}

// Owns the library's host and names connections by number instead of by pointer, since the library
// reuses its peer structures. The number is kept both in `peers_` and in the peer's `data` field.
// Numbering starts at 1, so an empty `data` means that no number has been given yet.
class EnetTransport final : public Transport {
 public:
  EnetTransport(ENetHost* host, std::uint16_t port) : host_(host), port_(port) {
    // Nothing larger than a message is ever reassembled or queued for us.
    host_->maximumPacketSize = kMaxPacketBytes;
    host_->maximumWaitingData = kMaxPacketBytes * 32;
    // Players of one household share an address; a flood of fake peers from one does not.
    host_->duplicatePeers = kMaxPlayers * 2;
  }
  // Resetting a peer sends it nothing; whoever wants the other side told calls DropNow first. The
  // peers are part of the host's memory, so they are reset before it goes.
  ~EnetTransport() override {
    for (auto& [id, peer] : peers_) enet_peer_reset(peer);
    enet_host_destroy(host_);
  }

  // Called by Poll for connections coming in, and by Connect for the one going out.
  void AddPeer(ENetPeer* peer) {
    const PeerId id = nextId_++;
    peer->data = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
    // The first 0 keeps the library's default for its retransmission limit; only the two times are
    // changed.
    enet_peer_timeout(peer, 0, kPeerTimeoutMinMs, kPeerTimeoutMaxMs);
    peers_[id] = peer;
  }

  NetEvent Poll(int waitMs) override {
    NetEvent out;
    ENetEvent event;
    // A negative wait would turn into a huge unsigned one: -1 would be more than 49 days.
    const int got = enet_host_service(host_, &event, static_cast<enet_uint32>(std::max(0, waitMs)));
    // A library error also reads as no event.
    if (got <= 0) return out;
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT:
        // A connection made by Connect has its number already and must keep it, as the caller may
        // be using it.
        if (event.peer->data == nullptr) AddPeer(event.peer);
        out.kind = NetEvent::Kind::Connected;
        out.peer = IdOf(event.peer);
        break;
      case ENET_EVENT_TYPE_DISCONNECT:
        out.kind = NetEvent::Kind::Disconnected;
        out.peer = IdOf(event.peer);
        // The number is read before it is forgotten. Clearing `data` lets the next connection in
        // this structure get a new number, so an old id never reaches a new peer.
        peers_.erase(out.peer);
        event.peer->data = nullptr;
        break;
      case ENET_EVENT_TYPE_RECEIVE:
        out.kind = NetEvent::Kind::Received;
        out.peer = IdOf(event.peer);
        // Copied out because the packet is ours to destroy once it has been received.
        out.bytes.assign(event.packet->data, event.packet->data + event.packet->dataLength);
        enet_packet_destroy(event.packet);
        break;
      case ENET_EVENT_TYPE_NONE:
        break;
    }
    return out;
  }

  void Send(PeerId id, std::span<const std::uint8_t> bytes, bool reliable) override {
    ENetPeer* peer = Find(id);
    // Messages to a peer that is still connecting, already leaving or unknown are dropped, and the
    // caller is not told.
    if (peer == nullptr || peer->state != ENET_PEER_STATE_CONNECTED) return;
    // The library copies the bytes, so the caller's buffer need not outlive the call. Without the
    // reliable flag a packet is sequenced but not sent again.
    ENetPacket* packet =
        enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (packet == nullptr) return;
    // On success the packet belongs to the library; after a failure it is still ours to free.
    if (enet_peer_send(peer, reliable ? kReliableChannel : kUnreliableChannel, packet) != 0)
      enet_packet_destroy(packet);
  }

  void Flush() override { enet_host_flush(host_); }

  // The peer stays in the table until Poll reports the disconnect, so its address can still be
  // asked for.
  void Disconnect(PeerId id) override {
    if (ENetPeer* peer = Find(id)) enet_peer_disconnect_later(peer, 0);
  }

  // The library raises no event for this kind of disconnect, so the table is cleaned here, and
  // callers must do their own tidying for the peer.
  void DropNow(PeerId id) override {
    if (ENetPeer* peer = Find(id)) {
      enet_peer_disconnect_now(peer, 0);
      peer->data = nullptr;
      peers_.erase(id);
    }
  }

  PeerStats Stats(PeerId id) const override {
    PeerStats stats;
    // An unknown id leaves the round trip at 0; the other figures belong to the whole host anyway.
    if (const ENetPeer* peer = Find(id)) stats.roundTripMs = peer->roundTripTime;
    stats.bytesSent = host_->totalSentData;
    stats.bytesReceived = host_->totalReceivedData;
    stats.packetsSent = host_->totalSentPackets;
    stats.packetsReceived = host_->totalReceivedPackets;
    return stats;
  }

  std::string Address(PeerId id) const override {
    const ENetPeer* peer = Find(id);
    return peer ? AddressText(peer->address) : std::string("?");
  }

  std::uint16_t port() const override { return port_; }

  ENetHost* host() { return host_; }

 private:
  static PeerId IdOf(const ENetPeer* peer) {
    return static_cast<PeerId>(reinterpret_cast<std::uintptr_t>(peer->data));
  }
  // Ids of peers that have gone give null, which turns a late Send or Disconnect into a no-op.
  ENetPeer* Find(PeerId id) const {
    const auto found = peers_.find(id);
    return found == peers_.end() ? nullptr : found->second;
  }

  ENetHost* host_;
  std::uint16_t port_;
  PeerId nextId_ = 1;
  std::unordered_map<PeerId, ENetPeer*> peers_;
};

// --- LAN beacon ------------------------------------------------------------------------------

constexpr char kQuery[] = "PITLANE?";
constexpr char kAnswer[] = "PITLANE!";
// The length of both tags without their closing zero, which is not sent.
constexpr std::size_t kTagBytes = 8;

// One length byte, then the text, cut at 64 bytes: "Loop" becomes 4 and four letters. TakeText
// refuses anything longer, so the two limits must stay equal.
void PutText(std::vector<std::uint8_t>& out, const std::string& text) {
  const std::size_t size = std::min<std::size_t>(text.size(), 64);
  out.push_back(static_cast<std::uint8_t>(size));
  out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(size));
}

// Reads what PutText wrote and moves `at` past it. The length is checked against the bytes left
// before any are read. After a failure `at` may already have moved, so the rest of the datagram
// cannot be used.
bool TakeText(const std::uint8_t*& at, const std::uint8_t* end, std::string& text) {
  if (at >= end) return false;
  const std::size_t size = *at++;
  if (size > 64 || static_cast<std::size_t>(end - at) < size) return false;
  text.assign(reinterpret_cast<const char*>(at), size);
  at += size;
  return true;
}

// Port 0 lets the system pick a free one. On failure the socket is closed and `error` says why.
ENetSocket OpenUdp(std::uint16_t port, bool broadcast, std::string& error) {
  ENetSocket socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
  if (socket == ENET_SOCKET_NULL) {
    error = "no UDP socket could be made";
    return socket;
  }
  // Lets the callers read until nothing is waiting without ever stopping the frame.
  enet_socket_set_option(socket, ENET_SOCKOPT_NONBLOCK, 1);
  enet_socket_set_option(socket, ENET_SOCKOPT_REUSEADDR, 1);
  if (broadcast) enet_socket_set_option(socket, ENET_SOCKOPT_BROADCAST, 1);
  ENetAddress address{};
  address.host = ENET_HOST_ANY;
  address.port = port;
  if (enet_socket_bind(socket, &address) != 0) {
    error = "UDP port " + std::to_string(port) + " is taken";
    enet_socket_destroy(socket);
    return ENET_SOCKET_NULL;
  }
  return socket;
}

// Reads one datagram; its size, 0 when none waits.
int ReceiveFrom(ENetSocket socket, ENetAddress& from, std::uint8_t* data, std::size_t size) {
  ENetBuffer buffer{data, size};
  const int got = enet_socket_receive(socket, &from, &buffer, 1);
  // Errors and empty datagrams also count as nothing waiting, so they end the caller's loop for
  // this call.
  return got < 0 ? 0 : got;
}

class EnetBeacon final : public LanBeacon {
 public:
  explicit EnetBeacon(ENetSocket socket) : socket_(socket) {}
  ~EnetBeacon() override { enet_socket_destroy(socket_); }

  void Answer(const LanGame& game) override {
    std::uint8_t data[64];
    ENetAddress from{};
    // A bounded number a call: a flood of queries costs a frame nothing much.
    for (int i = 0; i < 16; ++i) {
      const int got = ReceiveFrom(socket_, from, data, sizeof data);
      if (got == 0) return;
      // A query is the tag and nothing else; datagrams of another length get no answer.
      if (got != static_cast<int>(kTagBytes) || std::memcmp(data, kQuery, kTagBytes) != 0) continue;
      std::vector<std::uint8_t> reply(kAnswer, kAnswer + kTagBytes);
      // Low byte first, whatever the machine's own order: port 5000 goes out as 136, 19, and
      // Collect puts it together as 19 * 256 + 136.
      reply.push_back(static_cast<std::uint8_t>(game.port & 0xff));
      reply.push_back(static_cast<std::uint8_t>(game.port >> 8));
      reply.push_back(static_cast<std::uint8_t>(game.players));
      reply.push_back(static_cast<std::uint8_t>(game.maxPlayers));
      PutText(reply, game.host);
      PutText(reply, game.track);
      ENetBuffer buffer{reply.data(), reply.size()};
      enet_socket_send(socket_, &from, &buffer, 1);
    }
  }

 private:
  ENetSocket socket_;
};

// Sends queries and collects answers on one socket, since a beacon replies to the address a query
// came from. A game answers each query, so asking twice may list it twice; nothing is merged here.
class EnetSearch final : public LanSearch {
 public:
  EnetSearch(ENetSocket socket, ENetAddress target) : socket_(socket), target_(target) {}
  ~EnetSearch() override { enet_socket_destroy(socket_); }

  void Ask() override {
    ENetBuffer buffer{const_cast<char*>(kQuery), kTagBytes};
    enet_socket_send(socket_, &target_, &buffer, 1);
  }

  std::vector<LanGame> Collect() override {
    std::vector<LanGame> games;
    // Holds the longest answer: 8 bytes of tag, 4 of numbers and two texts of up to 65 with their
    // length bytes, 142 in all.
    std::uint8_t data[256];
    ENetAddress from{};
    for (int i = 0; i < 64; ++i) {
      const int got = ReceiveFrom(socket_, from, data, sizeof data);
      if (got == 0) break;
      const std::uint8_t* at = data;
      const std::uint8_t* end = data + got;
      // The tag and the four number bytes must be there before they are read below.
      if (got < static_cast<int>(kTagBytes) + 4 || std::memcmp(at, kAnswer, kTagBytes) != 0)
        continue;
      at += kTagBytes;
      LanGame game;
      game.port = static_cast<std::uint16_t>(at[0] | (at[1] << 8));
      game.players = at[2];
      game.maxPlayers = at[3];
      at += 4;
      // Both texts must fit and end exactly where the datagram does; extra bytes disqualify it.
      if (!TakeText(at, end, game.host) || !TakeText(at, end, game.track) || at != end) continue;
      if (game.port == 0 || game.players > kMaxPlayers || game.maxPlayers > kMaxPlayers) continue;
      char text[64] = "";
      enet_address_get_host_ip(&from, text, sizeof text);
      // The address is the sender's own, but the port comes from the answer, because the game
      // listens on a different port from the beacon.
      game.address = text;
      games.push_back(std::move(game));
    }
    return games;
  }

 private:
  ENetSocket socket_;
  ENetAddress target_;
};

}  // namespace

std::unique_ptr<Transport> Transport::Listen(std::uint16_t port, int maxPeers, std::string& error) {
  if (!Initialise(error)) return nullptr;
  ENetAddress address{};
  address.host = ENET_HOST_ANY;
  address.port = port;
  // The two zeros set no limit on bandwidth in either direction.
  ENetHost* host = enet_host_create(&address, static_cast<std::size_t>(maxPeers), kChannels, 0, 0);
  if (host == nullptr) {
    error = "UDP port " + std::to_string(port) + " cannot be used (taken, or not allowed)";
    return nullptr;
  }
  // The port is read back from the host, so that asking for port 0 reports the one actually in
  // use.
  return std::make_unique<EnetTransport>(host, host->address.port);
}

std::unique_ptr<Transport> Transport::Connect(const std::string& hostName, std::uint16_t port,
                                              std::string& error) {
  if (!Initialise(error)) return nullptr;
  ENetAddress address{};
  if (enet_address_set_host(&address, hostName.c_str()) != 0) {
    error = "no address is known for \"" + hostName + "\"";
    return nullptr;
  }
  address.port = port;
  // Without an address the host accepts no incoming connections; its one peer is the server.
  ENetHost* host = enet_host_create(nullptr, 1, kChannels, 0, 0);
  if (host == nullptr) {
    error = "no UDP socket could be made";
    return nullptr;
  }
  // Wrapped before connecting, so that the early return below also destroys the host.
  auto transport = std::make_unique<EnetTransport>(host, 0);
  // Only begins the connection. Whether it succeeds shows up later in Poll, as Connected or
  // Disconnected.
  ENetPeer* peer = enet_host_connect(host, &address, kChannels, 0);
  if (peer == nullptr) {
    error = "cannot connect to " + hostName + ":" + std::to_string(port);
    return nullptr;
  }
  transport->AddPeer(peer);
  return transport;
}

std::unique_ptr<LanBeacon> LanBeacon::Open(std::string& error) {
  if (!Initialise(error)) return nullptr;
  // Needs no broadcast right, as each answer goes straight back to the one who asked.
  const ENetSocket socket = OpenUdp(kBeaconPort, false, error);
  if (socket == ENET_SOCKET_NULL) return nullptr;
  return std::make_unique<EnetBeacon>(socket);
}

std::unique_ptr<LanSearch> LanSearch::Open(const std::string& broadcast, std::string& error) {
  if (!Initialise(error)) return nullptr;
  ENetAddress target{};
  // Accepts numeric addresses only, so unlike Connect it does not look up names.
  if (enet_address_set_host_ip(&target, broadcast.c_str()) != 0) {
    error = "\"" + broadcast + "\" is not a numeric address";
    return nullptr;
  }
  target.port = kBeaconPort;
  // The system picks the local port, leaving the beacon's port to games hosted on this machine.
  // Sending to a broadcast address needs the option asked for here.
  const ENetSocket socket = OpenUdp(0, true, error);
  if (socket == ENET_SOCKET_NULL) return nullptr;
  return std::make_unique<EnetSearch>(socket, target);
}

std::string LanBroadcastAddress() {
  const char* chosen = std::getenv("PITLANE_LAN_BROADCAST");
  // A variable that is set but empty counts as not set.
  return chosen != nullptr && *chosen != '\0' ? chosen : "255.255.255.255";
}

}  // namespace pitlane::net
