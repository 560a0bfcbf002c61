/*
 * Turns devices, touch buttons and car flags into control bits and back, prepares an online race
 * on a loaded track, and turns its outcome into a table and a page. Bits read from the devices can
 * be merged with the touch buttons and then written into a car, and each of these stages settles
 * opposite buttons the same way. Spawning the field and building the result use the track's
 * pointers unchecked, so FindOnlineTrack must first return a track that is ready. The result's
 * JSON is also the input of the result page, so the keys written by one must match those read by
 * the other.
 */
#include "net/race_link.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <nlohmann/json.hpp>

#include "ai/car_ai.h"
#include "frontend/menu_manager.h"
#include "input/init_mobile_inputs.h"
#include "net/join_check.h"
#include "platform/engine.h"
#include "platform/physics/physics.h"
#include "platform/settings/settings.h"
#include "platform/ui/ui.h"
#include "race/game_manager.h"
#include "race/lap_counter.h"
#include "race/time_result.h"
#include "vehicle/car_controller.h"

namespace pitlane::net {

using platform::Input;
using platform::KeyCode;

double WallSeconds() {
  using Clock = std::chrono::steady_clock;
  // Set once, by whichever call comes first, so that call returns about zero. The values can be
  // compared only within one run of the program, and setting the system time does not move them.
  static const Clock::time_point start = Clock::now();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

NetTrace::NetTrace() {
  // With the variable unset or empty, or if the file cannot be opened, file_ stays null and both
  // Row and the destructor do nothing. Mode "w" empties an existing file.
  if (const char* path = std::getenv("PITLANE_NET_TRACE"); path != nullptr && *path != '\0')
    file_ = std::fopen(path, "w");
}

NetTrace::~NetTrace() {
  if (file_ != nullptr) std::fclose(file_);
}

void NetTrace::Row(double tick, int slot, const platform::Vec3& position) {
  if (file_ != nullptr)
    std::fprintf(file_, "%.3f,%d,%.4f,%.4f,%.4f\n", tick, slot, position.x, position.y, position.z);
}

// Copies the flags as they stand, so opposite buttons can both be set in the result; ApplyControls
// is where such a pair is settled.
std::uint8_t ControlsOf(const CarController& car) {
  std::uint8_t bits = 0;
  if (car.b_btn_Acce) bits |= kAccelerate;
  if (car.b_btn_Break) bits |= kBrake;
  if (car.b_btn_Left) bits |= kLeft;
  if (car.b_btn_Right) bits |= kRight;
  if (car.b_RespawnMobile) bits |= kRespawn;
  return bits;
}

void ApplyControls(CarController& car, std::uint8_t controls) {
  car.b_btn_Acce = (controls & kAccelerate) != 0;
  // Reads the accelerate flag written just above, so the order matters, as it does for left and
  // right below. With all four bits set the car ends up with accelerate and left only.
  car.b_btn_Break = (controls & kBrake) != 0 && !car.b_btn_Acce;
  car.b_btn_Left = (controls & kLeft) != 0;
  car.b_btn_Right = (controls & kRight) != 0 && !car.b_btn_Left;
}

LocalControls::LocalControls(const platform::SettingsStore& settings) {
  auto key = [&settings](const char* action) {
    return platform::KeyCodeFromName(settings.GetString(std::string("PP_1_Desktop_") + action));
  };
  auto pad = [&settings](const char* action) {
    return settings.GetString(std::string("PP_1_Pad_") + action);
  };
  left_ = key("Left");
  right_ = key("Right");
  up_ = key("Acceleration");
  down_ = key("Break");
  respawn_ = key("Respawn");
  // The pad's respawn is a button and is looked up as a key code, while the pad's steering and
  // pedals are looked up as axes.
  padRespawn_ = platform::KeyCodeFromName(pad("Respawn"));
  // When both directions name the same axis, its sign tells them apart; Read then uses other
  // thresholds than for two separate axes.
  oneSteeringAxis_ = pad("Left") == pad("Right");
  onePedalAxis_ = pad("Acceleration") == pad("Break");
  axisLeft_ = Input::FindAxis(pad("Left"));
  axisRight_ = Input::FindAxis(pad("Right"));
  axisAccelerator_ = Input::FindAxis(pad("Acceleration"));
  axisBreak_ = Input::FindAxis(pad("Break"));
}

std::uint8_t LocalControls::Read(const Input& in) const {
  // The same thresholds as a car reading its own devices.
  bool forward = in.GetKey(up_);
  bool reverse = in.GetKey(down_);
  // On a shared axis forward is below -0.5 and reverse above 0.5, so exactly -0.5 holds nothing.
  // On separate axes the accelerator counts only at exactly 1.0, the brake at anything above zero.
  if (onePedalAxis_) {
    const float pedal = in.GetAxis(axisAccelerator_);
    forward = forward || pedal < -0.5f;
    reverse = reverse || pedal > 0.5f;
  } else {
    forward = forward || in.GetAxis(axisAccelerator_) == 1.0f;
    reverse = reverse || in.GetAxis(axisBreak_) > 0.0f;
  }
  const float leftValue = in.GetAxis(axisLeft_);
  // A shared axis steers left at -0.4 or less and right at 0.4 or more. With separate axes each
  // side has to reach 0.4 on its own axis, so the right test serves both cases.
  const bool left = in.GetKey(left_) || (oneSteeringAxis_ ? leftValue <= -0.4f : leftValue >= 0.4f);
  const bool right = in.GetKey(right_) || in.GetAxis(axisRight_) >= 0.4f;
  std::uint8_t bits = 0;
  // The else branches keep opposite bits from being set together: with both pedal keys held, only
  // accelerate is sent.
  if (forward)
    bits |= kAccelerate;
  else if (reverse)
    bits |= kBrake;
  if (left)
    bits |= kLeft;
  else if (right)
    bits |= kRight;
  if (in.GetKey(respawn_) || in.GetKey(padRespawn_)) bits |= kRespawn;
  return bits;
}

std::uint8_t WithTouch(std::uint8_t controls, CarController& car) {
  CarController::TouchHeld& touch = car.touchHeld;
  if (touch.accelerate) controls |= kAccelerate;
  if (touch.brake) controls |= kBrake;
  if (touch.left) controls |= kLeft;
  if (touch.right) controls |= kRight;
  // The conflicts are settled again after merging, since keys and touch can disagree: a brake key
  // with the touch accelerator gives accelerate, and a right key with touch left gives left.
  if (controls & kAccelerate) controls &= static_cast<std::uint8_t>(~kBrake);
  if (controls & kLeft) controls &= static_cast<std::uint8_t>(~kRight);
  if (touch.respawn) controls |= kRespawn;
  // Only the respawn is consumed; the other touch flags stay until something else changes them.
  // The caller has to use the returned bits, because the next call no longer reports this press.
  touch.respawn = false;
  return controls;
}

void DriveTouchButtons(platform::Engine& engine, CarController& car) {
  if (platform::GameObject* buttons = engine.Find("Canvas_MobileButtons"))
    if (auto* mobile = buttons->GetComponent<InitMobileInputs>())
      mobile->F_InitMobileButtons(&car.gameObject());
}

void StoreRaceChoices(platform::SettingsStore& settings, const RaceSetup&) {
  settings.SetString("Which_GameMode", "OnlineMultiPlayer");
}

namespace {

// The spawn reads the field's cars and the player count from the store. They are the online
// race's only for the spawn: the player's own choices are put back right after it.
class SpawnChoices {
 public:
  // The three value lists run parallel to keys_ by index. A setup with three car choices gives
  // four keys: the player count, set to 1, and one car key for each slot.
  SpawnChoices(platform::SettingsStore& settings, const RaceSetup& setup) : settings_(settings) {
    keys_.push_back("HowManyPlayers");
    values_.push_back(1);
    for (std::size_t slot = 0; slot < setup.carChoices.size(); ++slot) {
      keys_.push_back("Player_" + std::to_string(slot) + "_CarLastSelection");
      values_.push_back(setup.carChoices[slot]);
    }
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      // Must be noted before SetInt, after which every key exists. It lets the destructor delete a
      // key that was absent instead of leaving a value the player never chose.
      had_.push_back(settings_.HasKey(keys_[i]));
      kept_.push_back(settings_.GetInt(keys_[i]));
      settings_.SetInt(keys_[i], values_[i]);
    }
  }
  ~SpawnChoices() {
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      if (had_[i])
        settings_.SetInt(keys_[i], kept_[i]);
      else
        settings_.DeleteKey(keys_[i]);
    }
  }

 private:
  // Held by reference and written again in the destructor, so the store must outlive this object.
  platform::SettingsStore& settings_;
  std::vector<std::string> keys_;
  std::vector<int> values_, kept_;
  std::vector<bool> had_;
};

}  // namespace

