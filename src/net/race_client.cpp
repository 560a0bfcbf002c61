#include "net/race_client.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "ai/car_ai.h"
#include "ai/car_path_follow.h"
#include "ai/track_route.h"
#include "net/join_check.h"
#include "net/online_lobby.h"
#include "platform/audio/audio.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/engine.h"
#include "platform/physics/physics.h"
#include "platform/scene/scene_manager.h"
#include "platform/settings/settings.h"
#include "platform/ui/ui.h"
#include "race/countdown.h"
#include "race/game_manager.h"
#include "race/lap_counter.h"
#include "vehicle/cam_follow.h"
#include "vehicle/car_controller.h"
#include "vehicle/kmh.h"

namespace pitlane::net {

namespace {

using platform::Quat;
using platform::Vec3;

// A lost server is tried again for this long before the race ends.
constexpr double kRejoinSeconds = 8.0;
constexpr double kRetryEverySeconds = 1.0;
// Own car: errors below these are the snapshot's rounding and are left alone; beyond the
// snap distance (a respawn) the car is put where the server has it.
constexpr float kPositionDeadband = 0.02f;
constexpr float kSnapDistance = 2.5f;
// Share of a confirmed error taken out at each snapshot.
constexpr float kCorrectionShare = 0.3f;
// Other cars: a correction fades out with this time constant, seconds; a car is carried
// forward at most this long past its last snapshot.
constexpr float kBlendSeconds = 0.12f;
constexpr float kLongestExtrapolation = 0.3f;

Vec3 RotationVector(const Quat& q) {
  Quat unit = glm::normalize(q);
  if (unit.w < 0.0f) unit = -unit;
  const float angle = 2.0f * std::acos(std::clamp(unit.w, -1.0f, 1.0f));
  const float s = std::sqrt(std::max(0.0f, 1.0f - unit.w * unit.w));
  if (s < 1e-5f) return Vec3(0.0f);
  return Vec3(unit.x, unit.y, unit.z) * (angle / s);
}

Quat FromRotationVector(const Vec3& v) {
  const float angle = glm::length(v);
  if (angle < 1e-6f) return Quat(1.0f, 0.0f, 0.0f, 0.0f);
  return glm::angleAxis(angle, v / angle);
}

}  // namespace

RaceClient* RaceClient::Open(platform::Engine& engine, Options options, std::string& error) {
  auto transport = Transport::Connect(options.host, options.port, error);
  if (!transport) return nullptr;
  platform::GameObject* holder = engine.keepAliveScene().CreateObject("RaceClient");
  auto* client = holder->AddComponent<RaceClient>();
  client->options_ = std::move(options);
  client->transport_ = std::move(transport);
  client->startedAt_ = WallSeconds();
  return client;
}

void RaceClient::Send(const Message& message, bool reliable) {
  if (!transport_ || !connected_) return;
  const std::vector<std::uint8_t> bytes = Encode(message);
  transport_->Send(1, bytes, reliable);
}

void RaceClient::SetChoice(std::uint8_t car, bool ready) {
  options_.car = car;
  Send(Ready{car, ready}, true);
}

CarController* RaceClient::ownCar() const {
  if (!track_.ready() || slot_ < 0 ||
      static_cast<std::size_t>(slot_) >= track_.race->list_Cars.size())
    return nullptr;
  return track_.race->list_Cars[static_cast<std::size_t>(slot_)].get();
}

double RaceClient::serverTick() const {
  return static_cast<double>(localSteps_) + tickOffset_;
}

std::vector<std::string> RaceClient::TakeNotices() {
  return std::exchange(notices_, {});
}

PeerStats RaceClient::traffic() const {
  return transport_ ? transport_->Stats(1) : kept_;
}

void RaceClient::Fail(const std::string& why, bool refused) {
  if (phase_ == Phase::Failed || phase_ == Phase::Finished) return;
  failure_ = why;
  refused_ = refused;
  phase_ = Phase::Failed;
  if (transport_) kept_ = transport_->Stats(1);
  platform::Log::Warning("Online: " + why);
  if (options_.inWindow && track_.ready()) {
    // Back to the online page, which says why; the player's store is untouched.
    OnlineLobby::LastMessage() = why;
    engine().scenes().Load("Zarvo_Lobby");
  }
}

void RaceClient::Reconnect() {
  const double now = WallSeconds();
  if (now - lostAt_ > kRejoinSeconds) {
    Fail("the server went away (no answer for " + std::to_string(static_cast<int>(kRejoinSeconds)) +
             " s): the online race is over",
         false);
    return;
  }
  if (now - lastAttempt_ < kRetryEverySeconds) return;
  lastAttempt_ = now;
  std::string error;
  if (transport_) kept_ = transport_->Stats(1);
  transport_ = Transport::Connect(options_.host, options_.port, error);
}

void RaceClient::Service() {
  if (!transport_) {
    if (lostAt_ >= 0.0) Reconnect();
    return;
  }
  for (int i = 0; i < 256 && transport_; ++i) {
    NetEvent event = transport_->Poll(0);
    if (event.kind == NetEvent::Kind::None) break;
    if (event.kind == NetEvent::Kind::Connected) {
      connected_ = true;
      lostAt_ = -1.0;
      Hello hello;
      hello.game = GameVersion();
      hello.name = options_.name;
      hello.token = token_;
      hello.autopilot = options_.autopilot;
      hello.content = options_.content;
      Send(hello, true);
    } else if (event.kind == NetEvent::Kind::Disconnected) {
      connected_ = false;
      if (phase_ == Phase::Failed || phase_ == Phase::Finished) break;
      if (phase_ == Phase::Connecting && token_ == 0) {
        Fail("no game answers at " + options_.host + ":" + std::to_string(options_.port), false);
        break;
      }
      if (lostAt_ < 0.0) {
        lostAt_ = WallSeconds();
        lastAttempt_ = lostAt_;
        notices_.push_back("connection lost: trying again");
      }
      kept_ = transport_->Stats(1);
      transport_.reset();
      break;
    } else if (event.kind == NetEvent::Kind::Received) {
      const Decoded decoded = Decode(event.bytes);
      if (decoded.message) OnMessage(*decoded.message);
    }
  }
  if (transport_ && !connected_ && lostAt_ >= 0.0 && WallSeconds() - lastAttempt_ > 2.0) {
    transport_.reset();
  }
}

void RaceClient::OnMessage(const Message& message) {
  if (const auto* welcome = std::get_if<Welcome>(&message)) {
    slot_ = welcome->slot;
    token_ = welcome->token;
    lobby_.settings = welcome->settings;
    if (phase_ == Phase::Connecting) {
      phase_ = Phase::Lobby;
      joinSeconds_ = WallSeconds() - startedAt_;
      if (options_.readyAtOnce) SetChoice(options_.car, true);
    }
  } else if (const auto* refuse = std::get_if<Refuse>(&message)) {
    Fail("the host refused to let this game join: " + refuse->reason, true);
  } else if (const auto* lobby = std::get_if<Lobby>(&message)) {
    lobby_ = *lobby;
  } else if (const auto* setup = std::get_if<RaceSetup>(&message)) {
    if (phase_ == Phase::Loading || phase_ == Phase::Racing) return;  // a rejoin: already here
    setup_ = *setup;
    StoreRaceChoices(engine().settings(), setup_);
    if (!engine().scenes().Load(setup_.settings.track)) {
      Fail("the track \"" + setup_.settings.track + "\" cannot be loaded", false);
      return;
    }
    phase_ = Phase::Loading;
  } else if (const auto* countdown = std::get_if<Countdown>(&message)) {
    if (!track_.ready() || countdown->step <= countdownShown_) return;
    if (countdown->step + 1 == countdown->steps) {
      StartRaceHere(true);
      return;
    }
    countdownShown_ = countdown->step;
    if (::pitlane::Countdown* shown = track_.race->countdown.get())
      shown->ShowStep(countdown->step);
  } else if (const auto* snapshot = std::get_if<Snapshot>(&message)) {
    OnSnapshot(*snapshot);
  } else if (const auto* result = std::get_if<Result>(&message)) {
    result_ = *result;
    phase_ = Phase::Finished;
    kept_ = transport_ ? transport_->Stats(1) : kept_;
    if (options_.inWindow) ShowOnlineResultPage(track_, result_, true);
  } else if (const auto* notice = std::get_if<Notice>(&message)) {
    // A game in a window does not read them: keep the latest few.
    if (notices_.size() >= 32) notices_.erase(notices_.begin());
    notices_.push_back(notice->text);
  }
}

void RaceClient::SetUpField() {
  OnlineTrack track = FindOnlineTrack(engine());
  if (!track.ready() || track.race->b_initDone) return;
  track_ = track;
  SpawnOnlineField(track_, setup_);
  // The player's bindings, as the race scene has just made sure there are some.
  controls_ = std::make_unique<LocalControls>(engine().settings());
  remotes_.assign(track_.race->list_Cars.size(), Remote{});
  drawn_.assign(track_.race->list_Cars.size(), DrawnCar{});
  for (std::size_t slot = 0; slot < track_.race->list_Cars.size(); ++slot) {
    CarController* car = track_.race->list_Cars[slot].get();
    if (car == nullptr) continue;
    if (static_cast<int>(slot) == slot_) {
      car->b_IsMine = true;
      car->respawnAsksServer = true;
      SetComputerDriver(*car, options_.autopilot);
      continue;
    }
    // Drawn where the server has it: no drive step, driver or route of its own here.
    SetComputerDriver(*car, false);
    car->enabled = false;
    if (auto* follower = car->GetComponent<CarPathFollow>()) follower->enabled = false;
    if (platform::Rigidbody* body = car->GetComponent<platform::Rigidbody>())
      body->SetKinematic(true);
  }
  if (CarController* mine = ownCar(); mine && track_.race->cam_P1)
    track_.race->cam_P1->InitCamera(mine, false);
  if (CarController* mine = ownCar()) DriveTouchButtons(engine(), *mine);
  track_.referee->b_ActivateLapCounter = false;
  // The speed readout follows this screen's car, not the first of the field.
  if (platform::GameObject* readout = engine().Find("Txt_P1_Speed"))
    if (auto* kmh = readout->GetComponent<KMH>()) {
      kmh->enabled = false;
      speedReadout_ = kmh->txtP1;
    }
  fieldSpawned_ = true;
  phase_ = Phase::Racing;
  Send(Loaded{}, true);
}

void RaceClient::Update() {
  // Once the player has left the track of a race that is over, the session goes too.
  if (options_.inWindow && (phase_ == Phase::Finished || phase_ == Phase::Failed) &&
      !Game_Manager::instance && fieldSpawned_) {
    engine().Destroy(&gameObject());
    return;
  }
  Service();
  if (phase_ == Phase::Loading) SetUpField();
  if (phase_ == Phase::Racing && fieldSpawned_) {
    PlaceRemoteCars(time().deltaTime());
    if (const CarController* mine = ownCar(); mine && speedReadout_) {
      const std::string shown = "KMH: " + std::to_string(static_cast<int>(mine->Zarvo_KMH()));
      if (speedReadout_->text != shown) speedReadout_->SetText(shown);
    }
  }
}

void RaceClient::FixedUpdate() {
  if (phase_ != Phase::Racing || !fieldSpawned_) return;
  ++localSteps_;
  if (localSteps_ == clearCountdownAt_)
    if (::pitlane::Countdown* shown = track_.race->countdown.get()) shown->ShowStep(1 << 20);
  CarController* car = ownCar();
  if (car == nullptr) return;
  platform::Rigidbody* body = car->rb.get();
  // The state after the step of the controls last sent.
  if (body != nullptr && step_ > 0) {
    History& entry = history_[step_ % history_.size()];
    entry = {step_, body->position(), body->rotation(), body->velocity(), body->angularVelocity()};
  }
  std::uint8_t controls = options_.autopilot || !controls_
                              ? ControlsOf(*car)
                              : WithTouch(controls_->Read(input()), *car);
  if (!options_.autopilot) ApplyControls(*car, controls);
  if (car->TakeRespawnRequest()) controls |= kRespawn;
  if (controls & kRespawn) car->b_RespawnMobile = false;
  ++step_;
  sent_.push_back(controls);
  if (sent_.size() > kMaxInputsPerPacket) sent_.erase(sent_.begin());
  if (step_ % kInputEverySteps == 0) Send(Inputs{step_, sent_}, false);
}

void RaceClient::StartRaceHere(bool showGo) {
  if (raceStarted_ || !track_.ready()) return;
  raceStarted_ = true;
  track_.race->RaceStart();
  ::pitlane::Countdown* shown = track_.race->countdown.get();
  if (shown == nullptr) return;
  // Joined again long after it, the "GO" is not shown at all; a late countdown step is not
  // shown over the race either.
  countdownShown_ = 1 << 20;
  if (!showGo) {
    shown->ShowStep(1 << 20);
    return;
  }
  if (!shown->list_Txt.empty()) shown->ShowStep(static_cast<int>(shown->list_Txt.size()) - 1);
  clearCountdownAt_ = localSteps_ + kCountdownStepTicks;
}

void RaceClient::OnSnapshot(const Snapshot& snapshot) {
  if (snapshot.tick <= lastTick_ || !fieldSpawned_) return;
  lastTick_ = snapshot.tick;
  // The "GO" can be lost with a connection that dropped over it (it goes to connected players
  // only), or come after this snapshot on its own channel: the race is on all the same, or this
  // screen's car would wait on the grid for good while the server raced it.
  if (snapshot.phase == RacePhase::Racing || snapshot.phase == RacePhase::Finished)
    StartRaceHere(snapshot.raceClock < 1.0f);
  const double rttSteps =
      transport_ ? transport_->Stats(1).roundTripMs / 1000.0 / kStepSeconds : 0.0;
  const double measured = snapshot.tick + rttSteps / 2.0 - static_cast<double>(localSteps_);
  if (!clockKnown_ || std::fabs(measured - tickOffset_) > 25.0)
    tickOffset_ = measured;
  else
    tickOffset_ += 0.1 * (measured - tickOffset_);
  clockKnown_ = true;

  for (std::size_t slot = 0; slot < snapshot.cars.size() && slot < remotes_.size(); ++slot) {
    const CarState& state = snapshot.cars[slot];
    if (static_cast<int>(slot) == slot_) {
      Correct(state, snapshot.ackInput);
      continue;
    }
    Remote& remote = remotes_[slot];
    if (remote.known) {
      const float dt = static_cast<float>(snapshot.tick - remote.tick) * kStepSeconds;
      if (dt > 0.0f) {
        const Quat turn = state.rotation * glm::inverse(remote.state.rotation);
        remote.yawRate = RotationVector(turn) / dt;
      }
    }
    remote.known = true;
    remote.tick = snapshot.tick;
    remote.state = state;
  }
  if (track_.ready()) {
    // The race display of this screen's car comes from the server's referee.
    if (slot_ >= 0 && static_cast<std::size_t>(slot_) < snapshot.cars.size()) {
      const CarState& own = snapshot.cars[static_cast<std::size_t>(slot_)];
      LapCounter& referee = *track_.referee;
      if (referee.Txt_P1 && own.place > 0)
        referee.Txt_P1->text =
            std::to_string(own.place) + "/" + std::to_string(snapshot.cars.size());
      if (referee.Txt_P1_Lap && own.lap > 0)
        referee.Txt_P1_Lap->text = "Lap " +
                                   std::to_string(std::min<int>(own.lap, setup_.settings.laps)) +
                                   "/" + std::to_string(setup_.settings.laps);
      if (referee.Txt_Timer)
        referee.Txt_Timer->text = LapCounter::FormatRaceTime(snapshot.raceClock);
    }
  }
}

void RaceClient::Correct(const CarState& server, std::uint32_t ack) {
  CarController* car = ownCar();
  platform::Rigidbody* body = car ? car->rb.get() : nullptr;
  if (body == nullptr) return;
  const bool inPlay = (server.flags & kInPlay) != 0;
  if (!inPlay) {
    // Taken out by a respawn on the server: follow it until it is back in play.
    ownFollowsServer_ = true;
    body->SetKinematic(true);
    body->MovePosition(server.position);
    body->MoveRotation(server.rotation);
    return;
  }
  if (ownFollowsServer_) {
    ownFollowsServer_ = false;
    body->SetKinematic(false);
    body->MovePosition(server.position);
    body->MoveRotation(server.rotation);
    body->SetVelocity(server.velocity);
    body->SetAngularVelocity(server.angularVelocity);
    FindOnRoute(*car, server.position);
    return;
  }
  const History& then = history_[ack % history_.size()];
  if (ack == 0 || then.step != ack || step_ - ack >= history_.size()) return;
  const Vec3 error = server.position - then.position;
  if (glm::length(error) > kSnapDistance) {
    body->MovePosition(server.position);
    body->MoveRotation(server.rotation);
    body->SetVelocity(server.velocity);
    body->SetAngularVelocity(server.angularVelocity);
    for (History& entry : history_) entry.step = 0;
    FindOnRoute(*car, server.position);
    return;
  }
  Vec3 shift = glm::length(error) > kPositionDeadband ? error * kCorrectionShare : Vec3(0.0f);
  const Vec3 speedShift = (server.velocity - then.velocity) * kCorrectionShare;
  const Quat turn =
      glm::slerp(Quat(1.0f, 0.0f, 0.0f, 0.0f),
                 glm::normalize(server.rotation * glm::inverse(then.rotation)), kCorrectionShare);
  body->MovePosition(body->position() + shift);
  body->MoveRotation(glm::normalize(turn * body->rotation()));
  body->SetVelocity(body->velocity() + speedShift);
  // The steps since were predicted from the uncorrected state: they carry the same shift, so
  // the next snapshot does not count it again.
  for (History& entry : history_) {
    if (entry.step <= ack) continue;
    entry.position += shift;
    entry.velocity += speedShift;
    entry.rotation = glm::normalize(turn * entry.rotation);
  }
}

void RaceClient::FindOnRoute(CarController& car, const Vec3& position) {
  // A car's progress along the route only ever moves on, as it drives: put somewhere else (it
  // drove on alone while the connection was down, and the server's car is behind), the
  // computer driver would steer for a point far ahead of it, across the infield.
  auto* follower = car.GetComponent<CarPathFollow>();
  if (follower == nullptr || !follower->Track || follower->Track->length() <= 0.0f) return;
  const float length = follower->Track->length();
  follower->progressDistance =
      follower->Track->NearestDistance(position, follower->progressDistance, length * 0.25f);
}

void RaceClient::PlaceRemoteCars(float dt) {
  const double now = serverTick();
  const float fade = std::exp(-dt / kBlendSeconds);
  for (std::size_t slot = 0; slot < remotes_.size(); ++slot) {
    CarController* car = track_.race->list_Cars[slot].get();
    if (car == nullptr) continue;
    if (static_cast<int>(slot) == slot_) {
      drawn_[slot] = {true, car->transform().position()};
      continue;
    }
    Remote& remote = remotes_[slot];
    if (!remote.known) continue;
    const float ahead = std::clamp(static_cast<float>(now - remote.tick) * kStepSeconds, 0.0f,
                                   kLongestExtrapolation);
    const bool moving = (remote.state.flags & kInPlay) != 0;
    const Vec3 target =
        remote.state.position + (moving ? remote.state.velocity * ahead : Vec3(0.0f));
    const Quat rotation =
        moving ? glm::normalize(FromRotationVector(remote.yawRate * ahead) * remote.state.rotation)
               : remote.state.rotation;
    if (remote.drawnOnce) {
      // A new snapshot moves the target; the drawn car keeps its place and eases over.
      const Vec3 jump = target - remote.lastTarget;
      const Vec3 expected = remote.state.velocity * dt;
      const Vec3 surprise = jump - (moving ? expected : Vec3(0.0f));
      if (glm::length(surprise) > kSnapDistance)
        remote.offset = Vec3(0.0f);
      else
        remote.offset -= surprise;
    }
    remote.offset *= fade;
    remote.lastTarget = target;
    remote.drawnOnce = true;
    const Vec3 drawnAt = target + remote.offset;
    if (platform::Rigidbody* body = car->GetComponent<platform::Rigidbody>()) {
      body->MovePosition(drawnAt);
      body->MoveRotation(rotation);
    } else {
      car->transform().SetPosition(drawnAt);
      car->transform().SetRotation(rotation);
    }
    drawn_[slot] = {true, drawnAt};
    if (trace_.on() && remote.known && (remote.state.flags & kFinished) == 0)
      trace_.Row(now, static_cast<int>(slot), drawnAt);
  }
}

}  // namespace pitlane::net
