/*
 * Spells the player's name on a letter wheel, appends the run to a comma-separated settings value,
 * and turns that value back into a four-column table. Start puts the last used name in name_, the
 * wheel methods edit it, and Validate joins it with the stored score under the key from
 * LeaderboardKey. For display, UpdateLeaderboard picks a key and title, and ShowLeaderboard
 * parses, sorts and draws. The two halves share newRecord_, so Validate has to run before the
 * board is shown for the new run to be marked. The separator has no escape, so Start, AddLetter
 * and Validate each keep commas out of names.
 */
#include "championship/leaderboard_system.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <optional>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "race/lap_counter.h"

namespace pitlane {

namespace {

// Stands in whenever the name would be empty, because ReadLeaderboard rejects a record whose first
// field is empty.
constexpr std::string_view kNoName = "-";
constexpr std::string_view kCellOpen = "<color=#FFFFFFFF>";
// The run just entered stands out in the game's amber.
constexpr std::string_view kNewCellOpen = "<color=#FFC21AFF>";
// The line break belongs to the cell, so each cell ends its own line and the four columns stay
// level row by row.
constexpr std::string_view kCellClose = "\n</color>";

// A stored time: whole milliseconds, digits only, fitting an int.
bool ReadMilliseconds(std::string_view piece, int& value) {
  // Nine digits reach at most 999999999, which is below INT_MAX, so the conversion cannot
  // overflow. The limit is on length, so a ten-digit text with leading zeros is refused too.
  if (piece.empty() || piece.size() > 9) return false;
  // from_chars would accept a leading minus for an int; this check refuses "-5" before it gets
  // there.
  for (char c : piece)
    if (c < '0' || c > '9') return false;
  const auto result = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  return result.ec == std::errc() && result.ptr == piece.data() + piece.size();
}

// Keeps empty pieces between commas but adds none after a trailing comma: "ANA,61500,,61500,"
// gives "ANA", "61500", "" and "61500". The pieces are views into `stored`, so that text must
// outlive them.
std::vector<std::string_view> SplitPieces(std::string_view stored) {
  std::vector<std::string_view> pieces;
  std::size_t begin = 0;
  while (begin < stored.size()) {
    std::size_t end = stored.find(',', begin);
    if (end == std::string_view::npos) end = stored.size();
    pieces.push_back(stored.substr(begin, end - begin));
    begin = end + 1;
  }
  return pieces;
}

// Rebuilds the stored text of pieces `from` up to but not including `to`. The last piece gets a
// comma as well, even where the stored text had none.
std::string Joined(const std::vector<std::string_view>& pieces, std::size_t from, std::size_t to) {
  std::string text;
  for (std::size_t i = from; i < to; ++i) text += std::string(pieces[i]) + ",";
  return text;
}

// Reads the main menu's track on display without depending on the menu's class: its track
// lists and current index are authored fields, found by name.
struct TrackOnDisplay final : platform::FieldVisitor {
  std::vector<std::string> scenes;
  std::vector<std::string> titles;
  // Stays -1 when no int field of that name is visited, which UpdateLeaderboard then reports as an
  // index outside the tracks.
  int current = -1;
  void Visit(std::string_view name, platform::FieldRef field) override {
    // A name match alone is not enough: get_if yields null for a field of another type, and the
    // default is kept.
    if (name == "SceneName")
      if (auto* list = std::get_if<std::vector<std::string>*>(&field)) scenes = **list;
    if (name == "TableName")
      if (auto* list = std::get_if<std::vector<std::string>*>(&field)) titles = **list;
    if (name == "CurrentScene")
      if (auto* index = std::get_if<int*>(&field)) current = **index;
  }
};

// Drops the last character of a UTF-8 text (a letter may be more than one byte).
void PopCharacter(std::string& text) {
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text.back());
    text.pop_back();
    // Continuation bytes have the form 10xxxxxx, so removal goes on until a byte of another form
    // is gone. For the two bytes C3 A9, A9 is dropped and the loop continues, then C3 is dropped
    // and it stops.
    if ((byte & 0xC0) != 0x80) break;
  }
}

}  // namespace

