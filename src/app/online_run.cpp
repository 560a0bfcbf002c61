/*
 * Runs the two headless ends of an online race: a dedicated server and a single joining player.
 * Both check their options, build a game engine, open their network object on it and then step the
 * engine in real time through RunInRealTime. The callback given to that loop does the per-frame
 * work, such as printing notices, and also decides when to stop. Afterwards each prints its
 * traffic on stderr and the result table on stdout, or turns the way the game ended into an exit
 * status.
 */
#include "app/online_run.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <thread>

#include <CLI/CLI.hpp>

#include "app/race_run.h"
#include "net/join_check.h"
#include "net/race_client.h"
#include "net/race_server.h"
#include "platform/log.h"
#include "platform/scene_manager.h"
#include "platform/settings.h"
#include "vehicle/car_trace.h"

namespace pitlane::app {

namespace {

using Clock = std::chrono::steady_clock;

// Runs frames of one physics step at the pace of the wall clock until `done` says so; false
// when a scene failed to load (the message is printed).
template <class Done>
bool RunInRealTime(platform::Engine& engine, Done done) {
  // 20 ms of wall time for each frame, which has to equal Time::kFixedStep. If the physics step
  // changes and this doesn't, game time runs faster or slower than the clock.
  constexpr auto kFrame = std::chrono::microseconds(20000);
  auto next = Clock::now();
  // `done` is asked before every frame, the first included, and once more after the last one, so
  // whatever that frame brought is still seen. After a scene error it is not asked again.
  while (!done()) {
    engine.RunFrame(platform::Time::kFixedStep);
    if (engine.scenes().hadError()) {
      std::fprintf(stderr, "%s\n", engine.scenes().lastError().c_str());
      return false;
    }
    // Each deadline is counted from the previous one and not from now, so small oversleeps don't
    // add up. After a frame that ends 50 ms late, sleep_until returns at once for the next few
    // frames until the pace is caught up; at 250 ms behind, the lost time is dropped.
    next += kFrame;
    const auto now = Clock::now();
    // Far behind (a stall): start the pace again rather than racing to catch up.
    if (now - next > std::chrono::milliseconds(200)) next = now;
    std::this_thread::sleep_until(next);
  }
  return true;
}

// Kilobits of 1000 bits per second: 250,000 bytes in 10 s give 200. A span of zero gives 0 instead
// of a division by zero.
double Kbits(std::uint64_t bytes, double seconds) {
  return seconds > 0.0 ? static_cast<double>(bytes) * 8.0 / 1000.0 / seconds : 0.0;
}

}  // namespace

bool SplitAddress(const std::string& address, std::string& host, std::uint16_t& port) {
  // The last colon separates the port, so a host with colons of its own stays whole: "[::1]:47800"
  // splits into "[::1]" and 47800. An empty host is refused.
  const std::size_t colon = address.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  // `host` is written before the port has been checked, so after a false return it may already
  // have changed. `port` is set on success only.
  host = address.substr(0, colon);
  const char* begin = address.data() + colon + 1;
  const char* end = address.data() + address.size();
  unsigned value = 0;
  // from_chars accepts no spaces and no sign for an unsigned value, and `stop` must reach the end,
  // so "47800x" fails. 70000 parses as a number but is refused by the range test, as is 0.
  const auto [stop, error] = std::from_chars(begin, end, value);
  if (begin == end || stop != end || error != std::errc() || value == 0 || value > 65535)
    return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

int RunServerCommand(int argc, char** argv, const std::string& content) {
  CLI::App cli{"A dedicated online race server with no window.", "pitlane server"};
  int port = 0;
  std::string track = "Harbour_Oval";
  // For maxPlayers and players, 0 means "not given"; their range checks start at 1, so it can't be
  // typed.
  int laps = 3, cars = 4, maxPlayers = 0, players = 0;
  bool json = false, verbose = false;
  std::string contentDir;
  cli.add_option("--port", port, "UDP port to listen on")->required()->check(CLI::Range(1, 65535));
  cli.add_option("--track", track, "Track to race");
  cli.add_option("--laps", laps, "Laps")->check(CLI::Range(0, 99));
  cli.add_option("--cars", cars, "Cars in the field, players included")
      ->check(CLI::Range(1, net::kMaxCars));
  cli.add_option("--max-players", maxPlayers, "Players that may join (default: the field)")
      ->check(CLI::Range(1, net::kMaxPlayers));
  cli.add_option("--players", players,
                 "Start once this many players are ready, and print the result at the end")
      ->check(CLI::Range(1, net::kMaxPlayers));
  cli.add_flag("--json", json, "Print the result as JSON");
  cli.add_option("--content", contentDir, "Content folder")->check(CLI::ExistingDirectory);
  cli.add_flag("--verbose", verbose, "Print the game's diagnostic lines");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int status = cli.exit(error);
    return status == 0 ? 0 : kExitBadInput;
  }
  if (!verbose) platform::Log::SetConsoleLevel(platform::Log::Level::Warning);
  // The defaults are filled in before the field is widened. With --cars 4 --max-players 6 the
  // field grows to 6 cars, so that each player who may join has one. This widening is why the
  // limit on cars is tested again below, although the option has its own check.
  if (maxPlayers == 0) maxPlayers = cars;
  cars = std::max(cars, std::max(maxPlayers, players));
  if (cars > net::kMaxCars) {
    std::fprintf(stderr, "an online field holds at most %d cars\n", net::kMaxCars);
    return kExitBadInput;
  }
  if (players > maxPlayers) {
    std::fprintf(stderr, "--players %d is more than --max-players %d\n", players, maxPlayers);
    return kExitBadInput;
  }

  RunOptions run;
  run.scratchSettings = true;
  run.content =
      contentDir.empty() ? std::filesystem::path(content) : std::filesystem::path(contentDir);
  // The list serves twice: to check the name given with --track, and further down for the content
  // digests, which therefore cover all tracks and not just the one being raced.
  const std::vector<std::string> tracks = TrackNames(run);
  if (std::find(tracks.begin(), tracks.end(), track) == tracks.end()) {
    std::string list;
    for (const std::string& name : tracks) list += (list.empty() ? "" : ", ") + name;
    std::fprintf(stderr, "unknown track \"%s\"; tracks: %s\n", track.c_str(), list.c_str());
    return kExitBadInput;
  }
  auto made = MakeGameEngine(run);
  if (!made) {
    std::fprintf(stderr, "%s\n", made.error().message.c_str());
    return kExitBadInput;
  }
  platform::Engine& engine = **made;
  net::RaceServer::Options options;
  // The option checks make these narrowing casts fit: the port is at most 65535 and the laps at
  // most 99.
  options.port = static_cast<std::uint16_t>(port);
  options.settings = {track, static_cast<std::uint8_t>(laps), static_cast<std::uint8_t>(cars),
                      static_cast<std::uint8_t>(maxPlayers)};
  options.startWith = players;
  options.content = net::ContentDigests(run.content, tracks);
  std::string error;
  net::RaceServer* server = net::RaceServer::Open(engine, options, error);
  if (server == nullptr) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return kExitFailure;
  }
  std::fprintf(stderr, "online: serving %s (%d laps, %d cars, up to %d players) on UDP port %d\n",
               track.c_str(), laps, cars, maxPlayers, port);
  // Half a minute plus two and a half minutes a lap: 3 laps allow 480 s. A race of 0 laps is
  // counted as one and gets 180 s.
  const double timeLimit = 30.0 + 150.0 * std::max(1, laps);
  double raceSeconds = 0.0;
  const auto started = Clock::now();
  bool timedOut = false;
  // The callback runs once per frame, so adding one fixed step counts simulated seconds. Only the
  // Racing phase counts, which lets the server wait for players as long as it takes without using
  // up the limit.
  const bool ok = RunInRealTime(engine, [&] {
    for (const std::string& line : server->TakeNotices())
      std::fprintf(stderr, "online: %s\n", line.c_str());
    if (server->phase() == net::RaceServer::Phase::Racing)
      raceSeconds += platform::Time::kFixedStep;
    if (raceSeconds > timeLimit) timedOut = true;
    return server->done() || timedOut;
  });
  if (!ok) return kExitBadInput;
  // Measured from before the first frame, so the rates below are averages that include the wait
  // for players.
  const double wall = std::chrono::duration<double>(Clock::now() - started).count();
  const net::RaceServer::Counters& refused = server->counters();
  const net::PeerStats traffic = server->traffic();
  std::fprintf(stderr,
               "online: refused packets: %llu malformed, %llu stale, %llu over the rate, %llu "
               "unexpected; sent %.1f kbit/s, received %.1f kbit/s in all\n",
               static_cast<unsigned long long>(refused.malformed),
               static_cast<unsigned long long>(refused.stale),
               static_cast<unsigned long long>(refused.flooded),
               static_cast<unsigned long long>(refused.unexpected), Kbits(traffic.bytesSent, wall),
               Kbits(traffic.bytesReceived, wall));
  if (timedOut) {
    std::fprintf(stderr, "the time limit of %.0f s passed before every car finished\n", timeLimit);
    return kExitTimeLimit;
  }
  const net::Result& result = server->result();
  // The result is the only thing this function itself prints on stdout; notices and counters go to
  // stderr, so the table or JSON can be piped.
  std::fputs(json ? result.json.c_str() : result.text.c_str(), stdout);
  return kExitOk;
}

