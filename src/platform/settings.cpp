#include "platform/settings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/log.h"

namespace pitlane::platform {
namespace {

namespace fs = std::filesystem;

// STRICT keeps each value in the storage class it was written with: in an ordinary table an
// "ANY" column has numeric affinity and would turn the text "5" into the integer 5. The value's
// storage class is its type (integer, real, text), so a key can never disagree with a separate
// type column.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, value ANY) STRICT, "
    "WITHOUT ROWID";
constexpr const char* kUpsert =
    "INSERT INTO settings (key, value) VALUES (?1, ?2) "
    "ON CONFLICT (key) DO UPDATE SET value = excluded.value";
constexpr const char* kDelete = "DELETE FROM settings WHERE key = ?1";
constexpr const char* kDeleteAll = "DELETE FROM settings";
// Records sit in a table of their own, so a large value never slows the settings' loading.
constexpr const char* kCreateRecords =
    "CREATE TABLE IF NOT EXISTS records (key TEXT PRIMARY KEY NOT NULL, value BLOB NOT NULL) "
    "STRICT, WITHOUT ROWID";
constexpr const char* kSelectRecord = "SELECT value FROM records WHERE key = ?1";
constexpr const char* kUpsertRecord =
    "INSERT INTO records (key, value) VALUES (?1, ?2) "
    "ON CONFLICT (key) DO UPDATE SET value = excluded.value";
constexpr const char* kDeleteRecord = "DELETE FROM records WHERE key = ?1";
constexpr const char* kDeleteAllRecords = "DELETE FROM records";

constexpr const char* kSelectKey = "SELECT value FROM settings WHERE key = ?1";

// How long a write waits for another connection's lock once the store is open: long enough to
// ride out another game's commit or checkpoint (a few milliseconds, even on a loaded machine),
// short enough that a program holding the lock for good costs the player a hitch, not a frozen
// game. Opening waits longer (the caller says how long), while the game is still starting.
constexpr std::chrono::milliseconds kWriteWait{2000};
// The write-ahead log stays small: it is checkpointed into the file every 64 pages written (64 KB
// with a new store's pages) and cut back to that size after, so a nearly full disk still takes
// the next commit and a first start does not leave a log of hundreds of kilobytes.
constexpr int kNewStorePageBytes = 1024;
constexpr int kCheckpointPages = 64;
constexpr int kLogSizeLimitBytes = 64 * 1024;

// Built on first use, so even a read from another static initialiser gets a valid string (a
// constant-initialised std::string is not possible with every compiler).
const std::string& EmptyText() {
  static const std::string empty;
  return empty;
}

std::string QuotedPath(const fs::path& path) {
  return "\"" + path.string() + "\"";
}

std::string QuotedKey(std::string_view key) {
  return "key \"" + std::string(key) + "\"";
}

// Runs `sql`, which returns at most one row, and gives its first column as text in `*result`.
int QueryText(sqlite3* db, const char* sql, std::string* result) {
  sqlite3_stmt* statement = nullptr;
  int code = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
  if (code == SQLITE_OK) {
    code = sqlite3_step(statement);
    if (code == SQLITE_ROW) {
      if (result) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        result->assign(text ? text : "");
      }
      code = SQLITE_OK;
    } else if (code == SQLITE_DONE) {
      code = SQLITE_OK;
    }
  }
  sqlite3_finalize(statement);
  return code;
}

std::string TimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

// Renames without ever replacing an existing file, so two damaged stores found in the same
// second keep both copies. Returns 0 or an errno value.
int RenameNoReplace(const fs::path& from, const fs::path& to) {
#ifdef RENAME_NOREPLACE  // not in the browser's C library
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
  // The file system cannot refuse to replace; check by hand (racy, but only against ourselves).
  std::error_code error;
  if (fs::exists(fs::symlink_status(to, error))) return EEXIST;
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

fs::path WithSuffix(const fs::path& file, std::string_view suffix) {
  return fs::path(file.native() + std::string(suffix));
}

// Moves `file` to "<file>.corrupt-<stamp>[-n]" and returns the new path, or an empty path and
// the reason in `why`. Its journal files go along: a write-ahead log left beside a fresh store
// of the same name would otherwise be replayed into it.
fs::path MoveAside(const fs::path& file, std::string& why) {
  const std::string base = file.native() + ".corrupt-" + TimeStamp();
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const fs::path aside(attempt == 0 ? base : base + "-" + std::to_string(attempt));
    const int error = RenameNoReplace(file, aside);
    if (error == EEXIST || error == ENOTEMPTY) continue;
    if (error != 0) {
      why = std::strerror(error);
      return {};
    }
    for (const char* journal : {"-wal", "-journal"}) {
      std::error_code ignored;
      if (fs::exists(WithSuffix(file, journal), ignored))
        RenameNoReplace(WithSuffix(file, journal), WithSuffix(aside, journal));
    }
    // The shared-memory index is rebuilt from the log; a stale one must not meet a fresh store.
    std::error_code ignored;
    fs::remove(WithSuffix(file, "-shm"), ignored);
    return aside;
  }
  why = "every name for the copy is taken";
  return {};
}

// Checks that `table` is strict with exactly these columns ("name TYPE notnull pk;" each).
bool TableMatches(sqlite3* db, const std::string& table, const std::string& expected,
                  std::string& why) {
  std::string strict;
  const std::string strictQuery = "SELECT strict FROM pragma_table_list('" + table + "')";
  if (QueryText(db, strictQuery.c_str(), &strict) != SQLITE_OK || strict != "1") {
    why = "the " + table + " table is not strict";
    return false;
  }
  std::string columns;
  sqlite3_stmt* statement = nullptr;
  const std::string columnQuery =
      "SELECT name, upper(type), \"notnull\", pk FROM pragma_table_info('" + table + "')";
  int code = sqlite3_prepare_v2(db, columnQuery.c_str(), -1, &statement, nullptr);
  while (code == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
    for (int column = 0; column < 4; ++column) {
      columns += reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      columns += column < 3 ? " " : ";";
    }
  }
  sqlite3_finalize(statement);
  if (columns != expected) {
    why = "the " + table + " table has other columns (" + columns + ")";
    return false;
  }
  return true;
}

// What the database holds, as far as its schema can be read.
enum class Layout {
  Ours,
  Empty,
  // Some other program's tables, or tables of ours with another shape: not ours to use or move.
  Foreign,
  // The schema itself cannot be read (a damaged file).
  Unreadable,
};

// Checks that the database holds our tables and nothing else. An empty database is fine (it is
// new); anything else means the file belongs to some other program or an incompatible layout.
Layout ReadLayout(sqlite3* db, bool* hasRecords, std::string& why) {
  sqlite3_stmt* statement = nullptr;
  int code = sqlite3_prepare_v2(
      db, "SELECT type, name FROM sqlite_schema WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\'", -1,
      &statement, nullptr);
  std::vector<std::string> objects;
  while (code == SQLITE_OK && (code = sqlite3_step(statement)) == SQLITE_ROW) {
    const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
    objects.push_back(std::string(type ? type : "?") + " " + (name ? name : "?"));
    code = SQLITE_OK;
  }
  sqlite3_finalize(statement);
  if (code != SQLITE_DONE && code != SQLITE_OK) {
    why = sqlite3_errmsg(db);
    return Layout::Unreadable;
  }
  *hasRecords = false;
  if (objects.empty()) return Layout::Empty;
  // The records table came later: a store without it is still ours and gets it on opening.
  std::sort(objects.begin(), objects.end());
  const bool settingsOnly = objects.size() == 1 && objects[0] == "table settings";
  const bool withRecords =
      objects.size() == 2 && objects[0] == "table records" && objects[1] == "table settings";
  if (!settingsOnly && !withRecords) {
    why = "it is another program's database (" + objects[0] + (objects.size() > 1 ? ", …)" : ")");
    return Layout::Foreign;
  }
  if (!TableMatches(db, "settings", "key TEXT 1 1;value ANY 0 0;", why)) return Layout::Foreign;
  if (withRecords && !TableMatches(db, "records", "key TEXT 1 1;value BLOB 1 0;", why))
    return Layout::Foreign;
  *hasRecords = withRecords;
  return Layout::Ours;
}

// Names SQLite would not open as the plain file they look like, or no name at all.
std::string RefusedName(const fs::path& file) {
  const std::string& name = file.native();
  if (name.empty()) return "an empty name names no file";
  if (name.find('\0') != std::string::npos) return "the name holds a NUL byte";
  if (name == ":memory:" || name.starts_with(":memory:"))
    return "SQLite would take the name for a database in memory";
  if (name.starts_with("file:")) return "SQLite would take the name for a URI";
  return {};
}

// What sits at the store's place before SQLite is let near it.
enum class Found { Nothing, Store, ReadOnlyStore, Refused, Unknown };

Found Inspect(const fs::path& file, std::string& why) {
  struct stat info {};
  if (stat(file.c_str(), &info) != 0) return errno == ENOENT ? Found::Nothing : Found::Unknown;
  if (S_ISDIR(info.st_mode)) {
    why = "it is a folder";
    return Found::Refused;
  }
  // Opening a FIFO would block until someone writes to it; a device is nobody's settings.
  if (!S_ISREG(info.st_mode)) {
    why = "it is not a regular file (a FIFO, a device or a socket)";
    return Found::Refused;
  }
  if (info.st_size > 0) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Found::Unknown;
    char header[16] = {};
    const ssize_t got = read(fd, header, sizeof header);
    close(fd);
    if (got != static_cast<ssize_t>(sizeof header) ||
        std::memcmp(header, "SQLite format 3", sizeof header) != 0) {
      why = "it is not an SQLite database";
      return Found::Refused;
    }
  }
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  // The folder counts too: the journal files beside the store need it.
  if (access(file.c_str(), W_OK) != 0 || access(folder.c_str(), W_OK | X_OK) != 0)
    return Found::ReadOnlyStore;
  return Found::Store;
}

