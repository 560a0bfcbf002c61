/*
 * Runs one online race from waiting room to result. Transport events reach OnReceive, which sorts
 * them into the state of a seat, and a seat's slot number is also the index of its car in the
 * race. The lobby ends through StartRace; after that Update takes the race from Loading to Grid,
 * and FixedUpdate takes it through Countdown and Racing to Finished. In each fixed step one queued
 * control per player goes to that player's car, and snapshots carry the outcome back. Nothing runs
 * until Open has set the transport, and no step counts until Update has found the track.
 */
#include "net/race_server.h"

#include <algorithm>
#include <chrono>
#include <random>

#include "net/join_check.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/engine.h"
#include "platform/scene/scene_manager.h"
#include "platform/settings/settings.h"
#include "platform/ui/ui.h"
#include "race/countdown.h"
#include "race/game_manager.h"
#include "race/lap_counter.h"
#include "vehicle/cam_follow.h"
#include "vehicle/car_controller.h"

namespace pitlane::net {

namespace {

// A player silent this long gets a computer driver until their controls come back.
constexpr double kSilenceSeconds = 1.0;
// Players' packets a second: inputs come 25 a second; the rest is slack for the waiting room.
constexpr double kPacketsPerSecond = 60.0;
// The most a seat can save up: at 60 a second an empty bucket is full again after half a second.
constexpr double kPacketBurst = 30.0;
// Controls queued ahead of the step that uses them; more means the client ran ahead.
constexpr std::size_t kMostQueued = 6;
// Steps the grid waits for clients still loading the track.
constexpr std::uint32_t kLoadWaitSteps = 500;
// Seconds the server stays after sending the result, so that it arrives.
constexpr double kLingerSeconds = 1.5;

}  // namespace

// A port that cannot be opened ends here, before any object exists. A missing beacon is only
// logged, since players can still join by address. The component lives on its holder object, so
// the returned pointer is valid only until that object is destroyed.
RaceServer* RaceServer::Open(platform::Engine& engine, Options options, std::string& error) {
  // Two connections beyond the player limit leave room for a peer that is about to be told why it
  // may not join.
  auto transport = Transport::Listen(options.port, kMaxPlayers + 2, error);
  if (!transport) return nullptr;
  platform::GameObject* holder = engine.keepAliveScene().CreateObject("RaceServer");
  auto* server = holder->AddComponent<RaceServer>();
  server->options_ = std::move(options);
  server->transport_ = std::move(transport);
  std::string beaconError;
  server->beacon_ = LanBeacon::Open(beaconError);
  if (!server->beacon_) platform::Log::Info("Online: no LAN beacon (" + beaconError + ")");
  // One seat per car, sized once and not resized afterwards, so slot numbers and Seat pointers
  // stay valid. A playing host takes seat 0 and so needs at least one car.
  server->seats_.resize(server->options_.settings.cars);
  std::random_device seed;
  server->nextToken_ = (static_cast<std::uint64_t>(seed()) << 32) ^ seed();
  if (server->options_.hostPlays) {
    Seat& host = server->seats_[0];
    // `local` keeps this seat out of everything tied to a connection: the peer lookup, the sends,
    // the wait for loading and the silence check.
    host.used = host.connected = host.local = true;
    host.name = SanitizeName(server->options_.hostName, 0);
    host.car = server->options_.hostCar;
  }
  server->wallStart_ = WallSeconds();
  return server;
}

// Clients are dropped at once, because a deferred disconnect would need further polls and none
// follow. Without a transport there is nobody to tell.
void RaceServer::OnDestroy() {
  if (!transport_) return;
  for (const Seat& seat : seats_)
    if (seat.connected && !seat.local) transport_->DropNow(seat.peer);
  transport_->Flush();
}

// Counts the host and, once the lobby is over, also players who have lost their connection, as
// their seats are kept for them.
int RaceServer::players() const {
  return static_cast<int>(
      std::count_if(seats_.begin(), seats_.end(), [](const Seat& s) { return s.used; }));
}

// Null until Update has taken over the loaded track; a playing host is in slot 0.
CarController* RaceServer::localCar() const {
  if (!options_.hostPlays || !track_.ready() || track_.race->list_Cars.empty()) return nullptr;
  return track_.race->list_Cars[0].get();
}

PeerStats RaceServer::traffic() const {
  // Peer ids start at 1, so asking for 0 gives the totals of the whole host and a round trip of 0.
  return transport_ ? transport_->Stats(0) : PeerStats{};
}

void RaceServer::SetHostChoice(std::uint8_t car, bool ready) {
  if (!options_.hostPlays || phase_ != Phase::Lobby) return;
  // Out-of-range choices are clamped here, while a client's are refused in OnReceive: with three
  // cars to pick from, 7 becomes 2.
  seats_[0].car = static_cast<std::uint8_t>(std::min<int>(car, options_.carChoices - 1));
  seats_[0].ready = ready;
  SendLobby();
}

// An empty string means the race is starting. OnReceive calls this too and ignores the text, so a
// refusal there just means waiting for the next Ready.
std::string RaceServer::StartRace() {
  if (phase_ != Phase::Lobby) return "the race has started";
  for (const Seat& seat : seats_)
    if (seat.used && seat.connected && !seat.ready) return seat.name + " is not ready";
  if (players() == 0) return "no player has joined";
  BeginLoading();
  return {};
}

// --- Network --------------------------------------------------------------------------------

void RaceServer::Service() {
  // Takes what has already arrived without waiting, at most 256 events a frame; the rest stay for
  // the next one. Connected events need no action, because a peer gets a seat only through its
  // hello.
  for (int i = 0; i < 256; ++i) {
    NetEvent event = transport_->Poll(0);
    if (event.kind == NetEvent::Kind::None) break;
    if (event.kind == NetEvent::Kind::Received) OnReceive(event.peer, event.bytes);
    if (event.kind == NetEvent::Kind::Disconnected) OnLeave(event.peer);
  }
  if (beacon_) {
    // The address stays empty: the searching side reads it from where the answer came from.
    // Queries are answered only in the lobby, so a race under way is not offered to new players.
    LanGame game;
    game.port = transport_->port();
    game.host = options_.hostPlays ? seats_[0].name : "server";
    game.track = options_.settings.track;
    game.players = players();
    game.maxPlayers = options_.settings.maxPlayers;
    if (phase_ == Phase::Lobby) beacon_->Answer(game);
  }
}

// A seat kept after a lost connection still holds its old peer id, so `connected` has to be
// checked as well as the id.
RaceServer::Seat* RaceServer::SeatOf(PeerId peer) {
  for (Seat& seat : seats_)
    if (seat.used && seat.connected && !seat.local && seat.peer == peer) return &seat;
  return nullptr;
}

// Refills the bucket for the time passed, then takes one packet out. With 10 left and 0.1 s gone,
// 6 are added and one is spent, leaving 15. Below one whole packet the answer is no.
bool RaceServer::Allow(Seat& seat) {
  const double now = WallSeconds();
  seat.allowance =
      std::min(kPacketBurst, seat.allowance + (now - seat.allowanceTime) * kPacketsPerSecond);
  // Moved on even when the packet is refused, or the same stretch of time would be credited again
  // at the next call.
  seat.allowanceTime = now;
  if (seat.allowance < 1.0) return false;
  seat.allowance -= 1.0;
  return true;
}

void RaceServer::OnReceive(PeerId peer, const std::vector<std::uint8_t>& bytes) {
  const Decoded decoded = Decode(bytes);
  Seat* seat = SeatOf(peer);
  // Comes before the malformed check, so undecodable packets use up a seated player's allowance
  // too.
  if (seat != nullptr && !Allow(*seat)) {
    ++counters_.flooded;
    return;
  }
  if (!decoded.message) {
    ++counters_.malformed;
    return;
  }
  const Message& message = *decoded.message;
  if (const auto* hello = std::get_if<Hello>(&message)) {
    // A peer that already has a seat cannot say hello again, which keeps it to one seat.
    if (seat != nullptr)
      ++counters_.unexpected;
    else
      OnHello(peer, *hello);
    return;
  }
  if (seat == nullptr) {
    // Only a hello may come from a peer without a seat.
    ++counters_.unexpected;
    return;
  }
  if (const auto* ready = std::get_if<Ready>(&message)) {
    // Choices are fixed once loading begins, because `setup_` has been built from them and sent.
    if (phase_ != Phase::Lobby || ready->car >= options_.carChoices) {
      ++counters_.unexpected;
      return;
    }
    seat->car = ready->car;
    seat->ready = ready->ready;
    SendLobby();
    int readyPlayers = 0;
    for (const Seat& s : seats_) readyPlayers += s.used && s.connected && s.ready;
    // A dedicated server has no host to press start: it starts once `startWith` players are
    // ready, or without that number once every player who has joined is (StartRace refuses
    // while one is not).
    if (options_.startWith > 0) {
      // Reaching the number is not enough by itself: with `startWith` 2 and three players joined,
      // two ready ones still wait, as StartRace refuses for the third.
      if (readyPlayers >= options_.startWith) StartRace();
    } else if (!options_.hostPlays) {
      StartRace();
    }
  } else if (std::holds_alternative<Loaded>(message)) {
    seat->loaded = true;
  } else if (const auto* input = std::get_if<Inputs>(&message)) {
    // A `newestInput` of 0 means nothing has been received yet, so the first packet passes
    // whatever its number.
    if (input->newest <= seat->newestInput && seat->newestInput != 0) {
      ++counters_.stale;
      return;
    }
    // Only the steps not received yet join the queue, oldest first.
    const std::uint32_t first =
        input->newest - static_cast<std::uint32_t>(input->controls.size()) + 1;
    // Packets may repeat earlier steps, which makes up for lost ones. With newest 10 and four
    // controls, the first is step 7; if 8 was the newest known, 7 and 8 are skipped and 9 and 10
    // are queued.
    for (std::size_t i = 0; i < input->controls.size(); ++i) {
      const std::uint32_t step = first + static_cast<std::uint32_t>(i);
      if (step <= seat->newestInput) continue;
      seat->queue.push_back(input->controls[i]);
    }
    // Surplus controls are dropped from the front, so the back of the queue stays the newest step.
    // ApplyControls counts back from there to find which step it used.
    seat->newestInput = input->newest;
    while (seat->queue.size() > kMostQueued) seat->queue.pop_front();
    // Among a seated player's messages only fresh controls count as a sign of life; Ready, Loaded
    // and stale packets do not hold off the computer driver.
    seat->lastInputTime = WallSeconds();
  } else {
    ++counters_.unexpected;
  }
}

void RaceServer::OnHello(PeerId peer, const Hello& hello) {
  // The reason is queued first and Disconnect lets it out before closing; DropNow could lose it.
  // The peer stays known until the disconnect is reported, so its address can still be logged.
  auto refuse = [&](const std::string& reason) {
    SendTo(peer, Refuse{reason}, true);
    transport_->Disconnect(peer);
    platform::Log::Info("Online: refused " + transport_->Address(peer) + ": " + reason);
  };
  if (std::string why =
          JoinRefusal(hello, GameVersion(), options_.content, options_.settings.track);
      !why.empty())
    return refuse(why);

  Seat* seat = nullptr;
  // Zero means the client has no token. A matching one leads back to the old seat, even if the
  // server has not yet noticed that the old connection is dead. DropNow raises no Disconnected
  // event, so OnLeave does not run for the replaced connection.
  if (hello.token != 0) {
    for (Seat& s : seats_)
      if (s.used && !s.local && s.token == hello.token) seat = &s;
    if (seat != nullptr && seat->connected && seat->peer != peer) transport_->DropNow(seat->peer);
  }
  const bool rejoin = seat != nullptr;
  // A token that matches no seat counts as a new player. That includes someone who left in the
  // lobby, where the seat was cleared.
  if (seat == nullptr) {
    if (phase_ != Phase::Lobby) return refuse("the race has already started");
    if (players() >= options_.settings.maxPlayers)
      return refuse("the game is full (" + std::to_string(players()) + " players)");
    for (Seat& s : seats_)
      if (!s.used) {
        seat = &s;
        break;
      }
    // Can happen below `maxPlayers` too, since there are only as many seats as cars.
    if (seat == nullptr) return refuse("the game is full");
    *seat = Seat{};
    seat->used = true;
    // The factor is odd, so different counter values give different tokens even though the product
    // wraps at 64 bits.
    seat->token = ++nextToken_ * 0x9E3779B97F4A7C15ull;
    seat->car = 0;
  }
  const int slot = static_cast<int>(seat - seats_.data());
  seat->connected = true;
  seat->peer = peer;
  seat->name = SanitizeName(hello.name, slot);
  seat->autopilot = hello.autopilot;
  // A player back in a race takes the car again with their first controls, not before: until
  // then the computer driver keeps it.
  if (!rejoin || phase_ == Phase::Lobby) seat->lastInputTime = WallSeconds();
  seat->allowanceTime = WallSeconds();
  seat->allowance = kPacketBurst;
  // Welcome goes first, as it tells the client its slot and token. The setup and the result follow
  // on the same reliable channel and so arrive in that order.
  SendTo(peer, Welcome{static_cast<std::uint8_t>(slot), seat->token, options_.settings}, true);
  if (rejoin && phase_ != Phase::Lobby) {
    SendTo(peer, setup_, true);
    Announce(seat->name + " is back");
    // Over while they were away: the table went to the players connected then.
    if (phase_ == Phase::Finished) SendTo(peer, result_, true);
  }
  SendLobby();
}

// In the lobby the seat is freed for someone else; later it is kept, so that the token can bring
// the player back to the same car. Peers without a seat, such as refused ones, are ignored.
void RaceServer::OnLeave(PeerId peer) {
  Seat* seat = SeatOf(peer);
  if (seat == nullptr) return;
  seat->connected = false;
  // Controls still waiting are discarded. The car repeats the last ones used until WatchSilence
  // hands it over.
  seat->queue.clear();
  if (phase_ == Phase::Lobby) {
    // Announced before the seat is cleared, because the name goes with it.
    Announce(seat->name + " left");
    *seat = Seat{};
  } else {
    Announce(seat->name + " lost the connection");
  }
  SendLobby();
}

void RaceServer::SendTo(PeerId peer, const Message& message, bool reliable) {
  const std::vector<std::uint8_t> bytes = Encode(message);
  transport_->Send(peer, bytes, reliable);
}

// Encoded once for all receivers. The host at this screen is left out, having no connection.
void RaceServer::SendToAll(const Message& message) {
  const std::vector<std::uint8_t> bytes = Encode(message);
  for (const Seat& seat : seats_)
    if (seat.used && seat.connected && !seat.local) transport_->Send(seat.peer, bytes, true);
}

void RaceServer::SendLobby() {
  Lobby lobby;
  lobby.settings = options_.settings;
  for (std::size_t slot = 0; slot < seats_.size(); ++slot) {
    const Seat& seat = seats_[slot];
    if (!seat.used) continue;
    // Empty seats are skipped, so each entry carries its slot number; its place in the list does
    // not give it.
    lobby.seats.push_back(
        {static_cast<std::uint8_t>(slot), seat.name, seat.car, seat.ready, seat.connected});
  }
  SendToAll(lobby);
}

void RaceServer::Announce(const std::string& text) {
  platform::Log::Info("Online: " + text);
  // Keeps the newest 32 lines, so the list stays bounded when nobody calls TakeNotices.
  if (notices_.size() >= 32) notices_.erase(notices_.begin());
  notices_.push_back(text);
  SendToAll(Notice{text});
}

// --- The race -------------------------------------------------------------------------------

RaceSetup RaceServer::MakeSetup() const {
  RaceSetup setup;
  setup.settings = options_.settings;
  // Both lists get one entry per seat, empty ones included, so the index is the slot. With three
  // cars to pick from, an empty slot 4 gets car 1.
  for (std::size_t slot = 0; slot < seats_.size(); ++slot) {
    const Seat& seat = seats_[slot];
    // Empty places race the three cars in turn, as offline.
    setup.carChoices.push_back(seat.used ? seat.car
                                         : static_cast<std::uint8_t>(slot % options_.carChoices));
    setup.names.push_back(seat.used ? seat.name : std::string());
  }
  return setup;
}

void RaceServer::BeginLoading() {
  // Kept for the whole race: the field is spawned from it, the result is made with it, and a
  // returning player is sent it again.
  setup_ = MakeSetup();
  StoreRaceChoices(engine().settings(), setup_);
  SendToAll(setup_);
  if (!engine().scenes().Load(setup_.settings.track))
    platform::Log::Error("Online: the track \"" + setup_.settings.track + "\" cannot be loaded");
  phase_ = Phase::Loading;
  platform::Log::Info("Online: the race starts on " + setup_.settings.track + " with " +
                      std::to_string(players()) + " players");
}

void RaceServer::Update() {
  if (!transport_) return;
  // The game manager disappears when the player leaves the track, which ends the session.
  // Destroying the holder runs OnDestroy; nothing more may be done here after that.
  if (options_.inWindow && phase_ == Phase::Finished && !Game_Manager::instance) {
    engine().Destroy(&gameObject());
    return;
  }
  Service();
  if (phase_ == Phase::Loading) {
    OnlineTrack track = FindOnlineTrack(engine());
    // The field has to be in place before the race initialises itself, so the track is taken only
    // while `b_initDone` is still false. The change to Grid makes this happen once.
    if (track.ready() && !track.race->b_initDone) {
      track_ = track;
      SpawnOnlineField(track_, setup_);
      // The host's bindings, as the race scene has just made sure there are some.
      if (options_.hostPlays) localControls_ = std::make_unique<LocalControls>(engine().settings());
      for (std::size_t slot = 0; slot < seats_.size(); ++slot) {
        CarController* car = track_.race->list_Cars[slot].get();
        if (car == nullptr) continue;
        // Every car runs here, whoever steers it.
        car->b_IsMine = true;
        const Seat& seat = seats_[slot];
        // Seats nobody uses keep their computer driver. A player who dropped out during loading is
        // handed over later, by WatchSilence.
        if (seat.used) SetComputerDriver(*car, false);
        if (seat.used) car->b_AutoAcceleration = seat.autopilot;
      }
      if (CarController* mine = localCar(); mine && track_.race->cam_P1)
        track_.race->cam_P1->InitCamera(mine, false);
      // With no player at this screen, the camera follows the car in slot 0.
      if (CarController* mine = localCar())
        DriveTouchButtons(engine(), *mine);
      else if (track_.race->cam_P1 && !track_.race->list_Cars.empty() && track_.race->list_Cars[0])
        track_.race->cam_P1->InitCamera(track_.race->list_Cars[0].get(), false);
      phase_ = Phase::Grid;
      phaseTick_ = tick_;
    }
  }
  // Service keeps running during the wait, so a lost result packet can still be sent again.
  if (phase_ == Phase::Finished && !done_ && WallSeconds() - finishedAt_ > kLingerSeconds) {
    transport_->Flush();
    done_ = true;
  }
}

void RaceServer::FixedUpdate() {
  if (!transport_ || !track_.ready()) return;
  ++tick_;
  if (phase_ == Phase::Grid) {
    bool everyoneLoaded = true;
    for (const Seat& seat : seats_)
      if (seat.used && seat.connected && !seat.local && !seat.loaded) everyoneLoaded = false;
    // A client that never reports Loaded holds the others up for 500 steps; the countdown starts
    // on the one after. Players without a connection are not waited for.
    if (everyoneLoaded || tick_ - phaseTick_ > kLoadWaitSteps) {
      phase_ = Phase::Countdown;
      phaseTick_ = tick_;
      Announce("the countdown starts");
    }
  }
  ::pitlane::Countdown* countdown = track_.race->countdown.get();
  // With no countdown texts there is one step, which is both the first and the last, so the race
  // starts at once.
  const int steps = countdown ? std::max<int>(1, static_cast<int>(countdown->list_Txt.size())) : 1;
  if (phase_ == Phase::Countdown || phase_ == Phase::Racing) {
    // One step a second; a second after the last ("GO") its text goes.
    const int step = static_cast<int>((tick_ - phaseTick_) / kCountdownStepTicks);
    // Acts once per step; starting from -1 makes step 0 count as new. With four texts, steps 0 to
    // 2 are shown and sent, step 3 also starts the race, and step 4 only clears the text. That
    // last one falls in Racing, which is why both phases come through here.
    if (step != countdownStep_ && step <= steps) {
      countdownStep_ = step;
      if (countdown) countdown->ShowStep(step);
      if (step < steps)
        SendToAll(Countdown{static_cast<std::uint8_t>(step), static_cast<std::uint8_t>(steps)});
      if (step == steps - 1) {
        track_.race->RaceStart();
        phase_ = Phase::Racing;
        Announce("the race is on");
      }
    }
  }
  if (trace_.on() && phase_ == Phase::Racing)
    for (std::size_t slot = 0; slot < track_.race->list_Cars.size(); ++slot)
      if (const CarController* car = track_.race->list_Cars[slot].get(); car && car->rb)
        trace_.Row(tick_, static_cast<int>(slot), car->rb->position());
  ApplyControls();
  // Not checked on the grid, where a client still loading sends no controls yet.
  if (phase_ == Phase::Racing || phase_ == Phase::Countdown) WatchSilence();
  if (tick_ % kSnapshotEverySteps == 0) SendSnapshots();

  if (phase_ == Phase::Racing && track_.referee->initDone()) {
    bool all = true;
    // Computer-driven cars must finish as well. A car the referee has no entry for counts as still
    // racing, so a short list cannot end the race early.
    for (std::size_t slot = 0; slot < track_.race->list_Cars.size(); ++slot)
      if (track_.race->list_Cars[slot] &&
          (slot >= track_.referee->raceFinished.size() || !track_.referee->raceFinished[slot]))
        all = false;
    if (all) {
      // Set before the last snapshots go out, so that they already say Finished. The result is
      // kept for players who come back later.
      phase_ = Phase::Finished;
      result_ = MakeResult(track_, setup_);
      SendToAll(result_);
      SendSnapshots();
      transport_->Flush();
      finishedAt_ = WallSeconds();
      if (options_.inWindow) ShowOnlineResultPage(track_, result_, false);
    }
  }
}

// Uses one queued control per player and step. When the queue is empty the last controls are
// repeated, so a late packet does not lift a player's foot off the pedal.
void RaceServer::ApplyControls() {
  for (std::size_t slot = 0; slot < seats_.size(); ++slot) {
    Seat& seat = seats_[slot];
    CarController* car =
        slot < track_.race->list_Cars.size() ? track_.race->list_Cars[slot].get() : nullptr;
    if (!seat.used || car == nullptr || seat.takenOver) continue;
    std::uint8_t controls = seat.lastControls;
    if (seat.local) {
      controls = WithTouch(localControls_ ? localControls_->Read(engine().input()) : 0, *car);
    } else if (!seat.queue.empty()) {
      controls = seat.queue.front();
      seat.queue.pop_front();
      // The step just used, counted back from the newest: with 20 received last and three still
      // queued, it is 17. The client gets it back as `ackInput`.
      seat.usedInput = seat.newestInput - static_cast<std::uint32_t>(seat.queue.size());
    }
    // The respawn bit asks once; holding it asks no more than a held key does.
    const bool respawnAsked = (controls & kRespawn) && !(seat.lastControls & kRespawn);
    // Overwritten only after the comparison above, which needs the previous step's respawn bit.
    seat.lastControls = controls;
    // The qualifier is needed: inside this class the plain name finds the member function, which
    // takes no arguments.
    net::ApplyControls(*car, controls);
    if (respawnAsked && !car->raceIsFinished && !car->b_CountdownActivate &&
        !car->b_CarIsRespawning)
      car->RespawnTheCar();
  }
}

void RaceServer::WatchSilence() {
  const double now = WallSeconds();
  for (std::size_t slot = 0; slot < seats_.size(); ++slot) {
    Seat& seat = seats_[slot];
    CarController* car =
        slot < track_.race->list_Cars.size() ? track_.race->list_Cars[slot].get() : nullptr;
    if (!seat.used || seat.local || car == nullptr) continue;
    // A lost connection counts at once, without the one-second wait. A returning player stays
    // silent until fresh controls update `lastInputTime`, so the hello alone does not take the car
    // back.
    const bool silent = !seat.connected || now - seat.lastInputTime > kSilenceSeconds;
    if (silent && !seat.takenOver) {
      seat.takenOver = true;
      SetComputerDriver(*car, true);
      Announce(seat.name + " is not answering: a computer driver took the car");
    } else if (!silent && seat.takenOver) {
      seat.takenOver = false;
      SetComputerDriver(*car, false);
      car->b_AutoAcceleration = seat.autopilot;
      Announce(seat.name + " took the car back");
    }
  }
}

// The field is described once; only the receiver's own slot and acknowledged step change from
// client to client. Sent unreliably, because the next snapshot replaces a lost one.
void RaceServer::SendSnapshots() {
  Snapshot snapshot;
  snapshot.tick = tick_;
  snapshot.raceClock = track_.referee->Timer;
  snapshot.phase = phase_ == Phase::Racing      ? RacePhase::Racing
                   : phase_ == Phase::Finished  ? RacePhase::Finished
                   : phase_ == Phase::Countdown ? RacePhase::Countdown
                                                : RacePhase::Grid;
  const LapCounter& referee = *track_.referee;
  for (std::size_t slot = 0; slot < track_.race->list_Cars.size(); ++slot) {
    const CarController* car = track_.race->list_Cars[slot].get();
    if (car == nullptr) continue;
    // The referee's lists may be shorter than the list of cars; missing entries read as 0 or not
    // finished.
    auto at = [slot](const auto& list, auto fallback) {
      return slot < list.size() ? list[slot] : fallback;
    };
    const bool computer = slot >= seats_.size() || !seats_[slot].used || seats_[slot].takenOver;
    snapshot.cars.push_back(StateOf(*car, at(referee.carPosition, 0), at(referee.carLap, 0),
                                    at(referee.raceFinished, false), computer));
  }
  for (std::size_t slot = 0; slot < seats_.size(); ++slot) {
    const Seat& seat = seats_[slot];
    if (!seat.used || !seat.connected || seat.local) continue;
    snapshot.own = static_cast<std::uint8_t>(slot);
    snapshot.ackInput = seat.usedInput;
    SendTo(seat.peer, snapshot, false);
  }
}

}  // namespace pitlane::net
