#include "platform/settings.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/log.h"
#include "support/ordinary_user.h"

namespace pitlane::platform {
namespace {

namespace fs = std::filesystem;
using Type = SettingsStore::Type;

// A fresh folder per test, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    path_ =
        fs::temp_directory_path() / ("pitlane-" + std::string(test->name()) + "-" +
                                     std::to_string(getpid()) + "-" + std::to_string(std::rand()));
    // rand() is not seeded here and repeats from run to run, so a process id used again could lead
    // to an old folder; it is emptied first.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  fs::path operator/(const char* name) const { return path_ / name; }

 private:
  fs::path path_;
};

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Compares without printing the bytes, which may be long and binary.
testing::AssertionResult HoldsBytes(const fs::path& file, const std::string& expected) {
  const std::string actual = ReadBytes(file);
  if (actual == expected) return testing::AssertionSuccess();
  return testing::AssertionFailure() << file << " holds " << actual.size()
                                     << " bytes differing from the expected " << expected.size();
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
  // The temporary stream closes at the end of the statement, so the bytes are in the file before a
  // store opens it.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs SQL on the file through a connection of our own, to build or inspect files without
// trusting the store under test.
void Sql(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  // EXPECT, not ASSERT, so the error text is freed and the connection closed even when the SQL
  // fails.
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << (error ? error : "") << " in " << sql;
  sqlite3_free(error);
  sqlite3_close(db);
}

// Returns "ok" for a sound file, otherwise SQLite's first complaint or its error text. Opening
// without the create flag makes a missing file an error instead of a new empty database. The text
// is copied into result before finalize and close, which end the life of SQLite's own strings.
std::string IntegrityCheck(const fs::path& file) {
  sqlite3* db = nullptr;
  std::string result = "cannot open";
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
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

// Files beside `file` that the store made by moving a damaged copy aside.
std::vector<fs::path> CopiesMovedAside(const fs::path& file) {
  std::vector<fs::path> copies;
  const std::string prefix = file.filename().string() + ".corrupt-";
  for (const auto& entry : fs::directory_iterator(file.parent_path())) {
    const std::string name = entry.path().filename().string();
    // rfind at position 0 tests for a prefix. A moved log is left out so that one damaged file
    // counts as one copy.
    if (name.rfind(prefix, 0) == 0 && name.find("-wal") == std::string::npos) {
      copies.push_back(entry.path());
    }
  }
  // Directory order is unspecified, so sorting gives the tests a fixed order.
  std::sort(copies.begin(), copies.end());
  return copies;
}

// "settings.db.corrupt-YYYYMMDD-HHMMSS", with no number after it.
bool IsFirstCopyName(const std::string& name) {
  const std::string prefix = "settings.db.corrupt-";
  // min keeps substr from throwing on a name shorter than the prefix; such a name is then refused
  // by the next line.
  const std::string stamp = name.substr(std::min(prefix.size(), name.size()));
  // Eight digits, a dash and six digits make 15 characters, with the dash at index 8. A numbered
  // copy ending in "-1" has 17 and is refused. The size is tested before stamp[8] is read.
  if (name.rfind(prefix, 0) != 0 || stamp.size() != 15 || stamp[8] != '-') return false;
  for (std::size_t i = 0; i < stamp.size(); ++i)
    if (i != 8 && !std::isdigit(static_cast<unsigned char>(stamp[i]))) return false;
  return true;
}

class SettingsStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    Log::SetQuiet(true);
    Log::ClearCaptured();
  }
  void TearDown() override { Log::SetQuiet(false); }

  TempFolder folder_;
  // Built from folder_, so it must stay declared after it: members are initialised in declaration
  // order.
  const fs::path file_ = folder_ / "settings.db";
};

TEST_F(SettingsStoreTest, AbsentKeysReadAsDefaults) {
  const auto store = SettingsStore::InMemory();
  EXPECT_FALSE(store->persistent());
  EXPECT_TRUE(store->path().empty());
  EXPECT_EQ(store->GetInt("Missing"), 0);
  EXPECT_EQ(store->GetFloat("Missing"), 0.0f);
  EXPECT_EQ(store->GetString("Missing"), "");
  EXPECT_FALSE(store->HasKey("Missing"));
  EXPECT_EQ(store->TypeOf("Missing"), std::nullopt);
  EXPECT_TRUE(store->Keys().empty());
  store->DeleteKey("Missing");
  EXPECT_FALSE(store->HasKey("Missing"));
}

// Each value must come back with its type and exact bits, from memory and from the file, and
// stay invisible to the getters of the other types.
TEST_F(SettingsStoreTest, ValuesKeepTypeAndExactBitsAcrossReopen) {
  struct Case {
    std::string key;
    std::variant<int, float, std::string> value;  // in the order of SettingsStore::Type

    Type type() const { return static_cast<Type>(value.index()); }
    // These three follow the store's rule that a getter of another type gives its default, so one
    // loop can check every getter on every case: for "Volume" they give 0, 0.1 and an empty
    // string.
    int Int() const { return type() == Type::Int ? std::get<int>(value) : 0; }
    float Float() const { return type() == Type::Float ? std::get<float>(value) : 0.0f; }
    std::string Text() const { return type() == Type::Text ? std::get<std::string>(value) : ""; }
  };
  const std::vector<Case> cases = {
      {"Which_GameMode", 2},
      {"which_gamemode", -7},  // keys are case-sensitive
      {"IntMin", std::numeric_limits<int>::min()},
      {"IntMax", std::numeric_limits<int>::max()},
      {"Volume", 0.1f},
      {"WholeFloat", 2.0f},  // must not come back as an int
      {"NegativeZero", -0.0f},
      {"FloatMax", std::numeric_limits<float>::max()},
      {"Tiny", std::numeric_limits<float>::denorm_min()},
      {"PlayerName", std::string("Zarvo carV1")},
      {"Digits", std::string("5")},  // must not turn into a number
      {"Empty", std::string()},
      {"Unicode", std::string("Ünïcødé ✓ 車")},
      {"Embedded", std::string("a\0b\nc\td", 7)},
      {"Long", std::string(100000, 'x')},
      {"key with spaces and 'quotes'", std::string("value'); DROP TABLE settings; --")},
      {"", 42},
  };
  const auto expectCases = [&](const SettingsStore& store, const char* when) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(when) + " key \"" + c.key + "\"");
      ASSERT_EQ(store.TypeOf(c.key), c.type());
      EXPECT_TRUE(store.HasKey(c.key));
      EXPECT_EQ(store.GetInt(c.key), c.Int());
      EXPECT_EQ(store.GetFloat(c.key), c.Float());
      // -0.0f == 0.0f holds, so a lost sign shows only in the sign bit.
      EXPECT_EQ(std::signbit(store.GetFloat(c.key)), std::signbit(c.Float()));
      EXPECT_EQ(store.GetString(c.key), c.Text());
    }
  };

  std::vector<std::string> expectedKeys;
  for (const Case& c : cases) expectedKeys.push_back(c.key);
  // Keys() must come in byte order, as std::sort puts strings: "Which_GameMode" before
  // "which_gamemode".
  std::sort(expectedKeys.begin(), expectedKeys.end());

  for (const bool onFile : {false, true}) {
    const auto store = onFile ? SettingsStore::Open(file_) : SettingsStore::InMemory();
    for (const Case& c : cases) {
      switch (c.type()) {
        case Type::Int:
          store->SetInt(c.key, c.Int());
          break;
        case Type::Float:
          store->SetFloat(c.key, c.Float());
          break;
        case Type::Text:
          store->SetString(c.key, c.Text());
          break;
      }
    }
    expectCases(*store, onFile ? "written to file" : "in memory");
    EXPECT_EQ(store->Keys(), expectedKeys);
  }
  // The store that wrote the file went out of scope with the loop body, so these values can only
  // come from disk.
  const auto reopened = SettingsStore::Open(file_);
  EXPECT_TRUE(reopened->persistent());
  EXPECT_EQ(reopened->path(), file_);
  expectCases(*reopened, "reopened");
  EXPECT_EQ(reopened->Keys(), expectedKeys);
  EXPECT_TRUE(CopiesMovedAside(file_).empty());
  EXPECT_TRUE(Log::Captured().empty());
}

