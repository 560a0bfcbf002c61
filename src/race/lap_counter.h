#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/fields.h"
#include "platform/routine.h"
#include "platform/ui.h"

namespace pitlane {

class CarController;
class CarPathFollow;
class Game_Manager;
class InventoryCar;
class TrackRoute;

// One row of the ranking: a car and its progress over the whole race, in thousandths of a
// world unit.
struct progressionCompare {
  platform::Ref<CarPathFollow> car;
  int total = 0;

  progressionCompare() = default;
  progressionCompare(CarPathFollow* car, int total);
  // This row's total minus the other's; any row compares greater than a missing one.
  int CompareTo(const progressionCompare* other) const;
};

// The race's referee on "StartLine_lapCounter", whose trigger volume spans the start/finish
// line. Once the race is set up it keeps, per car slot, the car's progress, lap, finish flag,
// finish time and position; every frame it ranks the cars and writes the players' position
// displays, runs the race clock once it has started, and on a crossing after the last lap
// records that car's finish and ends the race when the players are done.
//
// Per-slot lists hold Game_Manager::howManyCarsInRace entries once set up; entry k belongs to
// the car whose playerNumber is k + 1.
class LapCounter final : public platform::Component {
  PITLANE_TYPE(LapCounter)

 public:
  platform::Ref<Game_Manager> gameManager;
  bool b_Pause = false;
  bool b_ActivateLapCounter = true;
  int lapNumber = 3;
  std::vector<platform::Ref<CarPathFollow>> car;
  std::vector<platform::Ref<CarController>> carController;
  std::vector<float> carProgressDistance;
  std::vector<int> carLap;
  // Race clock (seconds) when the car finished; 0 until then.
  std::vector<float> carTime;
  std::vector<bool> raceFinished;
  // 1 = leading; 0 until first ranked.
  std::vector<int> carPosition;
  // Race clock, seconds.
  float Timer = 0.0f;
  bool startTimer = false;
  platform::Ref<TrackRoute> Track;
  float trackLengthReference = 0.0f;
  platform::Ref<platform::Text> Txt_P1;
  platform::Ref<platform::Text> Txt_P2;
  platform::Ref<platform::Text> Txt_Timer;
  platform::Ref<platform::Text> Txt_P1_Lap;
  platform::Ref<platform::Text> Txt_P2_Lap;
  float RefreshPosTime_ = 0.2f;
  platform::Ref<InventoryCar> inventoryItemCar;

  void Fields(platform::FieldVisitor& v) override;
  void Methods(platform::MethodVisitor& m) override;
  // The laps the track was authored with, before a race shortened or lengthened on the command
  // line changed `lapNumber`.
  int AuthoredLapNumber() const { return authoredLaps_; }
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnTriggerEnter(platform::Collider& other) override;

  void Pause();
  // A path follower completed a route lap; a notification hook with no effect.
  void displayLap(CarPathFollow* follower);
  platform::Routine I_Init();
  void InitCar();
  void positionOnRace();
  void F_Timer();

  // The race clock as shown: seconds ":" thousandths, with minutes ":" in front once there
  // are any ("05:250", "1:05:500", "10:00:000").
  static std::string FormatRaceTime(float seconds);

  bool initDone() const { return initDone_; }
  bool player2IsManageByCPU() const { return player2IsManageByCPU_; }

  // Lap times, per car slot. Laps run from line to line: the car's first crossing of the line
  // after the start opens lap 1 (the run from the grid to the line belongs to no lap), and the
  // first crossing with a route lap count of at least k + 1 closes lap k. Times are race-clock
  // seconds; an empty slot or one outside the list has no laps.
  //
  // Race clock (s) at each mark: mark 0 opens lap 1, mark k closes lap k.
  std::span<const float> lapMarks(int slot) const;
  int LapsCompleted(int slot) const;
  // Seconds of completed lap `lap` (1 is the first); 0 for a lap not completed.
  float LapTime(int slot, int lap) const;
  // The fastest completed lap, seconds; 0 while none is. Two marks at one crossing (a car
  // flown over the line) are no lap.
  float BestLap(int slot) const;
  // The lap completed last, seconds; 0 while none is.
  float LastLap(int slot) const;
  // Seconds into the lap the car is on; 0 before its first crossing. Once the car has
  // finished it stays at 0.
  float CurrentLapTime(int slot) const;

 private:
  float RefreshPositionTimer = 0.0f;
  bool player2IsManageByCPU_ = true;
  bool initDone_ = false;
  // Online races end through their own flow; read once, the line-crossing callback looks
  // nothing up.
  bool online_ = false;

  // A ranking row and the slot it was made from (equal totals rank the higher slot first).
  struct RankRow {
    progressionCompare row;
    int slot = 0;
  };
  // Ranking rows, reused every frame so the ranking allocates nothing.
  std::vector<RankRow> ranking_;
  // Per slot: the race clock at each lap mark (see lapMarks).
  std::vector<std::vector<float>> lapMarks_;

  // The slot whose path follower sits on `object`; -1 when no slot holds it.
  int SlotOf(const platform::GameObject& object) const;
  void ShowLap(int slot);
  void RecordLapMark(int slot);
  void RecordFinish(int slot);
  // Finished cars never move in the ranking; two on the same place are parted by time.
  void SeparateFinishedTies();
  int authoredLaps_ = 3;
};

}  // namespace pitlane
