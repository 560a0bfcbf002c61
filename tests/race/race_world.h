#pragma once

// A race scene built in code for the race-control tests: the objects of the scene contract
// (start line with its lap counter, race controller with its countdown, pages, focus owner,
// position and lap displays, start positions, follow cameras, split-screen line) on the flat
// road of the car tests. Everything is made inside an open batch, so a test adjusts the set-up
// (fields, stored choices, missing objects) before Open() wakes the scene as a loaded one.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "ai/car_ai.h"
#include "ai/car_path_follow.h"
#include "ai/track_route.h"
#include "championship/leaderboard_system.h"
#include "data/inventory_car.h"
#include "data/inventory_global_prefs.h"
#include "frontend/menu_manager.h"
#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "platform/ui.h"
#include "race/countdown.h"
#include "race/game_manager.h"
#include "race/lap_counter.h"
#include "vehicle/cam_follow.h"
#include "vehicle/drive_world.h"

namespace pitlane::race_testing {

using platform::GameObject;
using platform::Vec3;

// Where the grid stands: car k (1 …) at x = 2k on z = 0, every car facing +x.
inline Vec3 GridSpot(int car) {
  return {2.0f * static_cast<float>(car), 0.0f, 0.0f};
}
inline constexpr float kGridYaw = 90.0f;
// The Time Trial start, away from the grid.
inline const Vec3 kTimeTrialSpot{-20.0f, 0.0f, 12.0f};
inline constexpr float kTimeTrialYaw = -45.0f;
// The start/finish line, far enough ahead of the grid that the spawn never touches it.
inline const Vec3 kLineSpot{0.0f, 0.5f, 30.0f};

// Warning lines captured since the world was made that contain `fragment`.
inline int WarningsWith(std::string_view fragment) {
  int count = 0;
  for (const platform::Log::Line& line : platform::Log::Captured())
    if (line.level == platform::Log::Level::Warning &&
        line.text.find(fragment) != std::string::npos)
      ++count;
  return count;
}

class RaceWorld : public vehicle_testing::DriveWorld {
 public:
  static constexpr int kPages = 16;

  // `startPositions` numbered start positions "Start_Position_01" … (the fourth one stands
  // apart: it is also the Time Trial start).
  explicit RaceWorld(int startPositions = 4) {
    platform::Log::ClearCaptured();
    auto fakeAds = std::make_unique<platform::FakeAds>();
    ads = fakeAds.get();
    engine.SetAds(std::move(fakeAds));

    inventory = std::make_unique<InventoryCar>();
    inventory->inventoryItem.resize(4);
    for (ItemCar& slot : inventory->inventoryItem)
      for (const char* name : vehicle_testing::kCarTemplates) slot.Cars.push_back(Template(name));
    prefs = std::make_unique<InventoryGlobalPrefs>();
    prefs->inventoryItem.resize(1);

    scene->BeginBatch();
    BuildStartLine();
    BuildPages();
    for (int k = 1; k <= startPositions; ++k) AddStartPosition(k);
    BuildCameras();
    BuildRaceController();
  }

  // Wakes the scene (creation steps); the first frame then builds the race.
  void Open() { scene->EndBatch(); }

  // The menu's stored choices.
  void Choose(const std::string& mode, int players, std::vector<int> cars = {0, 0, 0, 0}) {
    platform::SettingsStore& settings = engine.settings();
    settings.SetString("Which_GameMode", mode);
    settings.SetInt("HowManyPlayers", players);
    for (std::size_t slot = 0; slot < cars.size(); ++slot)
      settings.SetInt("Player_" + std::to_string(slot) + "_CarLastSelection", cars[slot]);
  }

  GameObject* Template(const std::string& name) {
    auto original = engine.scenes().Template(name);
    EXPECT_TRUE(original.ok()) << (original.ok() ? "" : original.error().message);
    return original.ok() ? *original : nullptr;
  }

  GameObject* AddStartPosition(int car) {
    GameObject* start = scene->CreateObject("Start_Position_0" + std::to_string(car));
    start->transform().SetPosition(car == 4 ? kTimeTrialSpot : GridSpot(car));
    start->transform().SetEulerAngles({0.0f, car == 4 ? kTimeTrialYaw : kGridYaw, 0.0f});
    return start;
  }

