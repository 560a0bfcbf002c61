/*
 * Each function here feeds one block of arbitrary bytes to one of the game's parsers and, where
 * the parser accepts it, goes on to use the result. Refused input is a normal outcome and returns
 * 0 like accepted input, while a broken promise of the parser traps, so that the fuzzer records
 * the input. Parsers that read files get theirs in a scratch folder belonging to the process, and
 * the scene targets load from a trimmed copy of the content there. Engines and settings are made
 * anew for an input, but the scratch folder lives on between calls.
 */
#include "fuzz/fuzz_targets.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "app/game_types.h"
#include "championship/championship_m.h"
#include "championship/leaderboard_system.h"
#include "data/championship_inventory.h"
#include "net/join_check.h"
#include "net/protocol.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/input_script.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/render_mesh.h"
#include "platform/render_text.h"
#include "platform/scene.h"
#include "platform/scene_manager.h"
#include "platform/settings.h"
#include "race/ghost_record.h"
#include "race/race_recording.h"

namespace pitlane::fuzz {
namespace {

namespace fs = std::filesystem;

// Views the bytes without copying them, so the result is valid only as long as the fuzzer's
// buffer.
std::string_view Text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

void Quiet() {
  platform::Log::SetQuiet(true);
  // The captured log would grow with every input of a long run.
  platform::Log::ClearCaptured();
}

// A private folder for this process, removed at exit.
const fs::path& Scratch() {
  // Being static, the folder is made on first use and removed when the process exits normally. The
  // process id in its name keeps fuzzers running side by side out of each other's files.
  static const struct Folder {
    fs::path path;
    Folder() {
      const fs::path base =
          fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
      path = base / ("pitlane-fuzz-" + std::to_string(getpid()));
      // Clears what an earlier process with the same id may have left, for instance after a crash,
      // when no destructor runs.
      fs::remove_all(path);
      fs::create_directories(path);
    }
    ~Folder() {
      // Passing an error code keeps the removal from throwing on a file system error, as an
      // exception leaving a destructor would end the program.
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } folder;
  return folder.path;
}

// Truncating matters because the same file is written for input after input: a short one must not
// keep the tail of a longer one before it.
void Write(const fs::path& file, std::string_view bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
}

// A copy of the shipped content's templates and data with a build list of one scene, "Fuzz".
const fs::path& ContentCopy() {
  // The copying is done once per process. Later calls only return the path, and the targets
  // overwrite their own files inside the copy.
  static const fs::path root = [] {
    const fs::path copy = Scratch() / "content";
    const fs::path shipped = PITLANE_SOURCE_DIR "/content";
    for (const char* folder : {"templates", "data"}) {
      fs::create_directories(copy / folder);
      fs::copy(shipped / folder, copy / folder, fs::copy_options::recursive);
    }
    Write(copy / "build.json", R"({"scenes": ["Fuzz"]})");
    return copy;
  }();
  return root;
}

// Settings live in memory, so nothing one input stores can influence the next. The types are
// registered here because loading a scene needs them.
std::unique_ptr<platform::Engine> GameEngine() {
  auto engine = std::make_unique<platform::Engine>();
  app::RegisterGameTypes(engine->types());
  platform::InstallPhysics(*engine);
  engine->SetSettings(platform::SettingsStore::InMemory());
  return engine;
}

// Loads the scene "Fuzz" and, when it loads, runs a few frames of it.
void LoadAndRun(platform::Engine& engine) {
  if (!engine.scenes().SetContentRoot(ContentCopy())) return;
  if (!engine.scenes().LoadNow("Fuzz")) return;
  // A few steps let the loaded components run as well, so faults that show only after loading are
  // reached.
  for (int frame = 0; frame < 3; ++frame) engine.RunFrame(platform::Time::kFixedStep);
}

}  // namespace

int FuzzScene(const std::uint8_t* data, std::size_t size) {
  Quiet();
  Write(ContentCopy() / "scenes" / "Fuzz.json", Text(data, size));
  // The engine is a temporary that dies at the end of this statement, so tearing down whatever was
  // loaded is exercised too.
  LoadAndRun(*GameEngine());
  return 0;
}

int FuzzTemplate(const std::uint8_t* data, std::size_t size) {
  Quiet();
  Write(ContentCopy() / "templates" / "fuzz" / "Input.json", Text(data, size));
  // The scene is fixed and places the template under test twice, so one input is also instantiated
  // a second time, under another name and position.
  Write(ContentCopy() / "scenes" / "Fuzz.json",
        R"({"objects": [{"template": "fuzz/Input", "name": "A"},
                        {"template": "fuzz/Input", "name": "B", "position": [2, 0, 0]}]})");
  LoadAndRun(*GameEngine());
  return 0;
}