OnlineTrack FindOnlineTrack(platform::Engine& engine) {
  OnlineTrack track;
  platform::GameObject* manager = engine.Find("Game_Manager");
  platform::GameObject* line = engine.Find("StartLine_lapCounter");
  auto* race = manager ? manager->GetComponent<Game_Manager>() : nullptr;
  auto* referee = line ? line->GetComponent<LapCounter>() : nullptr;
  // Both pointers are handed out together or not at all, so a caller can simply ask again until
  // ready() is true. They are borrowed from scene objects and must not be used after that scene is
  // gone.
  if (race == nullptr || referee == nullptr || !race->started()) return track;
  track.race = race;
  track.referee = referee;
  return track;
}

void SpawnOnlineField(const OnlineTrack& track, const RaceSetup& setup) {
  track.race->howManyCarsInRace = setup.settings.cars;
  track.referee->lapNumber = setup.settings.laps;
  {
    // The inner block ends this object's life right after the spawn, so InitOnlineGame sees the
    // race's cars and later readers of the store see the player's own choices.
    SpawnChoices choices(track.race->engine().settings(), setup);
    track.race->InitOnlineGame();
  }
  for (const auto& entry : track.race->list_Cars) {
    CarController* car = entry.get();
    if (car == nullptr) continue;
    // Before the car's first step resolves them: no key or pad of this machine drives it.
    car->Input_Left = car->Input_Right = car->Input_Accelerator = car->Input_Break = "";
    car->Respawn = "";
    car->key_Left = car->key_Right = car->key_Up = car->key_Down = car->key_Respawn = KeyCode::None;
    car->b_InitInputWhenGameStart = false;
  }
  // Online the lap counter waits to be started by whoever runs the race.
  track.referee->StartRoutine("I_Init", track.referee->I_Init());
}

