#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/fields.h"
#include "platform/ui.h"

namespace pitlane {

// One leaderboard row: the name, the time in milliseconds as stored (`score`), the loop text
// and the time as a number (`total`).
struct PlayerScoreCompare {
  std::string name;
  std::string score;
  std::string _loop;
  int total = 0;

  // This row's total minus the other's; any row compares greater than a missing one.
  int CompareTo(const PlayerScoreCompare* other) const;
};

// What reading a stored leaderboard found: the rows in stored order, and the broken stretches
// it skipped (each as the text it skipped).
struct LeaderboardRead {
  std::vector<PlayerScoreCompare> rows;
  std::vector<std::string> skipped;
};

// The Time Trial leaderboard. After a run the player spells a short name on a rotating letter
// wheel (pad, keys or touch) and the name and time are appended to the track's record in the
// settings store ("<scene>_Lead": name,time,loop,time, per run, each field followed by ",");
// the leaderboard of a track is read back, sorted fastest first and shown in four columns.
//
// The wheel: visible position i shows letter (i + rotation) mod n of `arrChara`; the letter at
// position `OffsetLetter` is the one `AddLetter` takes. An empty entry is a space. The name
// "-" means no name yet.
class LeaderboardSystem final : public platform::Component {
  PITLANE_TYPE(LeaderboardSystem)

 public:
  // The scene's focus owner and its input module, taken at start from "EventSystem".
  platform::Ref<platform::EventSystem> eventSystem;
  platform::Ref<platform::EventSystem> inputModule;
  int MaxLetter = 5;
  // The letters in wheel order; "" is a space. None may hold ",".
  std::vector<std::string> arrChara;
  // The letters visible on the wheel, in order.
  std::vector<platform::Ref<platform::Text>> txt_Center;
  platform::Ref<platform::Text> txt_PlayerName;
  int OffsetLetter = 4;
  // Starting rotation; negative means the last letter.
  int StartChara = 0;
  // The run's own time on the name-entry page.
  platform::Ref<platform::Text> txt_Leaderboard_Score;
  platform::Ref<platform::GameObject> obj_PauseButton;
  platform::Ref<platform::GameObject> obj_PanelLeaderboard;
  // The track title above the table.
  platform::Ref<platform::Text> txt_OnLeaderboard_LCD_Name;
  platform::Ref<platform::Text> txt_OnLeaderboard_Name;
  platform::Ref<platform::Text> txt_OnLeaderboard_Position;
  platform::Ref<platform::Text> txt_OnLeaderboard_Score;
  platform::Ref<platform::Text> txt_OnLeaderboard_Loop;
  // Most rows shown.
  int MaxScoreDisplay = 50;
  // Says why a run is not put on the board (a race of another length than the track's).
  platform::Ref<platform::Text> txt_Info;

  void Fields(platform::FieldVisitor& v) override;
  void Methods(platform::MethodVisitor& m) override;
  void Start() override;

  // Shows the run's time ("CurrentScore") on the name-entry page, and the track's name.
  void InitPlayerScore();
  void Display_Next_Letter();
  void Display_Last_Letter();
  void Display_Letter();
  // Appends the selected letter while the name is shorter than MaxLetter.
  void AddLetter();
  // Removes the last letter; a one-letter name becomes "-".
  void SupprLetter();
  // Appends the run to the leaderboard of the scene being played; one committed write. A run
  // of another number of laps than the track's own (a race shortened on the command line) is
  // not put on the board, where it would stand against full-length runs: `txt_Info` says so.
  // The run appended is marked when the board is shown next. (The engine's authoring check of
  // the same name stays reachable beside it.)
  using platform::Component::Validate;
  void Validate();
  // Reads, sorts and shows the leaderboard of the track on display: the main menu's current
  // track (the `MainMenu` on "ScrollMenu_Manager"), or in a race scene the track being raced.
  void UpdateLeaderboard();
  // Minutes (at least two digits), seconds and thousandths: 61.5 s reads "01:01:500".
  static std::string F_Timer(float seconds);
  const std::string& PlayerName() const { return name_; }
  int PlayerScore() const;

  // The wheel's rotation.
  int rotation() const { return cmpt; }
  // The letter AddLetter would take ("" for a space); empty with no letters.
  std::string SelectedLetter() const;

  // Shows the leaderboard stored under `key` under `title`.
  void ShowLeaderboard(const std::string& key, const std::string& title);

  // Where a track's board is stored: "<scene>_Lead" for runs over the track's own laps, and a
  // board of its own for each other count ("<scene>_Lead_1_Laps"), so a short run never tops
  // the full-length times and is not lost either.
  static std::string BoardKey(std::string_view sceneName, std::optional<int> otherLaps = {});

  // Reads a stored leaderboard. Each record is four fields: name (not empty), time, loop and
  // the time again (both times whole milliseconds, equal). A stretch that is not such a record
  // is skipped and reported, and the records around it are kept in order: a record with a
  // missing field or a time that is not a number is skipped on its own, and so is one whose
  // name held the separator (one or two bare pieces right before an otherwise whole record).
  // After a broken stretch the next record is the first with an empty loop, as the game writes
  // them. Empty pieces between records are ignored.
  static LeaderboardRead ReadLeaderboard(std::string_view stored);
  // Fastest first; equal times keep the order they were stored in (the earlier run ahead).
  static void SortRows(std::vector<PlayerScoreCompare>& rows);
  // `F_Timer` of a whole number of milliseconds, without float rounding.
  static std::string FormatMilliseconds(long long milliseconds);
  // A track's name as a player reads it, from its scene name: "CROSSOVER EIGHT".
  static std::string TrackTitle(std::string_view sceneName);

 private:
  // In the stored order, the record the last Validate appended; -1 for none.
  int newRecord_ = -1;
  int cmpt = 0;
  std::string name_ = "-";

  int LetterCount() const { return static_cast<int>(arrChara.size()); }
  void ShowName();
  std::string LeaderboardKey() const;
  // The laps of this race where they differ from the track's own count.
  std::optional<int> OtherLaps() const;
};

}  // namespace pitlane
