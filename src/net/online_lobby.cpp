/*
 * Runs the online menu pages, from the race settings or a typed address to the waiting room.
 * Button methods change the local choices and open a server or a client session; Update then polls
 * that session every frame and moves between pages as its phase changes. ShowSettings and ShowRoom
 * write the state back into the labels. The LAN search is opened by Btn_Join and polled only while
 * the join page shows. Session objects are destroyed on leaving, on failure or when the page next
 * starts, but not in OnDestroy, so that a race can carry on with them.
 */
#include "net/online_lobby.h"

#include <algorithm>

#include "frontend/menu_manager.h"
#include "net/join_check.h"
#include "net/race_client.h"
#include "net/race_server.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/scene_manager.h"
#include "platform/settings.h"

namespace pitlane::net {

namespace {

// These numbers are passed to the page manager and compared with its CurrentPage, so they must
// match the order of the pages there.
constexpr int kOnlinePage = 0;
constexpr int kHostPage = 1;
constexpr int kJoinPage = 2;
constexpr int kRoomPage = 3;
// Counts the whole typed text, port included.
constexpr std::size_t kLongestAddress = 64;

// An unset label is skipped, so callers need not check their references.
void SetText(const platform::Ref<platform::Text>& text, const std::string& value) {
  if (text) text->text = value;
}

std::string PlayerName(const platform::SettingsStore& settings) {
  const std::string stored = settings.GetString("OnlinePlayerName");
  // Slot 0 means that a stored name with no usable characters becomes "Player 1", while an empty
  // one becomes "Player".
  return SanitizeName(stored.empty() ? "Player" : stored, 0);
}

}  // namespace

std::string& OnlineLobby::LastMessage() {
  // Being static, the text outlives the scene, and callers set it through the returned reference.
  static std::string message;
  return message;
}

// The choices, the typed address and the session references are not visited; they begin at their
// defaults or are set in Start.
void OnlineLobby::Fields(platform::FieldVisitor& v) {
  v("pages", pages);
  v("eventSystem", eventSystem);
  v("txt_Message", txt_Message);
  v("txt_Track", txt_Track);
  v("txt_Laps", txt_Laps);
  v("txt_Cars", txt_Cars);
  v("txt_Address", txt_Address);
  v("txt_JoinStatus", txt_JoinStatus);
  v("btn_Found", btn_Found);
  v("txt_Room", txt_Room);
  v("txt_Seats", txt_Seats);
  v("txt_Car", txt_Car);
  v("txt_Ready", txt_Ready);
  v("txt_RoomStatus", txt_RoomStatus);
  v("btn_Start", btn_Start);
  v("btn_Ready", btn_Ready);
  v("btn_Address", btn_Address);
  v("tracks", tracks);
  v("trackNames", trackNames);
  v("carNames", carNames);
}

void OnlineLobby::Methods(platform::MethodVisitor& m) {
  m("Btn_Host", &OnlineLobby::Btn_Host);
  m("Btn_Join", &OnlineLobby::Btn_Join);
  m("Btn_Track", &OnlineLobby::Btn_Track);
  m("Btn_Laps", &OnlineLobby::Btn_Laps);
  m("Btn_Cars", &OnlineLobby::Btn_Cars);
  m("Btn_StartHosting", &OnlineLobby::Btn_StartHosting);
  m("Btn_JoinAddress", &OnlineLobby::Btn_JoinAddress);
  m("Btn_JoinFound", &OnlineLobby::Btn_JoinFound);
  m("Btn_Car", &OnlineLobby::Btn_Car);
  m("Btn_Ready", &OnlineLobby::Btn_Ready);
  m("Btn_StartRace", &OnlineLobby::Btn_StartRace);
  m("Btn_Leave", &OnlineLobby::Btn_Leave);
}

void OnlineLobby::Start() {
  const platform::SettingsStore& settings = engine().settings();
  address_ = settings.GetString("OnlineJoinAddress");
  // With no car names the upper limit is 0 rather than -1, which keeps the clamp range valid.
  car_ = std::clamp(settings.GetInt("Player_0_CarLastSelection"), 0,
                    std::max(0, static_cast<int>(carNames.size()) - 1));
  // Taking the message also empties it, so it is shown once and the next visit gets the greeting.
  const std::string last = std::exchange(LastMessage(), {});
  SetText(txt_Message, last.empty() ? "Race up to eight players, on this network or across the "
                                      "internet.\nEmpty places are computer cars."
                                    : last);
  // A session left over from a race that is over goes with the page.
  for (const char* name : {"RaceServer", "RaceClient"})
    if (platform::GameObject* left = engine().Find(name)) engine().Destroy(left);
  ShowSettings();
}

void OnlineLobby::OnDestroy() {
  // Only the search ends here; the server or client object is left alone.
  search_.reset();
}

void OnlineLobby::ShowSettings() {
  if (!tracks.empty()) {
    // Btn_Track adds its step unchecked and relies on this wrap. With 3 tracks, -1 gives (-1 + 3)
    // % 3 = 2, the last one, and 3 gives 0. Btn_StartHosting indexes tracks with the result.
    track_ = (track_ % static_cast<int>(tracks.size()) + static_cast<int>(tracks.size())) %
             static_cast<int>(tracks.size());
    SetText(txt_Track, static_cast<std::size_t>(track_) < trackNames.size() ? trackNames[track_]
                                                                            : tracks[track_]);
  }
  SetText(txt_Laps, std::to_string(laps_) + (laps_ == 1 ? " LAP" : " LAPS"));
  SetText(txt_Cars, std::to_string(cars_) + " CARS");
  SetText(txt_Address, address_.empty() ? "type an address: 192.168.1.20:47800" : address_);
}

void OnlineLobby::Btn_Host() {
  if (pages) pages->GoToOtherPageWithHisNumber(kHostPage);
}

void OnlineLobby::Btn_Join() {
  if (pages) pages->GoToOtherPageWithHisNumber(kJoinPage);
  SetText(txt_JoinStatus, "Looking for games on this network...");
  std::string error;
  search_ = LanSearch::Open(LanBroadcastAddress(), error);
  if (!search_) SetText(txt_JoinStatus, "No search on this network: " + error);
  found_.clear();
  // Lies far enough back for the next Search to ask at once instead of waiting out the one-second
  // interval.
  lastAsk_ = -10.0;
}

void OnlineLobby::Btn_Track(int step) {
  track_ += step;
  ShowSettings();
}

void OnlineLobby::Btn_Laps(int step) {
  laps_ = std::clamp(laps_ + step, 1, 9);
  ShowSettings();
}

void OnlineLobby::Btn_Cars(int step) {
  cars_ = std::clamp(cars_ + step, 2, kMaxCars);
  ShowSettings();
}

void OnlineLobby::Btn_StartHosting() {
  // Without tracks, track_ is not wrapped and there is nothing to index below.
  if (tracks.empty()) return;
  RaceServer::Options options;
  options.port = static_cast<std::uint16_t>(engine().settings().GetInt("OnlinePort"));
  // A port setting of 0 selects the default port.
  if (options.port == 0) options.port = kDefaultPort;
  options.settings = {tracks[static_cast<std::size_t>(track_)], static_cast<std::uint8_t>(laps_),
                      static_cast<std::uint8_t>(cars_), static_cast<std::uint8_t>(cars_)};
  options.hostPlays = true;
  options.hostName = PlayerName(engine().settings());
  options.hostCar = static_cast<std::uint8_t>(car_);
  // At least one choice is offered even when the scene lists no car names.
  options.carChoices = std::max(1, static_cast<int>(carNames.size()));
  options.content = ContentDigests(engine().scenes().contentRoot(), tracks);
  options.inWindow = true;
  std::string error;
  RaceServer* server = RaceServer::Open(engine(), options, error);
  // On failure the reason goes to the online page's message line and the host returns there;
  // server_ is not touched.
  if (server == nullptr) {
    SetText(txt_Message, "This game cannot host: " + error);
    if (pages) pages->GoToOtherPageWithHisNumber(kOnlinePage);
    return;
  }
  server_ = server;
  ready_ = false;
  if (pages) pages->GoToOtherPageWithHisNumber(kRoomPage);
  // Puts the focus on the ready button, so keyboard and pad users land on a control of the new
  // page.
  if (eventSystem && btn_Ready) eventSystem->SetSelectedGameObject(btn_Ready.get());
}

// Splits the text into host and port, then opens a client. Success here means only that the
// attempt has begun: Update follows the client's phase and shows the room or the failure.
void OnlineLobby::JoinAt(const std::string& address) {
  RaceClient::Options options;
  std::string host;
  std::uint16_t port = 0;
  const std::size_t colon = address.rfind(':');
  host = colon == std::string::npos ? address : address.substr(0, colon);
  port = kDefaultPort;
  if (colon != std::string::npos) {
    const std::string digits = address.substr(colon + 1);
    // Anything but one to five digits becomes 0, which the range test rejects. The length limit
    // also keeps std::stoi from overflowing: "99999" converts and is then refused as above 65535.
    const int value =
        digits.empty() || digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), ::isdigit)
            ? 0
            : std::stoi(digits);
    if (value < 1 || value > 65535) {
      SetText(txt_JoinStatus, "\"" + digits + "\" is not a port (1 to 65535)");
      return;
    }
    port = static_cast<std::uint16_t>(value);
  }
  if (host.empty()) {
    SetText(txt_JoinStatus, "Type the host's address first");
    return;
  }
  options.host = host;
  options.port = port;
  options.name = PlayerName(engine().settings());
  options.content = ContentDigests(engine().scenes().contentRoot(), tracks);
  options.car = static_cast<std::uint8_t>(car_);
  options.inWindow = true;
  std::string error;
  RaceClient* client = RaceClient::Open(engine(), options, error);
  if (client == nullptr) {
    SetText(txt_JoinStatus, error);
    return;
  }
  client_ = client;
  ready_ = false;
  // Stored only once the client has opened, so a malformed address does not replace the last one.
  // Start reads it back as the typed address.
  engine().settings().SetString("OnlineJoinAddress", address);
  SetText(txt_JoinStatus, "Joining " + host + ":" + std::to_string(port) + "...");
}

