/*
 * Checks the results table from the first finished car to the unlocking of the next championship.
 * ResultWorld builds the table's page asleep inside a race scene, opens the scene, then switches
 * the lap counter off, so that finishes and places are written straight into its arrays. The table
 * reads those arrays each frame once ShowTable() has woken it, and adds rows in finishing order.
 * In a Championship the next-page call turns places into points, hands them to the manager and
 * shows the standings. Tests of the later stages call those steps directly with standings of their
 * own.
 */
#include "race/time_result.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "championship/championship_m.h"
#include "data/championship_inventory.h"
#include "frontend/obj_stamp.h"
#include "frontend/update_sprite_scale.h"
#include "platform/settings/settings.h"
#include "race/race_world.h"

namespace pitlane {
namespace {

using platform::GameObject;
using race_testing::RaceWorld;

// A race scene with a results table and, for Championship races, a championship manager
// with three championships of three tracks (the first two unlocked on a first start).
class ResultWorld {
 public:
  // Order matters here: the stored choices, the championships and the table all have to exist
  // before Open() wakes the scene. The manager is made for Championship races only, so `manager`
  // stays null in Arcade.
  explicit ResultWorld(const std::string& mode, int players = 1) {
    world.Choose(mode, players);
    if (mode == "Championship") {
      championships.listOfChampionship.resize(3);
      for (int c = 0; c < 3; ++c) {
        _Championship& championship = championships.listOfChampionship[static_cast<std::size_t>(c)];
        championship.championshipName = "Cup " + std::to_string(c + 1);
        for (int t = 0; t < 3; ++t) {
          // Names carry championship then track, both from 0: Track_12 is the third track of the
          // second championship. The unlock test looks for these names in the settings.
          const std::string track = "Track_" + std::to_string(c) + std::to_string(t);
          championship.scenesName.push_back(track);
          championship.TracksName.push_back("Track " + std::to_string(t + 1));
          championship.scenesSprite.push_back("images/" + track + ".png");
          championship.AI_Difficulty.push_back(t);
        }
        // Only the first championship carries the flag, which leaves the second one for the tests
        // to win.
        championship.UnlockChampionship = c == 0;
      }
      manager = world.scene->CreateObject("championshipManager")->AddComponent<championshipM>();
      manager->champInventory = &championships;
    }
    BuildTable();
    world.Open();
    world.Step(3);
    // The test decides who finished where; the referee's own ranking stays out of it.
    world.lapCounter->enabled = false;
  }

  // Car slot `slot` crossed the line in position `position` at race time `seconds`.
  void Finish(int slot, int position, float seconds) {
    // Writes all three values the table reads for a slot. Nothing is listed until the next Step(),
    // and then only if the position is the one the table is waiting for.
    const auto k = static_cast<std::size_t>(slot);
    world.lapCounter->raceFinished[k] = true;
    world.lapCounter->carPosition[k] = position;
    world.lapCounter->carTime[k] = seconds;
  }
  // Gives a car a place while leaving it unfinished, as for a car still racing when the player
  // moves on. Position 0 stands for no place.
  void Place(int slot, int position) {
    world.lapCounter->carPosition[static_cast<std::size_t>(slot)] = position;
  }

  // The table's page is shown: the table starts and lists from now on.
  void ShowTable() {
    // The page was built inactive, so the table's start happens in this step. Cars finished before
    // this call are not listed until it.
    page->SetActive(true);
    world.Step();
  }

  // Child `column` of the table's row `row` (0 position, 1 name, 2 time, 3 points).
  std::string Cell(std::size_t row, std::size_t column) const {
    // Rows are indexed in listing order, not by car slot. at() throws for a row that is not there
    // yet, so tests assert the row count first.
    GameObject* object = table->listScore.at(row).get();
    return object->transform().GetChild(column)->GetComponent<platform::Text>()->text;
  }
  bool TimeShown(std::size_t row) const {
    // Reads the time cell's own active flag, since the standings hide the cell instead of emptying
    // it.
    return table->listScore.at(row)->transform().GetChild(2)->activeSelf();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (std::size_t row = 0; row < table->listScore.size(); ++row) names.push_back(Cell(row, 1));
    return names;
  }

