// Online races on this machine's loopback: a dedicated server and headless clients, each its
// own process, as players would run them.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "net/join_check.h"
#include "net/process.h"
#include "net/protocol.h"
#include "net/transport.h"

namespace pitlane {
namespace {

using namespace std::chrono_literals;
using test_support::Child;
using test_support::ScratchFolder;

std::vector<std::string> Server(int port, std::vector<std::string> more) {
  std::vector<std::string> argv = {PITLANE_BINARY,       "server",  "--port",
                                   std::to_string(port), "--track", "Harbour_Oval"};
  argv.insert(argv.end(), more.begin(), more.end());
  return argv;
}

std::vector<std::string> Client(int port, const std::string& name,
                                std::vector<std::string> more = {}) {
  std::vector<std::string> argv = {
      PITLANE_BINARY, "--headless", "--join", "127.0.0.1:" + std::to_string(port), "--name", name};
  argv.insert(argv.end(), more.begin(), more.end());
  return argv;
}

TEST(OnlineRace, TwoPlayersFinishWithTheServersResultTableByteForByte) {
  ScratchFolder files("online-two");
  const int port = test_support::FreeUdpPort();
  Child server(Server(port, {"--players", "2", "--laps", "1", "--json"}), files / "s.out",
               files / "s.err");
  std::this_thread::sleep_for(300ms);
  Child ana(Client(port, "Ana", {"--autopilot", "--json"}), files / "a.out", files / "a.err");
  Child bob(Client(port, "Bob", {"--autopilot", "--json"}), files / "b.out", files / "b.err");
  ASSERT_EQ(server.Wait(150s), 0) << server.err();
  ASSERT_EQ(ana.Wait(20s), 0) << ana.err();
  ASSERT_EQ(bob.Wait(20s), 0) << bob.err();
  const std::string table = server.out();
  EXPECT_EQ(ana.out(), table);
  EXPECT_EQ(bob.out(), table);
  for (const char* expected : {"\"driver\": \"Ana\"", "\"driver\": \"Bob\"", "\"driver\": \"AI 3\"",
                               "\"driver\": \"AI 4\"", "\"mode\": \"OnlineMultiPlayer\""})
    EXPECT_NE(table.find(expected), std::string::npos) << expected << " in\n" << table;
  EXPECT_EQ(table.find("\"finished\": false"), std::string::npos) << table;
}

// With no host to press start and no number of players to wait for, a dedicated server starts
// once everyone who has joined is ready.
TEST(OnlineRace, ADedicatedServerStartsOnceEveryoneWhoJoinedIsReady) {
  ScratchFolder files("online-ready");
  const int port = test_support::FreeUdpPort();
  Child server(Server(port, {"--laps", "0"}), files / "s.out", files / "s.err");
  std::this_thread::sleep_for(300ms);
  Child ana(Client(port, "Ana", {"--autopilot"}), files / "a.out", files / "a.err");
  ASSERT_EQ(server.Wait(60s), 0) << server.err();
  ASSERT_EQ(ana.Wait(20s), 0) << ana.err();
  EXPECT_EQ(ana.out(), server.out());
  EXPECT_NE(server.out().find("Ana"), std::string::npos) << server.out();
}

TEST(OnlineRace, AGameWhoseCarDiffersIsRefusedNamingTheCar) {
  ScratchFolder files("online-refused");
  const std::filesystem::path content = files / "content";
  std::filesystem::copy(PITLANE_SOURCE_DIR "/content", content,
                        std::filesystem::copy_options::recursive);
  std::ofstream(content / "templates/cars/Car_02.json", std::ios::app) << "\n";
  const int port = test_support::FreeUdpPort();
  Child server(Server(port, {"--players", "1", "--laps", "0"}), files / "s.out", files / "s.err");
  std::this_thread::sleep_for(300ms);
  Child client(Client(port, "Ana", {"--content", content.string(), "--autopilot"}), files / "c.out",
               files / "c.err");
  EXPECT_EQ(client.Wait(20s), 5) << client.err();
  EXPECT_NE(client.err().find("car Car_02 differs from the host's"), std::string::npos)
      << client.err();
}

// A client that sends what no game of ours sends: every packet is checked, dropped and counted,
// and the race goes on for the others.
TEST(OnlineRace, HostilePacketsAreDroppedAndCountedAndTheRaceGoesOn) {
  ScratchFolder files("online-hostile");
  const int port = test_support::FreeUdpPort();
  Child server(Server(port, {"--players", "2", "--laps", "0", "--json"}), files / "s.out",
               files / "s.err");
  std::this_thread::sleep_for(300ms);

  std::string error;
  auto hostile = net::Transport::Connect("127.0.0.1", static_cast<std::uint16_t>(port), error);
  ASSERT_TRUE(hostile) << error;
  auto send = [&](const std::vector<std::uint8_t>& bytes, bool reliable = true) {
    hostile->Send(1, bytes, reliable);
    hostile->Flush();
  };
  auto pump = [&](std::chrono::milliseconds for_) {
    const auto until = std::chrono::steady_clock::now() + for_;
    while (std::chrono::steady_clock::now() < until) hostile->Poll(5);
  };
  // The server may take a while to start (more under the sanitizers): wait for the connection.
  bool connected = false;
  for (const auto until = std::chrono::steady_clock::now() + 20s;
       !connected && std::chrono::steady_clock::now() < until;)
    connected = hostile->Poll(10).kind == net::NetEvent::Kind::Connected;
  ASSERT_TRUE(connected) << server.err();
  net::Hello hello;
  hello.game = net::GameVersion();
  hello.name = "<color=#FF0000FF>Evil\n";
  hello.content = net::ContentDigests(PITLANE_SOURCE_DIR "/content", {"Harbour_Oval"});
  send(net::Encode(hello));
  pump(300ms);
  send({0xde, 0xad, 0xbe, 0xef});                 // no message at all
  send(net::Encode(net::Ready{200, true}));       // a car that does not exist
  send(net::Encode(hello));                       // a second hello
  send(net::Encode(net::Result{"I won", "{}"}));  // the server's to send
  send(net::Encode(net::Inputs{50, {net::kAccelerate}}), false);
  send(net::Encode(net::Inputs{50, {net::kAccelerate}}), false);  // replayed
  send(net::Encode(net::Inputs{20, {net::kAccelerate}}), false);  // out of order
  for (int i = 0; i < 200; ++i) hostile->Send(1, net::Encode(net::Inputs{100u + i, {0}}), false);
  hostile->Flush();
  pump(1500ms);
  send(net::Encode(net::Ready{0, true}));
  pump(300ms);

  Child client(Client(port, "Ana", {"--autopilot", "--json"}), files / "c.out", files / "c.err");
  // The hostile client leaves without a word once the race is on: its car is taken over.
  pump(2000ms);
  hostile.reset();
  ASSERT_EQ(server.Wait(60s), 0) << server.err();
  ASSERT_EQ(client.Wait(20s), 0) << client.err();
  EXPECT_EQ(client.out(), server.out());
  EXPECT_NE(server.out().find("\"driver\": \"colorFF0000FFEvi\""), std::string::npos)
      << server.out();
  const std::string counts = server.err();
  for (const char* refused : {"1 malformed", "2 stale", "unexpected"})
    EXPECT_NE(counts.find(refused), std::string::npos) << refused << " in\n" << counts;
  EXPECT_EQ(counts.find(" 0 over the rate"), std::string::npos) << counts;
  EXPECT_EQ(counts.find(" 0 unexpected"), std::string::npos) << counts;
}

}  // namespace
}  // namespace pitlane
