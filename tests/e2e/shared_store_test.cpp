// Two games on one settings store, as a player with two windows open (or a game and a script)
// would have them: every run either game reports is in the store afterwards, and a store held
// locked by another program is waited for rather than played past.
//
// PITLANE_SHARED_STORE_ROUNDS=N runs N rounds of the two simultaneous Time Trials (a long mode;
// the normal run keeps to a few seconds).

#include <chrono>
#include <cstdlib>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "app/game_run.h"
#include "app/race_run.h"
#include "e2e/stored_runs.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "race/ghost_car.h"
#include "race/ghost_record.h"
#include "race/race_recorder.h"

namespace pitlane::e2e {
namespace {

int Rounds(int normal) {
  if (const char* asked = std::getenv("PITLANE_SHARED_STORE_ROUNDS")) return std::atoi(asked);
  return normal;
}

class SharedStore : public StoredRuns {
 protected:
  // A Time Trial on the short oval that enters `name`, in its own process.
  std::future<ProgramRun> TimeTrial(const std::string& name) const {
    const std::string arguments =
        "--headless --race Harbour_Oval --mode TimeTrial --laps 0 "
        "--autopilot --name " +
        name + Settings();
    return std::async(std::launch::async, [arguments] { return Pitlane(arguments); });
  }
  // The names on the track's leaderboard, as the leaderboard command prints them.
  std::multiset<std::string> Names() const {
    const ProgramRun board =
        Pitlane("leaderboard Harbour_Oval --laps 0 --json" + Settings(), Streams::StdoutOnly);
    std::multiset<std::string> names;
    const json rows = json::parse(board.output, nullptr, false);
    if (rows.is_discarded()) return names;
    for (const json& row : rows.value("rows", json::array())) names.insert(row.value("name", ""));
    return names;
  }
};

TEST_F(SharedStore, TwoTimeTrialsAtOnceBothKeepTheirRuns) {
  const int rounds = Rounds(12);
  int acknowledged = 0;
  for (int round = 0; round < rounds; ++round) {
    const std::string first = "A" + std::to_string(round);
    const std::string second = "B" + std::to_string(round);
    auto one = TimeTrial(first);
    auto other = TimeTrial(second);
    const ProgramRun a = one.get();
    const ProgramRun b = other.get();
    ASSERT_EQ(a.status, 0) << a.output;
    ASSERT_EQ(b.status, 0) << b.output;
    acknowledged += 2;
  }
  const std::multiset<std::string> names = Names();
  for (int round = 0; round < rounds; ++round)
    for (const char* player : {"A", "B"}) {
      const std::string name = player + std::to_string(round);
      EXPECT_EQ(names.count(name), 1u) << name << " was acknowledged but is not stored";
    }
  EXPECT_GE(static_cast<int>(names.size()), acknowledged);
}

TEST_F(SharedStore, TwoChampionshipsAtOnceBothUnlockTheNextOne) {
  for (int round = 0; round < Rounds(2); ++round) {
    SCOPED_TRACE(round);
    fs::remove(Store());
    const std::string arguments =
        "--headless --championship 1 --laps 0 --cars 1 --autopilot --json" + Settings();
    auto one =
        std::async(std::launch::async, [&] { return Pitlane(arguments, Streams::StdoutOnly); });
    auto other =
        std::async(std::launch::async, [&] { return Pitlane(arguments, Streams::StdoutOnly); });
    for (const ProgramRun& run : {one.get(), other.get()}) {
      ASSERT_EQ(run.status, 0) << run.output;
      const json result = json::parse(run.output, nullptr, false);
      ASSERT_FALSE(result.is_discarded()) << run.output;
      // One of the two may find it unlocked by the other already; neither may lose it.
      EXPECT_TRUE(result["unlocked"] == 2 || result["outcome"].get<std::string>().find(
                                                 "already unlocked") != std::string::npos)
          << run.output;
    }
    EXPECT_EQ(Get("chamionnshipState"), "True,True,");
    for (const char* track : {"Pinewood_Circuit", "Canyon_Twist", "Coastal_Speedway"})
      EXPECT_EQ(Get(std::string(track) + "_Lock"), "Unlocked") << track;
  }
}

// Another program holding the store's write lock while a game starts: the game waits for it
// and keeps every change, where it used to play on, lose what it wrote meanwhile and exit 0.
TEST_F(SharedStore, AStoreHeldLockedAtStartIsWaitedFor) {
  ASSERT_EQ(Pitlane("--headless --race Harbour_Oval --laps 0 --autopilot" + Settings()).status, 0);
  ASSERT_EQ(Get("Which_GameMode"), "Arcade");
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(Store().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other,
                         "BEGIN IMMEDIATE; INSERT OR REPLACE INTO settings VALUES "
                         "('HeldBy', 'another program')",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  auto waiting = TimeTrial("LATER");
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  const ProgramRun run = waiting.get();
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("could not save"), std::string::npos) << run.output;
  EXPECT_EQ(Names().count("LATER"), 1u) << run.output;
  EXPECT_EQ(Get("Which_GameMode"), "TimeTrial");
  EXPECT_EQ(Get("HeldBy"), "another program");
}

// Another game beats this one's run after it became the ghost and before its best run is kept:
// the best run to watch stays the other game's, not replaced by this slower one.
TEST_F(SharedStore, ABestRunBeatenMeanwhileByAnotherGameIsNotKept) {
  platform::Log::SetQuiet(true);
  app::RunOptions run;
  run.content = std::filesystem::path(PITLANE_SOURCE_DIR) / "content";
  run.settings = Store();
  auto made = app::MakeGameEngine(run);
  ASSERT_TRUE(made.ok()) << made.error().message;
  platform::Engine& engine = **made;
  RaceRecorder recorder(engine, 1);
  app::RaceOptions race;
  race.track = "Harbour_Oval";
  race.mode = "TimeTrial";
  race.laps = 0;
  race.autopilot = true;
  auto track = app::SetUpRace(engine, run, race);
  ASSERT_TRUE(track.ok()) << track.error().message;
  const auto became = [&] {
    const auto* ghost = engine.FindComponent<GhostCar>("TimeTrialGhost");
    return ghost != nullptr && ghost->storedThisRace();
  };
  for (int frame = 0; frame < 60 * 120 && !became(); ++frame) {
    app::EngageAutopilotWhenReady(*track, race);
    engine.RunFrame(platform::Time::kFixedStep);
  }
  ASSERT_TRUE(became());

  const std::string ghostKey = GhostKey(race.track);
  const std::string bestKey = RaceRecorder::BestRunKey(race.track);
  {
    const auto other = platform::SettingsStore::Open(Store());
    platform::Result<GhostRecord> faster = GhostRecord::Decode(other->GetRecord(ghostKey).value());
    ASSERT_TRUE(faster.ok());
    faster->timeMs -= 1000;
    const std::vector<std::uint8_t> theirs = {1, 2, 3};
    ASSERT_TRUE(other->Update([&](platform::SettingsStore::Transaction& stored) {
      stored.SetRecord(ghostKey, faster->Encode());
      stored.SetRecord(bestKey, theirs);
    }));
  }
  recorder.Finish();
  platform::Log::SetQuiet(false);
  EXPECT_EQ(platform::SettingsStore::Open(Store())->GetRecord(bestKey),
            (std::vector<std::uint8_t>{1, 2, 3}));
}

}  // namespace
}  // namespace pitlane::e2e
