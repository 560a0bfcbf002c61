/*
 * Drives LeaderboardSystem through its whole round trip: letters picked on a wheel form a name,
 * Validate appends a record with that name and the current score to a string setting, and the
 * reading side turns that string back into sorted, formatted columns. The settings store is the
 * state these stages share, and a record is four comma-terminated fields: name, time, loop and the
 * time again. The captured log matters too, because a skipped record is reported there and not on
 * the page. Tests that use the page run one Step first, since start-up fills in the name and the
 * wheel's rotation.
 */
#include "championship/leaderboard_system.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "championship/championship_world.h"
#include "frontend/main_menu.h"
#include "platform/ui.h"

namespace pitlane {
namespace {

using championship_testing::ChampionshipWorld;
using platform::Text;

// A name-entry page: a five-letter wheel of A, B, C, space and D with nine visible letters,
// the name, the run's time and the four columns.
class EntryWorld : public ChampionshipWorld {
 public:
  // Nothing built here has started yet, so a test can still set MaxLetter, StartChara or a setting
  // before its first Step and have start-up see it.
  explicit EntryWorld(bool focusOwner = true) {
    if (focusOwner) scene->CreateObject("EventSystem")->AddComponent<platform::EventSystem>();
    platform::GameObject* holder = scene->CreateObject("LeaderboardSystem");
    board = holder->AddComponent<LeaderboardSystem>();
    board->arrChara = {"A", "B", "C", "", "D"};
    // Nine texts over five letters make the wheel wrap: text i shows letter (rotation + i) % 5, so
    // at rotation 0 both text 0 and text 5 show "A".
    for (int i = 0; i < 9; ++i) board->txt_Center.push_back(AddText("Letter"));
    board->txt_PlayerName = name = AddText("Name");
    board->txt_Leaderboard_Score = score = AddText("Score");
    board->txt_OnLeaderboard_LCD_Name = title = AddText("Title");
    board->txt_OnLeaderboard_Position = positions = AddText("Positions");
    board->txt_OnLeaderboard_Name = names = AddText("Names");
    board->txt_OnLeaderboard_Score = times = AddText("Times");
    board->txt_OnLeaderboard_Loop = loops = AddText("Loops");
  }

  // The texts hang under the board's own object, so the board must exist before the first call,
  // and moving that object under a page takes them along.
  Text* AddText(const std::string& label) {
    return scene->CreateObject(label, &board->gameObject())->AddComponent<Text>();
  }
  // Turns the wheel until `letter` is the one AddLetter takes.
  void Choose(const std::string& letter) {
    // Five steps are one full turn, so a letter that is not on the wheel ends the loop instead of
    // hanging the test. From rotation 0, where "D" is selected, one step selects "A".
    for (int i = 0; i < 5 && board->SelectedLetter() != letter; ++i) board->Display_Next_Letter();
  }
  // The cells of a column, markup and line breaks taken away.
  static std::vector<std::string> Cells(const Text& column) {
    std::vector<std::string> cells;
    const std::string open = "<color=#FFFFFFFF>";
    const std::string close = "\n</color>";
    std::size_t at = 0;
    // The search resumes behind the closing markup of the last cell, so cells come out in row
    // order. A row with nothing in it still yields an empty string, while a column without rows
    // yields an empty list; the tests tell the two apart.
    while ((at = column.text.find(open, at)) != std::string::npos) {
      const std::size_t begin = at + open.size();
      const std::size_t end = column.text.find(close, begin);
      cells.push_back(column.text.substr(begin, end - begin));
      at = end + close.size();
    }
    return cells;
  }

