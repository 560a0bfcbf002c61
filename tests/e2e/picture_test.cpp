// Pictures of the game as a player sees them: `pitlane --screenshot FILE --frames N` draws off
// screen and the test reads what is where. Checks look at regions and colours a player would
// read (their car, the countdown, the position, the dividing line, the pause page), and the
// position text is compared, as a mask of its letters, with a stored one. Skipped where no
// OpenGL context can be had.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "platform/render.h"
#include "platform/render_mesh.h"
#include "support/program_run.h"

namespace pitlane::e2e {
namespace {

namespace fs = std::filesystem;
using platform::Color;
using test_support::Pitlane;

const fs::path kSource = PITLANE_SOURCE_DIR;
const fs::path kReferences = kSource / "tests/e2e/fixtures/pictures";

struct Region {
  int x0, y0, x1, y1;  // pixels, from the top-left corner, end excluded
};

class Pictures : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() /
             ("pitlane_pictures_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  // Draws `frames` frames of a run and reads the last one back; skips the test without OpenGL.
  platform::ImageData Shot(const std::string& arguments, int frames, const std::string& name) {
    const fs::path file = folder / (name + ".png");
    const auto run = Pitlane(arguments + " --screenshot " + file.string() + " --frames " +
                             std::to_string(frames));
    if (run.status == 1 && run.output.find("cannot draw") != std::string::npos) {
      skipped = true;
      return {};
    }
    EXPECT_EQ(run.status, 0) << run.output;
    auto image = platform::LoadImageFile(file, name);
    EXPECT_TRUE(image.ok()) << (image.ok() ? "" : image.error().message);
    if (const char* keep = std::getenv("PITLANE_KEEP_PICTURES"))
      fs::copy_file(file, fs::path(keep) / (name + ".png"), fs::copy_options::overwrite_existing);
    return image.ok() ? *image : platform::ImageData{};
  }

  // A copy of the content folder with one scene's text edited, for set-ups no flag chooses.
  fs::path ContentWith(const std::string& scene, const std::string& from, const std::string& to) {
    const fs::path content = folder / "content";
    fs::copy(kSource / "content", content, fs::copy_options::recursive);
    const fs::path file = content / "scenes" / (scene + ".json");
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    in.close();
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    std::ofstream(file) << text;
    return content;
  }

  fs::path folder;
  bool skipped = false;
};

Color At(const platform::ImageData& image, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * image.width + x) * 4;
  return Color(image.rgba[i] / 255.0f, image.rgba[i + 1] / 255.0f, image.rgba[i + 2] / 255.0f,
               1.0f);
}

int Count(const platform::ImageData& image, Region r, const std::function<bool(Color)>& is) {
  int count = 0;
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x)
      if (is(At(image, x, y))) ++count;
  return count;
}

double MeanLight(const platform::ImageData& image, Region r) {
  double sum = 0.0;
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) {
      const Color c = At(image, x, y);
      sum += (c.r + c.g + c.b) / 3.0;
    }
  return sum / ((r.x1 - r.x0) * (r.y1 - r.y0));
}

int Area(Region r) {
  return (r.x1 - r.x0) * (r.y1 - r.y0);
}

// How far apart region `a` of one picture and the region of the same size at `b` of another
// look: the sum over its pixels of each pixel's difference, 0..1.
double Apart(const platform::ImageData& one, Region a, const platform::ImageData& other, Region b) {
  double sum = 0.0;
  for (int y = 0; y < a.y1 - a.y0; ++y)
    for (int x = 0; x < a.x1 - a.x0; ++x) {
      const Color p = At(one, a.x0 + x, a.y0 + y);
      const Color q = At(other, b.x0 + x, b.y0 + y);
      sum += (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b)) / 3.0;
    }
  return sum;
}

// How far apart two regions of the same size look, 0..1.
double Difference(const platform::ImageData& image, Region a, Region b) {
  return Apart(image, a, image, b) / Area(a);
}

