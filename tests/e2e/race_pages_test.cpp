// The race display and the result pages as a player sees them: the game drawn off screen in
// the test's own process, run until the moment that matters (a player finishing, the result
// page showing), then read back pixel by pixel. Skipped where no OpenGL context can be had.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/window_run.h"
#include "championship/leaderboard_system.h"
#include "frontend/menu_manager.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/engine.h"
#include "platform/render/render.h"
#include "platform/settings/settings.h"
#include "platform/ui/ui.h"
#include "race/game_manager.h"
#include "race/lap_counter.h"
#include "scene_paths.h"

namespace pitlane::e2e {
namespace {

namespace fs = std::filesystem;
using platform::Color;

struct Region {
  int x0, y0, x1, y1;  // pixels from the top-left corner, end excluded
};

int Count(const platform::Picture& picture, Region r, const std::function<bool(Color)>& is) {
  int count = 0;
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x)
      if (is(picture.At(x, y))) ++count;
  return count;
}

double MeanLight(const platform::Picture& picture, Region r) {
  double sum = 0.0;
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) {
      const Color c = picture.At(x, y);
      sum += (c.r + c.g + c.b) / 3.0;
    }
  return sum / ((r.x1 - r.x0) * (r.y1 - r.y0));
}

bool White(Color c) {
  return c.r > 0.88f && c.g > 0.88f && c.b > 0.88f;
}
// The game's amber and gold texts (headings, the finished card, the countdown).
bool Gold(Color c) {
  return c.r > 0.85f && c.g > 0.62f && c.g < 0.92f && c.b < 0.45f;
}
// The stamps' red.
bool StampRed(Color c) {
  return c.r > 0.6f && c.g < 0.3f && c.b < 0.3f;
}
bool SplitLineGold(Color c) {
  return c.r > 0.9f && c.g > 0.7f && c.b < 0.2f;
}

// A race drawn off screen, 1280x720, run frame by frame at 60 frames a second.
class RacePages : public ::testing::Test {
 protected:
  void SetUp() override { platform::Log::SetQuiet(true); }
  void TearDown() override {
    game.reset();
    platform::Log::SetQuiet(false);
  }

  void Open(const app::RaceOptions& race) {
    app::RunOptions run;
    run.content = fs::path(PITLANE_SOURCE_DIR) / "content";
    run.scratchSettings = true;
    app::WindowRunOptions window;
    window.screenshot = "unused.png";  // off screen
    window.race = race;
    app::WindowedGame::OpenError error;
    game = app::WindowedGame::Open(run, window, error);
    if (!game && error.noDrawing) GTEST_SKIP() << "no OpenGL context here: " << error.message;
    ASSERT_NE(game, nullptr) << error.message;
  }
  // Frames until `done` holds (false after `seconds` of game time). The long stretches of a
  // race run in frames of five physics steps, so the drawing does not make the test slow.
  static constexpr float kFrame = 1.0f / 60.0f;
  static constexpr float kFastFrame = 5 * platform::Time::kFixedStep;
  bool RunUntil(const std::function<bool()>& done, double seconds, float frame = kFrame) {
    const double end = game->engine().time().time + seconds;
    while (game->engine().time().time < end) {
      game->Frame(frame, false);
      if (done()) return true;
    }
    return false;
  }
  platform::Picture Picture() { return game->renderer().ReadPicture(); }
  const LapCounter& Referee() const { return *game->track()->referee; }
  int Page() const {
    const Menu_Manager* pages = game->track()->race->canvas_MainMenu.get();
    return pages ? pages->CurrentPage : -1;
  }
  platform::GameObject* At(const std::string& path) const { return ObjectAt(game->engine(), path); }
  std::string TextAt(const std::string& path) const { return e2e::TextAt(game->engine(), path); }

  std::unique_ptr<app::WindowedGame> game;
};

app::RaceOptions Race(const std::string& track, int players, int laps) {
  app::RaceOptions race;
  race.track = track;
  race.players = players;
  race.laps = laps;
  race.autopilot = true;
  return race;
}

// --- The race display -------------------------------------------------------------------------

// The first frame of the countdown shows the grid place and a car at rest; the digit stands
// above the car, not over it.
TEST_F(RacePages, TheFirstFrameShowsThePlaceAStandingCarAndTheDigitAboveIt) {
  Open(Race("Pinewood_Circuit", 1, 3));
  if (IsSkipped()) return;
  game->Frame(1.0f / 60.0f, false);
  const std::string panel = "Canvas_MainMenu/Page_05_InRace/Grp_P1_Position/";
  EXPECT_EQ(TextAt(panel + "Txt_P1_Position"), "4/4");
  const platform::Picture first = Picture();
  EXPECT_GT(Count(first, {30, 48, 200, 104}, White), 300) << "the place, read on the panel";
  RunUntil([] { return false; }, 0.1);
  EXPECT_EQ(TextAt(panel + "Txt_P1_Speed"), "KMH: 0") << "dropped onto the grid, not moving";
  // Where the digit is: the same frame drawn again without it.
  const platform::Picture countdown = Picture();
  platform::Text* digit =
      At("Canvas_MainMenu/Page_05_InRace/Txt_Countdown")->GetComponent<platform::Text>();
  const std::string shown = digit->text;
  ASSERT_FALSE(shown.empty());
  digit->text.clear();
  game->Frame(0.0f, false);
  const platform::Picture without = Picture();
  digit->text = shown;
  int lowest = -1;
  for (int y = 0; y < countdown.height; ++y)
    for (int x = 0; x < countdown.width; ++x) {
      const Color a = countdown.At(x, y), b = without.At(x, y);
      if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 0.3f) lowest = y;
    }
  ASSERT_GE(lowest, 0) << "no digit drawn";
  // The player's car stands from about a half down the screen.
  EXPECT_LT(lowest, 320) << "the digit reaches down over the car";
}

