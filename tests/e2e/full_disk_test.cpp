// The settings store on a disk that fills up: on a small file system the test makes itself
// (a tmpfs, which needs root; skipped with a line otherwise). A result that cannot be kept is
// reported (a line and exit status 1), a store that cannot be written is still read, and a first
// Time Trial needs little room for its write-ahead log.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "support/program_run.h"

namespace pitlane::e2e {
namespace {

namespace fs = std::filesystem;
using test_support::Pitlane;
using test_support::ProgramRun;
using test_support::Streams;

class FullDisk : public testing::Test {
 protected:
  void SetUp() override {
    disk_ =
        fs::temp_directory_path() / ("pitlane-full-disk-" + std::to_string(getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(disk_);
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    if (mount("tmpfs", disk_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0700") != 0)
      GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) umount2(disk_.c_str(), MNT_DETACH);
    std::error_code ignored;
    fs::remove_all(disk_, ignored);
  }

  std::uintmax_t Free() const {
    struct statvfs info {};
    statvfs(disk_.c_str(), &info);
    return static_cast<std::uintmax_t>(info.f_bavail) * info.f_frsize;
  }
  // Fills the disk up to `leave` free bytes (to the last byte with 0).
  void Fill(std::uintmax_t leave) {
    std::ofstream filler(disk_ / "filler", std::ios::binary | std::ios::app);
    const std::string block(4096, '\0');
    while (Free() > leave && filler.write(block.data(), block.size())) filler.flush();
  }
  std::string Settings(const char* store) const {
    return " --settings " + (disk_ / store).string();
  }
  ProgramRun TimeTrial(const std::string& name, const char* store) const {
    return Pitlane("--headless --race Harbour_Oval --mode TimeTrial --laps 0 --autopilot --name " +
                   name + Settings(store));
  }

  fs::path disk_;
  bool mounted_ = false;
};

TEST_F(FullDisk, AResultThatCannotBeKeptIsReportedAndTheStoreStillReads) {
  ASSERT_EQ(TimeTrial("FIRST", "settings.db").status, 0);
  Fill(0);
  const ProgramRun lost = TimeTrial("LOST", "settings.db");
  EXPECT_EQ(lost.status, 1) << lost.output;
  EXPECT_NE(lost.output.find("could not be saved"), std::string::npos) << lost.output;
  EXPECT_NE(lost.output.find("No space left on device"), std::string::npos) << lost.output;
  // What the store held is read as it is, not as an empty store.
  const ProgramRun board = Pitlane("leaderboard Harbour_Oval --laps 0" + Settings("settings.db"));
  EXPECT_EQ(board.status, 0) << board.output;
  EXPECT_NE(board.output.find("FIRST"), std::string::npos) << board.output;
  EXPECT_EQ(board.output.find("LOST"), std::string::npos) << board.output;
  const ProgramRun mode =
      Pitlane("settings get Which_GameMode" + Settings("settings.db"), Streams::StdoutOnly);
  EXPECT_EQ(mode.status, 0);
  EXPECT_EQ(mode.output, "TimeTrial\n");
  // A change asked for from the shell says why it was not made.
  const ProgramRun set = Pitlane("settings set Which_GameMode Arcade" + Settings("settings.db"));
  EXPECT_EQ(set.status, 1) << set.output;
  EXPECT_NE(set.output.find("No space left on device"), std::string::npos)
      << set.output;
}

// A first Time Trial on a fresh store fits in 128 KB, write-ahead log and all: the log is
// checkpointed while small, where it used to grow past 200 KB.
TEST_F(FullDisk, AFirstTimeTrialFitsInLittleRoom) {
  Fill(128 * 1024);
  const ProgramRun first = TimeTrial("SMALL", "settings.db");
  EXPECT_EQ(first.status, 0) << first.output;
  EXPECT_EQ(first.output.find("could not"), std::string::npos) << first.output;
  const ProgramRun board = Pitlane("leaderboard Harbour_Oval --laps 0" + Settings("settings.db"));
  EXPECT_NE(board.output.find("SMALL"), std::string::npos) << board.output;
}

}  // namespace
}  // namespace pitlane::e2e
