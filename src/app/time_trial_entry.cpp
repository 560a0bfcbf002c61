#include "app/time_trial_entry.h"

#include <optional>
#include <vector>

#include "app/command_line.h"
#include "championship/leaderboard_system.h"

namespace pitlane::app {

namespace {

// The wheel entries that spell `name`, longest letter first at each place ("" for a space);
// nullopt when some part of it is on no entry.
std::optional<std::vector<int>> Spelling(const LeaderboardSystem& board, const std::string& name,
                                         std::size_t* badAt = nullptr) {
  std::vector<int> entries;
  std::size_t at = 0;
  while (at < name.size()) {
    int best = -1;
    std::size_t bestLength = 0;
    for (std::size_t i = 0; i < board.arrChara.size(); ++i) {
      const std::string& letter = board.arrChara[i];
      const std::string shown = letter.empty() ? " " : letter;
      // An empty entry counts as one space, so every match has a length and the outer loop
      // advances. With entries "A" and "AB", the name "ABA" becomes "AB", "A".
      if (shown.size() > bestLength && name.compare(at, shown.size(), shown) == 0) {
        best = static_cast<int>(i);
        bestLength = shown.size();
      }
    }
    if (best < 0) {
      if (badAt) *badAt = at;
      return std::nullopt;
    }
    entries.push_back(best);
    at += bestLength;
  }
  return entries;
}

}  // namespace

std::string CheckWheelName(const LeaderboardSystem& board, const std::string& name) {
  std::string letters;
  for (const std::string& letter : board.arrChara) letters += letter.empty() ? " " : letter;
  const std::string offer = "the wheel has \"" + letters + "\" and a name holds 1 to " +
                            std::to_string(board.MaxLetter) + " letters";
  std::size_t badAt = 0;
  const std::optional<std::vector<int>> spelling = Spelling(board, name, &badAt);
  if (name.empty()) return "--name is empty: " + offer;
  // The name is the player's typing: shown cut short and with control characters spelled out.
  const std::string shown = ShownValue(name, 20);
  if (!spelling)
    return "--name \"" + shown + "\": the letter wheel cannot make \"" +
           ShownValue(name.substr(badAt, 1)) + "\"; " + offer;
  if (static_cast<int>(spelling->size()) > board.MaxLetter)
    return "--name \"" + shown + "\" has " + std::to_string(spelling->size()) + " letters; " +
           offer;
  // Only a name a player could leave on the wheel: "-" alone means no name at all.
  if (name == "-") return "--name \"-\" is the empty name; " + offer;
  return {};
}

bool SpellOnWheel(LeaderboardSystem& board, const std::string& name) {
  const std::optional<std::vector<int>> spelling = Spelling(board, name);
  const int n = static_cast<int>(board.arrChara.size());
  if (!spelling || n == 0) return false;
  // "-" marks the empty name; the guard ends the loop if the board never gets there.
  for (int guard = 0; board.PlayerName() != "-" && guard < 64; ++guard) board.SupprLetter();
  for (int entry : *spelling) {
    // Read again for each letter, since the previous one moved the wheel. The remainder can be
    // negative, so n is added: with n = 30, a sum of -1 gives 29.
    const int selected = ((board.OffsetLetter + board.rotation()) % n + n) % n;
    // Takes the shorter way round. With n = 30, going from 28 to 2 is 4 steps forward; from 2 to
    // 20 would be 18, so it goes 12 back.
    const int forward = ((entry - selected) % n + n) % n;
    if (forward <= n / 2)
      for (int step = 0; step < forward; ++step) board.Display_Next_Letter();
    else
      for (int step = 0; step < n - forward; ++step) board.Display_Last_Letter();
    board.AddLetter();
  }
  return board.PlayerName() == name;
}

}  // namespace pitlane::app
