// Every input the fuzzers ever found a fault with, fed to its parser again: each must now pass
// through without a crash (the sanitizer build also checks for memory errors).

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/fuzz_targets.h"

namespace pitlane::fuzz {
namespace {

namespace fs = std::filesystem;

TEST(FuzzCorpus, EveryRegressionInputPassesThroughItsParser) {
  const fs::path corpus = PITLANE_SOURCE_DIR "/tests/fuzz/regressions";
  int replayed = 0;
  for (const NamedTarget& target : kTargets) {
    const fs::path folder = corpus / target.name;
    if (!fs::is_directory(folder)) continue;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      SCOPED_TRACE(file.filename().string());
      std::ifstream in(file, std::ios::binary);
      const std::string bytes(std::istreambuf_iterator<char>(in), {});
      EXPECT_EQ(target.run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
      ++replayed;
    }
  }
  // Each target has at least a seed there, so a corpus that went missing is noticed.
  EXPECT_GE(replayed, static_cast<int>(std::size(kTargets)));
}

}  // namespace
}  // namespace pitlane::fuzz