void OnlineLobby::Btn_JoinAddress() {
  JoinAt(address_);
}

void OnlineLobby::Btn_JoinFound(int index) {
  // The index comes from the button, while the list is emptied on each Btn_Join, so it is checked
  // against the current size.
  if (index < 0 || static_cast<std::size_t>(index) >= found_.size()) return;
  const LanGame& game = found_[static_cast<std::size_t>(index)];
  JoinAt(game.address + ":" + std::to_string(game.port));
}

void OnlineLobby::Btn_Car(int step) {
  const int count = std::max(1, static_cast<int>(carNames.size()));
  // The added count keeps a step back from going negative: with 4 cars, 0 - 1 gives (-1 + 4) % 4 =
  // 3.
  car_ = ((car_ + step) % count + count) % count;
  // A new car withdraws the ready mark, so the player has to confirm the changed choice.
  ready_ = false;
  if (server_) server_->SetHostChoice(static_cast<std::uint8_t>(car_), ready_);
  if (client_) client_->SetChoice(static_cast<std::uint8_t>(car_), ready_);
}

void OnlineLobby::Btn_Ready() {
  ready_ = !ready_;
  if (server_) server_->SetHostChoice(static_cast<std::uint8_t>(car_), ready_);
  if (client_) client_->SetChoice(static_cast<std::uint8_t>(car_), ready_);
}

