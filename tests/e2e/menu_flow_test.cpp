// The game from its boot page through the menu to a race and back, from a fresh store, driven
// by the keys, pads and pointers a player would use.

#include <string>

#include <gtest/gtest.h>

#include "app/time_trial_entry.h"
#include "championship/leaderboard_system.h"
#include "e2e/menu_session.h"
#include "frontend/car_selection.h"
#include "frontend/main_menu.h"
#include "platform/ads.h"
#include "race/game_manager.h"
#include "race/lap_counter.h"
#include "vehicle/car_controller.h"

namespace pitlane::e2e {
namespace {

using platform::KeyCode;

constexpr int kHub = 0, kMode = 1, kTrack = 2, kCar = 3, kLoading = 10, kChampionship = 11;
constexpr int kArcadeResult = 6, kTimeTrialName = 9, kChampionshipResult = 12;

// The car standing on a slot's stand; empty when none.
std::string ShownCar(MenuSession& game, int slot) {
  platform::GameObject* pivot = game.At("Stands/Stand_J" + std::to_string(slot + 1) + "/Pivot");
  const auto* car = pivot ? pivot->GetComponentInChildren<CarController>(true) : nullptr;
  return car ? car->gameObject().name() : std::string();
}

int Choice(MenuSession& game, int slot) {
  return game.settings().GetInt("Player_" + std::to_string(slot) + "_CarLastSelection");
}

TEST(MenuFlow, BootOpensTheHubAfterItsWaitOnAFreshStoreSeededOnce) {
  MenuSession game;
  game.Boot();
  // The splash stays for its wait (0.5 s as authored), then the menu replaces it.
  EXPECT_FALSE(game.RunUntil([&] { return game.SceneName() == "Menu"; }, 0.45));
  ASSERT_TRUE(game.RunUntil([&] { return game.SceneName() == "Menu"; }, 0.2));
  game.Frame(2);
  EXPECT_EQ(game.Page(), kHub);
  EXPECT_EQ(game.Focused(), "Btn_Solo");
  EXPECT_EQ(game.settings().GetInt("WeAreOnTrack"), 0);
  EXPECT_EQ(game.settings().GetInt("LastTableLoaded"), 0);
  EXPECT_EQ(game.settings().GetString("Harbour_Oval_Lead"),
            "ACE,64000,,64000,BOLT,70500,,70500,CRUZ,77000,,77000,");
  EXPECT_EQ(game.settings().GetString("Ridge_Run_Lock"), "Unlocked");
  EXPECT_FALSE(game.settings().HasKey("Pinewood_Circuit_Lock"));
  EXPECT_TRUE(platform::Log::CapturedContains("Start for the first Time"));
  EXPECT_TRUE(platform::Log::CapturedContains("Start On hub Menu"));
}

TEST(MenuFlow, SoloArcadeFromBootToARaceAndBackToTheTrackPage) {
  MenuSession game;
  game.ToHub();
  game.Tap(KeyCode::Return);  // Solo
  EXPECT_EQ(game.Page(), kMode);
  EXPECT_EQ(game.settings().GetInt("HowManyPlayers"), 1);
  EXPECT_EQ(game.Focused(), "Btn_Arcade");
  game.Tap(KeyCode::Return);  // Arcade
  ASSERT_EQ(game.Page(), kCar);
  EXPECT_EQ(game.settings().GetString("Which_GameMode"), "Arcade");
  EXPECT_EQ(game.Focused(), "btn_ValidateArcadeTrial");
  EXPECT_EQ(Choice(game, 0), 0);
  EXPECT_EQ(ShownCar(game, 0), "Car_01");

  // Arrows and a pad stick browse player 1's three cars, one car per push, round the list.
  game.Tap(KeyCode::RightArrow);
  EXPECT_EQ(Choice(game, 0), 1);
  EXPECT_EQ(ShownCar(game, 0), "Car_02");
  game.Pads({"Pad 1"});
  game.Axis("Joystick1Axis1", 1.0f, 20);
  EXPECT_EQ(Choice(game, 0), 2);
  game.Axis("Joystick1Axis1", 0.0f);
  game.Axis("Joystick1Axis1", 1.0f);
  EXPECT_EQ(Choice(game, 0), 0);
  game.Axis("Joystick1Axis1", 0.0f);
  game.Axis("Joystick1Axis1", -1.0f);
  EXPECT_EQ(Choice(game, 0), 2);
  game.Axis("Joystick1Axis1", 0.0f);
  game.Tap(KeyCode::LeftArrow);
  EXPECT_EQ(Choice(game, 0), 1);
  EXPECT_EQ(game.settings().GetString("Player_0_Car"), "Car_02");
  // The browsing never took the focus off the page's button.
  EXPECT_EQ(game.Focused(), "btn_ValidateArcadeTrial");

  game.Tap(KeyCode::Return);  // Next
  ASSERT_EQ(game.Page(), kTrack);
  EXPECT_EQ(game.Focused(), "Btn_Play");
  // Browse: as the page's hint says, Left and Right step through the tracks at once, the
  // focus staying on Play; previous wraps to the last track, next comes back.
  game.Tap(KeyCode::LeftArrow);
  EXPECT_EQ(game.Focused(), "Btn_Play");
  EXPECT_EQ(game.settings().GetInt("LastTableLoaded"), 5);
  EXPECT_EQ(game.TextAt("Canvas_MainMenu/Page_02_Track/TextTableName"), "COASTAL SPEEDWAY");
  EXPECT_TRUE(game.At("Canvas_MainMenu/Page_02_Track/ButtonLock")->activeSelf());
  game.Tap(KeyCode::RightArrow);
  EXPECT_EQ(game.settings().GetInt("LastTableLoaded"), 0);
  EXPECT_FALSE(game.At("Canvas_MainMenu/Page_02_Track/ButtonLock")->activeSelf());
  // The on-screen arrows are for the mouse and touch.
  game.Click(*game.At("Canvas_MainMenu/Page_02_Track/Btn_NextTrack"));
  EXPECT_EQ(game.settings().GetInt("LastTableLoaded"), 1);
  game.Tap(KeyCode::LeftArrow);
  EXPECT_EQ(game.settings().GetInt("LastTableLoaded"), 0);
  ASSERT_EQ(game.Focused(), "Btn_Play");

  // The difficulty starts from absent: the first press stores Easy.
  game.Tap(KeyCode::UpArrow);
  EXPECT_EQ(game.Focused(), "Btn_Difficulty");
  game.Tap(KeyCode::Return);
  EXPECT_EQ(game.settings().GetInt("DifficultyChoise"), 0);
  EXPECT_EQ(game.TextAt("Canvas_MainMenu/Page_02_Track/Grp_Difficulty/Btn_Difficulty/Txt_Label"),
            "Easy");
  game.Tap(KeyCode::Return);
  EXPECT_EQ(game.settings().GetInt("DifficultyChoise"), 1);
  game.Tap(KeyCode::DownArrow);

  // Play: the loading page with its progress, then the track. Presses during the load start
  // nothing more.
  game.Tap(KeyCode::Return, 0);
  EXPECT_EQ(game.Page(), kLoading);
  const std::string loading = game.TextAt("Canvas_MainMenu/Page_10_Loading/Txt_Loading");
  EXPECT_EQ(loading.rfind("Loading ", 0), 0u) << loading;
  EXPECT_EQ(loading.back(), '%');
  game.Tap(KeyCode::Return, 0);
  ASSERT_TRUE(game.RunUntil([&] { return game.SceneName() == "Harbour_Oval"; }, 2.0));
  EXPECT_EQ(game.flow.racesStarted(), 1);

  // The race, with the computer at the wheel of player 1's car; then the result page.
  ASSERT_TRUE(game.RaceToPage(kArcadeResult));
  EXPECT_EQ(Game_Manager::instance->list_Cars[0]->gameObject().name(), "Car_02");
  game.Frame(30);
  game.Tap(KeyCode::LeftArrow);
  EXPECT_EQ(game.Focused(), "btn_MainMenu");
  game.Tap(KeyCode::Return);
  ASSERT_TRUE(game.BackInTheMenu());
  game.Frame(2);
  EXPECT_EQ(game.Page(), kTrack);
  EXPECT_EQ(game.Focused(), "Btn_Play");
  EXPECT_EQ(game.settings().GetInt("WeAreOnTrack"), 0);
  EXPECT_TRUE(game.At("Canvas_MainMenu/Page_02_Track/Grp_Difficulty")->activeSelf());
  EXPECT_FALSE(game.At("Canvas_MainMenu/Page_02_Track/Leaderboard")->activeSelf());
  // Back goes one step back: the car page, with the chosen car on its stand again.
  game.Tap(KeyCode::DownArrow);
  game.Tap(KeyCode::Return);
  EXPECT_EQ(game.Page(), kCar);
  EXPECT_EQ(ShownCar(game, 0), "Car_02");
}

// The track page's laps and field size: stepped with the arrows and Return, stored, and raced
// by the Arcade race that Play starts.
TEST(MenuFlow, TheTrackPagesLapsAndCarsSetUpTheArcadeRace) {
  MenuSession game;
  game.ToHub();
  game.Tap(KeyCode::Return);  // Solo
  game.Tap(KeyCode::Return);  // Arcade
  game.Tap(KeyCode::Return);  // Next
  ASSERT_EQ(game.Page(), kTrack);
  const std::string row = "Canvas_MainMenu/Page_02_Track/Grp_RaceSetUp/";
  ASSERT_TRUE(game.At(row.substr(0, row.size() - 1))->activeInHierarchy());
  EXPECT_EQ(game.TextAt(row + "Btn_Laps/Txt_Label"), "3 LAPS") << "the tracks' own";
  EXPECT_EQ(game.TextAt(row + "Btn_Cars/Txt_Label"), "4 CARS");
  game.Tap(KeyCode::UpArrow);  // the difficulty
  game.Tap(KeyCode::UpArrow);  // the cars
  game.Tap(KeyCode::UpArrow);
  ASSERT_EQ(game.Focused(), "Btn_Laps");
  game.Tap(KeyCode::LeftArrow);
  game.Tap(KeyCode::LeftArrow);
  game.Tap(KeyCode::LeftArrow);
  EXPECT_EQ(game.TextAt(row + "Btn_Laps/Txt_Label"), "1 LAP") << "no fewer than one";
  game.Tap(KeyCode::RightArrow);
  EXPECT_EQ(game.settings().GetInt("RaceLaps"), 2);
  EXPECT_EQ(game.settings().GetInt("LastTableLoaded"), 0) << "the arrows left the track alone";
  game.Tap(KeyCode::DownArrow);
  ASSERT_EQ(game.Focused(), "Btn_Cars");
  for (int press = 0; press < 5; ++press) game.Tap(KeyCode::Return);  // 5, 6, 7, 8, then round
  EXPECT_EQ(game.TextAt(row + "Btn_Cars/Txt_Label"), "2 CARS");
  game.Tap(KeyCode::RightArrow);
  EXPECT_EQ(game.settings().GetInt("RaceCars"), 3);

  game.Press("Canvas_MainMenu/Page_02_Track/Btn_Play");
  ASSERT_TRUE(game.RunUntil(
      [&] {
        return game.SceneName() == "Harbour_Oval" && Game_Manager::instance &&
               Game_Manager::instance->b_initDone;
      },
      10.0));
  const Game_Manager& race = *Game_Manager::instance;
  EXPECT_EQ(race.list_Cars.size(), 3u);
  ASSERT_TRUE(race.lapcounter);
  EXPECT_EQ(race.lapcounter->lapNumber, 2);
}

TEST(MenuFlow, MultiArcadeTakesBothPlayersCarChoicesIntoTheRace) {
  MenuSession game;
  game.ToHub();
  game.Tap(KeyCode::DownArrow);
  EXPECT_EQ(game.Focused(), "Btn_Multi");
  game.Tap(KeyCode::Return);
  EXPECT_EQ(game.settings().GetInt("HowManyPlayers"), 2);
  game.Tap(KeyCode::Return);  // Arcade
  ASSERT_EQ(game.Page(), kCar);
  EXPECT_EQ(game.TextAt("Canvas_MainMenu/Page_03_Car/Panel_J2/Txt_Name"), "P2");
  EXPECT_TRUE(game.At("Canvas_MainMenu/Page_03_Car/Buttons_Choose_Car")->activeSelf());
  const int start = Choice(game, 1);
  // Player 2 browses with S / F and with the second pad; the first pad only moves player 1.
  game.Tap("F");
  EXPECT_EQ(Choice(game, 1), (start + 1) % 3);
  game.Pads({"Pad 1", "Pad 2", "Pad 3"});
  game.Axis("Joystick2Axis1", -1.0f);
  game.Axis("Joystick2Axis1", 0.0f);
  EXPECT_EQ(Choice(game, 1), start);
  game.Axis("Joystick3Axis1", 1.0f);
  game.Axis("Joystick3Axis1", 0.0f);
  EXPECT_EQ(Choice(game, 1), start);
  EXPECT_EQ(Choice(game, 0), 0);
  game.Tap("S");
  const int second = (start + 2) % 3;
  EXPECT_EQ(Choice(game, 1), second);
  // A click on player 2's arrow.
  game.Click(*game.At("Canvas_MainMenu/Page_03_Car/Buttons_Choose_Car/Btn_P2_Next"));
  EXPECT_EQ(Choice(game, 1), start);
  game.Tap(KeyCode::Return);
  ASSERT_EQ(game.Page(), kTrack);
  game.Tap(KeyCode::Return);
  ASSERT_TRUE(game.RunUntil([&] { return game.SceneName() == "Harbour_Oval"; }, 2.0));
  ASSERT_TRUE(game.RaceToPage(kArcadeResult));
  const char* names[] = {"Car_01", "Car_02", "Car_03"};
  EXPECT_EQ(Game_Manager::instance->list_Cars[1]->gameObject().name(), names[start]);
  game.Press("Canvas_MainMenu/Page_06_ArcadeResult/btn_MainMenu");
  ASSERT_TRUE(game.BackInTheMenu());
  game.Frame(2);
  EXPECT_EQ(game.Page(), kTrack);
  EXPECT_EQ(game.Focused(), "Btn_Play");
}

TEST(MenuFlow, ChampionshipStartsFromItsPageAndReturnsToIt) {
  MenuSession game;
  game.ToHub();
  game.Tap(KeyCode::Return);  // Solo
  game.Tap(KeyCode::DownArrow);
  game.Tap(KeyCode::DownArrow);
  EXPECT_EQ(game.Focused(), "Btn_Championship");
  game.Tap(KeyCode::Return);
  ASSERT_EQ(game.Page(), kCar);
  EXPECT_EQ(game.Focused(), "btn_ValidateChampionship");
  EXPECT_FALSE(game.At("Canvas_MainMenu/Page_03_Car/btn_ValidateArcadeTrial")->activeSelf());
  game.Tap(KeyCode::Return);
  ASSERT_EQ(game.Page(), kChampionship);
  EXPECT_EQ(game.Focused(), "Slot_0");
  EXPECT_EQ(game.TextAt("Canvas_MainMenu/Page_11_Championship/Slot_0/Band/Txt_Name"),
            "Harbour Cup");
  EXPECT_TRUE(game.At("Canvas_MainMenu/Page_11_Championship/Slot_1/Padlock")->activeSelf());
  // The locked cup cannot be chosen; the open one asks to confirm.
  game.Tap(KeyCode::RightArrow);
  game.Tap(KeyCode::Return);
  EXPECT_FALSE(game.At("Canvas_MainMenu/Page_11_Championship/Grp_YesNo_Start")->activeSelf());
  game.Tap(KeyCode::LeftArrow);
  game.Tap(KeyCode::Return);
  EXPECT_EQ(game.Focused(), "Btn_Yes");
  game.Tap(KeyCode::Return);
  EXPECT_EQ(game.Page(), 6);
  // Keys count only after half a second; then one load starts, however many keys.
  game.Tap(KeyCode::Space);
  EXPECT_EQ(game.Page(), 6);
  game.Frame(40);
  game.Queue([](platform::Input& input) {
    input.SetKey(KeyCode::Space, true);
    input.SetKey(KeyCode::Return, true);
    input.SetKey(platform::KeyCode::Joystick1Button16, true);
  });
  game.Frame();
  EXPECT_EQ(game.Page(), kLoading);
  game.Queue([](platform::Input& input) { input.ResetAll(); });
  ASSERT_TRUE(game.RunUntil([&] { return game.SceneName() == "Harbour_Oval"; }, 2.0));
  ASSERT_TRUE(game.RaceToPage(kChampionshipResult));
  game.Frame(200);
  game.Press("Canvas_MainMenu/Page_12_ChampionshipResult/btn_MainMenu");
  ASSERT_TRUE(game.BackInTheMenu());
  game.Frame(2);
  EXPECT_EQ(game.Page(), kChampionship);
  EXPECT_EQ(game.flow.racesStarted(), 1);
}

TEST(MenuFlow, TimeTrialShowsTheLeaderboardAndTheNameEnteredAfterTheRun) {
  MenuSession game;
  // The track's own laps: a shortened run would not go on the board.
  game.flow.laps.reset();
  game.ToHub();
  game.Tap(KeyCode::Return);  // Solo
  game.Tap(KeyCode::DownArrow);
  game.Tap(KeyCode::Return);  // Time Trial
  ASSERT_EQ(game.Page(), kCar);
  EXPECT_FALSE(game.At("Stands/Stand_J2")->activeSelf());
  game.Tap(KeyCode::Return);
  ASSERT_EQ(game.Page(), kTrack);
  const std::string board = "Canvas_MainMenu/Page_02_Track/Leaderboard/";
  EXPECT_TRUE(game.At("Canvas_MainMenu/Page_02_Track/Leaderboard")->activeSelf());
  EXPECT_FALSE(game.At("Canvas_MainMenu/Page_02_Track/Grp_Difficulty")->activeSelf());
  EXPECT_NE(game.TextAt(board + "txt_OnLeaderboard_Name").find("ACE"), std::string::npos);
  game.Tap(KeyCode::Return);
  ASSERT_TRUE(game.RunUntil([&] { return game.SceneName() == "Harbour_Oval"; }, 2.0));
  ASSERT_TRUE(game.RaceToPage(kTimeTrialName));
  game.Frame(10);
  auto* entry = game.At("LeaderboardSystem")
                    ? game.At("LeaderboardSystem")->GetComponent<LeaderboardSystem>()
                    : Game_Manager::instance->leaderboard.get();
  ASSERT_NE(entry, nullptr);
  ASSERT_TRUE(app::SpellOnWheel(*entry, "ZED"));
  game.Press("Canvas_MainMenu/Page_09_TimeTrialName/btn_ValidateLetter");
  game.Press("Canvas_MainMenu/Page_09_TimeTrialName/AfterEntry/btn_MainMenu");
  ASSERT_TRUE(game.BackInTheMenu());
  game.Frame(2);
  EXPECT_EQ(game.Page(), kTrack);
  EXPECT_TRUE(game.At("Canvas_MainMenu/Page_02_Track/Leaderboard")->activeSelf());
  EXPECT_TRUE(game.At("Canvas_MainMenu/Page_02_Track/Leaderboard_Shadow")->activeSelf());
  EXPECT_FALSE(game.At("Canvas_MainMenu/Page_02_Track/Grp_Difficulty")->activeSelf());
  EXPECT_NE(game.TextAt(board + "txt_OnLeaderboard_Name").find("ZED"), std::string::npos)
      << game.TextAt(board + "txt_OnLeaderboard_Name");
}

TEST(MenuFlow, ALockedTrackShowsTheAlertOfflineAndOpensWithAWatchedVideo) {
  MenuSession game;
  game.ToHub();
  game.Tap(KeyCode::Return);
  game.Tap(KeyCode::Return);
  game.Tap(KeyCode::Return);
  ASSERT_EQ(game.Page(), kTrack);
  game.Tap(KeyCode::LeftArrow);  // the last track, locked
  ASSERT_EQ(game.Focused(), "Btn_Play");
  // The page says how the track opens, and Play shows it is locked.
  EXPECT_EQ(game.TextAt("Canvas_MainMenu/Page_02_Track/ButtonLock/Txt_LockHint"),
            "WIN HARBOUR CUP\nTO OPEN IT");
  EXPECT_EQ(game.TextAt("Canvas_MainMenu/Page_02_Track/Btn_Play/Txt_Label"), "LOCKED");
  game.Tap(KeyCode::Return);
  platform::GameObject* alert = game.At("Canvas_MainMenu/AlertPopup");
  ASSERT_TRUE(alert->activeSelf());
  // An offline game has no video to offer: the alert says how the track opens instead.
  EXPECT_EQ(game.TextAt("Canvas_MainMenu/AlertPopup/Box/Txt_Message"),
            "This track is locked. Win Harbour Cup to open it.");
  EXPECT_EQ(game.Focused(), "Btn_AlertOk");
  EXPECT_EQ(game.SceneName(), "Menu");
  game.Tap(KeyCode::Return);
  EXPECT_FALSE(alert->activeSelf());
  EXPECT_EQ(game.Focused(), "Btn_Play");
  EXPECT_NE(game.settings().GetString("Coastal_Speedway_Lock"), "Unlocked");

  auto ads = std::make_unique<platform::FakeAds>();
  ads->SetRewardedVideoReady(true);
  platform::FakeAds* watched = ads.get();
  game.engine->SetAds(std::move(ads));
  game.Tap(KeyCode::Return);
  EXPECT_EQ(watched->rewardedVideosShown(), 1);
  EXPECT_EQ(game.settings().GetString("Coastal_Speedway_Lock"), "Unlocked");
  EXPECT_FALSE(game.At("Canvas_MainMenu/Page_02_Track/ButtonLock")->activeSelf());
  EXPECT_EQ(game.TextAt("Canvas_MainMenu/Page_02_Track/Btn_Play/Txt_Label"), "PLAY");
  game.Tap(KeyCode::Return, 0);
  EXPECT_EQ(game.Page(), kLoading);
  ASSERT_TRUE(game.RunUntil([&] { return game.SceneName() == "Coastal_Speedway"; }, 2.0));
}

TEST(MenuFlow, TheOnlineButtonOpensTheOnlinePageWhoseBackGoesToTheHub) {
  MenuSession game;
  game.ToHub();
  game.Tap(KeyCode::Return);  // Solo
  for (int i = 0; i < 3; ++i) game.Tap(KeyCode::DownArrow);
  ASSERT_EQ(game.Focused(), "Btn_Online");
  game.Tap(KeyCode::Return, 0);
  EXPECT_EQ(game.Page(), kLoading);
  ASSERT_TRUE(game.RunUntil([&] { return game.SceneName() == "Zarvo_Lobby"; }, 2.0));
  game.Frame(2);
  EXPECT_NE(game.TextAt("Canvas_MainMenu/Page_00_Online/Txt_Message").find("eight players"),
            std::string::npos);
  EXPECT_EQ(game.Focused(), "Btn_Host");
  game.Tap(KeyCode::DownArrow);
  game.Tap(KeyCode::DownArrow);
  EXPECT_EQ(game.Focused(), "Btn_BackToMenu");
  game.Tap(KeyCode::Return);
  ASSERT_TRUE(game.BackInTheMenu());
  game.Frame(2);
  EXPECT_EQ(game.Page(), kHub);
  EXPECT_EQ(game.Focused(), "Btn_Solo");
}

TEST(MenuFlow, EscapeAndAPadsBackGoOneStepBack) {
  MenuSession game;
  game.ToHub();
  game.Pads({"Pad 1"});
  game.Tap(KeyCode::Return);  // Solo
  game.Tap(KeyCode::Return);  // Arcade
  game.Tap(KeyCode::Return);  // Next
  ASSERT_EQ(game.Page(), kTrack);
  const struct {
    KeyCode key;
    int page;
  } steps[] = {{KeyCode::Escape, kCar},
               {KeyCode::Joystick1Button17, kMode},
               {KeyCode::Escape, kHub},
               {KeyCode::Escape, kHub}};
  for (const auto& step : steps) {
    game.Tap(step.key);
    EXPECT_EQ(game.Page(), step.page) << platform::KeyName(step.key);
    EXPECT_FALSE(game.Focused().empty());
  }
}

TEST(MenuFlow, EveryDeviceAtOnceDuringALoadStartsOneLoadAndKeepsTheFocus) {
  MenuSession game;
  game.ToHub();
  game.Pads({"Pad 1", "Pad 2"});
  // A touch on Solo, then the keyboard and both pads' A together on Arcade.
  const auto* solo =
      game.At("Canvas_MainMenu/Page_00_Hub/Btn_Solo")->GetComponent<platform::RectTransform>();
  const platform::Vec2 at = solo->rect().center();
  using Kind = platform::Input::PointerEvent::Kind;
  game.Queue([at](platform::Input& input) { input.AddPointerEvent({Kind::Down, 1, at}); });
  game.Frame();
  game.Queue([at](platform::Input& input) { input.AddPointerEvent({Kind::Up, 1, at}); });
  game.Frame(3);
  ASSERT_EQ(game.Page(), kMode);
  EXPECT_EQ(game.Focused(), "Btn_Arcade") << "the page's first control, for the keys and pads";
  const auto everything = [&game](bool down) {
    game.Queue([down](platform::Input& input) {
      input.SetKey(KeyCode::Return, down);
      input.SetKey(KeyCode::Joystick1Button16, down);
      input.SetKey(KeyCode::Joystick2Button16, down);
    });
    game.Frame();
  };
  everything(true);
  everything(false);
  game.Frame(2);
  ASSERT_EQ(game.Page(), kCar) << "one press went through, not three";
  EXPECT_EQ(game.Focused(), "btn_ValidateArcadeTrial");
  everything(true);
  everything(false);
  game.Frame(2);
  ASSERT_EQ(game.Page(), kTrack);
  EXPECT_EQ(game.Focused(), "Btn_Play");
  // Play with everything, then everything again while the track loads.
  platform::Log::ClearCaptured();
  everything(true);
  EXPECT_EQ(game.Page(), kLoading);
  everything(false);
  everything(true);
  everything(false);
  ASSERT_TRUE(game.RunUntil([&] { return game.SceneName() == "Harbour_Oval"; }, 2.0));
  game.Frame(5);
  EXPECT_EQ(game.flow.racesStarted(), 1);
  EXPECT_EQ(game.SceneName(), "Harbour_Oval");
}

}  // namespace
}  // namespace pitlane::e2e