  RaceWorld world;
  // The manager holds a pointer to this inventory, so a test can still change it after the scene
  // is open.
  championshipInventory championships;
  championshipM* manager = nullptr;
  GameObject* page = nullptr;
  TimeResult* table = nullptr;
  platform::Text* title = nullptr;
  GameObject* timeHeading = nullptr;
  GameObject* medal = nullptr;
  GameObject* nextPage = nullptr;
  GameObject* nextTrack = nullptr;
  GameObject* restart = nullptr;
  platform::Button* mainMenu = nullptr;
  UpdateSpriteScale* preview = nullptr;

 private:
  GameObject* Add(const std::string& name, GameObject* parent, bool active = true) {
    GameObject* object = world.scene->CreateObject(name, parent);
    object->SetActive(active);
    return object;
  }
  platform::Button* AddButton(const std::string& name, bool active) {
    return Add(name, page, active)->AddComponent<platform::Button>();
  }

  void BuildTable() {
    // Left inactive so that the table does not start with the scene; ShowTable() wakes it.
    page = Add("ResultPage", nullptr, false);
    GameObject* holder = Add("Result_Championship", page);
    table = holder->AddComponent<TimeResult>();
    GameObject* content = Add("ScoreContent", holder);
    content->AddComponent<platform::RectTransform>();
    // The row is a template and stays inactive itself; the rows that count are those in listScore.
    GameObject* row = Add("ScoreRow", holder, false);
    row->AddComponent<platform::RectTransform>();
    // The order of these children is the column order that Cell() and TimeShown() rely on, so a
    // new cell belongs at the end.
    for (const char* cell : {"Position", "Name", "Time", "Points"})
      Add(cell, row)->AddComponent<platform::Text>();
    table->objScoreContent = content;
    table->objScore = row;

    title = Add("Title", page)->AddComponent<platform::Text>();
    timeHeading = Add("TimeHeading", page);
    medal = Add("Medal", page, false);
    table->txt_ScreenTitle = title;
    table->objTxt_Time = timeHeading;
    table->grp_Medal = medal;
    platform::Button* next = AddButton("btn_NextPage", true);
    // The next-track and restart buttons begin hidden, so a test that finds one active knows that
    // the table chose it.
    platform::Button* track = AddButton("btn_NextTrack", false);
    platform::Button* again = AddButton("btn_RestartChampionship", false);
    mainMenu = AddButton("btn_MainMenu", true);
    nextPage = &next->gameObject();
    nextTrack = &track->gameObject();
    restart = &again->gameObject();
    table->objNextPage = nextPage;
    table->objNextTrack = nextTrack;
    table->objRestartChampionship = restart;
    table->btn_NextPage = next;
    table->btn_NextTrack = track;
    table->btn_RestartChampionship = again;
    table->btn_MainMenu = mainMenu;

    GameObject* picture = Add("Preview", page);
    preview = picture->AddComponent<UpdateSpriteScale>();
    preview->trackSprite = Add("Sprite", picture)->AddComponent<platform::Image>();
    preview->trackName = Add("Name", picture)->AddComponent<platform::Text>();
    preview->trackPositionInList = Add("Number", picture)->AddComponent<platform::Text>();
    table->updateSpriteScale = preview;
  }
};

TEST(TimeResult, RowsAppearInFinishingOrderWithTheRaceClock) {
  // The table waits for one position at a time, starting at 1, and passes over the slots once a
  // frame. With slot 2 first and slot 0 second, the pass lists slot 2 and then needs position 2,
  // but slot 0 is already behind it and has to wait for the next frame.
  ResultWorld arcade("Arcade");
  arcade.ShowTable();
  // The player finishes second, but has to wait for the winner's row.
  arcade.Finish(0, 2, 83.5f);
  arcade.world.Step();
  EXPECT_TRUE(arcade.table->listScore.empty());

  // Rows are added in slot order within a frame: the winner's row this frame, the player's
  // (a lower slot) in the next.
  arcade.Finish(2, 1, 81.25f);
  arcade.world.Step();
  EXPECT_EQ(arcade.table->listScore.size(), 1u);
  arcade.world.Step();
  ASSERT_EQ(arcade.table->listScore.size(), 2u);
  EXPECT_EQ(arcade.table->listScore[0]->name(), "1");
  EXPECT_EQ(arcade.Cell(0, 0), "1");
  EXPECT_EQ(arcade.Cell(0, 1), "AI  3");
  EXPECT_EQ(arcade.Cell(0, 2), "1:21:250");
  EXPECT_EQ(arcade.Cell(1, 0), "2");
  EXPECT_EQ(arcade.Cell(1, 1), "You");
  EXPECT_EQ(arcade.Cell(1, 2), "1:23:500");
  // Points belong to the Championship.
  EXPECT_EQ(arcade.Cell(0, 3), "");

  arcade.Finish(3, 4, 95.0f);
  arcade.world.Step();
  // Slot 3 holds position 4 while the table still waits for position 3, so no row is added.
  EXPECT_EQ(arcade.table->listScore.size(), 2u);
  // Third and fourth come in slot order: both rows in one frame.
  arcade.Finish(1, 3, 90.007f);
  arcade.world.Step();
  ASSERT_EQ(arcade.table->listScore.size(), 4u);
  EXPECT_EQ(arcade.Names(), (std::vector<std::string>{"AI  3", "You", "AI  2", "AI  4"}));
  EXPECT_EQ(arcade.Cell(2, 2), "1:30:007");
  EXPECT_EQ(arcade.table->listCarPosition, (std::vector<int>{2, 0, 1, 3}));
  // One entry per row, leader first: 4 points for first down to 1 for fourth. The points are
  // worked out in Arcade too, although the cell stays empty there.
  EXPECT_EQ(arcade.table->listPoints, (std::vector<int>{4, 3, 2, 1}));
  // The rows' parent is sized for every slot.
  EXPECT_EQ(arcade.table->objScoreContent->GetComponent<platform::RectTransform>()->sizeDelta,
            platform::Vec2(0.0f, 160.0f));
  // Four rows have moved the counter from 1 to 5, one past the last position.
  EXPECT_EQ(arcade.table->PositionCounter, 5);
}

TEST(TimeResult, AFinishedCarWithNoPlaceOrAfterAGapIsNeverListed) {
  ResultWorld arcade("Arcade");
  arcade.ShowTable();
  // Position 0 can never equal a counter that starts at 1, and position 2 waits for a winner who
  // does not come. A full second of frames shows that neither slips in late.
  arcade.Finish(0, 0, 50.0f);
  arcade.Finish(1, 2, 51.0f);
  arcade.world.Seconds(1.0f);
  EXPECT_TRUE(arcade.table->listScore.empty());
}

TEST(TimeResult, NamesFollowTheDriverAndTheAuthoredLabels) {
  ResultWorld arcade("Arcade", 2);
  arcade.ShowTable();
  TimeResult& table = *arcade.table;
  // Two players are told apart; "You" would name both.
  EXPECT_EQ(table.RaceResultName(0), "P1");
  EXPECT_EQ(table.RaceResultName(1), "P2");
  EXPECT_EQ(table.RaceResultName(3), "AI  4");
  // Player 2's car driven by the computer for him (the autopilot) is still player 2's.
  arcade.world.Car(1)->b_AutoAcceleration = true;
  EXPECT_EQ(table.RaceResultName(1), "P2");
  // With this set the row shows the name of the car's object in place of the driver label.
  table.useCarName = true;
  EXPECT_EQ(table.RaceResultName(2), arcade.world.Car(2)->gameObject().name());

  table.useCarName = false;
  // Names given for the slots (online, the players' own) come first; an empty one keeps the
  // label.
  table.driverNames = {"Ana", "", "Bob"};
  EXPECT_EQ(table.RaceResultName(0), "Ana");
  EXPECT_EQ(table.RaceResultName(1), "P2");
  EXPECT_EQ(table.RaceResultName(2), "Bob");
  EXPECT_EQ(table.RaceResultName(3), "AI  4");
  table.driverNames.clear();
  // The standings name them the same way.
  EXPECT_EQ(table.StandingsName(0), "P1");
  EXPECT_EQ(table.StandingsName(1), "P2");
  EXPECT_EQ(table.StandingsName(2), "AI  3");
  // Alone the player is "You", and the second car a computer's.
  arcade.world.engine.settings().SetInt("HowManyPlayers", 1);
  EXPECT_EQ(table.RaceResultName(0), "You");
  EXPECT_EQ(table.RaceResultName(1), "AI  2");
  EXPECT_EQ(table.StandingsName(0), "You");
  EXPECT_EQ(table.StandingsName(1), "AI  2");
}

TEST(TimeResult, TheRaceClockFormatLeavesOutMinutesUntilThereAreAny) {
  // Seconds are padded to two digits and milliseconds to three, while minutes are not padded. So
  // 5.25 gives 05:250, and 83.5 is one minute and 23.5 seconds, 1:23:500.
  const std::pair<float, const char*> cases[] = {
      {0.5f, "00:500"}, {5.25f, "05:250"}, {83.5f, "1:23:500"}, {600.0f, "10:00:000"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(TimeResult::F_Timer(seconds), text);
}

TEST(TimeResult, EngineSoundsFadeToAMurmurAndTheOthersToSilence) {
  ResultWorld arcade("Arcade");
  // The engine's own fade-in at the start is over long before a result.
  arcade.world.Seconds(6.0f);
  CarController& car = *arcade.world.Car(0);
  // All three begin at full volume, so the differences after three seconds come from the fade
  // rates alone.
  car.audio_->volume = 1.0f;
  car.objSkid_Sound->volume = 1.0f;
  car.obj_CarImpact_Sound->volume = 1.0f;
  arcade.ShowTable();
  arcade.world.Seconds(3.0f);
  // 0.1 a second for the engine, 1 a second for the rest.
  EXPECT_NEAR(car.audio_->volume, 0.7f, 0.01f);
  EXPECT_EQ(car.objSkid_Sound->volume, 0.0f);
  EXPECT_EQ(car.obj_CarImpact_Sound->volume, 0.0f);
  arcade.world.Seconds(10.0f);
  // Ten more seconds would carry 0.7 below zero, so this shows that the engine's fade stops at
  // 0.1.
  EXPECT_FLOAT_EQ(car.audio_->volume, 0.1f);
}

TEST(TimeResult, AChampionshipWinGivesFourPointsAndTheStandingsOfferTheNextTrack) {
  ResultWorld series("Championship");
  series.ShowTable();
  series.Finish(0, 1, 40.0f);
  series.world.Step();
  ASSERT_EQ(series.table->listScore.size(), 1u);
  EXPECT_EQ(series.Cell(0, 3), "+4");

  // The next-page control lists the cars still racing, in their race order.
  series.Place(1, 4);
  series.Place(2, 2);
  series.Place(3, 3);
  series.table->Zarvo_NextTrackOrRestartChampionship();

  EXPECT_EQ(series.title->text, "Global Result");
  EXPECT_FALSE(series.nextPage->activeSelf());
  EXPECT_TRUE(series.nextTrack->activeSelf());
  EXPECT_FALSE(series.restart->activeSelf());
  EXPECT_FALSE(series.timeHeading->activeSelf());
  EXPECT_EQ(series.manager->currentTrackInTheList, 1);
  // Indexed by car slot, not by rank: slot 1 in fourth place gets 1 point, slot 2 in second gets 3
  // and slot 3 in third gets 2.
  EXPECT_EQ(series.manager->listScore, (std::vector<int>{4, 1, 3, 2}));
  EXPECT_EQ(series.world.focus->currentSelectedGameObject(), series.nextTrack);
  EXPECT_EQ(series.mainMenu->navigation().selectOnRight.get(), series.table->btn_NextTrack.get());
  // Standings: totals, leader first, no times.
  ASSERT_EQ(series.table->listScore.size(), 4u);
  EXPECT_EQ(series.Names(), (std::vector<std::string>{"You", "AI  3", "AI  4", "AI  2"}));
  EXPECT_EQ(series.Cell(0, 0), "1");
  EXPECT_EQ(series.Cell(0, 3), "4");
  EXPECT_EQ(series.Cell(3, 3), "1");
  EXPECT_FALSE(series.TimeShown(0));
  // The preview shows the track to come.
  EXPECT_EQ(series.preview->trackPositionInList->text, "Track 2/3");
  EXPECT_EQ(series.preview->trackSprite->sprite, "images/Track_01.png");
  EXPECT_FALSE(series.medal->activeSelf());
  EXPECT_TRUE(platform::Log::CapturedContains("No more Championship not Available"));

  // A second press hands nothing in again.
  series.table->Zarvo_NextTrackOrRestartChampionship();
  // The first press already advanced the series. Handing the points in twice would double the
  // totals and skip a track.
  EXPECT_EQ(series.manager->listScore, (std::vector<int>{4, 1, 3, 2}));
  EXPECT_EQ(series.manager->currentTrackInTheList, 1);
}

TEST(TimeResult, TheNextPageScoresEveryCarEvenOneTheRankingMissed) {
  ResultWorld series("Championship");
  series.ShowTable();
  series.Finish(0, 1, 40.0f);
  series.world.Step();
  // Places with a hole in them: slot 3 holds none.
  series.Place(1, 3);
  series.Place(2, 2);
  series.Place(3, 0);
  series.table->Zarvo_NextTrackOrRestartChampionship();
  // Slots 0, 2 and 1 hold places 1, 2 and 3. Slot 3 matches no position and is added last, so it
  // still earns the 1 point for fourth and the manager receives a score for every slot.
  EXPECT_EQ(series.table->listCarPosition, (std::vector<int>{0, 2, 1, 3}));
  EXPECT_EQ(series.table->listPoints, (std::vector<int>{4, 3, 2, 1}));
  EXPECT_EQ(series.manager->listScore, (std::vector<int>{4, 2, 3, 1}));
}

TEST(TimeResult, TheNextPageWaitsForTheRaceResultStamp) {
  ResultWorld series("Championship");
  GameObject* stamp = series.world.scene->CreateObject("Stamp", series.page);
  // The stamp begins inactive with its image off, so seeing it active after ShowTable() proves
  // that the table started it.
  stamp->SetActive(false);
  stamp->AddComponent<platform::Image>()->enabled = false;
  auto* animation = stamp->AddComponent<objStamp>();
  // Fast enough for the animation to end within the one second waited below.
  animation->speed = 8.0f;
  series.table->objStamp_01 = animation;
  series.ShowTable();
  EXPECT_TRUE(stamp->activeSelf());
  EXPECT_EQ(series.world.focus->currentSelectedGameObject(), series.nextPage);
  series.Finish(0, 1, 40.0f);
  series.table->Zarvo_NextTrackOrRestartChampionship();
  // A press during the animation is dropped, not queued: the flag stays false, the track index
  // stays 0 and the player has to press again.
  EXPECT_FALSE(series.table->b_btn_NextTrack);
  EXPECT_EQ(series.manager->currentTrackInTheList, 0);

  series.world.Seconds(1.0f);
  ASSERT_TRUE(animation->b_AnimationEnded);
  series.table->Zarvo_NextTrackOrRestartChampionship();
  EXPECT_TRUE(series.table->b_btn_NextTrack);
  EXPECT_EQ(series.manager->currentTrackInTheList, 1);
}

// After the last track: who leads decides the unlock.
TEST(TimeResult, TheFinalStandingsUnlockTheNextChampionshipOnlyForAPlayerWin) {
  // Each case gives the number of players, the championship being played and a finished ranking.
  // `line` is the log text to expect, or null where none is checked.
  struct Case {
    const char* name;
    int players;
    int championship;
    std::vector<int> standings;  // car slots, leader first
    bool alreadyUnlocked;
    bool unlocks;
    const char* line;
  };
  // A win counts as a player's when the leading slot is below the number of players. Slot 1 in
  // front therefore unlocks with two players but not with one, where that car is a computer's.
  const Case cases[] = {
      {"player 1 leads", 1, 0, {0, 2, 1, 3}, false, true, "New Championship Available"},
      {"a computer leads", 1, 0, {2, 0, 1, 3}, false, false, "New Championship not Available"},
      {"player 2 of two leads", 2, 0, {1, 2, 0, 3}, false, true, "New Championship Available"},
      {"player 2 leads alone", 1, 0, {1, 0, 2, 3}, false, false, "New Championship not Available"},
      {"the next is open already", 1, 0, {0, 1, 2, 3}, true, false, nullptr},
      {"the last championship",
       1,
       2,
       {0, 1, 2, 3},
       false,
       false,
       "No more Championship not Available"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResultWorld series("Championship", c.players);
    championshipM& manager = *series.manager;
    manager.currentSelectedChampionship = c.championship;
    // Index 2 is the last of three tracks, so the call below advances to 3 and ends the series.
    manager.currentTrackInTheList = 2;
    if (c.alreadyUnlocked) manager.listChampionshipState[1] = true;
    // The last championship has to be open to be played; in the other cases it stays locked, which
    // the saved text below relies on.
    manager.listChampionshipState[2] = c.championship == 2;
    const std::string stateBefore = championshipM::StateText(manager.listChampionshipState);
    series.ShowTable();
    // Every case has the same race result, slot 0 winning. Only the standings passed to Part2
    // differ, so the unlock cannot come from the race just run.
    for (int slot = 0; slot < 4; ++slot) series.Finish(slot, slot + 1, 30.0f + slot);
    series.world.Step();
    // Drops the lines logged during set-up, so a match can only come from the call under test.
    platform::Log::ClearCaptured();

    // Called directly to skip the scoring step. The points run leader first like the slots, so 9
    // belongs to the first slot in `standings`.
    series.table->Zarvo_NextTrackOrRestartChampionship_Part2(c.standings, {9, 8, 7, 6});
    EXPECT_EQ(series.title->text, "Final Result");
    EXPECT_EQ(manager.currentTrackInTheList, 3);
    EXPECT_TRUE(series.restart->activeSelf());
    EXPECT_FALSE(series.nextTrack->activeSelf());
    EXPECT_EQ(series.world.focus->currentSelectedGameObject(), &series.mainMenu->gameObject());
    EXPECT_EQ(series.mainMenu->navigation().selectOnRight.get(),
              series.table->btn_RestartChampionship.get());
    // The preview goes back to the first track, where a restart begins.
    EXPECT_EQ(series.preview->trackPositionInList->text, "Track 1/3");
    // The medal marks a new unlock, not a win: a player who leads with the next championship
    // already open gets none.
    EXPECT_EQ(series.medal->activeSelf(), c.unlocks);
    if (c.line != nullptr) {
      EXPECT_TRUE(platform::Log::CapturedContains(c.line));
    }
    platform::SettingsStore& settings = series.world.engine.settings();
    if (c.unlocks) {
      EXPECT_TRUE(manager.listChampionshipState[1]);
      // One word per championship, each followed by a comma. The unlock also writes one key for
      // each track of the second championship.
      EXPECT_EQ(settings.GetString("chamionnshipState"), "True,True,False,");
      for (const char* track : {"Track_10_Lock", "Track_11_Lock", "Track_12_Lock"})
        EXPECT_EQ(settings.GetString(track), "Unlocked") << track;
    } else {
      // Without an unlock neither the states nor the track keys may change, including when the
      // next championship was open before.
      EXPECT_EQ(championshipM::StateText(manager.listChampionshipState), stateBefore);
      EXPECT_FALSE(settings.HasKey("Track_10_Lock"));
    }
  }
}

// A win the store cannot keep (here a store that fell back to memory) still shows the medal,
// and the page says the unlock will be gone.
TEST(TimeResult, AnUnlockThatCannotBeSavedSaysSoOnThePage) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("pitlane-unsaved-unlock-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  // A path that leads through a plain file cannot be opened by any user, so the failure does not
  // depend on file permissions.
  std::ofstream(folder / "plain-file") << "not a folder";
  ResultWorld series("Championship");
  series.world.engine.SetSettings(
      platform::SettingsStore::Open(folder / "plain-file" / "settings.db"));
  // The new store has none of the choices made in the constructor, so the number of players is set
  // again before the table reads it.
  series.world.engine.settings().SetInt("HowManyPlayers", 1);
  // 3 equals the number of tracks, the state after the last race, which lets the unlock check be
  // called by itself.
  series.manager->currentTrackInTheList = 3;
  series.ShowTable();
  series.table->Zarvo_checkIfNewChampionshipNeedToBeUnlocked({0, 1, 2, 3}, {9, 8, 7, 6});
  EXPECT_TRUE(series.medal->activeSelf());
  EXPECT_TRUE(series.manager->listChampionshipState[1]);
  // BuildTable() makes no such object, so finding it shows that the notice was added to the page
  // when the save failed.
  const GameObject* notice = series.page->transform().Find("Txt_Notice");
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->GetComponent<platform::Text>()->text,
            "The unlock could not be saved: the settings file cannot be used");
  EXPECT_TRUE(notice->activeInHierarchy());
  std::filesystem::remove_all(folder);
}

TEST(TimeResult, AOneTrackSeriesEndsWithItsFirstRace) {
  ResultWorld series("Championship");
  // The length of scenesName decides when a series ends; the other track lists keep three entries.
  // It is cut after the scene opened, so the table has to read it when the race is handed in.
  series.championships.listOfChampionship[0].scenesName.resize(1);
  series.ShowTable();
  for (int slot = 0; slot < 4; ++slot) series.Finish(slot, slot + 1, 30.0f + slot);
  series.world.Step();
  series.table->Zarvo_NextTrackOrRestartChampionship();
  // One race moves the index from 0 to 1, which is already the track count. The same press
  // therefore goes on to the final page, and slot 0, leading with 4 points, unlocks the second
  // championship.
  EXPECT_EQ(series.manager->currentTrackInTheList, 1);
  EXPECT_EQ(series.title->text, "Final Result");
  EXPECT_TRUE(series.medal->activeSelf());
  EXPECT_TRUE(series.manager->listChampionshipState[1]);
}

}  // namespace
}  // namespace pitlane