TEST_F(SettingsStoreTest, WriteOfAnotherTypeReplacesValueAndType) {
  {
    const auto store = SettingsStore::Open(file_);
    store->SetInt("Key", 5);
    store->SetString("Key", "five");
    EXPECT_EQ(store->TypeOf("Key"), Type::Text);
    EXPECT_EQ(store->GetInt("Key"), 0);
    store->SetFloat("Key", 5.5f);
    EXPECT_EQ(store->TypeOf("Key"), Type::Float);
    EXPECT_EQ(store->GetString("Key"), "");
    EXPECT_EQ(store->GetFloat("Key"), 5.5f);
  }
  const auto reopened = SettingsStore::Open(file_);
  EXPECT_EQ(reopened->TypeOf("Key"), Type::Float);
  EXPECT_EQ(reopened->GetFloat("Key"), 5.5f);
  EXPECT_EQ(reopened->Keys(), std::vector<std::string>{"Key"});
}

TEST_F(SettingsStoreTest, DeletionsAreCommittedToo) {
  {
    const auto store = SettingsStore::Open(file_);
    // "b" and "B" are two keys, and deleting one must leave the other. Capitals sort before small
    // letters, hence the order A, B, c below.
    for (const char* key : {"c", "A", "b", "B"}) store->SetString(key, key);
    store->DeleteKey("b");
    store->DeleteKey("never-set");
  }
  {
    const auto store = SettingsStore::Open(file_);
    EXPECT_EQ(store->Keys(), (std::vector<std::string>{"A", "B", "c"}));
    EXPECT_FALSE(store->HasKey("b"));
    EXPECT_EQ(store->GetString("B"), "B");
    store->DeleteAll();
    EXPECT_TRUE(store->Keys().empty());
    EXPECT_FALSE(store->HasKey("A"));
    store->SetInt("AfterReset", 1);
  }
  const auto store = SettingsStore::Open(file_);
  EXPECT_EQ(store->Keys(), std::vector<std::string>{"AfterReset"});
  EXPECT_TRUE(Log::Captured().empty());
}

