// The menu's pages one by one as a player meets them, from the boot page on a scratch store
// (some seeded first, as earlier play would leave it): what each page shows for the choices
// made, where its focus goes, and what its keys, pads and clicks do.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/menu_session.h"
#include "platform/ui.h"

namespace pitlane::e2e {
namespace {

using platform::KeyCode;

constexpr int kHub = 0, kTrack = 2, kCar = 3, kPressAnyKey = 6, kChampionship = 11;
const std::string kCarPage = "Canvas_MainMenu/Page_03_Car/";
const std::string kTrackPage = "Canvas_MainMenu/Page_02_Track/";
const std::string kChampionshipPage = "Canvas_MainMenu/Page_11_Championship/";

bool Shown(MenuSession& game, const std::string& path) {
  platform::GameObject* object = game.At(path);
  return object != nullptr && object->activeInHierarchy();
}

// From the hub to the car page of a mode: Solo or Multi, then the mode's row (0 Arcade,
// 1 Time Trial, 2 Championship).
void ToCarPage(MenuSession& game, bool multi, int mode) {
  game.ToHub();
  if (multi) game.Tap(KeyCode::DownArrow);
  game.Tap(KeyCode::Return);
  for (int i = 0; i < mode; ++i) game.Tap(KeyCode::DownArrow);
  game.Tap(KeyCode::Return);
  ASSERT_EQ(game.Page(), kCar);
}

// --- Start of the menu ------------------------------------------------------------------------

// Time Trial runs raced from the command line before the menu ever opened are the player's:
// the menu's first start seeds only the tracks that have no leaderboard yet.
TEST(MenuStart, KeepsTheRunsRacedBeforeTheMenuFirstOpened) {
  MenuSession game;
  game.settings().SetString("Harbour_Oval_Lead", "ME,25000,,25000,");
  game.ToHub();
  EXPECT_EQ(game.settings().GetString("Harbour_Oval_Lead"), "ME,25000,,25000,");
  EXPECT_EQ(game.settings().GetString("Ridge_Run_Lead"),
            "ACE,98000,,98000,BOLT,104500,,104500,CRUZ,111000,,111000,");
}

// --- The car page -------------------------------------------------------------------------------

// The third car is locked until the first championship is won (or a video is watched): its
// badge shows over whichever car a key, pad or arrow button lands on, and Next waits while a
// player's car is locked.
TEST(CarPage, TheLockBadgeFollowsEveryStepAndALockedCarDoesNotGoToTheRace) {
  MenuSession game;
  ToCarPage(game, false, 0);
  EXPECT_EQ(game.TextAt(kCarPage + "Txt_Hint"), "ARROWS OR STICK: ANOTHER CAR     RETURN: NEXT")
      << "a solo page names no player 2 keys";
  EXPECT_FALSE(Shown(game, kCarPage + "ButtonLock"));
  game.Tap(KeyCode::RightArrow);
  game.Tap(KeyCode::RightArrow);  // car 3
  ASSERT_TRUE(Shown(game, kCarPage + "ButtonLock"));
  EXPECT_EQ(game.TextAt(kCarPage + "ButtonLock/Txt_LockHint"), "WIN HARBOUR CUP TO DRIVE IT");
  EXPECT_EQ(game.TextAt(kCarPage + "btn_ValidateArcadeTrial/Txt_Label"), "LOCKED");
  EXPECT_EQ(game.TextAt(kCarPage + "Txt_Hint"), "ARROWS OR STICK: ANOTHER CAR")
      << "Return does nothing while the car is locked, so the hint does not offer it";
  game.Tap(KeyCode::Return);
  EXPECT_EQ(game.Page(), kCar) << "the locked car does not race";
  // A pad's stick step to another car takes the badge away and lets Next go.
  game.Pads({"Pad 1"});
  game.Axis("Joystick1Axis1", -1.0f);
  game.Axis("Joystick1Axis1", 0.0f);
  EXPECT_FALSE(Shown(game, kCarPage + "ButtonLock"));
  EXPECT_EQ(game.TextAt(kCarPage + "btn_ValidateArcadeTrial/Txt_Label"), "NEXT");
  EXPECT_EQ(game.TextAt(kCarPage + "Txt_Hint"), "ARROWS OR STICK: ANOTHER CAR     RETURN: NEXT");
  game.Axis("Joystick1Axis1", 1.0f);
  game.Axis("Joystick1Axis1", 0.0f);
  ASSERT_TRUE(Shown(game, kCarPage + "ButtonLock"));

  // The video button: no video offline, the alert says how the car opens; closing it gives
  // the focus back to Next, where the hint says Return goes.
  game.Click(*game.At(kCarPage + "ButtonLock/Btn_UnlockCar"));
  ASSERT_TRUE(Shown(game, "Canvas_MainMenu/AlertPopup"));
  EXPECT_EQ(game.TextAt("Canvas_MainMenu/AlertPopup/Box/Txt_Message"),
            "No video can be shown now. Win Harbour Cup to drive this car in every race.");
  game.Tap(KeyCode::Return);
  EXPECT_FALSE(Shown(game, "Canvas_MainMenu/AlertPopup"));
  EXPECT_EQ(game.Focused(), "btn_ValidateArcadeTrial");
  game.Tap(KeyCode::LeftArrow);
  game.Tap(KeyCode::Return);
  EXPECT_EQ(game.Page(), kTrack) << "Return after the alert is Next";
}

TEST(CarPage, TheFirstChampionshipWonOpensTheLockedCar) {
  MenuSession game;
  game.settings().SetString("chamionnshipState", "True,True,");
  ToCarPage(game, false, 0);
  game.Tap(KeyCode::RightArrow);
  game.Tap(KeyCode::RightArrow);
  EXPECT_FALSE(Shown(game, kCarPage + "ButtonLock"));
  game.Tap(KeyCode::Return);
  EXPECT_EQ(game.Page(), kTrack);
}

// Two players: player 2's arrows, name and hint with his own keys, and his own badge; Time
// Trial races one car, so even with two players it shows nothing of a player 2.
TEST(CarPage, PlayerTwoIsShownOnlyWhereThereIsAPlayerTwo) {
  {
    MenuSession game;
    ToCarPage(game, true, 0);
    EXPECT_TRUE(Shown(game, kCarPage + "Buttons_Choose_Car"));
    EXPECT_EQ(game.TextAt(kCarPage + "Panel_J2/Txt_Name"), "P2");
    EXPECT_EQ(game.TextAt(kCarPage + "Txt_Hint"),
              "P1: ARROWS OR PAD 1     P2: S / F OR PAD 2     RETURN: NEXT");
    while (game.settings().GetInt("Player_1_CarLastSelection") != 2) game.Tap("F");
    EXPECT_TRUE(Shown(game, kCarPage + "ButtonLock_P2"));
    EXPECT_FALSE(Shown(game, kCarPage + "ButtonLock"));
    EXPECT_EQ(game.TextAt(kCarPage + "Txt_Hint"), "P1: ARROWS OR PAD 1     P2: S / F OR PAD 2");
    game.Tap(KeyCode::Return);
    EXPECT_EQ(game.Page(), kCar);
  }
  MenuSession game;
  ToCarPage(game, true, 1);
  EXPECT_FALSE(Shown(game, kCarPage + "Buttons_Choose_Car"));
  EXPECT_FALSE(Shown(game, "Stands/Stand_J2"));
  EXPECT_FALSE(Shown(game, kCarPage + "Grp_Character_J2/Txt_Character_J2"))
      << "no description over an empty stand";
  EXPECT_EQ(game.TextAt(kCarPage + "Txt_Hint"), "ARROWS OR STICK: ANOTHER CAR     RETURN: NEXT");
}

// --- The track page ----------------------------------------------------------------------------

// The page opened on a track other than the first (the last one chosen) shows that track's
// neighbours beside it from the first look.
TEST(TrackPage, OpensOnTheLastTrackWithItsOwnNeighbours) {
  MenuSession game;
  game.settings().SetInt("LastTableLoaded", 3);
  ToCarPage(game, false, 0);
  game.Tap(KeyCode::Return);
  ASSERT_EQ(game.Page(), kTrack);
  const auto sprite = [&](const std::string& name) {
    const auto* image = game.At(kTrackPage + name)->GetComponent<platform::Image>();
    return image ? image->sprite : std::string();
  };
  EXPECT_EQ(sprite("S_CurrentScene"), "images/tracks/Pinewood_Circuit.png");
  EXPECT_EQ(sprite("S_LastScene"), "images/tracks/Crossover_Eight.png");
  EXPECT_EQ(sprite("S_NextScene"), "images/tracks/Canyon_Twist.png");
}

// Up and Down walk every control in the order it stands on screen, the same way back, with the
// keys or a pad's d-pad; a mode's hidden rows are passed over.
TEST(TrackPage, UpAndDownWalkEveryControlInScreenOrder) {
  struct Move {
    const char* key;
    const char* focus;
  };
  const struct {
    int mode;
    std::vector<Move> moves;
  } kWalks[] = {
      {0,
       {{"UpArrow", "Btn_Difficulty"},
        {"UpArrow", "Btn_Cars"},
        {"UpArrow", "Btn_Laps"},
        {"UpArrow", "Btn_TrackPicker"},
        {"UpArrow", "Btn_TrackPicker"},
        {"DownArrow", "Btn_Laps"},
        {"DownArrow", "Btn_Cars"},
        {"DownArrow", "Btn_Difficulty"},
        {"DownArrow", "Btn_Play"},
        {"DownArrow", "Btn_Back"},
        {"DownArrow", "Btn_Back"},
        // The d-pad: Button11 up, Button12 down.
        {"Joystick1Button11", "Btn_Play"},
        {"Joystick1Button11", "Btn_Difficulty"},
        {"Joystick1Button11", "Btn_Cars"},
        {"Joystick1Button11", "Btn_Laps"},
        {"Joystick1Button12", "Btn_Cars"},
        {"Joystick1Button12", "Btn_Difficulty"}}},
      // Time Trial: no laps, cars or difficulty; the best run's button only with a kept run.
      {1, {{"UpArrow", "Btn_TrackPicker"}, {"DownArrow", "Btn_Play"}, {"DownArrow", "Btn_Back"}}},
  };
  for (const auto& walk : kWalks) {
    SCOPED_TRACE("mode " + std::to_string(walk.mode));
    MenuSession game;
    ToCarPage(game, false, walk.mode);
    game.Pads({"Pad 1"});
    game.Tap(KeyCode::Return);
    ASSERT_EQ(game.Page(), kTrack);
    ASSERT_EQ(game.Focused(), "Btn_Play");
    for (const Move& move : walk.moves) {
      game.Tap(move.key);
      EXPECT_EQ(game.Focused(), move.focus) << "after " << move.key;
    }
  }
}

// On the track picker Left and Right change the track, as the page's hint says, and so does
// Return; on the laps row they step the laps and leave the track alone.
TEST(TrackPage, LeftAndRightOnThePickerChangeTheTrack) {
  MenuSession game;
  ToCarPage(game, false, 0);
  game.Tap(KeyCode::Return);
  ASSERT_EQ(game.Page(), kTrack);
  for (int up = 0; up < 4; ++up) game.Tap(KeyCode::UpArrow);
  ASSERT_EQ(game.Focused(), "Btn_TrackPicker");
  game.Tap(KeyCode::RightArrow);
  EXPECT_EQ(game.TextAt(kTrackPage + "TextTableName"), "RIDGE RUN");
  EXPECT_EQ(game.Focused(), "Btn_TrackPicker");
  // Return takes the next track round, as it takes the next value on the rows; it never
  // starts a race from the name.
  game.Tap(KeyCode::Return);
  EXPECT_EQ(game.Page(), kTrack);
  EXPECT_EQ(game.TextAt(kTrackPage + "TextTableName"), "CROSSOVER EIGHT");
  game.Tap(KeyCode::LeftArrow);
  game.Tap(KeyCode::DownArrow);
  game.Tap(KeyCode::RightArrow);
  EXPECT_EQ(game.TextAt(kTrackPage + "TextTableName"), "RIDGE RUN");
  EXPECT_EQ(game.TextAt(kTrackPage + "Grp_RaceSetUp/Btn_Laps/Txt_Label"), "4 LAPS");
}

// --- The championship page and GET READY -------------------------------------------------------

// Two championships: two full-size cards side by side about the page's middle, the locked one
// naming the cup to win.
TEST(ChampionshipPage, TwoCupsStandFullSizeAboutTheMiddleAndTheLockedOneSaysWhatOpensIt) {
  MenuSession game;
  ToCarPage(game, false, 2);
  game.Tap(KeyCode::Return);
  ASSERT_EQ(game.Page(), kChampionship);
  float middle = 0.0f;
  for (int slot = 0; slot < 2; ++slot) {
    platform::GameObject* card = game.At(kChampionshipPage + "Slot_" + std::to_string(slot));
    ASSERT_TRUE(card->activeInHierarchy());
    EXPECT_FLOAT_EQ(card->transform().localScale().x, 1.0f);
    middle += card->GetComponent<platform::RectTransform>()->rect().center().x / 2.0f;
  }
  EXPECT_FALSE(Shown(game, kChampionshipPage + "Slot_2"));
  EXPECT_NEAR(middle, 640.0f, 1.0f);
  EXPECT_EQ(game.TextAt(kChampionshipPage + "Slot_1/Padlock/Txt_Unlock"),
            "WIN HARBOUR CUP\nTO OPEN IT");
}

// GET READY: Escape is Back (to the cups), any other key or START starts the first race.
TEST(ChampionshipPage, EscapeOnGetReadyGoesBackAndStartStartsTheRace) {
  MenuSession game;
  ToCarPage(game, false, 2);
  game.Tap(KeyCode::Return);
  game.Tap(KeyCode::Return);  // Harbour Cup
  ASSERT_EQ(game.Focused(), "Btn_Yes");
  game.Tap(KeyCode::Return);
  ASSERT_EQ(game.Page(), kPressAnyKey);
  game.Frame(40);
  game.Tap(KeyCode::Escape);
  EXPECT_EQ(game.Page(), kChampionship) << "Escape went back";
  EXPECT_EQ(game.Focused(), "Slot_0");
  game.Frame(30);
  EXPECT_EQ(game.SceneName(), "Menu") << "no race was started";
  // Again: the Return that confirms does not start the race, a click on START does.
  game.Tap(KeyCode::Return);
  game.Tap(KeyCode::Return);
  ASSERT_EQ(game.Page(), kPressAnyKey);
  EXPECT_EQ(game.Focused(), "Btn_Start");
  game.Frame(40);
  EXPECT_EQ(game.Page(), kPressAnyKey);
  game.Click(*game.At("Canvas_MainMenu/Page_06_PressAnyKey/Btn_Start"));
  ASSERT_TRUE(game.RunUntil([&] { return game.SceneName() == "Harbour_Oval"; }, 2.0));
}

// Back from the championship page after a championship race: the car page is the
// championship's, as before the race (two players: player 2's name and arrows), its Next leads
// to the cups again, and the championship left the player's own Arcade difficulty alone.
TEST(ChampionshipPage, BackAfterAChampionshipRaceShowsTheChampionshipsOwnCarPage) {
  MenuSession game;
  game.settings().SetInt("DifficultyChoise", 1);
  ToCarPage(game, true, 2);
  game.Tap(KeyCode::Return);
  game.Tap(KeyCode::Return);
  game.Tap(KeyCode::Return);  // Yes
  game.Frame(40);
  game.Tap(KeyCode::Space);
  ASSERT_TRUE(game.RunUntil([&] { return game.SceneName() == "Harbour_Oval"; }, 2.0));
  ASSERT_TRUE(game.RaceToPage(12));
  game.Frame(200);
  game.Press("Canvas_MainMenu/Page_12_ChampionshipResult/btn_MainMenu");
  ASSERT_TRUE(game.BackInTheMenu());
  game.Frame(2);
  ASSERT_EQ(game.Page(), kChampionship);
  EXPECT_EQ(game.settings().GetInt("DifficultyChoise"), 1) << "Medium stays Medium";

  game.Tap(KeyCode::Escape);
  ASSERT_EQ(game.Page(), kCar);
  EXPECT_EQ(game.Focused(), "btn_ValidateChampionship");
  EXPECT_TRUE(Shown(game, kCarPage + "btn_ValidateChampionship"));
  EXPECT_FALSE(Shown(game, kCarPage + "btn_ValidateArcadeTrial"));
  EXPECT_EQ(game.TextAt(kCarPage + "Panel_J2/Txt_Name"), "P2");
  EXPECT_TRUE(Shown(game, kCarPage + "Buttons_Choose_Car"));
  // Up to Back and down again lands on the championship's Next, which leads to the cups.
  game.Tap(KeyCode::UpArrow);
  game.Tap(KeyCode::DownArrow);
  EXPECT_EQ(game.Focused(), "btn_ValidateChampionship");
  game.Tap(KeyCode::Return);
  EXPECT_EQ(game.Page(), kChampionship);
}

// --- The online lobby ---------------------------------------------------------------------------

// After a click on nothing took the focus, the keyboard gets it back where it was, and Escape
// still leaves the lobby.
TEST(Lobby, TheKeyboardGetsTheFocusBackAfterAClickAndEscapeLeaves) {
  MenuSession game;
  game.ToHub();
  game.Tap(KeyCode::Return);
  for (int i = 0; i < 3; ++i) game.Tap(KeyCode::DownArrow);
  game.Tap(KeyCode::Return, 0);
  ASSERT_TRUE(game.RunUntil([&] { return game.SceneName() == "Zarvo_Lobby"; }, 2.0));
  game.Frame(2);
  const std::string first = game.Focused();
  ASSERT_FALSE(first.empty());
  using Kind = platform::Input::PointerEvent::Kind;
  const auto clickOnNothing = [&] {
    game.Queue([](platform::Input& input) { input.AddPointerEvent({Kind::Down, 0, {20, 20}}); });
    game.Frame();
    game.Queue([](platform::Input& input) { input.AddPointerEvent({Kind::Up, 0, {20, 20}}); });
    game.Frame(2);
    ASSERT_EQ(game.Focused(), "");
  };
  clickOnNothing();
  game.Tap(KeyCode::DownArrow);
  EXPECT_FALSE(game.Focused().empty());
  EXPECT_NE(game.Focused(), first) << "back where it was, then one down";
  clickOnNothing();
  game.Tap(KeyCode::Escape);
  ASSERT_TRUE(game.BackInTheMenu());
  game.Frame(2);
  EXPECT_EQ(game.Page(), kHub);
}

}  // namespace
}  // namespace pitlane::e2e
