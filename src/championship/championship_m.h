#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/championship_inventory.h"
#include "platform/component.h"
#include "platform/fields.h"
#include "platform/routine.h"
#include "platform/settings.h"

namespace pitlane::platform {
class AsyncLoad;
}

namespace pitlane {

// One row of the championship standings: a car index (player number − 1) and its points.
struct carPositionCompare {
  int car = 0;
  int total = 0;

  // This row's total minus the other's; any row compares greater than a missing one.
  int CompareTo(const carPositionCompare* other) const;
};

// The championship manager on "championshipManager": kept alive across scene loads, it holds
// which championship is raced, the track to race next and the points so far, loads the tracks,
// adds up each race's points and keeps which championships are unlocked (settings key
// "chamionnshipState": "True," or "False," per championship in list order).
class championshipM final : public platform::Component {
  PITLANE_TYPE(championshipM)

 public:
  static constexpr std::string_view kStateKey = "chamionnshipState";

  // The live manager; a second one removes its own object.
  static platform::Ref<championshipM> instance;

  bool SeeInspector = false;
  platform::Ref<championshipInventory> champInventory;
  // Per championship: unlocked.
  std::vector<bool> listChampionshipState;
  int currentSelectedChampionship = 0;
  // The track to race next; after the last race it equals the track count.
  int currentTrackInTheList = 0;
  // Points per car index (player number − 1); empty until the first result of a series.
  std::vector<int> listScore;
  // Erases the stored state at start (development switch).
  bool b_InitSave = false;
  // Read by the cars' impact handling: without it cars drop their skid marks.
  bool b_GlobalSkidMark = true;

  void Fields(platform::FieldVisitor& v) override;
  void Methods(platform::MethodVisitor& m) override;
  void Awake() override;
  // Survives scene loads from now on; loads the stored state.
  void Start() override;

  // Reads the stored state (seeding it on a first start, completing a short one) and opens the
  // tracks of championships won before whose unlock was cut short.
  void Zarvo_Load_ChampionshipData();
  // Stores the state; a championship the stored state has unlocked stays unlocked.
  void Zarvo_Save_ChampionshipData();
  // Marks championship `index` unlocked, stores the state and opens its tracks, all in one
  // commit. False when that could not be saved (it holds for this run then).
  bool UnlockChampionship(int index);
  // Opens championship `index`'s tracks for Arcade and Time Trial ("<scene>_Lock" =
  // "Unlocked") when the inventory says so.
  void Zarvo_UnlockTrackInArcadeAndTimeTrialMode(int index);
  // Starts the series again: no points, first track, and loads it.
  void Zarvo_Init_Championship();
  // Loads the current track.
  void Zarvo_LoadASceneWhenPlayIsPressed_MainMenu();
  // Loads the current track's scene in the background and switches to it once it is ready.
  platform::Routine AsynchronousLoad();
  // Adds one race's points (`listCarPosition` holds the car index of each place, winner first,
  // `listPoints` the points of each place) and shows the standings on "Result_Championship".
  void Zarvo_CalculateResult(const std::vector<int>& listCarPosition,
                             const std::vector<int>& listPoints);

  // The championship being raced; null when the index is outside the inventory.
  const _Championship* SelectedChampionship() const;
  int ChampionshipCount() const;
  // The load started by the last AsynchronousLoad; null before the first. Lets a headless
  // front door wait for the loader without running frames, so runs stay deterministic.
  const std::shared_ptr<platform::AsyncLoad>& pendingLoad() const { return pendingLoad_; }

  // The standings, leader first. Equal totals are ordered by the last race: the car that
  // finished ahead in it ranks ahead (cars missing from it follow, by car index).
  static std::vector<carPositionCompare> RankStandings(const std::vector<int>& totals,
                                                       const std::vector<int>& lastRaceOrder);
  // "True,False,…," for a state list.
  static std::string StateText(const std::vector<bool>& state);

 private:
  void LoadState(platform::SettingsStore::Transaction& stored);
  void RepairTrackLocks(platform::SettingsStore::Transaction& stored);

  std::shared_ptr<platform::AsyncLoad> pendingLoad_;
};

}  // namespace pitlane
