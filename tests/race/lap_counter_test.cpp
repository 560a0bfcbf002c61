/*
 * Drives a simulated race and checks how the lap counter ranks cars, finishes them, times laps and
 * updates the displays. Apart from the pure clock-format test, each test builds a RaceWorld,
 * changes settings or fields while the race is still closed, then opens it. After that it plants
 * progress, lap and Timer values by hand, lets a Step rank the cars or a crossing reach the
 * trigger, and reads the counter's public fields, the texts and the current page. Slots count from
 * 0 and places from 1, with the players in the lowest slots.
 */
#include "race/lap_counter.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/car_path_follow.h"
#include "race/race_world.h"

namespace pitlane {
namespace {

using race_testing::RaceWorld;
using race_testing::WarningsWith;

// Frames until the lap counter has found the cars of a freshly built race.
constexpr int kSetUpFrames = 5;

// Settings such as b_Countdown, b_LapCounter or lapNumber have to be changed before this call,
// since it opens the race and runs the set-up frames. It returns void because ASSERT_TRUE requires
// that; a failed assertion leaves this helper alone, not the calling test.
void OpenRace(RaceWorld& world, int players) {
  world.Choose("Arcade", players);
  world.Open();
  world.Step(kSetUpFrames);
  ASSERT_TRUE(world.lapCounter->initDone());
}

TEST(LapCounter, OnTheGridPlayerOneShowsLastAndPlayerTwoSecondToLast) {
  RaceWorld world;
  OpenRace(world, 2);
  LapCounter& lap = *world.lapCounter;

  // The grid texts are not a printout of carPosition: player 1 reads 4/4 here while carPosition[0]
  // is still 0.
  EXPECT_EQ(lap.Txt_P1->text, "4/4");
  EXPECT_EQ(lap.Txt_P2->text, "3/4");
  EXPECT_EQ(lap.Txt_P1_Lap->text, "Lap 1/3");
  EXPECT_EQ(lap.Txt_P2_Lap->text, "Lap 1/3");
  // The players get a position only once the clock runs; the computer cars rank from the
  // start, the last slot first while every progress is 0.
  EXPECT_EQ(lap.carPosition[0], 0);
  EXPECT_EQ(lap.carPosition[1], 0);
  EXPECT_EQ(lap.carPosition[3], 1);
  EXPECT_EQ(lap.carPosition[2], 2);
  EXPECT_FALSE(lap.player2IsManageByCPU());
}

// Ranking and display run at different rates, so the test counts the changes of both over the same
// 50 frames. The position has to be right after each single Step, while the text may lag behind
// it.
TEST(LapCounter, TheRankingFollowsEveryFrameAndTheDisplaysFiveTimesASecond) {
  RaceWorld world;
  world.inventory->b_Countdown = false;
  OpenRace(world, 1);
  LapCounter& lap = *world.lapCounter;
  // With the three rivals level at 5, a player progress of 10 beats them all and 0 loses to them
  // all, so the expected place is 1 or 4 and nothing between.
  for (std::size_t slot = 1; slot < 4; ++slot) world.SetProgress(slot, 5.0f);

  int displayChanges = 0;
  int positionChanges = 0;
  std::string shown = lap.Txt_P1->text;
  int position = lap.carPosition[0];
  for (int frame = 0; frame < 50; ++frame) {
    // Player 1 takes and loses the lead every three frames.
    world.SetProgress(0, (frame / 3) % 2 == 0 ? 10.0f : 0.0f);
    world.Step();
    EXPECT_EQ(lap.carPosition[0], (frame / 3) % 2 == 0 ? 1 : 4) << frame;
    if (lap.carPosition[0] != position) ++positionChanges;
    if (lap.Txt_P1->text != shown) ++displayChanges;
    position = lap.carPosition[0];
    shown = lap.Txt_P1->text;
  }
  // frame / 3 runs from 0 to 16, so the place flips at frames 3, 6 and so on up to 48. That is 16
  // flips, just above the bound of 15.
  EXPECT_GE(positionChanges, 15);
  EXPECT_GE(displayChanges, 1);
  EXPECT_LE(displayChanges, 5);
  // The last frames put the player in first place, but the text may still show the previous
  // refresh, so both values are accepted.
  EXPECT_TRUE(shown == "1/4" || shown == "4/4") << shown;
}

// Finishing takes three things together: a route lap beyond the lap count (4 of 3), the lap
// counter switched on, and the car's root collider as the one that crosses. The cases drop one
// condition at a time, and one drops two.
TEST(LapCounter, ACrossingFinishesTheCarOnlyOnceEveryLapIsDone) {
  struct Case {
    const char* name;
    int lap;
    bool lapCounterOn;
    bool byTheRoot;
    const char* lapShown;
    bool finishes;
  };
  const Case cases[] = {
      {"on the last lap", 3, true, true, "Lap 3/3", false},
      {"with every lap done", 4, true, true, "Lap 1/3", true},
      {"with the lap counter off", 4, false, true, "Lap 1/3", false},
      {"on the last lap with the lap counter off", 3, false, true, "Lap 1/3", false},
      {"by a part of the car", 4, true, false, "Lap 1/3", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RaceWorld world;
    world.inventory->b_LapCounter = c.lapCounterOn;
    OpenRace(world, 1);
    LapCounter& lap = *world.lapCounter;
    // A clock value other than 0 makes a recorded finishing time distinguishable from the
    // untouched carTime of 0.
    lap.Timer = 42.0f;
    world.SetProgress(0, 0.0f, c.lap);

    if (c.byTheRoot) {
      world.Cross(0);
    } else {
      // The trigger is called directly with the body's collider instead of the root's, which must
      // neither change the lap text nor finish the car.
      CarController& car = *world.Car(0);
      lap.OnTriggerEnter(*car.BodyCollider->GetComponent<platform::Collider>());
    }
    EXPECT_EQ(lap.Txt_P1_Lap->text, c.lapShown);
    EXPECT_EQ(lap.raceFinished[0], c.finishes);
    EXPECT_EQ(world.Car(0)->raceIsFinished, c.finishes);
    EXPECT_EQ(lap.carTime[0], c.finishes ? 42.0f : 0.0f);
    EXPECT_EQ(world.Page() == 10, c.finishes);
  }
}

TEST(LapCounter, ASoloRaceEndsWithPlayerOneEvenInLastPlace) {
  struct Case {
    float time;
    int score;  // thousandths, halves to even
  };
  // These times are exact in binary, so the ties are real: 1.0625 s is 1062.5 thousandths and goes
  // down to the even 1062, while 1.1875 s is 1187.5 and goes up to the even 1188.
  const Case cases[] = {{1.0625f, 1062}, {1.1875f, 1188}, {65.5f, 65500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    RaceWorld world;
    OpenRace(world, 1);
    LapCounter& lap = *world.lapCounter;
    // The countdown setting is left alone here, so the planted time has to survive the Step below
    // unchanged: carTime is later compared with it exactly.
    lap.Timer = c.time;
    world.SetProgress(0, 10.0f);
    for (std::size_t slot = 1; slot < 4; ++slot) world.SetProgress(slot, 50.0f);
    world.Step();
    ASSERT_EQ(lap.carPosition[0], 4);

    world.SetProgress(0, 10.0f, 4);
    world.Cross(0);
    EXPECT_TRUE(lap.raceFinished[0]);
    EXPECT_EQ(lap.carTime[0], c.time);
    EXPECT_EQ(world.engine.settings().GetInt("CurrentScore"), c.score);
    EXPECT_EQ(world.Page(), 10);
    // The rivals are ahead on the road yet unfinished, so the end of the race does not mark them
    // as finished.
    for (std::size_t slot = 1; slot < 4; ++slot) EXPECT_FALSE(lap.raceFinished[slot]);
  }
}

TEST(LapCounter, ComputerCarsThatFinishLaterGetTheirTimeAndKeepTheirPlace) {
  RaceWorld world;
  OpenRace(world, 1);
  LapCounter& lap = *world.lapCounter;
  lap.Timer = 60.0f;
  world.SetProgress(0, 0.0f, 4);
  world.Cross(0);
  ASSERT_EQ(world.race->RunningRoutineCount("WinProcessARcade"), 1);

  lap.Timer = 70.0f;
  world.SetProgress(2, 60.0f, 4);
  world.SetProgress(1, 50.0f);
  world.SetProgress(3, 50.0f);
  // The Step has to come before the crossing: it ranks slot 2, at 60 against 50 for the others,
  // and that place is the one the car keeps when it finishes.
  world.Step();
  // Player 1 finished first: the leader on the road is second.
  ASSERT_EQ(lap.carPosition[2], 2);
  world.Cross(2);
  EXPECT_TRUE(lap.raceFinished[2]);
  EXPECT_EQ(lap.carTime[2], 70.0f);
  EXPECT_TRUE(world.Car(2)->raceIsFinished);
  // The race had already ended with player 1; nothing starts over, no score is rewritten.
  EXPECT_EQ(world.race->RunningRoutineCount("WinProcessARcade"), 1);
  // 60000 is player 1's 60 s in thousandths; slot 2's finish at 70 s must not replace it.
  EXPECT_EQ(world.engine.settings().GetInt("CurrentScore"), 60000);

  // Falling back no longer changes a finished car's place; a second crossing keeps its time.
  world.SetProgress(2, 0.0f, 4);
  // Unfinished, slot 2 would now drop behind the cars at 50. Its place stays 2 because finished
  // cars are no longer ranked by progress.
  world.Step();
  EXPECT_EQ(lap.carPosition[2], 2);
  lap.Timer = 80.0f;
  world.Cross(2);
  EXPECT_EQ(lap.carTime[2], 70.0f);
}

// Runs both finishing orders. The first finisher brings up page 5, and page 10, which also ends a
// solo race, comes with the second. No CurrentScore is stored for two players.
TEST(LapCounter, ATwoPlayerRaceEndsWhenTheSecondPlayerFinishes) {
  for (std::size_t first : {0u, 1u}) {
    SCOPED_TRACE("player " + std::to_string(first + 1) + " first");
    const std::size_t second = 1 - first;
    RaceWorld world;
    OpenRace(world, 2);
    LapCounter& lap = *world.lapCounter;

    lap.Timer = 30.0f;
    world.SetProgress(first, 0.0f, 4);
    world.Cross(first);
    EXPECT_TRUE(lap.raceFinished[first]);
    EXPECT_EQ(world.Page(), 5);

    lap.Timer = 31.0f;
    world.SetProgress(second, 0.0f, 4);
    world.Cross(second);
    EXPECT_EQ(world.Page(), 10);
    EXPECT_FALSE(world.engine.settings().HasKey("CurrentScore"));
  }
}

// The finished state is written straight into the fields to force two cars onto one place, and a
// single Step has to part them. The faster car keeps the better place, and place 1 is filled if no
// finisher holds it.
TEST(LapCounter, FinishedCarsOnOnePlaceArePartedByTime) {
  struct Case {
    const char* name;
    int place;
    bool leaderAhead;  // a car that finished before them holds place 1
    float timeB;       // car A (slot 2) finished in 40 s
    int placeA;
    int placeB;
  };
  const Case cases[] = {
      {"both second behind a leader: the slower drops", 2, true, 41.0f, 2, 3},
      {"both second with nobody first: the faster climbs", 2, false, 41.0f, 1, 2},
      {"both first: the slower drops", 1, false, 41.0f, 1, 2},
      {"equal times: the lower slot counts as slower", 2, true, 40.0f, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RaceWorld world;
    OpenRace(world, 1);
    LapCounter& lap = *world.lapCounter;
    lap.Timer = 50.0f;
    world.SetProgress(0, 0.0f);
    world.SetProgress(1, 100.0f);
    if (c.leaderAhead) {
      lap.raceFinished[1] = true;
      lap.carPosition[1] = 1;
      lap.carTime[1] = 30.0f;
    }
    for (std::size_t slot : {2u, 3u}) {
      // Without a finished leader, both cars are level at 100 with slot 1, which is still running,
      // so progress alone could not put them ahead of it.
      world.SetProgress(slot, c.leaderAhead ? 50.0f : 100.0f);
      lap.raceFinished[slot] = true;
      lap.carPosition[slot] = c.place;
    }
    lap.carTime[2] = 40.0f;
    lap.carTime[3] = c.timeB;

    world.Step();
    EXPECT_EQ(lap.carPosition[2], c.placeA);
    EXPECT_EQ(lap.carPosition[3], c.placeB);
  }
}

TEST(LapCounter, InAnyFieldEachCarHoldsOnePlaceAndFinishersRankInTheOrderTheyCrossed) {
  for (const int field : {4, 16, 32}) {
    SCOPED_TRACE(std::to_string(field) + " cars");
    RaceWorld world(field);
    world.race->howManyCarsInRace = field;
    world.Choose("Arcade", 2, std::vector<int>(static_cast<std::size_t>(field), 0));
    world.Open();
    world.Step(kSetUpFrames);
    LapCounter& lap = *world.lapCounter;
    ASSERT_TRUE(lap.initDone());
    ASSERT_EQ(lap.carPosition.size(), static_cast<std::size_t>(field));
    lap.Timer = 60.0f;

    // The cars cross the line in a shuffled order. Each one still to cross shows more progress
    // than those that crossed before it, as a car still running to the line does beside one
    // that stopped just past it.
    std::vector<std::size_t> order;
    // 3 shares no factor with 4, 16 or 32, so each slot turns up exactly once; four cars give 2,
    // 1, 0, 3. A field size divisible by 3 would repeat slots and leave others out.
    for (int i = 0; i < field; ++i) order.push_back(static_cast<std::size_t>((3 * i + 2) % field));
    // Round 0 checks the ranking before anyone has crossed; each later round adds one finisher, up
    // to the full field.
    for (std::size_t crossed = 0; crossed <= order.size(); ++crossed) {
      for (std::size_t m = 0; m < order.size(); ++m)
        world.SetProgress(order[m], m < crossed ? 0.5f : 2.0f + 0.01f * static_cast<float>(m), 4);
      if (crossed > 0) {
        // The quarter second between crossings gives each finisher its own time, so the rule for
        // equal times does not come into play.
        lap.Timer += 0.25f;
        world.Cross(order[crossed - 1]);
      }
      world.Step();
      std::vector<int> places = lap.carPosition;
      std::sort(places.begin(), places.end());
      // Sorted places must read 1 to field, which rules out shared places, gaps and leftover zeros
      // in one check.
      for (int k = 0; k < field; ++k) ASSERT_EQ(places[static_cast<std::size_t>(k)], k + 1);
      for (std::size_t m = 0; m < crossed; ++m)
        EXPECT_EQ(lap.carPosition[order[m]], static_cast<int>(m) + 1) << "slot " << order[m];
    }
  }
}

TEST(LapCounter, TheRaceClockShowsMinutesOnlyOnceThereAreAny) {
  struct Case {
    float seconds;
    const char* shown;
  };
  // Seconds are padded to two digits and thousandths to three, but minutes are not padded: 61 s
  // reads 1:01:000. The float nearest 2.3 lies slightly below it, so cutting off its exact value
  // would give 299 instead of the expected 300.
  const Case cases[] = {
      {0.0f, "00:000"},      {5.25f, "05:250"},      {61.0f, "1:01:000"}, {65.5f, "1:05:500"},
      {600.0f, "10:00:000"}, {3599.5f, "59:59:500"}, {2.3f, "02:300"},  // the float clock's own
                                                                        // digits
  };
  for (const Case& c : cases)
    EXPECT_EQ(LapCounter::FormatRaceTime(c.seconds), c.shown) << c.seconds;
}

// Pause() is a toggle: the first call stops the clock, its text and the copying of progress into
// carProgressDistance, and the second resumes them. The 99 set during the pause therefore shows up
// only after resuming.
TEST(LapCounter, TheRaceClockRunsFromTheStartAndFreezesWhilePaused) {
  RaceWorld world;
  world.inventory->b_Countdown = false;
  OpenRace(world, 1);
  LapCounter& lap = *world.lapCounter;
  const float start = lap.Timer;
  world.Seconds(1.0f);
  // The clock adds up float frame times, so a running clock is compared with a tolerance; the
  // paused one below must match exactly.
  EXPECT_NEAR(lap.Timer, start + 1.0f, 1e-3f);
  EXPECT_EQ(world.clock->text, LapCounter::FormatRaceTime(lap.Timer));

  lap.Pause();
  const float paused = lap.Timer;
  const std::string shown = world.clock->text;
  world.SetProgress(0, 99.0f);
  world.Seconds(1.0f);
  EXPECT_EQ(lap.Timer, paused);
  EXPECT_EQ(world.clock->text, shown);
  EXPECT_EQ(lap.carProgressDistance[0], 0.0f);

  lap.Pause();
  world.Seconds(0.5f);
  EXPECT_NEAR(lap.Timer, paused + 0.5f, 1e-3f);
  EXPECT_EQ(lap.carProgressDistance[0], 99.0f);
}

TEST(LapCounter, ANegativeLapNumberCountsAsNoLaps) {
  RaceWorld world;
  // Set before the race opens, because set-up is where the negative value is replaced by 0 and the
  // single warning is given.
  world.lapCounter->lapNumber = -2;
  OpenRace(world, 1);
  EXPECT_EQ(world.lapCounter->lapNumber, 0);
  EXPECT_EQ(WarningsWith("lapNumber -2 is negative; the race uses 0 laps"), 1);
  EXPECT_EQ(world.player1Laps->GetComponent<platform::Text>()->text, "Lap 1/0");
}

// The car is moved onto the line and the Steps have to detect the contact, unlike the tests that
// report a crossing through world.Cross or OnTriggerEnter. Lap 4 is set first so that this contact
// finishes the car.
TEST(LapCounter, ACarDrivingOverTheLineIsSeenByItsRootTrigger) {
  RaceWorld world;
  OpenRace(world, 1);
  world.SetProgress(0, 0.0f, 4);
  CarController& car = *world.Car(0);
  car.transform().SetPosition({race_testing::kLineSpot.x, 0.16f, race_testing::kLineSpot.z});
  world.Step(5);
  EXPECT_TRUE(world.lapCounter->raceFinished[0]);
  EXPECT_EQ(world.Page(), 10);
}

TEST(LapCounter, LapTimesRunFromLineToLineWhateverPartOfTheCarCrossesFirst) {
  struct Case {
    const char* name;
    bool lapCounterOn;
  };
  for (const Case c : {Case{"counting laps", true}, Case{"with the lap counter off", false}}) {
    SCOPED_TRACE(c.name);
    RaceWorld world;
    world.inventory->b_LapCounter = c.lapCounterOn;
    OpenRace(world, 1);
    LapCounter& lap = *world.lapCounter;
    platform::Collider& body = *world.Car(0)->BodyCollider->GetComponent<platform::Collider>();
    // Simulates one contact with the line at a chosen clock time. The route lap tells crossings
    // apart: a second contact with the same number, by body or root, adds no lap.
    auto crossAt = [&](float clock, int routeLap, bool byTheBody = false) {
      lap.Timer = clock;
      world.SetProgress(0, 0.0f, routeLap);
      if (byTheBody)
        lap.OnTriggerEnter(body);
      else
        world.Cross(0);
    };

    EXPECT_EQ(lap.LapsCompleted(0), 0);
    EXPECT_EQ(lap.CurrentLapTime(0), 0.0f) << "no lap before the first crossing";
    crossAt(1.0f, 1);  // the run from the grid: it opens lap 1
    lap.Timer = 4.5f;
    EXPECT_FLOAT_EQ(lap.CurrentLapTime(0), 3.5f);
    crossAt(24.5f, 2);
    crossAt(24.5f, 2, true);  // the rest of the car over the line: the same crossing
    crossAt(47.0f, 3);
    // The nose reaches the line a step before the root: the lap ends with the nose.
    crossAt(70.0f, 4, true);
    // Lap 3 keeps its end at 70.0 and so lasts 23.0 s, but this root contact is still needed,
    // since a body contact does not finish a car.
    crossAt(70.02f, 4);

    EXPECT_EQ(lap.LapsCompleted(0), 3);
    EXPECT_FLOAT_EQ(lap.LapTime(0, 1), 23.5f);
    EXPECT_FLOAT_EQ(lap.LapTime(0, 2), 22.5f);
    EXPECT_FLOAT_EQ(lap.LapTime(0, 3), 23.0f);
    EXPECT_EQ(lap.LapTime(0, 4), 0.0f);
    EXPECT_FLOAT_EQ(lap.BestLap(0), 22.5f);
    EXPECT_FLOAT_EQ(lap.LastLap(0), 23.0f);
    EXPECT_EQ(lap.raceFinished[0], c.lapCounterOn);
    if (c.lapCounterOn) {
      EXPECT_EQ(lap.CurrentLapTime(0), 0.0f) << "a finished car has no lap";
    }
    // Slots without laps, or outside the list, read as none.
    EXPECT_EQ(lap.LapsCompleted(2), 0);
    EXPECT_EQ(lap.BestLap(7), 0.0f);
    EXPECT_TRUE(lap.lapMarks(-1).empty());
  }
}

// The route lap jumps from 1 to 3 between two crossings, so two laps count as completed but one
// was timed: lap 1 takes 30 - 2 = 28 s. Lap 2 reads 0, and BestLap must skip that 0 rather than
// report it as the fastest.
TEST(LapCounter, ACarFlownOverTheLineTwiceInOneCrossingDrivesNoLap) {
  RaceWorld world;
  OpenRace(world, 1);
  LapCounter& lap = *world.lapCounter;
  lap.Timer = 2.0f;
  world.SetProgress(0, 0.0f, 1);
  world.Cross(0);
  lap.Timer = 30.0f;
  world.SetProgress(0, 0.0f, 3);
  world.Cross(0);
  EXPECT_EQ(lap.LapsCompleted(0), 2);
  EXPECT_FLOAT_EQ(lap.LapTime(0, 1), 28.0f);
  EXPECT_EQ(lap.LapTime(0, 2), 0.0f);
  EXPECT_FLOAT_EQ(lap.BestLap(0), 28.0f);
}

}  // namespace
}  // namespace pitlane
