#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace pitlane::platform {

// The player's settings: case-sensitive string keys, each holding one 32-bit int, 32-bit float
// or text value, kept in an SQLite file.
//
// Reads come from an in-memory copy loaded at opening and never touch the file or allocate, so
// per-frame code may read freely. Each write is committed to the file before it returns (WAL
// journal, one autocommitted statement), so killing the game at any moment neither corrupts the
// file nor loses a write that returned. A write that the file refuses (disk full, I/O error,
// another program holding the lock for too long) still changes the in-memory value for this run,
// logs a warning naming the key and counts in `unsavedChanges()`; nothing is retried.
//
// Another process (a second game, `pitlane settings set …`) may use the same file at the same
// time. A plain write replaces the key whatever the other wrote. A value that is read, changed and
// written back (a stored list: a leaderboard, the championship state) goes through `Update`, which
// reads it from the file inside one write transaction, so neither process erases the other's
// change. Other keys are seen as they were at opening.
//
// Not thread-safe: use one store from one thread.
class SettingsStore {
 public:
  enum class Type { Int, Float, Text };

  // Opens the store at `file`, creating its folders and the file as needed. Never fails; what it
  // found decides what it does:
  // - A healthy store is used as it is. One that cannot be written (a read-only file or folder,
  //   a file of another user) is opened read-only: values read as stored, and the first write
  //   logs one warning and changes the in-memory value only (`readOnly()` is true).
  // - Only the game's own database that SQLite reports as damaged (an SQLite file that fails to
  //   open as one or fails `PRAGMA quick_check`, holding no tables but ours as far as they can be
  //   read) is renamed beside itself to "<name>.corrupt-<YYYYMMDD-HHMMSS>" (local time; "-1",
  //   "-2" … appended when taken; its journal files go along), a warning naming both paths is
  //   logged, and a fresh store is started at `file`.
  // - Anything else the player owns is never moved nor written: a folder, a FIFO or a device, a
  //   file that is not an SQLite database, another program's database, and names SQLite would
  //   not take as a plain file (empty, ":memory:", "file:…") are refused: one warning, the store
  //   keeps its values in memory only and `refusal()` says why.
  // - A file held locked by another program is waited for, up to `lockWait`; when the wait runs
  //   out the store is used as it is and the log says that changes may not be saved.
  // - A store that cannot be written now (a full disk, an I/O error on writing) is opened
  //   read-only: values read as stored and the log says why.
  // - A file that cannot be used at all (an unwritable folder for a new file) leaves the store in
  //   memory only (`persistent()` is false) and the log says so.
  static std::unique_ptr<SettingsStore> Open(
      const std::filesystem::path& file,
      std::chrono::milliseconds lockWait = std::chrono::seconds(30));
  // A store that never touches the disk; `path()` is empty.
  static std::unique_ptr<SettingsStore> InMemory();

  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;
  ~SettingsStore();

  // A key that is absent, or holds a value of another type, reads as 0, 0.0f or "".
  int GetInt(std::string_view key) const;
  float GetFloat(std::string_view key) const;
  // The reference stays valid until the key is next written or deleted.
  const std::string& GetString(std::string_view key) const;

  // A write replaces the key's value and its type.
  void SetInt(std::string_view key, int value);
  // A NaN or infinite value is refused with a warning naming the key; the old value stays.
  void SetFloat(std::string_view key, float value);
  void SetString(std::string_view key, std::string_view value);

  bool HasKey(std::string_view key) const;
  // Deleting an absent key is not an error.
  void DeleteKey(std::string_view key);
  void DeleteAll();
  // The type of the stored value; nullopt when the key is absent.
  std::optional<Type> TypeOf(std::string_view key) const;
  // Every key, in byte order.
  std::vector<std::string> Keys() const;

