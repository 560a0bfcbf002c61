/*
 * Builds a race scene for each case, opens it on stored choices and checks what the race
 * controller makes of them: cars, drivers, cameras, displays, pages and warnings. Order matters
 * throughout. Inventories, placed cars and settings are prepared first, Open then runs the work
 * done at creation, and the first Step completes the set-up, after which the car slots can be
 * read. The finish tests go on from a race that is already running and follow the clock from the
 * finish page to the result page. Where the input is wrong, a check of the resulting state is
 * paired with a count of the matching warning.
 */
#include "race/game_manager.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "championship/championship_m.h"
#include "data/championship_inventory.h"
#include "input/default_inputs.h"
#include "race/race_world.h"

namespace pitlane {
namespace {

using platform::GameObject;
using platform::Vec3;
using platform::Vec4;
using race_testing::GridSpot;
using race_testing::kTimeTrialSpot;
using race_testing::RaceWorld;
using race_testing::WarningsWith;
using vehicle_testing::kCarTemplates;

// Cars are expected this far above their start position, so it is added to the spot before each
// position check.
constexpr Vec3 kRaise{0.0f, 0.15f, 0.0f};

// The yaw is compared as a plain number with no wrap at 360, so 359.9 against an expected 0 would
// fail. The height gets twice the tolerance of the other two axes.
void ExpectStandsAt(const CarController& car, const Vec3& spot, float yaw) {
  const Vec3 position = car.transform().position();
  EXPECT_NEAR(position.x, spot.x, 0.01f) << car.gameObject().name();
  EXPECT_NEAR(position.y, spot.y, 0.02f) << car.gameObject().name();
  EXPECT_NEAR(position.z, spot.z, 0.01f) << car.gameObject().name();
  EXPECT_NEAR(car.transform().eulerAngles().y, yaw, 0.5f) << car.gameObject().name();
}

// The camera component must sit on the same object as the follow script, because the result of the
// lookup is used unchecked.
Vec4 ViewportOf(const Cam_Follow& camera) {
  return camera.gameObject().GetComponent<platform::Camera>()->rect;
}

// The checks before the first Step cover what creation alone does; page 7 gives way to page 5 only
// once a frame has run.
TEST(Game_Manager, AtCreationItMarksTheRaceWritesBindingsAndShowsTheSetUpPage) {
  RaceWorld world;
  world.Choose("Arcade", 1);
  world.Open();
  platform::SettingsStore& settings = world.engine.settings();
  EXPECT_EQ(settings.GetInt("WeAreOnTrack"), 1);
  EXPECT_EQ(world.Page(), 7);
  EXPECT_EQ(Game_Manager::instance.get(), world.race);

  // A fresh store gets the full default table.
  auto defaults = platform::SettingsStore::InMemory();
  // The expected table comes from the same function, run on a second store, so a changed default
  // needs no edit here. The check for an empty list keeps the loop below from passing without
  // comparing anything.
  DefaultInputsParameters(*defaults, nullptr);
  ASSERT_FALSE(defaults->Keys().empty());
  for (const std::string& key : defaults->Keys())
    EXPECT_EQ(settings.GetString(key), defaults->GetString(key)) << key;

  world.Step();
  EXPECT_EQ(world.Page(), 5);
  EXPECT_TRUE(world.race->b_initDone);
}

// One stored binding is enough to keep the defaults out: "Left" keeps its own value and "Right" is
// not filled in beside it.
TEST(Game_Manager, StoredBindingsAreLeftAlone) {
  RaceWorld world;
  world.engine.settings().SetString("PP_1_Desktop_Left", "A");
  world.Choose("Arcade", 1);
  world.Open();
  EXPECT_EQ(world.engine.settings().GetString("PP_1_Desktop_Left"), "A");
  EXPECT_FALSE(world.engine.settings().HasKey("PP_1_Desktop_Right"));
}

TEST(Game_Manager, ASoloArcadeRaceReplacesTheAuthoredCarsWithTheChosenOnes) {
  RaceWorld world;
  // Held through Ref, which reads as null once the object is destroyed; that is how the checks
  // below see that the placed cars are gone.
  platform::Ref<CarController> authoredA = world.SpawnCar(kCarTemplates[0], {10, 0.16f, 10}, {}, 1);
  platform::Ref<CarController> authoredB = world.SpawnCar(kCarTemplates[1], {14, 0.16f, 10}, {}, 2);
  world.Choose("Arcade", 1, {1, 2, 0, 1});
  world.Open();
  world.Step();

  EXPECT_FALSE(authoredA);
  EXPECT_FALSE(authoredB);
  EXPECT_EQ(world.Cars().size(), 4u);
  ASSERT_EQ(world.race->list_Cars.size(), 4u);
  // The choices count from zero within a slot's list, so 1, 2, 0, 1 give Car_02, Car_03, Car_01
  // and Car_02. The same car may be chosen in two slots.
  const char* names[] = {"Car_02", "Car_03", "Car_01", "Car_02"};
  for (int slot = 0; slot < 4; ++slot) {
    CarController* car = world.Car(static_cast<std::size_t>(slot));
    ASSERT_NE(car, nullptr) << slot;
    EXPECT_EQ(car->playerNumber, slot + 1);
    EXPECT_EQ(car->gameObject().name(), names[slot]);
    EXPECT_EQ(RaceWorld::ComputerDriven(*car), slot != 0) << slot;
    // Car 4 stands on "Start_Position_04", which is also the Time Trial start.
    if (slot < 3)
      ExpectStandsAt(*car, GridSpot(slot + 1) + kRaise, race_testing::kGridYaw);
    else
      ExpectStandsAt(*car, kTimeTrialSpot + kRaise, race_testing::kTimeTrialYaw);
    // Held at the start until the countdown lets them go.
    EXPECT_TRUE(car->b_CountdownActivate);
  }
  EXPECT_TRUE(world.countdown->b_ActivateCountdown);
  EXPECT_TRUE(platform::Log::CapturedContains(
      "Race set-up: mode Arcade, players 1, difficulty 0, cars 1 2 0 1"));
  EXPECT_EQ(world.player1Laps->GetComponent<platform::Text>()->text, "Lap 1/3");
}

// Runs one player, two side by side and two stacked through the same checks. With one player the
// second camera is hidden but still has the right-half viewport, and the second car goes to the
// computer.
TEST(Game_Manager, OneOrTwoPlayersSetTheSecondDriverItsDisplaysAndTheCameras) {
  struct Case {
    int players;
    bool sideBySide;
    bool secondIsComputer;
    Vec4 viewportP1;
    bool cameraP2Shown;
    Vec4 viewportP2;
    bool lineShown;
  };
  const Case cases[] = {
      {1, true, true, {0, 0, 1, 1}, false, {0.5f, 0, 0.5f, 1}, false},
      {2, true, false, {0, 0, 0.5f, 1}, true, {0.5f, 0, 0.5f, 1}, true},
      {2, false, false, {0, 0.5f, 1, 1}, true, {0, -0.5f, 1, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("players " + std::to_string(c.players) +
                 (c.sideBySide ? " side by side" : " stacked"));
    RaceWorld world;
    // The layout is chosen before the scene opens, so the set-up already finds it.
    world.race->splitScreenVertical = c.sideBySide;
    // All are hidden beforehand, so in the two-player cases a visible display or line can only
    // have been switched on by the set-up.
    for (GameObject* hidden : {world.player2Position, world.player2PositionPart2, world.player2Laps,
                               world.splitLine1, world.splitLine2})
      hidden->SetActive(false);
    world.Choose("Arcade", c.players);
    world.Open();
    world.Step();

    CarController* first = world.Car(0);
    CarController* second = world.Car(1);
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(RaceWorld::ComputerDriven(*first));
    EXPECT_EQ(RaceWorld::ComputerDriven(*second), c.secondIsComputer);
    for (GameObject* display :
         {world.player2Position, world.player2PositionPart2, world.player2Laps})
      EXPECT_EQ(display->activeSelf(), c.players == 2) << display->name();

    EXPECT_EQ(world.camP1->target.get(), first->camTarget.get());
    // The viewports hold only 0, 0.5, -0.5 and 1, which floats store exactly, so plain equality
    // works here.
    EXPECT_EQ(ViewportOf(*world.camP1), c.viewportP1);
    EXPECT_EQ(world.camP2->gameObject().activeSelf(), c.cameraP2Shown);
    EXPECT_EQ(ViewportOf(*world.camP2), c.viewportP2);
    if (c.cameraP2Shown) {
      EXPECT_EQ(world.camP2->target.get(), second->camTarget.get());
    }
    EXPECT_EQ(world.splitLine1->activeSelf(), c.lineShown);
    EXPECT_EQ(world.splitLine2->activeSelf(), c.lineShown);
    // Only the stacked layout is checked for new anchors, as the second player's view then starts
    // at a different place on the screen.
    if (!c.sideBySide) {
      const auto* rect = world.player2PositionPart2->GetComponent<platform::RectTransform>();
      EXPECT_EQ(rect->anchorMin, platform::Vec2(1, 0));
      EXPECT_EQ(rect->anchorMax, platform::Vec2(1, 0));
      EXPECT_EQ(rect->pivot, platform::Vec2(0, 0));
    }
  }
}

// The inventory is cut to two slots for four cars. Car slots 0 and 1 use their own lists, where
// choice 1 of {Car_03, Car_01} is Car_01 and choice 0 of {Car_02} is Car_02. Slots 2 and 3 have no
// list, so their stored choice 2 does not count and both take the first car of slot 0, Car_03.
TEST(Game_Manager, SlotsPastTheInventoryRaceTheFirstCarOfSlotZero) {
  RaceWorld world;
  world.inventory->inventoryItem.resize(2);
  world.inventory->inventoryItem[0].Cars = {world.Template("cars/Car_03"),
                                            world.Template("cars/Car_01")};
  world.inventory->inventoryItem[1].Cars = {world.Template("cars/Car_02")};
  world.Choose("Arcade", 1, {1, 0, 2, 2});
  world.Open();
  world.Step();

  const char* names[] = {"Car_01", "Car_02", "Car_03", "Car_03"};
  for (std::size_t slot = 0; slot < 4; ++slot) {
    ASSERT_NE(world.Car(slot), nullptr);
    EXPECT_EQ(world.Car(slot)->gameObject().name(), names[slot]) << slot;
  }
}

TEST(Game_Manager, ATimeTrialRacesOneCarFromTheTimeTrialStart) {
  RaceWorld world;
  world.Choose("TimeTrial", 1, {2, 1, 1, 1});
  world.Open();
  world.Step();

  ASSERT_EQ(world.Cars().size(), 1u);
  // The list keeps four entries even with a single car; slots 1 to 3 are null, which lets other
  // code index them as in a full race.
  ASSERT_EQ(world.race->list_Cars.size(), 4u);
  CarController* car = world.Car(0);
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(car->gameObject().name(), "Car_03");
  EXPECT_EQ(car->playerNumber, 1);
  EXPECT_FALSE(RaceWorld::ComputerDriven(*car));
  ExpectStandsAt(*car, kTimeTrialSpot + kRaise, race_testing::kTimeTrialYaw);
  for (std::size_t slot = 1; slot < 4; ++slot) EXPECT_EQ(world.Car(slot), nullptr);
  // A lone car has no rank to show, so both players' position displays go, as do the second
  // player's laps. The first player's lap display stays.
  for (GameObject* display : {world.player1Position, world.player1PositionPart2,
                              world.player2Position, world.player2PositionPart2, world.player2Laps})
    EXPECT_FALSE(display->activeSelf()) << display->name();
  EXPECT_TRUE(world.player1Laps->activeSelf());
  EXPECT_EQ(world.camP1->target.get(), car->camTarget.get());
}

TEST(Game_Manager, ACarWithoutItsStartPositionKeepsItsTemplateSetUp) {
  // Two start positions plus number 4 leave a gap at number 3 only, so the cars on either side of
  // the gap show that one missing position does not stop the rest.
  RaceWorld world(2);
  world.AddStartPosition(4);
  world.Choose("Arcade", 1);
  world.Open();
  world.Step();

  // Car 3 is cloned but neither placed, numbered nor given a computer driver, so it cannot
  // join the car list.
  EXPECT_EQ(world.Cars().size(), 4u);
  EXPECT_EQ(world.Car(2), nullptr);
  // The car has no slot to be read from, so it is looked up among the scene's cars by the player
  // number 0 it kept.
  CarController* stray = nullptr;
  for (GameObject* object : world.Cars())
    if (auto* car = object->GetComponent<CarController>(); car->playerNumber == 0) stray = car;
  ASSERT_NE(stray, nullptr);
  EXPECT_NEAR(stray->transform().position().x, 0.0f, 0.05f);
  EXPECT_NEAR(stray->transform().position().z, 0.0f, 0.05f);
  EXPECT_FALSE(RaceWorld::ComputerDriven(*stray));
  EXPECT_EQ(WarningsWith("has playerNumber 0"), 1);
  EXPECT_NE(world.Car(3), nullptr);
}

// The valid case reads entry 2 of championship 1, which is 2. The others must fall back to the
// stored choice, 1. The entries at the ends of the lists are 0 or 1, and the one nearest to each
// bad index is 0 for the bad tracks, so moving the index into range would give a different result
// from the fallback.
TEST(Game_Manager, AChampionshipRaceTakesItsDifficultyFromTheChampionship) {
  struct Case {
    int championship;
    int track;
    int difficulty;
    const char* warning;
  };
  const Case cases[] = {
      {1, 2, 2, nullptr},
      {5, 0, 1,
       "championship index 5 is outside the 2 championships; the race takes "
       "\"DifficultyChoise\", 1"},
      {0, 9, 1, "track index 9 is outside the 3 AI_Difficulty entries"},
      {0, -1, 1, "track index -1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("championship " + std::to_string(c.championship) + " track " +
                 std::to_string(c.track));
    RaceWorld world;
    championshipInventory championships;
    championships.listOfChampionship.resize(2);
    championships.listOfChampionship[0].AI_Difficulty = {0, 1, 0};
    championships.listOfChampionship[1].AI_Difficulty = {0, 0, 2, 1};
    auto* manager = world.scene->CreateObject("championshipManager")->AddComponent<championshipM>();
    manager->champInventory = &championships;
    manager->currentSelectedChampionship = c.championship;
    manager->currentTrackInTheList = c.track;
    world.Choose("Championship", 1);
    // Written after Choose, so 1 is what the set-up finds whatever Choose stored.
    world.engine.settings().SetInt("DifficultyChoise", 1);
    world.Open();
    world.Step();

    EXPECT_EQ(world.race->RaceDifficulty(), c.difficulty);
    // The player's own choice, for Arcade and Time Trial, is kept.
    EXPECT_EQ(world.engine.settings().GetInt("DifficultyChoise"), 1);
    EXPECT_EQ(world.Cars().size(), 4u);
    if (c.warning != nullptr) {
      EXPECT_EQ(WarningsWith(c.warning), 1);
    }
  }
}

TEST(Game_Manager, ASecondRaceControllerRemovesItsOwnObject) {
  RaceWorld world;
  GameObject* second = world.scene->CreateObject("Game_Manager");
  auto* extra = second->AddComponent<Game_Manager>();
  // The extra controller gets the same inventories as the first, so a lack of data cannot be the
  // reason it builds nothing.
  extra->inventoryItemList = world.prefs.get();
  extra->inventoryItemCar = world.inventory.get();
  world.Choose("Arcade", 1);
  world.Open();

  EXPECT_EQ(Game_Manager::instance.get(), world.race);
  EXPECT_TRUE(second->markedForDestroy());
  // Destruction is only marked at creation and carried out during the next frame. The Ref can be
  // asked about the object afterwards, when the raw pointer may no longer be used.
  platform::Ref<GameObject> secondRef = second;
  world.Step();
  EXPECT_FALSE(secondRef);
  // Only the registered controller built a race.
  EXPECT_EQ(world.Cars().size(), 4u);
}

// Car indexes go to the nearest valid one: 7 becomes 2, giving Car_03, and -1 becomes 0, giving
// Car_01. Player counts are treated the same way within 1 to 2, which shows in who drives the
// second car: 7 becomes 2 and leaves it to a person, while 0 and -3 become 1 and hand it to the
// computer.
TEST(Game_Manager, StoredChoicesOutsideTheirRangeAreBroughtBackWithAWarning) {
  struct Case {
    const char* name;
    std::function<void(platform::SettingsStore&)> store;
    const char* secondCar;
    bool secondIsComputer;
    const char* warning;  // null: no correction
  };
  using Store = platform::SettingsStore;
  const Case cases[] = {
      {"a car past the list", [](Store& s) { s.SetInt("Player_1_CarLastSelection", 7); }, "Car_03",
       true,
       "\"Player_1_CarLastSelection\" holds 7, outside the 3 cars of its inventory slot; car 2 "
       "is used"},
      {"a negative car", [](Store& s) { s.SetInt("Player_1_CarLastSelection", -1); }, "Car_01",
       true,
       "\"Player_1_CarLastSelection\" holds -1, outside the 3 cars of its inventory slot; "
       "car 0 is used"},
      {"seven players", [](Store& s) { s.SetInt("HowManyPlayers", 7); }, "Car_01", false,
       "\"HowManyPlayers\" holds 7, outside 1 to 2; the race uses 2"},
      {"no players", [](Store& s) { s.SetInt("HowManyPlayers", 0); }, "Car_01", true,
       "\"HowManyPlayers\" holds 0, outside 1 to 2; the race uses 1"},
      {"negative players", [](Store& s) { s.SetInt("HowManyPlayers", -3); }, "Car_01", true,
       "\"HowManyPlayers\" holds -3, outside 1 to 2; the race uses 1"},
      // The template's own driver setting (no computer driver) stays.
      {"no stored player count", [](Store& s) { s.DeleteKey("HowManyPlayers"); }, "Car_01", false,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RaceWorld world;
    world.Choose("Arcade", 1);
    // Runs after Choose, which would otherwise write its own player count and car choices over the
    // bad value.
    c.store(world.engine.settings());
    world.Open();
    world.Step();

    ASSERT_EQ(world.Cars().size(), 4u);
    ASSERT_NE(world.Car(1), nullptr);
    EXPECT_EQ(world.Car(1)->gameObject().name(), c.secondCar);
    EXPECT_EQ(RaceWorld::ComputerDriven(*world.Car(1)), c.secondIsComputer);
    if (c.warning != nullptr) {
      EXPECT_EQ(WarningsWith(c.warning), 1);
    } else {
      // A missing count is not an error, so no warning may mention the key at all.
      EXPECT_EQ(WarningsWith("HowManyPlayers"), 0);
    }
  }
}

// One unusable slot is enough to leave the whole grid empty: even when the other three could
// supply a car, the expected count is zero, not three.
TEST(Game_Manager, AnInventoryThatCannotFillTheGridSpawnsNoCar) {
  struct Case {
    const char* name;
    std::function<void(RaceWorld&)> breakIt;
    const char* missing;
  };
  const Case cases[] = {
      {"no inventory", [](RaceWorld& w) { w.race->inventoryItemCar = nullptr; },
       "inventoryItemCar is not set"},
      {"an empty slot 0", [](RaceWorld& w) { w.inventory->inventoryItem[0].Cars.clear(); },
       "InventoryCar slot 0 has no cars"},
      {"an empty slot 2", [](RaceWorld& w) { w.inventory->inventoryItem[2].Cars.clear(); },
       "InventoryCar slot 2 has no cars"},
      {"a hole in a list", [](RaceWorld& w) { w.inventory->inventoryItem[1].Cars[0] = nullptr; },
       "InventoryCar slot 1 car 0 is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RaceWorld world;
    c.breakIt(world);
    world.Choose("Arcade", 1);
    world.Open();
    world.Step();

    EXPECT_TRUE(world.Cars().empty());
    // Each text must appear exactly once, so neither the outcome nor its cause may be reported
    // again for each of the four cars.
    EXPECT_EQ(WarningsWith("no car is spawned"), 1);
    EXPECT_EQ(WarningsWith(c.missing), 1);
    // The rest of the scene still sees a race that is set up.
    EXPECT_TRUE(world.race->b_initDone);
    // Four entries remain although no car exists, so code that walks the slots still finds the
    // size it expects.
    EXPECT_EQ(world.race->list_Cars.size(), 4u);
    EXPECT_EQ(world.Page(), 5);
  }
}

TEST(Game_Manager, WithoutAStoredModeNoCarIsSpawned) {
  struct Case {
    const char* mode;
    std::size_t carsLeft;
    bool setUp;
  };
  // No mode: the authored cars go and none come. Online: the online flow owns the cars.
  const Case cases[] = {{"", 0, true}, {"OnlineMultiPlayer", 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    RaceWorld world;
    // Two cars are placed in both cases, so the number left tells removal (0) from being left
    // alone (2).
    world.SpawnCar(kCarTemplates[0], {10, 0.16f, 10}, {}, 1);
    world.SpawnCar(kCarTemplates[1], {14, 0.16f, 10}, {}, 2);
    world.engine.settings().SetString("Which_GameMode", c.mode);
    world.Open();
    world.Step();
    EXPECT_EQ(world.Cars().size(), c.carsLeft);
    EXPECT_EQ(world.race->b_initDone, c.setUp);
  }
}

// The switch is set in the car inventory and the controller takes it over. With no countdown to
// release the cars and start the lap timer, the set-up has to leave both ready on the first frame.
TEST(Game_Manager, ARaceWithoutCountdownStartsItsClockAtOnce) {
  RaceWorld world;
  world.inventory->b_Countdown = false;
  world.Choose("Arcade", 1);
  world.Open();
  world.Step();

  EXPECT_FALSE(world.race->b_UseCountdown);
  EXPECT_FALSE(world.countdown->b_ActivateCountdown);
  for (std::size_t slot = 0; slot < 4; ++slot) EXPECT_FALSE(world.Car(slot)->b_CountdownActivate);
  EXPECT_TRUE(world.lapCounter->startTimer);
  world.Seconds(1.0f);
  // Slightly under the second that was run, to leave room for the frame on which the clock starts.
  EXPECT_GT(world.lapCounter->Timer, 0.9f);
}

// The finish page must stay for about two seconds: it is still there after 1.9 s and replaced by
// 2.1 s. Each mode then has its own result page and its own button in focus, and the Time Trial
// alone asks for no advertisement.
TEST(Game_Manager, TheFinishShowsTheFinishPageThenTheResultPageOfTheMode) {
  struct Case {
    const char* mode;
    int resultPage;
    // A pointer to member, because each case builds its own world and the button does not exist
    // yet when the table is written.
    GameObject* RaceWorld::*focused;
    int advertisements;
  };
  const Case cases[] = {
      {"Arcade", 6, &RaceWorld::restartButton, 1},
      {"Championship", 12, &RaceWorld::nextChampionshipButton, 1},
      {"TimeTrial", 9, &RaceWorld::validateLetterButton, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    RaceWorld world;
    world.Choose(c.mode, 1);
    world.Open();
    world.Step(5);
    // Set to another value first; otherwise the check for "Submit" could pass without the finish
    // having changed anything.
    world.focus->currentInputModule().submitButton = "Fire1";
    // Drops what the set-up logged, so a line with "Ads" further down can only come from the
    // finish.
    platform::Log::ClearCaptured();

    world.race->RaceIsFinished();
    EXPECT_EQ(world.Page(), 10);
    EXPECT_EQ(world.focus->currentInputModule().submitButton, "Submit");
    EXPECT_FALSE(world.mobileButtons->activeSelf());
    world.Seconds(1.9f);
    EXPECT_EQ(world.Page(), 10);
    world.Seconds(0.2f);
    EXPECT_EQ(world.Page(), c.resultPage);
    EXPECT_EQ(world.focus->currentSelectedGameObject(), world.*c.focused);
    // The advertisement is checked a little after the page change, so it need not be requested on
    // the very same frame.
    world.Seconds(0.1f);
    EXPECT_EQ(world.ads->interstitialsRequested(), c.advertisements);
    EXPECT_EQ(platform::Log::CapturedContains("Ads"), c.advertisements > 0);
  }
}

// Even a wait of zero does not skip the finish page: it is shown when the call returns and gives
// way one frame later.
TEST(Game_Manager, WithNoWaitTheResultPageFollowsOnTheNextFrame) {
  RaceWorld world;
  world.race->TimeBetweenCongratulationAndResultBoard = 0.0f;
  world.Choose("Arcade", 1);
  world.Open();
  world.Step(5);
  world.race->RaceIsFinished();
  EXPECT_EQ(world.Page(), 10);
  world.Step();
  EXPECT_EQ(world.Page(), 6);
}

TEST(Game_Manager, PausingOnTheFinishPageDelaysTheResultPage) {
  RaceWorld world;
  world.Choose("Arcade", 1);
  world.Open();
  world.Step(5);
  world.race->RaceIsFinished();
  world.Seconds(1.0f);
  world.race->Pause();
  world.Seconds(3.0f);
  EXPECT_EQ(world.Page(), 10);
  world.race->Pause();
  world.Seconds(0.9f);
  EXPECT_EQ(world.Page(), 10);
  world.Seconds(0.2f);
  EXPECT_EQ(world.Page(), 6);
}

// Both settings keep the placed cars and ignore the stored car choices, and both leave the page at
// 0, while the countdown is still switched on. They differ in the overlay, which belongs to test
// mode, and in the first car, which only the tuning scene releases at once.
TEST(Game_Manager, TestModeAndTheTuningSceneRaceTheCarsPlacedInTheScene) {
  struct Case {
    const char* name;
    bool testMode;
    bool tuning;
  };
  const Case cases[] = {{"test mode", true, false}, {"tuning scene", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RaceWorld world;
    CarController* first = world.SpawnCar(kCarTemplates[0], {10, 0.16f, 10}, {}, 1);
    CarController* second = world.SpawnCar(kCarTemplates[1], {14, 0.16f, 10}, {}, 2);
    // Switched on by hand so that a change is visible: the tuning scene must clear it, and test
    // mode must leave it set.
    first->b_InitInputWhenGameStart = true;
    // The template's name differs from the name searched for below, so finding "Canvas_TestMode"
    // shows that the set-up put the overlay into the scene under that name.
    GameObject* overlay = world.engine.templates().CreateObject("TestOverlay");
    world.prefs->inventoryItem[0].b_TestMode = c.testMode;
    world.prefs->inventoryItem[0].Canvas_TestMode = overlay;
    world.race->b_TuningZone = c.tuning;
    world.Choose("Arcade", 1);
    world.Open();
    EXPECT_EQ(world.Page(), 0);
    world.Step();

    EXPECT_EQ(world.Cars().size(), 2u);
    EXPECT_EQ(world.Car(0), first);
    EXPECT_EQ(world.Car(1), second);
    EXPECT_TRUE(world.race->b_initDone);
    EXPECT_TRUE(world.countdown->b_ActivateCountdown);
    EXPECT_EQ(world.Page(), 0);
    EXPECT_EQ(world.engine.Find("Canvas_TestMode") != nullptr, c.testMode);
    // The tuning scene's car drives at once, on the bindings its scene gives it.
    EXPECT_EQ(first->b_CountdownActivate, !c.tuning);
    EXPECT_EQ(first->b_InitInputWhenGameStart, !c.tuning);
    // Only the first car is exempt from the hold; the second one waits for the countdown in the
    // tuning scene too.
    EXPECT_TRUE(second->b_CountdownActivate);
    EXPECT_EQ(world.camP1->target.get(), first->camTarget.get());
  }
}

}  // namespace
}  // namespace pitlane
