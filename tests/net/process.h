#pragma once

// Programs started side by side (a server and its clients), each writing its output to files,
// waited for with a deadline and killed when a test is done with them, whatever happened.

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pitlane::test_support {

class Child {
 public:
  // Starts `argv` with stdout and stderr in `out` and `err`; with `ownGroup` in a process group
  // of its own (so that a pipeline it starts goes with it).
  Child(const std::vector<std::string>& argv, const std::filesystem::path& out,
        const std::filesystem::path& err, bool ownGroup = false)
      : out_(out), err_(err) {
    pid_ = fork();
    if (pid_ == 0) {
      if (ownGroup) setsid();
      const int in = open("/dev/null", O_RDONLY);
      const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(in, 0);
      dup2(o, 1);
      dup2(e, 2);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    group_ = ownGroup;
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { Kill(); }

  // The exit status, or -1 when the deadline passed (the program is then killed) or a signal
  // ended it.
  int Wait(std::chrono::seconds deadline) {
    if (pid_ <= 0) return status_;
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < until) {
      int raw = 0;
      if (waitpid(pid_, &raw, WNOHANG) == pid_) {
        pid_ = -1;
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return status_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Kill();
    return -1;
  }
  void Kill(int signal = SIGKILL) {
    if (pid_ <= 0) return;
    kill(group_ ? -pid_ : pid_, signal);
    int raw = 0;
    waitpid(pid_, &raw, 0);
    pid_ = -1;
  }
  // Waits until the program has written `text` to its standard error; false when it ended or
  // the deadline passed first.
  bool WaitToSay(const std::string& text, std::chrono::seconds deadline) const {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < until) {
      if (err().find(text) != std::string::npos) return true;
      if (pid_ <= 0 || !StillRunning()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return err().find(text) != std::string::npos;
  }
  bool running() const { return pid_ > 0; }
  std::string out() const { return Read(out_); }
  std::string err() const { return Read(err_); }

  static std::string Read(const std::filesystem::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  // Without reaping it: Wait still gets its status.
  bool StillRunning() const {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
  }

  pid_t pid_ = -1;
  bool group_ = false;
  int status_ = -1;
  std::filesystem::path out_, err_;
};

// A UDP port nothing on this machine uses just now.
inline int FreeUdpPort() {
  const int socket = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size);
  close(socket);
  return ntohs(address.sin_port);
}

// A fresh folder for one test's files, removed with it.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& name)
      : path_(std::filesystem::temp_directory_path() /
              (name + "-" + std::to_string(getpid()) + "-" + std::to_string(counter_++))) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  static inline int counter_ = 0;
  std::filesystem::path path_;
};

}  // namespace pitlane::test_support