void SetComputerDriver(CarController& car, bool computer) {
  auto* driver = car.GetComponent<CarAI>();
  // A car without this component is left entirely as it was, its button flags included.
  if (driver == nullptr) return;
  // The driver steers with a turn rate of its own, small while it settles in: a player
  // handed the car back with it could barely turn.
  if (computer && !driver->enabled) driver->playersTurnRate = car.eulerAngleVelocity;
  if (!computer && driver->playersTurnRate)
    car.eulerAngleVelocity = *std::exchange(driver->playersTurnRate, std::nullopt);
  driver->enabled = computer;
  car.carAI = driver;
  car.b_AutoAcceleration = computer;
  // Lets go of the buttons the driver was holding, which would otherwise stay pressed until the
  // player's first controls arrive.
  if (!computer) ApplyControls(car, 0);
}

CarState StateOf(const CarController& car, int place, int lap, bool finished, bool computer) {
  CarState state;
  // Clamped before narrowing to eight bits, where an outlying value would wrap: lap 300 is sent as
  // 100 instead of 44, and place -1 as 0 instead of 255.
  state.place = static_cast<std::uint8_t>(std::clamp(place, 0, kMaxCars));
  state.lap = static_cast<std::uint8_t>(std::clamp(lap, 0, 100));
  if (!car.isDeactivated()) state.flags |= kInPlay;
  if (finished) state.flags |= kFinished;
  if (computer) state.flags |= kComputer;
  // The physics body is preferred as the source. Without one the pose comes from the transform,
  // and the velocities keep the defaults of CarState.
  if (const platform::Rigidbody* body = car.rb.get()) {
    state.position = body->position();
    state.rotation = body->rotation();
    state.velocity = body->velocity();
    state.angularVelocity = body->angularVelocity();
  } else {
    state.position = car.transform().position();
    state.rotation = car.transform().rotation();
  }
  return state;
}

Result MakeResult(const OnlineTrack& track, const RaceSetup& setup) {
  struct Row {
    int slot, place;
    bool finished;
    float time;
    std::string car, name;
  };
  std::vector<Row> rows;
  const LapCounter& referee = *track.referee;
  for (std::size_t slot = 0; slot < track.race->list_Cars.size(); ++slot) {
    const CarController* car = track.race->list_Cars[slot].get();
    if (car == nullptr) continue;
    // The referee's lists can be shorter than the car list. A car beyond their end gets place 0,
    // not finished and time 0 instead of a read past the end.
    auto at = [slot](const auto& list, auto fallback) {
      return slot < list.size() ? list[slot] : fallback;
    };
    const std::string name = slot < setup.names.size() ? setup.names[slot] : std::string();
    rows.push_back({static_cast<int>(slot), at(referee.carPosition, 0),
                    static_cast<bool>(at(referee.raceFinished, false)), at(referee.carTime, 0.0f),
                    car->gameObject().name(),
                    name.empty() ? "AI " + std::to_string(slot + 1) : name});
  }
  // A car without a place sorts as 1 << 20, behind all placed cars, and the stable sort keeps
  // equal places in slot order. Places 2, 0, 1 for slots 0, 1, 2 list slot 2, then 0, then 1.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return (a.place > 0 ? a.place : 1 << 20) < (b.place > 0 ? b.place : 1 << 20);
  });

  Result result;
  char line[160];
  std::snprintf(line, sizeof line, "%s, online, %d car%s, %d lap%s\n", setup.settings.track.c_str(),
                setup.settings.cars, setup.settings.cars == 1 ? "" : "s", setup.settings.laps,
                setup.settings.laps == 1 ? "" : "s");
  result.text = line;
  std::snprintf(line, sizeof line, "%-5s  %-6s  %-8s  %-16s  %s\n", "place", "player", "car",
                "driver", "time");
  result.text += line;
  // The ordered variant keeps the keys in the order they are added here; the plain json type would
  // sort them by name.
  nlohmann::ordered_json json;
  json["track"] = setup.settings.track;
  json["mode"] = "OnlineMultiPlayer";
  json["laps"] = setup.settings.laps;
  json["cars"] = nlohmann::ordered_json::array();
  for (const Row& row : rows) {
    const std::string time = row.finished ? LapCounter::FormatRaceTime(row.time) : "DNF";
    std::snprintf(line, sizeof line, "%-5d  %-6d  %-8s  %-16s  %s\n", row.place, row.slot + 1,
                  row.car.c_str(), row.name.c_str(), time.c_str());
    result.text += line;
    nlohmann::ordered_json car;
    car["place"] = row.place;
    // Players count from 1 and slots from 0; ShowOnlineResultPage takes the 1 off again to find
    // the slot.
    car["player"] = row.slot + 1;
    car["car"] = row.car;
    car["driver"] = row.name;
    car["finished"] = row.finished;
    car["time"] = time;
    car["timeSeconds"] = row.time;
    json["cars"].push_back(car);
  }
  result.json = json.dump(2) + "\n";
  return result;
}

