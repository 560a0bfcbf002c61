/*
 * A fixture for tests that play the game in one process and read what it stored in another. Each
 * test has its own folder, and the store path from `Settings()` goes on every command line, which
 * is how the runs share state.
 */
#pragma once

// Runs of the game through its front door, one process per run, with a settings file of the
// test's own that a second process reads back.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "support/program_run.h"

namespace pitlane::e2e {

namespace fs = std::filesystem;
using nlohmann::json;
using test_support::Pitlane;
using test_support::ProgramRun;
using test_support::Streams;

class StoredRuns : public testing::Test {
 protected:
  void SetUp() override {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    folder_ = fs::temp_directory_path() /
              ("pitlane-runs-" + std::string(test->name()) + "-" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  std::string Store() const { return (folder_ / "settings.db").string(); }
  // Starts with a space so it can be appended directly to other arguments.
  std::string Settings() const { return " --settings " + Store(); }
  std::string Get(const std::string& key) const {
    ProgramRun run = Pitlane("settings get " + key + Settings(), Streams::StdoutOnly);
    // Drops just the newline that ends the printed value; `back()` needs the check for empty
    // output first.
    if (!run.output.empty() && run.output.back() == '\n') run.output.pop_back();
    return run.output;
  }
  json Championship(const std::string& arguments) const {
    const ProgramRun run = Pitlane(
        "--headless --championship " + arguments + " --autopilot --laps 1 --json" + Settings(),
        Streams::StdoutOnly);
    EXPECT_EQ(run.status, 0) << arguments << "\n" << run.output;
    // Bad JSON gives a discarded value and a failed expectation, not an exception.
    json result = json::parse(run.output, nullptr, false);
    EXPECT_FALSE(result.is_discarded()) << run.output;
    return result;
  }
  fs::path folder_;
};

}  // namespace pitlane::e2e
