// `pitlane settings …` run as the player would run it: the real binary, one process per command.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts the real binary with `posix_spawn`, waits for it, and checks its exit status and what it
// wrote to each output stream. Every test gets a folder of its own for the store, the captured
// streams and the data home, made in `SetUp` and removed in `TearDown`. `RunOnStore` adds the
// store's path and goes through `Run`, which returns an `Outcome`. Since every command is a new
// process, a value set by one can reach the next only through the file on disk. POSIX leaves it to
// the program to declare `environ`, which `Run` copies for the child.
extern char** environ;

namespace pitlane {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  // Stays -1 if the process never started, a value no real exit code can take.
  int status = -1;
  std::string out;
  std::string err;
};

class SettingsCommand : public testing::Test {
 protected:
  void SetUp() override {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    // The test's name and the process id keep tests that run at the same time in separate folders.
    folder_ = fs::temp_directory_path() /
              ("pitlane-e2e-" + std::string(test->name()) + "-" + std::to_string(getpid()));
    // Process ids get reused, so a folder left by an earlier run may still be here; an old store
    // in it would spoil the results.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    store_ = folder_ / "settings.db";
  }
  void TearDown() override {
    // The overload with an error code does not throw on a file system error, so a failed cleanup
    // does not fail the test.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // Runs `pitlane settings ARGS…`. Its default store lies in this test's folder, never in the
  // real player's data folder.
  Outcome Run(std::vector<std::string> args) {
    args.insert(args.begin(), {PITLANE_BINARY, "settings"});
    // `argv` only points into the strings of `args`, so `args` must not change from here until the
    // child has been started. The null at the end marks where the list stops.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** variable = environ; *variable; ++variable) envp.push_back(*variable);
    std::string dataHome = "XDG_DATA_HOME=" + DataHome().string();
    envp.push_back(dataHome.data());
    envp.push_back(nullptr);

    // Files, unlike pipes, need no reading while the child runs, so a long output cannot block it.
    // Each run truncates them, so an `Outcome` holds the text of one command only.
    const fs::path outFile = folder_ / "stdout", errFile = folder_ / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    Outcome outcome;
    pid_t child = 0;
    // `posix_spawn` returns the error number itself instead of setting `errno`.
    const int error =
        posix_spawn(&child, PITLANE_BINARY, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // An `ASSERT_` macro would not compile in a function that returns a value, hence the check and
    // the early return.
    EXPECT_EQ(error, 0) << "cannot start " << PITLANE_BINARY;
    if (error != 0) return outcome;
    int status = 0;
    // The files are read only after the child has ended, when its output is complete.
    waitpid(child, &status, 0);
    // A death by signal becomes 128 plus its number, as in a shell: SIGABRT (6) gives 134, which
    // cannot pass for the 1 or 2 that tests expect of a refusal.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = Read(outFile);
    outcome.err = Read(errFile);
    return outcome;
  }

  // The same with `--settings` pointing into this test's folder.
  Outcome RunOnStore(std::vector<std::string> args) {
    // `store_` is read at each call, so a test can point later commands elsewhere by assigning to
    // it.
    args.push_back("--settings");
    args.push_back(store_.string());
    return Run(std::move(args));
  }

  static std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // Stream buffer iterators keep white space and the final newline, which the tests compare
    // exactly. A file that cannot be opened reads as empty.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // `SetUp` does not create this folder, so its existence shows that a command wrote there.
  fs::path DataHome() const { return folder_ / "data"; }

  fs::path folder_;
  fs::path store_;
};

TEST_F(SettingsCommand, SetThenGetInANewProcessPrintsTheValue) {
  struct Case {
    const char* key;
    std::vector<std::string> typeArgs;
    const char* value;
    const char* printed;
  };
  // The Lives row is the smallest 32-bit int, and its leading minus must be read as a value, not
  // an option.
  const Case cases[] = {
      {"Foo", {"--type", "int"}, "5", "5\n"},
      {"Lives", {"--type", "int"}, "-2147483648", "-2147483648\n"},
      {"Volume", {"--type", "float"}, "0.5", "0.5\n"},
      {"Tenth", {"--type", "float"}, "0.1", "0.1\n"},  // shortest form that reads back exactly
      {"Exponent", {"--type", "float"}, "1e-3", "0.001\n"},
      {"Name", {"--type", "text"}, "Zarvo carV1", "Zarvo carV1\n"},
      {"Digits", {}, "42", "42\n"},  // text is the default type
      {"Empty", {}, "", "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // The first row runs as `settings set Foo 5 --type int --settings …/settings.db`.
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
  // 2147483648 is one more than a 32-bit int holds. 1e40 would fit a double but lies beyond the
  // largest float, about 3.4e38.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"int", "abc"},    {"int", "5x"},     {"int", "2147483648"}, {"int", "1.5"},
      {"int", ""},       {"int", " 7"},     {"float", "nan"},      {"float", "inf"},
      {"float", "1e40"}, {"float", "0.5f"}, {"float", ""},
  };
  for (const auto& [type, value] : cases) {
    SCOPED_TRACE(std::string(type) + " \"" + value + "\"");
    // Tries both an existing key and a new one, so a refusal may neither overwrite nor insert.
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
       std::vector<std::vector<std::string>>{{"set", "b_Sound", "on"},
                                             {"set", "Which_GameMode", "2", "--type", "int"},
                                             {"set", "MasterVolume", "0.75", "--type", "float"},
                                             {"set", "a", "first?"}}) {
    ASSERT_EQ(RunOnStore(set).status, 0);
  }
  const Outcome list = RunOnStore({"list"});
  EXPECT_EQ(list.status, 0);
  // The order is by byte value, where capitals come before small letters: `Which_GameMode`
  // precedes `a`.
  EXPECT_EQ(list.out,
            "MasterVolume\tfloat\t0.75\n"
            "Which_GameMode\tint\t2\n"
            "a\ttext\tfirst?\n"
            "b_Sound\ttext\ton\n");
  EXPECT_EQ(list.err, "");
}

TEST_F(SettingsCommand, AbsentKeyDeleteAndReset) {
  // Nothing has been set yet, so this `get` also covers a store that does not exist. An absent key
  // gives 1, apart from the 2 of bad usage.
  const Outcome missing = RunOnStore({"get", "Missing"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("no key Missing"), std::string::npos) << missing.err;

  ASSERT_EQ(RunOnStore({"set", "Keep", "1", "--type", "int"}).status, 0);
  ASSERT_EQ(RunOnStore({"set", "Drop", "x"}).status, 0);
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
  ASSERT_EQ(Run({"set", "Foo", "7", "--type", "int"}).status, 0);
  EXPECT_TRUE(fs::exists(DataHome() / "pitlane" / "settings.db"));
  EXPECT_EQ(Run({"get", "Foo"}).out, "7\n");
}

TEST_F(SettingsCommand, ChangeThatCannotBeSavedFails) {
  // A path below a plain file cannot be created by any user, root included, which file permissions
  // would not guarantee.
  std::ofstream(folder_ / "plain-file") << "not a folder";
  store_ = folder_ / "plain-file" / "settings.db";
  for (const std::vector<std::string>& change :
       {std::vector<std::string>{"set", "Foo", "1"}, {"delete", "Foo"}, {"reset"}}) {
    SCOPED_TRACE(change[0]);
    const Outcome outcome = RunOnStore(change);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find(store_.string()), std::string::npos) << outcome.err;
  }
}

TEST_F(SettingsCommand, ChangeTheFileRefusesFails) {
  ASSERT_EQ(RunOnStore({"set", "Foo", "1"}).status, 0);
  // The game (here: our own connection) holding the write lock for longer than a command waits.
  sqlite3* game = nullptr;
  ASSERT_EQ(sqlite3_open(store_.c_str(), &game), SQLITE_OK);
  // `BEGIN IMMEDIATE` takes the write lock at once; a plain `BEGIN` would wait for the first write
  // and leave the store open to the command.
  ASSERT_EQ(sqlite3_exec(game, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const Outcome set = RunOnStore({"set", "Foo", "2"});
  // The lock goes before the checks, so the final `get` meets a free store.
  sqlite3_exec(game, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(game);
  EXPECT_EQ(set.status, 1);
  EXPECT_NE(set.err.find("\"Foo\""), std::string::npos) << set.err;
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
  };
  for (const std::vector<std::string>& args : cases) {
    std::string joined;
    for (const std::string& arg : args) joined += arg + " ";
    SCOPED_TRACE(joined);
    // Uses `Run` without a store path, so a command that wrote despite its bad arguments would
    // create the data home checked at the end.
    const Outcome outcome = Run(args);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err, "");
  }
  EXPECT_FALSE(fs::exists(DataHome()));
}

}  // namespace
}  // namespace pitlane
