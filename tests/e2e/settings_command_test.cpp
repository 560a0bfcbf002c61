// `pitlane settings …` run as the player would run it: the real binary, one process per command.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/ordinary_user.h"

// Starts the program once per command and checks its exit status, stdout and stderr. The fixture
// gives each test a temporary folder. Run builds the arguments and environment, starts the child,
// waits for it and reads its output back from two files, while RunOnStore first adds the path of
// the test's store. Commands share nothing but the files on disk, so a get that follows a set
// shows that the value was saved. The tests expect 0 for success, 1 for an absent key or a change
// that could not be saved, and 2 for refused input or a refused store.
extern char** environ;

namespace pitlane {
namespace {

namespace fs = std::filesystem;

// The status stays -1 when no child could be started, a value that no test expects, so a failed
// start cannot pass for a result.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

class SettingsCommand : public testing::Test {
 protected:
  void SetUp() override {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    // The test name and process id keep tests that run side by side in separate processes out of
    // each other's folders.
    folder_ = fs::temp_directory_path() /
              ("pitlane-e2e-" + std::string(test->name()) + "-" + std::to_string(getpid()));
    // A process id can come round again, so whatever an earlier run left under the same name goes
    // first.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    store_ = folder_ / "settings.db";
  }
  void TearDown() override {
    std::error_code ignored;
    // The overload with an error code does not throw, so a failed clean-up does not fail the test.
    fs::remove_all(folder_, ignored);
  }

  // Runs `pitlane settings ARGS…`. Its default store lies in this test's folder, never in the
  // real player's data folder.
  Outcome Run(std::vector<std::string> args) {
    // The binary's path becomes argv[0]: {"get", "Foo"} turns into the path, "settings", "get",
    // "Foo".
    args.insert(args.begin(), {PITLANE_BINARY, "settings"});
    std::vector<char*> argv;
    // The pointers are taken only after the insert, which may move the strings. They point into
    // args, which must stay unchanged until the child has started.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // The caller's own XDG_DATA_HOME must not come first: the program would take it.
    std::vector<char*> envp;
    for (char** variable = environ; *variable; ++variable)
      if (std::string_view(*variable).rfind("XDG_DATA_HOME=", 0) != 0) envp.push_back(*variable);
    // This string needs a name of its own because envp holds only a pointer to its characters,
    // which must live until the child has started.
    std::string dataHome = "XDG_DATA_HOME=" + DataHome().string();
    envp.push_back(dataHome.data());
    envp.push_back(nullptr);

    // Each run truncates and reuses these two files, so their text has to be read before the next
    // command starts.
    const fs::path outFile = folder_ / "stdout", errFile = folder_ / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    Outcome outcome;
    pid_t child = 0;
    int error = 0;
    // Changing the user has to happen in the child between fork and exec, which the plain
    // posix_spawn call below has no step for. The redirections are therefore made by hand here,
    // and the file actions serve only the other branch.
    if (asOrdinaryUser_) {
      // The output files are opened before giving up root, so the child can write them.
      child = fork();
      if (child == 0) {
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // A child that fails before the program runs leaves with 126, or 127 if execve fails. No
        // test expects either, so it shows up as a wrong status. _exit skips the exit handlers and
        // buffers copied from the test process.
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
        if (!test_support::BecomeOrdinaryUser()) _exit(126);
        execve(PITLANE_BINARY, argv.data(), envp.data());
        _exit(127);
      }
      // fork reports failure through -1 and errno, whereas posix_spawn returns the error number
      // itself. Both end up in the same variable, with 0 for success.
      error = child < 0 ? errno : 0;
    } else {
      error = posix_spawn(&child, PITLANE_BINARY, &actions, nullptr, argv.data(), envp.data());
    }
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(error, 0) << "cannot start " << PITLANE_BINARY;
    // Without a child the id may be 0 or -1, and waitpid would take either as a request to wait
    // for some other child.
    if (error != 0) return outcome;
    int status = 0;
    waitpid(child, &status, 0);
    // Death by a signal becomes 128 plus its number, so signal 11 gives 139 and cannot be mistaken
    // for one of the program's expected statuses.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = Read(outFile);
    outcome.err = Read(errFile);
    return outcome;
  }

  // The same with `--settings` pointing into this test's folder.
  Outcome RunOnStore(std::vector<std::string> args) {
    // The path is taken from store_ at each call, so a test can point later commands elsewhere by
    // assigning store_.
    args.push_back("--settings");
    args.push_back(store_.string());
    return Run(std::move(args));
  }

  // A file that cannot be opened reads as an empty string. Binary mode keeps the bytes as they
  // were written.
  static std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The fixture only names this folder and does not create it, so its existence shows that a
  // command wrote there.
  fs::path DataHome() const { return folder_ / "data"; }