// The settings command may edit the file while the game holds it open.
TEST_F(SettingsStoreTest, TwoStoresOnOneFileBothCommit) {
  const auto game = SettingsStore::Open(file_);
  game->SetInt("Laps", 3);
  {
    const auto command = SettingsStore::Open(file_);
    EXPECT_EQ(command->GetInt("Laps"), 3);
    command->SetString("PlayerName", "from the shell");
  }
  // This store was opened before the other one wrote PlayerName. Its write must touch only its own
  // key, or the other program's value would be lost.
  game->SetInt("Laps", 4);
  const auto reopened = SettingsStore::Open(file_);
  EXPECT_EQ(reopened->GetInt("Laps"), 4);
  EXPECT_EQ(reopened->GetString("PlayerName"), "from the shell");
  EXPECT_TRUE(Log::Captured().empty());
}

// The browser copies the store's folder to its lasting storage from this hook, so it must come
// after every write the file took, and only then.
TEST_F(SettingsStoreTest, TheAfterCommitHookHearsEveryCommittedWrite) {
  int commits = 0;
  SettingsStore::SetAfterCommit([&commits] { ++commits; });
  {
    const auto store = SettingsStore::Open(file_);
    store->SetInt("Laps", 3);
    store->SetString("Name", "ABC");
    store->SetRecord("Ghost", std::vector<std::uint8_t>{1, 2, 3});
    store->DeleteKey("Laps");
    EXPECT_EQ(commits, 4);
    store->SetFloat("Volume", std::numeric_limits<float>::infinity());  // refused: nothing written
    EXPECT_EQ(commits, 4);
    store->DeleteAll();  // the settings and the records, in one transaction
    EXPECT_EQ(commits, 5);
    SettingsStore::InMemory()->SetInt("Laps", 1);
    EXPECT_EQ(commits, 5);
  }
  SettingsStore::SetAfterCommit(nullptr);
}

// A stored list that two games append to: each append reads what the file holds at that moment,
// so neither erases the other's, and the appending store's copy shows both.
TEST_F(SettingsStoreTest, AnUpdateBuildsOnWhatAnotherStoreCommitted) {
  const auto one = SettingsStore::Open(file_);
  const auto other = SettingsStore::Open(file_);
  const auto append = [](SettingsStore& store, const std::string& item) {
    return store.Update([&item](SettingsStore::Transaction& stored) {
      stored.SetString("List", stored.GetString("List") + item + ",");
      stored.SetInt("Appends", stored.GetInt("Appends") + 1);
    });
  };
  EXPECT_TRUE(append(*one, "A"));
  EXPECT_TRUE(append(*other, "B"));
  EXPECT_TRUE(append(*one, "C"));
  EXPECT_EQ(one->GetString("List"), "A,B,C,");
  EXPECT_EQ(SettingsStore::Open(file_)->GetString("List"), "A,B,C,");
  EXPECT_EQ(SettingsStore::Open(file_)->GetInt("Appends"), 3);
  // Keys the updates did not read stay as this store read them at opening.
  other->SetInt("Other", 1);
  EXPECT_FALSE(one->HasKey("Other"));
  EXPECT_EQ(one->unsavedChanges(), 0);
}

// What cannot reach the file lasts for the run, and is counted so the game can say so.
TEST_F(SettingsStoreTest, ChangesTheFileDoesNotGetAreCounted) {
  WriteBytes(folder_ / "plain-file", "not a folder");
  const auto lost = SettingsStore::Open(folder_ / "plain-file" / "settings.db");
  ASSERT_FALSE(lost->persistent());
  lost->SetInt("Plain", 1);
  EXPECT_FALSE(lost->Update([](SettingsStore::Transaction& stored) {
    stored.SetString("List", stored.GetString("List") + "A,");
    stored.SetString("Name", "A");
  }));
  EXPECT_EQ(lost->GetString("List"), "A,");
  EXPECT_EQ(lost->unsavedChanges(), 3);
  EXPECT_NE(lost->lastSaveProblem().find("plain-file"), std::string::npos)
      << lost->lastSaveProblem();
  EXPECT_EQ(lost->saveProblemInBrief(), "the settings file cannot be used");
  // A store that never had a file has nothing to lose.
  const auto scratch = SettingsStore::InMemory();
  EXPECT_TRUE(scratch->Update([](SettingsStore::Transaction& stored) { stored.SetInt("A", 1); }));
  EXPECT_EQ(scratch->unsavedChanges(), 0);
}

