#pragma once

#include <memory>
#include <string>
#include <vector>

#include "net/transport.h"
#include "platform/component.h"
#include "platform/fields.h"
#include "platform/ui.h"

namespace pitlane {
class Menu_Manager;
}

namespace pitlane::net {

class RaceClient;
class RaceServer;

// The menu's online page ("Zarvo_Lobby"): host a race (track, laps, field size) or join one (by
// address, typed, or from the games found on the local network), then the waiting room, which
// lists the players with their cars and ready marks; the host starts once every player is
// ready. Pages: 0 online, 1 host, 2 join, 3 waiting room. The session it opens lives on past the
// scene into the race.
class OnlineLobby final : public platform::Component {
  PITLANE_TYPE(OnlineLobby)

 public:
  platform::Ref<Menu_Manager> pages;
  platform::Ref<platform::EventSystem> eventSystem;
  platform::Ref<platform::Text> txt_Message;
  platform::Ref<platform::Text> txt_Track;
  platform::Ref<platform::Text> txt_Laps;
  platform::Ref<platform::Text> txt_Cars;
  platform::Ref<platform::Text> txt_Address;
  platform::Ref<platform::Text> txt_JoinStatus;
  std::vector<platform::Ref<platform::GameObject>> btn_Found;
  platform::Ref<platform::Text> txt_Room;
  std::vector<platform::Ref<platform::Text>> txt_Seats;
  platform::Ref<platform::Text> txt_Car;
  platform::Ref<platform::Text> txt_Ready;
  platform::Ref<platform::Text> txt_RoomStatus;
  platform::Ref<platform::GameObject> btn_Start;
  platform::Ref<platform::GameObject> btn_Ready;
  platform::Ref<platform::GameObject> btn_Address;
  std::vector<std::string> tracks;      // scene names, in the menu's order
  std::vector<std::string> trackNames;  // as shown
  std::vector<std::string> carNames;

  void Fields(platform::FieldVisitor& v) override;
  void Methods(platform::MethodVisitor& m) override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  void Btn_Host();
  void Btn_Join();
  void Btn_Track(int step);
  void Btn_Laps(int step);
  void Btn_Cars(int step);
  void Btn_StartHosting();
  void Btn_JoinAddress();
  void Btn_JoinFound(int index);
  void Btn_Car(int step);
  void Btn_Ready();
  void Btn_StartRace();
  void Btn_Leave();

  // Why the last online game ended early, shown when the page opens next; set by the session.
  static std::string& LastMessage();
  // The port a hosted game listens on.
  static constexpr std::uint16_t kDefaultPort = 47800;

 private:
  void ShowSettings();
  void ShowRoom();
  void TypeAddress();
  void Search();
  void JoinAt(const std::string& address);
  void CloseSession();

  int track_ = 0;
  int laps_ = 3;
  int cars_ = 4;
  int car_ = 0;
  bool ready_ = false;
  std::string address_;
  std::unique_ptr<LanSearch> search_;
  std::vector<LanGame> found_;
  double lastAsk_ = -10.0;
  platform::Ref<RaceServer> server_;
  platform::Ref<RaceClient> client_;
};

}  // namespace pitlane::net
