// A writer killed at any moment loses nothing it reported as written and leaves a sound file.
// Each test forks a child that writes in a loop through the game's own code and reports each
// write once it returned; the child is killed with SIGKILL at varied moments, again and again on
// the same file, and every reported write is read back.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/game_types.h"
#include "championship/championship_m.h"
#include "championship/leaderboard_system.h"
#include "data/championship_inventory.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "race/ghost_record.h"
#include "race/time_result.h"

namespace pitlane {
namespace {

namespace fs = std::filesystem;
using platform::SettingsStore;

constexpr int kRounds = 120;

std::string IntegrityCheck(const fs::path& file) {
  sqlite3* db = nullptr;
  std::string result = "cannot open";
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
      result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    else
      result = sqlite3_errmsg(db);
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return result;
}

class KillSafety : public testing::Test {
 protected:
  void SetUp() override {
    platform::Log::SetQuiet(true);
    folder_ = fs::temp_directory_path() /
              ("pitlane-kill-" +
               std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    file_ = folder_ / "settings.db";
  }
  void TearDown() override {
    fs::remove_all(folder_);
    platform::Log::SetQuiet(false);
  }

  // In the child: `start` opens what it needs and returns the write of number n (1, 2, …).
  // In the parent, after each kill: `check` gets the reopened store and the last number
  // reported, and returns what is wrong ("" when nothing).
  using Writer = std::function<void(std::uint32_t)>;
  void KillAgainAndAgain(const std::function<Writer()>& start,
                         const std::function<std::string(SettingsStore&, std::uint32_t)>& check) {
    int killedMidWrite = 0;
    std::uint64_t verified = 0;
    for (int round = 0; round < kRounds; ++round) {
      int channel[2];
      ASSERT_EQ(pipe(channel), 0);
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        close(channel[0]);
        const Writer write = start();
        for (std::uint32_t n = 1;; ++n) {
          write(n);
          if (::write(channel[1], &n, sizeof n) != sizeof n) _exit(1);
        }
      }
      close(channel[1]);
      std::uint32_t reported = 0;
      int reports = 0;
      const auto readReport = [&] {
        std::uint32_t value = 0;
        if (read(channel[0], &value, sizeof value) != sizeof value) return false;
        reported = value;
        ++reports;
        return true;
      };
      if (round % 10 == 0) {
        // While the child starts or opens the store.
        std::this_thread::sleep_for(std::chrono::microseconds(round * 20));
      } else {
        // Counting reports rather than time lands the kills mid-writing on a slow machine too;
        // the extra pause lands them anywhere inside a write or a checkpoint.
        const int wanted = 1 + (round * 37) % 150;
        while (reports < wanted && readReport()) {
        }
        std::this_thread::sleep_for(std::chrono::microseconds((round * 131) % 400));
      }
      kill(child, SIGKILL);
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself in round " << round;
      while (readReport()) {
      }
      close(channel[0]);
      killedMidWrite += reports > 0;

      SCOPED_TRACE("round " + std::to_string(round) + ", last reported " +
                   std::to_string(reported));
      if (fs::exists(file_)) {
        ASSERT_EQ(IntegrityCheck(file_), "ok");
      }
      const auto store = SettingsStore::Open(file_);
      ASSERT_TRUE(store->persistent());
      ASSERT_FALSE(store->readOnly());
      for (const auto& entry : fs::directory_iterator(folder_))
        ASSERT_EQ(entry.path().filename().string().find(".corrupt-"), std::string::npos);
      ASSERT_EQ(check(*store, reported), "");
      verified += reported;
      // Each round starts afresh, so a round proves its own writes.
      store->DeleteAll();
    }
    // The kills must have landed mid-writing, or the test proved nothing.
    EXPECT_GE(killedMidWrite, kRounds * 4 / 5);
    std::printf("%d kills, %d of them mid-writing; %llu acknowledged writes read back\n", kRounds,
                killedMidWrite, static_cast<unsigned long long>(verified));
  }

