// The online page in two games of one process, each its own engine: one hosts from the pages,
// the other finds it on the network (this machine's loopback) and joins; both reach the waiting
// room and then the race.

#include "net/online_lobby.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/game_run.h"
#include "frontend/menu_manager.h"
#include "input/init_mobile_inputs.h"
#include "net/process.h"
#include "net/race_client.h"
#include "net/race_link.h"
#include "net/race_server.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/engine.h"
#include "platform/scene/scene_manager.h"
#include "platform/settings/settings.h"
#include "platform/ui/ui.h"
#include "race/time_result.h"
#include "vehicle/car_controller.h"

namespace pitlane::net {
namespace {

struct Game {
  std::unique_ptr<platform::Engine> engine;

  Game() {
    app::RunOptions run;
    run.content = std::filesystem::path(PITLANE_SOURCE_DIR) / "content";
    run.scratchSettings = true;
    auto made = app::MakeGameEngine(run);
    EXPECT_TRUE(made.ok());
    engine = std::move(*made);
  }
  void Open() { ASSERT_TRUE(engine->scenes().LoadNow("Zarvo_Lobby").ok()); }
  void Frame() { engine->RunFrame(0.02f); }
  int Page() const {
    platform::GameObject* canvas = engine->Find("Canvas_MainMenu");
    return canvas ? canvas->GetComponent<Menu_Manager>()->CurrentPage : -1;
  }
  // Presses a control of the page on show, as a click would.
  bool Press(const std::string& path) {
    platform::GameObject* canvas = engine->Find("Canvas_MainMenu");
    platform::GameObject* control = canvas ? canvas->transform().Find(path) : nullptr;
    auto* button = control ? control->GetComponent<platform::Button>() : nullptr;
    if (button == nullptr || !control->activeInHierarchy()) return false;
    button->Press();
    return true;
  }
  std::string Text(const std::string& path) {
    platform::GameObject* canvas = engine->Find("Canvas_MainMenu");
    platform::GameObject* text = canvas ? canvas->transform().Find(path) : nullptr;
    return text ? text->GetComponent<platform::Text>()->text : "";
  }
};

template <class Until>
bool Pump(Game& a, Game& b, Until until, int frames = 600) {
  for (int i = 0; i < frames; ++i) {
    a.Frame();
    b.Frame();
    if (until()) return true;
  }
  return false;
}

TEST(OnlineLobby, AGameHostedOnThePagesIsFoundJoinedAndRaced) {
  setenv("PITLANE_LAN_BROADCAST", "127.255.255.255", 1);
  platform::Log::SetQuiet(true);
  Game host, guest;
  host.engine->settings().SetInt("OnlinePort", test_support::FreeUdpPort());
  host.engine->settings().SetString("OnlinePlayerName", "Host<b>");
  // The host's own choices for races on this screen, which the online race must leave alone.
  host.engine->settings().SetInt("HowManyPlayers", 2);
  host.engine->settings().SetInt("Player_1_CarLastSelection", 2);
  guest.engine->settings().SetString("OnlinePlayerName", "Guest");
  host.Open();
  guest.Open();
  host.Frame();
  guest.Frame();

  ASSERT_TRUE(host.Press("Page_00_Online/Btn_Host"));
  host.Frame();
  ASSERT_EQ(host.Page(), 1);
  ASSERT_TRUE(host.Press("Page_01_Host/Row_Laps/Btn_Less"));
  ASSERT_TRUE(host.Press("Page_01_Host/Row_Laps/Btn_Less"));
  ASSERT_TRUE(host.Press("Page_01_Host/Row_Laps/Btn_Less"));
  EXPECT_EQ(host.Text("Page_01_Host/Row_Laps/Txt_Value"), "1 LAP");
  ASSERT_TRUE(host.Press("Page_01_Host/Btn_StartHosting"));
  host.Frame();
  ASSERT_EQ(host.Page(), 3);

  ASSERT_TRUE(guest.Press("Page_00_Online/Btn_Join"));
  ASSERT_TRUE(Pump(host, guest, [&] { return guest.Press("Page_02_Join/Grp_Found/Btn_Found_0"); }))
      << "the hosted game was never found";
  const auto pressed = std::chrono::steady_clock::now();
  ASSERT_TRUE(Pump(host, guest, [&] { return guest.Page() == 3; }))
      << guest.Text("Page_02_Join/Txt_JoinStatus");
  const double joinSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
  EXPECT_LT(joinSeconds, 1.0);
  ASSERT_TRUE(Pump(host, guest, [&] {
    return guest.Text("Page_03_WaitingRoom/Panel_Seats/Txt_Seat_1").find("Guest") !=
           std::string::npos;
  }));
  EXPECT_NE(host.Text("Page_03_WaitingRoom/Panel_Seats/Txt_Seat_0").find("Hostb"),
            std::string::npos);

  // The host cannot start before everyone is ready.
  ASSERT_TRUE(host.Press("Page_03_WaitingRoom/Btn_Start"));
  EXPECT_NE(host.Text("Page_03_WaitingRoom/Txt_RoomStatus").find("is not ready"),
            std::string::npos);
  ASSERT_TRUE(guest.Press("Page_03_WaitingRoom/Row_Car/Btn_More"));
  ASSERT_TRUE(guest.Press("Page_03_WaitingRoom/Btn_Ready"));
  ASSERT_TRUE(host.Press("Page_03_WaitingRoom/Btn_Ready"));
  ASSERT_TRUE(Pump(host, guest, [&] {
    return host.Text("Page_03_WaitingRoom/Panel_Seats/Txt_Seat_1").find("READY") !=
           std::string::npos;
  }));
  ASSERT_TRUE(host.Press("Page_03_WaitingRoom/Btn_Start"));

  // Both games load the track. (One process holds one race: the race itself is raced by the
  // whole-program tests.)
  ASSERT_TRUE(Pump(host, guest, [&] {
    auto* client = guest.engine->Find("RaceClient")->GetComponent<RaceClient>();
    return client->phase() == RaceClient::Phase::Loading ||
           client->phase() == RaceClient::Phase::Racing;
  }));
  auto* server = host.engine->Find("RaceServer")->GetComponent<RaceServer>();
  EXPECT_NE(server->phase(), RaceServer::Phase::Lobby);
  EXPECT_EQ(host.engine->settings().GetString("Which_GameMode"), "OnlineMultiPlayer");
  EXPECT_EQ(guest.engine->settings().GetString("Which_GameMode"), "OnlineMultiPlayer");
  ASSERT_EQ(server->seats().size(), 4u);
  EXPECT_EQ(server->seats()[1].name, "Guest");
  EXPECT_EQ(server->seats()[1].car, 1);
  // The host's game spawns the field with each player's car, and gives the choices back.
  ASSERT_TRUE(Pump(host, guest, [&] { return server->phase() >= RaceServer::Phase::Grid; }));
  ASSERT_NE(server->localCar(), nullptr);
  EXPECT_EQ(server->localCar()->gameObject().name(), "Car_01");
  EXPECT_EQ(host.engine->settings().GetInt("HowManyPlayers"), 2);
  EXPECT_EQ(host.engine->settings().GetInt("Player_1_CarLastSelection"), 2);
  EXPECT_FALSE(host.engine->settings().HasKey("Player_3_CarLastSelection"));

  // The on-screen driving buttons drive the host's own car, and the result page names the cars
  // by the players' names as the server's table does (here the host's screen; a guest's is the
  // same call with the table it was sent). A field of the table of another type counts as
  // missing.
  platform::GameObject* buttons = host.engine->Find("Canvas_MobileButtons");
  ASSERT_NE(buttons, nullptr);
  EXPECT_EQ(buttons->GetComponent<InitMobileInputs>()->carController.get(), server->localCar());
  Result table;
  table.json = R"({"cars": [
      {"place": 1, "player": 2, "driver": "Guest", "finished": true, "timeSeconds": 30.5},
      {"place": 2, "player": 1, "driver": "Hostb", "finished": true, "timeSeconds": 31.25},
      {"place": "3", "player": 3, "driver": 7, "finished": "yes", "timeSeconds": null}]})";
  ShowOnlineResultPage(FindOnlineTrack(*host.engine), table, true);
  host.Frame();
  EXPECT_EQ(host.Page(), 6);
  platform::GameObject* list =
      host.engine->Find("Canvas_MainMenu")->transform().Find("Page_06_ArcadeResult/Result_Arcade");
  ASSERT_NE(list, nullptr);
  const std::vector<std::string> names = {"Hostb", "Guest", ""};
  EXPECT_EQ(list->GetComponent<TimeResult>()->driverNames, names);
  platform::Log::SetQuiet(false);
}

}  // namespace
}  // namespace pitlane::net