TEST_F(SettingsStoreTest, NonFiniteFloatIsRefusedAndOldValueStays) {
  const auto store = SettingsStore::Open(file_);
  store->SetFloat("Sensitivity", 1.5f);
  for (const float bad :
       {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity()}) {
    // Cleared in each pass, so a warning about an earlier value cannot satisfy the checks.
    Log::ClearCaptured();
    store->SetFloat("Sensitivity", bad);
    // One key holds a value and the other does not: a refusal must neither overwrite nor create.
    store->SetFloat("NeverSet", bad);
    EXPECT_EQ(store->GetFloat("Sensitivity"), 1.5f);
    EXPECT_FALSE(store->HasKey("NeverSet"));
    EXPECT_TRUE(Log::CapturedContains("\"Sensitivity\""));
    EXPECT_TRUE(Log::CapturedContains("\"NeverSet\""));
  }
  EXPECT_EQ(SettingsStore::Open(file_)->GetFloat("Sensitivity"), 1.5f);
}

// A real store with enough rows to span several pages, to damage in various ways.
std::string HealthyStoreBytes(const fs::path& folder) {
  const fs::path healthy = folder / "healthy.db";
  {
    const auto store = SettingsStore::Open(healthy);
    for (int i = 0; i < 400; ++i)
      store->SetString("Key" + std::to_string(i), std::string(100, 'v'));
  }
  std::string bytes = ReadBytes(healthy);
  fs::remove(healthy);
  return bytes;
}

TEST_F(SettingsStoreTest, OnlyOurDamagedStoreIsMovedAsideByteForByte) {
  const fs::path healthy = folder_ / "healthy.db";
  const std::string good = HealthyStoreBytes(folder_.path());
  ASSERT_GT(good.size(), 8u * 4096u);
  WriteBytes(healthy, good);
  std::string overwritten = good;
  for (std::size_t i = 4096; i < 3 * 4096; ++i) overwritten[i] = static_cast<char>(i * 7);
  // Damage that reading every row cannot notice: a scrambled list of free pages.
  SettingsStore::Open(healthy)->DeleteAll();
  std::string freeListDamaged = ReadBytes(healthy);
  ASSERT_EQ(freeListDamaged.size(), good.size());
  const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(freeListDamaged[i]); };
  const std::size_t freeListTrunk =
      (byteAt(32) << 24) | (byteAt(33) << 16) | (byteAt(34) << 8) | byteAt(35);
  ASSERT_GT(freeListTrunk, 1u);
  // The header's page size (bytes 16 and 17, big-endian; 1 stands for 65536).
  const std::size_t pageSize =
      (byteAt(16) << 8 | byteAt(17)) == 1 ? 65536 : byteAt(16) << 8 | byteAt(17);
  for (std::size_t i = 0; i < 64; ++i) freeListDamaged[(freeListTrunk - 1) * pageSize + i] = '\x7f';

  const std::vector<std::pair<const char*, std::string>> cases = {
      {"only the header", good.substr(0, 100)},
      {"truncated", good.substr(0, 3 * 4096)},
      {"pages overwritten", overwritten},
      {"free pages overwritten", freeListDamaged},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    fs::remove_all(folder_.path());
    fs::create_directories(folder_.path());
    WriteBytes(file_, bytes);
    Log::ClearCaptured();

    {
      const auto store = SettingsStore::Open(file_);
      EXPECT_TRUE(store->persistent());
      EXPECT_FALSE(store->readOnly());
      EXPECT_EQ(store->refusal(), "");
      EXPECT_TRUE(store->Keys().empty());
      store->SetInt("Fresh", 1);
    }
    const std::vector<fs::path> copies = CopiesMovedAside(file_);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(IsFirstCopyName(copies[0].filename().string())) << copies[0];
    EXPECT_TRUE(HoldsBytes(copies[0], bytes));
    EXPECT_TRUE(Log::CapturedContains(file_.string()));
    EXPECT_TRUE(Log::CapturedContains(copies[0].string()));
    ASSERT_EQ(Log::Captured().size(), 1u);
    EXPECT_EQ(Log::Captured()[0].level, Log::Level::Warning);

    // The fresh store is a healthy one: it opens again as it is.
    Log::ClearCaptured();
    EXPECT_EQ(SettingsStore::Open(file_)->GetInt("Fresh"), 1);
    EXPECT_EQ(CopiesMovedAside(file_).size(), 1u);
    EXPECT_TRUE(Log::Captured().empty());
  }
}