int PlayerScoreCompare::CompareTo(const PlayerScoreCompare* other) const {
  if (other == nullptr) return 1;
  // The difference of two ints may not fit an int, so it is taken in 64 bits and then clamped,
  // which keeps its sign right for sorting.
  const long long difference = static_cast<long long>(total) - other->total;
  return static_cast<int>(std::clamp<long long>(difference, INT_MIN, INT_MAX));
}

void LeaderboardSystem::Fields(platform::FieldVisitor& v) {
  v("eventSystem", eventSystem);
  v("inputModule", inputModule);
  v("MaxLetter", MaxLetter);
  v("arrChara", arrChara);
  v("txt_Center", txt_Center);
  v("txt_PlayerName", txt_PlayerName);
  v("OffsetLetter", OffsetLetter);
  v("StartChara", StartChara);
  v("txt_Leaderboard_Score", txt_Leaderboard_Score);
  v("obj_PauseButton", obj_PauseButton);
  v("obj_PanelLeaderboard", obj_PanelLeaderboard);
  v("txt_OnLeaderboard_LCD_Name", txt_OnLeaderboard_LCD_Name);
  v("txt_OnLeaderboard_Name", txt_OnLeaderboard_Name);
  v("txt_OnLeaderboard_Position", txt_OnLeaderboard_Position);
  v("txt_OnLeaderboard_Score", txt_OnLeaderboard_Score);
  v("txt_OnLeaderboard_Loop", txt_OnLeaderboard_Loop);
  v("MaxScoreDisplay", MaxScoreDisplay);
  v("txt_Info", txt_Info);
}

void LeaderboardSystem::Methods(platform::MethodVisitor& m) {
  m("InitPlayerScore", &LeaderboardSystem::InitPlayerScore);
  m("Display_Next_Letter", &LeaderboardSystem::Display_Next_Letter);
  m("Display_Last_Letter", &LeaderboardSystem::Display_Last_Letter);
  m("Display_Letter", &LeaderboardSystem::Display_Letter);
  m("AddLetter", &LeaderboardSystem::AddLetter);
  m("SupprLetter", &LeaderboardSystem::SupprLetter);
  m("Validate", &LeaderboardSystem::Validate);
  m("UpdateLeaderboard", &LeaderboardSystem::UpdateLeaderboard);
}

void LeaderboardSystem::Start() {
  platform::GameObject* focusObject = engine().Find("EventSystem");
  auto* focus = focusObject ? focusObject->GetComponent<platform::EventSystem>() : nullptr;
  if (focus == nullptr) {
    platform::Log::Info(
        "LeaderboardSystem needs an \"EventSystem\" object with the focus owner "
        "for pad and key navigation of the name entry");
  } else {
    eventSystem = focus;
    inputModule = focus;
  }

  const int n = LetterCount();
  // Brings any authored start into 0 to n - 1, the range the wheel methods keep. With 28 letters,
  // 30 becomes 2 and -4 becomes 27; with no letters it is 0 and the wheel methods do nothing.
  cmpt = n == 0 ? 0 : StartChara < 0 ? n - 1 : StartChara % n;
  Display_Letter();

  platform::SettingsStore& settings = engine().settings();
  name_ = settings.HasKey("LastTimeTrialPlayer") ? settings.GetString("LastTimeTrialPlayer")
                                                 : std::string(kNoName);
  // A hand-edited store must not put the record separator into a name.
  std::erase(name_, ',');
  // A stored name that was empty or held nothing but commas falls back to the placeholder.
  if (name_.empty()) name_ = kNoName;
  ShowName();
}

void LeaderboardSystem::ShowName() {
  if (txt_PlayerName) txt_PlayerName->text = name_;
}

void LeaderboardSystem::Display_Next_Letter() {
  const int n = LetterCount();
  if (n == 0) return;
  // Stepping on from the last letter wraps to the first: with 28 letters, 27 becomes 0.
  cmpt = (cmpt + 1) % n;
  Display_Letter();
}

