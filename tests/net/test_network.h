#pragma once

// A small network of its own for a test, made of Linux network namespaces: a switch (a bridge in
// a namespace of its own) and one namespace per host, each host on the switch through a line
// that can delay (a virtual switch and a wire filter) and, inside the host, firewall rules that
// lose packets or cut the host off. Nothing reaches outside these namespaces; everything is
// taken down again when the object goes, whatever the test did.

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "net/process.h"

namespace pitlane::test_support {

class TestNetwork {
 public:
  struct Host {
    std::string name;
    int delayMs = 0;      // each way
    int jitterMs = 0;     // each way
    int lossPercent = 0;  // each way
  };

  // Null with `why` set where namespaces cannot be made here (no privilege, a tool missing).
  static std::unique_ptr<TestNetwork> Make(const std::vector<Host>& hosts, std::string& why) {
    if (geteuid() != 0) {
      why = "network namespaces need root";
      return nullptr;
    }
    for (const char* tool : {"ip", "nft", "vde_switch", "wirefilter"})
      if (Run({"sh", "-c", std::string("command -v ") + tool}) != 0) {
        why = std::string(tool) + " is not installed (tools/install-deps --tests)";
        return nullptr;
      }
    RemoveStale();
    auto network = std::unique_ptr<TestNetwork>(new TestNetwork());
    if (!network->Build(hosts, why)) return nullptr;
    return network;
  }

  ~TestNetwork() {
    lines_.clear();  // wire filters, with their process groups
    for (const std::string& pidFile : switchPids_) {
      const std::string pid = Child::Read(pidFile);
      if (!pid.empty()) kill(std::stoi(pid), SIGKILL);
    }
    for (auto it = namespaces_.rbegin(); it != namespaces_.rend(); ++it)
      Run({"ip", "netns", "delete", *it});
  }

  // The host's address on the test network.
  std::string Address(const std::string& host) const {
    return "10.77.0." + std::to_string(Index(host) + 1);
  }
  // A command run inside the host's namespace.
  std::vector<std::string> On(const std::string& host, std::vector<std::string> argv) const {
    std::vector<std::string> full = {"ip", "netns", "exec", Namespace(host)};
    full.insert(full.end(), argv.begin(), argv.end());
    return full;
  }
  // Cuts the host off from the network (every packet in and out dropped), or joins it again.
  bool Cut(const std::string& host, bool cut) const {
    if (!cut) return Run(On(host, {"nft", "delete table inet cut"})) == 0;
    return Run(On(host, {"nft", "add table inet cut"})) == 0 &&
           Run(On(
               host,
               {"nft",
                "add chain inet cut in { type filter hook input priority -10; policy drop; }"})) ==
               0 &&
           Run(On(host, {"nft",
                         "add chain inet cut out { type filter hook output priority -10; policy "
                         "drop; }"})) == 0;
  }
  const std::filesystem::path& folder() const { return folder_.path(); }

  static int Run(const std::vector<std::string>& argv) {
    Child child(argv, "/dev/null", "/dev/null");
    return child.Wait(std::chrono::seconds(20));
  }

 private:
  TestNetwork() : folder_("pitlane-net") {}

  static std::string Prefix(pid_t pid) { return "pltest" + std::to_string(pid) + "-"; }
  std::string Namespace(const std::string& host) const { return Prefix(getpid()) + host; }
  int Index(const std::string& host) const {
    for (std::size_t i = 0; i < hosts_.size(); ++i)
      if (hosts_[i].name == host) return static_cast<int>(i);
    return 250;
  }

