#pragma once

// File permissions stop only ordinary users: a test of what a read-only file does must not run
// as root, where every file is writable. These helpers run a piece of a test as the user
// "nobody" when the tests run as root, and as the caller otherwise.

#include <functional>
#include <string>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pitlane::test_support {

inline constexpr uid_t kNobody = 65534;

// Called in a child process before it runs the piece: gives up root. False when it cannot.
inline bool BecomeOrdinaryUser() {
  if (geteuid() != 0) return true;
  return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
}

// Runs `body` in a child process as an ordinary user and returns what it returned: an empty
// text for success, else what went wrong (the child's assertions cannot reach the parent's test).
inline std::string AsOrdinaryUser(const std::function<std::string()>& body) {
  int channel[2];
  if (pipe(channel) != 0) return "no pipe";
  const pid_t child = fork();
  if (child < 0) return "no fork";
  if (child == 0) {
    close(channel[0]);
    const std::string result = BecomeOrdinaryUser() ? body() : "cannot become an ordinary user";
    ssize_t ignored = write(channel[1], result.data(), result.size());
    (void)ignored;
    _exit(0);
  }
  close(channel[1]);
  std::string result;
  char buffer[512];
  for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
    result.append(buffer, got);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child died: " + result;
  return result;
}

}  // namespace pitlane::test_support