int FuzzDataAsset(const std::uint8_t* data, std::size_t size) {
  Quiet();
  Write(ContentCopy() / "data" / "Fuzz.json", Text(data, size));
  const auto engine = GameEngine();
  // The asset itself is not needed. The cast shows that both a result and a refusal are
  // acceptable.
  if (engine->scenes().SetContentRoot(ContentCopy())) (void)engine->scenes().Asset("Fuzz");
  return 0;
}

int FuzzTimeline(const std::uint8_t* data, std::size_t size) {
  Quiet();
  auto script = platform::ScriptedInput::Parse(Text(data, size), "fuzz.json");
  if (!script) return 0;
  platform::Input input;
  // Eight frames cover the script's time from 0 to 7/60 s.
  for (int frame = 0; frame < 8; ++frame) {
    input.BeginFrame();
    (*script)->Poll(input, frame, frame / 60.0);
    // A value differs from itself only when it is NaN, so the comparison traps on an axis that is
    // not a number.
    for (platform::Input::AxisId axis = 0; axis < platform::Input::kAxisCount; ++axis)
      if (!(input.GetAxis(axis) == input.GetAxis(axis))) __builtin_trap();  // NaN
  }
  return 0;
}

int FuzzSettingsFile(const std::uint8_t* data, std::size_t size) {
  Quiet();
  const fs::path folder = Scratch() / "settings";
  // The whole folder goes, not just the database, so that files the store left beside it for an
  // earlier input cannot affect this one.
  fs::remove_all(folder);
  Write(folder / "settings.db", Text(data, size));
  {
    // The inner scope closes this store before the file is opened a second time below.
    const auto store = platform::SettingsStore::Open(folder / "settings.db");
    // Every key is read as each of the three types, whatever was stored, so the conversions
    // between them run as well.
    for (const std::string& key : store->Keys()) {
      (void)store->GetInt(key);
      (void)store->GetFloat(key);
      (void)store->GetString(key);
    }
    (void)store->GetRecord("Harbour_Oval_Ghost");
    // Writing and deleting after the reads checks that a store opened from arbitrary bytes can
    // still be used.
    store->SetInt("Fuzzed", 1);
    store->SetRecord("Ghost", std::vector<std::uint8_t>{1, 2, 3});
    store->DeleteKey("Fuzzed");
  }
  // What the store left behind opens again without a second move aside.
  (void)platform::SettingsStore::Open(folder / "settings.db");
  return 0;
}

int FuzzLeaderboard(const std::uint8_t* data, std::size_t size) {
  Quiet();
  LeaderboardRead read = LeaderboardSystem::ReadLeaderboard(Text(data, size));
  // The sort runs on whatever rows were read, so its ordering has to hold for odd values too.
  LeaderboardSystem::SortRows(read.rows);
  for (const PlayerScoreCompare& row : read.rows) (void)row;
  return 0;
}

