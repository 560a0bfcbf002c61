/*
 * Tests sound end to end without a sound device: WAV decoding, clip lookup, source play state,
 * heard volume, and the sounds and music in the source tree. The helpers at the top assemble WAV
 * files byte by byte, and the fixture writes them to a temporary content folder that a real Engine
 * reads. Most tests then start a source, step the engine by a fixed frame time and compare the
 * play position or volume with values worked out from the frame count. The log is process-wide, so
 * the fixture clears its captured lines before each test that counts warnings. The last two tests
 * use neither the fixture nor its folder until the music test makes one for damaged files.
 */
#include "platform/audio.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/engine.h"
#include "platform/fields.h"
#include "platform/log.h"
#include "platform/scene_manager.h"

namespace pitlane::platform {
namespace {

namespace fs = std::filesystem;

// Sixty of these steps make one second of game time, so a frame count divided by 60 gives the
// seconds a test expects: 15 frames are 0.25 s.
constexpr float kFrame = 1.0f / 60.0f;

// --- WAV bytes -----------------------------------------------------------------------------

void PutU16(std::vector<std::uint8_t>& out, unsigned v) {
  // RIFF numbers are little-endian, so the low byte goes first whatever the host's byte order:
  // 0xFFFE is written as FE FF.
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
// The low half goes first, which together with PutU16 gives four little-endian bytes.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}
// Writes the characters with neither a terminator nor a length; chunk ids must be exactly four
// characters, and the caller writes the size that follows.
void PutId(std::vector<std::uint8_t>& out, std::string_view id) {
  out.insert(out.end(), id.begin(), id.end());
}

// The defaults describe a valid mono 16-bit file, so a test changes just the field it is about and
// any failure comes from that change.
struct WavLayout {
  unsigned format = 1;
  unsigned channels = 1;
  std::uint32_t rate = 22050;
  unsigned bits = 16;
  int blockAlign = -1;                                          // -1: what channels and bits imply
  std::vector<std::int16_t> samples{1000, -1000, 2000, -2000};  // interleaved
  bool withFormat = true;
  bool withData = true;
  int extraDataBytes = 0;      // raw bytes appended to the data chunk
  // Changes only the size field, never the bytes written, so the chunk seems to reach past the end
  // of the file.
  int declaredDataExcess = 0;  // data chunk claims this many bytes more than it has
  // 16 is the plain PCM header and 40 the extensible one; a smaller value cuts fields off the end.
  std::size_t formatSize = 16;
  std::string chunkBeforeData;  // an odd-sized chunk with this payload, before "data"
};

// Builds the chunks first and wraps them afterwards, because the RIFF header needs the finished
// size. Nothing is validated here: the layout may contradict itself, which is how the malformed
// cases are made.
std::vector<std::uint8_t> WavBytes(const WavLayout& layout) {
  std::vector<std::uint8_t> body;
  PutId(body, "WAVE");
  if (layout.withFormat) {
    PutId(body, "fmt ");
    PutU32(body, static_cast<std::uint32_t>(layout.formatSize));
    std::vector<std::uint8_t> format;
    PutU16(format, layout.format);
    PutU16(format, layout.channels);
    PutU32(format, layout.rate);
    // Bytes per sample frame: 1 channel × 16 bits / 8 = 2, and 4 for stereo. An explicit value,
    // even 0, overrides this and also goes into the byte rate below.
    const unsigned block = layout.blockAlign >= 0 ? static_cast<unsigned>(layout.blockAlign)
                                                  : layout.channels * layout.bits / 8;
    PutU32(format, layout.rate * block);
    PutU16(format, block);
    PutU16(format, layout.bits);
    // The extension follows the 16 basic bytes: its own size of 22, the valid bits per sample, a
    // speaker mask for one or two channels, then the sub-format.
    if (layout.formatSize >= 40) {
      PutU16(format, 22);
      PutU16(format, layout.bits);
      PutU32(format, layout.channels == 1 ? 4 : 3);
      PutU16(format, 1);  // sub-format: PCM
      // 26 bytes are written by now, so this adds 14 zeros for the rest of the sub-format id. Only
      // its first two bytes carry a value.
      format.resize(40, 0);
    }
    // Makes the chunk match its declared size. With 12, the block size and bits per sample are cut
    // off; with 16 or 40 nothing changes.
    format.resize(layout.formatSize, 0);
    body.insert(body.end(), format.begin(), format.end());
  }
  if (!layout.chunkBeforeData.empty()) {
    PutId(body, "LIST");
    PutU32(body, static_cast<std::uint32_t>(layout.chunkBeforeData.size()));
    PutId(body, layout.chunkBeforeData);
    // RIFF chunks start on even offsets, and the padding byte is not counted in the chunk size.
    // "INFOx" declares 5 bytes but takes 6, so a reader that ignores the padding misses the "data"
    // id by one byte.
    if (layout.chunkBeforeData.size() % 2 == 1) body.push_back(0);
  }
  if (layout.withData) {
    // Two bytes per sample, whatever `bits` says. One extra byte on the four default samples gives
    // 9, which is no multiple of the 2-byte frame.
    const std::size_t bytes = layout.samples.size() * 2 + layout.extraDataBytes;
    PutId(body, "data");
    // With an excess of 100 the default samples declare 108 bytes and supply 8.
    PutU32(body, static_cast<std::uint32_t>(bytes + layout.declaredDataExcess));
    for (std::int16_t s : layout.samples) PutU16(body, static_cast<std::uint16_t>(s));
    for (int i = 0; i < layout.extraDataBytes; ++i) body.push_back(0);
  }
  std::vector<std::uint8_t> file;
  PutId(file, "RIFF");
  // The RIFF size covers everything after this field, including the "WAVE" id, but not the eight
  // bytes of "RIFF" and the size itself.
  PutU32(file, static_cast<std::uint32_t>(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// A sine tone as 16-bit samples.
std::vector<std::int16_t> Tone(double hz, double seconds, int rate = 22050, double level = 0.5) {
  // Rounds to whole samples: 0.25 s at 22050 Hz is 5512.5 and becomes 5513, so some clips are a
  // fraction of a sample longer than asked for.
  std::vector<std::int16_t> samples(static_cast<std::size_t>(std::lround(seconds * rate)));
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>(
        std::lround(level * 32767 * std::sin(2 * std::numbers::pi * hz * i / rate)));
  return samples;
}

// A clip that exists only in memory, for handing to a source without any file behind it.
std::shared_ptr<const AudioClip> ToneClip(std::string name, double seconds) {
  return std::make_shared<const AudioClip>(std::move(name), 22050, Tone(440, seconds));
}

// A content folder of its own per test, removed afterwards.
class TempContent {
 public:
  // Must run while a test is running, since the folder name comes from the current test. The
  // process id keeps parallel runs apart, and the counter separates two folders made by the same
  // test.
  TempContent() {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    static int made = 0;
    // The content root sits one level below the unique folder, so a test can put a file outside
    // the content root and still have it removed with the rest.
    root_ = fs::temp_directory_path() /
            ("pitlane-audio-" + std::string(test->name()) + "-" + std::to_string(getpid()) + "-" +
             std::to_string(++made)) /
            "content";
    // Clears what an earlier run may have left under the same name, as process ids are reused.
    fs::remove_all(root_.parent_path());
    fs::create_directories(root_ / "sounds");
    fs::create_directories(root_ / "scenes");
    Write("build.json", R"({"scenes": ["Garage"]})");
  }
  ~TempContent() {
    // The overload with an error code does not throw, which a destructor must not do; a folder
    // that cannot be removed is simply left behind.
    std::error_code ignored;
    fs::remove_all(root_.parent_path(), ignored);
  }
  const fs::path& root() const { return root_; }

  void Write(const std::string& relative, std::string_view text) const {
    fs::create_directories((root_ / relative).parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // caller goes on.
    std::ofstream(root_ / relative, std::ios::binary) << text;
  }
  void WriteBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) const {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  // The name may contain folders: "cars/horn" becomes sounds/cars/horn.wav, and WriteBytes creates
  // the missing folder.
  void WriteSound(const std::string& name, const std::vector<std::int16_t>& samples,
                  std::uint32_t rate = 22050) const {
    WavLayout layout;
    layout.samples = samples;
    layout.rate = rate;
    WriteBytes(root_ / "sounds" / (name + ".wav"), WavBytes(layout));
  }

 private:
  fs::path root_;
};

// Gives each test an engine, an empty scene and three short tones on disk. The tone lengths
// matter, because the frame counts in the tests are chosen to fall before or after a clip's end.
class Audio : public ::testing::Test {
 protected:
  // The captured lines are shared by all tests in the process, so they are cleared here; otherwise
  // WarningsContaining would count those of earlier tests.
  void SetUp() override {
    Log::SetQuiet(true);
    Log::ClearCaptured();
    content.WriteSound("tone", Tone(440, 2.0));  // 2 s
    content.WriteSound("blip", Tone(880, 0.5));  // 0.5 s
    content.WriteSound("hit", Tone(110, 0.25));  // 0.25 s
    (void)engine.scenes().SetContentRoot(content.root());
  }
  void TearDown() override { Log::SetQuiet(false); }

  // Advances game time in equal steps rather than one long one, so the sources are updated as
  // often as in a running game.
  void RunFrames(int count, float seconds = kFrame) {
    for (int i = 0; i < count; ++i) engine.RunFrame(seconds);
  }

  // A source on a new object, with `clip` set after Awake (Play loads it).
  AudioSource* Source(const std::string& clipName, const std::string& objectName = "Speaker") {
    GameObject* object = scene.CreateObject(objectName);
    auto* source = object->AddComponent<AudioSource>();
    source->clip = clipName;
    return source;
  }

  // Counts matching lines since SetUp, so a test can prove that a warning came exactly once and
  // not merely that it came.
  static int WarningsContaining(std::string_view fragment) {
    int count = 0;
    for (const Log::Line& line : Log::Captured())
      if (line.level == Log::Level::Warning && line.text.find(fragment) != std::string::npos)
        ++count;
    return count;
  }

  // Declared before the engine on purpose: members are destroyed in reverse order, so the folder
  // outlives the engine that reads from it.
  TempContent content;
  Engine engine;
  // Owned by the engine and therefore declared after it; the initializer needs an engine that is
  // already built.
  Scene& scene = engine.CreateScene("T");
};

// --- Clips ---------------------------------------------------------------------------------

TEST(AudioClip, DecodesPcmMonoStereoAndExtensibleFiles) {
  WavLayout mono;
  mono.samples = {0, 16384, -32768, 32767};
  auto clip = DecodeWav(WavBytes(mono), "mono", "sounds/mono.wav");
  ASSERT_TRUE(clip) << clip.error().message;
  EXPECT_EQ((*clip)->name(), "mono");
  EXPECT_EQ((*clip)->sampleRate(), 22050);
  EXPECT_EQ((*clip)->samples(), (std::vector<std::int16_t>{0, 16384, -32768, 32767}));
  // The divisor is 32768, so 16384 gives exactly 0.5 and -32768 would give -1. Dividing by 32767
  // would miss this comparison.
  EXPECT_FLOAT_EQ((*clip)->SampleAt(1), 0.5f);
  EXPECT_FLOAT_EQ((*clip)->length(), 4.0f / 22050.0f);

  // Stereo is mixed down: positional sound needs mono.
  WavLayout stereo;
  stereo.channels = 2;
  stereo.rate = 44100;
  stereo.samples = {1000, 3000, -2000, -4000, 32767, 32767};
  clip = DecodeWav(WavBytes(stereo), "stereo", "sounds/stereo.wav");
  ASSERT_TRUE(clip) << clip.error().message;
  // Each frame becomes the mean of its two samples: (1000 + 3000) / 2 = 2000. The last pair adds
  // up to 65534, so the sum needs more than 16 bits. The length below counts three frames, not six
  // samples.
  EXPECT_EQ((*clip)->samples(), (std::vector<std::int16_t>{2000, -3000, 32767}));
  EXPECT_FLOAT_EQ((*clip)->length(), 3.0f / 44100.0f);

  // The extensible header and an odd-sized chunk (padded) before the samples, as editors write.
  WavLayout extensible;
  extensible.format = 0xFFFE;
  extensible.formatSize = 40;
  extensible.chunkBeforeData = "INFOx";
  clip = DecodeWav(WavBytes(extensible), "ext", "sounds/ext.wav");
  ASSERT_TRUE(clip) << clip.error().message;
  EXPECT_EQ((*clip)->samples(), extensible.samples);
}

TEST(AudioClip, MalformedFilesFailNamingTheFileAndTheFault) {
  struct Case {
    const char* what;
    std::function<std::vector<std::uint8_t>()> bytes;
    const char* fault;
  };
  // Turns a change to the default layout into a function that builds the bytes. The change is
  // captured by copy because the returned function outlives this call.
  auto with = [](std::function<void(WavLayout&)> change) {
    return [change] {
      WavLayout layout;
      change(layout);
      return WavBytes(layout);
    };
  };
  const std::vector<Case> cases = {
      {"empty", [] { return std::vector<std::uint8_t>{}; }, "not a RIFF/WAVE file"},
      {"text",
       [] {
         return std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o', ' ',
                                          'w', 'o', 'r', 'l', 'd', '!'};
       },
       "not a RIFF/WAVE file"},
      {"no format", with([](WavLayout& s) { s.withFormat = false; }), "no \"fmt \" chunk"},
      {"no data", with([](WavLayout& s) { s.withData = false; }), "no \"data\" chunk"},
      {"short format", with([](WavLayout& s) { s.formatSize = 12; }),
       "\"fmt \" chunk is too short"},
      {"8-bit", with([](WavLayout& s) { s.bits = 8; }), "8-bit samples (expects 16-bit PCM)"},
      {"24-bit", with([](WavLayout& s) { s.bits = 24; }), "24-bit samples"},
      {"float", with([](WavLayout& s) {
         // Both the format and the bit depth are unsupported here, and the expected message names
         // the format, so that check has to come before the one on bits.
         s.format = 3;
         s.bits = 32;
       }),
       "format 3 is not PCM"},
      {"three channels", with([](WavLayout& s) { s.channels = 3; }),
       "3 channels (expects mono or stereo)"},
      {"no rate", with([](WavLayout& s) { s.rate = 0; }), "sample rate 0 Hz is out of range"},
      {"bad block", with([](WavLayout& s) { s.blockAlign = 3; }), "block size 3"},
      {"no samples", with([](WavLayout& s) { s.samples.clear(); }), "no samples"},
      {"half a sample", with([](WavLayout& s) { s.extraDataBytes = 1; }),
       "not a whole number of sample frames"},
      {"cut short", with([](WavLayout& s) { s.declaredDataExcess = 100; }),
       "chunk \"data\" runs past the end of the file"},
      {"huge chunk", with([](WavLayout& s) { s.declaredDataExcess = 0x7FFFFFF0; }),
       "runs past the end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::uint8_t> bytes = c.bytes();
    auto clip = DecodeWav(bytes, "bad", "sounds/bad.wav");
    ASSERT_FALSE(clip);
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the message begins with the file name.
    EXPECT_EQ(clip.error().message.rfind("sounds/bad.wav: ", 0), 0u) << clip.error().message;
    EXPECT_NE(clip.error().message.find(c.fault), std::string::npos) << clip.error().message;
  }
}

TEST_F(Audio, ClipsComeFromTheSoundsFolderOnceAndNeverFromOutsideIt) {
  AudioSystem& audio = engine.audio();
  auto first = audio.Clip("tone");
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_NEAR((*first)->length(), 2.0f, 1e-6f);
  // Cached: replacing the file on disk changes nothing for this run.
  content.WriteSound("tone", Tone(440, 0.1));
  auto again = audio.Clip("tone");
  ASSERT_TRUE(again);
  // Compares addresses: the second lookup must return the same clip object, not an equal one
  // decoded again.
  EXPECT_EQ(first->get(), again->get());

  // Sub-folders are content names too.
  content.WriteSound("cars/horn", Tone(300, 0.1));
  EXPECT_TRUE(audio.Clip("cars/horn"));

  auto missing = audio.Clip("nope");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("sounds/nope.wav: cannot be read"), std::string::npos)
      << missing.error().message;

  // Just the four bytes of the id, so the decoder must check the length before it reads the rest
  // of the header.
  content.WriteBytes(content.root() / "sounds" / "broken.wav", {'R', 'I', 'F', 'F'});
  auto broken = audio.Clip("broken");
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().message.find("sounds/broken.wav: not a RIFF/WAVE file"),
            std::string::npos);

  // A real file outside the content folder stays out of reach.
  content.WriteSound("../../outside", Tone(440, 0.1));
  // Proves that the file is really there, so the refusal below comes from the name and not from a
  // missing file.
  ASSERT_TRUE(fs::exists(content.root() / "sounds" / ".." / ".." / "outside.wav"));
  // Covers climbing out, an absolute path, a backslash, an empty name, an empty folder name and a
  // "." folder. The message tells these refusals apart from a file that cannot be read.
  for (const char* name : {"../../outside", "/etc/passwd", "sounds\\tone", "", "a//b", "./tone"}) {
    SCOPED_TRACE(name);
    auto refused = audio.Clip(name);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("is not a content name"), std::string::npos);
  }
}

TEST_F(Audio, AnotherContentFolderGetsItsOwnClips) {
  auto here = engine.audio().Clip("tone");
  ASSERT_TRUE(here);
  TempContent other;
  other.Write("build.json", R"({"scenes": []})");
  other.WriteSound("tone", Tone(440, 0.75));
  (void)engine.scenes().SetContentRoot(other.root());
  auto there = engine.audio().Clip("tone");
  ASSERT_TRUE(there) << there.error().message;
  // 0.75 s rounds up to 16538 samples, or 0.750023 s, hence the wider tolerance. The fixture's
  // clip of the same name lasts 2 s, so a stale cache entry would show.
  EXPECT_NEAR((*there)->length(), 0.75f, 1e-4f);
}

// --- Play state ----------------------------------------------------------------------------

TEST_F(Audio, PlayPositionFollowsGameTimeTimesPitch) {
  struct Case {
    float pitch;
    int frames;
    float seconds;
  };
  // The expected time is frames / 60 × pitch: 30 frames at pitch 2 reach 1 s, and 6 frames at
  // pitch 10, held to 3, reach 0.3 s. All stay below the clip's 2 s, so no case runs into its end.
  const std::vector<Case> cases = {
      {1.0f, 30, 0.5f},
      {2.0f, 30, 1.0f},
      {0.5f, 60, 0.5f},
      {0.0f, 30, 0.0f},
      // Out of range: clamped to 0..3, a broken value plays at normal speed.
      {-1.0f, 30, 0.0f},
      {10.0f, 6, 0.3f},
      {std::nanf(""), 30, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pitch " << c.pitch);
    // Each case gets a new source. Those of earlier cases go on playing beside it, which must not
    // affect the one under test.
    AudioSource* source = Source("tone");
    source->pitch = c.pitch;
    source->Play();
    ASSERT_TRUE(source->isPlaying());
    EXPECT_EQ(source->time(), 0.0f);
    RunFrames(c.frames);
    EXPECT_NEAR(source->time(), c.seconds, 1e-4f);
    EXPECT_TRUE(source->isPlaying());
  }
}

TEST_F(Audio, TheClipEndStopsAOneTimeSourceAndWrapsALoopingOne) {
  AudioSource* once = Source("blip", "Once");
  AudioSource* looping = Source("blip", "Loop");
  looping->loop = true;
  once->Play();
  looping->Play();
  RunFrames(29);  // 0.483 s of 0.5
  EXPECT_TRUE(once->isPlaying());
  RunFrames(7);  // 0.6 s
  EXPECT_FALSE(once->isPlaying());
  EXPECT_EQ(once->time(), 0.0f);
  EXPECT_TRUE(looping->isPlaying());
  // 36 frames are 0.6 s, so the loop has wrapped once: 0.6 - 0.5 = 0.1. The time past the end
  // carries over instead of being dropped.
  EXPECT_NEAR(looping->time(), 0.1f, 1e-4f);

  // A frame longer than the clip still lands inside it.
  engine.RunFrame(1.3f);
  // 0.1 + 1.3 = 1.4 s, which takes two whole lengths of 0.5 off and leaves 0.4. Subtracting the
  // length just once would leave 0.9, beyond the end.
  EXPECT_NEAR(looping->time(), 0.4f, 1e-3f);

  // Turning the loop off lets it run out.
  looping->loop = false;
  // 0.4 s plus 7 frames is about 0.517 s, just past the end.
  RunFrames(7);
  EXPECT_FALSE(looping->isPlaying());
}

TEST_F(Audio, PauseHoldsThePositionAndUnPauseGoesOnFromIt) {
  AudioSource* source = Source("tone");
  source->Play();
  RunFrames(15);
  source->Pause();
  EXPECT_TRUE(source->isPaused());
  EXPECT_FALSE(source->isPlaying());
  RunFrames(60);
  // Only the 15 frames before the pause count; the 60 after it add nothing.
  EXPECT_NEAR(source->time(), 0.25f, 1e-4f);
  EXPECT_EQ(engine.audio().HeardVolume(*source), 0.0f);

  source->UnPause();
  EXPECT_TRUE(source->isPlaying());
  RunFrames(15);
  EXPECT_NEAR(source->time(), 0.5f, 1e-4f);

  // Play is a restart, also from a pause.
  source->Pause();
  source->Play();
  EXPECT_TRUE(source->isPlaying());
  EXPECT_EQ(source->time(), 0.0f);

  // Pausing or resuming what does not play changes nothing.
  AudioSource* idle = Source("tone", "Idle");
  // There is no position to hold, so the source must not become paused; otherwise the UnPause
  // below would start it.
  idle->Pause();
  EXPECT_FALSE(idle->isPaused());
  idle->UnPause();
  EXPECT_FALSE(idle->isPlaying());
}

TEST_F(Audio, SetTimeMovesAPlayingOrPausedClipOnly) {
  AudioSource* source = Source("tone");
  // A stopped source has no position to move, so the call is ignored and not remembered for the
  // next Play.
  source->SetTime(1.0f);
  EXPECT_EQ(source->time(), 0.0f);
  source->Play();
  source->SetTime(1.5f);
  EXPECT_NEAR(source->time(), 1.5f, 1e-6f);
  source->Pause();
  source->SetTime(0.5f);
  // Ten frames while paused show that the new position is held as well, not just set.
  RunFrames(10);
  EXPECT_NEAR(source->time(), 0.5f, 1e-6f);
  source->UnPause();
  source->SetTime(-3.0f);
  EXPECT_EQ(source->time(), 0.0f);
  // Values past the end land just inside the clip, so seeking alone neither ends nor wraps it. A
  // negative value goes to 0.
  source->SetTime(99.0f);
  EXPECT_LT(source->time(), 2.0f);
  EXPECT_GT(source->time(), 1.99f);
  EXPECT_TRUE(source->isPlaying());
  // Not a number is ignored, and the position stays where the previous call left it.
  source->SetTime(std::nanf(""));
  EXPECT_GT(source->time(), 1.99f);
}

TEST_F(Audio, OneShotsOverlapEndOnTheirOwnAndStopEndsAll) {
  // With no clip of its own, the source reports playing only because of its one-shots.
  AudioSource* source = Source("");
  auto hit = *engine.audio().Clip("hit");  // 0.25 s
  source->PlayOneShot(hit);
  EXPECT_TRUE(source->isPlaying());
  RunFrames(6);  // 0.1 s
  source->PlayOneShot("hit", 0.5f);
  EXPECT_EQ(source->playingOneShots(), 2u);
  RunFrames(10);  // first at 0.267 s: over; second at 0.167 s
  EXPECT_EQ(source->playingOneShots(), 1u);
  EXPECT_TRUE(source->isPlaying());
  // The second shot is now 16 frames old, 0.267 s, and has run past its 0.25 s too.
  RunFrames(6);
  EXPECT_EQ(source->playingOneShots(), 0u);
  EXPECT_FALSE(source->isPlaying());

  // A one-shot neither starts nor moves the own clip; Stop ends both.
  source->clip = "tone";
  source->Play();
  RunFrames(6);
  source->PlayOneShot(hit);
  source->PlayOneShot(hit);
  EXPECT_NEAR(source->time(), 0.1f, 1e-4f);
  source->Stop();
  EXPECT_FALSE(source->isPlaying());
  EXPECT_EQ(source->playingOneShots(), 0u);
  EXPECT_EQ(source->time(), 0.0f);

  // Paused with the source; the oldest gives way beyond the limit.
  source->PlayOneShot(hit);
  source->Pause();
  // 0.5 s is twice the length of the shot, so it is still there only because the pause holds it.
  RunFrames(30);
  EXPECT_EQ(source->playingOneShots(), 1u);
  source->UnPause();
  // One held shot plus kMaxOneShots + 3 new ones is four more than fit, and the count stops at the
  // limit.
  for (std::size_t i = 0; i < AudioSource::kMaxOneShots + 3; ++i) source->PlayOneShot(hit);
  EXPECT_EQ(source->playingOneShots(), AudioSource::kMaxOneShots);
}

TEST_F(Audio, ButtonsReachTheOperationsByName) {
  AudioSource* source = Source("tone");
  // Goes through the method table by name instead of calling the member, so renaming or dropping
  // an entry there fails this test even though the code compiles.
  FindMethod(*source, "Play").call(*source, {});
  EXPECT_TRUE(source->isPlaying());
  FindMethod(*source, "Pause").call(*source, {});
  EXPECT_TRUE(source->isPaused());
  FindMethod(*source, "UnPause").call(*source, {});
  EXPECT_TRUE(source->isPlaying());
  FindMethod(*source, "Stop").call(*source, {});
  EXPECT_FALSE(source->isPlaying());
  const MethodInfo oneShot = FindMethod(*source, "PlayOneShot");
  // The argument kind tells a caller which value to pass; the call below hands over a clip name as
  // a string.
  ASSERT_EQ(oneShot.argument, ArgumentKind::Text);
  oneShot.call(*source, std::string("hit"));
  EXPECT_EQ(source->playingOneShots(), 1u);
}

TEST_F(Audio, UnusableClipsWarnOnceWithTheObjectPathAndStaySilent) {
  GameObject* car = scene.CreateObject("Car");
  GameObject* engineSound = scene.CreateObject("EngineSound", car);
  auto* source = engineSound->AddComponent<AudioSource>();
  source->clip = "engine_lop";
  source->Play();
  source->Play();
  RunFrames(2);
  // Play is tried three times with frames between, so the warning must be remembered across frames
  // and not only within one.
  source->Play();
  EXPECT_FALSE(source->isPlaying());
  EXPECT_EQ(source->loadedClip(), nullptr);
  EXPECT_EQ(WarningsContaining("AudioSource on \"Car/EngineSound\": clip \"engine_lop\""), 1);
  EXPECT_EQ(WarningsContaining("sounds/engine_lop.wav"), 1);

  // A fixed name plays; the same unusable one-shot warns once per source.
  source->clip = "tone";
  // The failure belongs to the name, not the source: once `clip` names a usable file, Play loads
  // it.
  source->Play();
  EXPECT_TRUE(source->isPlaying());
  source->PlayOneShot("crash");
  source->PlayOneShot("crash");
  EXPECT_EQ(WarningsContaining("one-shot clip \"crash\""), 1);
  EXPECT_EQ(source->playingOneShots(), 0u);

  // SetClip reports instead of warning.
  Status set = source->SetClip("../secret");
  ASSERT_FALSE(set);
  EXPECT_NE(set.error().message.find("is not a content name"), std::string::npos);
  // The source was playing "tone" until this call, so a refused SetClip still stops what was
  // playing.
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(Audio, SetClipSwapsTheClipAndStopsTheOldOne) {
  AudioSource* source = Source("tone");
  source->Play();
  RunFrames(10);
  ASSERT_TRUE(source->SetClip("blip"));
  EXPECT_FALSE(source->isPlaying());
  EXPECT_EQ(source->clip, "blip");
  source->Play();
  // 40 frames are 0.667 s, so the source has stopped only if Play really used the new clip.
  RunFrames(40);  // past blip's 0.5 s, well inside tone's 2 s
  EXPECT_FALSE(source->isPlaying());

  auto made = ToneClip("made", 1.0);
  // Given a clip object, the source takes over its name and keeps the object, so Play needs no
  // file called "made".
  source->SetClip(made);
  EXPECT_EQ(source->clip, "made");
  source->Play();
  EXPECT_EQ(source->loadedClip(), made);
  RunFrames(30);
  EXPECT_TRUE(source->isPlaying());
}

TEST_F(Audio, InactiveOrDisabledSourcesFallSilent) {
  GameObject* holder = scene.CreateObject("Holder");
  auto* source = holder->AddComponent<AudioSource>();
  source->clip = "tone";
  source->Play();
  RunFrames(6);
  holder->SetActive(false);
  // The change of state takes effect during the next frame, hence one frame before the check.
  RunFrames(1);
  EXPECT_FALSE(source->isPlaying());
  // Requests made while the object is inactive are dropped and not queued for later.
  source->Play();
  source->PlayOneShot("hit");
  EXPECT_FALSE(source->isPlaying());

  // Back again: a playOnAwake source starts over by itself, others wait to be played.
  source->playOnAwake = true;
  holder->SetActive(true);
  RunFrames(6);
  EXPECT_TRUE(source->isPlaying());
  // All six frames count, so the restart happens in time for the first frame after activation and
  // begins at 0, not at the old position.
  EXPECT_NEAR(source->time(), 0.1f, 1e-4f);

  source->enabled = false;
  RunFrames(1);
  EXPECT_FALSE(source->isPlaying());
  // Cleared before enabling again; otherwise the source would restart by itself as it did above.
  source->playOnAwake = false;
  source->enabled = true;
  RunFrames(1);
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(Audio, SceneFilesAuthorTheFieldsAndPlayOnAwakeStartsTheClip) {
  content.Write("scenes/Garage.json", R"({"objects": [
    {"name": "Camera", "position": [0, 0, 0], "components": [{"type": "AudioListener"}]},
    {"name": "Car", "position": [0, 0, 10], "components": [
      {"type": "AudioSource", "clip": "tone", "volume": 0.8, "pitch": 1.5, "mute": false,
       "loop": true, "playOnAwake": true, "spatialBlend": 1, "minDistance": 2,
       "maxDistance": 50}]},
    {"name": "Radio", "components": [{"type": "AudioSource", "clip": "blip", "mute": true}]}
  ]})");
  auto loaded = engine.scenes().LoadNow("Garage");
  ASSERT_TRUE(loaded) << loaded.error().message;
  auto* car = engine.Find("Car")->GetComponent<AudioSource>();
  auto* radio = engine.Find("Radio")->GetComponent<AudioSource>();
  ASSERT_NE(car, nullptr);
  ASSERT_NE(radio, nullptr);
  ASSERT_NE(car->loadedClip(), nullptr);
  EXPECT_EQ(car->loadedClip()->name(), "tone");
  EXPECT_TRUE(car->isPlaying());
  EXPECT_TRUE(car->loop);
  EXPECT_FLOAT_EQ(car->pitch, 1.5f);
  // 0.8 × minDistance / distance = 0.8 × 2 / 10.
  EXPECT_NEAR(engine.audio().HeardVolume(*car), 0.16f, 1e-5f);
  // A source that does not start on Awake still has its clip loaded, so a later Play need not read
  // the file.
  EXPECT_NE(radio->loadedClip(), nullptr);
  EXPECT_FALSE(radio->isPlaying());
  EXPECT_TRUE(radio->mute);
  RunFrames(60);
  // 60 frames at pitch 1.5 give 1.5 s, still inside the 2 s clip, so the loop has not wrapped.
  EXPECT_NEAR(car->time(), 1.5f, 1e-3f);

  // A copy gets the authored fields, not the play state; it starts on its own Awake.
  GameObject* copy = engine.Instantiate(*engine.Find("Car"));
  auto* copied = copy->GetComponent<AudioSource>();
  EXPECT_TRUE(copied->isPlaying());
  // The original stands at 1.5 s by now, so a copied play position would show here.
  EXPECT_EQ(copied->time(), 0.0f);
  EXPECT_FLOAT_EQ(copied->maxDistance, 50.0f);
}

TEST_F(Audio, HeardVolumeBlendsDistanceBySpatialBlend) {
  GameObject* camera = scene.CreateObject("Camera");
  camera->AddComponent<AudioListener>();
  // Away from the origin, so a distance measured from the world origin instead of the listener
  // gives wrong results.
  camera->transform().SetPosition({100, 0, 0});
  struct Case {
    float spatialBlend;
    float distance;
    float expected;
  };
  // minDistance 1, maxDistance 100, volume 0.5.
  const std::vector<Case> cases = {
      {0.0f, 1000.0f, 0.5f},    // stereo ignores distance
      {1.0f, 0.0f, 0.5f},       // on top of the listener
      {1.0f, 1.0f, 0.5f},       // full volume up to minDistance
      {1.0f, 10.0f, 0.05f},     // then min / distance
      {1.0f, 1000.0f, 0.005f},  // no further fall beyond maxDistance
      {0.5f, 10.0f, 0.275f},    // half way between the two
      {7.0f, 10.0f, 0.05f},     // clamped to fully positional
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.spatialBlend << " at " << c.distance);
    AudioSource* source = Source("tone");
    source->transform().SetPosition({100, 0, c.distance});
    source->volume = 0.5f;
    source->spatialBlend = c.spatialBlend;
    source->maxDistance = 100.0f;
    source->Play();
    // The distance factor is mixed with 1 by the blend. At blend 0.5 and distance 10 it is (1 +
    // 0.1) / 2 = 0.55, times the volume 0.5 = 0.275. At distance 1000 the factor stays at 1 / 100.
    EXPECT_NEAR(engine.audio().HeardVolume(*source), c.expected, 1e-5f);
    source->Stop();
  }

  AudioSource* source = Source("tone");
  source->Play();
  // The source is 100 units from the listener yet heard in full, because a new source is not
  // positional.
  EXPECT_FLOAT_EQ(engine.audio().HeardVolume(*source), 1.0f);
  source->volume = 4.0f;
  // A volume of 4 counts as 1; the master volume set next multiplies the limited value.
  EXPECT_FLOAT_EQ(engine.audio().HeardVolume(*source), 1.0f);
  engine.audio().SetMasterVolume(0.25f);
  EXPECT_FLOAT_EQ(engine.audio().HeardVolume(*source), 0.25f);
  source->mute = true;
  EXPECT_EQ(engine.audio().HeardVolume(*source), 0.0f);
  // Mute silences the output but leaves the play state alone, unlike Pause and Stop.
  EXPECT_TRUE(source->isPlaying());
  source->mute = false;
  source->Stop();
  EXPECT_EQ(engine.audio().HeardVolume(*source), 0.0f);
}

TEST_F(Audio, TheFirstActiveListenerIsTheEar) {
  EXPECT_EQ(engine.audio().listener(), nullptr);
  GameObject* first = scene.CreateObject("CameraOne");
  GameObject* second = scene.CreateObject("CameraTwo");
  auto* one = first->AddComponent<AudioListener>();
  auto* two = second->AddComponent<AudioListener>();
  EXPECT_EQ(
      WarningsContaining("AudioListener on \"CameraTwo\": there is already one on \"CameraOne\""),
      1);
  second->transform().SetPosition({0, 0, 10});

  AudioSource* source = Source("tone");
  source->spatialBlend = 1.0f;
  source->transform().SetPosition({0, 0, 10});
  source->Play();
  EXPECT_EQ(engine.audio().listener(), one);
  // The first listener is at the origin, 10 units from the source: 1 / 10 = 0.1. The second is at
  // the source itself, so the volume shows which of the two is used.
  EXPECT_NEAR(engine.audio().HeardVolume(*source), 0.1f, 1e-6f);
  first->SetActive(false);
  // No frame is run in between, so the listener must be looked up by its current state when asked
  // for.
  EXPECT_EQ(engine.audio().listener(), two);
  EXPECT_NEAR(engine.audio().HeardVolume(*source), 1.0f, 1e-6f);
  engine.Destroy(second);
  RunFrames(1);
  EXPECT_EQ(engine.audio().listener(), nullptr);
  // No listener: heard from the world origin.
  EXPECT_NEAR(engine.audio().HeardVolume(*source), 0.1f, 1e-6f);
}

TEST_F(Audio, MasterVolumeLivesOnTheSystemAndSurvivesAReplacement) {
  AudioListener::SetVolume(engine, 0.3f);
  EXPECT_FLOAT_EQ(AudioListener::volume(engine), 0.3f);
  EXPECT_FLOAT_EQ(engine.audio().masterVolume(), 0.3f);
  AudioListener::SetVolume(engine, std::nanf(""));
  // Not a number leaves the old 0.3 in place, while the finite values after it are limited to
  // 0..1.
  EXPECT_FLOAT_EQ(AudioListener::volume(engine), 0.3f);
  AudioListener::SetVolume(engine, 2.0f);
  EXPECT_FLOAT_EQ(AudioListener::volume(engine), 1.0f);
  AudioListener::SetVolume(engine, -1.0f);
  EXPECT_FLOAT_EQ(AudioListener::volume(engine), 0.0f);

  AudioListener::SetVolume(engine, 0.6f);
  AudioSource* source = Source("tone");
  source->loop = true;
  source->Play();
  RunFrames(30);
  // Replaces the whole system while a source is playing. Volume, sources and content folder have
  // to be handed over, as nobody registers them again.
  engine.SetAudio(AudioSystem::CreateSilent());
  engine.SetAudio(nullptr);  // ignored
  EXPECT_FLOAT_EQ(AudioListener::volume(engine), 0.6f);
  // The new system carries on with the same sources, positions and clips.
  EXPECT_TRUE(source->isPlaying());
  RunFrames(30);
  // 30 frames under the old system and 30 under the new one make 1 s, so the position is neither
  // lost nor counted twice.
  EXPECT_NEAR(source->time(), 1.0f, 1e-4f);
  EXPECT_FLOAT_EQ(engine.audio().HeardVolume(*source), 0.6f);
  EXPECT_TRUE(engine.audio().Clip("blip"));
}

TEST_F(Audio, DestroyedSourcesAndListenersAreForgotten) {
  AudioSource* kept = Source("tone", "Kept");
  kept->Play();
  for (int i = 0; i < 3; ++i) {
    AudioSource* doomed = Source("tone", "Doomed");
    doomed->Play();
    doomed->PlayOneShot("hit");
    doomed->gameObject().AddComponent<AudioListener>();
    // Destroyed while its clip and a one-shot are playing and it carries a listener, so the system
    // must let go of all of these. The frames after it would touch anything left behind.
    engine.Destroy(&doomed->gameObject());
    RunFrames(2);
  }
  // A removed component goes on its own too.
  AudioSource* single = Source("tone", "Single");
  single->Play();
  engine.Destroy(single);
  RunFrames(2);
  EXPECT_EQ(engine.audio().listener(), nullptr);
  // Three rounds of two frames plus the last two make 8 frames, or 0.1333 s: the removals neither
  // stop nor skip the remaining source.
  EXPECT_NEAR(kept->time(), 0.1333f, 1e-3f);

  // And so do whole scenes (the sanitizer build catches a system still holding them).
  Scene& other = engine.CreateScene("Other");
  other.CreateObject("Radio")->AddComponent<AudioSource>()->PlayOneShot("hit");
  engine.UnloadScene(other);
  RunFrames(2);
}

TEST(ShippedSounds, LoadAndFitTheirUse) {
  Log::SetQuiet(true);
  Engine engine;
  (void)engine.scenes().SetContentRoot(PITLANE_SOURCE_DIR "/content");
  // The bounds on length suit how each sound is used, and `loops` selects which check is made on
  // its ends.
  struct Case {
    const char* name;
    float shortest;
    float longest;
    bool loops;
  };
  const std::vector<Case> cases = {
      {"engine_loop", 0.5f, 2.0f, true}, {"skid", 0.25f, 2.0f, true},
      {"impact", 0.05f, 1.0f, false},    {"click", 0.005f, 0.2f, false},
      {"engine_low", 0.5f, 2.0f, true},  {"engine_mid", 0.5f, 2.0f, true},
      {"engine_high", 0.5f, 2.0f, true}, {"scrape", 0.5f, 4.0f, true},
      {"crunch", 0.2f, 1.5f, false},     {"tyres_grass", 0.5f, 4.0f, true},
      {"tyres_sand", 0.5f, 4.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto clip = engine.audio().Clip(c.name);
    ASSERT_TRUE(clip) << clip.error().message;
    // The first dereference opens the result, the second the shared pointer. The reference stays
    // valid because `clip` lives to the end of the loop body.
    const AudioClip& sound = **clip;
    EXPECT_EQ(sound.sampleRate(), 22050);
    EXPECT_GE(sound.length(), c.shortest);
    EXPECT_LE(sound.length(), c.longest);
    float loudest = 0.0f;
    for (std::size_t i = 0; i < sound.samples().size(); ++i)
      loudest = std::max(loudest, std::abs(sound.SampleAt(i)));
    // Loud enough to be heard, but below full scale, so the peaks are not cut off.
    EXPECT_GT(loudest, 0.2f);
    EXPECT_LT(loudest, 0.99f);
    if (c.loops) {
      // Seamless: the jump from the last sample to the first is no bigger than the clip's
      // own largest step.
      float largestStep = 0.0f;
      for (std::size_t i = 1; i < sound.samples().size(); ++i)
        largestStep = std::max(largestStep, std::abs(sound.SampleAt(i) - sound.SampleAt(i - 1)));
      EXPECT_LE(std::abs(sound.SampleAt(0) - sound.SampleAt(sound.samples().size() - 1)),
                largestStep);
    } else {
      // One-time sounds end on silence.
      EXPECT_LT(std::abs(sound.SampleAt(sound.samples().size() - 1)), 0.01f);
    }
  }
  Log::SetQuiet(false);
}

TEST(ShippedMusic, EveryPieceStreamsAsStereoAndADamagedOneIsRefused) {
  // Whether music can be decoded depends on the build, so the test is skipped and not failed where
  // it cannot.
  if (!DecodesMusic()) GTEST_SKIP() << "this build decodes no music";
  Log::SetQuiet(true);
  Engine engine;
  (void)engine.scenes().SetContentRoot(PITLANE_SOURCE_DIR "/content");
  for (const char* name : {"menu", "race_1", "race_2", "race_3"}) {
    SCOPED_TRACE(name);
    auto piece = engine.audio().Music(name);
    ASSERT_TRUE(piece) << piece.error().message;
    EXPECT_EQ((*piece)->channels(), 2);
    EXPECT_GT((*piece)->length(), 20.0);
    EXPECT_LT((*piece)->length(), 120.0);
    // Decoded a stretch at a time from anywhere in it, and never silent there.
    auto decoder = StartDecoding(**piece);
    ASSERT_NE(decoder, nullptr);
    // Starts in the middle, so the decoder has to seek and not just read on from the beginning.
    ASSERT_TRUE(decoder->Seek((*piece)->length() / 2.0));
    std::vector<std::int16_t> samples(2 * 4096);
    // The buffer holds 8192 interleaved samples, but Read counts frames: 8192 / 2 channels = 4096.
    ASSERT_EQ(decoder->Read(samples), 4096u);
    int loudest = 0;
    for (std::int16_t s : samples) loudest = std::max(loudest, std::abs(static_cast<int>(s)));
    EXPECT_GT(loudest, 3000);
  }
  // A source that names a piece streams it in place of a clip.
  auto* radio = engine.CreateScene("Race").CreateObject("Radio")->AddComponent<AudioSource>();
  // `clip` stays empty, so the source can only be playing because of the piece named here.
  radio->music = "race_1";
  radio->Play();
  EXPECT_TRUE(radio->isPlaying());
  EXPECT_NE(radio->loadedMusic(), nullptr);

  const fs::path root = fs::temp_directory_path() / ("pitlane_music_" + std::to_string(::getpid()));
  fs::create_directories(root / "music");
  {
    // The first page of a real piece, cut short in its headers.
    std::ifstream whole(PITLANE_SOURCE_DIR "/content/music/menu.ogg", std::ios::binary);
    // The string already has its full size, so the read fills it in place.
    std::string head(600, '\0');
    whole.read(head.data(), static_cast<std::streamsize>(head.size()));
    std::ofstream(root / "music/cut.ogg", std::ios::binary) << head;
    std::ofstream(root / "music/text.ogg") << "not music at all";
  }
  (void)engine.scenes().SetContentRoot(root);
  // Three different failures: headers that break off, a file that is not music, and no file at
  // all. Each must be reported with the file's name.
  for (const char* name : {"cut", "text", "missing"}) {
    auto refused = engine.audio().Music(name);
    ASSERT_FALSE(refused) << name;
    EXPECT_NE(refused.error().message.find(std::string("music/") + name + ".ogg"),
              std::string::npos)
        << refused.error().message;
  }
  fs::remove_all(root);
  Log::SetQuiet(false);
}

}  // namespace
}  // namespace pitlane::platform
