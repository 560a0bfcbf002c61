// The menu fixture scene driven by a scripted timeline of key presses and a touch, the way a
// player moves through pages with the keyboard, a pad and a finger.

#include <gtest/gtest.h>

#include "app/game_types.h"
#include "frontend/menu_manager.h"
#include "frontend/ui_harness.h"
#include "input/default_inputs.h"
#include "platform/core/log.h"
#include "platform/engine.h"
#include "platform/input/input_script.h"
#include "platform/scene/scene_manager.h"
#include "platform/scene/type_registry.h"
#include "platform/ui/ui.h"

namespace pitlane {
namespace {

// The macro must expand to a string literal, because it is joined to the path at compile time. The
// tests then find their files whatever the working directory is.
constexpr const char* kContent = PITLANE_SOURCE_DIR "/tests/frontend/fixtures/content";
constexpr const char* kTimeline =
    PITLANE_SOURCE_DIR "/tests/frontend/fixtures/ui_fixture_timeline.json";

// Each test gets its own engine, but the log is shared by the whole process. It is therefore
// emptied before a test, which may inspect every captured line, and its quiet mode is lifted again
// afterwards.
class UiFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Log::SetQuiet(true);
    platform::Log::ClearCaptured();
    app::RegisterGameTypes(engine.types());
    // The counter belongs to the test harness and not to the game's types, so it is registered
    // separately, before a scene that uses it loads.
    engine.types().RegisterComponent<harness::Counter>();
    ASSERT_TRUE(engine.scenes().SetContentRoot(kContent));
  }
  void TearDown() override { platform::Log::SetQuiet(false); }

  // The argument is a point on the engine's clock and not a duration, so calls must use rising
  // times. A time already reached runs no frame, and otherwise the clock may pass the target by
  // less than one frame.
  void RunUntil(double seconds) {
    while (engine.time().time < seconds) engine.RunFrame(1.0f / 60.0f);
  }
  // Looks the event system up afresh on each call, so it needs a loaded scene that has an active
  // \"EventSystem\". The result is null when nothing is selected.
  platform::GameObject* Focused() {
    return engine.Find("EventSystem")
        ->GetComponent<platform::EventSystem>()
        ->currentSelectedGameObject();
  }
  std::string FocusedName() {
    platform::GameObject* focused = Focused();
    return focused != nullptr ? focused->name() : "(none)";
  }

  platform::Engine engine;
};

TEST_F(UiFixture, ScriptedKeysAndATouchWalkThePagesAlongTheAuthoredNeighbours) {
  WriteDefaultInputsIfMissing(engine.settings(), nullptr);
  auto timeline = platform::ScriptedInput::Load(kTimeline);
  ASSERT_TRUE(timeline) << timeline.error().message;
  // Ownership moves to the engine on the next line. This pointer is kept to ask at the end whether
  // the whole timeline was played.
  platform::ScriptedInput* script = timeline->get();
  engine.SetInputBackend(std::move(*timeline));
  auto loaded = engine.scenes().LoadNow("UiFixture");
  ASSERT_TRUE(loaded) << loaded.error().message;

  auto* menu = engine.Find("Canvas_MainMenu")->GetComponent<Menu_Manager>();
  auto* counter = engine.Find("Counter")->GetComponent<harness::Counter>();
  platform::Toggle* sound = nullptr;
  auto page = [&] { return menu->CurrentPage; };

  RunUntil(0.05);
  EXPECT_EQ(FocusedName(), "btn_Play");
  EXPECT_EQ(page(), 0);
  EXPECT_EQ(engine.Find("Title")->GetComponent<platform::Text>()->PlainText(), "PITLANE");
  RunUntil(0.15);
  EXPECT_EQ(FocusedName(), "btn_Options");
  RunUntil(0.25);
  EXPECT_EQ(FocusedName(), "btn_Credits");
  RunUntil(0.35);
  EXPECT_EQ(FocusedName(), "btn_Options");
  RunUntil(0.45);  // Return on Options
  EXPECT_EQ(page(), 1);
  // A search by name does not find objects on a hidden page. That makes it a test of which page is
  // showing, and it is why the toggle is looked up only after its page has opened.
  EXPECT_EQ(engine.Find("Page_Home"), nullptr);
  ASSERT_NE(engine.Find("Toggle_Sound"), nullptr);
  sound = engine.Find("Toggle_Sound")->GetComponent<platform::Toggle>();
  EXPECT_EQ(FocusedName(), "Toggle_Sound");
  EXPECT_TRUE(sound->isOn());
  RunUntil(0.55);  // the pad's A flips the focused toggle
  EXPECT_FALSE(sound->isOn());
  RunUntil(0.65);
  EXPECT_EQ(FocusedName(), "btn_OptionsBack");
  RunUntil(0.75);  // P with a menu button focused: no pause menu
  EXPECT_EQ(page(), 1);
  RunUntil(0.85);  // Return on Back
  EXPECT_EQ(page(), 0);
  // Going back returns the focus to the button that opened the page, not to the first one. The
  // Credits page does the same below.
  EXPECT_EQ(FocusedName(), "btn_Options");
  RunUntil(0.95);
  EXPECT_EQ(FocusedName(), "btn_Play");
  EXPECT_EQ(counter->count, 0);
  RunUntil(1.05);  // Return on Play
  EXPECT_EQ(counter->count, 1);
  RunUntil(1.15);  // the pad's A on Play
  EXPECT_EQ(counter->count, 2);
  RunUntil(1.25);  // the pad's B does not press
  EXPECT_EQ(counter->count, 2);
  RunUntil(1.45);
  EXPECT_EQ(FocusedName(), "btn_Credits");
  RunUntil(1.55);  // Return on Credits: the page by its group
  EXPECT_EQ(page(), 2);
  EXPECT_EQ(FocusedName(), "btn_CreditsBack");
  RunUntil(1.75);  // a finger taps Back
  EXPECT_EQ(page(), 0);
  EXPECT_NE(engine.Find("btn_Play"), nullptr);
  EXPECT_EQ(engine.Find("btn_CreditsBack"), nullptr);
  EXPECT_EQ(FocusedName(), "btn_Credits");
  EXPECT_EQ(counter->count, 2);
  // No scripted event may be left over, or the checkpoints above would have covered only part of
  // the timeline.
  EXPECT_TRUE(script->Finished());
  for (const auto& line : platform::Log::Captured())
    EXPECT_NE(line.level, platform::Log::Level::Warning) << line.text;
}

TEST_F(UiFixture, AButtonCallToAMisspeltOperationStopsTheLoadWithItsPlace) {
  auto loaded = engine.scenes().LoadNow("UiFixtureTypo");
  ASSERT_FALSE(loaded);
  // The whole message is compared, since its worth lies in the place it gives: file, object path,
  // index of the call, field and the component searched.
  EXPECT_EQ(loaded.error().message,
            "scenes/UiFixtureTypo.json: object \"Canvas_MainMenu/Page_Home/btn_Play\": "
            "Button.onClick[0]: field \"method\": no operation \"GoToOtherPageWithHisNumbr\" on "
            "Menu_Manager");
  // A failed load must leave none of its objects behind, not even the canvas that holds the faulty
  // button.
  EXPECT_EQ(engine.Find("Canvas_MainMenu"), nullptr);
}

}  // namespace
}  // namespace pitlane