  fs::path folder_;
  fs::path file_;
};

TEST_F(KillSafety, EverySettingWrittenBeforeTheKillIsReadBack) {
  KillAgainAndAgain(
      [this]() -> Writer {
        std::shared_ptr<SettingsStore> store = SettingsStore::Open(file_);
        // Long texts fill the write-ahead log quickly, so checkpoints come often.
        return [store](std::uint32_t n) {
          store->SetInt("Write" + std::to_string(n), static_cast<int>(n));
          store->SetString("Padding", std::string(3000, static_cast<char>('a' + n % 26)));
          if (n % 7 == 0) store->DeleteKey("Padding");
        };
      },
      [](SettingsStore& store, std::uint32_t reported) -> std::string {
        for (std::uint32_t n = 1; n <= reported; ++n)
          if (store.GetInt("Write" + std::to_string(n)) != static_cast<int>(n))
            return "write " + std::to_string(n) + " was lost";
        return "";
      });
}

// The leaderboard grows by one record a run, each a read, an append and one committed write.
TEST_F(KillSafety, EveryLeaderboardRunAppendedBeforeTheKillIsReadBack) {
  KillAgainAndAgain(
      [this]() -> Writer {
        auto engine = std::make_shared<platform::Engine>();
        app::RegisterGameTypes(engine->types());
        engine->SetSettings(SettingsStore::Open(file_));
        platform::Scene& scene = engine->CreateScene("Harbour_Oval");
        engine->SetActiveScene(&scene);
        auto* board = scene.CreateObject("Leaderboard")->AddComponent<LeaderboardSystem>();
        return [engine, board](std::uint32_t n) {
          engine->settings().SetInt("CurrentScore", static_cast<int>(20000 + n));
          board->Validate();
        };
      },
      [](SettingsStore& store, std::uint32_t reported) -> std::string {
        const LeaderboardRead read =
            LeaderboardSystem::ReadLeaderboard(store.GetString("Harbour_Oval_Lead"));
        if (!read.skipped.empty()) return "a record was damaged: " + read.skipped.front();
        if (read.rows.size() < reported || read.rows.size() > reported + 1)
          return std::to_string(read.rows.size()) + " runs stored for " + std::to_string(reported) +
                 " reported";
        return "";
      });
}

TEST_F(KillSafety, TheGhostWrittenBeforeTheKillIsReadBackWhole) {
  KillAgainAndAgain(
      [this]() -> Writer {
        std::shared_ptr<SettingsStore> store = SettingsStore::Open(file_);
        return [store](std::uint32_t n) {
          GhostRecord record;
          record.carName = "Car_01";
          record.timeMs = static_cast<int>(n);
          // A minute of run: 600 poses, about 12 KB.
          for (int k = 0; k < 600; ++k)
            record.keys.push_back({platform::Vec3(k * 0.1f, 0.0f, static_cast<float>(n)), {}});
          store->SetRecord(GhostKey("Harbour_Oval"), record.Encode());
        };
      },
      [](SettingsStore& store, std::uint32_t reported) -> std::string {
        const auto bytes = store.GetRecord(GhostKey("Harbour_Oval"));
        if (!bytes) return reported == 0 ? "" : "the ghost was lost";
        const auto record = GhostRecord::Decode(*bytes);
        if (!record) return "the ghost does not decode: " + record.error().message;
        const auto time = static_cast<std::uint32_t>(record->timeMs);
        if (time < reported || time > reported + 1)
          return "ghost " + std::to_string(time) + " read for " + std::to_string(reported);
        if (record->keys.size() != 600) return "the ghost lost poses";
        return "";
      });
}

// A game whose player has just won the first of two championships, the second opening three
// tracks, on the store at `file`.
struct ChampionshipToWin {
  static constexpr const char* kTracks[] = {"Pinewood_Circuit", "Canyon_Twist",
                                            "Coastal_Speedway"};

  explicit ChampionshipToWin(const fs::path& file) {
    app::RegisterGameTypes(engine.types());
    engine.SetSettings(SettingsStore::Open(file));
    _Championship first;
    first.scenesName = {"Harbour_Oval"};
    _Championship second;
    second.scenesName.assign(std::begin(kTracks), std::end(kTracks));
    second.UnlockChampionship = false;
    inventory.listOfChampionship = {first, second};
    platform::Scene& scene = engine.CreateScene("Harbour_Oval");
    engine.SetActiveScene(&scene);
    manager = scene.CreateObject("championshipManager")->AddComponent<championshipM>();
    manager->champInventory = &inventory;
    result = scene.CreateObject("Result_Championship")->AddComponent<TimeResult>();
    engine.RunFrame(platform::Time::kFixedStep);
    engine.settings().SetInt("HowManyPlayers", 1);
  }

  void Reset() {
    SettingsStore& settings = engine.settings();
    // Back to before the win, the state first, so the store is never open without tracks.
    settings.DeleteKey(championshipM::kStateKey);
    for (const char* track : kTracks) settings.DeleteKey(std::string(track) + "_Lock");
    manager->listChampionshipState = {true, false};
    manager->currentSelectedChampionship = 0;
    manager->currentTrackInTheList = 1;
  }
  // Player 1 (car 0) has won the one-track series.
  void Win() { result->Zarvo_checkIfNewChampionshipNeedToBeUnlocked({0, 1}, {2, 1}); }

  // What is wrong with the unlock `store` holds ("" when nothing): an open championship must
  // have its tracks open.
  static std::string Check(SettingsStore& store, bool mustBeOpen) {
    const std::string state = store.GetString(championshipM::kStateKey);
    if (state != "True,True,") {
      if (mustBeOpen) return "the win's first commit holds the state \"" + state + "\"";
      // Killed before this round's unlock, or mid-reset: a reported unlock is reset first.
      return state.empty() || state == "True,False," ? "" : "state \"" + state + "\"";
    }
    for (const char* track : kTracks)
      if (store.GetString(std::string(track) + "_Lock") != "Unlocked")
        return "the championship is unlocked but " + std::string(track) + " is locked";
    return "";
  }

  // Before the engine, whose manager points at it.
  championshipInventory inventory;
  platform::Engine engine;
  championshipM* manager = nullptr;
  TimeResult* result = nullptr;
};

// Winning a championship opens the next one and its tracks in one commit: a kill leaves both or
// neither, never an open championship whose tracks stay locked for good.
TEST_F(KillSafety, AChampionshipUnlockedBeforeTheKillHasItsTracksOpen) {
  KillAgainAndAgain(
      [this]() -> Writer {
        auto game = std::make_shared<ChampionshipToWin>(file_);
        return [game](std::uint32_t) {
          game->Reset();
          game->Win();
        };
      },
      [](SettingsStore& store, std::uint32_t reported) -> std::string {
        const std::string wrong = ChampionshipToWin::Check(store, false);
        return wrong.empty() ? wrong : wrong + " (" + std::to_string(reported) + " reported)";
      });
}

// The same kill, landed for certain: the game dies the moment the win's first commit is in.
TEST_F(KillSafety, AKillJustAfterTheWinsFirstCommitFindsItsTracksOpen) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ChampionshipToWin game(file_);
    game.Reset();
    SettingsStore::SetAfterCommit([] { _exit(0); });
    game.Win();
    _exit(3);  // nothing was committed
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  const auto store = SettingsStore::Open(file_);
  EXPECT_EQ(ChampionshipToWin::Check(*store, true), "");
}

}  // namespace
}  // namespace pitlane