int FuzzChampionshipState(const std::uint8_t* data, std::size_t size) {
  Quiet();
  platform::Engine engine;
  app::RegisterGameTypes(engine.types());
  engine.SetSettings(platform::SettingsStore::InMemory());
  // The state is stored before the manager exists, so that the manager finds it when the single
  // frame below runs.
  engine.settings().SetString(championshipM::kStateKey, Text(data, size));
  championshipInventory inventory;
  // Three cups with one track each, of which only the first is unlocked, give the state something
  // to refer to. The lists for scenes, track names and difficulty each hold one entry, so they
  // match in length.
  for (int c = 0; c < 3; ++c) {
    _Championship championship;
    championship.championshipName = "Cup " + std::to_string(c + 1);
    championship.scenesName = {"TuningZone"};
    championship.TracksName = {"Track"};
    championship.AI_Difficulty = {0};
    championship.UnlockChampionship = c == 0;
    inventory.listOfChampionship.push_back(championship);
  }
  platform::Scene& scene = engine.CreateScene("Menu");
  engine.SetActiveScene(&scene);
  auto* manager = scene.CreateObject("championshipManager")->AddComponent<championshipM>();
  manager->champInventory = &inventory;
  engine.RunFrame(platform::Time::kFixedStep);
  return 0;
}

namespace {

void DecodeGhost(std::span<const std::uint8_t> bytes) {
  auto record = GhostRecord::Decode(bytes);
  if (!record) return;
  // Poses are asked for before the start, at it, between two steps, half-way, at the end and past
  // it. For a record of 10 steps that means -1, 0, 0.5, 5, 10 and 11.
  const double steps = record->StepCount();
  for (double step : {-1.0, 0.0, 0.5, steps / 2, steps, steps + 1}) (void)record->PoseAt(step);
  // What decodes encodes back to a record that decodes again.
  if (!GhostRecord::Decode(record->Encode())) __builtin_trap();
}

}  // namespace

int FuzzGhostRecord(const std::uint8_t* data, std::size_t size) {
  Quiet();
  DecodeGhost(std::span<const std::uint8_t>(data, size));
  // Mutations rarely keep the checksum (FNV-1a of the body, its last four bytes) whole: the same
  // bytes signed again reach the reading of the poses.
  if (size >= 4) {
    std::vector<std::uint8_t> resigned(data, data + size);
    // This is the standard 32-bit starting value, and the multiplication wraps modulo 2^32 as the
    // hash requires. With exactly 4 bytes the body is empty, the loop does not run and the
    // starting value itself becomes the checksum.
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size - 4; ++i) hash = (hash ^ resigned[i]) * 16777619u;
    std::memcpy(resigned.data() + size - 4, &hash, 4);
    DecodeGhost(resigned);
  }
  return 0;
}

namespace {

// Decodes a recording and, if that succeeds, restores its frames into an input object one by one,
// as a replay would, until the reader has no more.
void PlayRecording(std::span<const std::uint8_t> bytes) {
  auto recording = RaceRecording::Decode(bytes, "fuzz.rec");
  if (!recording) return;
  FrameReader reader(*recording);
  platform::Input input;
  platform::Input::FrameState state;
  float seconds = 0.0f;
  while (reader.Next(seconds, state)) {
    input.BeginFrame();
    input.RestoreFrameState(state);
  }
}

}  // namespace

int FuzzRaceRecording(const std::uint8_t* data, std::size_t size) {
  Quiet();
  PlayRecording(std::span<const std::uint8_t>(data, size));
  // Mutations rarely keep the check (FNV-1a 64 of everything before it, its last eight bytes)
  // whole: the same bytes sealed again reach the reading of the set-up and the frames.
  if (size >= 8) {
    std::vector<std::uint8_t> sealed(data, data + size);
    std::uint64_t hash = 1469598103934665603ull;
    for (std::size_t i = 0; i < size - 8; ++i) hash = (hash ^ sealed[i]) * 1099511628211ull;
    for (int b = 0; b < 8; ++b) sealed[size - 8 + b] = static_cast<std::uint8_t>(hash >> (8 * b));
    PlayRecording(sealed);
  }
  return 0;
}

