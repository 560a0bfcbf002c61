/*
 * Checks how both players' stored control bindings come about: from a built-in table when there is
 * no asset, and otherwise from a DefaultInputsValues asset, entry by entry. Each test fills an
 * in-memory SettingsStore through WriteDefaultInputsIfMissing, InputsData or
 * DefaultInputsParameters and reads the PP_ keys back as a count, as single texts or as a whole
 * list. The log's capture buffer and quiet switch outlive a test, so the tests that use them clear
 * or reset them.
 */
#include "input/default_inputs.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/game_types.h"
#include "data/default_inputs_values.h"
#include "input/binding_keys.h"
#include "platform/core/log.h"
#include "platform/engine.h"
#include "platform/scene/scene_manager.h"
#include "platform/settings/settings.h"

namespace pitlane {
namespace {

using platform::SettingsStore;

// Every binding key with its stored text, in key order.
std::vector<std::pair<std::string, std::string>> Bindings(const SettingsStore& settings) {
  std::vector<std::pair<std::string, std::string>> bindings;
  // The prefix keeps other settings out: the first test also stores HowManyPlayers, which would
  // otherwise turn its 36 into 37.
  for (const std::string& key : settings.Keys())
    if (key.starts_with("PP_")) bindings.emplace_back(key, settings.GetString(key));
  return bindings;
}

TEST(DefaultInputs, AFreshStoreGetsThe36KeysOnceOnly) {
  auto settings = SettingsStore::InMemory();
  settings->SetInt("HowManyPlayers", 1);
  // Without an asset the built-in table is written, and true reports that something was stored.
  ASSERT_TRUE(WriteDefaultInputsIfMissing(*settings, nullptr));
  const auto written = Bindings(*settings);
  ASSERT_EQ(written.size(), 36u);
  int empty = 0;
  for (const auto& [key, value] : written) {
    EXPECT_EQ(settings->TypeOf(key), SettingsStore::Type::Text) << key;
    if (value.empty()) ++empty;
  }
  EXPECT_EQ(empty, 10);
  EXPECT_EQ(settings->GetString("PP_1_Pad_Acceleration"), "Joystick1Axis6");
  EXPECT_EQ(settings->GetString("PP_2_Desktop_Left"), "S");
  EXPECT_EQ(settings->GetString("PP_2_Pad_Pause"), "Joystick2Button9");
  EXPECT_EQ(settings->GetString("PP_1_Desktop_Pause"), "");
  EXPECT_EQ(settings->GetInt("HowManyPlayers"), 1);

  // A second race start keeps what the player remapped, even with an asset at hand.
  settings->SetString("PP_1_Desktop_Left", "A");
  // One binding is now missing, yet the next call must not fill the gap: a hole in the set is no
  // reason to write, so 36 - 1 = 35 remain.
  settings->DeleteKey("PP_2_Desktop_Left");
  DefaultInputsValues asset;
  EXPECT_FALSE(WriteDefaultInputsIfMissing(*settings, &asset));
  EXPECT_EQ(settings->GetString("PP_1_Desktop_Left"), "A");
  EXPECT_FALSE(settings->HasKey("PP_2_Desktop_Left"));
  EXPECT_EQ(Bindings(*settings).size(), 35u);
}

TEST(DefaultInputs, AnAssetSuppliesTheDrivingKeysButNeverTheSpareOrMenuOnes) {
  DefaultInputsValues asset;
  asset.ListOfInputs.resize(2);
  // Texts are matched to keys by position: "S" at index 3 becomes Break and "R" at index 5
  // Respawn, while "X" at index 4 is in the spare key's place and is not stored.
  asset.ListOfInputs[0].Desktop = {"A", "D", "W", "S", "X", "R"};
  asset.ListOfInputs[0].Gamepad = {"Joystick1Axis3",   "Joystick1Axis3",   "Joystick1Axis4",
                                   "Joystick1Axis4",   "Joystick1Button0", "Joystick1Button1",
                                   "Joystick1Button2", "Joystick1Button3", "Joystick1Button4"};
  // Nine texts where six are read: the three "Q" must neither reach a key nor cause a log line.
  asset.ListOfInputs[1].Desktop = {"J", "L", "I", "K", "Y", "O", "Q", "Q", "Q"};
  asset.ListOfInputs[1].Gamepad = asset.ListOfInputs[0].Gamepad;
  auto settings = SettingsStore::InMemory();
  platform::Log::ClearCaptured();
  ASSERT_TRUE(WriteDefaultInputsIfMissing(*settings, &asset));

  EXPECT_EQ(Bindings(*settings).size(), 36u);
  EXPECT_EQ(settings->GetString("PP_1_Desktop_Left"), "A");
  EXPECT_EQ(settings->GetString("PP_1_Desktop_Break"), "S");
  EXPECT_EQ(settings->GetString("PP_1_Desktop_Respawn"), "R");
  // HasKey tells a key written with empty text from one that was not written at all.
  EXPECT_TRUE(settings->HasKey("PP_1_Desktop_Other"));
  EXPECT_EQ(settings->GetString("PP_1_Desktop_Other"), "");
  EXPECT_EQ(settings->GetString("PP_1_Pad_Other"), "");
  EXPECT_EQ(settings->GetString("PP_1_Pad_Respawn"), "Joystick1Button1");
  EXPECT_EQ(settings->GetString("PP_1_Pad_Pause"), "Joystick1Button4");
  // Keyboard menu entries stay empty whatever the asset holds.
  EXPECT_EQ(settings->GetString("PP_2_Desktop_Validate"), "");
  EXPECT_EQ(settings->GetString("PP_2_Desktop_Pause"), "");
  EXPECT_EQ(settings->GetString("PP_2_Desktop_Respawn"), "O");
  EXPECT_TRUE(platform::Log::Captured().empty());
}

TEST(DefaultInputs, AShortAssetFallsBackToTheBuiltInBindings) {
  platform::Log::SetQuiet(true);
  platform::Log::ClearCaptured();
  DefaultInputsValues asset;
  asset.ListOfInputs.resize(1);  // no player 2
  asset.ListOfInputs[0].Desktop = {"A", "D"};
  asset.ListOfInputs[0].Gamepad = {"Joystick1Axis3"};
  auto settings = SettingsStore::InMemory();
  InputsData(*settings, asset);

  EXPECT_EQ(Bindings(*settings).size(), 36u);
  // The fallback works per entry: index 1 exists and gives "D", index 2 does not, so Acceleration
  // takes the built-in "UpArrow".
  EXPECT_EQ(settings->GetString("PP_1_Desktop_Right"), "D");
  EXPECT_EQ(settings->GetString("PP_1_Desktop_Acceleration"), "UpArrow");
  EXPECT_EQ(settings->GetString("PP_1_Desktop_Respawn"), "H");
  EXPECT_EQ(settings->GetString("PP_1_Pad_Left"), "Joystick1Axis3");
  EXPECT_EQ(settings->GetString("PP_1_Pad_Validate"), "Joystick1Button16");
  EXPECT_EQ(settings->GetString("PP_2_Desktop_Left"), "S");
  EXPECT_EQ(settings->GetString("PP_2_Pad_Pause"), "Joystick2Button9");
  EXPECT_TRUE(platform::Log::CapturedContains(
      "DefaultInputsValues: ListOfInputs[0].Desktop holds 2 bindings, 6 are read"));
  EXPECT_TRUE(platform::Log::CapturedContains(
      "DefaultInputsValues: ListOfInputs[1].Gamepad holds 0 bindings, 9 are read"));
  // The checks above are EXPECTs, which carry on after a failure, so the switch is turned back
  // even then.
  platform::Log::SetQuiet(false);
}

TEST(DefaultInputs, TheShippedAssetHoldsTheBuiltInTable) {
  platform::Engine engine;
  app::RegisterGameTypes(engine.types());
  ASSERT_TRUE(engine.scenes().SetContentRoot(PITLANE_SOURCE_DIR "/content"));
  platform::Result<platform::Object*> loaded = engine.scenes().Asset("DefaultInputsValues");
  ASSERT_TRUE(loaded) << loaded.error().message;
  // A null here must stop the test: passed on below, it would select the built-in table and
  // compare that table with itself.
  auto* asset = dynamic_cast<DefaultInputsValues*>(*loaded);
  ASSERT_NE(asset, nullptr);

  auto fromAsset = SettingsStore::InMemory();
  auto builtIn = SettingsStore::InMemory();
  DefaultInputsParameters(*fromAsset, asset);
  DefaultInputsParameters(*builtIn, nullptr);
  // Both lists are in key order, so one comparison covers keys, texts and count.
  EXPECT_EQ(Bindings(*fromAsset), Bindings(*builtIn));
}

}  // namespace
}  // namespace pitlane