// A URI for opening `file` as a database nobody changes: a read-only store in WAL mode whose
// shared-memory index cannot be made beside it is still readable this way.
std::string ImmutableUri(const fs::path& file) {
  std::error_code ignored;
  const std::string path = fs::absolute(file, ignored).native();
  std::string uri = "file:";
  constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '/' || c == '.' || c == '-' || c == '_') {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[byte >> 4];
      uri += kHex[byte & 15];
    }
  }
  return uri + "?immutable=1";
}

// The value in `column` of the row `statement` stands on, as the game holds it; nullopt (and the
// reason) for values it cannot hold.
template <class Value>
std::optional<Value> ColumnValue(sqlite3_stmt* statement, int column, std::string& skipped) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER: {
      const sqlite3_int64 value = sqlite3_column_int64(statement, column);
      if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        skipped = "integer " + std::to_string(value) + " does not fit 32 bits";
        return std::nullopt;
      }
      return Value(static_cast<int>(value));
    }
    case SQLITE_FLOAT: {
      const double value = sqlite3_column_double(statement, column);
      const float narrowed = static_cast<float>(value);
      if (!std::isfinite(narrowed)) {
        skipped = "number " + std::to_string(value) + " is not a finite 32-bit float";
        return std::nullopt;
      }
      return Value(narrowed);
    }
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      return Value(
          std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))));
    }
    default:
      skipped = "the value is neither an int, a float nor text";
      return std::nullopt;
  }
}