// A file the player pointed the game at by mistake, or another program's database, is theirs:
// it is neither moved, nor written, nor read as settings.
TEST_F(SettingsStoreTest, WhatIsNotOurStoreIsRefusedAndLeftAsItIs) {
  std::string foreignDamaged;
  {
    const fs::path other = folder_ / "other.db";
    Sql(other,
        "CREATE TABLE lap_times (track TEXT, seconds REAL);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
        "INSERT INTO lap_times SELECT printf('track%d', i), i FROM n");
    foreignDamaged = ReadBytes(other);
    ASSERT_GT(foreignDamaged.size(), 4u * 4096u);
    for (std::size_t i = 2 * 4096; i < 3 * 4096; ++i) foreignDamaged[i] = static_cast<char>(i * 5);
  }
  struct Case {
    const char* name;
    std::string bytes;  // written to the file unless `sql` or `folder`
    const char* sql = nullptr;
    bool folder = false;  // a folder with a file in it
  };
  const std::vector<Case> cases = {
      {"text garbage", "these are not the settings you are looking for\n"},
      {"zeros", std::string(8192, '\0')},
      {"a few bytes", "SQLite"},
      {"loose table", "", "CREATE TABLE settings (key TEXT PRIMARY KEY, value ANY)"},
      {"other columns", "",
       "CREATE TABLE settings (key TEXT PRIMARY KEY, kind INT, value ANY) STRICT"},
      {"other table", "", "CREATE TABLE lap_times (track TEXT, seconds REAL)"},
      {"extra table", "",
       "CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, value ANY) STRICT, WITHOUT ROWID;"
       "CREATE TABLE lap_times (track TEXT, seconds REAL)"},
      {"another program's damaged database", foreignDamaged},
      {"a folder", "", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder_.path());
    fs::create_directories(folder_.path());
    if (c.folder) {
      fs::create_directories(file_);
      WriteBytes(file_ / "photo.png", "keep me");
    } else if (c.sql) {
      Sql(file_, c.sql);
    } else {
      WriteBytes(file_, c.bytes);
    }
    const std::string original = c.folder ? "" : ReadBytes(file_);
    Log::ClearCaptured();
    {
      const auto store = SettingsStore::Open(file_);
      EXPECT_FALSE(store->persistent());
      EXPECT_NE(store->refusal().find(file_.string()), std::string::npos) << store->refusal();
      EXPECT_TRUE(store->Keys().empty());
      store->SetInt("StillWorks", 1);
      EXPECT_EQ(store->GetInt("StillWorks"), 1);
    }
    EXPECT_TRUE(CopiesMovedAside(file_).empty());
    if (c.folder) {
      EXPECT_EQ(ReadBytes(file_ / "photo.png"), "keep me");
    } else {
      EXPECT_TRUE(HoldsBytes(file_, original));
      EXPECT_FALSE(fs::exists(folder_ / "settings.db-wal"));
    }
    ASSERT_EQ(Log::Captured().size(), 1u);
    EXPECT_EQ(Log::Captured()[0].level, Log::Level::Warning);
    EXPECT_TRUE(Log::CapturedContains(file_.string()));
  }
}

TEST_F(SettingsStoreTest, NamesThatAreNoPlainFileAreRefused) {
  ASSERT_EQ(mkfifo((folder_ / "fifo").c_str(), 0600), 0);
  const std::vector<std::pair<fs::path, const char*>> cases = {
      {"", "empty"},
      {":memory:", "memory"},
      {"file:settings.db?mode=memory", "URI"},
      {folder_ / "fifo", "regular file"},  // opening it for reading would wait for a writer
      {"/dev/null", "regular file"},
  };
  for (const auto& [name, reason] : cases) {
    SCOPED_TRACE(name);
    Log::ClearCaptured();
    const auto store = SettingsStore::Open(name);
    EXPECT_FALSE(store->persistent());
    EXPECT_NE(store->refusal().find(reason), std::string::npos) << store->refusal();
    EXPECT_EQ(Log::Captured().size(), 1u);
  }
  EXPECT_TRUE(fs::is_fifo(folder_ / "fifo"));
  EXPECT_FALSE(fs::exists("file:settings.db?mode=memory"));
}