int RunJoin(const RunOptions& run, const JoinOptions& join) {
  net::RaceClient::Options options;
  if (!SplitAddress(join.address, options.host, options.port)) {
    std::fprintf(stderr, "--join \"%s\": use HOST:PORT (for example 127.0.0.1:47800)\n",
                 join.address.c_str());
    return kExitBadInput;
  }
  RunOptions scratch = run;
  // A settings file named by the user is kept, and the car choice read below then comes from it.
  // With none given, the run works on scratch settings.
  if (scratch.settings.empty()) scratch.scratchSettings = true;
  auto made = MakeGameEngine(scratch);
  if (!made) {
    std::fprintf(stderr, "%s\n", made.error().message.c_str());
    return kExitBadInput;
  }
  platform::Engine& engine = **made;
  std::unique_ptr<CarTrace> trace;
  if (!TraceCars(scratch, engine, trace)) return kExitBadInput;
  options.name = join.name.empty() ? "Player" : join.name;
  options.autopilot = join.autopilot;
  // Built by the same call as the server's digests, over this player's own content folder, so the
  // two can be compared.
  options.content = net::ContentDigests(scratch.content, TrackNames(scratch));
  // There is nobody at a menu to press ready, and the server waits for its players to be ready
  // before it starts.
  options.readyAtOnce = true;
  // The stored choice is limited to the three cars before it is narrowed to a byte. A stored -1
  // becomes 0; without the clamp the cast would turn it into 255.
  options.car = static_cast<std::uint8_t>(
      std::clamp(engine.settings().GetInt("Player_0_CarLastSelection"), 0, 2));
  std::string error;
  net::RaceClient* client = net::RaceClient::Open(engine, options, error);
  if (client == nullptr) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return kExitFailure;
  }
  const auto started = Clock::now();
  bool welcomed = false;
  const bool ok = RunInRealTime(engine, [&] {
    for (const std::string& line : client->TakeNotices())
      std::fprintf(stderr, "online: %s\n", line.c_str());
    using Phase = net::RaceClient::Phase;
    // The slot is negative until the host has given this player a place. The flag makes the line
    // appear once, with the zero-based slot shown as player 1 and up.
    if (!welcomed && client->slot() >= 0) {
      welcomed = true;
      std::fprintf(stderr, "online: joined %s as player %d in %.3f s\n", join.address.c_str(),
                   client->slot() + 1, client->joinSeconds());
    }
    // Both outcomes end the loop and are told apart afterwards. There is no time limit on this
    // side: the loop lasts until the client reports one of the two phases.
    return client->phase() == Phase::Finished || client->phase() == Phase::Failed;
  });
  if (!ok) return kExitBadInput;
  const double wall = std::chrono::duration<double>(Clock::now() - started).count();
  const net::PeerStats traffic = client->traffic();
  // UDP and IP add 28 bytes a datagram to what the library counts.
  constexpr std::uint64_t kUdpIpBytes = 28;
  // Small packets make the headers matter: 50 packets a second of 100 bytes are 40 kbit/s by the
  // library's count and 51.2 kbit/s with 28 bytes added to each.
  std::fprintf(stderr,
               "online: sent %.1f kbit/s, received %.1f kbit/s (%.1f and %.1f "
               "with UDP/IP headers), round trip %u ms\n",
               Kbits(traffic.bytesSent, wall), Kbits(traffic.bytesReceived, wall),
               Kbits(traffic.bytesSent + kUdpIpBytes * traffic.packetsSent, wall),
               Kbits(traffic.bytesReceived + kUdpIpBytes * traffic.packetsReceived, wall),
               traffic.roundTripMs);
  // The traffic line above is printed for failed games too. A refusal by the host gets its own
  // status, apart from a server that was lost.
  if (client->phase() == net::RaceClient::Phase::Failed) {
    std::fprintf(stderr, "%s\n", client->failure().c_str());
    return client->refused() ? kExitRefused : kExitServerGone;
  }
  const net::Result& result = client->result();
  std::fputs(join.json ? result.json.c_str() : result.text.c_str(), stdout);
  return kExitOk;
}

}  // namespace pitlane::app