void LeaderboardSystem::Display_Last_Letter() {
  const int n = LetterCount();
  if (n == 0) return;
  cmpt -= 1;
  // The wrap is done before the letters are drawn, because % keeps a negative sign in C++ and
  // Display_Letter would index before the start of the list.
  if (cmpt < 0) cmpt = n - 1;
  Display_Letter();
}

void LeaderboardSystem::Display_Letter() {
  const int n = LetterCount();
  if (n == 0) return;
  // With 28 letters and a rotation of 26, the first four positions show letters 26, 27, 0 and 1.
  // An unset text is skipped without shifting the ones after it.
  for (std::size_t i = 0; i < txt_Center.size(); ++i)
    if (platform::Text* text = txt_Center[i].get())
      text->text = arrChara[static_cast<std::size_t>((static_cast<int>(i) + cmpt) % n)];
}

std::string LeaderboardSystem::SelectedLetter() const {
  const int n = LetterCount();
  if (n == 0) return {};
  // The second modulo covers a negative OffsetLetter: with 28 letters, an offset of -3 and a
  // rotation of 0, the first gives -3, and adding 28 leads to 25.
  const int index = ((OffsetLetter + cmpt) % n + n) % n;
  return arrChara[static_cast<std::size_t>(index)];
}

void LeaderboardSystem::AddLetter() {
  if (LetterCount() == 0) return;
  if (static_cast<int>(name_.size()) >= MaxLetter) return;
  std::string letter = SelectedLetter();
  if (letter.find(',') != std::string::npos) {
    platform::Log::Warning("Zarvo Creator : LeaderboardSystem on \"" + gameObject().Path() +
                           "\": the letter \"" + letter +
                           "\" holds the record separator \",\"; it is not added");
    return;
  }
  // Typing replaces the placeholder instead of extending it. This comes after the comma check, so
  // a refused letter leaves the shown name as it was.
  if (name_ == kNoName) name_.clear();
  // The wheel's empty entry is added as a real space; appending it as it stands could leave the
  // name empty right after the placeholder was cleared.
  name_ += letter.empty() ? std::string(" ") : letter;
  ShowName();
}

void LeaderboardSystem::SupprLetter() {
  if (name_.size() < 2)
    name_ = kNoName;
  else
    PopCharacter(name_);
  // A name of one multi-byte letter is two or more bytes long, so it takes the PopCharacter path
  // and comes out empty.
  if (name_.empty()) name_ = kNoName;
  ShowName();
}

int LeaderboardSystem::PlayerScore() const {
  return engine().settings().GetInt("CurrentScore");
}

std::string LeaderboardSystem::BoardKey(std::string_view sceneName, std::optional<int> otherLaps) {
  std::string key = std::string(sceneName) + "_Lead";
  if (otherLaps) key += "_" + std::to_string(*otherLaps) + "_Laps";
  return key;
}

// Gives no value when the start line or its LapCounter is absent, or when the lap counts agree.
// All three cases lead to the plain board key.
std::optional<int> LeaderboardSystem::OtherLaps() const {
  if (const platform::GameObject* line = engine().Find("StartLine_lapCounter"))
    if (const auto* referee = line->GetComponent<LapCounter>();
        referee != nullptr && referee->lapNumber != referee->AuthoredLapNumber())
      return referee->lapNumber;
  return std::nullopt;
}

std::string LeaderboardSystem::LeaderboardKey() const {
  return BoardKey(scene().name(), OtherLaps());
}