  fs::path folder_;
  fs::path store_;
  bool asOrdinaryUser_ = false;  // run the command as "nobody" when the tests run as root
};

TEST_F(SettingsCommand, SetThenGetInANewProcessPrintsTheValue) {
  struct Case {
    const char* key;
    std::vector<std::string> typeArgs;
    const char* value;
    const char* printed;
  };
  // The cases cover the lowest 32-bit int, an exponent printed as a plain decimal, digits kept as
  // text, and an empty text that prints only the newline. Each has its own key, since all of them
  // go into one store.
  const Case cases[] = {
      {"Foo", {"--type", "int"}, "5", "5\n"},
      {"Lives", {"--type", "int"}, "-2147483648", "-2147483648\n"},
      {"Volume", {"--type", "float"}, "0.5", "0.5\n"},
      {"Tenth", {"--type", "float"}, "0.1", "0.1\n"},  // shortest form that reads back exactly
      {"Exponent", {"--type", "float"}, "1e-3", "0.001\n"},
      {"Name", {"--type", "text"}, "Zarvo carV1", "Zarvo carV1\n"},
      {"Digits", {"--type", "text"}, "42", "42\n"},
      {"Empty", {"--type", "text"}, "", "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    std::vector<std::string> args = {"set", c.key, c.value};
    args.insert(args.end(), c.typeArgs.begin(), c.typeArgs.end());
    const Outcome set = RunOnStore(args);
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.out, "");
    const Outcome get = RunOnStore({"get", c.key});
    EXPECT_EQ(get.status, 0) << get.err;
    EXPECT_EQ(get.out, c.printed);
  }
}

TEST_F(SettingsCommand, ValueThatDoesNotParseAsItsTypeIsRefusedAndNothingIsStored) {
  ASSERT_EQ(RunOnStore({"set", "Laps", "3", "--type", "int"}).status, 0);
  // 2147483648 is one more than a 32-bit int can hold, and 1e40 lies beyond the largest float,
  // about 3.4e38. The others have trailing characters, a leading space, no digits, or a value that
  // is not finite.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"int", "abc"},    {"int", "5x"},     {"int", "2147483648"}, {"int", "1.5"},
      {"int", ""},       {"int", " 7"},     {"float", "nan"},      {"float", "inf"},
      {"float", "1e40"}, {"float", "0.5f"}, {"float", ""},
  };
  for (const auto& [type, value] : cases) {
    SCOPED_TRACE(std::string(type) + " \"" + value + "\"");
    // Each bad value is tried on a key that already holds an int and on one that does not exist,
    // so a refusal may neither overwrite the first, its type included, nor create the second.
    for (const char* key : {"Laps", "NewKey"}) {
      const Outcome set = RunOnStore({"set", key, value, "--type", type});
      EXPECT_EQ(set.status, 2);
      EXPECT_NE(set.err.find(value), std::string::npos) << set.err;
    }
  }
  // Nothing changed: the old value stays and no key appeared.
  EXPECT_EQ(RunOnStore({"list"}).out, "Laps\tint\t3\n");
}

TEST_F(SettingsCommand, ListShowsEveryKeySortedWithItsType) {
  for (const std::vector<std::string>& set :
       std::vector<std::vector<std::string>>{{"set", "b_Sound", "on", "--type", "text"},
                                             {"set", "Which_GameMode", "2", "--type", "int"},
                                             {"set", "MasterVolume", "0.75", "--type", "float"},
                                             {"set", "a", "first?", "--type", "text"}}) {
    ASSERT_EQ(RunOnStore(set).status, 0);
  }
  const Outcome list = RunOnStore({"list"});
  EXPECT_EQ(list.status, 0);
  // Keys sort by byte value, capitals before small letters: M, W, a, b. Ignoring case would put
  // "a" and "b_Sound" first. They are stored in a different order, so insertion order would fail
  // too.
  EXPECT_EQ(list.out,
            "MasterVolume\tfloat\t0.75\n"
            "Which_GameMode\tint\t2\n"
            "a\ttext\tfirst?\n"
            "b_Sound\ttext\ton\n");
  EXPECT_EQ(list.err, "");
}

TEST_F(SettingsCommand, AbsentKeySaysAbsentOrPrintsWhatTheGameReads) {
  // Without a type, absence is an error with status 1 and nothing on stdout. With a type, the same
  // key gives a default and status 0.
  const Outcome missing = RunOnStore({"get", "Missing"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("\"Missing\" is absent"), std::string::npos) << missing.err;

  ASSERT_EQ(RunOnStore({"set", "Laps", "3", "--type", "int"}).status, 0);
  // With a type, `get` prints what the game reads: the typed default when absent or of another
  // type.
  const std::vector<std::pair<std::vector<std::string>, const char*>> cases = {
      {{"get", "Missing", "--type", "int"}, "0\n"}, {{"get", "Missing", "--type", "float"}, "0\n"},
      {{"get", "Missing", "--type", "text"}, "\n"}, {{"get", "Laps", "--type", "int"}, "3\n"},
      {{"get", "Laps", "--type", "float"}, "0\n"},
  };
  for (const auto& [args, printed] : cases) {
    // Every case must have four words, since the trace reads the key from args[1] and the type
    // from args[3].
    SCOPED_TRACE(args[1] + " " + args[3]);
    const Outcome get = RunOnStore(args);
    EXPECT_EQ(get.status, 0) << get.err;
    EXPECT_EQ(get.out, printed);
  }
}

TEST_F(SettingsCommand, SetWithoutTypeKeepsTheStoredTypeAndANewKeyNeedsOne) {
  const Outcome untyped = RunOnStore({"set", "Laps", "3"});
  EXPECT_EQ(untyped.status, 2);
  EXPECT_NE(untyped.err.find("--type"), std::string::npos) << untyped.err;
  // The refused command may or may not leave a store file behind. If there is one, it must list
  // nothing.
  EXPECT_FALSE(fs::exists(store_) && RunOnStore({"list"}).out != "");

  ASSERT_EQ(RunOnStore({"set", "Laps", "3", "--type", "int"}).status, 0);
  EXPECT_EQ(RunOnStore({"set", "Laps", "4"}).status, 0);
  // No type is given here, so "four" is judged by the stored type, int, and the 4 set just before
  // must survive.
  const Outcome notAnInt = RunOnStore({"set", "Laps", "four"});
  EXPECT_EQ(notAnInt.status, 2);
  EXPECT_NE(notAnInt.err.find("not an int"), std::string::npos) << notAnInt.err;
  EXPECT_EQ(RunOnStore({"list"}).out, "Laps\tint\t4\n");
}

TEST_F(SettingsCommand, AbsentKeyDeleteAndReset) {
  ASSERT_EQ(RunOnStore({"set", "Keep", "1", "--type", "int"}).status, 0);
  ASSERT_EQ(RunOnStore({"set", "Drop", "x", "--type", "text"}).status, 0);
  EXPECT_EQ(RunOnStore({"delete", "Drop"}).status, 0);
  EXPECT_EQ(RunOnStore({"delete", "Drop"}).status, 0);  // already gone: still fine
  EXPECT_EQ(RunOnStore({"get", "Drop"}).status, 1);
  EXPECT_EQ(RunOnStore({"list"}).out, "Keep\tint\t1\n");
  EXPECT_EQ(RunOnStore({"reset"}).status, 0);
  const Outcome list = RunOnStore({"list"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out, "");
}

TEST_F(SettingsCommand, WithoutSettingsOptionUsesThePlayersDataFolder) {
  // A data folder inherited from whoever runs the tests must lose to the test's own.
  const fs::path inherited = folder_ / "inherited";
  const char* previous = std::getenv("XDG_DATA_HOME");
  // The value is copied before setenv, which may invalidate the pointer from getenv.
  const std::string saved = previous ? previous : "";
  setenv("XDG_DATA_HOME", inherited.c_str(), 1);
  const Outcome set = Run({"set", "Foo", "7", "--type", "int"});
  const Outcome get = Run({"get", "Foo"});
  // The environment is put back before the first ASSERT, which would return early and leave the
  // change to later tests in this process. A variable that was unset is removed again, not set to
  // empty.
  if (previous)
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
  ASSERT_EQ(set.status, 0) << set.err;
  EXPECT_TRUE(fs::exists(DataHome() / "pitlane" / "settings.db"));
  EXPECT_FALSE(fs::exists(inherited));
  EXPECT_EQ(get.out, "7\n");
}

// A file or folder given by mistake is refused whole: status 2, never moved, never written.
TEST_F(SettingsCommand, WhatIsNotASettingsStoreIsRefusedWithStatusTwo) {
  fs::create_directories(folder_ / "folder");
  std::ofstream(folder_ / "folder" / "inside.txt") << "keep";
  std::ofstream(folder_ / "notes.txt") << "my notes";
  const std::vector<std::pair<std::string, const char*>> places = {
      {(folder_ / "folder").string(), "folder"},
      {(folder_ / "notes.txt").string(), "not an SQLite database"},
      {"", "empty"},
      {":memory:", "memory"},
  };
  for (const auto& [place, reason] : places) {
    SCOPED_TRACE(place);
    for (const std::vector<std::string>& command : {std::vector<std::string>{"get", "Foo"},
                                                    {"set", "Foo", "1", "--type", "int"},
                                                    {"list"},
                                                    {"reset"}}) {
      std::vector<std::string> args = command;
      args.push_back("--settings");
      args.push_back(place);
      // Run is used directly because RunOnStore would add a second --settings.
      const Outcome outcome = Run(args);
      EXPECT_EQ(outcome.status, 2) << command[0];
      EXPECT_NE(outcome.err.find(reason), std::string::npos) << outcome.err;
    }
  }
  EXPECT_EQ(Read(folder_ / "folder" / "inside.txt"), "keep");
  EXPECT_EQ(Read(folder_ / "notes.txt"), "my notes");
  std::size_t entries = 0;
  // Only the top level is counted, without the two output files that Run itself puts in this
  // folder.
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder_))
    entries += entry.path().filename() != "stdout" && entry.path().filename() != "stderr";
  EXPECT_EQ(entries, 2u);  // the folder and the notes, nothing moved beside them
}

TEST_F(SettingsCommand, ReadOnlyStoreReadsButRefusesChangesWithStatusTwo) {
  ASSERT_EQ(RunOnStore({"set", "Foo", "5", "--type", "int"}).status, 0);
  fs::permissions(store_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Permission bits do not stop root from writing, so as root the changes below would succeed. The
  // switch comes after the store has been made and its mode changed.
  asOrdinaryUser_ = true;
  const Outcome get = RunOnStore({"get", "Foo"});
  EXPECT_EQ(get.status, 0) << get.err;
  EXPECT_EQ(get.out, "5\n");
  for (const std::vector<std::string>& change :
       {std::vector<std::string>{"set", "Foo", "6"}, {"delete", "Foo"}, {"reset"}}) {
    SCOPED_TRACE(change[0]);
    const Outcome outcome = RunOnStore(change);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_NE(outcome.err.find("read-only"), std::string::npos) << outcome.err;
  }
  asOrdinaryUser_ = false;
  fs::permissions(store_, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(RunOnStore({"get", "Foo"}).out, "5\n");
  std::size_t copies = 0;
  // A refused write must not leave a file with ".corrupt-" in its name beside the store.
  for (const auto& entry : fs::directory_iterator(folder_))
    copies += entry.path().filename().string().find(".corrupt-") != std::string::npos;
  EXPECT_EQ(copies, 0u);
}

TEST_F(SettingsCommand, ChangeThatCannotBeSavedFails) {
  std::ofstream(folder_ / "plain-file") << "not a folder";
  // The store's parent is a regular file, so no folder or database can be made there, even by
  // root. The delete and the reset must report this too, although they have nothing to remove.
  store_ = folder_ / "plain-file" / "settings.db";
  for (const std::vector<std::string>& change :
       {std::vector<std::string>{"set", "Foo", "1", "--type", "int"},
        {"delete", "Foo"},
        {"reset"}}) {
    SCOPED_TRACE(change[0]);
    const Outcome outcome = RunOnStore(change);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find(store_.string()), std::string::npos) << outcome.err;
  }
}

TEST_F(SettingsCommand, ChangeTheFileRefusesFails) {
  ASSERT_EQ(RunOnStore({"set", "Foo", "1", "--type", "int"}).status, 0);
  // The game (here: our own connection) holding the write lock for longer than a command waits.
  sqlite3* game = nullptr;
  ASSERT_EQ(sqlite3_open(store_.c_str(), &game), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock at once instead of at the first write, so the command
  // meets a locked store from its start.
  ASSERT_EQ(sqlite3_exec(game, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const Outcome set = RunOnStore({"set", "Foo", "2"});
  // RunOnStore returns only after the command has ended, so the lock was held for the command's
  // whole life.
  sqlite3_exec(game, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(game);
  EXPECT_EQ(set.status, 1);
  EXPECT_NE(set.err.find("\"Foo\""), std::string::npos) << set.err;
  // The expected words come from SQLite itself, so the test does not depend on their exact
  // wording.
  EXPECT_NE(set.err.find(sqlite3_errstr(SQLITE_BUSY)), std::string::npos) << set.err;
  EXPECT_EQ(RunOnStore({"get", "Foo"}).out, "1\n");
}

TEST_F(SettingsCommand, BadUsageExitsWithStatusTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"fetch", "Foo"},
      {"get"},
      {"get", "Foo", "Bar"},
      {"set", "Foo"},
      {"set", "Foo", "1", "--type", "double"},
      {"list", "--colour"},
      {"get", ""},
      {"set", "", "1", "--type", "int"},
      {"delete", ""},
  };
  for (const std::vector<std::string>& args : cases) {
    std::string joined;
    for (const std::string& arg : args) joined += arg + " ";
    SCOPED_TRACE(joined);
    // No --settings is passed, so a store opened by mistake would appear under DataHome(), which
    // must still not exist after the last case.
    const Outcome outcome = Run(args);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err, "");
  }
  EXPECT_FALSE(fs::exists(DataHome()));
}

}  // namespace
}  // namespace pitlane