// What went wrong with a write, in a player's words.
std::string InBrief(int code) {
  switch (code & 0xff) {
    case SQLITE_FULL:
      return "the disk is full";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "another program holds the settings file";
    case SQLITE_READONLY:
    case SQLITE_PERM:
      return "the settings file is read-only";
    case SQLITE_IOERR:
      return "the disk could not be written";
    default:
      return "the settings file cannot be written";
  }
}

bool IsBusy(int code) {
  return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
}

}  // namespace

SettingsStore::SettingsStore(fs::path path) : path_(std::move(path)) {}

SettingsStore::~SettingsStore() {
  Detach();
}

std::unique_ptr<SettingsStore> SettingsStore::InMemory() {
  return std::unique_ptr<SettingsStore>(new SettingsStore(fs::path()));
}

std::unique_ptr<SettingsStore> SettingsStore::Open(const fs::path& file,
                                                   std::chrono::milliseconds lockWait) {
  std::unique_ptr<SettingsStore> store(new SettingsStore(file));
  store->lockWait_ = lockWait;
  store->opening_ = true;
  std::string why = RefusedName(file);
  AttachResult result = AttachResult::Refused;
  Found found = Found::Refused;
  if (why.empty()) {
    found = Inspect(file, why);
    if (found != Found::Refused) {
      store->readOnly_ = found == Found::ReadOnlyStore;
      result = store->Attach(why);
      // SQLite gives up at once, without waiting, where waiting could deadlock (two games
      // making the same new store, one that starts while another recovers the log): the whole
      // opening is tried again until the wait runs out.
      const auto until = std::chrono::steady_clock::now() + lockWait;
      while (result == AttachResult::Unavailable && IsBusy(store->attachCode_) &&
             std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        result = store->Attach(why);
      }
    }
  }
  if (result == AttachResult::Unavailable && found == Found::Store && !store->readOnly_ &&
      !IsBusy(store->attachCode_)) {
    // The store is there but cannot be written now (a full disk, above all): what it holds is
    // still the player's, and read as stored.
    const std::string writeProblem = why;
    const int writeCode = store->attachCode_;
    store->readOnly_ = true;
    store->warnedReadOnly_ = true;
    result = store->Attach(why);
    if (result == AttachResult::Attached) {
      store->cannotWriteNow_ = true;
      store->lastSaveProblem_ = QuotedPath(file) + " cannot be written (" + writeProblem + ")";
      store->briefProblem_ = InBrief(writeCode);
      Log::Warning("settings: " + QuotedPath(file) + " cannot be written now (" + writeProblem +
                   "); it is read as stored, and changes last only until the game quits");
    }
  }
  if (result == AttachResult::BadFile) {
    std::string moveError;
    const fs::path aside = MoveAside(file, moveError);
    if (aside.empty()) {
      why += "; it could not be moved aside: " + moveError;
    } else {
      Log::Warning("settings: " + QuotedPath(file) + " is damaged (" + why + "); moved it to " +
                   QuotedPath(aside) + " and started a fresh store");
      result = store->Attach(why);
    }
  }
  if (result == AttachResult::Refused) {
    store->refusal_ = QuotedPath(file) + " is not a settings store: " + why;
    Log::Warning("settings: refused " + store->refusal_ +
                 "; it is left as it is and settings are kept in memory only");
  } else if (result != AttachResult::Attached) {
    Log::Warning("settings: cannot keep settings in " + QuotedPath(file) + " (" + why +
                 "); they are kept in memory only and will be lost at exit");
    store->lastSaveProblem_ = QuotedPath(file) + " cannot be used (" + why + ")";
    store->briefProblem_ = "the settings file cannot be used";
  }
  store->opening_ = false;
  store->lockWait_ = kWriteWait;
  return store;
}

