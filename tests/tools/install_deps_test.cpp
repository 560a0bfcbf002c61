// The set-up script on a machine that lacks packages: as root it installs them with apt-get;
// as an ordinary user without sudo it names them and says how to install them, and installs
// nothing.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/ordinary_user.h"
#include "tools/tool_run.h"

namespace pitlane {
namespace {

namespace fs = std::filesystem;
using tools_testing::Quoted;
using tools_testing::RunProgram;
using tools_testing::ScratchFolder;

const fs::path kSource = PITLANE_SOURCE_DIR;

// A PATH of stand-ins: a package database in which nothing is installed, an apt-get that notes
// how it was called, no sudo, and the few real commands the script needs.
class BareMachine {
 public:
  BareMachine() {
    fs::permissions(folder_.path(), fs::perms::all);
    fs::create_directories(bin());
    Script("dpkg-query", "exit 1");
    Script("apt-get", "echo \"apt-get $*\" >> " + Quoted(aptLog()));
    for (const char* tool : {"bash", "grep", "id", "env"})
      for (const char* dir : {"/usr/bin", "/bin"})
        if (fs::exists(fs::path(dir) / tool) && !fs::exists(bin() / tool)) {
          fs::create_symlink(fs::path(dir) / tool, bin() / tool);
          break;
        }
  }
  fs::path bin() const { return folder_ / "bin"; }
  fs::path aptLog() const { return folder_ / "apt.log"; }
  std::string Run(const std::string& options) const {
    return "PATH=" + Quoted(bin()) + " " + Quoted(kSource / "tools/install-deps") + " " + options;
  }
  std::string AptCalls() const {
    std::ifstream in(aptLog());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  void Script(const std::string& name, const std::string& body) {
    std::ofstream(bin() / name) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(bin() / name, fs::perms::all);
  }
  ScratchFolder folder_;
};

TEST(InstallDeps, AnOrdinaryUserWithoutSudoIsToldWhichPackagesToInstall) {
  const BareMachine machine;
  const std::string result = test_support::AsOrdinaryUser([&]() -> std::string {
    const auto run = RunProgram(machine.Run("--tests"), "");
    std::string problems;
    if (run.status != 1) problems += "status " + std::to_string(run.status) + "; ";
    for (const char* fragment : {"not installed", "libbullet-dev", "python3", "xvfb", "no sudo",
                                 "as root, run", "apt-get install"})
      if (run.output.find(fragment) == std::string::npos)
        problems += "no \"" + std::string(fragment) + "\"; ";
    if (run.output.find("command not found") != std::string::npos) problems += "a shell error; ";
    return problems.empty() ? "" : problems + "output:\n" + run.output;
  });
  EXPECT_EQ(result, "");
  EXPECT_EQ(machine.AptCalls(), "") << "apt-get ran";
}

TEST(InstallDeps, RootInstallsWhatIsMissingWithAptGet) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root installs without sudo";
  const BareMachine machine;
  const auto run = RunProgram(machine.Run("--tests --clang"), "");
  EXPECT_EQ(run.status, 0) << run.output;
  const std::string calls = machine.AptCalls();
  EXPECT_NE(calls.find("apt-get update"), std::string::npos) << calls;
  for (const char* package : {"libbullet-dev", "python3", "ccache", "clang", "libclang-rt-14-dev"})
    EXPECT_NE(calls.find(std::string(" ") + package), std::string::npos) << package << "\n"
                                                                         << calls;
}

}  // namespace
}  // namespace pitlane