void OnlineLobby::Btn_StartRace() {
  if (!server_) {
    SetText(txt_RoomStatus, "The host starts the race");
    return;
  }
  // An empty answer means the start was accepted; otherwise the text says what is still in the
  // way.
  const std::string why = server_->StartRace();
  if (!why.empty()) SetText(txt_RoomStatus, "Not yet: " + why);
}

// Destroys the objects that carry the session, then clears both references so that Update and
// ShowRoom stop using them.
void OnlineLobby::CloseSession() {
  if (server_) engine().Destroy(&server_->gameObject());
  if (client_) engine().Destroy(&client_->gameObject());
  server_ = nullptr;
  client_ = nullptr;
}

void OnlineLobby::Btn_Leave() {
  CloseSession();
  if (pages) pages->GoToOtherPageWithHisNumber(kOnlinePage);
}

// Builds text from key presses, one frame at a time. Keys that go down in the same frame are added
// as digits, then letters, then punctuation, whatever order they were pressed in.
void OnlineLobby::TypeAddress() {
  using platform::KeyCode;
  const platform::Input& in = input();
  std::string typed;
  for (int digit = 0; digit < 10; ++digit) {
    // Relies on the digit key codes being consecutive, as the letter loop does for A to Z.
    const auto alpha = static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + digit);
    const auto keypad = static_cast<KeyCode>(static_cast<int>(KeyCode::Keypad0) + digit);
    if (in.GetKeyDown(alpha) || in.GetKeyDown(keypad)) typed += static_cast<char>('0' + digit);
  }
  for (int letter = 0; letter < 26; ++letter)
    if (in.GetKeyDown(static_cast<KeyCode>(static_cast<int>(KeyCode::A) + letter)))
      typed += static_cast<char>('a' + letter);
  if (in.GetKeyDown(KeyCode::Period) || in.GetKeyDown(KeyCode::KeypadPeriod)) typed += '.';
  if (in.GetKeyDown(KeyCode::Minus)) typed += '-';
  // The semicolon key counts as a colon because on US keyboards they share one key, and Shift is
  // not looked at.
  if (in.GetKeyDown(KeyCode::Colon) || in.GetKeyDown(KeyCode::Semicolon)) typed += ':';
  const bool erase = in.GetKeyDown(KeyCode::Backspace);
  if (typed.empty() && !erase) return;
  // Erasing comes first, so a character typed in the same frame as Backspace replaces the last
  // one.
  if (erase && !address_.empty()) address_.pop_back();
  address_ += typed;
  if (address_.size() > kLongestAddress) address_.resize(kLongestAddress);
  ShowSettings();
}

