/*
 * These tests check how the selector steps through screen modes, applies and stores them, and
 * shows the quality level and the full screen state. The screen modes are global state, so the
 * helper resets them, fills them with a test's list and records what the apply hook receives.
 * Choosing a resolution only moves the index and the text, and validating it calls the hook and
 * writes the settings. A last group calls the start-up choice of size and full screen directly on
 * stored values.
 */
#include "frontend/quality_selector.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/menu_world.h"

namespace pitlane {
namespace {

using harness::GameMenuWorld;

struct Chooser {
  // The modes are filled in before the selector exists, so that its first frame at the end already
  // finds the list, the current mode and the four quality levels. Tests read the index and the
  // text straight after construction and rely on that frame.
  Chooser(GameMenuWorld& world, std::vector<ScreenMode> modes, ScreenMode current) {
    ScreenModes::Reset();
    ScreenModes::Current().supported = std::move(modes);
    ScreenModes::Current().current = current;
    ScreenModes::Current().qualityLevels = 4;
    // The hook captures this object's address, so a Chooser must stay where it was built. The
    // destructor resets the global modes and so drops the hook before the address goes stale.
    ScreenModes::Current().applyMode = [this](const ScreenMode& mode, bool fullscreen) {
      applied.push_back(mode);
      appliedFullscreen = fullscreen;
    };
    selector = world.Add<QualitySelector>("QualitySelector");
    selector->txt_Resolution = world.MakeText("Resolution");
    // The position in the list is the quality level, so there must be as many checkmarks as the
    // four levels set above.
    for (int level = 0; level < 4; ++level)
      selector->l_QualityCheckmarks.emplace_back(
          world.scene->CreateObject("Check_" + std::to_string(level)));
    world.Frame();
  }
  ~Chooser() { ScreenModes::Reset(); }
  QualitySelector* selector;
  std::vector<ScreenMode> applied;
  bool appliedFullscreen = false;
};

// From 1280x720 at index 0 a step of +1 passes 1280x1024, which shares the width, and lands on
// 1600x900 at index 2. A step of -1 from index 0 wraps to index 3, and +1 from index 3 wraps to 0.
// When no entry differs in both width and height, the index comes back to its start.
TEST(QualitySelector, AResolutionStepSkipsEntriesSharingTheWidthOrTheHeight) {
  const std::vector<ScreenMode> list = {{1280, 720}, {1280, 1024}, {1600, 900}, {1920, 1080}};
  struct Case {
    std::vector<ScreenMode> modes;
    ScreenMode current;
    int step;
    int index;
    const char* shown;
  };
  const Case cases[] = {
      {list, {1280, 720}, +1, 2, "1600x900"},
      {list, {1280, 720}, -1, 3, "1920x1080"},
      {list, {1920, 1080}, +1, 0, "1280x720"},
      // Nothing else qualifies: the step ends where it started.
      {{{1280, 720}}, {1280, 720}, +1, 0, "1280x720"},
      {{{1280, 720}, {1280, 1024}, {1280, 600}}, {1280, 720}, +1, 0, "1280x720"},
      {{{800, 720}, {1280, 720}, {1600, 720}}, {1280, 720}, -1, 1, "1280x720"},
  };
  for (const Case& c : cases) {
    GameMenuWorld world;
    Chooser chooser(world, c.modes, c.current);
    EXPECT_EQ(chooser.selector->txt_Resolution->text,
              std::to_string(c.current.width) + "x" + std::to_string(c.current.height));
    chooser.selector->ChooseResolution(c.step);
    EXPECT_EQ(chooser.selector->currentResolution, c.index) << c.shown;
    EXPECT_EQ(chooser.selector->txt_Resolution->text, c.shown);
    EXPECT_TRUE(chooser.applied.empty()) << "nothing changes before the choice is applied";
    chooser.selector->ValidateResolution();
    // Exactly one call is expected, and the assertion also guards the element access below.
    ASSERT_EQ(chooser.applied.size(), 1u);
    EXPECT_EQ(chooser.applied[0], c.modes[static_cast<std::size_t>(c.index)]);
    // Applying a resolution goes full screen, although nothing in this test asked for it.
    EXPECT_TRUE(chooser.appliedFullscreen);
    EXPECT_EQ(world.settings().GetInt("ScreenWidth"), chooser.applied[0].width);
  }
}

// The list holds 1280x720 at indices 1 and 2, and the selector settles on 2.
TEST(QualitySelector, TheCurrentResolutionIsTheLastMatchingEntryAndQualityShowsOneCheckmark) {
  GameMenuWorld world;
  Chooser chooser(world, {{1920, 1080}, {1280, 720}, {1280, 720}}, {1280, 720});
  EXPECT_EQ(chooser.selector->currentResolution, 2);
  chooser.selector->ChooseQualitySettings(2);
  for (int level = 0; level < 4; ++level)
    EXPECT_EQ(chooser.selector->l_QualityCheckmarks[static_cast<std::size_t>(level)]->activeSelf(),
              level == 2);
  EXPECT_EQ(world.settings().GetInt("QualityLevel"), 2);
  chooser.selector->ChooseFullscreen(false);
  EXPECT_FALSE(chooser.appliedFullscreen);
  EXPECT_EQ(world.settings().GetInt("Fullscreen"), 0);
}

TEST(QualitySelector, ChoosingALevelSetsTheEnginesAtOnceAndTheCheckmarksFollowTheEngine) {
  GameMenuWorld world;
  // Set before the chooser is built, because its first frame is what copies the engine's level to
  // the checkmarks.
  world.engine.SetQualityLevel(1);
  Chooser chooser(world, {{1280, 720}}, {1280, 720});
  int applied = -1;
  ScreenModes::Current().applyQuality = [&](int level) { applied = level; };
  // Returns the one level whose checkmark is active, or -1 when none is. Once two have been seen
  // the result stays at -2, as it no longer equals -1.
  const auto shown = [&] {
    int at = -1;
    for (int level = 0; level < 4; ++level)
      if (chooser.selector->l_QualityCheckmarks[static_cast<std::size_t>(level)]->activeSelf())
        at = at == -1 ? level : -2;  // -2: more than one
    return at;
  };
  EXPECT_EQ(shown(), 1) << "the start shows the engine's level";
  chooser.selector->ChooseQualitySettings(0);
  EXPECT_EQ(world.engine.qualityLevel(), 0);
  EXPECT_EQ(world.settings().GetInt("QualityLevel"), 0);
  EXPECT_EQ(applied, 0);
  EXPECT_EQ(shown(), 0);
  // A level the chooser does not offer changes nothing.
  chooser.selector->ChooseQualitySettings(-1);
  // With four levels the valid range is 0 to 3, so 4 is the first value past the end.
  chooser.selector->ChooseQualitySettings(4);
  EXPECT_EQ(world.engine.qualityLevel(), 0);
  EXPECT_EQ(world.settings().GetInt("QualityLevel"), 0);
  EXPECT_EQ(shown(), 0);
}

// A start opens at what the options page stored: the full screen choice on its own (not only
// with a stored size), the size when it is one a screen can have; the command line wins.
TEST(ScreenAtStart, TheStoredFullscreenAndSizeEachHoldOnTheirOwn) {
  struct Case {
    const char* what;
    int width, height, fullscreen;  // stored; 0 for none
    bool sizeGiven, fullscreenAsked;
    ScreenMode size;
    bool startsFullscreen, storedSize;
  };
  const Case cases[] = {
      {"nothing stored", 0, 0, 0, false, false, {1280, 720}, false, false},
      {"full screen alone", 0, 0, 1, false, false, {1280, 720}, true, false},
      {"a size alone", 1600, 900, 0, false, false, {1600, 900}, false, true},
      {"both", 1920, 1080, 1, false, false, {1920, 1080}, true, true},
      {"a size no screen has", 100, 50, 1, false, false, {1280, 720}, true, false},
      {"the command line's size", 1600, 900, 1, true, false, {1280, 720}, false, false},
      {"--fullscreen", 0, 0, 0, false, true, {1280, 720}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameMenuWorld world;
    // Zero leaves the key out altogether, so the cases test an absent setting and not a stored 0.
    if (c.width) world.settings().SetInt("ScreenWidth", c.width);
    if (c.height) world.settings().SetInt("ScreenHeight", c.height);
    if (c.fullscreen) world.settings().SetInt("Fullscreen", c.fullscreen);
    // The 1280x720 passed here is the size used when no stored one is taken. A stored 1600x900
    // replaces it, while a stored 100x50 is refused without losing the stored full screen choice.
    // When the command line gave a size, both stored choices are ignored.
    const StartScreen start =
        ScreenAtStart(world.settings(), {1280, 720}, c.sizeGiven, c.fullscreenAsked);
    EXPECT_EQ(start.size, c.size);
    EXPECT_EQ(start.fullscreen, c.startsFullscreen);
    EXPECT_EQ(start.storedSize, c.storedSize);
  }
}

// The toggle, Apply and (in a window) F11 all go through one way: applied at once at the chosen
// size, stored, and shown by the toggle.
TEST(QualitySelector, FullscreenIsAppliedAtTheChosenSizeStoredAndShownByTheToggle) {
  GameMenuWorld world;
  world.settings().SetInt("Fullscreen", 1);
  Chooser chooser(world, {{1280, 720}, {1600, 900}}, {1280, 720});
  auto* toggle = world.scene->CreateObject("Toggle")->AddComponent<platform::Toggle>();
  chooser.selector->toggleFullscreen = toggle;
  // The mode state is changed directly, without the selector, to show that the toggle follows that
  // state on the next frame.
  ScreenModes::Current().fullscreen = true;
  world.Frame();
  EXPECT_TRUE(toggle->isOn());
  chooser.selector->ChooseFullscreen(false);
  EXPECT_EQ(world.settings().GetInt("Fullscreen"), 0);
  // The recorded flag starts out false, so only a recorded mode proves that the hook ran for this
  // choice.
  ASSERT_FALSE(chooser.applied.empty());
  EXPECT_FALSE(chooser.appliedFullscreen);
  // Both width and height differ from 1280x720, so one step reaches 1600x900.
  chooser.selector->ChooseResolution(1);
  chooser.selector->ValidateResolution();
  EXPECT_EQ(chooser.applied.back(), (ScreenMode{1600, 900}));
  EXPECT_TRUE(chooser.appliedFullscreen);
  EXPECT_EQ(world.settings().GetInt("ScreenWidth"), 1600);
  world.Frame();
  EXPECT_TRUE(toggle->isOn()) << "Apply goes full screen, and the toggle says so";
  // F11 in a window: the same way, seen by the toggle at its next frame.
  ScreenModes::Current().SetFullscreen(world.settings(), false);
  world.Frame();
  EXPECT_FALSE(toggle->isOn());
  EXPECT_EQ(world.settings().GetInt("Fullscreen"), 0);
}

}  // namespace
}  // namespace pitlane