// Player 1's cabin (amber) and player 2's (cyan), as lit; the countdown's gold; letters white.
bool Amber(Color c) {
  return c.r > 0.75f && c.g > 0.4f && c.g < 0.86f && c.b < 0.3f;
}
bool Cyan(Color c) {
  return c.b > 0.7f && c.g > 0.55f && c.r < 0.4f;
}
bool Gold(Color c) {
  return c.r > 0.85f && c.g > 0.62f && c.g < 0.92f && c.b < 0.45f;
}
bool White(Color c) {
  return c.r > 0.88f && c.g > 0.88f && c.b > 0.88f;
}

// Rows crossed by the dividing line: dark edges with gold between them, down the middle.
int LineRows(const platform::ImageData& image) {
  const auto dark = [](Color c) { return c.r < 0.12f && c.g < 0.12f && c.b < 0.12f; };
  int rows = 0;
  for (int y = 0; y < image.height; ++y) {
    bool gold = false;
    for (int x = 638; x <= 641; ++x) gold = gold || Gold(At(image, x, y));
    if (gold && dark(At(image, 636, y)) && dark(At(image, 643, y))) ++rows;
  }
  return rows;
}

// A picture that is blank, black or one flat colour fails here.
void ExpectAPicture(const platform::ImageData& image) {
  ASSERT_EQ(image.width, 1280);
  ASSERT_EQ(image.height, 720);
  const Region whole{0, 0, 1280, 720};
  const double mean = MeanLight(image, whole);
  double spread = 0.0;
  for (int y = 0; y < 720; y += 4)
    for (int x = 0; x < 1280; x += 4) {
      const Color c = At(image, x, y);
      spread += std::abs((c.r + c.g + c.b) / 3.0 - mean);
    }
  spread /= (1280 / 4) * (720 / 4);
  EXPECT_GT(mean, 0.2);
  EXPECT_GT(spread, 0.06) << "a flat picture";
}

// Compares the white letters of a region with a stored mask (white where a letter is); writes
// the mask instead when PITLANE_WRITE_REFERENCES is set.
void ExpectLetters(const platform::ImageData& image, Region r, const std::string& name) {
  platform::Picture mask;
  mask.width = r.x1 - r.x0;
  mask.height = r.y1 - r.y0;
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) {
      const std::uint8_t v = White(At(image, x, y)) ? 255 : 0;
      mask.rgba.insert(mask.rgba.end(), {v, v, v, 255});
    }
  const fs::path file = kReferences / (name + ".png");
  if (std::getenv("PITLANE_WRITE_REFERENCES") != nullptr) {
    fs::create_directories(kReferences);
    ASSERT_TRUE(platform::WritePng(mask, file).ok());
    return;
  }
  auto stored = platform::LoadImageFile(file, name);
  ASSERT_TRUE(stored.ok()) << stored.error().message;
  ASSERT_EQ(stored->width, mask.width);
  ASSERT_EQ(stored->height, mask.height);
  int letters = 0;
  int differ = 0;
  for (std::size_t i = 0; i < mask.rgba.size(); i += 4) {
    const bool want = stored->rgba[i] > 127;
    const bool got = mask.rgba[i] > 127;
    letters += want ? 1 : 0;
    differ += want != got ? 1 : 0;
  }
  ASSERT_GT(letters, 100) << name << ": the stored mask has no letters";
  EXPECT_LT(differ, letters / 5) << name << ": the letters differ from the stored ones in "
                                 << differ << " of " << letters << " pixels";
}

TEST_F(Pictures, ARaceStartShowsTheCarTheCountdownAndThePosition) {
  const auto image = Shot("--race Pinewood_Circuit", 90, "race_start");
  if (skipped) GTEST_SKIP() << "no OpenGL context here";
  ExpectAPicture(image);
  // Player 1's car right in front of the camera, its amber cabin below the middle.
  EXPECT_GT(Count(image, {520, 330, 760, 520}, Amber), 1500);
  // The countdown's big gold digit in the middle, above the car.
  EXPECT_GT(Count(image, {520, 200, 760, 345}, Gold), 1200);
  // The position, 4/4 (the players start at the back), on player 1's panel at the top left.
  ExpectLetters(image, {30, 48, 200, 104}, "position_4_of_4");
  // The same run draws the same picture.
  const auto again = Shot("--race Pinewood_Circuit", 90, "race_start_again");
  EXPECT_TRUE(image.rgba == again.rgba) << "screenshots are deterministic";
}