void OnlineLobby::Search() {
  if (!search_) return;
  const double now = engine().time().time;
  // Asks at most about once a second, while answers are collected every frame.
  if (now - lastAsk_ > 1.0) {
    lastAsk_ = now;
    search_->Ask();
  }
  for (LanGame& game : search_->Collect()) {
    // Address and port identify a game. A repeated answer overwrites its entry in place, which
    // refreshes the player count and keeps the game on the same button.
    auto same = std::find_if(found_.begin(), found_.end(), [&](const LanGame& known) {
      return known.address == game.address && known.port == game.port;
    });
    if (same != found_.end())
      *same = game;
    else
      found_.push_back(game);
  }
  // Button i shows game i, which is the index Btn_JoinFound expects. Spare buttons are hidden, and
  // games beyond the last button stay in the list unseen.
  for (std::size_t i = 0; i < btn_Found.size(); ++i) {
    platform::GameObject* button = btn_Found[i].get();
    if (button == nullptr) continue;
    const bool shown = i < found_.size();
    button->SetActive(shown);
    if (!shown) continue;
    const LanGame& game = found_[i];
    // Turns the scene name into the shown name; a track this menu does not list keeps its scene
    // name.
    const std::string track = [&] {
      for (std::size_t t = 0; t < tracks.size() && t < trackNames.size(); ++t)
        if (tracks[t] == game.track) return trackNames[t];
      return game.track;
    }();
    platform::GameObject* caption = button->transform().Find("Txt_Label");
    if (auto* label = caption ? caption->GetComponent<platform::Text>() : nullptr)
      label->text = SanitizeName(game.host, 0) + "  -  " + track + "  (" +
                    std::to_string(game.players) + "/" + std::to_string(game.maxPlayers) + ")";
  }
  // Held back while a client exists, so that "Joining..." stays readable.
  if (!found_.empty() && !client_) SetText(txt_JoinStatus, "Games on this network:");
}

