// The trace plotter: a picture of the asked size, each car in its own colour, and bad input
// refused with the file named.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <stb_image.h>

#include "tools/tool_run.h"

namespace pitlane {
namespace {

namespace fs = std::filesystem;
using tools_testing::Quoted;
using tools_testing::RunProgram;
using tools_testing::ScratchFolder;

// Runs the plotter as a separate process on a committed scene and judges it by exit status,
// printed text and the image it leaves, decoded again with stb_image. Cars are recognised by
// counting pixels of an exact colour, so the track is also plotted without a trace to show that
// those colours come from the cars. The scene path is quoted here once, ready to be joined into a
// shell command.
const std::string kScene =
    Quoted(fs::path(PITLANE_SOURCE_DIR) / "content/scenes/Harbour_Oval.json");

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;

  explicit Picture(const fs::path& file) {
    int channels = 0;
    // Asking for 3 channels makes the decoder convert to RGB whatever the file stores, so each
    // pixel takes three bytes. If decoding fails, rgb stays empty, which is how the tests notice.
    unsigned char* pixels = stbi_load(file.string().c_str(), &width, &height, &channels, 3);
    if (pixels == nullptr) return;
    // The cast comes first so that the whole product is computed as std::size_t.
    rgb.assign(pixels, pixels + static_cast<std::size_t>(width) * height * 3);
    stbi_image_free(pixels);
  }
  int Count(unsigned char r, unsigned char g, unsigned char b) const {
    int count = 0;
    // Written as i + 2 < size, not i < size - 2, which would wrap round for an empty picture.
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
      if (rgb[i] == r && rgb[i + 1] == g && rgb[i + 2] == b) ++count;
    return count;
  }
};

// Two cars, the first down the start straight, the second round the far turn.
void WriteTrace(const fs::path& file) {
  std::ofstream out(file);
  out << "t,car,x,y,z,yaw,vx,vy,vz,speed,kmh,wheels\n";
  for (int i = 0; i < 100; ++i) {
    // Time runs from 0 to 1.98. Car 1 goes from z = -5 to 4.9 at x = -0.9, while car 2 follows an
    // arc of radius 4 about (-5, 11), from x = -9 to about -1.06.
    const double t = i * 0.02;
    out << t << ",1,-0.9," << 0.165 << "," << -5.0 + i * 0.1 << ",0,0,0,3,3,132,4\n";
    out << t << ",2," << -5.0 - 4.0 * std::cos(i * 0.03) << ",0.165,"
        << 11.0 + 4.0 * std::sin(i * 0.03) << ",0,0,0,3,3,132,4\n";
  }
}

TEST(PlotTrace, DrawsTheTrackAloneAtTheAskedSize) {
  ScratchFolder folder;
  const auto run = RunProgram(PITLANE_PLOT_TRACE, "--scene " + kScene + " --out " +
                                                      Quoted(folder / "track.png") + " --size 400");
  ASSERT_EQ(run.status, 0) << run.output;
  const Picture picture(folder / "track.png");
  ASSERT_FALSE(picture.rgb.empty());
  // The size applies to the longer side, whichever that is.
  EXPECT_EQ(std::max(picture.width, picture.height), 400);
  // The oval is taller than wide: its straights run along z.
  EXPECT_LT(picture.width, picture.height);
}

TEST(PlotTrace, DrawsEachCarOfATraceInItsOwnColour) {
  ScratchFolder folder;
  WriteTrace(folder / "race.csv");
  ASSERT_EQ(
      RunProgram(PITLANE_PLOT_TRACE, "--scene " + kScene + " --out " + Quoted(folder / "track.png"))
          .status,
      0);
  const auto run = RunProgram(PITLANE_PLOT_TRACE, "--scene " + kScene + " --trace " +
                                                      Quoted(folder / "race.csv") + " --out " +
                                                      Quoted(folder / "race.png"));
  ASSERT_EQ(run.status, 0) << run.output;
  const Picture track(folder / "track.png");
  const Picture race(folder / "race.png");
  ASSERT_FALSE(race.rgb.empty());
  // Player 1 and player 2 in their colours, neither of which the track itself uses.
  EXPECT_EQ(track.Count(230, 25, 75), 0);
  EXPECT_EQ(track.Count(60, 220, 75), 0);
  EXPECT_GT(race.Count(230, 25, 75), 100);
  EXPECT_GT(race.Count(60, 220, 75), 100);
}

TEST(PlotTrace, BadInputStopsWithStatusTwoNamingTheFile) {
  ScratchFolder folder;
  std::ofstream(folder / "no_x.csv") << "t,car,y,z\n0,1,0,0\n";
  std::ofstream(folder / "short_row.csv") << "t,car,x,y,z\n0,1,0,0,0\n0.02,1,0\n";
  std::ofstream(folder / "broken.json") << "{\"objects\": [";
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"--scene " + kScene + " --trace " + Quoted(folder / "no_x.csv"), {"no_x.csv", "\"x\""}},
      {"--scene " + kScene + " --trace " + Quoted(folder / "short_row.csv"),
       {"short_row.csv", "line 3"}},
      {"--scene " + Quoted(folder / "broken.json"), {"broken.json"}},
      {"--scene " + Quoted(folder / "missing.json"), {"missing.json"}},
  };
  for (const auto& [arguments, fragments] : cases) {
    const auto run =
        RunProgram(PITLANE_PLOT_TRACE, arguments + " --out " + Quoted(folder / "out.png"));
    EXPECT_EQ(run.status, 2) << arguments << "\n" << run.output;
    for (const std::string& fragment : fragments)
      EXPECT_NE(run.output.find(fragment), std::string::npos) << arguments << "\n" << run.output;
  }
  // The cases share one output path, so a single check after the loop covers them all.
  EXPECT_FALSE(fs::exists(folder / "out.png"));
}

}  // namespace
}  // namespace pitlane
