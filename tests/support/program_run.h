#pragma once

// Runs a program (the game, a content tool) as a player or a script would, and reads what it
// printed.

#include <array>
#include <cstdio>
#include <string>

#include <sys/wait.h>

namespace pitlane::test_support {

struct ProgramRun {
  int status = -1;
  std::string output;
};

enum class Streams { Both, StdoutOnly };

// `arguments` are appended to the program's path as a shell would split them. The program's
// default data folder is the tests' own, never the player's.
inline ProgramRun RunProgram(const std::string& program, const std::string& arguments,
                             Streams streams = Streams::Both) {
#ifdef PITLANE_TEST_DATA_HOME
  const std::string dataHome = "XDG_DATA_HOME='" PITLANE_TEST_DATA_HOME "' ";
#else
  const std::string dataHome;
#endif
  const std::string command =
      dataHome + program + " " + arguments + (streams == Streams::Both ? " 2>&1" : " 2>/dev/null");
  ProgramRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buffer{};
  while (fgets(buffer.data(), buffer.size(), pipe) != nullptr) run.output += buffer.data();
  const int raw = pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

#ifdef PITLANE_BINARY
// The game itself.
inline ProgramRun Pitlane(const std::string& arguments, Streams streams = Streams::Both) {
  return RunProgram(PITLANE_BINARY, arguments, streams);
}
#endif

}  // namespace pitlane::test_support
