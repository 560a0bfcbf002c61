#include "race/lap_counter.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <string_view>

#include "ai/car_ai.h"
#include "ai/car_path_follow.h"
#include "ai/track_route.h"
#include "data/inventory_car.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "race/game_manager.h"
#include "vehicle/car_controller.h"

namespace pitlane {

namespace {

constexpr std::string_view kOnlineMode = "OnlineMultiPlayer";

// Room for any text this component writes into a display ("Lap 12/30", "1234:05:250").
constexpr std::size_t kShortText = 48;

// Nearest integer, halves going to the even neighbour (stored scores and ranking totals use
// this rounding), clamped into the int range; a non-finite value gives 0.
int RoundHalfEven(float value) {
  if (!std::isfinite(value)) return 0;
  const double exact = value;
  double whole = std::floor(exact);
  const double fraction = exact - whole;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
  return static_cast<int>(
      std::clamp(whole, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

// Appends `value` in decimal, left-padded with zeros to `width` digits.
char* AppendNumber(char* out, char* end, long long value, int width = 0) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  const int length = static_cast<int>(result.ptr - digits);
  for (int pad = width - length; pad > 0 && out < end; --pad) *out++ = '0';
  for (const char* d = digits; d < result.ptr && out < end; ++d) *out++ = *d;
  return out;
}

char* AppendText(char* out, char* end, std::string_view text) {
  for (char c : text) {
    if (out == end) break;
    *out++ = c;
  }
  return out;
}

// The race clock text of `seconds` written into `out`; returns its length.
std::size_t WriteRaceTime(float seconds, char* out, std::size_t room) {
  // Longer than any race; keeps every step below finite and inside the integer range.
  constexpr float kLongestClock = 1.0e8f;
  if (!(seconds >= 0.0f)) seconds = 0.0f;
  seconds = std::min(seconds, kLongestClock);
  // Float arithmetic throughout, so the digits are those of the float clock the player sees
  // counting (2.3 s shows 300 thousandths, not 299).
  const auto minutes = static_cast<long long>(std::floor(seconds / 60.0f));
  const auto wholeSeconds = static_cast<long long>(std::floor(std::fmod(seconds, 60.0f)));
  const auto thousandths =
      static_cast<long long>(std::floor(std::fmod(seconds * 1000.0f, 1000.0f)));
  char* const begin = out;
  char* const end = out + room;
  if (minutes != 0) {
    out = AppendNumber(out, end, minutes);
    out = AppendText(out, end, ":");
  }
  out = AppendNumber(out, end, wholeSeconds, 2);
  out = AppendText(out, end, ":");
  out = AppendNumber(out, end, thousandths, 3);
  return static_cast<std::size_t>(out - begin);
}

// Writes a display only when its text changes, reusing the text's storage.
void Show(platform::Text& display, std::string_view text) {
  if (display.text != text) display.text.assign(text);
}

// "<prefix><a>/<b>": position and lap displays.
void ShowFraction(platform::Text& display, std::string_view prefix, long long a, long long b) {
  char buffer[kShortText];
  char* const end = buffer + sizeof buffer;
  char* out = AppendText(buffer, end, prefix);
  out = AppendNumber(out, end, a);
  out = AppendText(out, end, "/");
  out = AppendNumber(out, end, b);
  Show(display, std::string_view(buffer, static_cast<std::size_t>(out - buffer)));
}

bool IsComputerDriven(const platform::GameObject& car) {
  const auto* ai = car.GetComponent<CarAI>();
  return ai != nullptr && ai->enabled;
}

}  // namespace

progressionCompare::progressionCompare(CarPathFollow* car, int total) : car(car), total(total) {}

int progressionCompare::CompareTo(const progressionCompare* other) const {
  if (other == nullptr) return 1;
  // Worked out wide so that totals far apart cannot overflow into the wrong sign.
  const long long difference = static_cast<long long>(total) - other->total;
  return static_cast<int>(std::clamp<long long>(difference, INT_MIN, INT_MAX));
}

void LapCounter::Fields(platform::FieldVisitor& v) {
  v("gameManager", gameManager);
  v("b_Pause", b_Pause);
  v("b_ActivateLapCounter", b_ActivateLapCounter);
  v("lapNumber", lapNumber);
  v("car", car);
  v("carController", carController);
  v("carProgressDistance", carProgressDistance);
  v("carLap", carLap);
  v("carTime", carTime);
  v("raceFinished", raceFinished);
  v("carPosition", carPosition);
  v("Timer", Timer);
  v("startTimer", startTimer);
  v("Track", Track);
  v("trackLengthReference", trackLengthReference);
  v("Txt_P1", Txt_P1);
  v("Txt_P2", Txt_P2);
  v("Txt_Timer", Txt_Timer);
  v("Txt_P1_Lap", Txt_P1_Lap);
  v("Txt_P2_Lap", Txt_P2_Lap);
  v("RefreshPosTime_", RefreshPosTime_);
  v("RefreshPositionTimer", RefreshPositionTimer);
  v("player2IsManageByCPU", player2IsManageByCPU_);
  v("initDone", initDone_);
  v("inventoryItemCar", inventoryItemCar);
}

void LapCounter::Methods(platform::MethodVisitor& m) {
  m("Pause", &LapCounter::Pause);
  m("InitCar", &LapCounter::InitCar);
}

void LapCounter::Awake() {
  // Checked at creation, before the race controller writes "Lap 1/<laps>" from it.
  if (lapNumber < 0) {
    platform::Log::Warning("Zarvo Creator : LapCounter on \"" + gameObject().Path() +
                           "\": lapNumber " + std::to_string(lapNumber) +
                           " is negative; the race uses 0 laps");
    lapNumber = 0;
  }
  authoredLaps_ = lapNumber;
}

void LapCounter::Start() {
  online_ = engine().settings().GetString("Which_GameMode") == kOnlineMode;
  if (online_) return;
  StartRoutine("I_Init", I_Init());
}

void LapCounter::Update() {
  if (b_Pause || !initDone_) return;
  for (std::size_t k = 0; k < car.size(); ++k) {
    const CarPathFollow* follower = car[k].get();
    if (follower == nullptr) continue;
    carLap[k] = follower->iLapCounter;
    carProgressDistance[k] = follower->progressDistance;
  }
  if (Track && trackLengthReference == 0.0f) trackLengthReference = Track->length();
  positionOnRace();
  if (startTimer) F_Timer();
}

int LapCounter::SlotOf(const platform::GameObject& object) const {
  for (std::size_t k = 0; k < car.size(); ++k)
    if (const CarPathFollow* follower = car[k].get();
        follower && &follower->gameObject() == &object)
      return static_cast<int>(k);
  return -1;
}

void LapCounter::OnTriggerEnter(platform::Collider& other) {
  // Only a car's root counts: it carries the tag and the path follower. Its wheels, capsules
  // and body cross the line too, on objects of their own, and are ignored.
  // A lap mark falls at the first part of the car to reach the line once its route lap count
  // has gone up, and is kept even when the referee does not count laps.
  if (const int owner = SlotOf(other.ownerObject()); owner >= 0) RecordLapMark(owner);

  const platform::GameObject& entering = other.gameObject();
  if (!entering.CompareTag("Car") || !b_ActivateLapCounter) return;
  const int slot = SlotOf(entering);
  if (slot < 0) return;
  const int laps = car[static_cast<std::size_t>(slot)]->iLapCounter;
  if (laps < lapNumber + 1) {
    ShowLap(slot);
    return;
  }
  RecordFinish(slot);
}

void LapCounter::ShowLap(int slot) {
  platform::Text* display = slot == 0 ? Txt_P1_Lap.get() : slot == 1 ? Txt_P2_Lap.get() : nullptr;
  const CarPathFollow* follower = car[static_cast<std::size_t>(slot)].get();
  if (display == nullptr || follower == nullptr) return;
  ShowFraction(*display, "Lap ", follower->iLapCounter, lapNumber);
}

void LapCounter::RecordLapMark(int slot) {
  const auto k = static_cast<std::size_t>(slot);
  if (k >= lapMarks_.size()) return;
  std::vector<float>& marks = lapMarks_[k];
  // Far more than any race has; a route lap count gone wild cannot fill the memory.
  constexpr int kMostMarks = 1000;
  const int wanted = std::min(car[k]->iLapCounter, kMostMarks);
  while (static_cast<int>(marks.size()) < wanted) marks.push_back(Timer);
}

std::span<const float> LapCounter::lapMarks(int slot) const {
  if (slot < 0 || static_cast<std::size_t>(slot) >= lapMarks_.size()) return {};
  return lapMarks_[static_cast<std::size_t>(slot)];
}

int LapCounter::LapsCompleted(int slot) const {
  return std::max(0, static_cast<int>(lapMarks(slot).size()) - 1);
}

float LapCounter::LapTime(int slot, int lap) const {
  const std::span<const float> marks = lapMarks(slot);
  if (lap < 1 || static_cast<std::size_t>(lap) >= marks.size()) return 0.0f;
  return std::max(0.0f,
                  marks[static_cast<std::size_t>(lap)] - marks[static_cast<std::size_t>(lap) - 1]);
}

float LapCounter::BestLap(int slot) const {
  float best = 0.0f;
  for (int lap = 1; lap <= LapsCompleted(slot); ++lap) {
    const float time = LapTime(slot, lap);
    if (time > 0.0f && (best == 0.0f || time < best)) best = time;
  }
  return best;
}

float LapCounter::LastLap(int slot) const {
  return LapTime(slot, LapsCompleted(slot));
}

float LapCounter::CurrentLapTime(int slot) const {
  const std::span<const float> marks = lapMarks(slot);
  const auto k = static_cast<std::size_t>(slot);
  if (marks.empty() || (k < raceFinished.size() && raceFinished[k])) return 0.0f;
  return std::max(0.0f, Timer - marks.back());
}

void LapCounter::RecordFinish(int slot) {
  const auto k = static_cast<std::size_t>(slot);
  CarController* finisher = carController[k].get();
  if (raceFinished[k]) {
    if (finisher != nullptr) finisher->raceIsFinished = true;
    return;
  }
  // The finisher takes the first place no earlier finisher holds.
  int ahead = 0;
  for (std::size_t j = 0; j < raceFinished.size() && j < car.size(); ++j)
    if (raceFinished[j] && car[j]) ++ahead;
  raceFinished[k] = true;
  carTime[k] = Timer;
  if (k < carPosition.size()) carPosition[k] = ahead + 1;
  if (finisher != nullptr) finisher->raceIsFinished = true;
  if (online_) return;

  if (slot == 0 && player2IsManageByCPU_) {
    // A solo race ends with player 1, whatever the computer cars have done.
    engine().settings().SetInt("CurrentScore", RoundHalfEven(carTime[0] * 1000.0f));
    if (gameManager) gameManager->RaceIsFinished();
    return;
  }
  if ((slot == 0 || slot == 1) && !player2IsManageByCPU_) {
    // Two players: the race ends with the second of them.
    const CarController* one = carController.size() > 0 ? carController[0].get() : nullptr;
    const CarController* two = carController.size() > 1 ? carController[1].get() : nullptr;
    if (one && two && one->raceIsFinished && two->raceIsFinished && gameManager)
      gameManager->RaceIsFinished();
  }
}

void LapCounter::Pause() {
  b_Pause = !b_Pause;
}

void LapCounter::displayLap(CarPathFollow*) {}

platform::Routine LapCounter::I_Init() {
  if (inventoryItemCar) b_ActivateLapCounter = inventoryItemCar->b_LapCounter;
  if (platform::GameObject* route = engine().Find("Track_Path"))
    Track = route->GetComponent<TrackRoute>();
  if (platform::GameObject* manager = engine().Find("Game_Manager"))
    if (auto* found = manager->GetComponent<Game_Manager>()) gameManager = found;

  co_await platform::Until{[this] { return static_cast<bool>(gameManager); }};
  co_await platform::Until{[this] { return gameManager && gameManager->b_initDone; }};

  const std::size_t slots = static_cast<std::size_t>(std::max(gameManager->howManyCarsInRace, 0));
  car.assign(slots, nullptr);
  carController.assign(slots, nullptr);
  carProgressDistance.assign(slots, 0.0f);
  carLap.assign(slots, 0);
  carTime.assign(slots, 0.0f);
  raceFinished.assign(slots, false);
  carPosition.assign(slots, 0);
  ranking_.resize(slots);
  // Room for every mark of the race up front, so a crossing allocates nothing.
  lapMarks_.assign(slots, {});
  for (std::vector<float>& marks : lapMarks_)
    marks.reserve(static_cast<std::size_t>(std::max(lapNumber, 0)) + 2);

  InitCar();
  if (car.size() > 0 && car[0]) ShowLap(0);
  if (car.size() > 1 && car[1]) ShowLap(1);
  co_await platform::NextFrame{};
}

void LapCounter::InitCar() {
  std::vector<platform::GameObject*> cars = engine().FindAllWithTag("Car");
  for (platform::GameObject* object : cars) {
    auto* controller = object->GetComponent<CarController>();
    if (controller == nullptr) continue;
    const int player = controller->playerNumber;
    // The race controller has already warned about a car outside the list.
    if (player < 1 || static_cast<std::size_t>(player) > car.size()) continue;
    const auto k = static_cast<std::size_t>(player - 1);
    car[k] = object->GetComponent<CarPathFollow>();
    carController[k] = controller;
    if (player == 2 && !IsComputerDriven(*object)) player2IsManageByCPU_ = false;
  }
  initDone_ = true;
}

void LapCounter::positionOnRace() {
  const std::size_t slots = std::min({car.size(), carProgressDistance.size(), carLap.size(),
                                      raceFinished.size(), carPosition.size()});
  const float dt = time().deltaTime();
  RefreshPositionTimer = platform::StepToward(RefreshPositionTimer, RefreshPosTime_, dt);
  const bool refreshDisplays = RefreshPositionTimer == RefreshPosTime_;

  if (ranking_.size() != slots) ranking_.resize(slots);
  int finished = 0;
  for (std::size_t k = 0; k < slots; ++k) {
    const float progress = carProgressDistance[k] + trackLengthReference * carLap[k];
    ranking_[k] = {progressionCompare(car[k].get(), RoundHalfEven(progress * 1000.0f)),
                   static_cast<int>(k)};
    if (raceFinished[k] && car[k]) ++finished;
  }
  // Largest total first; on equal totals the higher slot leads, so on the grid, with every
  // progress still 0, the last slot is first and player 1 last.
  std::sort(ranking_.begin(), ranking_.end(), [](const RankRow& a, const RankRow& b) {
    const int order = a.row.CompareTo(&b.row);
    return order != 0 ? order > 0 : a.slot > b.slot;
  });

  // The finished cars hold the first places, in the order they finished; the cars still racing
  // take the places after them in the order of their progress. Progress alone cannot rank a
  // finisher: a car that has stopped past the line can show less of it than one that has not
  // yet reached the line, and two cars crossing close together can show it the other way round.
  const auto n = static_cast<long long>(slots);
  int place = finished;
  for (std::size_t r = 0; r < slots; ++r) {
    const RankRow& rank = ranking_[r];
    // An empty slot is never ranked.
    if (!rank.row.car) continue;
    const auto k = static_cast<std::size_t>(rank.slot);
    if (raceFinished[k]) continue;
    ++place;
    if (k >= 2) {
      carPosition[k] = place;
      continue;
    }
    platform::Text* display = k == 0 ? Txt_P1.get() : Txt_P2.get();
    if (Timer == 0.0f) {
      // On the grid player 1 shows last and player 2 second to last.
      if (display != nullptr) ShowFraction(*display, "", k == 0 ? n : n - 1, n);
      continue;
    }
    // A player's place follows every frame like anyone's; only the display waits.
    if (display != nullptr && refreshDisplays) ShowFraction(*display, "", place, n);
    carPosition[k] = place;
  }
  if (refreshDisplays) RefreshPositionTimer = 0.0f;

  SeparateFinishedTies();
}

void LapCounter::SeparateFinishedTies() {
  const std::size_t slots =
      std::min({car.size(), carTime.size(), raceFinished.size(), carPosition.size()});
  auto placeHeld = [&](int place) {
    for (std::size_t k = 0; k < slots; ++k)
      if (carPosition[k] == place) return true;
    return false;
  };
  const int last = static_cast<int>(slots);
  for (std::size_t i = 0; i < slots; ++i) {
    for (std::size_t j = 0; j < slots; ++j) {
      if (!raceFinished[i] || !raceFinished[j] || !car[i] || !car[j] || car[i] == car[j]) continue;
      const int place = carPosition[i];
      // Position 0 means never ranked (a finish before the clock ran): nothing to part.
      if (place <= 0 || carPosition[j] != place) continue;
      // With equal times slot i counts as the slower car.
      const bool iFaster = carTime[i] < carTime[j];
      // The slower car never drops out of the field: on the last place the faster one climbs.
      if ((place == 1 || placeHeld(place - 1)) && place < last)
        carPosition[iFaster ? j : i] = place + 1;
      else
        carPosition[iFaster ? i : j] = place - 1;
    }
  }
}

void LapCounter::F_Timer() {
  Timer += time().deltaTime();
  if (!Txt_Timer) return;
  char buffer[kShortText];
  const std::size_t length = WriteRaceTime(Timer, buffer, sizeof buffer);
  Show(*Txt_Timer, std::string_view(buffer, length));
}

std::string LapCounter::FormatRaceTime(float seconds) {
  char buffer[kShortText];
  return std::string(buffer, WriteRaceTime(seconds, buffer, sizeof buffer));
}

}  // namespace pitlane
