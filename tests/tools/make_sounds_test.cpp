// The sound generator: what it writes is exactly what is committed, so adding a sound never
// changes the others, and the game can decode every one.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/audio/audio.h"
#include "tools/tool_run.h"

namespace pitlane {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(MakeSounds, RegeneratesTheCommittedSoundsByteForByte) {
  tools_testing::ScratchFolder folder;
  const auto run =
      tools_testing::RunProgram(PITLANE_MAKE_SOUNDS, tools_testing::Quoted(folder.path()));
  ASSERT_EQ(run.status, 0) << run.output;
  std::set<std::string> written;
  for (const auto& entry : fs::directory_iterator(folder.path())) {
    const std::string name = entry.path().filename().string();
    written.insert(name);
    const fs::path committed = fs::path(PITLANE_SOURCE_DIR) / "content/sounds" / name;
    ASSERT_TRUE(fs::exists(committed)) << name << " is generated but not committed";
    EXPECT_TRUE(ReadAll(entry.path()) == ReadAll(committed)) << name << " differs";
    auto clip = platform::LoadWav(committed, entry.path().stem().string(), name);
    ASSERT_TRUE(clip.ok()) << clip.error().message;
    EXPECT_GT((*clip)->length(), 0.0f) << name;
  }
  for (const char* countdown : {"countdown_beep.wav", "countdown_go.wav"})
    EXPECT_TRUE(written.contains(countdown)) << countdown;
}

}  // namespace
}  // namespace pitlane