SettingsStore::AttachResult SettingsStore::Attach(std::string& why) {
  Detach();
  values_.clear();

  std::error_code error;
  const bool existed = fs::exists(fs::symlink_status(path_, error));
  if (!existed && path_.has_parent_path()) fs::create_directories(path_.parent_path(), error);

  int code = sqlite3_open_v2(
      path_.c_str(), &db_,
      readOnly_ ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  attachCode_ = SQLITE_OK;
  const auto fail = [&](int failedCode, std::string reason) {
    why = std::move(reason);
    attachCode_ = failedCode;
    // An I/O error says more with the system's reason: a full disk, above all.
    const int systemError = db_ != nullptr ? sqlite3_system_errno(db_) : 0;
    if ((failedCode & 0xff) == SQLITE_IOERR && systemError != 0) {
      why += std::string(" (") + std::strerror(systemError) + ")";
      if (systemError == ENOSPC) attachCode_ = SQLITE_FULL;
    }
    // Closing would checkpoint the log into the file: a damaged file is moved aside untouched.
    if (db_) sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    Detach();
    const int primary = failedCode & 0xff;
    if (!existed || (primary != SQLITE_CORRUPT && primary != SQLITE_NOTADB))
      return AttachResult::Unavailable;
    if (readOnly_) {
      why += "; the file is read-only, so it is left as it is";
      return AttachResult::Refused;
    }
    return AttachResult::BadFile;
  };
  if (code != SQLITE_OK) return fail(code, db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code));
  sqlite3_busy_handler(db_, &SettingsStore::WaitForLock, this);

  // Checks come before anything that writes, so a damaged file is moved aside exactly as found.
  std::string check;
  code = QueryText(db_, "PRAGMA quick_check", &check);
  if (code != SQLITE_OK && readOnly_ && (code & 0xff) != SQLITE_CORRUPT &&
      (code & 0xff) != SQLITE_NOTADB && !IsBusy(code)) {
    // A read-only store in WAL mode needs its shared-memory index, which a read-only folder
    // cannot hold; nobody can be writing it there, so it is read as it stands.
    Detach();
    code = sqlite3_open_v2(ImmutableUri(path_).c_str(), &db_,
                           SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (code != SQLITE_OK) return fail(code, db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code));
    code = QueryText(db_, "PRAGMA quick_check", &check);
  }
  bool hasRecords = false;
  std::string layoutWhy;
  const bool damaged = (code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB ||
                       (code == SQLITE_OK && check != "ok");
  if (damaged) {
    // Damage is ours to clear away only in our own store, never in another program's file.
    if (ReadLayout(db_, &hasRecords, layoutWhy) == Layout::Foreign) {
      why = layoutWhy + ", and SQLite reports it damaged";
      Detach();
      return AttachResult::Refused;
    }
    return fail(SQLITE_CORRUPT,
                code != SQLITE_OK ? std::string(sqlite3_errmsg(db_)) : "integrity check: " + check);
  }
  if (code != SQLITE_OK) return fail(code, sqlite3_errmsg(db_));
  if (!readOnly_ && sqlite3_db_readonly(db_, "main") == 1) readOnly_ = true;
  const Layout layout = ReadLayout(db_, &hasRecords, layoutWhy);
  if (layout == Layout::Foreign) {
    why = layoutWhy;
    Detach();
    return AttachResult::Refused;
  }
  if (layout == Layout::Unreadable) return fail(SQLITE_CORRUPT, layoutWhy);

  if (readOnly_) {
    if (layout == Layout::Ours && !LoadRows(why)) return fail(sqlite3_errcode(db_), why);
    if (hasRecords) {
      code = sqlite3_prepare_v3(db_, kSelectRecord, -1, SQLITE_PREPARE_PERSISTENT, &selectRecord_,
                                nullptr);
      if (code != SQLITE_OK) return fail(code, sqlite3_errmsg(db_));
    }
    if (!warnedReadOnly_)
      Log::Info("settings: " + QuotedPath(path_) + " is read-only; it is read but not written");
    briefProblem_ = InBrief(SQLITE_READONLY);
    if (lastSaveProblem_.empty()) lastSaveProblem_ = QuotedPath(path_) + " is read-only";
    return AttachResult::Attached;
  }

  // A new store gets small pages: each commit of a setting writes one page to the log, and the
  // settings are a few dozen short values. An older store keeps the pages it has.
  if (layout == Layout::Empty) {
    code = sqlite3_exec(db_, ("PRAGMA page_size = " + std::to_string(kNewStorePageBytes)).c_str(),
                        nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) return fail(code, sqlite3_errmsg(db_));
  }
  std::string journalMode;
  code = QueryText(db_, "PRAGMA journal_mode = WAL", &journalMode);
  if (code != SQLITE_OK) return fail(code, sqlite3_errmsg(db_));
  // NORMAL in WAL mode never loses a commit when the process dies, only on power loss or an OS
  // crash, and costs a tenth of FULL per write.
  code = sqlite3_exec(db_, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
  if (code == SQLITE_OK)
    code = sqlite3_exec(db_,
                        ("PRAGMA wal_autocheckpoint = " + std::to_string(kCheckpointPages) +
                         "; PRAGMA journal_size_limit = " + std::to_string(kLogSizeLimitBytes))
                            .c_str(),
                        nullptr, nullptr, nullptr);
  // "IF NOT EXISTS": the game and the settings command may both be creating a new store.
  if (code == SQLITE_OK && layout == Layout::Empty)
    code = sqlite3_exec(db_, kCreateTable, nullptr, nullptr, nullptr);
  if (code == SQLITE_OK) code = sqlite3_exec(db_, kCreateRecords, nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) return fail(code, sqlite3_errmsg(db_));
  if (journalMode != "wal") {
    // Some file systems cannot share memory between processes; the rollback journal still keeps
    // every commit safe from a killed process, only slower.
    Log::Info("settings: " + QuotedPath(path_) + " uses the " + journalMode + " journal");
  }

  if (!LoadRows(why)) return fail(sqlite3_errcode(db_), why);

  for (auto [sql, statement] :
       {std::pair{kUpsert, &upsert_}, std::pair{kDelete, &delete_},
        std::pair{kDeleteAll, &deleteAll_}, std::pair{kSelectRecord, &selectRecord_},
        std::pair{kUpsertRecord, &upsertRecord_}, std::pair{kDeleteRecord, &deleteRecord_},
        std::pair{kDeleteAllRecords, &deleteAllRecords_}, std::pair{kSelectKey, &selectKey_}}) {
    code = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr);
    if (code != SQLITE_OK) return fail(code, sqlite3_errmsg(db_));
  }
  // Waits here, while the game is still starting, for a program that holds the file's write
  // lock, so that the writes soon after opening do not give up on it.
  code = sqlite3_exec(db_, "BEGIN IMMEDIATE; COMMIT", nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    if (!IsBusy(code)) return fail(code, sqlite3_errmsg(db_));
    Log::Warning("settings: " + QuotedPath(path_) + " is still held by another program after " +
                 std::to_string(lockWait_.count() / 1000) +
                 " s; changes may not be saved while it holds it");
  }
  return AttachResult::Attached;
}

bool SettingsStore::Writable() {
  if (!readOnly_) return true;
  if (!warnedReadOnly_) {
    warnedReadOnly_ = true;
    Log::Warning("settings: " + QuotedPath(path_) +
                 " is read-only; changes are kept only until the game quits");
  }
  return false;
}

bool SettingsStore::LoadRows(std::string& why) {
  sqlite3_stmt* statement = nullptr;
  int code = sqlite3_prepare_v2(db_, "SELECT key, value FROM settings", -1, &statement, nullptr);
  while (code == SQLITE_OK && (code = sqlite3_step(statement)) == SQLITE_ROW) {
    code = SQLITE_OK;
    const std::string key(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                          static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)));
    // Rows another program wrote with values the game cannot hold are left in the file untouched
    // (a later write of the key replaces them) and read as absent.
    std::string skipped;
    if (std::optional<Value> value = ColumnValue<Value>(statement, 1, skipped))
      values_.insert_or_assign(key, std::move(*value));
    else
      Log::Warning("settings: ignored " + QuotedKey(key) + " in " + QuotedPath(path_) + ": " +
                   skipped);
  }
  sqlite3_finalize(statement);
  if (code != SQLITE_DONE) {
    why = sqlite3_errmsg(db_);
    return false;
  }
  return true;
}