  // A read-modify-write against what the file holds now. `change` runs once, inside one write
  // transaction: every key and record it reads through the transaction is read from the file
  // (another process's last commit included, which refreshes this store's copy too), and every
  // change it makes lands in the file together or not at all. Another process's transaction waits
  // for this one (and this one for it, a few seconds at most).
  //
  // True when the changes are in the file (for `InMemory()` stores, always). False when they
  // could not be kept: the file is read-only, locked too long or full, or the store fell back to
  // memory. `change` has then run against the in-memory copy and its changes last for this run,
  // after one warning, as a plain write's would.
  class Transaction;
  bool Update(const std::function<void(Transaction&)>& change);

  // Records: named binary values (a replay, say) kept beside the settings in the same file, in
  // a table of their own. Unlike settings they are read from the file when asked for, not at
  // opening (each one read or written is then kept for the rest of the run). A write is one
  // committed statement, as safe against a kill as any setting; a write the file refuses lasts
  // for this run and is logged. DeleteAll clears the records too.
  std::optional<std::vector<std::uint8_t>> GetRecord(std::string_view key) const;
  void SetRecord(std::string_view key, std::span<const std::uint8_t> bytes);
  void DeleteRecord(std::string_view key);

  // False for in-memory stores, including the fallback of an `Open` that found no usable file.
  // True for a read-only store: its values come from the file.
  bool persistent() const { return db_ != nullptr; }
  // The file is used but cannot be written: writes last only for this run.
  bool readOnly() const { return readOnly_; }
  // Of those, a file that could be written but not now: the disk would not take the write.
  bool cannotWriteNow() const { return cannotWriteNow_; }
  // Why `Open` refused the file it was given (it holds something that is not the game's store);
  // empty otherwise.
  const std::string& refusal() const { return refusal_; }
  // The file given to `Open` (also when it fell back to memory); empty for `InMemory()`.
  const std::filesystem::path& path() const { return path_; }
  // Changes made in this run that the file does not hold (refused, read-only, memory only), and
  // the reason the last one failed: a front door reports them, since the player would otherwise
  // find them gone at the next start. Always 0 for `InMemory()` stores.
  int unsavedChanges() const { return unsavedChanges_; }
  const std::string& lastSaveProblem() const { return lastSaveProblem_; }
  // The same in a few words for the player ("the disk is full").
  const std::string& saveProblemInBrief() const { return briefProblem_; }

  // Called after every write of any store that reached its file and is committed (not inside
  // a transaction still open), on the writing thread. The browser build copies its file system
  // to the page's lasting storage here. Empty by default.
  static void SetAfterCommit(std::function<void()> hook);

 private:
  // The alternatives follow the order of `Type`.
  using Value = std::variant<int, float, std::string>;

  struct KeyHash {
    using is_transparent = void;
    // Deliberately not noexcept: the standard library then keeps each key's hash in its node, so
    // a look-up compares stored hashes instead of rehashing neighbouring keys (a missing key
    // read went from 30 to 13 ns).
    std::size_t operator()(std::string_view key) const {
      return std::hash<std::string_view>{}(key);
    }
  };

  // How an attempt to attach the file ended.
  enum class AttachResult {
    Attached,
    // The file itself is unusable (not a database, damaged, foreign layout, unreadable).
    BadFile,
    // The file may be fine but cannot be used now (folder not writable, locked, out of memory).
    Unavailable,
    // The file is not the game's to use or replace (another program's database); `why` says so.
    Refused,
  };

  explicit SettingsStore(std::filesystem::path path);

  AttachResult Attach(std::string& why);
  bool LoadRows(std::string& why);
  void Detach();
  void Store(std::string_view key, Value value);
  // False (after one warning per store) when the file cannot be written.
  bool Writable();
  // Whether a write of `key` goes to the file now; when not, it is counted as unsaved (here, or
  // at the end of the transaction it belongs to).
  bool ToFile(std::string_view key);
  // Runs a prepared write (binding `key` to its parameter 1 when given); false when the file
  // refused it, with the reason in `lastSaveProblem_`.
  bool Run(sqlite3_stmt* statement, std::optional<std::string_view> key);
  // Runs a prepared write as its own commit, or as part of the open transaction, and counts and
  // warns on failure.
  void Commit(sqlite3_stmt* statement, std::optional<std::string_view> key);
  // Counts a change the file does not hold.
  void Unsaved(int changes, const std::string& problem);
  // Reads one key from the file into the in-memory copy (absent there: erased).
  void Refresh(std::string_view key);
  std::optional<std::vector<std::uint8_t>> ReadRecord(std::string_view key) const;
  // SQLite's busy handler: waits for another connection's lock, up to the current budget.
  static int WaitForLock(void* store, int attempt);
  // Tells the after-commit hook, once the file holds a committed write.
  void Committed();

