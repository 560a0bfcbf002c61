// Records: binary values kept beside the settings in the same file.

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/log.h"
#include "platform/settings/settings.h"

namespace pitlane::platform {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Gives each test its own folder and settings file path, and starts it with an empty captured log
// so that log expectations see only its own lines. The store is not opened here, because some
// tests first write the file themselves.
class RecordsTest : public testing::Test {
 protected:
  RecordsTest() {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    // The test name and process id keep test processes running at the same time out of each
    // other's folders.
    folder_ = fs::temp_directory_path() /
              ("pitlane-records-" + std::string(test->name()) + "-" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    file_ = folder_ / "settings.db";
    Log::SetQuiet(true);
    Log::ClearCaptured();
  }
  ~RecordsTest() override {
    std::error_code ignored;
    // The overload taking an error code reports failure without throwing, which matters in a
    // destructor.
    fs::remove_all(folder_, ignored);
  }

  // Runs SQL on the file directly, as another program would.
  void Exec(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
  }
  // Counts the damaged files that a store moved aside, known by ".corrupt-" in their names; each
  // comparison adds 0 or 1.
  std::size_t CopiesAside() const {
    std::size_t copies = 0;
    for (const auto& entry : fs::directory_iterator(folder_))
      copies += entry.path().filename().string().find(".corrupt-") != std::string::npos;
    return copies;
  }

  fs::path folder_;
  fs::path file_;
};

// Byte i is seed + 7 * i, cut to eight bits: seed 3 gives 3, 10, 17, and at i = 37 the sum 262
// wraps to 6. As 7 is odd, a long pattern runs through every byte value, zero included, so storage
// that stopped at a zero byte would show.
Bytes Pattern(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
  return bytes;
}

TEST_F(RecordsTest, RecordsLastAcrossOpeningsBesideTheSettings) {
  {
    const auto store = SettingsStore::Open(file_);
    store->SetString("Harbour_Oval_Lead", "ABC,250,,250,");
    store->SetRecord("Harbour_Oval_Ghost", Pattern(20000, 3));
    // An empty record must stay distinct from a missing one: it reads back as an empty vector,
    // while a missing one reads as no value.
    store->SetRecord("Empty", Bytes{});
    EXPECT_EQ(store->GetRecord("Harbour_Oval_Ghost"), Pattern(20000, 3));
  }
  const auto store = SettingsStore::Open(file_);
  EXPECT_EQ(store->GetString("Harbour_Oval_Lead"), "ABC,250,,250,");
  EXPECT_EQ(store->GetRecord("Harbour_Oval_Ghost"), Pattern(20000, 3));
  EXPECT_EQ(store->GetRecord("Empty"), Bytes{});
  EXPECT_FALSE(store->GetRecord("Ridge_Run_Ghost").has_value());
  // Records are not settings: they do not show among the keys.
  EXPECT_EQ(store->Keys(), std::vector<std::string>{"Harbour_Oval_Lead"});

  store->SetRecord("Harbour_Oval_Ghost", Pattern(10, 9));
  store->DeleteRecord("Empty");
  {
    // The first store is still open, so this second one sees the replacement and the deletion only
    // if they have already reached the file.
    const auto again = SettingsStore::Open(file_);
    EXPECT_EQ(again->GetRecord("Harbour_Oval_Ghost"), Pattern(10, 9));
    EXPECT_FALSE(again->GetRecord("Empty").has_value());
    // DeleteAll clears the records along with the settings, which the next check and the fresh
    // opening below confirm.
    again->DeleteAll();
    EXPECT_FALSE(again->GetRecord("Harbour_Oval_Ghost").has_value());
  }
  EXPECT_FALSE(SettingsStore::Open(file_)->GetRecord("Harbour_Oval_Ghost").has_value());
  EXPECT_TRUE(Log::Captured().empty());
}

TEST_F(RecordsTest, AStoreFromBeforeRecordsOpensAsItIsAndGainsThem) {
  // Builds a file with the settings table alone, which the store must accept and extend in place,
  // without moving it aside.
  Exec(
      "CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, value ANY) STRICT, WITHOUT ROWID;"
      "INSERT INTO settings VALUES ('Laps', 3)");
  const auto store = SettingsStore::Open(file_);
  ASSERT_TRUE(store->persistent());
  EXPECT_EQ(CopiesAside(), 0u);
  EXPECT_EQ(store->GetInt("Laps"), 3);
  store->SetRecord("Ghost", Pattern(100, 1));
  EXPECT_EQ(SettingsStore::Open(file_)->GetRecord("Ghost"), Pattern(100, 1));
  EXPECT_EQ(CopiesAside(), 0u);
}

TEST_F(RecordsTest, ARecordsTableOfAnotherShapeIsNotOurs) {
  Exec(
      "CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, value ANY) STRICT, WITHOUT ROWID;"
      "CREATE TABLE records (key TEXT PRIMARY KEY, value TEXT)");
  // Not ours to use, nor to move: a later version of the game may have made it.
  const auto store = SettingsStore::Open(file_);
  // The store falls back to working without the file, and gives the reason both in refusal() and
  // in the log.
  EXPECT_FALSE(store->persistent());
  EXPECT_NE(store->refusal().find("records table is not strict"), std::string::npos);
  EXPECT_EQ(CopiesAside(), 0u);
  EXPECT_TRUE(Log::CapturedContains("records table is not strict"));
}

TEST_F(RecordsTest, AStoreInMemoryKeepsRecordsForTheRun) {
  const auto store = SettingsStore::InMemory();
  EXPECT_FALSE(store->GetRecord("Ghost").has_value());
  store->SetRecord("Ghost", Pattern(8, 2));
  EXPECT_EQ(store->GetRecord("Ghost"), Pattern(8, 2));
}

// A child rewrites one large record again and again, each copy stamped with a counter, and
// reports each counter once its write returned; it is killed mid-writing. The record read
// afterwards must be one whole copy, at least as new as the last report.
TEST_F(RecordsTest, AKilledWriterLeavesTheLastWholeRecord) {
  constexpr int kRounds = 12;
  int roundsKilledMidWrite = 0;
  for (int round = 0; round < kRounds; ++round) {
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves this branch only by _exit or by being killed, so it never runs on into the
    // parent's checks.
    if (child == 0) {
      close(channel[0]);
      Log::SetQuiet(true);
      const auto store = SettingsStore::Open(file_);
      for (std::uint32_t counter = 1;; ++counter) {
        Bytes copy = Pattern(40000, static_cast<std::uint8_t>(counter));
        // The seed is just the low byte of the counter, so copies 1 and 257 share a pattern; the
        // full counter in the first four bytes tells them apart.
        std::memcpy(copy.data(), &counter, sizeof counter);
        store->SetRecord("Ghost", copy);
        // Reporting after SetRecord returns is what makes a report proof of a finished write; the
        // other order would break the lower bound checked below.
        if (write(channel[1], &counter, sizeof counter) != sizeof counter) _exit(1);
      }
    }
    // The parent must drop its own write end, or the draining loop after the kill would wait
    // forever instead of meeting the end of the pipe.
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
    // Spreads the kill over 1 to 40 reports: round 0 waits for 1, round 1 for 18, round 3 for 12
    // (51 % 40 + 1).
    const int wanted = 1 + (round * 17) % 40;
    while (reports < wanted && readReport()) {
    }
    std::this_thread::sleep_for(std::chrono::microseconds((round * 131) % 400));
    // SIGKILL cannot be caught, so the child's store gets no chance to finish or close anything.
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Reports sent before the kill may still sit in the pipe; reading them out makes the last one
    // the true lower bound.
    while (readReport()) {
    }
    close(channel[0]);
    roundsKilledMidWrite += reports > 0;

    SCOPED_TRACE("round " + std::to_string(round));
    Log::ClearCaptured();
    const auto store = SettingsStore::Open(file_);
    ASSERT_TRUE(store->persistent());
    ASSERT_EQ(CopiesAside(), 0u);
    const std::optional<Bytes> read = store->GetRecord("Ghost");
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->size(), 40000u);
    std::uint32_t counter = 0;
    std::memcpy(&counter, read->data(), sizeof counter);
    EXPECT_GE(counter, reported);
    // The child may die after its write is stored but before reporting it, so with 7 reported the
    // file may hold 7 or 8.
    EXPECT_LE(counter, reported + 1);
    // Rebuilds the copy that belongs to the stored counter; a record mixing bytes of two copies
    // would differ from it.
    Bytes expected = Pattern(40000, static_cast<std::uint8_t>(counter));
    std::memcpy(expected.data(), &counter, sizeof counter);
    EXPECT_EQ(*read, expected);
    // Each round starts a fresh count.
    store->DeleteRecord("Ghost");
  }
  // Integer division makes this 12 * 4 / 5 = 9 rounds that must have had at least one report.
  EXPECT_GE(roundsKilledMidWrite, kRounds * 4 / 5);
}

}  // namespace
}  // namespace pitlane::platform
