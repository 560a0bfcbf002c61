/*
 * Turns race recordings into bytes and back, and decides whether one fits the present game and
 * content. Frames are stored as differences: the writer appends a flag byte and whatever changed,
 * and the reader applies that to the state it carries along, so frames can only be read in order
 * from the first. Encoding puts the set-up, the frames and the state checks between a marked
 * header and a closing hash; decoding tests header and hash before it believes any field. The
 * writing and reading halves must agree on order and widths throughout.
 */
#include "race/race_recording.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>

#include "platform/content_file.h"
#include "platform/output_file.h"
#include "platform/settings.h"

namespace pitlane {

namespace {

using platform::Input;

// Far beyond any race, so a damaged length cannot ask for the memory of the machine.
constexpr std::size_t kMaxText = 4096;
constexpr std::size_t kMaxSettings = 1024;
constexpr std::size_t kMaxFrames = 50'000'000;
// The writer cuts the list of pads at this count and the reader refuses a longer one.
constexpr std::size_t kMaxPads = 16;
// The event count is written as one byte, and 255 is the most it holds.
constexpr std::size_t kMaxPointerEvents = 255;

// What a frame's first byte says follows.
enum FrameFlag : std::uint8_t {
  // The sections follow the flag byte in the order of these bits, seconds first and the pointer
  // last; a byte of 3 means a frame time followed by keys.
  kSeconds = 1 << 0,
  kKeys = 1 << 1,
  kAxes = 1 << 2,
  kPeaks = 1 << 3,
  kPads = 1 << 4,
  kPointerEvents = 1 << 5,
  kPointer = 1 << 6,
  // Puts the whole state back to its default; AddIdle writes nothing after it but a changed frame
  // time.
  kIdle = 1 << 7,
};

// Each byte is mixed in before a multiplication, so order matters as well as content. Encode and
// Decode share this function, and a change to it would make recordings already saved fail their
// check.
std::uint64_t Fnv(std::span<const std::uint8_t> bytes) {
  std::uint64_t hash = 1469598103934665603ull;
  for (std::uint8_t byte : bytes) {
    hash ^= byte;
    hash *= 1099511628211ull;
  }
  return hash;
}

// Little-endian writing.
class Writer {
 public:
  explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}
  template <class T>
  void Put(T value) {
    if constexpr (std::is_same_v<T, float>) {
      // Floats travel as their bit pattern, so a value reads back exactly.
      Put(std::bit_cast<std::uint32_t>(value));
    } else if constexpr (std::is_same_v<T, double>) {
      Put(std::bit_cast<std::uint64_t>(value));
    } else {
      using U = std::make_unsigned_t<T>;
      // Made unsigned first so that the shifts work on plain bits: the 32-bit value -2 is written
      // as FE FF FF FF.
      const auto bits = static_cast<U>(value);
      for (std::size_t i = 0; i < sizeof(T); ++i)
        out_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
  }
  void Text(std::string_view text) {
    // The length is clipped like the text itself, so an overlong text is shortened without
    // upsetting the fields that follow.
    Put(static_cast<std::uint16_t>(std::min(text.size(), kMaxText)));
    out_.insert(out_.end(), text.begin(), text.begin() + std::min(text.size(), kMaxText));
  }
  void Bytes(std::span<const std::uint8_t> bytes) {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
  }

 private:
  std::vector<std::uint8_t>& out_;
};

// Little-endian reading that never runs past its bytes: a read past the end sets `failed`.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  template <class T>
  T Get() {
    if constexpr (std::is_same_v<T, float>) {
      return std::bit_cast<float>(Get<std::uint32_t>());
    } else if constexpr (std::is_same_v<T, double>) {
      return std::bit_cast<double>(Get<std::uint64_t>());
    } else {
      using U = std::make_unsigned_t<T>;
      // The position never passes the end, so this subtraction cannot wrap around.
      if (bytes_.size() - at_ < sizeof(T)) {
        failed = true;
        // Moving to the end makes the numbers read after this fail as well and come back as zero,
        // so a caller can read several fields and test `failed` once.
        at_ = bytes_.size();
        return T{};
      }
      U bits = 0;
      for (std::size_t i = 0; i < sizeof(T); ++i)
        bits |= static_cast<U>(bytes_[at_ + i]) << (8 * i);
      at_ += sizeof(T);
      return static_cast<T>(bits);
    }
  }
  std::string Text() {
    const std::size_t size = Get<std::uint16_t>();
    if (size > kMaxText || bytes_.size() - at_ < size) {
      failed = true;
      at_ = bytes_.size();
      return {};
    }
    std::string text(reinterpret_cast<const char*>(bytes_.data() + at_), size);
    at_ += size;
    return text;
  }
  // Returns a view into the source bytes, which must outlive it; nothing is copied.
  std::span<const std::uint8_t> Bytes(std::size_t size) {
    if (bytes_.size() - at_ < size) {
      failed = true;
      at_ = bytes_.size();
      return {};
    }
    const auto part = bytes_.subspan(at_, size);
    at_ += size;
    return part;
  }
  std::size_t at() const { return at_; }
  // Also true after a failed read, so it proves a whole read only together with `failed`.
  bool done() const { return at_ == bytes_.size(); }
  bool failed = false;

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// Packs a key into three bits: a key just pressed and still down gives 3, one let go gives 4, and
// one tapped within a single frame gives 6.
int KeyBits(const Input::FrameState& state, int code) {
  return (state.held[code] ? 1 : 0) | (state.wentDown[code] ? 2 : 0) | (state.wentUp[code] ? 4 : 0);
}

// Decodes one frame into `state` (the state of the frame before, changed in place). False on a
// frame that is not well formed.
bool ReadFrame(Reader& in, float& seconds, Input::FrameState& state) {
  const auto flags = in.Get<std::uint8_t>();
  if (in.failed) return false;
  // Flags only last a frame; the pointer events too.
  state.wentDown.reset();
  state.wentUp.reset();
  state.pointerEvents.clear();
  state.mouseMotion = {0.0f, 0.0f};
  // Must come before the sections below, which change the state, and matches the fresh state
  // AddIdle leaves in previous_.
  if (flags & kIdle) state = Input::FrameState{};
  if (flags & kSeconds) {
    seconds = in.Get<float>();
    // Written as a negation so that a NaN, which fails both comparisons, is refused too.
    if (!(seconds > 0.0f && seconds <= 1.0f)) return false;
  }
  if (flags & kKeys) {
    const int count = in.Get<std::uint16_t>();
    for (int i = 0; i < count && !in.failed; ++i) {
      const int code = in.Get<std::uint16_t>();
      const int bits = in.Get<std::uint8_t>();
      // Checked before the code is used as an index. The writer starts at code 1, so 0 is refused.
      if (code <= 0 || code >= platform::kKeyCodeCount || bits > 7) return false;
      state.held[code] = (bits & 1) != 0;
      state.wentDown[code] = (bits & 2) != 0;
      state.wentUp[code] = (bits & 4) != 0;
    }
  }
  for (const FrameFlag which : {kAxes, kPeaks}) {
    if (!(flags & which)) continue;
    auto& values = which == kAxes ? state.setValues : state.peaks;
    const int count = in.Get<std::uint8_t>();
    for (int i = 0; i < count && !in.failed; ++i) {
      const int axis = in.Get<std::uint8_t>();
      const float value = in.Get<float>();
      // The axis is a raw byte that indexes the array below, so it is checked first.
      if (axis >= Input::kAxisCount || !std::isfinite(value) || std::fabs(value) > 1.0f)
        return false;
      values[static_cast<std::size_t>(axis)] = value;
    }
  }
  if (flags & kPads) {
    const std::size_t count = in.Get<std::uint8_t>();
    if (count > kMaxPads) return false;
    state.gamepads.clear();
    for (std::size_t i = 0; i < count && !in.failed; ++i) state.gamepads.push_back(in.Text());
  }
  if (flags & kPointerEvents) {
    const std::size_t count = in.Get<std::uint8_t>();
    for (std::size_t i = 0; i < count && !in.failed; ++i) {
      Input::PointerEvent event;
      const int kind = in.Get<std::uint8_t>();
      event.pointerId = in.Get<std::uint8_t>();
      event.position.x = in.Get<float>();
      event.position.y = in.Get<float>();
      if (kind > 2 || event.pointerId > Input::kMaxPointerId || !std::isfinite(event.position.x) ||
          !std::isfinite(event.position.y))
        return false;
      event.kind = static_cast<Input::PointerEvent::Kind>(kind);
      state.pointerEvents.push_back(event);
    }
  }
  if (flags & kPointer) {
    // The order must match the one Add writes. Motion was zeroed above, so it lasts a single frame
    // unless this section comes again.
    for (platform::Vec2* point :
         {&state.pointerPosition, &state.lastMousePosition, &state.mouseMotion}) {
      point->x = in.Get<float>();
      point->y = in.Get<float>();
      if (!std::isfinite(point->x) || !std::isfinite(point->y)) return false;
    }
    state.mousePositionKnown = in.Get<std::uint8_t>() != 0;
  }
  // Catches a section cut short, since the loops above stop on a failed read without returning. On
  // false the state may already be partly changed.
  return !in.failed;
}

}  // namespace

// --- Frames ---------------------------------------------------------------------------------

void FrameWriter::Add(float seconds, const Input::FrameState& state) {
  std::vector<std::uint8_t>& out = recording_->frames;
  // An index rather than a pointer, because the appends below may move the vector's memory. The
  // zero byte holds the place until the flags are known.
  const std::size_t flagsAt = out.size();
  out.push_back(0);
  Writer put(out);
  std::uint8_t flags = 0;
  if (seconds != previousSeconds_) {
    flags |= kSeconds;
    put.Put(seconds);
  }
  // A key is written when it is not simply as held as before with no flag this frame.
  int keys = 0;
  // Counted first because the count precedes the entries. A press gives bits 3 against 0 and is
  // written; holding gives 1 against 1 and is not; the release gives 4 against 1 and is written;
  // the frame after it gives 0 against 0 and costs nothing.
  for (int code = 1; code < platform::kKeyCodeCount; ++code)
    if (KeyBits(state, code) != (previous_.held[code] ? 1 : 0)) ++keys;
  if (keys > 0) {
    flags |= kKeys;
    put.Put(static_cast<std::uint16_t>(keys));
    for (int code = 1; code < platform::kKeyCodeCount; ++code) {
      const int bits = KeyBits(state, code);
      if (bits == (previous_.held[code] ? 1 : 0)) continue;
      put.Put(static_cast<std::uint16_t>(code));
      put.Put(static_cast<std::uint8_t>(bits));
    }
  }
  for (const FrameFlag which : {kAxes, kPeaks}) {
    const auto& now = which == kAxes ? state.setValues : state.peaks;
    const auto& before = which == kAxes ? previous_.setValues : previous_.peaks;
    // Compared by bits, so -0.0 after 0.0 is a change and a repeated NaN is not.
    int changed = 0;
    for (int axis = 0; axis < Input::kAxisCount; ++axis)
      if (std::bit_cast<std::uint32_t>(now[axis]) != std::bit_cast<std::uint32_t>(before[axis]))
        ++changed;
    if (changed == 0) continue;
    flags |= which;
    put.Put(static_cast<std::uint8_t>(changed));
    for (int axis = 0; axis < Input::kAxisCount; ++axis) {
      if (std::bit_cast<std::uint32_t>(now[axis]) == std::bit_cast<std::uint32_t>(before[axis]))
        continue;
      put.Put(static_cast<std::uint8_t>(axis));
      put.Put(now[axis]);
    }
  }
  // A change in the pads writes the list anew instead of a difference, since the reader clears its
  // own before filling it.
  if (state.gamepads != previous_.gamepads) {
    flags |= kPads;
    const std::size_t pads = std::min(state.gamepads.size(), kMaxPads);
    put.Put(static_cast<std::uint8_t>(pads));
    for (std::size_t i = 0; i < pads; ++i) put.Text(state.gamepads[i]);
  }
  // Events last one frame, so they are written whenever there are some, without comparison.
  if (!state.pointerEvents.empty()) {
    flags |= kPointerEvents;
    const std::size_t events = std::min(state.pointerEvents.size(), kMaxPointerEvents);
    put.Put(static_cast<std::uint8_t>(events));
    for (std::size_t i = 0; i < events; ++i) {
      const Input::PointerEvent& event = state.pointerEvents[i];
      put.Put(static_cast<std::uint8_t>(event.kind));
      put.Put(static_cast<std::uint8_t>(event.pointerId));
      put.Put(event.position.x);
      put.Put(event.position.y);
    }
  }
  // Motion is compared with zero rather than with the frame before, because the reader clears it
  // at each frame: the same motion twice must be written twice.
  if (state.pointerPosition != previous_.pointerPosition ||
      state.lastMousePosition != previous_.lastMousePosition ||
      state.mouseMotion != platform::Vec2(0.0f) ||
      state.mousePositionKnown != previous_.mousePositionKnown) {
    flags |= kPointer;
    for (const platform::Vec2& point :
         {state.pointerPosition, state.lastMousePosition, state.mouseMotion}) {
      put.Put(point.x);
      put.Put(point.y);
    }
    put.Put(static_cast<std::uint8_t>(state.mousePositionKnown ? 1 : 0));
  }
  out[flagsAt] = flags;
  // previous_ must follow the state the reader will hold after this frame, or the next differences
  // would be applied to another base.
  previous_ = state;
  previous_.pointerEvents.clear();
  previousSeconds_ = seconds;
  ++recording_->frameTotal;
}

// An idle frame takes one byte, 128, or five when the frame time changed: 129 and the float.
// previous_ goes back to the default, so a key still held in a later Add is written anew.
void FrameWriter::AddIdle(float seconds) {
  std::vector<std::uint8_t>& out = recording_->frames;
  std::uint8_t flags = kIdle;
  if (seconds != previousSeconds_) flags |= kSeconds;
  out.push_back(flags);
  if (flags & kSeconds) Writer(out).Put(seconds);
  previous_ = Input::FrameState{};
  previousSeconds_ = seconds;
  ++recording_->frameTotal;
}

// Each frame builds on the one before, so seconds_ and state_ are carried from call to call, and
// the caller gets copies it may change without disturbing them.
bool FrameReader::Next(float& seconds, Input::FrameState& state) {
  if (read_ >= recording_->frameTotal) return false;
  Reader in(std::span<const std::uint8_t>(recording_->frames).subspan(at_));
  if (!ReadFrame(in, seconds_, state_)) {
    // Ends the reading for good: later calls return false at the first test.
    read_ = recording_->frameTotal;
    return false;
  }
  // The reader started at at_, so its own position is the length of this frame.
  at_ += in.at();
  ++read_;
  seconds = seconds_;
  state = state_;
  return true;
}

// --- The file -------------------------------------------------------------------------------

std::vector<std::uint8_t> RaceRecording::Encode() const {
  // The order and widths of the fields are the format: Decode reads them one for one.
  std::vector<std::uint8_t> out(kMagic.begin(), kMagic.end());
  Writer put(out);
  put.Put(kFormat);
  put.Text(game);
  put.Put(content);
  put.Text(track);
  put.Text(mode);
  put.Put(static_cast<std::int32_t>(players));
  put.Put(static_cast<std::int32_t>(difficulty));
  put.Put(static_cast<std::int32_t>(cars));
  put.Put(static_cast<std::int32_t>(laps));
  // Autopilot alone gives 1, autopilot with the hand-back 3.
  put.Put(static_cast<std::uint8_t>((autopilot ? 1 : 0) | (handBack ? 2 : 0)));
  put.Put(seed);
  put.Put(timeLimit);
  put.Put(canvasWidth);
  put.Put(canvasHeight);
  const std::size_t settingCount = std::min(settings.size(), kMaxSettings);
  put.Put(static_cast<std::uint16_t>(settingCount));
  for (std::size_t i = 0; i < settingCount; ++i) {
    const RecordedSetting& setting = settings[i];
    put.Text(setting.key);
    put.Put(static_cast<std::uint8_t>(setting.type));
    switch (setting.type) {
      case RecordedSetting::Type::Int:
        put.Put(static_cast<std::int32_t>(setting.intValue));
        break;
      case RecordedSetting::Type::Float:
        put.Put(setting.floatValue);
        break;
      case RecordedSetting::Type::Text:
        put.Text(setting.textValue);
        break;
    }
  }
  for (std::uint64_t word : random) put.Put(word);
  put.Put(time);
  put.Put(fixedTime);
  put.Put(static_cast<std::int64_t>(frameCount));
  put.Put(frameTotal);
  put.Put(static_cast<std::uint32_t>(frames.size()));
  put.Bytes(frames);
  put.Put(static_cast<std::uint32_t>(checks.size()));
  for (const Check& check : checks) {
    put.Put(check.frame);
    put.Put(check.state);
  }
  // The hash covers all the bytes so far, the magic included, and is taken before its own eight
  // are added.
  put.Put(Fnv(out));
  return out;
}

platform::Result<RaceRecording> RaceRecording::Decode(std::span<const std::uint8_t> bytes,
                                                      const std::string& shownName) {
  auto refuse = [&](const std::string& why) { return platform::Error{shownName + ": " + why}; };
  // The size is tested first, so memcmp does not read past a short input.
  if (bytes.size() < kMagic.size() || std::memcmp(bytes.data(), kMagic.data(), kMagic.size()) != 0)
    return refuse("not a race recording of this game");
  Reader in(bytes.subspan(kMagic.size()));
  const auto format = in.Get<std::uint32_t>();
  if (in.failed) return refuse("damaged (it ends in its header)");
  // Tested before the hash, so that a recording of another format is told apart from a damaged
  // one.
  if (format != kFormat)
    return refuse("a recording of format " + std::to_string(format) + "; this game reads format " +
                  std::to_string(kFormat) + " (it was made by another version of the game)");
  // Any changed byte shows in the hash of everything before it.
  if (bytes.size() < kMagic.size() + 4 + 8) return refuse("damaged (cut short)");
  // The hash is the last eight bytes; the size test above keeps the subtraction from wrapping.
  Reader tail(bytes.subspan(bytes.size() - 8));
  if (tail.Get<std::uint64_t>() != Fnv(bytes.subspan(0, bytes.size() - 8)))
    return refuse("damaged (its contents do not match its check)");
  // Leaves out the magic, the format and the hash, so the fields below must use up exactly what
  // remains.
  Reader body(bytes.subspan(kMagic.size() + 4, bytes.size() - kMagic.size() - 4 - 8));

  RaceRecording r;
  r.game = body.Text();
  r.content = body.Get<std::uint64_t>();
  r.track = body.Text();
  r.mode = body.Text();
  r.players = body.Get<std::int32_t>();
  r.difficulty = body.Get<std::int32_t>();
  r.cars = body.Get<std::int32_t>();
  r.laps = body.Get<std::int32_t>();
  const int driving = body.Get<std::uint8_t>();
  if (driving > 3) return refuse("damaged (a set-up no race has)");
  r.autopilot = (driving & 1) != 0;
  r.handBack = (driving & 2) != 0;
  r.seed = body.Get<std::uint64_t>();
  r.timeLimit = body.Get<double>();
  r.canvasWidth = body.Get<float>();
  r.canvasHeight = body.Get<float>();
  const std::size_t settingCount = body.Get<std::uint16_t>();
  if (settingCount > kMaxSettings) return refuse("damaged (too many settings)");
  for (std::size_t i = 0; i < settingCount && !body.failed; ++i) {
    RecordedSetting setting;
    setting.key = body.Text();
    const int type = body.Get<std::uint8_t>();
    if (type > 2) return refuse("damaged (a setting of no known type)");
    setting.type = static_cast<RecordedSetting::Type>(type);
    if (setting.type == RecordedSetting::Type::Int) setting.intValue = body.Get<std::int32_t>();
    if (setting.type == RecordedSetting::Type::Float) setting.floatValue = body.Get<float>();
    if (setting.type == RecordedSetting::Type::Text) setting.textValue = body.Text();
    r.settings.push_back(std::move(setting));
  }
  for (std::uint64_t& word : r.random) word = body.Get<std::uint64_t>();
  r.time = body.Get<double>();
  r.fixedTime = body.Get<double>();
  r.frameCount = body.Get<std::int64_t>();
  r.frameTotal = body.Get<std::uint32_t>();
  const std::size_t frameBytes = body.Get<std::uint32_t>();
  // The length is compared with what is left, so a huge one fails here before any memory is taken
  // for it.
  const auto frames = body.Bytes(frameBytes);
  r.frames.assign(frames.begin(), frames.end());
  const std::size_t checkCount = body.Get<std::uint32_t>();
  if (body.failed) return refuse("damaged (cut short)");
  if (r.frameTotal > kMaxFrames || checkCount > r.frameTotal + 1)
    return refuse("damaged (more frames than any race has)");
  // Stops at the first short read, so the list cannot grow past what the bytes hold.
  for (std::size_t i = 0; i < checkCount && !body.failed; ++i) {
    Check check;
    check.frame = body.Get<std::uint32_t>();
    check.state = body.Get<std::uint64_t>();
    r.checks.push_back(check);
  }
  // Turns away both too few bytes and bytes left over.
  if (body.failed || !body.done()) return refuse("damaged (its parts do not add up)");
  // The track names a scene: a name, never a path.
  if (!platform::IsSafeContentName(r.track) || r.track.find('/') != std::string::npos)
    return refuse("damaged (its track is no track name)");
  // The finite tests are needed beside the comparisons: a NaN is not below 0.0 and would pass
  // them.
  if (r.track.empty() || r.mode.empty() || r.players < 1 || r.players > 2 || r.cars < 1 ||
      r.cars > 64 || r.laps < 0 || r.laps > 999 || !std::isfinite(r.time) ||
      !std::isfinite(r.fixedTime) || r.time < 0.0 || r.fixedTime < 0.0 || r.frameCount < 0 ||
      !std::isfinite(r.canvasWidth) || !std::isfinite(r.canvasHeight) ||
      !std::isfinite(r.timeLimit) || r.timeLimit < 0.0)
    return refuse("damaged (a set-up no race has)");
  // Every frame must read back whole, and the frames must end where the count says.
  FrameReader reader(r);
  float seconds = 0.0f;
  platform::Input::FrameState state;
  while (reader.Next(seconds, state)) {
  }
  if (reader.framesRead() != r.frameTotal || (reader.lastSeconds() == 0.0f && r.frameTotal > 0))
    return refuse("damaged (a frame that does not read back)");
  return r;
}

platform::Result<RaceRecording> RaceRecording::Load(const std::filesystem::path& file) {
  const std::string shown = file.filename().string();
  auto text = platform::ReadContentFile(file, shown);
  if (!text) return text.error();
  // A view of the text, which lives until Decode has copied what it keeps.
  const auto* data = reinterpret_cast<const std::uint8_t*>(text->data());
  return Decode(std::span<const std::uint8_t>(data, text->size()), shown);
}

platform::Status RaceRecording::Save(const std::filesystem::path& file) const {
  return platform::WriteWholeFile(file, Encode(), "recording");
}

// Overwrites the recorded keys, each with its recorded type; this touches no other key in the
// store.
void RaceRecording::ApplySettings(platform::SettingsStore& store) const {
  for (const RecordedSetting& setting : settings) {
    switch (setting.type) {
      case RecordedSetting::Type::Int:
        store.SetInt(setting.key, setting.intValue);
        break;
      case RecordedSetting::Type::Float:
        store.SetFloat(setting.key, setting.floatValue);
        break;
      case RecordedSetting::Type::Text:
        store.SetString(setting.key, setting.textValue);
        break;
    }
  }
}

// --- What it is played against ----------------------------------------------------------------

std::string RecordingGameVersion() {
  // RecordingRefusal compares this text whole, so changing it turns away recordings made before.
  return "Pitlane 0.9";
}

std::uint64_t RaceContentFingerprint(const std::filesystem::path& contentRoot,
                                     std::string_view track) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files{contentRoot / "scenes" / (std::string(track) + ".json")};
  std::error_code error;
  // A folder that cannot be opened adds no files, and the loop simply moves on.
  for (const char* folder : {"templates", "data"}) {
    for (auto it = fs::recursive_directory_iterator(contentRoot / folder, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error))
      if (it->is_regular_file(error) && it->path().extension() == ".json")
        files.push_back(it->path());
  }
  // Directory order is unspecified, so the files are sorted to give the same hash each time; the
  // scene file stays first.
  std::sort(files.begin() + 1, files.end());
  std::uint64_t hash = 1469598103934665603ull;
  for (const fs::path& file : files) {
    // The relative name with forward slashes is hashed too, so a renamed file counts as a change
    // while another install folder does not.
    const std::string name = fs::relative(file, contentRoot, error).generic_string();
    for (char c : name) hash = (hash ^ static_cast<std::uint8_t>(c)) * 1099511628211ull;
    std::ifstream in(file, std::ios::binary);
    char buffer[4096];
    // The last read of a file can come up short and fail, yet gcount still tells what it got:
    // 10000 bytes arrive as 4096, 4096 and 1808.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
      for (std::streamsize i = 0; i < in.gcount(); ++i)
        hash = (hash ^ static_cast<std::uint8_t>(buffer[i])) * 1099511628211ull;
      if (!in) break;
    }
  }
  return hash;
}

// An empty result means there is no refusal. The fingerprint reads all the content it covers, so
// it comes last, and a missing track is reported by name before it.
std::string RecordingRefusal(const RaceRecording& recording,
                             const std::filesystem::path& contentRoot) {
  if (recording.game != RecordingGameVersion())
    return "it was recorded by " +
           (recording.game.empty() ? std::string("another game") : recording.game) + ", this is " +
           RecordingGameVersion();
  if (!std::filesystem::exists(contentRoot / "scenes" / (recording.track + ".json")))
    return "its track \"" + recording.track + "\" is not in this game";
  if (recording.content != RaceContentFingerprint(contentRoot, recording.track))
    return "the track \"" + recording.track + "\" or the cars have changed since it was recorded";
  return {};
}

}  // namespace pitlane