void LeaderboardSystem::Validate() {
  platform::SettingsStore& settings = engine().settings();
  // Reset before the write, so the mark of an earlier run cannot remain if the update never
  // reaches the line that sets it.
  newRecord_ = -1;
  if (const std::optional<int> laps = OtherLaps()) {
    const auto count = [](int n) { return std::to_string(n) + (n == 1 ? " LAP" : " LAPS"); };
    int authored = 0;
    // The LapCounter is used without a null check because OtherLaps yields a value only after
    // finding one on this object.
    if (const platform::GameObject* line = engine().Find("StartLine_lapCounter"))
      authored = line->GetComponent<LapCounter>()->AuthoredLapNumber();
    const std::string why = "RUNS OF " + count(*laps) + " HAVE A BOARD OF THEIR OWN, APART FROM " +
                            count(authored);
    if (txt_Info) txt_Info->text = why;
    platform::Log::Info("Time Trial: " + why);
  }
  const std::string key = LeaderboardKey();
  const std::string time = std::to_string(PlayerScore());
  std::string name = name_;
  std::erase(name, ',');
  // Appended to what the file holds now: another game on the same store may have added a run
  // since this one started, and rewriting an old copy would erase it.
  const bool saved = settings.Update([&](platform::SettingsStore::Transaction& stored) {
    std::string value = stored.GetString(key);
    // A value cut short mid-record is closed first, so the new record stays whole and apart.
    if (!value.empty() && value.back() != ',') value += ",,";
    // A run of 61500 ms by ANA is stored as "ANA,61500,,61500,". The empty third field is the
    // loop, and ReadLeaderboard relies on it to find its place again after broken text.
    value += name + "," + time + ",," + time + ",";
    stored.SetString(key, value);
    stored.SetString("LastTimeTrialPlayer", name);
    // The value is parsed again because newRecord_ counts readable rows, not stored records. With
    // three good records and one broken one before it, the new run is row 3. Runs appended later
    // by others do not move it.
    newRecord_ = static_cast<int>(ReadLeaderboard(value).rows.size()) - 1;
  });
  if (!saved) {
    // The run shows on the board for now, but the player must know it will be gone.
    platform::Log::Warning("Time Trial: the run of " + name + " on " + scene().name() +
                           " could not be saved: " + settings.lastSaveProblem());
    if (platform::GameObject* page = transform().parent())
      platform::ShowPageNotice(*page,
                               "Your time could not be saved: " + settings.saveProblemInBrief());
  }
}

void LeaderboardSystem::InitPlayerScore() {
  if (txt_Leaderboard_Score) txt_Leaderboard_Score->text = FormatMilliseconds(PlayerScore());
  if (txt_OnLeaderboard_LCD_Name) txt_OnLeaderboard_LCD_Name->text = TrackTitle(scene().name());
}