int FuzzNetPacket(const std::uint8_t* data, std::size_t size) {
  const net::Decoded decoded = net::Decode(std::span<const std::uint8_t>(data, size));
  if (!decoded.message) return 0;
  // What the decoder takes, the encoder writes back in a form the decoder takes again.
  const std::vector<std::uint8_t> again = net::Encode(*decoded.message);
  // Only the ability to decode again is checked here, not that the two messages are equal.
  if (!net::Decode(again).message) __builtin_trap();
  // Other message kinds give null here and skip the check. For a hello, the cleaned name must fit
  // the byte limit whatever name was sent.
  if (const auto* hello = std::get_if<net::Hello>(&*decoded.message))
    if (net::SanitizeName(hello->name, 0).size() > net::kMaxNameBytes) __builtin_trap();
  return 0;
}

int FuzzFont(const std::uint8_t* data, std::size_t size) {
  Quiet();
  auto font = platform::Font::FromBytes(std::vector<std::uint8_t>(data, data + size), "font");
  if (!font) return 0;
  // Letters of every kind the game draws, and characters past the basic plane, kerned in pairs.
  const std::vector<platform::TextRun> runs = {
      {"Pitlane 0123456789 AV Wa To ?!,.:;-+/%", platform::Color(1.0f)},
      {"\xc3\xa9\xc3\x9f\xe2\x82\xac\xf0\x9f\x8f\x81\n\x7f", platform::Color(1.0f)}};
  (void)platform::LayoutText(**font, runs, 32.0f, platform::ScreenRect{{0, 0}, {400, 100}},
                             platform::TextAlignment{});
  // Looks up the lowest code point, the last one of the basic plane and the highest that Unicode
  // allows, to test the edges of the glyph lookup.
  for (char32_t code : {U'\0', U'\uFFFF', U'\U0010FFFF'}) (void)(*font)->GlyphFor(code);
  return 0;
}

namespace {

// A model's own folder, holding the one file its URIs may rightly name.
const fs::path& ModelFolder() {
  static const fs::path folder = [] {
    const fs::path made = Scratch() / "models";
    fs::create_directories(made);
    std::string buffer(4096, '\0');
    // The cast keeps the low byte, so the values run 0, 7, 14 and so on, and index 37 gives 259 -
    // 256 = 3. Neighbouring bytes differ, unlike in a buffer of zeros.
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<char>(i * 7);
    Write(made / "buffer.bin", buffer);
    return made;
  }();
  return folder;
}

// Decodes the same bytes once with an empty part name and once asking for \"Body\". In each mesh
// that comes back, a section must end within the index list: with 30 indices, a section starting
// at 24 may hold 6 but not 9.
void DecodeModelBothWays(const std::uint8_t* data, std::size_t size, bool binary) {
  const std::span<const std::uint8_t> bytes(data, size);
  for (const char* part : {"", "Body"})
    if (auto mesh = platform::DecodeModel(bytes, binary, ModelFolder(), part, "model"))
      for (const platform::MeshSection& section : mesh->sections)
        if (section.firstIndex + section.indexCount > mesh->indices.size()) __builtin_trap();
}

}  // namespace

int FuzzModelBinary(const std::uint8_t* data, std::size_t size) {
  Quiet();
  DecodeModelBothWays(data, size, true);
  return 0;
}

int FuzzModelText(const std::uint8_t* data, std::size_t size) {
  Quiet();
  DecodeModelBothWays(data, size, false);
  return 0;
}

int FuzzPicture(const std::uint8_t* data, std::size_t size) {
  Quiet();
  // A decoded picture must hold four bytes for each pixel, so 2 x 3 pixels need 24. The width is
  // widened before the multiplication, so the product is worked out in the larger type.
  auto image = platform::DecodeImage(std::span<const std::uint8_t>(data, size), "picture");
  if (image && image->rgba.size() != static_cast<std::size_t>(image->width) * image->height * 4)
    __builtin_trap();
  return 0;
}

}  // namespace pitlane::fuzz
