/*
 * Starts the game engine on a fresh settings file per case and checks that the quality level comes
 * from the stored value, clamped to 0 to 2, with 2 when nothing is stored.
 */
#include "app/game_run.h"

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/settings/settings.h"

namespace pitlane::app {
namespace {

TEST(GameStart, TheEngineTakesTheStoredQualityLevelHighWhenNoneOrClampedWhenOutOfRange) {
  struct Case {
    std::optional<int> stored;
    int level;
  };
  const Case cases[] = {{std::nullopt, 2}, {0, 0}, {1, 1}, {2, 2}, {7, 2}, {-3, 0}};
  int n = 0;
  for (const Case& c : cases) {
    const std::filesystem::path file =
        std::filesystem::path(::testing::TempDir()) / ("quality_" + std::to_string(n++) + ".db");
    // The temp directory can still hold a file of this name from an earlier run, whose stored
    // level would spoil the case with no value.
    std::filesystem::remove(file);
    if (c.stored) platform::SettingsStore::Open(file)->SetInt("QualityLevel", *c.stored);
    RunOptions run;
    run.content = std::filesystem::path(PITLANE_SOURCE_DIR) / "content";
    run.settings = file;
    auto engine = MakeGameEngine(run);
    ASSERT_TRUE(engine.ok()) << engine.error().message;
    EXPECT_EQ((*engine)->qualityLevel(), c.level) << (c.stored ? *c.stored : -99);
    EXPECT_EQ((*engine)->settings().HasKey("QualityLevel"), c.stored.has_value())
        << "starting writes nothing";
  }
}

}  // namespace
}  // namespace pitlane::app