// A picture the disk does not take is an error, not a success with an empty file.
TEST_F(Pictures, AScreenshotThatCannotBeWrittenIsAnError) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  const auto run = Pitlane("--race Harbour_Oval --screenshot /dev/full --frames 2");
  if (run.status == 1 && run.output.find("cannot draw") != std::string::npos)
    GTEST_SKIP() << "no OpenGL context here";
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("screenshot /dev/full: could not be written whole"), std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("1280x720, frame"), std::string::npos) << run.output;
}

// The browser draws through OpenGL ES 3.0 (WebGL 2) with the same shaders under their ES version
// line: here the same software renderer draws both, so the pictures must be the same bytes.
TEST_F(Pictures, OpenGlEsDrawsTheSamePicturesAsOpenGl) {
  struct Case {
    std::string name;
    std::string arguments;
    int frames;
  };
  const Case cases[] = {
      {"race", "--race Pinewood_Circuit", 90},
      {"split", "--race Pinewood_Circuit --players 2", 120},
      {"menu", "--scene Menu", 60},
  };
  for (const Case& shot : cases) {
    const auto core = Shot(shot.arguments, shot.frames, shot.name + "_gl");
    if (skipped) GTEST_SKIP() << "no OpenGL context here";
    const auto es = Shot(shot.arguments + " --gles", shot.frames, shot.name + "_gles");
    if (skipped) GTEST_SKIP() << "no OpenGL ES 3.0 context here";
    EXPECT_TRUE(core.rgba == es.rgba) << shot.name << ": OpenGL ES drew another picture";
  }
}