void SettingsStore::Detach() {
  for (sqlite3_stmt** statement : {&upsert_, &delete_, &deleteAll_, &selectRecord_, &upsertRecord_,
                                   &deleteRecord_, &deleteAllRecords_, &selectKey_}) {
    sqlite3_finalize(*statement);
    *statement = nullptr;
  }
  // Closing the last connection checkpoints the log into the database and removes it.
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

int SettingsStore::GetInt(std::string_view key) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return 0;
  const int* value = std::get_if<int>(&it->second);
  return value ? *value : 0;
}

float SettingsStore::GetFloat(std::string_view key) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return 0.0f;
  const float* value = std::get_if<float>(&it->second);
  return value ? *value : 0.0f;
}

const std::string& SettingsStore::GetString(std::string_view key) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return EmptyText();
  const std::string* value = std::get_if<std::string>(&it->second);
  return value ? *value : EmptyText();
}

bool SettingsStore::HasKey(std::string_view key) const {
  return values_.find(key) != values_.end();
}

std::optional<SettingsStore::Type> SettingsStore::TypeOf(std::string_view key) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return static_cast<Type>(it->second.index());
}

std::vector<std::string> SettingsStore::Keys() const {
  std::vector<std::string> keys;
  keys.reserve(values_.size());
  for (const auto& entry : values_) keys.push_back(entry.first);
  std::sort(keys.begin(), keys.end());
  return keys;
}

