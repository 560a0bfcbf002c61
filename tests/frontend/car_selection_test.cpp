/*
 * Drives the car page of the menu inside a simulated menu world and checks what each choice leaves
 * behind. A test builds the world and the page, calls initCarSelection, then steps through cars by
 * direct calls, stick axes or key taps. Results are read back from two places: the index kept in
 * the settings and the car object standing under the slot's pivot. Input and settings changes take
 * effect over frames, so the tests run the world forward before they read a stand.
 */
#include "frontend/car_selection.h"

#include <string>

#include <gtest/gtest.h>

#include "data/inventory_car.h"
#include "frontend/menu_world.h"
#include "input/default_inputs.h"
#include "platform/ads/ads.h"
#include "platform/physics/physics.h"
#include "vehicle/car_controller.h"

namespace pitlane {
namespace {

using harness::GameMenuWorld;
using platform::KeyCode;

// The car page: four slots of the committed inventory (three cars each), a stand per slot.
struct CarPage {
  // The player count and the inputs are stored before the page component exists, and a frame runs
  // only after the inventory, parent menu, lock and four pivots are attached. Opening the page
  // with initCarSelection is left to each test, so it can alter labels or key bindings first.
  explicit CarPage(GameMenuWorld& world, int players = 1) {
    world.settings().SetInt("HowManyPlayers", players);
    InputsNoData(world.settings());
    world.MakeCanvas(4, 3);
    world.MakeEventSystem();
    auto inventory = world.engine.scenes().Asset("InventoryCar");
    EXPECT_TRUE(inventory.ok());
    page = world.Add<CarSelection>("CarSelection");
    page->inventoryItemCar = dynamic_cast<InventoryCar*>(*inventory);
    page->parentMenu = world.pages[3];
    page->ButtonLock = world.scene->CreateObject("Lock");
    for (int slot = 0; slot < 4; ++slot) {
      CarSlotChoice choice;
      choice.pivotToSpawnCar = world.scene->CreateObject("Pivot_" + std::to_string(slot));
      page->ListOfCars.push_back(choice);
    }
    world.Frame();
  }
  // Reads the settings rather than the page, so a step that changes only the display fails the
  // test.
  int Stored(GameMenuWorld& world, int slot) const {
    return world.settings().GetInt("Player_" + std::to_string(slot) + "_CarLastSelection");
  }
  // Gives the name of the object that carries the car controller under the slot's pivot, or an
  // empty string when the stand is bare.
  std::string Shown(int slot) const {
    const platform::GameObject* pivot =
        page->ListOfCars[static_cast<std::size_t>(slot)].pivotToSpawnCar.get();
    const auto* car = pivot->GetComponentInChildren<CarController>(true);
    return car ? car->gameObject().name() : std::string();
  }
  CarSelection* page;
};

TEST(CarSelection, ThreeCarsWrapBothWaysAndEveryStepIsStoredAndShown) {
  GameMenuWorld world;
  CarPage cars(world);
  // Player 1's label tells the car's character; the third car has none and shows its name.
  platform::GameObject* label = world.scene->CreateObject("Txt_Character_J1");
  auto* character = label->AddComponent<platform::Text>();
  cars.page->carCharacterLabels = {label};
  cars.page->carCharacters = {"LIGHT", "HEAVY"};
  cars.page->initCarSelection(0);
  world.Frame();
  // Starting at car 0, the steps visit 1, 2, 0, 2, 1: next wraps from 2 to 0 and last wraps from 0
  // to 2. Only two character texts exist, so index 2 has to fall back to the car's name.
  const struct {
    bool next;
    int expected;
    const char* shown;
    const char* character;
  } steps[] = {{true, 1, "Car_02", "HEAVY"},
               {true, 2, "Car_03", "Car_03"},
               {true, 0, "Car_01", "LIGHT"},
               {false, 2, "Car_03", "Car_03"},
               {false, 1, "Car_02", "HEAVY"}};
  for (const auto& step : steps) {
    if (step.next)
      cars.page->NextCar(0);
    else
      cars.page->lastCar(0);
    world.Frame();
    EXPECT_EQ(cars.Stored(world, 0), step.expected);
    EXPECT_EQ(cars.Shown(0), step.shown);
    EXPECT_EQ(world.settings().GetString("Player_0_Car"), step.shown);
    EXPECT_EQ(character->text, step.character);
    // Car 3 wears the lock badge.
    EXPECT_EQ(cars.page->ButtonLock->activeSelf(), step.expected == 2);
  }
  // The shown model is a still show car: nothing drives it.
  const auto* controller =
      cars.page->ListOfCars[0].pivotToSpawnCar->GetComponentInChildren<CarController>(true);
  ASSERT_NE(controller, nullptr);
  EXPECT_FALSE(controller->enabled);
  ASSERT_NE(controller->gameObject().GetComponent<platform::Rigidbody>(), nullptr);
  EXPECT_TRUE(controller->gameObject().GetComponent<platform::Rigidbody>()->isKinematic);
}

TEST(CarSelection, AStoredChoicePastTheListShowsTheFirstCar) {
  GameMenuWorld world;
  // Both values are stored before the page is built, one above the range 0 to 2 and one below it.
  // Each slot falls back to 0 and warns once, hence two warnings.
  world.settings().SetInt("Player_0_CarLastSelection", 7);
  world.settings().SetInt("Player_1_CarLastSelection", -2);
  CarPage cars(world, 2);
  cars.page->initCarSelection(0);
  world.Frame();
  EXPECT_EQ(cars.Stored(world, 0), 0);
  EXPECT_EQ(cars.Shown(0), "Car_01");
  EXPECT_EQ(cars.Stored(world, 1), 0);
  EXPECT_EQ(GameMenuWorld::WarningsWith("outside the 3 cars of the slot"), 2);
}

TEST(CarSelection, OneStepPerStickPushPerPlayersOwnPadAndNoneFromAThirdPad) {
  GameMenuWorld world;
  CarPage cars(world, 2);
  cars.page->initCarSelection(0);
  world.Pads({"Pad 1", "Pad 2", "Pad 3"});
  world.Frame();
  // Player 2's starting car is read, not assumed, and later checks are relative to it. One step
  // left is (second + 2) % 3, so a start of 0 gives 2.
  const int second = cars.Stored(world, 1);
  // Queues the axis value and then runs the given number of frames with it. The queued function
  // copies the name and value, so it doesn't depend on this call's locals.
  const auto axis = [&world](const char* name, float value, int frames) {
    world.Queue([=](platform::Input& input) { input.SetAxis(name, value); });
    world.Frame(frames);
  };
  axis("Joystick1Axis1", 1.0f, 30);
  EXPECT_EQ(cars.Stored(world, 0), 1) << "held fully right: one car";
  // A frame at rest must come between two pushes, or the second would count as the first still
  // being held.
  axis("Joystick1Axis1", 0.0f, 1);
  axis("Joystick1Axis1", 1.0f, 2);
  EXPECT_EQ(cars.Stored(world, 0), 2) << "back at rest and pushed again: one more";
  axis("Joystick1Axis1", 0.0f, 1);
  axis("Joystick2Axis1", -1.0f, 5);
  EXPECT_EQ(cars.Stored(world, 1), (second + 2) % 3);
  axis("Joystick2Axis1", 0.0f, 1);
  axis("Joystick3Axis1", 1.0f, 5);
  EXPECT_EQ(cars.Stored(world, 0), 2);
  EXPECT_EQ(cars.Stored(world, 1), (second + 2) % 3);
}

TEST(CarSelection, KeysBrowseThePlayersSlotsAndTheArrowsStayPlayerOnes) {
  struct Case {
    int players;
    const char* rebindLeft;  // player 1's keyboard Left; empty: the default
    KeyCode key;
    int slot0;
    int slot1Moves;
  };
  // Slot 0 starts at car 0, so a left step expects 2. A slot 1 count of 2 is one step back modulo
  // 3, which is how S differs from F. The last two rows show that rebinding Left to A adds a key
  // while the left arrow keeps working.
  const Case cases[] = {
      {1, "", KeyCode::RightArrow, 1, 0}, {1, "", KeyCode::F, 0, 0},
      {2, "", KeyCode::F, 0, 1},          {2, "", KeyCode::S, 0, 2},
      {1, "A", KeyCode::A, 2, 0},         {1, "A", KeyCode::LeftArrow, 2, 0},
  };
  for (const Case& c : cases) {
    GameMenuWorld world;
    CarPage cars(world, c.players);
    // Written after the constructor has set up the inputs and before the page opens, so the setup
    // can't replace the test's binding.
    if (*c.rebindLeft != 0) world.settings().SetString("PP_1_Desktop_Left", c.rebindLeft);
    cars.page->initCarSelection(0);
    world.Frame();
    const int second = cars.Stored(world, 1);
    const std::string otherSlot = cars.Shown(1);
    world.Tap(c.key);
    EXPECT_EQ(cars.Stored(world, 0), c.slot0) << platform::KeyName(c.key);
    EXPECT_EQ(cars.Stored(world, 1), (second + c.slot1Moves) % 3) << platform::KeyName(c.key);
    if (c.players == 1) {
      EXPECT_EQ(cars.Shown(1), otherSlot);
    }
  }
}

TEST(CarSelection, APlayerCountThatIsNeitherOneNorTwoShowsASoloPage) {
  GameMenuWorld world;
  CarPage cars(world, 7);
  cars.page->initCarSelection(0);
  world.Frame();
  EXPECT_EQ(GameMenuWorld::WarningsWith("\"HowManyPlayers\" holds 7"), 1);
  // The odd count is treated as solo for display only; the stored setting is left as it was.
  EXPECT_EQ(world.settings().GetInt("HowManyPlayers"), 7);
  for (int slot = 0; slot < 4; ++slot) EXPECT_FALSE(cars.Shown(slot).empty()) << slot;
  const int second = cars.Stored(world, 1);
  world.Tap(KeyCode::F);
  EXPECT_EQ(cars.Stored(world, 1), second) << "no second player";
}

TEST(CarSelection, NothingIsReadWhileThePageIsHidden) {
  GameMenuWorld world;
  CarPage cars(world);
  cars.page->initCarSelection(0);
  // Hiding the parent menu is the only difference from the solo right arrow case above, where the
  // same tap moves slot 0 to car 1.
  world.pages[3]->SetActive(false);
  world.Frame();
  world.Tap(KeyCode::RightArrow);
  EXPECT_EQ(cars.Stored(world, 0), 0);
}

TEST(CarSelection, TheLockBadgeStaysAwayForTheVisitOnceARewardedVideoClosed) {
  GameMenuWorld world;
  auto ads = std::make_unique<platform::FakeAds>();
  // Ownership moves to the engine on the next line, so this plain pointer is kept to steer and
  // inspect the fake while the world lives.
  platform::FakeAds* video = ads.get();
  world.engine.SetAds(std::move(ads));
  CarPage cars(world);
  cars.page->initCarSelection(0);
  // Stepping back from car 0 wraps to car 2, the one with the badge.
  cars.page->lastCar(0);
  ASSERT_TRUE(cars.page->ButtonLock->activeSelf());
  cars.page->UnlockRewardedClicked();
  EXPECT_EQ(video->rewardedVideosShown(), 0) << "none ready: no video";
  video->SetRewardedVideoReady(true);
  cars.page->UnlockRewardedClicked();
  EXPECT_EQ(video->rewardedVideosShown(), 1);
  EXPECT_FALSE(cars.page->ButtonLock->activeSelf());
  // Leaves car 2 for car 0 and returns, since arriving at car 2 is what showed the badge earlier.
  cars.page->NextCar(0);
  cars.page->lastCar(0);
  EXPECT_FALSE(cars.page->ButtonLock->activeSelf());
}

}  // namespace
}  // namespace pitlane