// Permissions stop only ordinary users, so each case runs as one (see ordinary_user.h).
TEST_F(SettingsStoreTest, ReadOnlyStoreReadsAsStoredAndRefusesWritesWithOneWarning) {
  struct Case {
    const char* name;
    fs::perms fileMode;
    fs::perms folderMode;
    bool ownedByTheUser;  // else the file belongs to another user (root, when run as root)
  };
  const fs::perms readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const fs::perms readWrite = readable | fs::perms::owner_write;
  const fs::perms openFolder = fs::perms::all;
  const fs::perms closedFolder = readable | fs::perms::owner_exec | fs::perms::group_exec |
                                 fs::perms::others_exec | fs::perms::owner_write;
  const Case cases[] = {
      {"read-only file", readable, openFolder, true},
      {"another user's file", readWrite, openFolder, false},
      {"read-only folder", readWrite, closedFolder, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = folder_ / "place";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path file = folder / "settings.db";
    {
      const auto store = SettingsStore::Open(file);
      store->SetInt("Laps", 5);
      store->SetString("Name", "ABC");
      store->SetRecord("Ghost", std::vector<std::uint8_t>{1, 2, 3});
    }
    if (geteuid() == 0 && c.ownedByTheUser) {
      ASSERT_EQ(chown(file.c_str(), test_support::kNobody, test_support::kNobody), 0);
    }
    if (geteuid() != 0 && !c.ownedByTheUser) continue;  // cannot make another user's file
    fs::permissions(file, c.fileMode);
    fs::permissions(folder, c.folderMode);
    const std::string before = ReadBytes(file);

    const std::string failure = test_support::AsOrdinaryUser([&]() -> std::string {
      Log::ClearCaptured();
      const auto store = SettingsStore::Open(file);
      if (!store->readOnly() || !store->persistent() || !store->refusal().empty())
        return "not opened read-only: " + store->refusal();
      if (store->GetInt("Laps") != 5 || store->GetString("Name") != "ABC")
        return "values not read as stored";
      if (store->GetRecord("Ghost") != std::vector<std::uint8_t>{1, 2, 3})
        return "record not read as stored";
      const std::size_t linesBefore = Log::Captured().size();
      store->SetInt("Laps", 7);
      store->DeleteKey("Name");
      store->SetRecord("Ghost", std::vector<std::uint8_t>{9});
      if (store->GetInt("Laps") != 7 || store->HasKey("Name")) return "no change in memory";
      std::size_t warnings = 0;
      for (std::size_t i = linesBefore; i < Log::Captured().size(); ++i)
        warnings += Log::Captured()[i].level == Log::Level::Warning;
      if (warnings != 1) return std::to_string(warnings) + " warnings for three refused writes";
      if (!Log::CapturedContains(file.string())) return "the warning does not name the file";
      return "";
    });
    EXPECT_EQ(failure, "");
    fs::permissions(folder, fs::perms::all);
    EXPECT_TRUE(HoldsBytes(file, before));
    EXPECT_TRUE(CopiesMovedAside(file).empty());
    EXPECT_EQ(SettingsStore::Open(file)->GetInt("Laps"), 5);
  }
}

// A log left beside a fresh store of the same name would be replayed into it.
TEST_F(SettingsStoreTest, DamagedFileTakesItsWriteAheadLogAlong) {
  const fs::path live = folder_ / "live.db";
  {
    const auto store = SettingsStore::Open(live);
    for (int i = 0; i < 400; ++i)
      store->SetString("Old" + std::to_string(i), std::string(100, 'o'));
  }
  {
    // Copy the files while the writer is open, so the log still holds its last commit; cut the
    // database short so that the log cannot make up for it.
    const auto store = SettingsStore::Open(live);
    // While a connection is open, SQLite keeps committed changes in the -wal file; closing the
    // last one normally folds them in and deletes it. That is why the copies are made inside this
    // scope.
    store->SetInt("Recent", 1);
    ASSERT_TRUE(fs::exists(folder_ / "live.db-wal"));
    WriteBytes(file_, ReadBytes(live).substr(0, 2 * 4096));
    fs::copy_file(folder_ / "live.db-wal", folder_ / "settings.db-wal");
  }
  const std::string damaged = ReadBytes(file_);
  const std::string wal = ReadBytes(folder_ / "settings.db-wal");
  {
    const auto store = SettingsStore::Open(file_);
    EXPECT_TRUE(store->persistent());
    EXPECT_TRUE(store->Keys().empty());
    store->SetInt("New", 1);
  }
  const std::vector<fs::path> copies = CopiesMovedAside(file_);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_TRUE(HoldsBytes(copies[0], damaged));
  // The moved log takes the copy's name plus "-wal", the name SQLite looks for beside a database,
  // so the pair still belongs together.
  EXPECT_TRUE(HoldsBytes(copies[0].string() + "-wal", wal));
  EXPECT_EQ(SettingsStore::Open(file_)->Keys(), std::vector<std::string>{"New"});
}

TEST_F(SettingsStoreTest, TakenCopyNameGetsANumber) {
  // Occupy the names of the next few seconds so the store's own time stamp is surely taken.
  const std::time_t now = std::time(nullptr);
  std::vector<fs::path> blockers;
  for (int second = 0; second < 3; ++second) {
    const std::time_t then = now + second;
    std::tm local{};
    localtime_r(&then, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    blockers.push_back(folder_ / ("settings.db.corrupt-" + std::string(stamp)).c_str());
    WriteBytes(blockers.back(), "older copy");
  }
  const std::string damaged = HealthyStoreBytes(folder_.path()).substr(0, 3 * 4096);
  WriteBytes(file_, damaged);
  EXPECT_TRUE(SettingsStore::Open(file_)->persistent());

  for (const fs::path& blocker : blockers) EXPECT_EQ(ReadBytes(blocker), "older copy");
  const std::vector<fs::path> copies = CopiesMovedAside(file_);
  ASSERT_EQ(copies.size(), blockers.size() + 1);
  const auto numbered = std::find_if(copies.begin(), copies.end(), [](const fs::path& copy) {
    return copy.filename().string().ends_with("-1");
  });
  ASSERT_NE(numbered, copies.end());
  EXPECT_TRUE(HoldsBytes(*numbered, damaged));
}

// Rows another program wrote with values the game cannot hold must neither take the whole file
// down with them nor vanish from it.
TEST_F(SettingsStoreTest, RowsTheGameCannotHoldAreSkippedButKept) {
  SettingsStore::Open(file_)->SetInt("Good", 3);
  // 4294967296 is 2^32, past the int limit of 2147483647, and 1e300 is past the largest float,
  // about 3.4e38. The blob and the null have no matching type.
  Sql(file_,
      "INSERT INTO settings VALUES ('Blob', x'0102'), ('Null', NULL), ('Huge', 4294967296),"
      "('TooBigForFloat', 1e300)");

  {
    const auto store = SettingsStore::Open(file_);
    EXPECT_TRUE(store->persistent());
    EXPECT_EQ(store->Keys(), std::vector<std::string>{"Good"});
    EXPECT_EQ(store->GetInt("Huge"), 0);
    for (const char* key : {"\"Blob\"", "\"Null\"", "\"Huge\"", "\"TooBigForFloat\""})
      EXPECT_TRUE(Log::CapturedContains(key)) << key;
    // Rows the store skipped can still be replaced or deleted by key, and both must reach the
    // file.
    store->SetInt("Huge", 4);
    store->DeleteKey("Null");
  }
  EXPECT_TRUE(CopiesMovedAside(file_).empty());
  Log::ClearCaptured();
  const auto store = SettingsStore::Open(file_);
  EXPECT_EQ(store->GetInt("Huge"), 4);
  // The warning about Blob shows its row is still in the file; the missing one about Null shows
  // that its deletion took.
  EXPECT_TRUE(Log::CapturedContains("\"Blob\""));
  EXPECT_FALSE(Log::CapturedContains("\"Null\""));
}

TEST_F(SettingsStoreTest, UnusablePlaceFallsBackToMemory) {
  WriteBytes(folder_ / "plain-file", "not a folder");
  std::vector<fs::path> places = {folder_ / "plain-file" / "settings.db",
                                  folder_ / "plain-file" / "deeper" / "settings.db"};
  if (geteuid() != 0) {
    // A read-only folder stops only an ordinary user.
    fs::create_directories(folder_ / "locked");
    fs::permissions(folder_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    places.push_back(folder_ / "locked" / "settings.db");
  }
  for (const fs::path& place : places) {
    SCOPED_TRACE(place);
    Log::ClearCaptured();
    const auto store = SettingsStore::Open(place);
    EXPECT_FALSE(store->persistent());
    // path() still gives the place asked for, even though nothing is kept there; a store made with
    // InMemory has an empty path.
    EXPECT_EQ(store->path(), place);
    EXPECT_TRUE(Log::CapturedContains(place.string()));
    EXPECT_TRUE(Log::CapturedContains("memory only"));
    store->SetInt("StillWorks", 9);
    store->SetString("Name", "n");
    EXPECT_EQ(store->GetInt("StillWorks"), 9);
    store->DeleteKey("Name");
    EXPECT_EQ(store->Keys(), std::vector<std::string>{"StillWorks"});
  }
  if (fs::exists(folder_ / "locked")) fs::permissions(folder_ / "locked", fs::perms::owner_all);
}

TEST_F(SettingsStoreTest, WriteTheFileRefusesKeepsTheValueForThisRunAndWarns) {
  const auto store = SettingsStore::Open(file_);
  store->SetInt("Laps", 3);
  store->SetString("Name", "kept");

  // Another program holding the write lock past the store's patience.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file_.c_str(), &other), SQLITE_OK);
  // IMMEDIATE takes the write lock at once; a plain BEGIN would wait for the first write.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  Log::ClearCaptured();
  store->SetInt("Laps", 5);
  EXPECT_EQ(store->GetInt("Laps"), 5);
  EXPECT_TRUE(Log::CapturedContains("\"Laps\""));
  EXPECT_TRUE(Log::CapturedContains(sqlite3_errstr(SQLITE_BUSY)));
  Log::ClearCaptured();
  store->DeleteAll();
  EXPECT_TRUE(store->Keys().empty());
  EXPECT_TRUE(Log::CapturedContains(sqlite3_errstr(SQLITE_BUSY)));
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);

  // Once the lock is gone the store writes again.
  store->SetInt("Later", 1);
  // The refused write and the refused DeleteAll stay refused: the file still has Laps 3 and Name,
  // and the later write adds only its own key.
  const auto reopened = SettingsStore::Open(file_);
  EXPECT_EQ(reopened->GetInt("Laps"), 3);
  EXPECT_EQ(reopened->GetString("Name"), "kept");
  EXPECT_EQ(reopened->GetInt("Later"), 1);
}

// The child writes an increasing counter and reports each value once its write returned; it is
// killed at varied moments (while starting, opening, writing, checkpointing the log), again and
// again on the same file. Whatever the moment, the file must stay sound and hold at least the
// last reported value.
TEST_F(SettingsStoreTest, KilledWriterNeverCorruptsTheFileNorLosesACommit) {
  constexpr int kRounds = 40;
  // The counter read back after the last round. The next child goes on from it, so it is also the
  // least that round may leave behind.
  int stored = 0;
  // Counts rounds with at least one report. The eight timed rounds (0, 5 and so on up to 35) may
  // end without any, which leaves 32 of 40, just what the last check asks for.
  int roundsKilledMidWrite = 0;
  for (int round = 0; round < kRounds; ++round) {
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(channel[0]);
      Log::SetQuiet(true);
      const auto store = SettingsStore::Open(file_);
      // Long values fill the write-ahead log quickly, so checkpoints come often.
      const std::string padding(3000, static_cast<char>('a' + round % 26));
      for (int counter = store->GetInt("Counter") + 1;; ++counter) {
        store->SetInt("Counter", counter);
        // Reported after SetInt has returned, so each number the parent reads stands for a
        // finished write. _exit skips the exit handlers inherited from the test process.
        if (write(channel[1], &counter, sizeof counter) != sizeof counter) _exit(1);
        if (counter % 50 == 0)
          store->DeleteKey("Padding");
        else
          store->SetString("Padding", padding + std::to_string(counter));
      }
    }
    // The parent's own write end must go, or reading would block instead of ending once the child
    // is dead.
    close(channel[1]);
    // Starts from the stored value: with no report at all, the file must still hold that or one
    // more.
    int reported = stored;
    int reports = 0;
    const auto readReport = [&] {
      int value = 0;
      if (read(channel[0], &value, sizeof value) != sizeof value) return false;
      reported = value;
      ++reports;
      return true;
    };
    if (round % 5 == 0) {
      // Within the first two milliseconds: while the child starts or opens the store.
      std::this_thread::sleep_for(std::chrono::microseconds(round * 50));
    } else {
      // Counting reports rather than time keeps the kills mid-writing on a slow machine too;
      // the extra pause lands them at any point inside a write or a checkpoint.
      const int wanted = 1 + (round * 37) % 300;
      while (reports < wanted && readReport()) {
      }
      std::this_thread::sleep_for(std::chrono::microseconds((round * 131) % 400));
    }
    kill(child, SIGKILL);
    int status = 0;
    // Waiting for the child to be gone means its file locks are released before the checks open
    // the file.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exited by itself in round " << round;
    while (readReport()) {
    }
    close(channel[0]);
    roundsKilledMidWrite += reports > 0;

    SCOPED_TRACE("round " + std::to_string(round) + ", last reported " + std::to_string(reported));
    // A child killed before its first write may not have created the file yet.
    if (fs::exists(file_)) {
      // Checked before the store opens the file, since the store would move a damaged one aside
      // and start fresh.
      ASSERT_EQ(IntegrityCheck(file_), "ok");
    }
    Log::ClearCaptured();
    const auto store = SettingsStore::Open(file_);
    ASSERT_TRUE(store->persistent());
    ASSERT_TRUE(CopiesMovedAside(file_).empty());
    ASSERT_TRUE(Log::Captured().empty()) << Log::Captured()[0].text;
    stored = store->GetInt("Counter");
    // The child may have been killed between a commit and its report: one more is fine.
    ASSERT_GE(stored, reported);
    ASSERT_LE(stored, reported + 1);
  }
  // The kills must have landed mid-writing, or the test proved nothing.
  EXPECT_GE(roundsKilledMidWrite, kRounds * 4 / 5);
}

TEST(DefaultSettingsPath, FollowsXdgDataHomeThenHomeThenCurrentFolder) {
  // Unset and empty are separate cases but lead to the same result, and a relative XDG_DATA_HOME
  // is passed over in favour of HOME.
  struct Case {
    const char* xdgDataHome;  // nullptr: unset
    const char* home;
    const char* expected;
  };
  const Case cases[] = {
      {"/data", "/home/player", "/data/pitlane/settings.db"},
      {"", "/home/player", "/home/player/.local/share/pitlane/settings.db"},
      {"relative/data", "/home/player", "/home/player/.local/share/pitlane/settings.db"},
      {nullptr, "/home/player", "/home/player/.local/share/pitlane/settings.db"},
      {nullptr, nullptr, "pitlane-settings.db"},
      {nullptr, "", "pitlane-settings.db"},
  };
  // Copies the text, because the pointer from getenv may not outlive a later setenv.
  const auto saved = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  const auto put = [](const char* name, const char* value) {
    value ? setenv(name, value, 1) : unsetenv(name);
  };
  const std::optional<std::string> xdg = saved("XDG_DATA_HOME"), home = saved("HOME");
  for (const Case& c : cases) {
    put("XDG_DATA_HOME", c.xdgDataHome);
    put("HOME", c.home);
    EXPECT_EQ(DefaultSettingsPath(), fs::path(c.expected))
        << (c.xdgDataHome ? c.xdgDataHome : "(unset)") << ", " << (c.home ? c.home : "(unset)");
  }
  // The environment belongs to the whole process, so later tests would otherwise see the last
  // case's values.
  put("XDG_DATA_HOME", xdg ? xdg->c_str() : nullptr);
  put("HOME", home ? home->c_str() : nullptr);
}

}  // namespace
}  // namespace pitlane::platform