// Time Trial: no position lines, so the panel closes up around the laps and the speed.
TEST_F(RacePages, TheTimeTrialPanelClosesUpAroundWhatItShows) {
  app::RaceOptions race = Race("Harbour_Oval", 1, 3);
  race.mode = "TimeTrial";
  Open(race);
  if (IsSkipped()) return;
  RunUntil([] { return false; }, 0.5);
  const platform::Picture picture = Picture();
  // The laps on the panel's first line, the speed under them, and the panel ending there.
  EXPECT_GT(Count(picture, {30, 25, 250, 60}, White), 150) << "the laps at the top";
  EXPECT_LT(Count(picture, {30, 120, 250, 188}, White), 30) << "nothing left below";
  const auto* rect =
      At("Canvas_MainMenu/Page_05_InRace/Grp_P1_Position")->GetComponent<platform::RectTransform>();
  EXPECT_LT(rect->sizeDelta.y, 100.0f);
}

// Split side by side: a digit in each half above its car, none on the dividing line; with a
// field of one, no player 2 panel.
TEST_F(RacePages, EachHalfHasItsCountdownAndASoloRaceOfOneHasNoSecondPanel) {
  Open(Race("Pinewood_Circuit", 2, 3));
  if (IsSkipped()) return;
  RunUntil([] { return false; }, 0.3);
  const platform::Picture split = Picture();
  EXPECT_GT(Count(split, {220, 90, 420, 280}, Gold), 600) << "player 1's digit";
  EXPECT_GT(Count(split, {860, 90, 1060, 280}, Gold), 600) << "player 2's digit";
  EXPECT_LT(Count(split, {560, 90, 630, 300}, Gold) + Count(split, {650, 90, 720, 300}, Gold), 60)
      << "nothing on the dividing line";
  game.reset();

  app::RaceOptions alone = Race("Pinewood_Circuit", 1, 3);
  alone.cars = 1;
  Open(alone);
  RunUntil([] { return false; }, 0.3);
  const platform::Picture one = Picture();
  EXPECT_LT(Count(one, {1030, 25, 1200, 50}, Gold), 10) << "no player 2 heading";
  EXPECT_FALSE(At("Canvas_MainMenu/Page_05_InRace/Grp_P2_Anchor")->activeInHierarchy());
}

// Two players: the one who finished first has his half covered by his place while the other
// races on (his camera waits at his stopped car, which would show only the other's passing),
// and at the finish both halves are covered, neither showing the other's car.
TEST_F(RacePages, AFinishedPlayersHalfShowsHisPlaceWhileTheOtherRacesOn) {
  Open(Race("Harbour_Oval", 2, 1));
  if (IsSkipped()) return;
  const auto finished = [this](std::size_t slot) {
    return Referee().raceFinished.size() > slot && Referee().raceFinished[slot];
  };
  ASSERT_TRUE(RunUntil([&] { return finished(0) != finished(1); }, 120.0, kFastFrame));
  const std::size_t first = finished(0) ? 0 : 1;
  RunUntil([] { return false; }, 0.5);
  ASSERT_FALSE(finished(1 - first)) << "the other player is still racing";
  const platform::Picture racing = Picture();
  const Region finishedHalf = first == 0 ? Region{0, 0, 630, 720} : Region{650, 0, 1280, 720};
  const Region racingHalf = first == 0 ? Region{650, 0, 1280, 720} : Region{0, 0, 630, 720};
  EXPECT_LT(MeanLight(racing, finishedHalf), MeanLight(racing, racingHalf) * 0.6)
      << "the finished player's half is covered";
  const std::string card = first == 0 ? "Canvas_SplitScreen/Grp_Finished_P1/Txt_Place"
                                      : "Canvas_SplitScreen/Grp_Finished_P2/Txt_Place";
  EXPECT_EQ(TextAt(card).rfind("FINISHED\n", 0), 0u) << TextAt(card);

  ASSERT_TRUE(RunUntil([&] { return finished(0) && finished(1); }, 120.0, kFastFrame));
  RunUntil([] { return false; }, 0.5);
  const platform::Picture done = Picture();
  EXPECT_LT(MeanLight(done, {0, 0, 630, 720}), 0.2);
  EXPECT_LT(MeanLight(done, {650, 0, 1280, 720}), 0.2);
}

// --- The result pages --------------------------------------------------------------------------

