#pragma once

// Runs the game binary as a player or a script would, and reads what it printed.

#include <array>
#include <cstdio>
#include <string>

#include <sys/wait.h>

namespace pitlane::e2e {

struct ProgramRun {
  int status = -1;
  std::string output;
};

enum class Streams { Both, StdoutOnly };

// `arguments` are appended to the binary's path as a shell would split them.
inline ProgramRun Pitlane(const std::string& arguments, Streams streams = Streams::Both) {
  const std::string command = std::string(PITLANE_BINARY) + " " + arguments +
                              (streams == Streams::Both ? " 2>&1" : " 2>/dev/null");
  ProgramRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buffer{};
  while (fgets(buffer.data(), buffer.size(), pipe) != nullptr) run.output += buffer.data();
  const int raw = pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

}  // namespace pitlane::e2e
