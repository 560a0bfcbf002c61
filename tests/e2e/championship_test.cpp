// Whole championships through the front door: `pitlane --headless --championship N …`.

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/stored_runs.h"

namespace pitlane::e2e {
namespace {

// The tracks of the second championship in racing order; the last one is also the "race 3/3"
// expected in its output.
constexpr const char* kSecondSeries[] = {"Pinewood_Circuit", "Canyon_Twist", "Coastal_Speedway"};

// Each run is a process of its own, so the unlock can reach the next one only through the settings
// store they share.
TEST_F(StoredRuns, AWonChampionshipUnlocksTheNextOneForTheNextProcess) {
  // Before: only the first championship can be raced.
  ProgramRun locked = Pitlane("--headless --championship 2 --autopilot --laps 1" + Settings());
  // Status 2 marks a refused choice, the same status the bad arguments further down give.
  EXPECT_EQ(locked.status, 2) << locked.output;
  EXPECT_NE(locked.output.find("championship 2 \"Coastal Masters\" is locked"), std::string::npos)
      << locked.output;
  EXPECT_NE(locked.output.find("win \"Harbour Cup\""), std::string::npos) << locked.output;

  // Against one computer car, the player wins the series.
  const json result = Championship("1 --cars 2");
  // Stops the test here if a race is missing, because the indexes below would otherwise reach past
  // the array.
  ASSERT_EQ(result["races"].size(), 3u);
  const char* tracks[] = {"Harbour_Oval", "Ridge_Run", "Crossover_Eight"};
  int total = 0;
  for (std::size_t r = 0; r < 3; ++r) {
    const json& race = result["races"][r];
    EXPECT_EQ(race["track"], tracks[r]);
    // Only the last of the three races carries the final title.
    EXPECT_EQ(race["title"], r < 2 ? "Global Result" : "Final Result");
    ASSERT_EQ(race["result"].size(), 2u);
    // Rows in finishing order, points 2 and 1, times in the race clock's format.
    EXPECT_EQ(race["result"][0]["place"], 1);
    EXPECT_EQ(race["result"][0]["points"], 2);
    EXPECT_EQ(race["result"][1]["points"], 1);
    const std::string time = race["result"][0]["time"];
    EXPECT_TRUE(time.size() == 6 || time.size() == 8) << time;
    // Collects the player's points wherever they finished, so the sum holds even if a single race
    // was lost: 2, 1 and 2 would give 5.
    for (const json& row : race["result"])
      if (row["name"] == "You") total += row["points"].get<int>();
    ASSERT_EQ(race["standings"].size(), 2u);
  }
  // The standings add up the races; difficulties rise through the series.
  EXPECT_EQ(result["races"][2]["standings"][0]["name"], "You");
  // Standings hold points as text, unlike the race rows, hence the conversion of the sum.
  EXPECT_EQ(result["races"][2]["standings"][0]["points"], std::to_string(total));
  // Equal difficulties pass as well; only a drop from the first race to the last fails.
  EXPECT_LE(result["races"][0]["difficulty"], result["races"][2]["difficulty"]);
  EXPECT_EQ(result["champion"], "You");
  EXPECT_EQ(result["unlocked"], 2);

  // A second process sees the unlock and the opened tracks.
  EXPECT_EQ(Get("chamionnshipState"), "True,True,");
  for (const char* track : kSecondSeries) EXPECT_EQ(Get(std::string(track) + "_Lock"), "Unlocked");
  // One car means the player races alone and is bound to win, which leads to the message for a
  // championship with nothing after it.
  const ProgramRun second =
      Pitlane("--headless --championship 2 --autopilot --laps 1 --cars 1" + Settings());
  EXPECT_EQ(second.status, 0) << second.output;
  EXPECT_NE(second.output.find("race 3/3: Coastal_Speedway"), std::string::npos) << second.output;
  EXPECT_NE(second.output.find("nothing unlocked: this is the last championship"),
            std::string::npos)
      << second.output;

  // Winning the first one again unlocks nothing new.
  const json again = Championship("1 --cars 1");
  // The field is present but null when no championship was opened, so it differs from the number 2
  // above.
  EXPECT_EQ(again["unlocked"], nullptr);
  EXPECT_NE(again["outcome"].get<std::string>().find("already unlocked"), std::string::npos);
}

TEST_F(StoredRuns, WithTwoPlayersTheyAreP1AndP2AndAPlayerLeadingUnlocks) {
  // Two cars for two players leave no computer car, so a player leads the final standings whoever
  // wins.
  const json result = Championship("1 --players 2 --cars 2");
  const json& standings = result["races"][2]["standings"];
  ASSERT_EQ(standings.size(), 2u);
  std::vector<std::string> names = {standings[0]["name"], standings[1]["name"]};
  // Either player may finish first, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"P1", "P2"}));
  EXPECT_EQ(result["unlocked"], 2);
  EXPECT_EQ(Get("chamionnshipState"), "True,True,");
}

TEST_F(StoredRuns, AFullFieldUnlocksExactlyWhenAPlayerLeadsTheFinalStandings) {
  // Without --cars the field has four cars, which gives points from 4 down to 1.
  const json result = Championship("1");
  ASSERT_EQ(result["races"].size(), 3u);
  ASSERT_EQ(result["races"][0]["result"].size(), 4u);
  // Points 4, 3, 2, 1 and every car once.
  for (const json& race : result["races"])
    for (std::size_t i = 0; i < 4; ++i)
      EXPECT_EQ(race["result"][i]["points"], 4 - static_cast<int>(i));
  // The test does not assume who wins. It ties the unlock to the champion in both directions, so a
  // wrong unlock fails just as a missing one does.
  const bool playerWon = result["champion"] == "You";
  EXPECT_EQ(result["unlocked"] == 2, playerWon) << result.dump(2);
  EXPECT_EQ(Get("chamionnshipState"), playerWon ? "True,True," : "True,False,");
  // Deterministic for a seed.
  fs::remove(Store());
  json repeat = Championship("1");
  json first = result;
  // Elapsed real time changes from run to run, so it is taken out of both results before they are
  // compared.
  first.erase("wallSeconds");
  repeat.erase("wallSeconds");
  EXPECT_EQ(first, repeat);
}

TEST_F(StoredRuns, BadChampionshipChoicesStopWithStatusTwo) {
  // Championship numbers on the command line start at 1, so 0 and 9 fall off either end of the two
  // that exist, and each mistake has advice of its own.
  const std::pair<const char*, const char*> cases[] = {
      {"--headless --championship 9", "there are 2 championships; use 1 to 2"},
      {"--headless --championship 0", "use 1 for the first championship"},
      {"--headless --championship 1 --players 3", "--players 3: use 1 or 2"},
      {"--championship 1", "add --headless"},
  };
  for (const auto& [arguments, says] : cases) {
    const ProgramRun run = Pitlane(std::string(arguments) + Settings());
    EXPECT_EQ(run.status, 2) << arguments << "\n" << run.output;
    EXPECT_NE(run.output.find(says), std::string::npos) << arguments << "\n" << run.output;
  }
}

TEST_F(StoredRuns, InABigFieldEveryCarIsListedAndScoredInEveryRace) {
  // With sixteen cars a finisher used to be pushed to place 17 and vanish from the standings.
  const json result = Championship("1 --seed 31 --players 2 --cars 16");
  ASSERT_EQ(result["races"].size(), 3u);
  for (const json& race : result["races"]) {
    ASSERT_EQ(race["result"].size(), 16u) << race.dump();
    int players = 0;
    for (std::size_t k = 0; k < 16; ++k) {
      // Places must run from 1 to 16 without a gap, and points mirror them: the winner gets 16 and
      // the last car 1.
      EXPECT_EQ(race["result"][k]["place"], static_cast<int>(k) + 1) << race.dump();
      EXPECT_EQ(race["result"][k]["points"], 16 - static_cast<int>(k)) << race.dump();
      if (race["result"][k]["name"] == "P1" || race["result"][k]["name"] == "P2") ++players;
    }
    // Exactly two, so neither player is missing from a race or listed twice at the cost of another
    // car.
    EXPECT_EQ(players, 2) << race.dump();
    EXPECT_EQ(race["standings"].size(), 16u) << race.dump();
  }
}

}  // namespace
}  // namespace pitlane::e2e
