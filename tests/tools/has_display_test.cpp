// The display check ./play makes before it builds anything: a display counts only when a
// server answers it, so that a DISPLAY left over from another session (or naming a server that
// has died) gets the demo race, not a window that never opens.

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "tools/tool_run.h"

namespace pitlane {
namespace {

namespace fs = std::filesystem;
using tools_testing::Quoted;
using tools_testing::RunProgram;
using tools_testing::ScratchFolder;

const fs::path kSource = PITLANE_SOURCE_DIR;

// A socket that listens, as a display server's does; closed when it goes.
class Listener {
 public:
  // On a Unix socket at `path`, or with a leading '@' on the abstract socket of that name.
  static Listener Unix(const std::string& path) {
    Listener listener(socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    if (path[0] == '@') address.sun_path[0] = '\0';
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
    listener.ok_ = bind(listener.fd_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                   listen(listener.fd_, 1) == 0;
    if (listener.ok_ && path[0] != '@') listener.file_ = path;
    return listener;
  }
  static Listener Tcp(int port) {
    Listener listener(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    listener.ok_ = bind(listener.fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                   listen(listener.fd_, 1) == 0;
    return listener;
  }
  Listener(Listener&& other) noexcept : fd_(other.fd_), ok_(other.ok_), file_(other.file_) {
    other.fd_ = -1;
    other.file_.clear();
  }
  ~Listener() {
    if (fd_ >= 0) close(fd_);
    if (!file_.empty()) fs::remove(file_);
  }
  bool ok() const { return ok_; }

 private:
  explicit Listener(int fd) : fd_(fd) {}
  int fd_;
  bool ok_ = false;
  std::string file_;
};

bool Taken(int display) {
  const std::string socket = "/tmp/.X11-unix/X" + std::to_string(display);
  return fs::exists(socket) || fs::exists("/tmp/.X" + std::to_string(display) + "-lock");
}

int HasDisplay(const std::string& environment) {
  return RunProgram("env -u DISPLAY -u WAYLAND_DISPLAY " + environment + " " +
                        Quoted(kSource / "tools/has-display"),
                    "")
      .status;
}

TEST(HasDisplay, CountsADisplayOnlyWhenAServerAnswersIt) {
  // Free display numbers, and a free TCP port for one of them.
  std::vector<int> free;
  for (int display = 300 + ::getpid() % 200; display < 700 && free.size() < 4; ++display)
    if (!Taken(display)) free.push_back(display);
  ASSERT_EQ(free.size(), 4u);
  const int local = free[0], stale = free[1], abstract = free[2], none = free[3];
  fs::create_directories("/tmp/.X11-unix");
  const Listener localServer = Listener::Unix("/tmp/.X11-unix/X" + std::to_string(local));
  const Listener staleServer = Listener::Unix("/tmp/.X11-unix/X" + std::to_string(stale));
  const Listener abstractServer = Listener::Unix("@/tmp/.X11-unix/X" + std::to_string(abstract));
  ASSERT_TRUE(localServer.ok() && staleServer.ok() && abstractServer.ok());
  // The live server's lock names this process; the stale one's a process that is gone.
  const fs::path liveLock = "/tmp/.X" + std::to_string(local) + "-lock";
  const fs::path staleLock = "/tmp/.X" + std::to_string(stale) + "-lock";
  std::ofstream(liveLock) << "      " << ::getpid() << "\n";
  std::ofstream(staleLock) << "   4194999\n";
  // Two free ports: one listened on, one that nothing listens on.
  std::vector<int> ports;
  std::vector<Listener> tcp;
  for (int display = 300; display < 700 && ports.size() < 2; ++display) {
    Listener listener = Listener::Tcp(6000 + display);
    if (!listener.ok()) continue;
    ports.push_back(display);
    if (ports.size() == 1) tcp.push_back(std::move(listener));
  }
  ASSERT_EQ(ports.size(), 2u);
  const int remote = ports[0], silent = ports[1];
  ScratchFolder folder;
  const Listener wayland = Listener::Unix((folder / "wayland-0").string());
  ASSERT_TRUE(wayland.ok());

  const std::vector<std::pair<std::string, int>> cases = {
      {"", 1},
      {"DISPLAY=", 1},
      {"DISPLAY=:" + std::to_string(local), 0},
      {"DISPLAY=unix:" + std::to_string(local) + ".0", 0},
      {"DISPLAY=:" + std::to_string(stale), 1},
      {"DISPLAY=:" + std::to_string(abstract), 0},
      {"DISPLAY=:" + std::to_string(none), 1},
      {"DISPLAY=127.0.0.1:" + std::to_string(remote), 0},
      {"DISPLAY=127.0.0.1:" + std::to_string(silent), 1},
      {"WAYLAND_DISPLAY=" + (folder / "wayland-0").string(), 0},
      {"XDG_RUNTIME_DIR=" + folder.path().string() + " WAYLAND_DISPLAY=wayland-0", 0},
      {"XDG_RUNTIME_DIR=" + folder.path().string() + " WAYLAND_DISPLAY=wayland-9", 1},
  };
  for (const auto& [environment, expected] : cases)
    EXPECT_EQ(HasDisplay(environment), expected) << environment;
  fs::remove(liveLock);
  fs::remove(staleLock);
}

}  // namespace
}  // namespace pitlane