std::string LeaderboardSystem::TrackTitle(std::string_view sceneName) {
  std::string title(sceneName);
  for (char& c : title) {
    if (c == '_') c = ' ';
    // Only ASCII letters are raised; the bytes of multi-byte characters fall outside this range
    // and pass through unchanged.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return title;
}

LeaderboardRead LeaderboardSystem::ReadLeaderboard(std::string_view stored) {
  LeaderboardRead read;
  const std::vector<std::string_view> pieces = SplitPieces(stored);
  const std::size_t n = pieces.size();
  // A name (never empty: the wheel always leaves at least "-"), then two equal whole-number
  // times with the loop between them.
  auto endsRecord = [&pieces, n](std::size_t k, int& time) {
    int again = 0;
    // The bound is tested first because the later terms read up to k + 2. Callers start k at pos +
    // 1, so k - 1 is always a valid index.
    return k + 2 < n && !pieces[k - 1].empty() && ReadMilliseconds(pieces[k], time) &&
           ReadMilliseconds(pieces[k + 2], again) && time == again;
  };
  // Index of the first piece not yet consumed. Intact text moves it four pieces at a time.
  std::size_t pos = 0;
  while (pos < n) {
    // k is where the first time is expected, so the name is at k - 1, the loop at k + 1 and the
    // repeated time at k + 2.
    std::size_t k = pos + 1;
    int time = 0;
    // A record right where the last one ended is taken whatever its loop says. After a broken
    // stretch the next record is found by the game's own signature, an empty loop, so that a
    // stray time followed by a name is not mistaken for a record.
    if (!endsRecord(k, time))
      while (k + 2 < n && !(pieces[k + 1].empty() && endsRecord(k, time))) ++k;
    // No further record was found, so the rest is one broken tail. It is reported unless it
    // consists of empty pieces alone.
    if (k + 2 >= n) {
      const bool blank = std::all_of(pieces.begin() + static_cast<std::ptrdiff_t>(pos),
                                     pieces.end(), [](std::string_view p) { return p.empty(); });
      if (!blank) read.skipped.push_back(Joined(pieces, pos, n));
      break;
    }
    // Pieces between the last record and this one's name.
    const std::size_t name = k - 1;
    bool stray = false;
    // Set only by an empty piece that follows a non-empty one. In "BOB,6150,,ANA,61500,,61500,"
    // the gap after 6150 shows that the cut record is separate from ANA, so ANA's run is kept.
    bool strayHasEmpty = false;
    for (std::size_t i = pos; i < name; ++i) {
      if (pieces[i].empty())
        strayHasEmpty = stray;
      else
        stray = true;
    }
    // Leading empty pieces are padding between records and stay out of both the count and the
    // report.
    std::size_t strayFrom = pos;
    while (strayFrom < name && pieces[strayFrom].empty()) ++strayFrom;
    const std::size_t strayCount = name - strayFrom;
    // For "A,B,61500,,61500," the scan takes B as the name with A left over. The whole stretch is
    // skipped, since keeping it would list the run under half a name.
    if (stray && !strayHasEmpty && strayCount <= 2) {
      // One or two bare pieces right before a name: the name held the separator.
      read.skipped.push_back(Joined(pieces, strayFrom, k + 3));
    } else {
      if (stray) read.skipped.push_back(Joined(pieces, strayFrom, name));
      read.rows.push_back(
          {std::string(pieces[name]), std::string(pieces[k]), std::string(pieces[k + 1]), time});
    }
    // Continues after the repeated time. As k is at least pos + 1, each pass consumes at least
    // four pieces and the loop ends.
    pos = k + 3;
  }
  return read;
}

void LeaderboardSystem::SortRows(std::vector<PlayerScoreCompare>& rows) {
  std::stable_sort(
      rows.begin(), rows.end(),
      [](const PlayerScoreCompare& a, const PlayerScoreCompare& b) { return a.CompareTo(&b) < 0; });
}

void LeaderboardSystem::UpdateLeaderboard() {
  if (platform::GameObject* menu = engine().Find("ScrollMenu_Manager")) {
    if (platform::Component* mainMenu = menu->GetComponent("MainMenu")) {
      TrackOnDisplay track;
      mainMenu->Fields(track);
      // The index comes from another component's field, so it is checked before either list is
      // read with it.
      if (track.current < 0 || static_cast<std::size_t>(track.current) >= track.scenes.size()) {
        platform::Log::Warning("Zarvo Creator : LeaderboardSystem: the main menu's current track " +
                               std::to_string(track.current) + " is not one of its " +
                               std::to_string(track.scenes.size()) + " tracks");
        return;
      }
      const auto index = static_cast<std::size_t>(track.current);
      // The key is built without a lap count, so the menu shows the board for the track's own
      // distance. A title list shorter than the scene list falls back to the scene name.
      ShowLeaderboard(BoardKey(track.scenes[index]),
                      index < track.titles.size() ? track.titles[index] : track.scenes[index]);
      return;
    }
  }
  // In a race scene the track on display is the one being raced.
  ShowLeaderboard(LeaderboardKey(), TrackTitle(scene().name()));
}

void LeaderboardSystem::ShowLeaderboard(const std::string& key, const std::string& title) {
  LeaderboardRead read = ReadLeaderboard(engine().settings().GetString(key));
  // A value damaged from end to end names a few of its records, each cut short, not thousands.
  constexpr std::size_t kNamed = 5;
  constexpr std::size_t kShownLength = 60;
  for (std::size_t i = 0; i < read.skipped.size() && i < kNamed; ++i) {
    const std::string& broken = read.skipped[i];
    platform::Log::Warning("\"" + key + "\": skipped a broken leaderboard record \"" +
                           broken.substr(0, kShownLength) +
                           (broken.size() > kShownLength ? "...\"" : "\""));
  }
  if (read.skipped.size() > kNamed)
    platform::Log::Warning("\"" + key + "\": skipped " +
                           std::to_string(read.skipped.size() - kNamed) +
                           " more broken leaderboard records");
  // Sorted as SortRows sorts, keeping where each row was stored, to find the new run.
  std::vector<std::size_t> order(read.rows.size());
  // Sorting indices leaves the rows in stored order, which is what newRecord_ refers to. Times of
  // 70000, 61500 and 65000 give the order 1, 2, 0, so a new run at index 2 is marked in second
  // place.
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&read](std::size_t a, std::size_t b) {
    return read.rows[a].CompareTo(&read.rows[b]) < 0;
  });
  if (txt_OnLeaderboard_LCD_Name) txt_OnLeaderboard_LCD_Name->text = title;
  // Only the board the run was stored in marks it.
  const int marked = key == LeaderboardKey() ? newRecord_ : -1;

  std::string positions, names, scores, loops;
  // A negative MaxScoreDisplay is raised to zero before the cast, which would otherwise turn it
  // into a huge unsigned limit.
  const std::size_t shown =
      std::min(read.rows.size(), static_cast<std::size_t>(std::max(MaxScoreDisplay, 0)));
  // Captured by reference and set once per row, so the four cells of that row share one colour.
  bool mark = false;
  auto cell = [&mark](std::string& column, std::string_view text) {
    column += mark ? kNewCellOpen : kCellOpen;
    column += text;
    column += kCellClose;
  };
  for (std::size_t j = 0; j < shown; ++j) {
    const PlayerScoreCompare& row = read.rows[order[j]];
    // Stored positions start at 0, so a `marked` of -1 matches no row.
    mark = static_cast<int>(order[j]) == marked;
    int milliseconds = 0;
    if (!ReadMilliseconds(row.score, milliseconds)) milliseconds = row.total;
    cell(positions, std::to_string(j + 1));
    cell(names, row.name);
    cell(scores, FormatMilliseconds(milliseconds));
    cell(loops, row._loop);
  }
  // With no rows the columns are set to empty text, which clears a board shown earlier.
  if (txt_OnLeaderboard_Position) txt_OnLeaderboard_Position->text = std::move(positions);
  if (txt_OnLeaderboard_Name) txt_OnLeaderboard_Name->text = std::move(names);
  if (txt_OnLeaderboard_Score) txt_OnLeaderboard_Score->text = std::move(scores);
  if (txt_OnLeaderboard_Loop) txt_OnLeaderboard_Loop->text = std::move(loops);
}