  // List entry `slot` of the race controller; null when empty.
  CarController* Car(std::size_t slot) const {
    return slot < race->list_Cars.size() ? race->list_Cars[slot].get() : nullptr;
  }
  CarPathFollow* Follower(std::size_t slot) const {
    CarController* car = Car(slot);
    return car ? car->gameObject().GetComponent<CarPathFollow>() : nullptr;
  }
  static bool ComputerDriven(const CarController& car) {
    return car.gameObject().GetComponent<CarAI>()->enabled;
  }
  int Page() const { return menu->CurrentPage; }
  std::vector<GameObject*> Cars() const { return engine.FindAllWithTag("Car"); }

  // The car's root crosses the start/finish line (what the line's trigger volume reports).
  void Cross(std::size_t slot) {
    lapCounter->OnTriggerEnter(*Car(slot)->gameObject().GetComponent<platform::BoxCollider>());
  }
  // Sets a car's route progress; its follower is switched off so that only the test moves it.
  void SetProgress(std::size_t slot, float distance, int lap = 1) {
    CarPathFollow* follower = Follower(slot);
    follower->enabled = false;
    follower->progressDistance = distance;
    follower->iLapCounter = lap;
  }

  platform::FakeAds* ads = nullptr;
  std::unique_ptr<InventoryCar> inventory;
  std::unique_ptr<InventoryGlobalPrefs> prefs;

  LapCounter* lapCounter = nullptr;
  Game_Manager* race = nullptr;
  Countdown* countdown = nullptr;
  platform::AudioSource* countdownSound = nullptr;
  platform::Text* countdownText = nullptr;
  Menu_Manager* menu = nullptr;
  platform::EventSystem* focus = nullptr;
  GameObject* restartButton = nullptr;
  GameObject* nextChampionshipButton = nullptr;
  GameObject* validateLetterButton = nullptr;
  GameObject* mobileButtons = nullptr;
  GameObject* player1Position = nullptr;
  GameObject* player1PositionPart2 = nullptr;
  GameObject* player2Position = nullptr;
  GameObject* player2PositionPart2 = nullptr;
  GameObject* player1Laps = nullptr;
  GameObject* player2Laps = nullptr;
  platform::Text* clock = nullptr;
  Cam_Follow* camP1 = nullptr;
  Cam_Follow* camP2 = nullptr;
  GameObject* splitLine1 = nullptr;
  GameObject* splitLine2 = nullptr;

 private:
  platform::Text* AddText(const std::string& name, GameObject* parent = nullptr) {
    return scene->CreateObject(name, parent)->AddComponent<platform::Text>();
  }

  void BuildStartLine() {
    GameObject* line = scene->CreateObject("StartLine_lapCounter");
    line->transform().SetPosition(kLineSpot);
    auto* gate = line->AddComponent<platform::BoxCollider>();
    gate->isTrigger = true;
    gate->size = {40.0f, 2.0f, 0.5f};
    lapCounter = line->AddComponent<LapCounter>();
    lapCounter->inventoryItemCar = inventory.get();
  }