  // Namespaces left by a test run that was killed before it could clean up.
  static void RemoveStale() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/run/netns", error)) {
      const std::string name = entry.path().filename().string();
      if (!name.starts_with("pltest")) continue;
      const pid_t owner = std::atoi(name.c_str() + 6);
      if (owner > 0 && kill(owner, 0) != 0) Run({"ip", "netns", "delete", name});
    }
  }

  bool Step(const std::vector<std::string>& argv, std::string& why) {
    if (Run(argv) == 0) return true;
    std::string line;
    for (const std::string& a : argv) line += a + " ";
    why = "could not make the test network: " + line;
    return false;
  }

  bool Build(const std::vector<Host>& hosts, std::string& why) {
    hosts_ = hosts;
    const std::string lan = Namespace("lan");
    if (Run({"ip", "netns", "add", lan}) != 0) {
      why = "network namespaces cannot be made here";
      return false;
    }
    namespaces_.push_back(lan);
    auto inLan = [&](std::vector<std::string> argv) {
      argv.insert(argv.begin(), {"ip", "-n", lan});
      return argv;
    };
    if (!Step(inLan({"link", "set", "lo", "up"}), why) ||
        !Step(inLan({"link", "add", "br0", "type", "bridge"}), why) ||
        !Step(inLan({"link", "set", "br0", "up"}), why))
      return false;
    for (std::size_t i = 0; i < hosts.size(); ++i) {
      const Host& host = hosts[i];
      const std::string ns = Namespace(host.name);
      if (!Step({"ip", "netns", "add", ns}, why)) return false;
      namespaces_.push_back(ns);
      const std::string wire = "v-" + host.name;
      if (!Step({"ip", "-n", ns, "link", "set", "lo", "up"}, why) ||
          !Step({"ip", "-n", ns, "link", "add", "eth0", "type", "veth", "peer", "name", wire,
                 "netns", lan},
                why) ||
          !Step({"ip", "-n", ns, "addr", "add", Address(host.name) + "/24", "dev", "eth0"}, why) ||
          !Step({"ip", "-n", ns, "link", "set", "eth0", "up"}, why) ||
          !Step(inLan({"link", "set", wire, "up"}), why))
        return false;
      if (host.lossPercent > 0) {
        const std::string lose =
            "numgen random mod 100 < " + std::to_string(host.lossPercent) + " drop";
        if (!Step(On(host.name, {"nft", "add table inet loss"}), why) ||
            !Step(On(host.name,
                     {"nft", "add chain inet loss in { type filter hook input priority 0; }"}),
                  why) ||
            !Step(On(host.name,
                     {"nft", "add chain inet loss out { type filter hook output priority 0; }"}),
                  why) ||
            !Step(On(host.name, {"nft", "add rule inet loss in meta l4proto udp " + lose}), why) ||
            !Step(On(host.name, {"nft", "add rule inet loss out meta l4proto udp " + lose}), why))
          return false;
      }
      if (host.delayMs == 0) {
        if (!Step(inLan({"link", "set", wire, "master", "br0"}), why)) return false;
        continue;
      }
      // The delay line: host wire and tap A on a bridge of their own, tap B on the switch, a
      // virtual switch on tap A and a wire filter between it and tap B.
      const std::string near = "bx-" + host.name, a = "ta-" + host.name, b = "tb-" + host.name;
      const std::filesystem::path socket = folder() / ("vde-" + host.name);
      const std::string pidFile = (folder() / ("vde-" + host.name + ".pid")).string();
      if (!Step(inLan({"link", "add", near, "type", "bridge"}), why) ||
          !Step(inLan({"link", "set", near, "up"}), why) ||
          !Step(inLan({"tuntap", "add", a, "mode", "tap"}), why) ||
          !Step(inLan({"tuntap", "add", b, "mode", "tap"}), why) ||
          !Step(inLan({"link", "set", a, "up"}), why) ||
          !Step(inLan({"link", "set", b, "up"}), why) ||
          !Step(inLan({"link", "set", wire, "master", near}), why) ||
          !Step(inLan({"link", "set", a, "master", near}), why) ||
          !Step(inLan({"link", "set", b, "master", "br0"}), why) ||
          !Step({"ip", "netns", "exec", lan, "vde_switch", "--daemon", "--hub", "--tap", a,
                 "--sock", socket.string(), "--pidfile", pidFile},
                why))
        return false;
      switchPids_.push_back(pidFile);
      const std::string delay = std::to_string(host.delayMs) + "+" + std::to_string(host.jitterMs);
      // The wire filter reads commands from its standard input and stops when it closes.
      lines_.push_back(std::make_unique<Child>(
          std::vector<std::string>{
              "ip", "netns", "exec", lan, "sh", "-c",
              "sleep infinity | wirefilter -v " + socket.string() + ":tap://" + b + " -d " + delay},
          folder() / ("wf-" + host.name + ".out"), folder() / ("wf-" + host.name + ".err"), true));
    }
    // Give the switches and filters a moment to open their ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return true;
  }

  ScratchFolder folder_;
  std::vector<Host> hosts_;
  std::vector<std::string> namespaces_;
  std::vector<std::string> switchPids_;
  std::vector<std::unique_ptr<Child>> lines_;
};

}  // namespace pitlane::test_support