// Two-player Arcade results: the players named P1 and P2, the stamp beside the title, no empty
// points column, a panel behind the table and no dividing line across it.
TEST_F(RacePages, TheArcadeResultNamesBothPlayersOnAPanelWithNothingOverItsTitle) {
  Open(Race("Harbour_Oval", 2, 1));
  if (IsSkipped()) return;
  ASSERT_TRUE(RunUntil([this] { return Page() == 6; }, 150.0, kFastFrame));
  RunUntil([] { return false; }, 2.0);  // the stamp has landed, the rows are in
  const platform::Picture page = Picture();
  std::vector<std::string> names;
  for (int row = 1; row <= 4; ++row)
    names.push_back(TextAt("Canvas_MainMenu/Page_06_ArcadeResult/Result_Arcade/ScoreContent/" +
                           std::to_string(row) + "/Txt_Name"));
  EXPECT_NE(std::find(names.begin(), names.end(), "P1"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "P2"), names.end());
  EXPECT_GT(Count(page, {500, 45, 780, 105}, White), 800) << "the title reads";
  EXPECT_LT(Count(page, {440, 40, 840, 110}, StampRed), 50) << "no stamp over the title";
  EXPECT_GT(Count(page, {900, 20, 1230, 140}, StampRed), 3000) << "the stamp beside it";
  EXPECT_EQ(At("Canvas_MainMenu/Page_06_ArcadeResult/Result_Arcade/Txt_Headings/Txt_Points"),
            nullptr)
      << "no points heading in Arcade";
  EXPECT_FALSE(At("Canvas_MainMenu/Page_06_ArcadeResult/Result_Arcade/ScoreContent/1/Txt_Points")
                   ->activeInHierarchy())
      << "no points cell in Arcade";
  EXPECT_LT(Count(page, {636, 380, 644, 560}, SplitLineGold), 5) << "no line across the table";
  EXPECT_LT(MeanLight(page, {300, 380, 980, 560}), 0.2) << "the table's panel";
}

// A championship race's result: the next track's picture stays hidden until the standings give
// it one, where an empty picture stood as a blank white box beside the table.
TEST_F(RacePages, AChampionshipRaceResultShowsNoEmptyTrackPicture) {
  app::RaceOptions race = Race("Harbour_Oval", 1, 1);
  race.mode = "Championship";
  Open(race);
  if (IsSkipped()) return;
  ASSERT_TRUE(RunUntil([this] { return Page() == 12; }, 150.0, kFastFrame));
  RunUntil([] { return false; }, 2.0);
  const platform::GameObject* preview =
      At("Canvas_MainMenu/Page_12_ChampionshipResult/Result_Championship/TrackPreview");
  ASSERT_NE(preview, nullptr);
  EXPECT_FALSE(preview->activeInHierarchy());
  EXPECT_EQ(TextAt("Canvas_MainMenu/Page_12_ChampionshipResult/Txt_Title"), "RACE RESULT");
}

// Time Trial: the name entry asks for the name; once OK stored the run, the board shows the
// track by its name, takes the wheel's place, and marks the new run.
TEST_F(RacePages, TheTimeTrialBoardNamesTheTrackReplacesTheWheelAndMarksTheNewRun) {
  app::RaceOptions race = Race("Harbour_Oval", 1, 3);
  race.mode = "TimeTrial";
  race.laps.reset();  // the track's own laps, so the run goes on the track's own board
  Open(race);
  if (IsSkipped()) return;
  ASSERT_TRUE(RunUntil([this] { return Page() == 9; }, 200.0, kFastFrame));
  RunUntil([] { return false; }, 0.2);
  const std::string page = "Canvas_MainMenu/Page_09_TimeTrialName/";
  const std::string board = page + "LeaderboardSystem/";
  EXPECT_EQ(TextAt(board + "Grp_Entry/Txt_Prompt"), "ENTER YOUR NAME");
  EXPECT_EQ(TextAt(board + "Txt_TrackName"), "HARBOUR OVAL");
  const platform::Picture entry = Picture();
  game->track()
      ->race->buttonValidateLetter_FirstSelected->GetComponent<platform::Button>()
      ->Press();
  RunUntil([] { return false; }, 0.2);
  const platform::Picture after = Picture();
  EXPECT_FALSE(At(board + "Grp_Entry")->activeInHierarchy());
  EXPECT_TRUE(At(board + "Board")->activeInHierarchy());
  EXPECT_EQ(TextAt(board + "Txt_TrackName"), "HARBOUR OVAL");
  EXPECT_NE(TextAt(board + "Board/Txt_Name").find("<color=#FFC21AFF>-"), std::string::npos)
      << TextAt(board + "Board/Txt_Name");
  // The wheel's big middle letter is gone, the new run's amber row is there.
  EXPECT_GT(Count(entry, {610, 280, 670, 340}, White), 100) << "the wheel before";
  EXPECT_LT(Count(after, {610, 280, 670, 340}, White), 100) << "the wheel after";
  EXPECT_GT(Count(after, {300, 180, 980, 420}, Gold), 100) << "the new run, marked";
}

}  // namespace
}  // namespace pitlane::e2e