  friend class Transaction;
  std::filesystem::path path_;
  std::unordered_map<std::string, Value, KeyHash, std::equal_to<>> values_;
  sqlite3* db_ = nullptr;
  bool readOnly_ = false;
  bool cannotWriteNow_ = false;
  bool warnedReadOnly_ = false;
  std::string refusal_;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  sqlite3_stmt* deleteAll_ = nullptr;
  sqlite3_stmt* selectRecord_ = nullptr;
  sqlite3_stmt* upsertRecord_ = nullptr;
  sqlite3_stmt* deleteRecord_ = nullptr;
  sqlite3_stmt* deleteAllRecords_ = nullptr;
  sqlite3_stmt* selectKey_ = nullptr;
  // Inside `Update`: the transaction whose writes Commit joins (null between them).
  Transaction* transaction_ = nullptr;
  // How long a lock is waited for now (long while opening), and when the current wait began.
  std::chrono::milliseconds lockWait_{0};
  std::chrono::steady_clock::time_point waitStarted_;
  bool opening_ = false;
  bool warnedWaiting_ = false;
  // Why the last attempt to attach failed (an SQLite result code; SQLITE_OK when it did not).
  int attachCode_ = 0;
  int unsavedChanges_ = 0;
  std::string lastSaveProblem_;
  std::string briefProblem_ = "the settings file cannot be written";
  // Records read or written in this run; nullopt marks one known to be absent.
  mutable std::map<std::string, std::optional<std::vector<std::uint8_t>>, std::less<>> records_;
};

// One `SettingsStore::Update`: reads come from the file (once per key, then from the copy they
// refreshed), writes join the transaction. Valid only inside the `change` it is handed to.
class SettingsStore::Transaction {
 public:
  int GetInt(std::string_view key);
  float GetFloat(std::string_view key);
  // A copy: the store's own text may be replaced by a later write of the same transaction.
  std::string GetString(std::string_view key);
  bool HasKey(std::string_view key);
  std::optional<Type> TypeOf(std::string_view key);
  std::optional<std::vector<std::uint8_t>> GetRecord(std::string_view key);

  void SetInt(std::string_view key, int value) { store_.SetInt(key, value); }
  void SetFloat(std::string_view key, float value) { store_.SetFloat(key, value); }
  void SetString(std::string_view key, std::string_view value) { store_.SetString(key, value); }
  void DeleteKey(std::string_view key) { store_.DeleteKey(key); }
  void SetRecord(std::string_view key, std::span<const std::uint8_t> bytes) {
    store_.SetRecord(key, bytes);
  }
  void DeleteRecord(std::string_view key) { store_.DeleteRecord(key); }

 private:
  friend class SettingsStore;
  Transaction(SettingsStore& store, bool inFile) : store_(store), inFile_(inFile) {}
  void Fresh(std::string_view key);

  SettingsStore& store_;
  bool inFile_;          // the file's write transaction is open
  bool failed_ = false;  // a write of it was refused
  int writes_ = 0;
  std::string firstKey_;            // the first key written, for messages
  std::vector<std::string> fresh_;  // keys read from the file already
  std::vector<std::string> freshRecords_;
};

// Where the player's settings live: $XDG_DATA_HOME/pitlane/settings.db, else
// $HOME/.local/share/pitlane/settings.db, else ./pitlane-settings.db.
std::filesystem::path DefaultSettingsPath();

}  // namespace pitlane::platform