// Draws the room from one Lobby, whichever side this is: a host assembles it from the server's
// seats, a client uses the one its session holds.
void OnlineLobby::ShowRoom() {
  const Lobby* lobby = nullptr;
  Lobby hosted;
  if (server_) {
    hosted.settings = server_->settings();
    const auto& seats = server_->seats();
    // Empty seats are skipped but the slot number is kept. With slots 0 and 2 taken, the first two
    // rows read "1." and "3.".
    for (std::size_t slot = 0; slot < seats.size(); ++slot)
      if (seats[slot].used)
        hosted.seats.push_back({static_cast<std::uint8_t>(slot), seats[slot].name, seats[slot].car,
                                seats[slot].ready, seats[slot].connected});
    lobby = &hosted;
  } else if (client_) {
    lobby = &client_->lobby();
  }
  if (lobby == nullptr) return;
  std::string track = lobby->settings.track;
  for (std::size_t t = 0; t < tracks.size() && t < trackNames.size(); ++t)
    if (tracks[t] == track) track = trackNames[t];
  SetText(txt_Room, track + ",  " + std::to_string(lobby->settings.laps) +
                        (lobby->settings.laps == 1 ? " lap,  " : " laps,  ") +
                        std::to_string(lobby->settings.cars) + " cars" +
                        (server_ ? "  -  hosting on port " + std::to_string(server_->port()) : ""));
  // Rows past the last seat get an empty line, which clears players who have left.
  for (std::size_t row = 0; row < txt_Seats.size(); ++row) {
    std::string line;
    if (row < lobby->seats.size()) {
      const LobbySeat& seat = lobby->seats[row];
      const std::string car =
          seat.car < carNames.size() ? carNames[seat.car] : "car " + std::to_string(seat.car + 1);
      line = std::to_string(seat.slot + 1) + ".  " + seat.name + "   " + car + "   " +
             (!seat.connected ? "(gone)"
              : seat.ready    ? "READY"
                              : "choosing");
    }
    SetText(txt_Seats[row], line);
  }
  SetText(txt_Car, static_cast<std::size_t>(car_) < carNames.size() ? carNames[car_] : "CAR");
  SetText(txt_Ready, ready_ ? "READY: YES" : "READY: NO");
  // Only the host sees the start button.
  if (btn_Start) btn_Start->SetActive(static_cast<bool>(server_));
}

void OnlineLobby::Update() {
  // Read once, so a page change made below takes effect here in the next frame.
  const int page = pages ? pages->CurrentPage : kOnlinePage;
  if (page == kJoinPage) {
    TypeAddress();
    Search();
  }
  if (client_) {
    switch (client_->phase()) {
      case RaceClient::Phase::Lobby:
        // The client reaches its lobby while another page still shows, so this moves the player
        // into the room; once there, the block is skipped.
        if (page != kRoomPage) {
          if (pages) pages->GoToOtherPageWithHisNumber(kRoomPage);
          if (eventSystem && btn_Ready) eventSystem->SetSelectedGameObject(btn_Ready.get());
          SetText(txt_RoomStatus, "Choose your car, then READY: the host starts the race");
        }
        break;
      case RaceClient::Phase::Failed:
        // The failure text must be read before CloseSession clears client_. From the room it also
        // goes to the online page, where the player is sent; on the join page it stays on the
        // status line.
        SetText(page == kRoomPage ? txt_RoomStatus : txt_JoinStatus, client_->failure());
        if (page == kRoomPage) {
          if (pages) pages->GoToOtherPageWithHisNumber(kOnlinePage);
          SetText(txt_Message, client_->failure());
        }
        CloseSession();
        break;
      default:
        break;
    }
  }
  if (page == kRoomPage) ShowRoom();
}

}  // namespace pitlane::net
