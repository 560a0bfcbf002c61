#pragma once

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
// another program holding the lock for too long) still changes the in-memory value for this run
// and logs a warning naming the key; nothing is retried.
//
// Another process may edit the same file (`pitlane settings set …`) while the game runs; the game
// does not see such edits until it reopens the store, and its own later write of a key wins.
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
  // - A file that cannot be used now (unwritable folder for a new file, held locked by another
  //   program) leaves the store in memory only (`persistent()` is false) and the log says so.
  static std::unique_ptr<SettingsStore> Open(const std::filesystem::path& file);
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
  // Why `Open` refused the file it was given (it holds something that is not the game's store);
  // empty otherwise.
  const std::string& refusal() const { return refusal_; }
  // The file given to `Open` (also when it fell back to memory); empty for `InMemory()`.
  const std::filesystem::path& path() const { return path_; }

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
  // Runs a prepared write (binding `key` to its parameter 1 when given) and warns on failure.
  void Commit(sqlite3_stmt* statement, std::optional<std::string_view> key);
  // Tells the after-commit hook, once the file holds a committed write.
  void Committed();

  std::filesystem::path path_;
  std::unordered_map<std::string, Value, KeyHash, std::equal_to<>> values_;
  sqlite3* db_ = nullptr;
  bool readOnly_ = false;
  bool warnedReadOnly_ = false;
  std::string refusal_;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  sqlite3_stmt* deleteAll_ = nullptr;
  sqlite3_stmt* selectRecord_ = nullptr;
  sqlite3_stmt* upsertRecord_ = nullptr;
  sqlite3_stmt* deleteRecord_ = nullptr;
  sqlite3_stmt* deleteAllRecords_ = nullptr;
  // Records read or written in this run; nullopt marks one known to be absent.
  mutable std::map<std::string, std::optional<std::vector<std::uint8_t>>, std::less<>> records_;
};

// Where the player's settings live: $XDG_DATA_HOME/pitlane/settings.db, else
// $HOME/.local/share/pitlane/settings.db, else ./pitlane-settings.db.
std::filesystem::path DefaultSettingsPath();

}  // namespace pitlane::platform