// Parts are cut off, not rounded: 59.9996 seconds reads "00:59:999" and does not jump to the next
// minute.
std::string LeaderboardSystem::F_Timer(float seconds) {
  // Float arithmetic, as the clock the player saw counted; longer than any run stays finite.
  if (!(seconds >= 0.0f)) seconds = 0.0f;
  // The negated test above also turns NaN into zero, since every comparison with NaN is false.
  // This cap keeps the products and casts below in range.
  seconds = std::min(seconds, 1.0e8f);
  const auto minutes = static_cast<long long>(std::floor(seconds / 60.0f));
  const auto wholeSeconds = static_cast<long long>(std::floor(std::fmod(seconds, 60.0f)));
  const auto thousandths =
      static_cast<long long>(std::floor(std::fmod(seconds * 1000.0f, 1000.0f)));
  char text[48];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%03lld", minutes, wholeSeconds, thousandths);
  return text;
}

// Splits by integer division: 125045 gives 2 minutes, 125 % 60 = 5 seconds and 45 thousandths,
// "02:05:045". Minutes do not roll over into hours, so 3723004 reads "62:03:004".
std::string LeaderboardSystem::FormatMilliseconds(long long milliseconds) {
  if (milliseconds < 0) milliseconds = 0;
  char text[48];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%03lld", milliseconds / 60000,
                (milliseconds / 1000) % 60, milliseconds % 1000);
  return text;
}

}  // namespace pitlane
