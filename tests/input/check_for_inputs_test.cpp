/*
 * Drives the menu input poller through whole frames of a small race scene and checks what a pad or
 * keyboard press leads to: a click on the focused button, a mute request or the pause page.
 * Bindings, game mode and panels are usually set before a first frame, in which the poller takes
 * up its bindings; then the focus is moved and keys are tapped. Results are read from the click
 * counter, the pause manager's toggle count and the menu's current page. Opening the pause also
 * moves the focus, so one press changes what the next one reaches.
 */
#include "input/check_for_inputs.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/toggle_sound_manager.h"
#include "frontend/ui_harness.h"
#include "input/default_inputs.h"
#include "platform/settings/settings.h"
#include "race/pause_manager.h"

namespace pitlane {
namespace {

using platform::GameObject;
using platform::KeyCode;

constexpr int kPausePage = 0;
constexpr int kInRacePage = 5;
constexpr int kArcadeResultPage = 6;
constexpr int kNameEntryPage = 9;
constexpr int kOnlinePausePage = 15;

// A race scene as the menu input poller sees it: sixteen pages with the in-race page shown, a
// pause button and a menu button on it, the pause page with "btn_Sound", the online pause page
// with "btn_ResumeOnline", the results and name-entry panels, the focus owner and the pause.
class RaceMenus {
 public:
  RaceMenus() {
    // The settings get their bindings before the poller's first frame, because a menu binding that
    // is absent counts as unbound. Tests that need other bindings overwrite them after
    // construction, before Start.
    InputsNoData(world.engine.settings());
    world.MakeCanvas(16, kInRacePage);
    pauseButton = world.MakeButton("btn_Pause", world.pages[kInRacePage], {1200, 680});
    // This button carries a tag and menuButton none: the pad's confirm skips it, while the pause
    // keys still work with it focused.
    pauseButton->gameObject().SetTag("btn_Pause");
    menuButton = world.MakeButton("btn_Menu", world.pages[kInRacePage], {640, 360});
    sound = world.MakeButton("btn_Sound", world.pages[kPausePage]);
    resume = world.MakeButton("btn_ResumeOnline", world.pages[kOnlinePausePage]);
    result = world.scene->CreateObject("Result", world.pages[kArcadeResultPage]);
    saveYourScore = world.scene->CreateObject("SaveYourScore", world.pages[kNameEntryPage]);
    world.MakeEventSystem();
    pause = world.scene->CreateObject("PauseManager")->AddComponent<PauseManager>();
    poller = world.scene->CreateObject("MenuInputs")->AddComponent<CheckForInputs>();
  }

  void Start() {
    // Both pads are listed because a pad's confirm button is ignored while that pad is absent.
    world.Pads({"Pad 1", "Pad 2"});
    world.Frame();
  }
  void Focus(platform::Selectable* control) {
    world.focus->SetSelectedGameObject(control != nullptr ? &control->gameObject() : nullptr);
  }
  bool PauseMenuOpen() const {
    return world.menu->CurrentPage == kPausePage && world.Shown(kPausePage) &&
           !world.Shown(kInRacePage);
  }

