/*
 * Collects log lines in memory and passes them on to a colored stderr logger. Info, Warning and
 * Error all lead to Write, which stores the line first and then applies the quiet flag and the
 * console level. One mutex-guarded state holds the lines, both settings and the logger.
 */
#include "platform/core/log.h"

#include <mutex>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace pitlane::platform::Log {
namespace {

struct LogState {
  std::mutex mutex;
  std::vector<Line> captured;
  bool quiet = false;
  Level consoleLevel = Level::Info;
  std::shared_ptr<spdlog::logger> logger;

  LogState() {
    // Diagnostics go to stderr so that command output on stdout stays machine-readable.
    logger = spdlog::stderr_color_mt("pitlane");
    logger->set_pattern("[%l] %v");
  }
};

LogState& State() {
  // Built on the first call, so logging also works while other static objects are being
  // constructed, and the logger name is registered just once.
  static LogState state;
  return state;
}

void Write(Level level, std::string_view text) {
  LogState& state = State();
  // Once the list is full, new lines are no longer stored but can still reach the console.
  std::lock_guard lock(state.mutex);
  // Bounded so a long headless run that warns every frame cannot grow without limit.
  if (state.captured.size() < 100000) state.captured.push_back({level, std::string(text)});
  if (state.quiet || level < state.consoleLevel) return;
  switch (level) {
    case Level::Info:
      // The text is passed as an argument, so braces in it are not taken for format fields.
      state.logger->info("{}", text);
      break;
    case Level::Warning:
      state.logger->warn("{}", text);
      break;
    case Level::Error:
      state.logger->error("{}", text);
      break;
  }
}

}  // namespace

void Info(std::string_view text) {
  Write(Level::Info, text);
}
void Warning(std::string_view text) {
  Write(Level::Warning, text);
}
void Error(std::string_view text) {
  Write(Level::Error, text);
}

void SetQuiet(bool quiet) {
  std::lock_guard lock(State().mutex);
  State().quiet = quiet;
}

void SetConsoleLevel(Level level) {
  std::lock_guard lock(State().mutex);
  State().consoleLevel = level;
}

// Hands out the live list without holding the lock: later log calls and ClearCaptured change what
// the reference shows.
const std::vector<Line>& Captured() {
  return State().captured;
}

void ClearCaptured() {
  std::lock_guard lock(State().mutex);
  State().captured.clear();
}

bool CapturedContains(std::string_view fragment) {
  std::lock_guard lock(State().mutex);
  for (const Line& line : State().captured)
    if (line.text.find(fragment) != std::string::npos) return true;
  return false;
}

}  // namespace pitlane::platform::Log