void SettingsStore::SetInt(std::string_view key, int value) {
  Store(key, Value(value));
}

void SettingsStore::SetFloat(std::string_view key, float value) {
  if (!std::isfinite(value)) {
    Log::Warning("settings: refused a non-finite value for " + QuotedKey(key) +
                 "; it keeps its old value");
    return;
  }
  Store(key, Value(value));
}

void SettingsStore::SetString(std::string_view key, std::string_view value) {
  Store(key, Value(std::string(value)));
}

bool SettingsStore::ToFile(std::string_view key) {
  const bool toFile = transaction_ ? transaction_->inFile_ : Writable() && upsert_ != nullptr;
  if (toFile) return true;
  // Kept in memory only: counted here, or by the transaction it is part of.
  if (transaction_) {
    transaction_->failed_ = true;
    ++transaction_->writes_;
    if (transaction_->firstKey_.empty()) transaction_->firstKey_ = std::string(key);
  } else if (!path_.empty()) {
    Unsaved(1, lastSaveProblem_);
  }
  return false;
}

void SettingsStore::Store(std::string_view key, Value value) {
  if (ToFile(key)) {
    // The texts are only read during the step inside Commit, so no copies are needed.
    switch (value.index()) {
      case 0:
        sqlite3_bind_int(upsert_, 2, std::get<int>(value));
        break;
      case 1:
        sqlite3_bind_double(upsert_, 2, std::get<float>(value));
        break;
      case 2: {
        const std::string& text = std::get<std::string>(value);
        sqlite3_bind_text64(upsert_, 2, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
        break;
      }
    }
    Commit(upsert_, key);
  }
  const auto it = values_.find(key);
  if (it != values_.end())
    it->second = std::move(value);
  else
    values_.emplace(std::string(key), std::move(value));
}

void SettingsStore::DeleteKey(std::string_view key) {
  // Run even for a key missing from memory: the file may hold a row the loader skipped.
  if (ToFile(key)) Commit(delete_, key);
  const auto it = values_.find(key);
  if (it != values_.end()) values_.erase(it);
}

void SettingsStore::DeleteAll() {
  // Settings and records go together or not at all.
  (void)Update([this](Transaction&) {
    if (!ToFile("every key")) return;
    Commit(deleteAll_, std::nullopt);
    Commit(deleteAllRecords_, std::nullopt);
  });
  values_.clear();
  // Known absent from now on, whatever another process wrote before.
  for (auto& entry : records_) entry.second.reset();
}

std::optional<std::vector<std::uint8_t>> SettingsStore::ReadRecord(std::string_view key) const {
  std::optional<std::vector<std::uint8_t>> value;
  if (selectRecord_) {
    sqlite3_bind_text64(selectRecord_, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
    const int code = sqlite3_step(selectRecord_);
    if (code == SQLITE_ROW) {
      const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(selectRecord_, 0));
      const auto size = static_cast<std::size_t>(sqlite3_column_bytes(selectRecord_, 0));
      value.emplace(bytes, bytes + size);
    } else if (code != SQLITE_DONE) {
      Log::Warning("settings: could not read the record " + QuotedKey(key) + " from " +
                   QuotedPath(path_) + ": " + sqlite3_errmsg(db_));
    }
    sqlite3_reset(selectRecord_);
    sqlite3_clear_bindings(selectRecord_);
  }
  records_.insert_or_assign(std::string(key), value);
  return value;
}

std::optional<std::vector<std::uint8_t>> SettingsStore::GetRecord(std::string_view key) const {
  if (const auto it = records_.find(key); it != records_.end()) return it->second;
  return ReadRecord(key);
}

void SettingsStore::SetRecord(std::string_view key, std::span<const std::uint8_t> bytes) {
  if (ToFile(key) && upsertRecord_) {
    // An empty span has no data pointer, which would bind NULL rather than an empty value.
    if (bytes.empty())
      sqlite3_bind_zeroblob(upsertRecord_, 2, 0);
    else
      sqlite3_bind_blob64(upsertRecord_, 2, bytes.data(), bytes.size(), SQLITE_STATIC);
    Commit(upsertRecord_, key);
  }
  records_.insert_or_assign(std::string(key),
                            std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

void SettingsStore::DeleteRecord(std::string_view key) {
  if (ToFile(key) && deleteRecord_) Commit(deleteRecord_, key);
  records_.insert_or_assign(std::string(key), std::nullopt);
}

bool SettingsStore::Run(sqlite3_stmt* statement, std::optional<std::string_view> key) {
  if (key) sqlite3_bind_text64(statement, 1, key->data(), key->size(), SQLITE_STATIC, SQLITE_UTF8);
  const int code = sqlite3_step(statement);
  sqlite3_reset(statement);
  // Drop the pointers into the caller's texts so the statement never holds them past this call.
  sqlite3_clear_bindings(statement);
  if (code == SQLITE_DONE) return true;
  briefProblem_ = InBrief(sqlite3_extended_errcode(db_));
  lastSaveProblem_ = "the change of " + (key ? QuotedKey(*key) : std::string("every key")) +
                     " could not be saved to " + QuotedPath(path_) + ": " + sqlite3_errmsg(db_);
  return false;
}

void SettingsStore::Commit(sqlite3_stmt* statement, std::optional<std::string_view> key) {
  const bool saved = Run(statement, key);
  if (transaction_) {
    // Counted and reported once, when the transaction ends.
    ++transaction_->writes_;
    if (transaction_->firstKey_.empty()) transaction_->firstKey_ = key ? *key : "every key";
    if (!saved) transaction_->failed_ = true;
    return;
  }
  if (!saved) {
    Log::Warning("settings: could not save the change of " +
                 (key ? QuotedKey(*key) : std::string("every key")) + " to " + QuotedPath(path_) +
                 ": " + sqlite3_errmsg(db_) + "; it lasts only until the game quits");
    Unsaved(1, lastSaveProblem_);
  } else {
    Committed();
  }
}

void SettingsStore::Unsaved(int changes, const std::string& problem) {
  if (path_.empty()) return;
  unsavedChanges_ += changes;
  if (!problem.empty()) lastSaveProblem_ = problem;
}

bool SettingsStore::Update(const std::function<void(Transaction&)>& change) {
  // A change inside a change is part of it.
  if (transaction_) {
    change(*transaction_);
    return true;
  }
  bool begun = false;
  std::string problem;
  if (db_ != nullptr && !readOnly_ && upsert_ != nullptr) {
    // IMMEDIATE: the write lock first, so the reads below see the last commit of every process
    // and no other can commit in between (the busy handler waits for one that holds the lock).
    const int code = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    begun = code == SQLITE_OK;
    if (!begun) {
      problem = QuotedPath(path_) + " could not be locked: " + sqlite3_errmsg(db_);
      briefProblem_ = InBrief(code);
    }
  } else if (readOnly_) {
    Writable();  // its one warning
    problem = lastSaveProblem_;
  } else {
    problem = lastSaveProblem_;
  }
  Transaction transaction(*this, begun);
  transaction_ = &transaction;
  {
    // Should `change` throw (out of memory), nothing of it is committed and the store is left
    // as it was outside a transaction.
    struct Ended {
      SettingsStore& store;
      bool begun;
      ~Ended() {
        if (store.transaction_ == nullptr) return;
        store.transaction_ = nullptr;
        if (begun && !sqlite3_get_autocommit(store.db_))
          sqlite3_exec(store.db_, "ROLLBACK", nullptr, nullptr, nullptr);
      }
    } ended{*this, begun};
    change(transaction);
    transaction_ = nullptr;
  }
  bool kept = !transaction.failed_;
  if (begun) {
    if (kept && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      kept = false;
      briefProblem_ = InBrief(sqlite3_extended_errcode(db_));
      lastSaveProblem_ = "the change of " + QuotedKey(transaction.firstKey_) +
                         " could not be saved to " + QuotedPath(path_) + ": " + sqlite3_errmsg(db_);
    }
    if (!kept) problem = lastSaveProblem_;
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    if (kept && transaction.writes_ > 0) Committed();
  }
  if (kept || transaction.writes_ == 0 || path_.empty()) return true;
  if (!readOnly_) {
    Log::Warning("settings: could not save the change of " + QuotedKey(transaction.firstKey_) +
                 (transaction.writes_ > 1
                      ? " and " + std::to_string(transaction.writes_ - 1) + " more"
                      : std::string()) +
                 " (" + problem + "); it lasts only until the game quits");
  }
  Unsaved(transaction.writes_, problem);
  return false;
}

void SettingsStore::Refresh(std::string_view key) {
  sqlite3_bind_text64(selectKey_, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
  const int code = sqlite3_step(selectKey_);
  std::string skipped;
  if (code == SQLITE_ROW) {
    if (std::optional<Value> value = ColumnValue<Value>(selectKey_, 0, skipped))
      values_.insert_or_assign(std::string(key), std::move(*value));
    else
      values_.erase(std::string(key));
  } else if (code == SQLITE_DONE) {
    if (const auto it = values_.find(key); it != values_.end()) values_.erase(it);
  } else if (transaction_) {
    // A change worked out from a stale value must not reach the file.
    transaction_->failed_ = true;
    lastSaveProblem_ = QuotedKey(key) + " could not be read from " + QuotedPath(path_) + ": " +
                       sqlite3_errmsg(db_);
  }
  sqlite3_reset(selectKey_);
  sqlite3_clear_bindings(selectKey_);
}

int SettingsStore::WaitForLock(void* self, int attempt) {
  auto& store = *static_cast<SettingsStore*>(self);
  const auto now = std::chrono::steady_clock::now();
  if (attempt == 0) store.waitStarted_ = now;
  const auto waited = now - store.waitStarted_;
  if (waited >= store.lockWait_) return 0;
  if (store.opening_ && !store.warnedWaiting_ && waited >= std::chrono::milliseconds(500)) {
    store.warnedWaiting_ = true;
    Log::Info("settings: " + QuotedPath(store.path_) +
              " is held by another program; waiting for it (up to " +
              std::to_string(store.lockWait_.count() / 1000) + " s)");
  }
  // Short sleeps first: another game's commit takes a millisecond or two.
  sqlite3_sleep(attempt < 20 ? 1 : 10);
  return 1;
}

void SettingsStore::Transaction::Fresh(std::string_view key) {
  if (!inFile_ || std::find(fresh_.begin(), fresh_.end(), key) != fresh_.end()) return;
  fresh_.emplace_back(key);
  store_.Refresh(key);
}

int SettingsStore::Transaction::GetInt(std::string_view key) {
  Fresh(key);
  return store_.GetInt(key);
}

float SettingsStore::Transaction::GetFloat(std::string_view key) {
  Fresh(key);
  return store_.GetFloat(key);
}

std::string SettingsStore::Transaction::GetString(std::string_view key) {
  Fresh(key);
  return store_.GetString(key);
}

bool SettingsStore::Transaction::HasKey(std::string_view key) {
  Fresh(key);
  return store_.HasKey(key);
}

std::optional<SettingsStore::Type> SettingsStore::Transaction::TypeOf(std::string_view key) {
  Fresh(key);
  return store_.TypeOf(key);
}

std::optional<std::vector<std::uint8_t>> SettingsStore::Transaction::GetRecord(
    std::string_view key) {
  if (!inFile_ || std::find(freshRecords_.begin(), freshRecords_.end(), key) != freshRecords_.end())
    return store_.GetRecord(key);
  freshRecords_.emplace_back(key);
  return store_.ReadRecord(key);
}

namespace {
std::function<void()>& AfterCommit() {
  static std::function<void()> hook;
  return hook;
}
}  // namespace

void SettingsStore::SetAfterCommit(std::function<void()> hook) {
  AfterCommit() = std::move(hook);
}

void SettingsStore::Committed() {
  // Inside an open transaction nothing is committed yet: its COMMIT tells.
  if (db_ != nullptr && sqlite3_get_autocommit(db_) != 0 && AfterCommit()) AfterCommit()();
}

fs::path DefaultSettingsPath() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  // The XDG rules say a relative value is invalid and must be ignored.
  if (dataHome && *dataHome && fs::path(dataHome).is_absolute())
    return fs::path(dataHome) / "pitlane" / "settings.db";
  const char* home = std::getenv("HOME");
  if (home && *home) return fs::path(home) / ".local" / "share" / "pitlane" / "settings.db";
  return fs::path("pitlane-settings.db");
}

}  // namespace pitlane::platform