// A damaged font (here its character map's place lies a gigabyte past its end) used to crash
// every windowed start and every picture: now the picture is drawn without its texts, after one
// line naming the font.
TEST_F(Pictures, ADamagedFontLeavesTheTextsOutWithOneLine) {
  const fs::path content = folder / "content";
  fs::copy(kSource / "content", content, fs::copy_options::recursive);
  const fs::path font = content / "fonts" / "DejaVuSans-Bold.ttf";
  std::string bytes;
  {
    std::ifstream in(font, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::size_t tables =
      static_cast<unsigned char>(bytes[4]) << 8 | static_cast<unsigned char>(bytes[5]);
  for (std::size_t record = 12; record < 12 + 16 * tables; record += 16)
    if (bytes.compare(record, 4, "cmap") == 0)
      bytes.replace(record + 8, 4, std::string("\x40\0\0\0", 4));
  std::ofstream(font, std::ios::binary | std::ios::trunc) << bytes;
  const fs::path file = folder / "no_text.png";
  const auto run = Pitlane("--scene Boot --content " + content.string() + " --screenshot " +
                           file.string() + " --frames 3");
  if (run.status == 1 && run.output.find("cannot draw") != std::string::npos)
    GTEST_SKIP() << "no OpenGL context here";
  EXPECT_EQ(run.status, 0) << run.output;
  std::size_t lines = 0;
  for (std::size_t at = run.output.find("DejaVuSans-Bold.ttf"); at != std::string::npos;
       at = run.output.find("DejaVuSans-Bold.ttf", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << run.output;
  EXPECT_NE(run.output.find("texts are not drawn"), std::string::npos) << run.output;
  EXPECT_TRUE(fs::exists(file));
}

TEST_F(Pictures, TwoPlayersShareTheScreenSideBySideWithTheDividingLine) {
  const auto image = Shot("--race Pinewood_Circuit --players 2", 120, "split_side_by_side");
  if (skipped) GTEST_SKIP() << "no OpenGL context here";
  ExpectAPicture(image);
  // The line down the middle, top to bottom, but for the race clock and the countdown over it.
  EXPECT_GT(LineRows(image), 720 * 65 / 100);
  // Player 1's car on the left, player 2's on the right: two views, not one.
  EXPECT_GT(Count(image, {160, 330, 480, 540}, Amber), 1000);
  EXPECT_GT(Count(image, {800, 330, 1120, 540}, Cyan), 1000);
  EXPECT_LT(Count(image, {800, 330, 1120, 540}, Amber), 200);
  EXPECT_GT(Difference(image, {0, 0, 630, 720}, {650, 0, 1280, 720}), 0.03);
}

TEST_F(Pictures, TwoPlayersOneAboveTheOtherEachSeeTheirCar) {
  const fs::path content = ContentWith("Pinewood_Circuit", "\"splitScreenVertical\": true",
                                       "\"splitScreenVertical\": false");
  const auto image = Shot("--content " + content.string() + " --race Pinewood_Circuit --players 2",
                          120, "split_one_above_the_other");
  if (skipped) GTEST_SKIP() << "no OpenGL context here";
  ExpectAPicture(image);
  // Player 1 on the top half, player 2 on the bottom, each car in the middle of its half.
  EXPECT_GT(Count(image, {480, 90, 800, 340}, Amber), 800);
  EXPECT_GT(Count(image, {480, 450, 800, 700}, Cyan), 800);
  EXPECT_LT(Count(image, {480, 450, 800, 700}, Amber), 200);
  // No line down the middle.
  EXPECT_LT(LineRows(image), 720 / 20);
  EXPECT_GT(Difference(image, {0, 0, 1280, 350}, {0, 370, 1280, 720}), 0.03);
}

TEST_F(Pictures, PressingPauseShowsThePausePageOverADimmedRace) {
  std::ofstream(folder / "pause.json") << R"({"events": [{"frame": 100, "tap": "P"}]})";
  const std::string race = "--race Pinewood_Circuit --input " + (folder / "pause.json").string();
  const auto running = Shot(race, 99, "before_pause");
  if (skipped) GTEST_SKIP() << "no OpenGL context here";
  const auto paused = Shot(race, 130, "pause");
  ExpectAPicture(paused);
  // The race behind the page is dimmed.
  EXPECT_LT(MeanLight(paused, {0, 0, 1280, 720}), MeanLight(running, {0, 0, 1280, 720}) * 0.75);
  // The PAUSE title and the focused first button (sound), its gold focus ring around it, and
  // the buttons below it.
  EXPECT_GT(Count(paused, {400, 100, 880, 180}, White), 1500);
  EXPECT_GT(Count(paused, {470, 208, 810, 292}, Gold), 600);
  EXPECT_GT(Count(paused, {560, 232, 720, 270}, White), 200) << "the button's label";
  EXPECT_GT(Count(paused, {540, 320, 740, 360}, White), 200) << "the next button's label";
  EXPECT_LT(Count(paused, {470, 298, 810, 382}, Gold), 100) << "only the focused one is ringed";
}

TEST_F(Pictures, LowQualityDrawsTheSameRaceMoreCheaplyWithTheInterfaceIntact) {
  const fs::path store = folder / "low.db";
  ASSERT_EQ(Pitlane("settings set QualityLevel 0 --type int --settings " + store.string()).status,
            0);
  const std::string race = "--race Pinewood_Circuit";
  const auto high = Shot(race, 90, "quality_high");
  if (skipped) GTEST_SKIP() << "no OpenGL context here";
  const auto low = Shot(race + " --settings " + store.string(), 90, "quality_low");
  ExpectAPicture(low);
  // The same race a player can read: the car, the countdown, the position in sharp letters.
  EXPECT_GT(Count(low, {520, 330, 760, 520}, Amber), 1500);
  EXPECT_GT(Count(low, {520, 200, 760, 345}, Gold), 1200);
  ExpectLetters(low, {30, 48, 200, 104}, "position_4_of_4");
  // But drawn differently: the trees behind the wall on the right are gone, the far grass is
  // unfogged, and the player's own car looks much the same.
  const auto apart = [&](Region r) { return Apart(low, r, high, r) / Area(r); };
  EXPECT_GT(apart({0, 0, 1280, 720}), 0.01) << "Low looks like High";
  EXPECT_GT(apart({890, 0, 1030, 190}), 0.08) << "the trees";
  EXPECT_LT(apart({560, 380, 720, 500}), 0.06) << "the car";
}

TEST_F(Pictures, TheBootPagesSpinnerTurnsAndItsTitlePulses) {
  const auto early = Shot("--scene Boot", 5, "boot_early");
  if (skipped) GTEST_SKIP() << "no OpenGL context here";
  const auto later = Shot("--scene Boot", 25, "boot_later");
  const auto apart = [&](Region r) { return Apart(early, r, later, r); };
  // A third of a second apart (the splash lasts half a second): the white dot has gone round the
  // ring (below the middle), the title has grown, and the background between them is as it was.
  EXPECT_GT(Count(early, {600, 470, 680, 550}, White), 20);
  EXPECT_GT(apart({600, 470, 680, 550}), 20.0) << "the spinner";
  EXPECT_GT(apart({300, 250, 980, 390}), 50.0) << "the title";
  EXPECT_LT(apart({0, 600, 1280, 720}), 1.0) << "the background";
}

// Pinkish red of the computer cars' dots on the minimap; the wrong-way sign's deep red.
bool DotRed(Color c) {
  return c.r > 0.8f && c.g < 0.45f && c.b < 0.4f;
}
bool SignRed(Color c) {
  return c.r > 0.55f && c.r < 0.85f && c.g < 0.2f && c.b < 0.2f;
}

TEST_F(Pictures, TheRaceDisplayShowsTheLapPanelTheSplitAtTheLineAndEveryCarOnTheMinimap) {
  // Half a second after player 1 ends the first lap: the same race as the headless one at the
  // same frame time, so its lap times say when.
  const std::string race = "--race Harbour_Oval --laps 2 --autopilot --frame-dt 0.02";
  const auto headless =
      Pitlane("--headless " + race + " --json", test_support::Streams::StdoutOnly);
  ASSERT_EQ(headless.status, 0) << headless.output;
  double lineAt = 0.0;
  const nlohmann::json result = nlohmann::json::parse(headless.output);
  for (const auto& car : result["cars"])
    if (car["player"] == 1) {
      const auto laps = car["lapTimesSeconds"].get<std::vector<double>>();
      ASSERT_EQ(laps.size(), 2u);
      lineAt = car["timeSeconds"].get<double>() - laps[1];
    }
  ASSERT_GT(lineAt, 10.0);
  const int frame = static_cast<int>(std::lround((3.0 + lineAt + 0.5) / 0.02));
  const auto image = Shot(race, frame, "race_display");
  if (skipped) GTEST_SKIP() << "no OpenGL context here";
  ExpectAPicture(image);
  // The split ("LAP 1  …", nothing to compare with yet) in white over the road.
  EXPECT_GT(Count(image, {420, 180, 860, 240}, White), 600) << "the split";
  // Two laps: the crossing that ended the first opened the last one.
  EXPECT_GT(Count(image, {480, 262, 800, 318}, Gold), 500) << "final lap";
  // The lap panel under the position panel: the current lap, the last and the best.
  EXPECT_GT(Count(image, {160, 205, 265, 300}, White), 500) << "three times";
  // The minimap at the top right: the road in light grey, player 1's amber dot and the three
  // computer cars' red ones.
  const Region map{1040, 20, 1260, 240};
  EXPECT_GT(Count(image, map, White), 400) << "the route";
  EXPECT_GT(Count(image, map, Amber), 60) << "player 1";
  EXPECT_GT(Count(image, map, DotRed), 3 * 40) << "the computer cars";
}

TEST_F(Pictures, DrivingAgainstTheRouteForASecondShowsTheWrongWaySign) {
  // Reversing from the Time Trial start, down the road the wrong way.
  std::ofstream(folder / "reverse.json")
      << R"({"events": [{"t": 3.2, "key": "DownArrow", "down": true}]})";
  const std::string race = "--race Harbour_Oval --mode TimeTrial --frame-dt 0.02 --input " +
                           (folder / "reverse.json").string();
  const auto early = Shot(race, 200, "wrong_way_early");
  if (skipped) GTEST_SKIP() << "no OpenGL context here";
  const auto sign = Shot(race, 300, "wrong_way");
  ExpectAPicture(sign);
  // Less than a second after the car began to reverse there is no sign (a red kerb may show
  // through where it will be); a second later its board and letters cover the road.
  const Region board{380, 175, 900, 285};
  EXPECT_GT(Count(sign, board, SignRed) - Count(early, board, SignRed), 15000) << "the board";
  EXPECT_GT(Count(sign, board, White) - Count(early, board, White), 2500) << "its letters";
}

TEST_F(Pictures, TheCameraKeyChangesTheViewAndTheLookBackKeyTurnsItRound) {
  struct View {
    const char* name;
    const char* events;
  };
  const View views[] = {
      {"camera_follow", "[]"},
      {"camera_chase", R"([{"t": 1.0, "tap": "RightShift"}])"},
      {"camera_bumper", R"([{"t": 1.0, "tap": "RightShift"}, {"t": 1.5, "tap": "RightShift"}])"},
      {"camera_look_back", R"([{"t": 1.0, "key": "RightControl", "down": true}])"},
  };
  // The player's car alone on the road: a computer car close ahead (its colours, the sparks of
  // a touch) would count as the player's own.
  std::vector<platform::ImageData> shots;
  for (const View& view : views) {
    const fs::path timeline = folder / (std::string(view.name) + ".json");
    std::ofstream(timeline) << R"({"events": )" << view.events << "}";
    shots.push_back(
        Shot("--race Pinewood_Circuit --cars 1 --autopilot --frame-dt 0.02 --input " +
                 timeline.string(),
             500, view.name));
    if (skipped) GTEST_SKIP() << "no OpenGL context here";
    ExpectAPicture(shots.back());
  }
  const Region whole{0, 0, 1280, 720};
  const Region lowerMiddle{320, 300, 960, 720};
  const int follow = Count(shots[0], {520, 330, 760, 520}, Amber);
  EXPECT_GT(follow, 1500) << "the follow view: player 1's car in front of the camera";
  const int chase = Count(shots[1], whole, Amber);
  EXPECT_GT(chase, 150) << "the chase view still shows the car";
  EXPECT_LT(chase, follow / 2) << "from farther back";
  EXPECT_LT(Count(shots[2], lowerMiddle, Amber), 100) << "the bumper view: the car is the camera";
  // Looking back at the car from the front, its cabin lit: amber to yellow.
  const auto cabin = [](Color c) { return c.r > 0.75f && c.g > 0.4f && c.b < 0.3f; };
  EXPECT_GT(Count(shots[3], lowerMiddle, cabin), 800) << "looking back: the car from the front";
  for (int other = 1; other < 4; ++other)
    EXPECT_GT(Apart(shots[0], whole, shots[other], whole) / Area(whole), 0.05)
        << views[other].name << " looks like the follow view";
}

TEST_F(Pictures, AReplayIsShownThroughItsOwnCameraWithItsOverlay) {
  const std::string recording = (folder / "race.rec").string();
  ASSERT_EQ(Pitlane("--headless --race Pinewood_Circuit --laps 1 --autopilot --record " + recording)
                .status,
            0);
  // Fifteen seconds in (the recording's frames are 0.02 s; the picture's too).
  const auto replay = Shot("--replay " + recording + " --frame-dt 0.02", 750, "replay");
  if (skipped) GTEST_SKIP() << "no OpenGL context here";
  const auto race =
      Shot("--race Pinewood_Circuit --laps 1 --autopilot --frame-dt 0.02", 750, "replayed_race");
  ExpectAPicture(replay);
  // The red REPLAY badge at the top left, where the race shows player 1's position.
  EXPECT_GT(Count(replay, {20, 20, 190, 68}, SignRed), 3000) << "the badge";
  EXPECT_LT(Count(race, {20, 20, 190, 68}, SignRed), 500);
  // The followed car's name, place and lap, and the keys, in white.
  EXPECT_GT(Count(replay, {330, 25, 950, 60}, White), 600) << "the car's line";
  const auto light = [](Color c) { return c.r > 0.7f && c.g > 0.75f && c.b > 0.8f; };
  EXPECT_GT(Count(replay, {160, 668, 1120, 700}, light), 800) << "the keys";
  // Another camera than the player's: the same moment looks otherwise.
  EXPECT_GT(
      Apart(replay, {0, 120, 1280, 650}, race, {0, 120, 1280, 650}) / Area({0, 120, 1280, 650}),
      0.05);
}

}  // namespace
}  // namespace pitlane::e2e