  // These point into the scene held by the base class's engine, so they are good only as long as
  // the world itself.
  LeaderboardSystem* board = nullptr;
  Text* name = nullptr;
  Text* score = nullptr;
  Text* title = nullptr;
  Text* positions = nullptr;
  Text* names = nullptr;
  Text* times = nullptr;
  Text* loops = nullptr;
};

TEST(LeaderboardSystem, TheWheelSpellsNamesByItsRules) {
  EntryWorld world;
  // The limit is small enough for a few letters to reach it, and is set before start-up.
  world.board->MaxLetter = 5;
  world.Step();
  LeaderboardSystem& board = *world.board;
  // Rotation 0: the offset position (4) shows the fifth letter.
  EXPECT_EQ(board.PlayerName(), "-");
  EXPECT_EQ(world.name->text, "-");
  EXPECT_EQ(board.SelectedLetter(), "D");
  EXPECT_EQ(board.txt_Center[0]->text, "A");
  EXPECT_EQ(board.txt_Center[5]->text, "A");

  // The placeholder is replaced, not extended.
  world.Choose("A");
  board.AddLetter();
  EXPECT_EQ(board.PlayerName(), "A");
  // An empty entry is a space.
  world.Choose("");
  board.AddLetter();
  EXPECT_EQ(board.PlayerName(), "A ");
  world.Choose("C");
  // "A " already holds two letters, so three of these four calls fill the name to five and the
  // last one changes nothing.
  for (int i = 0; i < 4; ++i) board.AddLetter();
  // Five letters at most: the sixth is ignored.
  EXPECT_EQ(board.PlayerName(), "A CCC");
  // Four removals from five letters leave exactly one, the edge at which the next removal has to
  // bring back the placeholder.
  for (int i = 0; i < 4; ++i) board.SupprLetter();
  EXPECT_EQ(board.PlayerName(), "A");
  // Removing from one letter gives the placeholder, and from the placeholder keeps it.
  board.SupprLetter();
  EXPECT_EQ(board.PlayerName(), "-");
  board.SupprLetter();
  EXPECT_EQ(world.name->text, "-");

  // Back from rotation 0 lands on the last letter.
  while (board.rotation() != 0) board.Display_Next_Letter();
  board.Display_Last_Letter();
  // One step back from 0 wraps to 4, the index of "D", which therefore moves to the first visible
  // text.
  EXPECT_EQ(board.rotation(), 4);
  EXPECT_EQ(board.txt_Center[0]->text, "D");
  board.Display_Next_Letter();
  EXPECT_EQ(board.rotation(), 0);
}

TEST(LeaderboardSystem, StartUpTakesTheStartingLetterAndTheLastName) {
  struct Case {
    int start;
    std::optional<std::string> last;
    int rotation;
    const char* name;
  };
  // Starting letters outside the wheel wrap around it: -1 becomes 4 and 7 becomes 2. The comma in
  // "A,B" is dropped because it would split the stored record, and an empty last name counts as
  // none, like a key that was never set.
  const Case cases[] = {
      {2, std::nullopt, 2, "-"},
      {-1, "ZED", 4, "ZED"},
      {7, "A,B", 2, "AB"},
      {0, "", 0, "-"},
  };
  for (const Case& c : cases) {
    // A new world for each case also clears the captured log, so the message checked below has to
    // come from this case and not from an earlier one.
    EntryWorld world(false);
    world.board->StartChara = c.start;
    if (c.last) world.settings().SetString("LastTimeTrialPlayer", *c.last);
    world.Step();
    EXPECT_EQ(world.board->rotation(), c.rotation) << c.start;
    EXPECT_EQ(world.board->PlayerName(), c.name);
    // Without a focus owner the entry still works; the log says what it lacks.
    EXPECT_TRUE(platform::Log::CapturedContains("LeaderboardSystem needs an \"EventSystem\""));
  }
}

TEST(LeaderboardSystem, ValidatingAppendsOneWholeRecordForTheTrackBeingPlayed) {
  EntryWorld world;
  world.Step();
  platform::SettingsStore& settings = world.settings();
  settings.SetInt("CurrentScore", 250);
  // The name "-" is stored as it is.
  world.board->Validate();
  // The key is the active scene's name, "Menu", followed by "_Lead". The loop field is empty,
  // which gives the two commas in a row.
  EXPECT_EQ(settings.GetString("Menu_Lead"), "-,250,,250,");
  world.Choose("A");
  world.board->AddLetter();
  world.Choose("B");
  world.board->AddLetter();
  world.Choose("C");
  world.board->AddLetter();
  world.board->Validate();
  EXPECT_EQ(settings.GetString("Menu_Lead"), "-,250,,250,ABC,250,,250,");
  // This is the key start-up reads, so the next entry page opens with the same name.
  EXPECT_EQ(settings.GetString("LastTimeTrialPlayer"), "ABC");

  // A value cut short is closed first, so the new record reads whole.
  settings.SetString("Menu_Lead", "ZOE,300,,30");
  world.board->Validate();
  // After closing, the old text reads ZOE, 300, empty, 30. Its two times differ, so it is skipped,
  // while ABC starts at a clean field boundary. Joined directly, the text would run on as "30ABC"
  // and spoil the new record as well.
  const LeaderboardRead read = LeaderboardSystem::ReadLeaderboard(settings.GetString("Menu_Lead"));
  ASSERT_EQ(read.rows.size(), 1u);
  EXPECT_EQ(read.rows[0].name, "ABC");
  EXPECT_EQ(read.skipped.size(), 1u);
}

// A run the store cannot keep (here a store that fell back to memory) is still shown, and the
// page says it will be gone.
TEST(LeaderboardSystem, ARunThatCannotBeSavedSaysSoOnItsPage) {
  // The process id keeps test processes running at the same time out of each other's folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("pitlane-unsaved-run-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "plain-file") << "not a folder";
  EntryWorld world;
  // The path leads through a plain file as if it were a folder, so the store cannot be opened
  // there whatever the user's permissions. The swap comes before the first Step, so start-up
  // already works with this store.
  world.engine.SetSettings(platform::SettingsStore::Open(folder / "plain-file" / "settings.db"));
  platform::GameObject* page = world.scene->CreateObject("Page_09_TimeTrialName");
  // The notice is looked up below as a child of this page, so the board has to sit under it before
  // Validate runs.
  world.board->gameObject().transform().SetParent(page);
  world.Step();
  world.settings().SetInt("CurrentScore", 250);
  world.board->Validate();
  EXPECT_EQ(world.settings().GetString("Menu_Lead"), "-,250,,250,");
  const platform::GameObject* notice = page->transform().Find("Txt_Notice");
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->GetComponent<Text>()->text,
            "Your time could not be saved: the settings file cannot be used");
  EXPECT_TRUE(notice->activeInHierarchy());
  std::filesystem::remove_all(folder);
}

TEST(LeaderboardSystem, TimesReadAsMinutesSecondsAndThousandths) {
  // Minutes do not roll over into hours, so 5400 seconds read as 90:00:000, and a negative time
  // reads as zero. 25.92 has no exact float value and still has to show 920 thousandths.
  const std::pair<float, const char*> cases[] = {{0.5f, "00:00:500"},
                                                 {61.5f, "01:01:500"},
                                                 {5400.0f, "90:00:000"},
                                                 {25.92f, "00:25:920"},
                                                 {-3.0f, "00:00:000"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(LeaderboardSystem::F_Timer(seconds), text);
  EXPECT_EQ(LeaderboardSystem::FormatMilliseconds(1234), "00:01:234");
  EXPECT_EQ(LeaderboardSystem::FormatMilliseconds(3600001), "60:00:001");

  EntryWorld world;
  world.Step();
  // The stored score is in milliseconds: 25920 is 25 seconds and 920 thousandths.
  world.settings().SetInt("CurrentScore", 25920);
  world.board->InitPlayerScore();
  EXPECT_EQ(world.score->text, "00:25:920");
}

// A broken record is skipped alone; the good ones around it are kept, in their order.
TEST(LeaderboardSystem, ABrokenRecordIsSkippedAndTheOthersKept) {
  struct Case {
    const char* name;
    const char* stored;
    std::vector<std::string> names;
    std::size_t skipped;
  };
  // Stray empty pieces between records are passed over without counting as skipped, and the
  // repeated time acts as a check, so 100 against 200 rejects a record. In "B,AD,400,,400" the
  // part from "AD" on would pass as a record by itself, yet it is dropped together with "B" as one
  // broken record, so no row appears under half a name.
  const Case cases[] = {
      {"whole", "ABC,250,,250,DEF,300,,300,", {"ABC", "DEF"}, 0},
      {"empty", "", {}, 0},
      {"empty pieces between", ",ABC,250,,250,,,DEF,300,,300,", {"ABC", "DEF"}, 0},
      {"no final separator", "ABC,250,,250", {"ABC"}, 0},
      {"a missing time", "ABC,250,,250,BAD,,300,DEF,300,,300,", {"ABC", "DEF"}, 1},
      {"a missing loop", "ABC,250,,250,BAD,300,300,DEF,300,,300,", {"ABC", "DEF"}, 1},
      {"a missing name", "ABC,250,,250,300,,300,DEF,300,,300,", {"ABC", "DEF"}, 1},
      {"a time that is not a number", "ABC,250,,250,BAD,2x0,,2x0,DEF,300,,300,", {"ABC", "DEF"}, 1},
      {"two different times", "ABC,250,,250,BAD,100,,200,DEF,300,,300,", {"ABC", "DEF"}, 1},
      {"a name holding the separator",
       "ABC,250,,250,B,AD,400,,400,DEF,300,,300,",
       {"ABC", "DEF"},
       1},
      {"a broken first record", "B,AD,400,,400,DEF,300,,300,", {"DEF"}, 1},
      {"a cut-off tail", "ABC,250,,250,DEF,3", {"ABC"}, 1},
      {"a number as a name", "123,250,,250,", {"123"}, 0},
      {"nothing but garbage", "%%%,,x", {}, 1},
  };
  for (const Case& c : cases) {
    // Adds the case's label to a failure message, which would otherwise show only the loop's
    // shared lines.
    SCOPED_TRACE(c.name);
    const LeaderboardRead read = LeaderboardSystem::ReadLeaderboard(c.stored);
    std::vector<std::string> names;
    for (const PlayerScoreCompare& row : read.rows) names.push_back(row.name);
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(read.skipped.size(), c.skipped);
  }
  // The third field is the loop and is kept as text; total is the time as a number, the value rows
  // are compared by.
  const LeaderboardRead read = LeaderboardSystem::ReadLeaderboard("ABC,250,3,250,");
  ASSERT_EQ(read.rows.size(), 1u);
  EXPECT_EQ(read.rows[0].score, "250");
  EXPECT_EQ(read.rows[0]._loop, "3");
  EXPECT_EQ(read.rows[0].total, 250);
}

TEST(LeaderboardSystem, TheTableShowsTheFastestFirstInFourColumns) {
  EntryWorld world;
  // Five of the six stored records are whole. Sorted they run 500, 61500, 61500, 90000, 99999, and
  // the limit of three cuts off SLOW and LAST.
  world.board->MaxScoreDisplay = 3;
  world.Step();
  // Equal times keep their stored order: the earlier run stays ahead.
  world.settings().SetString("Menu_Lead",
                             "SLOW,90000,,90000,FIRST,61500,,61500,BROKEN,,1,SECOND,61500,,61500,"
                             "FAST,500,,500,LAST,99999,,99999,");
  world.board->UpdateLeaderboard();
  EXPECT_EQ(EntryWorld::Cells(*world.positions), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(EntryWorld::Cells(*world.names), (std::vector<std::string>{"FAST", "FIRST", "SECOND"}));
  EXPECT_EQ(EntryWorld::Cells(*world.times),
            (std::vector<std::string>{"00:00:500", "01:01:500", "01:01:500"}));
  // An empty loop still takes a cell in each row, which keeps the four columns level with each
  // other.
  EXPECT_EQ(EntryWorld::Cells(*world.loops), (std::vector<std::string>{"", "", ""}));
  // Cells strips the markup, so the raw text is checked once here; rfind with position 0 matches
  // only at the very start.
  EXPECT_EQ(world.names->text.rfind("<color=#FFFFFFFF>FAST\n</color>", 0), 0u);
  // In a race scene the title is the raced track's name as a player reads it.
  EXPECT_EQ(world.title->text, "MENU");
  EXPECT_EQ(ChampionshipWorld::WarningsWith("skipped a broken leaderboard record"), 1);

  // An absent table shows empty columns.
  world.settings().DeleteKey("Menu_Lead");
  world.board->UpdateLeaderboard();
  EXPECT_EQ(world.names->text, "");
  EXPECT_EQ(world.positions->text, "");
}

TEST(LeaderboardSystem, TheMenuShowsTheTableOfTheTrackOnDisplay) {
  EntryWorld world;
  // With a MainMenu on this object the board follows the menu's CurrentScene instead of the active
  // scene: SceneName gives the storage key and TableName the title. Index 1 therefore reads
  // "Ridge_Run_Lead", and the Harbour Oval table is there to show that it is not picked.
  auto* menu = world.scene->CreateObject("ScrollMenu_Manager")->AddComponent<MainMenu>();
  menu->SceneName = {"Harbour_Oval", "Ridge_Run"};
  menu->TableName = {"Harbour Oval", "Ridge Run"};
  menu->CurrentScene = 1;
  world.Step();
  world.settings().SetString("Ridge_Run_Lead", "ABC,250,,250,");
  world.settings().SetString("Harbour_Oval_Lead", "XYZ,100,,100,");
  world.board->UpdateLeaderboard();
  EXPECT_EQ(world.title->text, "Ridge Run");
  EXPECT_EQ(EntryWorld::Cells(*world.names), (std::vector<std::string>{"ABC"}));
  // Only indexes 0 and 1 exist, so 5 must end in a warning rather than a read past the lists.
  menu->CurrentScene = 5;
  world.board->UpdateLeaderboard();
  EXPECT_EQ(ChampionshipWorld::WarningsWith("current track 5 is not one of its 2 tracks"), 1);
}

TEST(LeaderboardSystem, AValueBrokenEndToEndIsLoggedInAFewShortLines) {
  EntryWorld world;
  world.Step();
  std::string stored = "ABC,250,,250,";
  // Each broken record is 210 characters long, about a million in all, and its name alone would
  // break the line limit checked below if it were logged in full.
  for (int i = 0; i < 5000; ++i) stored += std::string(200, 'q') + ",2x0,,2x0,";
  world.settings().SetString(world.scene->name() + "_Lead", stored);
  // Start-up may have logged lines of its own; clearing them leaves only what the reading writes
  // for the count.
  platform::Log::ClearCaptured();
  world.board->ShowLeaderboard(LeaderboardSystem::BoardKey(world.scene->name()), "Title");
  EXPECT_EQ(EntryWorld::Cells(*world.names), (std::vector<std::string>{"ABC"}));
  EXPECT_LE(platform::Log::Captured().size(), 6u);
  for (const platform::Log::Line& line : platform::Log::Captured())
    EXPECT_LT(line.text.size(), 200u) << line.text.substr(0, 200);
  EXPECT_GE(ChampionshipWorld::WarningsWith("skipped"), 1);
}

TEST(LeaderboardSystem, RowsCompareByTheirTimes) {
  const PlayerScoreCompare fast{"A", "100", "", 100};
  const PlayerScoreCompare slow{"B", "300", "", 300};
  EXPECT_LT(fast.CompareTo(&slow), 0);
  EXPECT_GT(slow.CompareTo(&fast), 0);
  // A positive result against null places a row after a missing one, and no null is dereferenced.
  EXPECT_GT(fast.CompareTo(nullptr), 0);
}

}  // namespace
}  // namespace pitlane
