#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pitlane::platform {

// The diagnostic log. Info lines are diagnostics; warning lines are meant for content
// authors and keep their exact texts, so tests and tools may match them.
namespace Log {

enum class Level { Info, Warning, Error };

struct Line {
  Level level;
  std::string text;
};

void Info(std::string_view text);
void Warning(std::string_view text);
void Error(std::string_view text);

// Silences the console sink (tests, benchmarks); captured lines are still kept.
void SetQuiet(bool quiet);
// Lines below this level are kept but not written to the console (Info by default).
void SetConsoleLevel(Level level);

// Every line logged since the last ClearCaptured(), oldest first. Meant for tests.
const std::vector<Line>& Captured();
void ClearCaptured();
// True when some captured line contains `fragment`.
bool CapturedContains(std::string_view fragment);

}  // namespace Log
}  // namespace pitlane::platform
