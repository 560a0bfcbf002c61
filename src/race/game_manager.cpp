/*
 * Sets up one race and carries it from the grid to the results page. Awake claims the shared
 * controller slot and fills in unset scene references; Start then either uses the cars placed in
 * the scene or clones inventory cars through the I_InitGame routine, while online mode is left to
 * InitOnlineGame. The methods share list_Cars, where index playerNumber - 1 holds that player's
 * car, so CreateCarList has to run before the cameras are set up and before RaceStart. RaceStart
 * releases the cars and the lap clock, called by the Countdown when one is armed and directly
 * otherwise. RaceIsFinished starts a routine that holds the finish page for a while and then opens
 * the page that fits the game mode.
 */
#include "race/game_manager.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "ai/car_ai.h"
#include "ai/triggers_ai.h"
#include "championship/championship_m.h"
#include "championship/leaderboard_system.h"
#include "data/default_inputs_values.h"
#include "data/inventory_car.h"
#include "data/inventory_global_prefs.h"
#include "frontend/menu_manager.h"
#include "input/default_inputs.h"
#include "platform/ads.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "race/countdown.h"
#include "race/lap_counter.h"
#include "vehicle/cam_follow.h"
#include "vehicle/car_controller.h"

namespace pitlane {

// Claimed in Awake by the first controller to wake; a later one asks for the removal of its own
// object instead.
platform::Ref<Game_Manager> Game_Manager::instance;

void Game_Manager::Fields(platform::FieldVisitor& v) {
  v("b_Pause", b_Pause);
  v("b_UseCountdown", b_UseCountdown);
  v("countdown", countdown);
  v("lapcounter", lapcounter);
  v("list_Cars", list_Cars);
  v("cam_P1", cam_P1);
  v("cam_P2", cam_P2);
  v("obj_LineSplitScreen_Part_01", obj_LineSplitScreen_Part_01);
  v("obj_LineSplitScreen_Part_02", obj_LineSplitScreen_Part_02);
  v("splitScreenVertical", splitScreenVertical);
  v("inventoryItemList", inventoryItemList);
  v("inventoryItemCar", inventoryItemCar);
  v("canvas_MainMenu", canvas_MainMenu);
  v("eventSystem", eventSystem);
  v("inputModule", inputModule);
  v("buttonRestartGame_FirstSelected", buttonRestartGame_FirstSelected);
  v("buttonNextPage_FirstSelectedChampionship", buttonNextPage_FirstSelectedChampionship);
  v("buttonValidateLetter_FirstSelected", buttonValidateLetter_FirstSelected);
  v("Player1Position", Player1Position);
  v("Player1PositionPart2", Player1PositionPart2);
  v("Player2Position", Player2Position);
  v("Player2PositionPart2", Player2PositionPart2);
  v("Player1LapCounter", Player1LapCounter);
  v("Player2LapCounter", Player2LapCounter);
  v("TimeBetweenCongratulationAndResultBoard", TimeBetweenCongratulationAndResultBoard);
  v("leaderboard", leaderboard);
  v("canvasMobileInputs", canvasMobileInputs);
  v("defaultInputsValues", defaultInputsValues);
  v("b_TuningZone", b_TuningZone);
  v("b_initDone", b_initDone);
  v("howManyCarsInRace", howManyCarsInRace);
}

void Game_Manager::Methods(platform::MethodVisitor& m) {
  m("InitGame", &Game_Manager::InitGame);
  m("CreateCarList", &Game_Manager::CreateCarList);
  m("DefaultInputsParameters", &Game_Manager::DefaultInputsParameters);
  m("RaceStart", &Game_Manager::RaceStart);
  m("RaceIsFinished", &Game_Manager::RaceIsFinished);
  m("Pause", &Game_Manager::Pause);
  m("InitSplitScreenPart1", &Game_Manager::InitSplitScreenPart1);
  m("InitSplitScreenPart2", &Game_Manager::InitSplitScreenPart2);
}

namespace {

// Countdown::Start compares the mode with the same text, so in this mode neither the countdown nor
// Start's own set-up runs by itself.
constexpr std::string_view kOnlineMode = "OnlineMultiPlayer";

void SetActiveIfSet(const platform::Ref<platform::GameObject>& object, bool active) {
  if (object) object->SetActive(active);
}

// The text of a display object: its own, else the first one below it.
platform::Text* TextOf(const platform::Ref<platform::GameObject>& object) {
  return object ? object->GetComponentInChildren<platform::Text>(true) : nullptr;
}

// A car without a CarAI counts as driven by a person, just like one whose CarAI is disabled.
// SetUpCameras decides on split screen with this.
bool IsComputerDriven(const platform::GameObject& car) {
  const auto* ai = car.GetComponent<CarAI>();
  return ai != nullptr && ai->enabled;
}

// Switches the existing CarAI on or off and adds none: a car without one stays a person's car
// whatever is passed.
void SetComputerDriver(platform::GameObject& car, bool on) {
  if (auto* ai = car.GetComponent<CarAI>()) ai->enabled = on;
}

// Removes the marker wherever it stands in the name and as often as it occurs: "Car(Clone)(Clone)"
// becomes "Car". The loop ends because each pass shortens the name.
void StripCloneSuffix(platform::GameObject& object) {
  constexpr std::string_view kClone = "(Clone)";
  std::string name = object.name();
  for (auto at = name.find(kClone); at != std::string::npos; at = name.find(kClone))
    name.erase(at, kClone.size());
  object.SetName(std::move(name));
}

// `car` counts from 1, and the 0 is a fixed part of the name, not padding: 4 gives
// "Start_Position_04".
std::string StartPositionName(int car) {
  return "Start_Position_0" + std::to_string(car);
}

// `slot` counts from 0, unlike the start positions: the first player's choice is under
// "Player_0_CarLastSelection".
std::string CarChoiceKey(int slot) {
  return "Player_" + std::to_string(slot) + "_CarLastSelection";
}

}  // namespace

void Game_Manager::Awake() {
  platform::SettingsStore& settings = engine().settings();
  settings.SetInt("WeAreOnTrack", 1);
  if (!inventoryItemList || inventoryItemList->inventoryItem.empty())
    platform::Log::Warning("Zarvo Creator : Game_Manager on \"" + gameObject().Path() +
                           "\": inventoryItemList is not set or has no entry; test mode is off");
  // I_InitGame and InitOnlineGame move on to page 5 once the cars exist.
  if (!UsesPlacedCars()) ShowPage(7);

  // One controller per race. The registered one reads empty once its scene is gone, so the
  // next track's controller takes over.
  if (!instance)
    instance = this;
  else if (instance.get() != this)
    engine().Destroy(&gameObject());

  // Checked against the file and written in one commit: another game may have stored (or
  // remapped) the bindings since this one opened the store.
  (void)settings.Update([this](platform::SettingsStore::Transaction& stored) {
    // This one key stands for the whole set of bindings: when it is present no defaults are
    // written, so bindings the player has changed survive.
    if (!stored.HasKey("PP_1_Desktop_Left")) DefaultInputsParameters();
  });
  // References set in the scene win; these look-ups only fill gaps. They belong in Awake because
  // Start already writes to the lap counter and arms the countdown. When nothing is found the
  // reference stays empty, and its users check for that.
  if (!countdown)
    if (auto* own = GetComponent<Countdown>()) countdown = own;
  if (!lapcounter)
    if (platform::GameObject* line = engine().Find("StartLine_lapCounter"))
      lapcounter = line->GetComponent<LapCounter>();

  // TestMode() has already established that the inventory is set and has a first entry, so index 0
  // is valid here; the overlay itself may still be empty.
  if (TestMode()) {
    if (const platform::GameObject* overlay =
            inventoryItemList->inventoryItem[0].Canvas_TestMode.get()) {
      platform::GameObject* clone = engine().CloneInto(*overlay, scene(), nullptr);
      clone->SetName("Canvas_TestMode");
    }
  }
}

void Game_Manager::Start() {
  // A second controller has already asked for its own removal: it must not build a race.
  if (gameObject().markedForDestroy()) return;

  // Must come before the lap texts, since it can replace lapNumber: with 3 laps the displays read
  // "Lap 1/3".
  ApplyStoredSetUp();
  if (lapcounter) {
    const std::string firstLap = "Lap 1/" + std::to_string(lapcounter->lapNumber);
    if (platform::Text* text = TextOf(Player1LapCounter)) text->text = firstLap;
    if (platform::Text* text = TextOf(Player2LapCounter)) text->text = firstLap;
  }
  // The car inventory overrides the scene's own setting. ArmCountdown reads the flag, so this has
  // to stand ahead of both ways of starting below.
  if (inventoryItemCar) b_UseCountdown = inventoryItemCar->b_Countdown;
  // Online, the lap texts are ready but no car is touched here; InitOnlineGame builds the grid
  // when it is called.
  if (engine().settings().GetString("Which_GameMode") == kOnlineMode) return;
  if (!UsesPlacedCars()) {
    InitGame();
    return;
  }

  // Test mode or the tuning scene: race the cars placed in the scene.
  CreateCarList();
  // Needs the filled list, because RaceStart releases the cars by walking through it. When a
  // countdown is armed, it makes the RaceStart call later.
  if (!ArmCountdown()) RaceStart();
  // In the tuning scene the first car is freed at once, even with a countdown armed: clearing
  // b_CountdownActivate is what RaceStart does for a listed car.
  if (b_TuningZone) {
    if (CarController* first = CarAt(0)) {
      first->b_InitInputWhenGameStart = false;
      first->b_CountdownActivate = false;
    }
  }
  SetUpCameras();
}

// Applies to Arcade races with spawned cars; other modes and placed cars keep the authored
// numbers, and so does an option whose key is absent. It has to run before the cars are spawned,
// because howManyCarsInRace sets both the number of clones and the length of the car list.
void Game_Manager::ApplyStoredSetUp() {
  const platform::SettingsStore& settings = engine().settings();
  if (!useStoredSetUp || UsesPlacedCars() || settings.GetString("Which_GameMode") != "Arcade")
    return;
  if (lapcounter && settings.HasKey(kStoredLapsKey))
    lapcounter->lapNumber =
        std::clamp(settings.GetInt(kStoredLapsKey), kMinStoredLaps, kMaxStoredLaps);
  // The car count never falls below the number of players: if it clamps to 1 and two players are
  // stored, the race gets 2 cars.
  if (settings.HasKey(kStoredCarsKey))
    howManyCarsInRace = std::max(
        std::clamp(settings.GetInt(kStoredCarsKey), kMinStoredCars, kMaxStoredCars),
        StoredPlayerCount());
}

// Start returns right after this call, so whatever has to follow the set-up belongs inside the
// routine.
void Game_Manager::InitGame() {
  StartRoutine("I_InitGame", I_InitGame());
}

platform::Routine Game_Manager::I_InitGame() {
  const std::string mode = engine().settings().GetString("Which_GameMode");
  // Goes first because LogRaceSetUp prints RaceDifficulty(), which prefers the value found here.
  if (mode == "Championship") ApplyChampionshipDifficulty();
  LogRaceSetUp(mode);
  // Has to precede the spawning: the removal goes by tag and would take the new clones too, and
  // CreateCarList would otherwise list the placed cars as well.
  RemovePlacedCars();
  // Any other mode, an empty one included, spawns no car.
  if (mode == "Arcade" || mode == "Championship")
    SpawnRaceCars();
  else if (mode == "TimeTrial")
    SpawnTimeTrialCar();

  CreateCarList();
  // The answer is kept instead of being acted on at once, so an immediate start comes after the
  // cameras, the page and b_initDone are in place.
  const bool armed = ArmCountdown();
  SetUpCameras();
  if (!UsesPlacedCars()) ShowPage(5);
  b_initDone = true;
  // Without a countdown nothing else would start the race clock, and every finish time
  // would read 0: start it now.
  if (!armed) RaceStart();
  // There is no co_await on the way here, so once the routine runs, the whole set-up completes in
  // one go with no frame in between.
  co_return;
}

// The online counterpart of I_InitGame. It arms no countdown, sets up no cameras and does not call
// RaceStart, so those steps remain with whoever runs the online race.
void Game_Manager::InitOnlineGame() {
  LogRaceSetUp(engine().settings().GetString("Which_GameMode"));
  RemovePlacedCars();
  SpawnRaceCars();
  // One player's displays at each screen: the second player's are never shown online.
  SetActiveIfSet(Player2Position, false);
  // Hiding comes after SpawnRaceCars, which switches the second player's displays on when two
  // players are stored.
  SetActiveIfSet(Player2PositionPart2, false);
  SetActiveIfSet(Player2LapCounter, false);
  CreateCarList();
  // Overrides the drivers chosen by SpawnRaceCars, which switched the CarAI off for slot 0 and,
  // with two players, for slot 1. It works through list_Cars and so has to follow CreateCarList.
  for (const auto& car : list_Cars)
    if (car)
      if (auto* driver = car->GetComponent<CarAI>()) driver->enabled = true;
  ShowPage(5);
  b_initDone = true;
}

// Prints the stored numbers as they are, before StoredPlayerCount and StoredCarIndex bring them
// into range: a stored player count of 5 is logged as 5 although the race uses 2. Four car choices
// are listed whatever the size of the grid.
void Game_Manager::LogRaceSetUp(const std::string& mode) const {
  const platform::SettingsStore& settings = engine().settings();
  std::string line = "Race set-up: mode " + (mode.empty() ? std::string("(none)") : mode) +
                     ", players " + std::to_string(settings.GetInt("HowManyPlayers")) +
                     ", difficulty " + std::to_string(RaceDifficulty()) + ", cars";
  for (int slot = 0; slot < 4; ++slot)
    line += " " + std::to_string(settings.GetInt(CarChoiceKey(slot)));
  platform::Log::Info(line);
}

void Game_Manager::RemovePlacedCars() {
  for (platform::GameObject* object : engine().FindAllWithTag("Car")) {
    // The tag alone does not make an object a car; CreateCarList applies the same test.
    if (object->GetComponent<CarController>() == nullptr) continue;
    // Hidden at once, so the look-ups of the rest of this frame no longer find it.
    object->SetActive(false);
    engine().Destroy(object);
  }
}

void Game_Manager::ApplyChampionshipDifficulty() {
  const platform::SettingsStore& settings = engine().settings();
  // Reset first, so that each early return below leaves -1 and RaceDifficulty falls back to
  // "DifficultyChoise" instead of a value from an earlier set-up.
  championshipDifficulty_ = -1;
  const std::string kept = "; the race takes \"DifficultyChoise\", " +
                           std::to_string(settings.GetInt("DifficultyChoise"));
  platform::GameObject* holder = engine().Find("championshipManager");
  const championshipM* manager = holder ? holder->GetComponent<championshipM>() : nullptr;
  if (manager == nullptr || !manager->champInventory) {
    platform::Log::Warning(
        "Zarvo Creator : Game_Manager: no \"championshipManager\" with a championship "
        "inventory" +
        kept);
    return;
  }
  const auto& championships = manager->champInventory->listOfChampionship;
  const int index = manager->currentSelectedChampionship;
  // Both indices come from the championship manager and are checked before use: with 3
  // championships, 0 to 2 pass, while -1 and 3 end in the fallback.
  if (index < 0 || static_cast<std::size_t>(index) >= championships.size()) {
    platform::Log::Warning("Zarvo Creator : Game_Manager: championship index " +
                           std::to_string(index) + " is outside the " +
                           std::to_string(championships.size()) + " championships" + kept);
    return;
  }
  const std::vector<int>& difficulties =
      championships[static_cast<std::size_t>(index)].AI_Difficulty;
  const int track = manager->currentTrackInTheList;
  if (track < 0 || static_cast<std::size_t>(track) >= difficulties.size()) {
    platform::Log::Warning("Zarvo Creator : Game_Manager: track index " + std::to_string(track) +
                           " is outside the " + std::to_string(difficulties.size()) +
                           " AI_Difficulty entries of championship " + std::to_string(index) +
                           kept);
    return;
  }
  // A negative entry in the list has the same effect as no entry, because RaceDifficulty takes
  // anything below 0 as unset.
  championshipDifficulty_ = difficulties[static_cast<std::size_t>(track)];
}

// 0 is a valid championship difficulty; only a negative value hands over to the stored choice.
int Game_Manager::RaceDifficulty() const {
  return championshipDifficulty_ >= 0 ? championshipDifficulty_
                                      : engine().settings().GetInt("DifficultyChoise");
}

void Game_Manager::SpawnRaceCars() {
  const int cars = std::max(howManyCarsInRace, 0);
  std::vector<const platform::GameObject*> picks;
  // All templates are picked before the first clone is made, so a gap in the inventory leaves the
  // grid empty instead of half filled.
  if (!PickCarTemplates(cars, picks)) return;
  const int players = StoredPlayerCount();
  for (int slot = 0; slot < cars; ++slot) {
    const platform::GameObject* start = engine().Find(StartPositionName(slot + 1));
    platform::GameObject* clone = CloneCar(*picks[static_cast<std::size_t>(slot)], start);
    // Without its start position the car keeps its template's placement, player number and
    // driver.
    if (start == nullptr) continue;
    // CreateCarList files the car by this number, so the car of slot 0 becomes player 1 and
    // returns to index 0 of list_Cars.
    if (auto* controller = clone->GetComponent<CarController>())
      controller->playerNumber = slot + 1;
    // Slot 0 is driven by a person and slots from 2 up by the computer; slot 1 depends on the
    // number of players.
    if (slot == 0) {
      SetComputerDriver(*clone, false);
    } else if (slot == 1) {
      // With one player the computer drives this car and the second player's displays are hidden;
      // with two it is the reverse. A count of 0 means no choice is stored, and then both the
      // driver and the displays stay as authored.
      if (players == 2 || players == 1) {
        SetComputerDriver(*clone, players == 1);
        SetActiveIfSet(Player2Position, players == 2);
        SetActiveIfSet(Player2PositionPart2, players == 2);
        SetActiveIfSet(Player2LapCounter, players == 2);
      }
    } else {
      SetComputerDriver(*clone, true);
    }
  }
}

void Game_Manager::SpawnTimeTrialCar() {
  std::vector<const platform::GameObject*> picks;
  if (!PickCarTemplates(1, picks)) return;
  // The lone car takes the fourth start position but is player 1. Unlike in SpawnRaceCars, the
  // number and the driver are set even when the start position is missing. CreateCarList lists the
  // car as long as howManyCarsInRace is at least 1.
  const platform::GameObject* start = engine().Find("Start_Position_04");
  platform::GameObject* clone = CloneCar(*picks[0], start);
  if (auto* controller = clone->GetComponent<CarController>()) controller->playerNumber = 1;
  SetComputerDriver(*clone, false);
  // A lone car: no race positions to show, only player 1's laps.
  SetActiveIfSet(Player1Position, false);
  SetActiveIfSet(Player1PositionPart2, false);
  SetActiveIfSet(Player2Position, false);
  SetActiveIfSet(Player2PositionPart2, false);
  SetActiveIfSet(Player2LapCounter, false);
}

// Appends one template per slot to `picks` and returns true, or logs the reason and returns false.
// After a false, `picks` may already hold some templates, so the caller must not use it.
bool Game_Manager::PickCarTemplates(int cars,
                                    std::vector<const platform::GameObject*>& picks) const {
  auto refuse = [this](const std::string& missing) {
    platform::Log::Warning("Zarvo Creator : Game_Manager on \"" + gameObject().Path() +
                           "\": " + missing + "; no car is spawned");
    return false;
  };
  if (!inventoryItemCar) return refuse("inventoryItemCar is not set");
  const std::vector<ItemCar>& slots = inventoryItemCar->inventoryItem;
  // Slot 0 is required even when `cars` is 0, since it also supplies the car for slots beyond the
  // inventory.
  if (slots.empty() || slots[0].Cars.empty()) return refuse("InventoryCar slot 0 has no cars");
  for (int slot = 0; slot < cars; ++slot) {
    const platform::GameObject* pick = nullptr;
    // Slots past the inventory race the first car of slot 0.
    if (static_cast<std::size_t>(slot) < slots.size()) {
      const auto& list = slots[static_cast<std::size_t>(slot)].Cars;
      if (list.empty()) return refuse("InventoryCar slot " + std::to_string(slot) + " has no cars");
      const int index = StoredCarIndex(slot, list.size());
      pick = list[static_cast<std::size_t>(index)].get();
      if (pick == nullptr)
        return refuse("InventoryCar slot " + std::to_string(slot) + " car " +
                      std::to_string(index) + " is empty");
    } else {
      // With 2 inventory slots and 4 cars, slots 2 and 3 come here, and their stored choices are
      // not read.
      pick = slots[0].Cars[0].get();
      if (pick == nullptr) return refuse("InventoryCar slot 0 car 0 is empty");
    }
    picks.push_back(pick);
  }
  return true;
}

// Needs a list with at least one car, which PickCarTemplates checks beforehand; with none, `last`
// would be -1 and so would the result. For 3 cars, a stored 7 gives 2 and a stored -1 gives 0. The
// store is only read, so the out-of-range value stays in it.
int Game_Manager::StoredCarIndex(int slot, std::size_t listSize) const {
  const std::string key = CarChoiceKey(slot);
  const int stored = engine().settings().GetInt(key);
  const int last = static_cast<int>(listSize) - 1;
  if (stored >= 0 && stored <= last) return stored;
  // A choice from another inventory, or a hand-edited store: race the nearest car there is.
  const int used = stored < 0 ? 0 : last;
  platform::Log::Warning("\"" + key + "\" holds " + std::to_string(stored) + ", outside the " +
                         std::to_string(listSize) + " cars of its inventory slot; car " +
                         std::to_string(used) + " is used");
  return used;
}

// Returns 0 for no stored choice, otherwise 1 or 2: a stored 3 becomes 2, and a stored 0 or -4
// becomes 1. Callers have to keep the 0 apart from a real count.
int Game_Manager::StoredPlayerCount() const {
  const platform::SettingsStore& settings = engine().settings();
  // Absent (no menu choice yet): the second car's driver stays as its template has it.
  if (!settings.HasKey("HowManyPlayers")) return 0;
  const int stored = settings.GetInt("HowManyPlayers");
  if (stored == 1 || stored == 2) return stored;
  const int used = stored > 2 ? 2 : 1;
  platform::Log::Warning("\"HowManyPlayers\" holds " + std::to_string(stored) +
                         ", outside 1 to 2; the race uses " + std::to_string(used));
  return used;
}

// Without a start position the clone keeps the placement of its template.
platform::GameObject* Game_Manager::CloneCar(const platform::GameObject& original,
                                             const platform::GameObject* start) {
  // Placed inside the batch, so the car wakes (and its body joins the world) on its start.
  scene().BeginBatch();
  platform::GameObject* clone = engine().CloneInto(original, scene(), nullptr);
  StripCloneSuffix(*clone);
  // The 0.15 is added on the y axis whatever the rotation of the start position.
  if (start != nullptr)
    clone->transform().SetPositionAndRotation(
        start->transform().position() + platform::Vec3(0.0f, 0.15f, 0.0f),
        start->transform().rotation());
  // Closes the batch opened above; a return added between the two calls would leave it open.
  scene().EndBatch();
  return clone;
}

void Game_Manager::CreateCarList() {
  const std::vector<platform::GameObject*> found = engine().FindAllWithTag("Car");
  const int slots = std::max(howManyCarsInRace, 0);
  // Gives every player number from 1 to `slots` a place, so the index player - 1 below is valid.
  // Places for which no car is found stay empty, as in a time trial with its single car, and
  // readers of the list must expect that.
  list_Cars.insert(list_Cars.end(), static_cast<std::size_t>(slots), nullptr);
  for (platform::GameObject* object : found) {
    auto* car = object->GetComponent<CarController>();
    if (car == nullptr) continue;
    // Done ahead of the player number check, so a car left out of the list gets the offsets too.
    // Without b_mobile a car keeps its own values.
    if (inventoryItemCar && inventoryItemCar->b_mobile) {
      car->offsetSpeedForMobile = inventoryItemCar->mobileMaxSpeedOffset;
      car->offsetRotationForMobile = inventoryItemCar->mobileWheelStearingOffsetReactivity;
    }
    const int player = car->playerNumber;
    // With 4 slots, player 4 goes to index 3, while 0 and 5 are turned away.
    if (player < 1 || player > slots) {
      platform::Log::Warning("Zarvo Creator : car \"" + object->Path() + "\" has playerNumber " +
                             std::to_string(player) + ", outside 1 to " + std::to_string(slots) +
                             "; it is left out of the car list");
      continue;
    }
    // Two cars with one player number: the later one found keeps the entry.
    list_Cars[static_cast<std::size_t>(player - 1)] = car;
  }
  // Has to follow the loop above, so that the triggers receive the filled list.
  for (platform::GameObject* zone : engine().FindAllWithTag("TriggerAI"))
    if (auto* triggers = zone->GetComponent<TriggersAI>()) triggers->InitTriggersAI(list_Cars);
  // Start's path for placed cars does not go through I_InitGame, so the flag is set here as well.
  b_initDone = true;
}

// True means the countdown has been set going and will make the RaceStart call; false tells the
// caller to start the race itself.
bool Game_Manager::ArmCountdown() {
  if (!b_UseCountdown) return false;
  if (!countdown) {
    platform::Log::Warning("Zarvo Creator : Game_Manager on \"" + gameObject().Path() +
                           "\": the race uses a countdown but none is set; it starts at once");
    return false;
  }
  // Countdown::Update ignores every frame until this flag is on. With 4 step texts its timer then
  // runs down from 4 and releases the race on dropping below 1, a little over 3 seconds later.
  countdown->b_ActivateCountdown = true;
  return true;
}

void Game_Manager::SetUpCameras() {
  CarController* one = CarAt(0);
  CarController* two = CarAt(1);
  // Split screen depends on who drives the car in slot 1, not on the stored player count, so the
  // drivers must be settled before this runs.
  const bool twoPlayers = two != nullptr && !IsComputerDriven(two->gameObject());
  if (twoPlayers && cam_P2) InitSplitScreenPart1();
  // Player 2's camera has been dealt with by now, so a missing first car or camera does not hold
  // it back.
  if (one == nullptr || !cam_P1) return;
  if (twoPlayers) {
    InitSplitScreenPart2();
    return;
  }
  cam_P1->InitCamera(one, false);
  SetActiveIfSet(obj_LineSplitScreen_Part_01, false);
  SetActiveIfSet(obj_LineSplitScreen_Part_02, false);
}

// The leading :: picks the free function of the namespace; a bare name would find this method
// again.
void Game_Manager::DefaultInputsParameters() {
  ::pitlane::DefaultInputsParameters(engine().settings(), defaultInputsValues.get());
}

// Reached from Countdown::StartRace, or from the set-up when no countdown is armed. It sets plain
// flags, so a repeated call writes the same values again.
void Game_Manager::RaceStart() {
  for (const auto& car : list_Cars)
    if (car) car->b_CountdownActivate = false;
  if (lapcounter) lapcounter->startTimer = true;
}

void Game_Manager::RaceIsFinished() {
  // The focus owner presses the focused control on this input, so the buttons of the result pages
  // answer to "Submit" whatever name was set during the race.
  if (inputModule) inputModule->currentInputModule().submitButton = "Submit";
  if (canvasMobileInputs) canvasMobileInputs->SetActive(false);
  const std::string mode = engine().settings().GetString("Which_GameMode");
  // Any mode other than these two gets the ending with the leaderboard.
  if (mode == "Arcade" || mode == "Championship")
    StartRoutine("WinProcessARcade", WinProcessARcade());
  else
    StartRoutine("WinProcessTimeTrial", WinProcessTimeTrial());
}

// The waiting loops end when `waited` equals this value. NaN equals nothing, itself included, and
// finite steps do not add up to infinity, so both are replaced by 0.
float Game_Manager::FinishPageSeconds() const {
  // A wait that can never be reached would hold the finish page for good.
  return std::isfinite(TimeBetweenCongratulationAndResultBoard)
             ? TimeBetweenCongratulationAndResultBoard
             : 0.0f;
}

platform::Routine Game_Manager::WinProcessARcade() {
  ShowPage(10);
  // Read once, so a change to the field during the wait does not move the target.
  const float wait = FinishPageSeconds();
  float waited = 0.0f;
  // The finish page always stays at least one frame, also with no wait at all. Paused frames
  // do not count.
  do {
    // The loop compares floats exactly, which relies on StepToward landing on `wait` itself and
    // not stepping past it.
    if (!b_Pause) waited = platform::StepToward(waited, wait, time().deltaTime());
    co_await platform::NextFrame{};
  } while (waited != wait);

  const std::string mode = engine().settings().GetString("Which_GameMode");
  if (mode == "Arcade") {
    ShowPage(6);
    // The page is opened before the focus moves, because a control receives input only while it is
    // active in the hierarchy. An unset button clears the focus.
    if (eventSystem) eventSystem->SetSelectedGameObject(buttonRestartGame_FirstSelected.get());
    StartRoutine("showAd", showAd());
  } else if (mode == "Championship") {
    ShowPage(12);
    if (eventSystem)
      eventSystem->SetSelectedGameObject(buttonNextPage_FirstSelectedChampionship.get());
    StartRoutine("showAd", showAd());
  }
  co_await platform::NextFrame{};
}

platform::Routine Game_Manager::WinProcessTimeTrial() {
  ShowPage(10);
  const float wait = FinishPageSeconds();
  float waited = 0.0f;
  do {
    // The same wait as in WinProcessARcade: a paused frame passes without adding to it.
    if (!b_Pause) waited = platform::StepToward(waited, wait, time().deltaTime());
    co_await platform::NextFrame{};
  } while (waited != wait);

  ShowPage(9);
  if (leaderboard) leaderboard->InitPlayerScore();
  if (eventSystem) eventSystem->SetSelectedGameObject(buttonValidateLetter_FirstSelected.get());
  co_await platform::NextFrame{};
}

// Runs as a routine of its own, so its delay does not hold up the result page, which is already
// open when this starts.
platform::Routine Game_Manager::showAd() {
  co_await platform::Seconds{0.01f};
  engine().ads().RequestInterstitial();
  platform::Log::Info("Ads");
}

// Flips this controller's own flag, which stops the finish page's wait; the Countdown has a
// separate pause. Two calls cancel out.
void Game_Manager::Pause() {
  b_Pause = !b_Pause;
}

// Handles player 2's half. SetUpCameras calls it only when slot 1 holds a car driven by a person.
void Game_Manager::InitSplitScreenPart1() {
  if (!cam_P2) return;
  cam_P2->gameObject().SetActive(true);
  CarController* two = CarAt(1);
  if (splitScreenVertical) {
    // Side by side: player 2 keeps the viewport authored for it (the right half).
    cam_P2->InitCamera(two, false);
    return;
  }
  cam_P2->InitCameraHorizontal(two, true, "P2");
  // Player 2's position display moves down with player 2's half: pinned by its lower-left
  // corner to the lower-right corner of its parent.
  if (Player2PositionPart2) {
    if (auto* rect = Player2PositionPart2->GetComponent<platform::RectTransform>()) {
      // Equal anchors pin the display to one point: in a parent rect from (0, 0) to (640, 360)
      // that is (640, 0). With pivot and offset at 0, the display's lower-left corner lands there
      // and the display extends to the right and upward by its sizeDelta.
      rect->anchorMin = {1.0f, 0.0f};
      rect->anchorMax = {1.0f, 0.0f};
      rect->pivot = {0.0f, 0.0f};
      rect->anchoredPosition = {0.0f, 0.0f};
    }
    // Rect placement takes no account of the Transform, so this matters for a display without a
    // RectTransform.
    Player2PositionPart2->transform().SetLocalPosition(platform::Vec3(0.0f));
  }
}

void Game_Manager::InitSplitScreenPart2() {
  if (!cam_P1) return;
  CarController* one = CarAt(0);
  if (splitScreenVertical) {
    // Player 1's camera is passed true here, while player 2's gets false because its half is
    // already authored.
    cam_P1->InitCamera(one, true);
    SetActiveIfSet(obj_LineSplitScreen_Part_01, true);
    SetActiveIfSet(obj_LineSplitScreen_Part_02, true);
    return;
  }
  // One above the other: no dividing line.
  cam_P1->InitCameraHorizontal(one, true, "P1");
}

// `slot` is the player number minus 1. A slot past the end and an empty place both give nullptr,
// so callers need one check.
CarController* Game_Manager::CarAt(std::size_t slot) const {
  return slot < list_Cars.size() ? list_Cars[slot].get() : nullptr;
}

// Without a menu canvas this does nothing, so the set-up and the finish routines still run in a
// scene that has no menu.
void Game_Manager::ShowPage(int page) {
  if (canvas_MainMenu) canvas_MainMenu->GoToOtherPageWithHisNumber(page);
}

// The first inventory entry alone decides; a missing or empty inventory means test mode is off.
bool Game_Manager::TestMode() const {
  return inventoryItemList && !inventoryItemList->inventoryItem.empty() &&
         inventoryItemList->inventoryItem[0].b_TestMode;
}

// When true, Start races the cars already in the scene: it clones none and ApplyStoredSetUp leaves
// the authored lap and car counts alone.
bool Game_Manager::UsesPlacedCars() const {
  return TestMode() || b_TuningZone;
}

}  // namespace pitlane
