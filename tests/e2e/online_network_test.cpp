// Online races across a network of their own: a server and three headless clients, each in a
// network namespace of its own, every client on a line of 50 ms each way with 10 ms of jitter
// (a round trip of 100 ms, jitter 20 ms) losing 2 % of its packets. Skipped, saying why, where
// namespaces cannot be made. The races are one lap of the shortest track with no computer cars
// beyond the players'; what happens to a player is timed from what the server says, not from the
// clock, so that a slow start on a loaded machine moves nothing.

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "net/process.h"
#include "net/test_network.h"

namespace pitlane {
namespace {

using namespace std::chrono_literals;
using test_support::Child;
using test_support::TestNetwork;

constexpr int kPort = 47800;
const char* const kPlayers[] = {"c1", "c2", "c3"};
// A race of one lap takes about 35 s here: these leave room for a loaded machine.
constexpr auto kStartDeadline = 60s;
constexpr auto kRaceDeadline = 120s;

class OnlineNetwork : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<TestNetwork::Host> hosts = {{"srv"}};
    for (const char* player : kPlayers) hosts.push_back({player, 50, 10, 2});
    std::string why;
    network_ = TestNetwork::Make(hosts, why);
    if (!network_) GTEST_SKIP() << "skipped: " << why;
  }

  // The server, then the three players, racing one lap of Harbour_Oval.
  void StartRace() {
    const auto& folder = network_->folder();
    server_ = std::make_unique<Child>(
        network_->On("srv",
                     {PITLANE_BINARY, "server", "--port", std::to_string(kPort), "--track",
                      "Harbour_Oval", "--laps", "1", "--cars", "3", "--players", "3", "--json"}),
        folder / "srv.out", folder / "srv.err");
    ASSERT_TRUE(server_->WaitToSay("on UDP port", kStartDeadline)) << server_->err();
    for (const char* player : kPlayers)
      clients_.push_back(std::make_unique<Child>(
          network_->On(player, {PITLANE_BINARY, "--headless", "--join",
                                network_->Address("srv") + ":" + std::to_string(kPort), "--name",
                                std::string("Player ") + player, "--autopilot", "--json"}),
          folder / (std::string(player) + ".out"), folder / (std::string(player) + ".err")));
  }

  // Waits for the server to say `text`.
  void AwaitServer(const std::string& text) {
    ASSERT_TRUE(server_->WaitToSay(text, kStartDeadline)) << text << " in\n" << server_->err();
  }

  // The server's table, and every client in `players` printing the same.
  void ExpectTheSameResult(std::vector<std::size_t> players) {
    ASSERT_EQ(server_->Wait(kRaceDeadline), 0) << server_->err();
    for (std::size_t i : players) {
      ASSERT_EQ(clients_[i]->Wait(30s), 0) << clients_[i]->err();
      EXPECT_EQ(clients_[i]->out(), server_->out()) << clients_[i]->err();
    }
    // Every car finished, whoever drove it at the end.
    EXPECT_EQ(server_->out().find("\"finished\": false"), std::string::npos) << server_->out();
  }

  std::unique_ptr<TestNetwork> network_;
  std::unique_ptr<Child> server_;
  std::vector<std::unique_ptr<Child>> clients_;
};

TEST_F(OnlineNetwork, ThreePlayersOnADelayedLossyLinkPrintTheSameResult) {
  ASSERT_NO_FATAL_FAILURE(StartRace());
  ExpectTheSameResult({0, 1, 2});
}

TEST_F(OnlineNetwork, AKilledClientsCarIsTakenOverAndTheRaceFinishes) {
  ASSERT_NO_FATAL_FAILURE(StartRace());
  ASSERT_NO_FATAL_FAILURE(AwaitServer("the race is on"));
  std::this_thread::sleep_for(2s);
  clients_[1]->Kill();
  ExpectTheSameResult({0, 2});
  EXPECT_NE(server_->err().find("Player c2 is not answering: a computer driver took the car"),
            std::string::npos)
      << server_->err();
  // The taken-over car still finishes under its player's name.
  EXPECT_NE(server_->out().find("\"driver\": \"Player c2\""), std::string::npos);
}

// A player cut off comes back and drives again. Cut in the race for 5 s, their car goes on
// without them (the connection may or may not have been dropped by then); cut as the countdown
// starts for 8 s, long enough for both ends to drop the connection, they also miss the "GO",
// which goes to the players connected then.
struct Cut {
  const char* name;
  const char* after;  // what the server says first
  std::chrono::seconds wait, cut;
  std::vector<const char*> said;
};
void PrintTo(const Cut& cut, std::ostream* out) {
  *out << cut.name;
}
class OnlineNetworkCut : public OnlineNetwork, public ::testing::WithParamInterface<Cut> {};

TEST_P(OnlineNetworkCut, AClientCutOffTakesItsCarBack) {
  const Cut& cut = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartRace());
  ASSERT_NO_FATAL_FAILURE(AwaitServer(cut.after));
  std::this_thread::sleep_for(cut.wait);
  ASSERT_TRUE(network_->Cut("c1", true));
  std::this_thread::sleep_for(cut.cut);
  ASSERT_TRUE(network_->Cut("c1", false));
  ExpectTheSameResult({0, 1, 2});
  const std::string said = server_->err();
  for (const char* line : cut.said)
    EXPECT_NE(said.find(line), std::string::npos) << line << " in\n" << said;
}

INSTANTIATE_TEST_SUITE_P(
    When, OnlineNetworkCut,
    ::testing::Values(Cut{"InTheRaceForFiveSeconds",
                          "the race is on",
                          2s,
                          5s,
                          {"Player c1 is not answering", "Player c1 took the car back"}},
                      Cut{"AsTheCountdownStarts",
                          "the countdown starts",
                          0s,
                          8s,
                          {"Player c1 is not answering", "Player c1 lost the connection",
                           "Player c1 is back", "Player c1 took the car back"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OnlineNetwork, AKilledServerEndsEveryClientWithItsMessage) {
  ASSERT_NO_FATAL_FAILURE(StartRace());
  ASSERT_NO_FATAL_FAILURE(AwaitServer("the race is on"));
  std::this_thread::sleep_for(1s);
  server_->Kill();
  for (auto& client : clients_) {
    EXPECT_EQ(client->Wait(30s), 4) << client->err();
    EXPECT_NE(client->err().find("the server went away"), std::string::npos) << client->err();
    EXPECT_EQ(client->out(), "");
  }
}

}  // namespace
}  // namespace pitlane