  void BuildPages() {
    GameObject* canvas = scene->CreateObject("Canvas_MainMenu");
    canvas->AddComponent<platform::Canvas>();
    menu = canvas->AddComponent<Menu_Manager>();
    for (int page = 0; page < kPages; ++page) {
      GameObject* group = scene->CreateObject("Page_" + std::to_string(page), canvas);
      menu->List_GroupCanvas.push_back(group->AddComponent<platform::CanvasGroup>());
      group->SetActive(false);
    }
    auto button = [&](const std::string& name, int page) {
      GameObject& group = menu->List_GroupCanvas[static_cast<std::size_t>(page)]->gameObject();
      GameObject* object = scene->CreateObject(name, &group);
      object->AddComponent<platform::Button>();
      return object;
    };
    restartButton = button("btn_Restart", 6);
    validateLetterButton = button("btn_ValidateLetter", 9);
    nextChampionshipButton = button("btn_NextPage", 12);

    GameObject* hud = scene->CreateObject("Hud", canvas);
    player1Position = &AddText("Player1Position", hud)->gameObject();
    player1PositionPart2 = scene->CreateObject("Player1PositionPart2", hud);
    player2Position = &AddText("Player2Position", hud)->gameObject();
    player2PositionPart2 = scene->CreateObject("Player2PositionPart2", hud);
    player2PositionPart2->AddComponent<platform::RectTransform>();
    player1Laps = &AddText("Player1LapCounter", hud)->gameObject();
    player2Laps = &AddText("Player2LapCounter", hud)->gameObject();
    clock = AddText("Txt_Timer", hud);
    countdownText = AddText("Txt_Countdown", hud);
    mobileButtons = scene->CreateObject("Canvas_MobileButtons");

    lapCounter->Txt_P1 = player1Position->GetComponent<platform::Text>();
    lapCounter->Txt_P2 = player2Position->GetComponent<platform::Text>();
    lapCounter->Txt_P1_Lap = player1Laps->GetComponent<platform::Text>();
    lapCounter->Txt_P2_Lap = player2Laps->GetComponent<platform::Text>();
    lapCounter->Txt_Timer = clock;

    focus = scene->CreateObject("EventSystem")->AddComponent<platform::EventSystem>();
  }

  void BuildCameras() {
    auto camera = [&](const std::string& name, platform::Vec4 rect) {
      GameObject* object = scene->CreateObject(name);
      object->SetTag("CarCamera");
      object->AddComponent<platform::Camera>()->rect = rect;
      return object->AddComponent<Cam_Follow>();
    };
    camP1 = camera("Cam_P1", {0.0f, 0.0f, 1.0f, 1.0f});
    camP2 = camera("Cam_P2", {0.5f, 0.0f, 0.5f, 1.0f});
    camP2->gameObject().SetActive(false);
    splitLine1 = scene->CreateObject("LineSplitScreen_01");
    splitLine2 = scene->CreateObject("LineSplitScreen_02");
  }

  void BuildRaceController() {
    GameObject* manager = scene->CreateObject("Game_Manager");
    countdownSound = manager->AddComponent<platform::AudioSource>();
    countdown = manager->AddComponent<Countdown>();
    countdown->txt_Countdown = countdownText;
    countdown->list_Txt = {"3", "2", "1", "GO"};
    // "1" is a silent step; "2" plays long enough to hear it freeze and carry on.
    countdown->list_Audio = {"impact", "scrape", "", "skid"};
    race = manager->AddComponent<Game_Manager>();
    race->inventoryItemList = prefs.get();
    race->inventoryItemCar = inventory.get();
    race->canvas_MainMenu = menu;
    race->eventSystem = focus;
    race->inputModule = focus;
    race->buttonRestartGame_FirstSelected = restartButton;
    race->buttonNextPage_FirstSelectedChampionship = nextChampionshipButton;
    race->buttonValidateLetter_FirstSelected = validateLetterButton;
    race->Player1Position = player1Position;
    race->Player1PositionPart2 = player1PositionPart2;
    race->Player2Position = player2Position;
    race->Player2PositionPart2 = player2PositionPart2;
    race->Player1LapCounter = player1Laps;
    race->Player2LapCounter = player2Laps;
    race->leaderboard = scene->CreateObject("LeaderboardSystem")->AddComponent<LeaderboardSystem>();
    race->canvasMobileInputs = mobileButtons;
    race->cam_P1 = camP1;
    race->cam_P2 = camP2;
    race->obj_LineSplitScreen_Part_01 = splitLine1;
    race->obj_LineSplitScreen_Part_02 = splitLine2;
  }
};

// A rectangular route on "Track_Path" around the grid, running +x along z = 0 (the way the
// grid faces), then +z at x = 40, -x at z = 40 and -z at x = -30. Call before Open().
inline TrackRoute* AddLoopRoute(RaceWorld& world) {
  GameObject* path = world.scene->CreateObject("Track_Path");
  auto* route = path->AddComponent<TrackRoute>();
  route->smoothRoute = false;
  route->waypoints = {
      {-30.0f, 0.0f, 0.0f}, {40.0f, 0.0f, 0.0f}, {40.0f, 0.0f, 40.0f}, {-30.0f, 0.0f, 40.0f}};
  return route;
}

}  // namespace pitlane::race_testing
