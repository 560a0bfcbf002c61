// Online races across a network of their own: a server and three headless clients, each in a
// network namespace of its own, every client on a line of 50 ms each way with 10 ms of jitter
// (a round trip of 100 ms, jitter 20 ms) losing 2 % of its packets. Skipped, saying why, where
// namespaces cannot be made.

#include <chrono>
#include <memory>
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
        network_->On("srv", {PITLANE_BINARY, "server", "--port", std::to_string(kPort), "--track",
                             "Harbour_Oval", "--laps", "1", "--players", "3", "--json"}),
        folder / "srv.out", folder / "srv.err");
    std::this_thread::sleep_for(300ms);
    for (const char* player : kPlayers)
      clients_.push_back(std::make_unique<Child>(
          network_->On(player, {PITLANE_BINARY, "--headless", "--join",
                                network_->Address("srv") + ":" + std::to_string(kPort), "--name",
                                std::string("Player ") + player, "--autopilot", "--json"}),
          folder / (std::string(player) + ".out"), folder / (std::string(player) + ".err")));
  }

  std::unique_ptr<TestNetwork> network_;
  std::unique_ptr<Child> server_;
  std::vector<std::unique_ptr<Child>> clients_;
};

TEST_F(OnlineNetwork, ThreePlayersOnADelayedLossyLinkPrintTheSameResult) {
  StartRace();
  ASSERT_EQ(server_->Wait(150s), 0) << server_->err();
  for (auto& client : clients_) {
    ASSERT_EQ(client->Wait(30s), 0) << client->err();
    EXPECT_EQ(client->out(), server_->out()) << client->err();
  }
  EXPECT_EQ(server_->out().find("\"finished\": false"), std::string::npos) << server_->out();
}

TEST_F(OnlineNetwork, AKilledClientsCarIsTakenOverAndTheRaceFinishes) {
  StartRace();
  std::this_thread::sleep_for(10s);
  clients_[1]->Kill();
  ASSERT_EQ(server_->Wait(150s), 0) << server_->err();
  EXPECT_NE(server_->err().find("Player c2 is not answering: a computer driver took the car"),
            std::string::npos)
      << server_->err();
  for (std::size_t i : {0u, 2u}) {
    ASSERT_EQ(clients_[i]->Wait(30s), 0) << clients_[i]->err();
    EXPECT_EQ(clients_[i]->out(), server_->out());
  }
  // The taken-over car still finishes under its player's name.
  EXPECT_NE(server_->out().find("\"driver\": \"Player c2\""), std::string::npos);
  EXPECT_EQ(server_->out().find("\"finished\": false"), std::string::npos) << server_->out();
}

TEST_F(OnlineNetwork, AClientCutOffForFiveSecondsTakesItsCarBack) {
  StartRace();
  std::this_thread::sleep_for(9s);
  ASSERT_TRUE(network_->Cut("c1", true));
  std::this_thread::sleep_for(5s);
  ASSERT_TRUE(network_->Cut("c1", false));
  ASSERT_EQ(server_->Wait(150s), 0) << server_->err();
  const std::string said = server_->err();
  EXPECT_NE(said.find("Player c1 is not answering"), std::string::npos) << said;
  EXPECT_NE(said.find("Player c1 took the car back"), std::string::npos) << said;
  for (auto& client : clients_) {
    ASSERT_EQ(client->Wait(30s), 0) << client->err();
    EXPECT_EQ(client->out(), server_->out());
  }
}

TEST_F(OnlineNetwork, AKilledServerEndsEveryClientWithItsMessage) {
  StartRace();
  std::this_thread::sleep_for(8s);
  server_->Kill();
  for (auto& client : clients_) {
    EXPECT_EQ(client->Wait(30s), 4) << client->err();
    EXPECT_NE(client->err().find("the server went away"), std::string::npos) << client->err();
    EXPECT_EQ(client->out(), "");
  }
}

}  // namespace
}  // namespace pitlane
