// The transport of a build without the networking library (the browser's, which has no UDP):
// every attempt says why it cannot be made, and the rest of the game runs as before.
#include <cstdlib>

#include "net/transport.h"

namespace pitlane::net {

namespace {
constexpr const char* kNoUdp = "online races need the desktop game (this one has no UDP)";
}

std::unique_ptr<Transport> Transport::Listen(std::uint16_t, int, std::string& error) {
  error = kNoUdp;
  return nullptr;
}

std::unique_ptr<Transport> Transport::Connect(const std::string&, std::uint16_t,
                                              std::string& error) {
  error = kNoUdp;
  return nullptr;
}

std::unique_ptr<LanBeacon> LanBeacon::Open(std::string& error) {
  error = kNoUdp;
  return nullptr;
}

std::unique_ptr<LanSearch> LanSearch::Open(const std::string&, std::string& error) {
  error = kNoUdp;
  return nullptr;
}

std::string LanBroadcastAddress() {
  const char* chosen = std::getenv("PITLANE_LAN_BROADCAST");
  return chosen != nullptr && *chosen != '\0' ? chosen : "255.255.255.255";
}

}  // namespace pitlane::net
