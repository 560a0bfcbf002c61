/*
 * Loads authored content through the engine's scene manager and checks that the records arrive
 * with their authored values, and with defaults where nothing was authored. The fixture registers
 * the game's types and sets the content root before anything is loaded, because loading depends on
 * both. Some records are assets fetched by name, while the difficulty table is a component on an
 * object in a scene.
 */
#include <gtest/gtest.h>

#include "app/game_types.h"
#include "data/difficulty_manager.h"
#include "data/inventory_car.h"
#include "data/inventory_global_prefs.h"
#include "platform/engine.h"
#include "platform/scene/scene_manager.h"

namespace pitlane {
namespace {

using platform::Engine;

class DataRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    app::RegisterGameTypes(engine.types());
    // The tests use content of their own, so edits to the shipped content do not disturb the
    // values expected here.
    ASSERT_TRUE(engine.scenes().SetContentRoot(PITLANE_SOURCE_DIR "/tests/data/fixtures/content"));
  }
  Engine engine;
};

TEST_F(DataRecords, CarInventoryLoadsWithItsTemplatesAndDefaults) {
  auto asset = engine.scenes().Asset("InventoryCar");
  ASSERT_TRUE(asset) << asset.error().message;
  // Asset hands back a general type, and the cast gives null if the content describes another one,
  // which the next check reports.
  auto* inventory = dynamic_cast<InventoryCar*>(*asset);
  ASSERT_NE(inventory, nullptr);
  ASSERT_EQ(inventory->inventoryItem.size(), 2u);
  EXPECT_EQ(inventory->inventoryItem[0].Cars.size(), 2u);
  ASSERT_TRUE(inventory->inventoryItem[1].Cars[0]);
  EXPECT_EQ(inventory->inventoryItem[1].Cars[0]->name(), "Kart");
  EXPECT_TRUE(inventory->b_mobile);
  EXPECT_FLOAT_EQ(inventory->mobileWheelStearingOffsetReactivity, -0.5f);
  EXPECT_TRUE(inventory->b_Countdown);  // not authored: the default
  EXPECT_FALSE(inventory->b_LapCounter);
  // Loaded once and shared.
  EXPECT_EQ(*engine.scenes().Asset("InventoryCar"), *asset);
}

TEST_F(DataRecords, GlobalPrefsAndTheShippedDefaults) {
  auto asset = engine.scenes().Asset("InventoryGlobalPrefs");
  ASSERT_TRUE(asset) << asset.error().message;
  auto* prefs = dynamic_cast<InventoryGlobalPrefs*>(*asset);
  ASSERT_EQ(prefs->inventoryItem.size(), 1u);
  EXPECT_TRUE(prefs->inventoryItem[0].b_TestMode);
  EXPECT_EQ(prefs->inventoryItem[0].Canvas_TestMode->name(), "Canvas_TestMode");

  // A second engine with its own content root keeps the fixture's asset of the same name out of
  // the way. Test mode is on in the fixture and has to be off in what ships.
  Engine shipped;
  app::RegisterGameTypes(shipped.types());
  ASSERT_TRUE(shipped.scenes().SetContentRoot(PITLANE_SOURCE_DIR "/content"));
  auto shippedPrefs = shipped.scenes().Asset("InventoryGlobalPrefs");
  ASSERT_TRUE(shippedPrefs) << shippedPrefs.error().message;
  EXPECT_FALSE(dynamic_cast<InventoryGlobalPrefs*>(*shippedPrefs)->inventoryItem.at(0).b_TestMode);
}

TEST_F(DataRecords, DifficultyTableIsAuthoredOnTheRaceController) {
  ASSERT_TRUE(engine.scenes().LoadNow("Race"));
  auto* table = engine.Find("Game_Manager")->GetComponent<DifficultyManager>();
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->difficulties.size(), 2u);
  const _difficulties& easy = table->difficulties[0];
  EXPECT_EQ(easy.waypointSuccesRate, (std::vector<int>{50, 60, 70}));
  EXPECT_FLOAT_EQ(easy.addGlobalSpeedOffset[2], 0.3f);
  EXPECT_EQ(easy.rotationSuccesRate[2], 100);
  // Lists not authored stay empty.
  EXPECT_TRUE(table->difficulties[1].speedOffset.empty());
  // Cloning the object copies the whole table.
  platform::GameObject* copy = engine.Instantiate(*engine.Find("Game_Manager"));
  // Read from the copy, so the nested lists must have been cloned along with the component.
  EXPECT_EQ(copy->GetComponent<DifficultyManager>()->difficulties[0].speedSuccesRate,
            (std::vector<int>{10, 20, 30}));
}

}  // namespace
}  // namespace pitlane