void ShowOnlineResultPage(const OnlineTrack& track, const Result& table, bool fromServer) {
  constexpr int kResultPage = 6;
  if (!track.ready()) return;
  LapCounter& referee = *track.referee;
  // This screen's referee never ran the race: it lists the server's.
  if (fromServer) referee.b_Pause = true;
  std::vector<std::string> names;
  // With exceptions turned off, text that does not parse gives a discarded value, which is not an
  // object. The page is then still shown, with no names from the table.
  const auto json = nlohmann::json::parse(table.json, nullptr, false);
  if (json.is_object() && json.contains("cars") && json["cars"].is_array()) {
    // The table came over the network: a field of another type is as good as missing.
    auto number = [](const nlohmann::json& car, const char* key) {
      const auto it = car.find(key);
      return it != car.end() && it->is_number() ? it->get<double>() : 0.0;
    };
    for (const auto& car : json["cars"]) {
      if (!car.is_object()) continue;
      const double player = number(car, "player");
      // Checked while still a double, since converting an out-of-range value to an integer is
      // undefined. A missing number reads as 0 and is skipped here too, and the upper bound limits
      // how far names can grow.
      if (!(player >= 1.0 && player <= kMaxCars)) continue;
      const auto k = static_cast<std::size_t>(player) - 1;
      // Rows come in order of place, not slot, so the list grows as needed: player 3 listed first
      // makes three entries, the first two empty until their own rows come.
      if (names.size() <= k) names.resize(k + 1);
      if (const auto driver = car.find("driver"); driver != car.end() && driver->is_string())
        names[k] = SanitizeName(driver->get<std::string>(), static_cast<int>(k));
      // Names are taken in either case, but places and times are written only on a client, and
      // only for slots present in all three of the referee's lists.
      if (!fromServer || k >= referee.carPosition.size() || k >= referee.raceFinished.size() ||
          k >= referee.carTime.size())
        continue;
      const auto finished = car.find("finished");
      // The clamp comes before the cast, so a huge number from the table becomes 99 instead of
      // overflowing an int.
      referee.carPosition[k] = static_cast<int>(std::clamp(number(car, "place"), 0.0, 99.0));
      referee.raceFinished[k] =
          finished != car.end() && finished->is_boolean() && finished->get<bool>();
      referee.carTime[k] = static_cast<float>(std::clamp(number(car, "timeSeconds"), 0.0, 1e6));
    }
  }
  Menu_Manager* pages = track.race->canvas_MainMenu.get();
  if (pages == nullptr) return;
  // Every screen names the cars as the table does, by the players' online names.
  if (platform::GameObject* list =
          pages->gameObject().transform().Find("Page_06_ArcadeResult/Result_Arcade"))
    if (auto* rows = list->GetComponent<TimeResult>()) rows->driverNames = names;
  pages->GoToOtherPageWithHisNumber(kResultPage);
  if (platform::GameObject* restart = track.race->buttonRestartGame_FirstSelected.get())
    restart->SetActive(false);
  if (platform::GameObject* back =
          pages->gameObject().transform().Find("Page_06_ArcadeResult/btn_MainMenu"))
    if (track.race->eventSystem) track.race->eventSystem->SetSelectedGameObject(back);
}

}  // namespace pitlane::net
