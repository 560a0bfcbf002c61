/*
 * Keeps which championships are unlocked and the points of the running series, and loads the track
 * scenes. The unlock flags live in the settings store as one text of "True," and "False," entries,
 * in the order of the inventory's championships. Loading turns that text into
 * listChampionshipState and fills its gaps; saving merges it with the stored text before writing.
 * Menu actions start a routine that loads the selected championship's current track. After a race
 * the points are added up, ranked and handed to the result table of the scene.
 */
#include "championship/championship_m.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <string_view>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene_manager.h"
#include "platform/settings.h"
#include "race/game_manager.h"
#include "race/time_result.h"

namespace pitlane {

platform::Ref<championshipM> championshipM::instance;

namespace {

constexpr int kWallLayer = 16;

// Lowercases as well as trims, so " TRUE " gives "true". The casts to unsigned char are needed
// because isspace and tolower are undefined for negative char values.
std::string Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace

// Positive when this row has more points; a null row ranks below any other. The subtraction is
// done in long long because 2000000000 minus -2000000000 does not fit an int, and the result is
// then clamped to the int range.
int carPositionCompare::CompareTo(const carPositionCompare* other) const {
  if (other == nullptr) return 1;
  const long long difference = static_cast<long long>(total) - other->total;
  return static_cast<int>(std::clamp<long long>(difference, INT_MIN, INT_MAX));
}

void championshipM::Fields(platform::FieldVisitor& v) {
  v("SeeInspector", SeeInspector);
  v("champInventory", champInventory);
  v("listChampionshipState", listChampionshipState);
  v("currentSelectedChampionship", currentSelectedChampionship);
  v("currentTrackInTheList", currentTrackInTheList);
  v("listScore", listScore);
  v("b_InitSave", b_InitSave);
  v("b_GlobalSkidMark", b_GlobalSkidMark);
}

void championshipM::Methods(platform::MethodVisitor& m) {
  m("Zarvo_Load_ChampionshipData", &championshipM::Zarvo_Load_ChampionshipData);
  m("Zarvo_Save_ChampionshipData", &championshipM::Zarvo_Save_ChampionshipData);
  m("Zarvo_UnlockTrackInArcadeAndTimeTrialMode",
    &championshipM::Zarvo_UnlockTrackInArcadeAndTimeTrialMode);
  m("Zarvo_Init_Championship", &championshipM::Zarvo_Init_Championship);
  m("Zarvo_LoadASceneWhenPlayIsPressed_MainMenu",
    &championshipM::Zarvo_LoadASceneWhenPlayIsPressed_MainMenu);
}

void championshipM::Awake() {
  // The first manager to wake stays the instance, and a later one has its own object destroyed.
  // There is no return after that, so the later one still goes on to set the wall layer in the
  // scene it woke in.
  if (!instance)
    instance = this;
  else if (instance.get() != this)
    engine().Destroy(&gameObject());
  // Only the scene this manager wakes in; the obstacle rays select walls by this layer.
  for (platform::GameObject* wall : engine().FindAllWithTag("Wall")) wall->SetLayer(kWallLayer);
  b_GlobalSkidMark = true;
}

void championshipM::Start() {
  // The scores and the track index are held in memory between races, so the object has to outlive
  // each scene change.
  engine().KeepAlive(gameObject());
  // The key must go before the load: the load then finds no state and seeds it from the authored
  // flags.
  if (b_InitSave) engine().settings().DeleteKey(kStateKey);
  Zarvo_Load_ChampionshipData();
}

// Gives 0 without an inventory, so range checks against it reject every index and the inventory is
// not touched.
int championshipM::ChampionshipCount() const {
  return champInventory ? static_cast<int>(champInventory->listOfChampionship.size()) : 0;
}

// The pointer leads into the inventory's own list and holds only while that list is unchanged.
// Null stands for no inventory or an index out of range.
const _Championship* championshipM::SelectedChampionship() const {
  if (!champInventory || currentSelectedChampionship < 0 ||
      currentSelectedChampionship >= ChampionshipCount())
    return nullptr;
  return &champInventory->listOfChampionship[static_cast<std::size_t>(currentSelectedChampionship)];
}

// Each entry ends in a comma, the last one too: true and false give "True,False,". Both readers of
// this text skip the empty piece that follows the last comma.
std::string championshipM::StateText(const std::vector<bool>& state) {
  std::string text;
  for (bool unlocked : state) text += unlocked ? "True," : "False,";
  return text;
}

void championshipM::Zarvo_Load_ChampionshipData() {
  // Read, completed and repaired against what the file holds now, in one transaction: another
  // game on the same store may have seeded or unlocked since this one opened it.
  (void)engine().settings().Update(
      [this](platform::SettingsStore::Transaction& stored) { LoadState(stored); });
}

// Rebuilds listChampionshipState from the stored text, or from the authored flags when there is
// none. Only that first seeding writes the state text; repaired or added entries stay in memory
// until the next save writes them.
void championshipM::LoadState(platform::SettingsStore::Transaction& stored) {
  const int count = ChampionshipCount();
  // Reads the inventory without a null test, so it may be called only when one is set. The seeding
  // loop meets this because count is 0 without an inventory.
  auto authored = [this](std::size_t index) {
    return index < champInventory->listOfChampionship.size() &&
           champInventory->listOfChampionship[index].UnlockChampionship;
  };
  if (!champInventory) {
    platform::Log::Warning("Zarvo Creator : championshipM on \"" + gameObject().Path() +
                           "\": champInventory is not set; no championship can be raced");
  }

  if (!stored.HasKey(kStateKey)) {
    platform::Log::Info("List of unlock championship doesn't exist");
    listChampionshipState.clear();
    for (int i = 0; i < count; ++i) listChampionshipState.push_back(authored(i));
    // Returning without the track repair loses nothing: the list now equals the authored flags,
    // and the repair passes over championships authored as open.
    stored.SetString(kStateKey, StateText(listChampionshipState));
    return;
  }

  const std::string text = stored.GetString(kStateKey);
  listChampionshipState.clear();
  std::vector<std::string> repairs;
  std::size_t begin = 0;
  // The <= lets the loop visit the piece after the last comma. "True,False," has 11 characters, so
  // the pieces begin at 0, 5 and 11; the last is empty and adds no entry, and begin then becomes
  // 12 and ends the loop.
  while (begin <= text.size()) {
    std::size_t end = text.find(',', begin);
    if (end == std::string::npos) end = text.size();
    const std::string_view piece(text.data() + begin, end - begin);
    begin = end + 1;
    if (piece == "True") {
      listChampionshipState.push_back(true);
    } else if (piece == "False") {
      listChampionshipState.push_back(false);
    } else if (!piece.empty()) {
      // A damaged entry still holds its championship's place, so the entries after it keep
      // theirs. "true" in another case or with spaces still means what it says; anything else
      // takes the authored first-start flag.
      const std::string word = Trimmed(piece);
      const std::size_t index = listChampionshipState.size();
      // " TRUE" counts as open and "FALSE" as closed. Another word, such as "yes" in third place,
      // takes the third championship's authored flag, or closed when there is no inventory.
      const bool value = word == "true" || (word != "false" && champInventory && authored(index));
      listChampionshipState.push_back(value);
      repairs.push_back("entry " + std::to_string(index + 1) + " \"" +
                        std::string(piece.substr(0, 40)) + (piece.size() > 40 ? "..." : "") +
                        "\" read as " + (value ? "True" : "False"));
    }
  }
  // Taken before the list grows below, since both the loop's start and the message need the number
  // actually stored. With 3 stored of 5, entries 3 and 4 come from the authored flags.
  const std::size_t read = listChampionshipState.size();
  if (champInventory && read < static_cast<std::size_t>(count)) {
    // Championships added since the state was stored start as authored; stored entries stay.
    for (std::size_t i = read; i < static_cast<std::size_t>(count); ++i)
      listChampionshipState.push_back(authored(i));
    repairs.push_back(std::to_string(read) + " of " + std::to_string(count) +
                      " championships stored, the rest taken from their authored unlock flags");
  } else if (read > static_cast<std::size_t>(count)) {
    // Without an inventory count is 0, so every stored entry lands here as an extra and is kept
    // rather than dropped.
    repairs.push_back(std::to_string(read) + " entries for " + std::to_string(count) +
                      " championships; the extra ones are kept");
  }
  if (!repairs.empty()) {
    // A long damaged value is shown cut short, with its first few repairs.
    constexpr std::size_t kShownLength = 60;
    constexpr std::size_t kNamedRepairs = 5;
    std::string line = "\"chamionnshipState\" holds \"" + text.substr(0, kShownLength) +
                       (text.size() > kShownLength ? "...\": " : "\": ");
    for (std::size_t i = 0; i < repairs.size() && i < kNamedRepairs; ++i)
      line += (i ? "; " : "") + repairs[i];
    // Seven repairs show the first five and then "and 2 more".
    if (repairs.size() > kNamedRepairs)
      line += "; and " + std::to_string(repairs.size() - kNamedRepairs) + " more";
    platform::Log::Warning(line);
  }
  // Runs last because it reads the completed list, including the entries just added.
  RepairTrackLocks(stored);
}

void championshipM::RepairTrackLocks(platform::SettingsStore::Transaction& stored) {
  // A championship opened by a win opens its tracks in the same commit; a store written by an
  // older game could keep the championship and lose the locks when it was killed in between,
  // and a second win would not open them again.
  if (!champInventory || !champInventory->UnlockTrackInArcadeAndTimeTrial) return;
  const auto& championships = champInventory->listOfChampionship;
  // Bounded by both lists, since the state may hold extra entries that have no championship.
  for (std::size_t c = 0; c < championships.size() && c < listChampionshipState.size(); ++c) {
    // Only a championship that is open now but authored closed shows that an unlock took place;
    // one authored open says nothing about its tracks' locks, so they are left as they are.
    if (!listChampionshipState[c] || championships[c].UnlockChampionship) continue;
    std::string reopened;
    for (const std::string& scene : championships[c].scenesName) {
      // Tracks already open are passed over, so the warning names only those changed here, and a
      // repaired store gives no warning on the next load.
      if (stored.GetString(scene + "_Lock") == "Unlocked") continue;
      stored.SetString(scene + "_Lock", "Unlocked");
      reopened += (reopened.empty() ? "" : ", ") + scene;
    }
    if (!reopened.empty())
      platform::Log::Warning("championship \"" + championships[c].championshipName +
                             "\" is unlocked but its tracks " + reopened +
                             " were still locked (an unlock cut short); they are unlocked now");
  }
}

// Merges before it writes: with "True,True," stored and true, false in memory, the second entry
// turns true and "True,True," is written. A stored "False" does not close an entry that is open in
// memory.
void championshipM::Zarvo_Save_ChampionshipData() {
  (void)engine().settings().Update([this](platform::SettingsStore::Transaction& stored) {
    // A championship another game on the same store unlocked meanwhile stays unlocked: the
    // state only ever opens, so this game's older copy must not close it again.
    const std::string text = stored.GetString(kStateKey);
    std::size_t index = 0;
    for (std::size_t begin = 0; begin <= text.size(); ++index) {
      std::size_t end = text.find(',', begin);
      if (end == std::string::npos) end = text.size();
      const std::string_view piece(text.data() + begin, end - begin);
      begin = end + 1;
      if (piece.empty()) {
        // Cancels the loop's ++index, because an empty piece takes no place, just as in LoadState.
        // At index 0 the unsigned value wraps round and the increment brings it back to 0.
        --index;
        continue;
      }
      // A damaged word is simply not "true" here and leaves the entry as it is in memory, where
      // loading has already settled its value.
      if (Trimmed(piece) == "true" && index < listChampionshipState.size())
        listChampionshipState[index] = true;
    }
    stored.SetString(kStateKey, StateText(listChampionshipState));
  });
}

bool championshipM::UnlockChampionship(int index) {
  // Refused before the cast below, which would turn a negative index into a huge list size.
  if (index < 0) return false;
  // The state and the tracks' locks in one commit: a kill can leave neither or both.
  return engine().settings().Update([this, index](platform::SettingsStore::Transaction&) {
    const auto at = static_cast<std::size_t>(index);
    // Opening index 4 in a list of 2 adds entries 2 to 4 as closed, and only entry 4 is then
    // opened.
    if (listChampionshipState.size() <= at) listChampionshipState.resize(at + 1, false);
    listChampionshipState[at] = true;
    // Writes the list as it stands, so the entry has to be set first. This call and the next each
    // start an Update of their own inside this one, and the single commit rests on those joining
    // it.
    Zarvo_Save_ChampionshipData();
    Zarvo_UnlockTrackInArcadeAndTimeTrialMode(index);
  });
}

void championshipM::Zarvo_UnlockTrackInArcadeAndTimeTrialMode(int index) {
  if (!champInventory || !champInventory->UnlockTrackInArcadeAndTimeTrial) return;
  // An index beyond the inventory can still have its state stored by UnlockChampionship, but it
  // has no tracks to open.
  if (index < 0 || index >= ChampionshipCount()) return;
  (void)engine().settings().Update([&](platform::SettingsStore::Transaction& stored) {
    for (const std::string& scene :
         champInventory->listOfChampionship[static_cast<std::size_t>(index)].scenesName)
      stored.SetString(scene + "_Lock", "Unlocked");
  });
}

void championshipM::Zarvo_Init_Championship() {
  // An empty score list is the sign of a new series: Zarvo_CalculateResult sizes it afresh after
  // the first race.
  listScore.clear();
  currentTrackInTheList = 0;
  StartRoutine("AsynchronousLoad", AsynchronousLoad());
}

// Loads the current track without touching scores or track index, so a running series carries on;
// Zarvo_Init_Championship is the one that starts over.
void championshipM::Zarvo_LoadASceneWhenPlayIsPressed_MainMenu() {
  StartRoutine("AsynchronousLoad", AsynchronousLoad());
}

platform::Routine championshipM::AsynchronousLoad() {
  // The selection is read only after this wait, so changes made to it during the rest of the frame
  // still count. The checks that follow each log and end the routine before any load begins, which
  // leaves the current scene in place.
  co_await platform::EndOfFrame{};
  const _Championship* championship = SelectedChampionship();
  if (championship == nullptr) {
    platform::Log::Warning("Zarvo Creator : championshipM: championship " +
                           std::to_string(currentSelectedChampionship) + " is not one of the " +
                           std::to_string(ChampionshipCount()) + " championships; nothing loads");
    co_return;
  }
  const int track = currentTrackInTheList;
  if (track < 0 || track >= static_cast<int>(championship->scenesName.size())) {
    platform::Log::Warning("Zarvo Creator : championshipM: track " + std::to_string(track) +
                           " is not one of the " + std::to_string(championship->scenesName.size()) +
                           " tracks of \"" + championship->championshipName + "\"; nothing loads");
    co_return;
  }
  const std::string& scene = championship->scenesName[static_cast<std::size_t>(track)];
  if (engine().scenes().BuildIndexOf(scene) < 0) {
    platform::Log::Warning("Zarvo Creator : championshipM: track \"" + scene + "\" of \"" +
                           championship->championshipName +
                           "\" is not in the build list; nothing loads");
    co_return;
  }
  std::shared_ptr<platform::AsyncLoad> load = engine().scenes().LoadAsync(scene);
  load->SetAllowSceneActivation(false);
  pendingLoad_ = load;
  while (!load->isDone()) {
    // The new scene is held back until this point. The test is for exact equality, so the loader
    // has to report precisely 0.9f while activation is off for the loop to end.
    if (load->progress() == 0.9f) load->SetAllowSceneActivation(true);
    co_await platform::NextFrame{};
  }
}

// Orders cars by points, most first, and settles ties by the better place in the last race. Totals
// 10, 15, 10 with a last race order of 2, 0, 1 rank the cars 1, 2, 0.
std::vector<carPositionCompare> championshipM::RankStandings(
    const std::vector<int>& totals, const std::vector<int>& lastRaceOrder) {
  std::vector<carPositionCompare> rows;
  for (std::size_t car = 0; car < totals.size(); ++car)
    rows.push_back({static_cast<int>(car), totals[car]});
  auto lastRacePlace = [&lastRaceOrder](int car) {
    const auto it = std::find(lastRaceOrder.begin(), lastRaceOrder.end(), car);
    // A car missing from the last race loses a tie against any car that was in it.
    return it == lastRaceOrder.end() ? INT_MAX : static_cast<int>(it - lastRaceOrder.begin());
  };
  // Stable, so cars level on points and both missing from the last race stay in order of car
  // number.
  std::stable_sort(rows.begin(), rows.end(),
                   [&](const carPositionCompare& a, const carPositionCompare& b) {
                     const int order = a.CompareTo(&b);
                     if (order != 0) return order > 0;
                     return lastRacePlace(a.car) < lastRacePlace(b.car);
                   });
  return rows;
}

// Position i of listCarPosition holds the car that came in at place i, and listPoints[i] is what
// that place earns. Points are added to the running totals, so this must be called once per race;
// a second call would count the race twice.
void championshipM::Zarvo_CalculateResult(const std::vector<int>& listCarPosition,
                                          const std::vector<int>& listPoints) {
  if (listScore.empty()) {
    // One entry per car of the race's car list.
    std::size_t cars = listCarPosition.size();
    if (Game_Manager::instance) cars = std::max(cars, Game_Manager::instance->list_Cars.size());
    listScore.assign(cars, 0);
  }
  // Places beyond the shorter list earn nothing: cars 2, 0, 1 with points 10, 6 give car 2 ten,
  // car 0 six and car 1 none.
  const std::size_t places = std::min(listCarPosition.size(), listPoints.size());
  for (std::size_t i = 0; i < places; ++i) {
    const int car = listCarPosition[i];
    // A negative entry names no car; its points go to nobody and the places after it keep theirs.
    if (car < 0) continue;
    // A field bigger than the first race's still gets its points.
    if (static_cast<std::size_t>(car) >= listScore.size())
      listScore.resize(static_cast<std::size_t>(car) + 1, 0);
    listScore[static_cast<std::size_t>(car)] += listPoints[i];
  }

  // Every car of the series is ranked, including one the last race could not list.
  const std::vector<carPositionCompare> standings = RankStandings(listScore, listCarPosition);
  // Filled side by side, so that cars[i] and totals[i] belong to the same row of the standings.
  std::vector<int> cars;
  std::vector<int> totals;
  for (const carPositionCompare& row : standings) {
    cars.push_back(row.car);
    totals.push_back(row.total);
  }
  platform::GameObject* table = engine().Find("Result_Championship");
  auto* result = table != nullptr ? table->GetComponent<TimeResult>() : nullptr;
  // The points are already in listScore at this stage, so leaving here skips only the table and
  // the step to the next track.
  if (result == nullptr) {
    platform::Log::Warning(
        "Zarvo Creator : championshipM: no \"Result_Championship\" with a TimeResult in this "
        "scene; the standings are not shown and the series does not move on");
    return;
  }
  result->Zarvo_NextTrackOrRestartChampionship_Part2(cars, totals);
}

}  // namespace pitlane