  // The raw pointers below refer to objects created in this world's scene, so they are usable only
  // while it lives.
  harness::MenuWorld world;
  platform::Button* pauseButton = nullptr;
  platform::Button* menuButton = nullptr;
  platform::Button* sound = nullptr;
  platform::Button* resume = nullptr;
  GameObject* result = nullptr;
  GameObject* saveYourScore = nullptr;
  PauseManager* pause = nullptr;
  CheckForInputs* poller = nullptr;
};

TEST(CheckForInputs, ThePadValidateButtonPressesTheFocusedButtonOnce) {
  struct Case {
    const char* what;
    // A pad's place in the list is its number, and an empty name keeps the place of an unplugged
    // one: {"", "Pad 2"} leaves pad 2 working as number 2.
    std::vector<std::string> pads;
    KeyCode key;
    int clicks;
  };
  const Case cases[] = {
      {"pad 1 A", {"Pad 1"}, KeyCode::Joystick1Button16, 1},
      {"pad 1 B (Back)", {"Pad 1"}, KeyCode::Joystick1Button17, 0},
      {"pad 2 A", {"Pad 1", "Pad 2"}, KeyCode::Joystick2Button16, 1},
      {"pad 2 A with pad 2 gone", {"Pad 1"}, KeyCode::Joystick2Button16, 0},
      {"pad 1 A with no pad", {}, KeyCode::Joystick1Button16, 0},
      {"pad 2 A, pad 1 unplugged", {"", "Pad 2"}, KeyCode::Joystick2Button16, 1},
      {"keyboard Space", {"Pad 1"}, KeyCode::Space, 0},
  };
  for (const Case& c : cases) {
    RaceMenus race;
    race.world.Pads(c.pads);
    race.world.Frame();
    race.Focus(race.menuButton);
    race.world.Key(c.key, true);
    race.world.Frame(5);  // held: still one press
    race.world.Key(c.key, false);
    race.world.Frame();
    EXPECT_EQ(race.world.counter->count, c.clicks) << c.what;
    EXPECT_TRUE(race.world.focus->sendNavigationEvents) << c.what;
    EXPECT_EQ(race.world.focus->currentSelectedGameObject(), &race.menuButton->gameObject())
        << c.what;
    EXPECT_EQ(race.pause->pauseToggles(), 0) << c.what;
  }
}

TEST(CheckForInputs, ReturnAndAPadPressInOneFramePressOnce) {
  RaceMenus race;
  race.Start();
  race.Focus(race.menuButton);
  // The three presses arrive together in one frame. Return goes through the focus owner's submit
  // and the pad buttons through the poller, so unless the two paths take account of each other the
  // button would be clicked more than once.
  race.world.Queue([](platform::Input& input) {
    input.SetKey(KeyCode::Return, true);
    input.SetKey(KeyCode::Joystick1Button16, true);
    input.SetKey(KeyCode::Joystick2Button16, true);
  });
  race.world.Frame(3);
  EXPECT_EQ(race.world.counter->count, 1);
}

TEST(CheckForInputs, OnlyAnUntaggedFocusedControlIsPressedByThePad) {
  RaceMenus race;
  race.Start();
  // The pause button is tagged: the pad's A does not press it (and is no pause key).
  race.Focus(race.pauseButton);
  race.world.Tap(KeyCode::Joystick1Button16);
  EXPECT_EQ(race.world.counter->count, 0);
  EXPECT_EQ(race.pause->pauseToggles(), 0);
  // Nothing focused: nothing to press.
  race.Focus(nullptr);
  race.world.Tap(KeyCode::Joystick1Button16);
  EXPECT_EQ(race.world.counter->count, 0);
  // A greyed-out button, or one on a hidden page, is not pressed.
  race.Focus(race.menuButton);
  race.menuButton->interactable = false;
  race.world.Tap(KeyCode::Joystick1Button16);
  race.menuButton->interactable = true;
  race.world.pages[kInRacePage]->SetActive(false);
  race.world.Tap(KeyCode::Joystick1Button16);
  EXPECT_EQ(race.world.counter->count, 0);
}

TEST(CheckForInputs, TheMuteControlAsksItsSoundManagerInsteadOfClicking) {
  RaceMenus race;
  platform::Button* mute = race.world.MakeButton("Mute", race.world.pages[kInRacePage], {100, 100});
  // The manager sits on the button's own object: the pad's confirm then counts a mute request
  // there and no click.
  auto* soundManager = mute->gameObject().AddComponent<ToggleSoundManager>();
  race.Start();
  race.Focus(mute);
  race.world.Tap(KeyCode::Joystick1Button16);
  EXPECT_EQ(soundManager->muteRequests(), 1);
  EXPECT_EQ(race.world.counter->count, 0);
  // The keyboard's submit is the focus owner's own action: it presses the button.
  race.world.Tap(KeyCode::Return);
  EXPECT_EQ(race.world.counter->count, 1);
  EXPECT_EQ(soundManager->muteRequests(), 1);
}

TEST(CheckForInputs, PauseKeysOpenThePausePageAndPause) {
  enum Focused { kNothing, kPauseButton, kMenuButton };
  struct Case {
    const char* what;
    Focused focus;
    KeyCode key;
    bool opens;
  };
  const Case cases[] = {
      {"P, nothing focused", kNothing, KeyCode::P, true},
      {"P, pause button focused", kPauseButton, KeyCode::P, true},
      {"P, menu button focused", kMenuButton, KeyCode::P, false},
      {"pad 1 Start, nothing focused", kNothing, KeyCode::Joystick1Button9, true},
      {"pad 2 Start, pause button focused", kPauseButton, KeyCode::Joystick2Button9, true},
      {"pad 1 Start, menu button focused", kMenuButton, KeyCode::Joystick1Button9, false},
      {"Escape", kNothing, KeyCode::Escape, false},
      {"pad 1 A", kNothing, KeyCode::Joystick1Button16, false},
  };
  for (const Case& c : cases) {
    RaceMenus race;
    race.Start();
    // Pause keys act with no focus or with the pause button focused, but not while menuButton
    // holds the focus: P there leaves the toggles at 0.
    race.Focus(c.focus == kNothing       ? nullptr
               : c.focus == kPauseButton ? race.pauseButton
                                         : race.menuButton);
    race.world.Tap(c.key);
    EXPECT_EQ(race.PauseMenuOpen(), c.opens) << c.what;
    EXPECT_EQ(race.pause->pauseToggles(), c.opens ? 1 : 0) << c.what;
    EXPECT_EQ(race.world.counter->count, 0) << c.what;
    if (!c.opens) continue;
    EXPECT_EQ(race.world.focus->currentSelectedGameObject(), &race.sound->gameObject()) << c.what;
    EXPECT_EQ(race.world.focus->currentInputModule().submitButton, "Submit") << c.what;
  }
}

TEST(CheckForInputs, TheResultPanelsKeepThePauseMenuShut) {
  struct Case {
    const char* what;
    bool resultWired, saveWired;
    int shownPage;
    bool opens;
  };
  const Case cases[] = {
      {"no panels wired", false, false, kInRacePage, true},
      {"both wired, neither shown", true, true, kInRacePage, true},
      {"both wired, results shown", true, true, kArcadeResultPage, false},
      {"both wired, name entry shown", true, true, kNameEntryPage, false},
      {"only the results wired", true, false, kInRacePage, false},
      {"only the name entry wired", false, true, kInRacePage, false},
  };
  for (const Case& c : cases) {
    RaceMenus race;
    // The pause opens with neither panel wired, or with both wired and neither visible. One wired
    // alone keeps it shut even while its panel is hidden, so a scene must wire both or none.
    if (c.resultWired) race.poller->obj_Result = race.result;
    if (c.saveWired) race.poller->obj_SaveYourScore = race.saveYourScore;
    race.Start();
    // A panel becomes visible through its page: going to page 6 shows the results, and nothing
    // here switches the panel object itself.
    race.world.menu->GoToOtherPageWithHisNumber(c.shownPage);
    race.world.Tap(KeyCode::P);
    // The second pause key is tried only in cases that stay shut; in an opening case it would be a
    // further press on top of the one toggle expected.
    if (!c.opens) race.world.Tap(KeyCode::Joystick1Button9);
    EXPECT_EQ(race.pause->pauseToggles(), c.opens ? 1 : 0) << c.what;
    EXPECT_EQ(race.world.menu->CurrentPage, c.opens ? kPausePage : c.shownPage) << c.what;
  }
}

TEST(CheckForInputs, OnlineThePauseShowsTheOnlinePageAndDoesNotPause) {
  RaceMenus race;
  // The mode is stored before the first frame. With it, P leads to page 15 and btn_ResumeOnline
  // instead of page 0 and btn_Sound.
  race.world.engine.settings().SetString("Which_GameMode", "OnlineMultiPlayer");
  race.Start();
  race.world.Tap(KeyCode::P);
  EXPECT_EQ(race.world.menu->CurrentPage, kOnlinePausePage);
  EXPECT_TRUE(race.world.Shown(kOnlinePausePage));
  EXPECT_FALSE(race.world.Shown(kPausePage));
  EXPECT_EQ(race.world.focus->currentSelectedGameObject(), &race.resume->gameObject());
  EXPECT_EQ(race.pause->pauseToggles(), 0);
}

TEST(CheckForInputs, OpeningTheMenuRereadsThePadBindings) {
  RaceMenus race;
  race.Start();
  // The poller keeps its own copy of the bindings, so a change in the settings has no effect yet:
  // button 18 does nothing and button 16 still clicks.
  race.world.engine.settings().SetString("PP_1_Pad_Validate", "Joystick1Button18");
  race.Focus(race.menuButton);
  race.world.Tap(KeyCode::Joystick1Button18);
  EXPECT_EQ(race.world.counter->count, 0) << "the poller still holds the binding it started with";
  race.world.Tap(KeyCode::Joystick1Button16);
  EXPECT_EQ(race.world.counter->count, 1);

  // Focus is cleared because P is ignored while menuButton has it; the pause that follows is what
  // reloads the copy.
  race.Focus(nullptr);
  race.world.Tap(KeyCode::P);
  EXPECT_EQ(race.poller->inputValidateJoystick1, "Joystick1Button18");
  race.world.menu->GoToOtherPageWithHisNumber(kInRacePage);  // resumed
  race.Focus(race.menuButton);
  race.world.Tap(KeyCode::Joystick1Button18);
  EXPECT_EQ(race.world.counter->count, 2);
}

TEST(CheckForInputs, StoredBindingsThatNameNoKeyNeverFire) {
  RaceMenus race;
  platform::SettingsStore& settings = race.world.engine.settings();
  // Four ways to name no key: wrong case, empty, a space inside, and an axis where a key is
  // expected. Each replaces a default before the poller reads it.
  settings.SetString("PP_1_Pad_Validate", "joystick1button16");
  settings.SetString("PP_2_Pad_Validate", "");
  settings.SetString("PP_1_Pad_Pause", "Joystick1Button 9");
  settings.SetString("PP_2_Pad_Pause", "Joystick1Axis6");
  race.Start();
  auto pressEveryPadButton = [&race](bool down) {
    for (KeyCode code : platform::AllKeyCodes())
      if (platform::KeyName(code).starts_with("Joystick")) race.world.Key(code, down);
    race.world.Queue(
        [down](platform::Input& input) { input.SetAxis("Joystick1Axis6", down ? 1.0f : 0.0f); });
  };

  race.Focus(race.menuButton);
  pressEveryPadButton(true);
  race.world.Frame();
  EXPECT_EQ(race.poller->FindTheKeyCodeUpdate(), KeyCode::None);
  pressEveryPadButton(false);
  race.world.Frame();
  EXPECT_EQ(race.world.counter->count, 0);

  // Confirm needs a focused control, while pausing is blocked by menuButton's focus, so each is
  // tried apart. The release before this gives the second round fresh presses.
  race.Focus(nullptr);
  pressEveryPadButton(true);
  race.world.Frame();
  EXPECT_EQ(race.poller->FindThePauseKeyCodeUpdate(), KeyCode::None);
  pressEveryPadButton(false);
  race.world.Frame();
  EXPECT_EQ(race.pause->pauseToggles(), 0);
  // The keyboard pause key does not depend on the bindings.
  race.world.Tap(KeyCode::P);
  EXPECT_EQ(race.pause->pauseToggles(), 1);
}

TEST(CheckForInputs, MissingObjectsAreSkipped) {
  RaceMenus race;
  race.world.canvas->SetActive(false);  // no "Canvas_MainMenu" to find
  race.Start();
  race.world.Tap(KeyCode::P);
  // Pausing and changing the page are separate steps: without a canvas the game still pauses,
  // though the pages stay as they were. Shown reports the page's own state here, as the canvas
  // above it is off.
  EXPECT_EQ(race.pause->pauseToggles(), 1);
  EXPECT_TRUE(race.world.Shown(kInRacePage));
  EXPECT_FALSE(race.world.Shown(kPausePage));

  race.pause->gameObject().SetActive(false);  // nor a "PauseManager"
  race.sound->gameObject().SetActive(false);  // nor a "btn_Sound"
  race.world.canvas->SetActive(true);
  race.world.Tap(KeyCode::P);
  EXPECT_EQ(race.world.menu->CurrentPage, kPausePage);
  EXPECT_EQ(race.pause->pauseToggles(), 1);
  EXPECT_EQ(race.world.focus->currentSelectedGameObject(), nullptr);
}

TEST(CheckForInputs, WithoutAFocusOwnerTheAuthorIsToldAndTheConfirmNeverFires) {
  // RaceMenus would create the focus owner, so this scene is built by hand without one.
  harness::MenuWorld world;
  InputsNoData(world.engine.settings());
  world.MakeCanvas(1, 0);
  world.MakeButton("btn_Play", world.pages[0]);
  auto* pause = world.scene->CreateObject("PauseManager")->AddComponent<PauseManager>();
  world.scene->CreateObject("MenuInputs")->AddComponent<CheckForInputs>();
  world.Pads({"Pad 1"});
  world.Frame();
  EXPECT_TRUE(platform::Log::CapturedContains(
      "Zarvo Creator : scene \"Race\" needs a UI event system: an object named \"EventSystem\""));
  world.Tap(KeyCode::Joystick1Button16);
  EXPECT_EQ(world.counter->count, 0);
  // Pausing does not need the focus owner.
  world.Tap(KeyCode::P);
  EXPECT_EQ(pause->pauseToggles(), 1);
  // Page 0 is both the starting page and the pause page here, so only the toggle count shows that
  // P worked.
  EXPECT_EQ(world.menu->CurrentPage, 0);
}

}  // namespace
}  // namespace pitlane
