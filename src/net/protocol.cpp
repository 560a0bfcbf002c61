/*
 * Turns a Message into packet bytes and back. Encode writes the type byte and hands the fields to
 * the matching Write overload; Decode takes that byte off, finds the alternative it stands for and
 * runs the matching Read. Fields carry no tags, so a Write and its Read must name the same fields
 * in the same order and widths. Reader remembers its first error and yields zeros from then on, so
 * the Read functions run straight through without checking each field, and Decode asks once at the
 * end whether the message holds.
 */
#include "net/protocol.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace pitlane::net {

namespace {

// The message's type byte: its index in Message, plus one (0 is never a message).
template <class T, std::size_t I = 0>
constexpr std::uint8_t TypeOf() {
  // Walks the variant until T matches: Hello at index 0 gives 1, Notice at index 11 gives 12.
  // Reordering Message therefore changes the byte format, and a T that is not in it fails to
  // compile.
  if constexpr (std::is_same_v<T, std::variant_alternative_t<I, Message>>)
    return static_cast<std::uint8_t>(I + 1);
  else
    return TypeOf<T, I + 1>();
}

// Appends fields to one growing buffer. Integers are split by shifting, lowest byte first, so the
// result does not depend on the machine's own byte order: U16(0x1234) appends 0x34, then 0x12.
class Writer {
 public:
  void U8(std::uint8_t value) { bytes_.push_back(value); }
  void U16(std::uint16_t value) {
    for (int i = 0; i < 2; ++i) U8(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  void U32(std::uint32_t value) {
    for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  void U64(std::uint64_t value) {
    for (int i = 0; i < 8; ++i) U8(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  void I16(std::int16_t value) { U16(static_cast<std::uint16_t>(value)); }
  void F32(float value) {
    std::uint32_t bits = 0;
    // Copies the bit pattern; a pointer cast here would break the aliasing rules.
    std::memcpy(&bits, &value, sizeof bits);
    U32(bits);
  }
  // Strings longer than `max` are cut: the sender never sends what the receiver refuses.
  void Text8(std::string_view text, std::size_t max) {
    // The length prefix is one byte, so 255 is the ceiling whatever `max` says. Both limits count
    // bytes, not characters.
    text = text.substr(0, std::min<std::size_t>(max, 255));
    U8(static_cast<std::uint8_t>(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
  }
  void Text16(std::string_view text, std::size_t max) {
    text = text.substr(0, std::min<std::size_t>(max, 65535));
    U16(static_cast<std::uint16_t>(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
  }
  // Moves the buffer out, so this is the last call on a writer.
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// A cursor over bytes it does not own, which must outlive it. Once an error is set, Need fails, so
// later reads return zero or empty text and the cursor stays put.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint8_t U8() {
    if (!Need(1)) return 0;
    return bytes_[at_++];
  }
  std::uint16_t U16() {
    std::uint16_t value = 0;
    // Asks for the whole field before taking a byte, so a cut-off field is never half read.
    if (!Need(2)) return 0;
    for (int i = 0; i < 2; ++i) value |= static_cast<std::uint16_t>(bytes_[at_++] << (8 * i));
    return value;
  }
  std::uint32_t U32() {
    std::uint32_t value = 0;
    if (!Need(4)) return 0;
    // Widened before the shift: a plain byte is promoted to int, where a shift by 24 could run
    // into the sign bit.
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(bytes_[at_++]) << (8 * i);
    return value;
  }
  std::uint64_t U64() {
    std::uint64_t value = 0;
    if (!Need(8)) return 0;
    for (int i = 0; i < 8; ++i) value |= static_cast<std::uint64_t>(bytes_[at_++]) << (8 * i);
    return value;
  }
  std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
  float F32() {
    const std::uint32_t bits = U32();
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    // Infinity and NaN are refused here, yet the value is still returned; it is Finish that keeps
    // it from being used.
    if (!std::isfinite(value)) Refuse(DecodeError::OutOfRange);
    return value;
  }
  bool Bool() {
    const std::uint8_t value = U8();
    if (value > 1) Refuse(DecodeError::OutOfRange);
    return value == 1;
  }
  std::string Text8(std::size_t max) { return Text(U8(), max); }
  std::string Text16(std::size_t max) { return Text(U16(), max); }
  // A count of list entries, refused above `max`.
  std::size_t Count(std::size_t max) {
    const std::size_t count = U8();
    if (count > max) Refuse(DecodeError::OutOfRange);
    // Gives 0 after any error, this one or an earlier one, so callers can resize a list straight
    // from the result.
    return error_ == DecodeError::None ? count : 0;
  }

  void Refuse(DecodeError error) {
    // The first error wins, because later ones may only follow from it.
    if (error_ == DecodeError::None) error_ = error;
  }
  DecodeError Finish() {
    // Call this after the last field: leftover bytes count as an error only when the reading
    // itself went well.
    if (error_ == DecodeError::None && at_ != bytes_.size()) error_ = DecodeError::TrailingBytes;
    return error_;
  }
  bool ok() const { return error_ == DecodeError::None; }

 private:
  bool Need(std::size_t count) {
    if (error_ != DecodeError::None) return false;
    // `at_` never passes the end, so the subtraction cannot wrap.
    if (bytes_.size() - at_ < count) {
      error_ = DecodeError::Truncated;
      return false;
    }
    return true;
  }
  std::string Text(std::size_t length, std::size_t max) {
    // Checked before Need, so a length that is both over the limit and past the end is reported as
    // OutOfRange, not Truncated.
    if (length > max) Refuse(DecodeError::OutOfRange);
    if (!Need(length)) return {};
    std::string text(reinterpret_cast<const char*>(bytes_.data() + at_), length);
    at_ += length;
    return text;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  DecodeError error_ = DecodeError::None;
};

// --- Fixed-point fields --------------------------------------------------------------------

constexpr float kPositionScale = 100.0f;  // 1 cm
constexpr float kSpeedScale = 500.0f;     // 2 mm/s

// Rounds to the nearest step of 1/scale. `range * scale` must fit in 16 signed bits: positions
// reach 327 * 100 = 32700 and speeds 65 * 500 = 32500, below 32767. A position of 1.234 becomes
// 123 and is read back as 1.23.
std::int16_t Fixed(float value, float range, float scale) {
  // NaN would pass through clamp unchanged and has no integer value, so it becomes 0 first.
  // Infinities end up at the edge of the range.
  const float clamped = std::clamp(std::isnan(value) ? 0.0f : value, -range, range);
  return static_cast<std::int16_t>(std::lround(clamped * scale));
}

void WriteVec(Writer& out, const platform::Vec3& v, float range, float scale) {
  for (int i = 0; i < 3; ++i) out.I16(Fixed(v[i], range, scale));
}

platform::Vec3 ReadVec(Reader& in, float scale) {
  platform::Vec3 v{0.0f};
  for (int i = 0; i < 3; ++i) v[i] = static_cast<float>(in.I16()) / scale;
  return v;
}

// A unit quaternion in 32 bits: the index of its largest component (2 bits), and the other three
// (10 bits each, in -1/sqrt(2)..1/sqrt(2)) with the sign that makes the largest positive.
constexpr float kQuatEdge = 0.70710678f;

void WriteRotation(Writer& out, platform::Quat q) {
  const float length = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
  // Written as a negation so that a NaN length also lands here. A quaternion without a usable
  // length is sent as no rotation.
  if (!(length > 1e-6f) || !std::isfinite(length))
    q = platform::Quat(1.0f, 0.0f, 0.0f, 0.0f);
  else
    q = platform::Quat(q.w / length, q.x / length, q.y / length, q.z / length);
  const float parts[4] = {q.w, q.x, q.y, q.z};
  int largest = 0;
  for (int i = 1; i < 4; ++i)
    if (std::fabs(parts[i]) > std::fabs(parts[largest])) largest = i;
  // q and -q are the same rotation, so flipping all four signs loses nothing and spares a sign bit
  // for the part left out.
  const float sign = parts[largest] < 0.0f ? -1.0f : 1.0f;
  std::uint32_t packed = static_cast<std::uint32_t>(largest) << 30;
  int shift = 20;
  for (int i = 0; i < 4; ++i) {
    if (i == largest) continue;
    // Two parts of a unit quaternion cannot both exceed 1/sqrt(2), so the three smaller ones fit
    // this range; the clamp takes up rounding. For no rotation each is 0, giving unit 0.5, then
    // 511.5, rounded to 512, and the packed word is 0x20080200.
    const float unit = std::clamp((parts[i] * sign + kQuatEdge) / (2.0f * kQuatEdge), 0.0f, 1.0f);
    packed |= static_cast<std::uint32_t>(std::lround(unit * 1023.0f)) << shift;
    shift -= 10;
  }
  out.U32(packed);
}

platform::Quat ReadRotation(Reader& in) {
  const std::uint32_t packed = in.U32();
  const int largest = static_cast<int>(packed >> 30);
  float parts[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float sum = 0.0f;
  int shift = 20;
  for (int i = 0; i < 4; ++i) {
    if (i == largest) continue;
    const float unit = static_cast<float>((packed >> shift) & 1023u) / 1023.0f;
    // Undoes the mapping in WriteRotation. Zero has no exact code among 0..1023: 512 comes back as
    // about 0.0007.
    parts[i] = unit * 2.0f * kQuatEdge - kQuatEdge;
    sum += parts[i] * parts[i];
    shift -= 10;
  }
  // The squares of all four parts add up to 1, which gives back the missing one. Arbitrary bits
  // can push the sum to 1.5, hence the floor at 0. The length below is then at least about 1, so
  // the division holds.
  parts[largest] = std::sqrt(std::max(0.0f, 1.0f - sum));
  platform::Quat q(parts[0], parts[1], parts[2], parts[3]);
  const float length = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
  return platform::Quat(q.w / length, q.x / length, q.y / length, q.z / length);
}

// --- Per message ---------------------------------------------------------------------------

void WriteSettings(Writer& out, const RaceSettings& s) {
  out.Text8(s.track, 64);
  // These three go out as they are, so the sender has to keep the limits ReadSettings enforces, or
  // the whole message is refused.
  out.U8(s.laps);
  out.U8(s.cars);
  out.U8(s.maxPlayers);
}

RaceSettings ReadSettings(Reader& in) {
  RaceSettings s;
  s.track = in.Text8(64);
  s.laps = in.U8();
  s.cars = in.U8();
  s.maxPlayers = in.U8();
  if (s.cars < 1 || s.cars > kMaxCars || s.maxPlayers < 1 || s.maxPlayers > kMaxPlayers ||
      s.laps > 99)
    in.Refuse(DecodeError::OutOfRange);
  return s;
}

void Write(Writer& out, const Hello& m) {
  out.U16(m.protocol);
  out.Text8(m.game, 64);
  // Up to 64 bytes here, while Lobby and RaceSetup carry names of at most 16.
  out.Text8(m.name, kMaxNameBytes * 4);
  out.U64(m.token);
  out.U8(m.autopilot ? 1 : 0);
  const std::size_t count = std::min(m.content.size(), kMaxContentEntries);
  out.U8(static_cast<std::uint8_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    out.Text8(m.content[i].name, 64);
    out.U64(m.content[i].hash);
  }
}

void Read(Reader& in, Hello& m) {
  m.protocol = in.U16();
  m.game = in.Text8(64);
  // Raw bytes; the server makes a name of them.
  m.name = in.Text8(kMaxNameBytes * 4);
  m.token = in.U64();
  m.autopilot = in.Bool();
  m.content.resize(in.Count(kMaxContentEntries));
  for (ContentDigest& entry : m.content) {
    entry.name = in.Text8(64);
    entry.hash = in.U64();
  }
}

void Write(Writer& out, const Ready& m) {
  out.U8(m.car);
  out.U8(m.ready ? 1 : 0);
}
void Read(Reader& in, Ready& m) {
  m.car = in.U8();
  m.ready = in.Bool();
}

// No fields: the packet is the type byte alone, and Finish refuses anything after it.
void Write(Writer&, const Loaded&) {}
void Read(Reader&, Loaded&) {}

void Write(Writer& out, const Inputs& m) {
  const std::size_t count = std::min(m.controls.size(), kMaxInputsPerPacket);
  out.U32(m.newest);
  out.U8(static_cast<std::uint8_t>(count));
  // Drops the oldest entries, so the last one sent still belongs to step `newest`. With 10
  // controls and newest 50, entries 2 to 9 go out, for steps 43 to 50.
  for (std::size_t i = m.controls.size() - count; i < m.controls.size(); ++i)
    out.U8(m.controls[i] & kAllControls);
}
void Read(Reader& in, Inputs& m) {
  m.newest = in.U32();
  const std::size_t count = in.Count(kMaxInputsPerPacket);
  // The oldest entry belongs to step `newest - (count - 1)`, which must not fall below 0: newest 2
  // allows three inputs (steps 0, 1 and 2) but not four. An empty list is refused too.
  if (count == 0 || count > std::size_t{m.newest} + 1) in.Refuse(DecodeError::OutOfRange);
  m.controls.resize(in.ok() ? count : 0);
  for (std::uint8_t& bits : m.controls) {
    bits = in.U8();
    if (bits & ~kAllControls) in.Refuse(DecodeError::OutOfRange);
  }
}

void Write(Writer& out, const Welcome& m) {
  out.U8(m.slot);
  out.U64(m.token);
  WriteSettings(out, m.settings);
}
void Read(Reader& in, Welcome& m) {
  m.slot = in.U8();
  m.token = in.U64();
  m.settings = ReadSettings(in);
  if (m.slot >= kMaxCars) in.Refuse(DecodeError::OutOfRange);
}

void Write(Writer& out, const Refuse& m) {
  out.Text16(m.reason, 1024);
}
void Read(Reader& in, Refuse& m) {
  m.reason = in.Text16(1024);
}

void Write(Writer& out, const Lobby& m) {
  WriteSettings(out, m.settings);
  const std::size_t count = std::min<std::size_t>(m.seats.size(), kMaxPlayers);
  out.U8(static_cast<std::uint8_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    const LobbySeat& seat = m.seats[i];
    out.U8(seat.slot);
    out.Text8(seat.name, kMaxNameBytes);
    out.U8(seat.car);
    // Bit 1 is ready and bit 2 connected, so values above 3 are refused on reading.
    out.U8(static_cast<std::uint8_t>((seat.ready ? 1 : 0) | (seat.connected ? 2 : 0)));
  }
}
void Read(Reader& in, Lobby& m) {
  m.settings = ReadSettings(in);
  m.seats.resize(in.Count(kMaxPlayers));
  for (LobbySeat& seat : m.seats) {
    seat.slot = in.U8();
    seat.name = in.Text8(kMaxNameBytes);
    seat.car = in.U8();
    const std::uint8_t marks = in.U8();
    seat.ready = (marks & 1) != 0;
    seat.connected = (marks & 2) != 0;
    if (seat.slot >= kMaxCars || marks > 3) in.Refuse(DecodeError::OutOfRange);
  }
}

void Write(Writer& out, const RaceSetup& m) {
  WriteSettings(out, m.settings);
  const std::size_t count = std::min<std::size_t>(m.carChoices.size(), kMaxCars);
  out.U8(static_cast<std::uint8_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    out.U8(m.carChoices[i]);
    // A missing name goes out as an empty one, which keeps car choices and names paired.
    out.Text8(i < m.names.size() ? m.names[i] : std::string(), kMaxNameBytes);
  }
}
void Read(Reader& in, RaceSetup& m) {
  m.settings = ReadSettings(in);
  const std::size_t count = in.Count(kMaxCars);
  // The list must have one entry per car in the settings: 4 cars with 3 choices is refused. The
  // writer takes its count from `carChoices`, so the sender has to keep the two equal.
  if (in.ok() && count != m.settings.cars) in.Refuse(DecodeError::OutOfRange);
  m.carChoices.resize(in.ok() ? count : 0);
  m.names.resize(m.carChoices.size());
  for (std::size_t i = 0; i < m.carChoices.size(); ++i) {
    m.carChoices[i] = in.U8();
    m.names[i] = in.Text8(kMaxNameBytes);
  }
}

void Write(Writer& out, const Countdown& m) {
  out.U8(m.step);
  out.U8(m.steps);
}
void Read(Reader& in, Countdown& m) {
  m.step = in.U8();
  m.steps = in.U8();
  // Steps run from 0 to `steps - 1`; RaceClient starts the race on the last one, step 3 of 4.
  if (m.steps == 0 || m.steps > 16 || m.step >= m.steps) in.Refuse(DecodeError::OutOfRange);
}

void Write(Writer& out, const Snapshot& m) {
  out.U32(m.tick);
  out.U32(m.ackInput);
  // F32 on the reading side refuses values that are not finite, which would cost the whole
  // snapshot.
  out.F32(std::isfinite(m.raceClock) ? m.raceClock : 0.0f);
  out.U8(static_cast<std::uint8_t>(m.phase));
  out.U8(m.own);
  const std::size_t count = std::min<std::size_t>(m.cars.size(), kMaxCars);
  out.U8(static_cast<std::uint8_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    const CarState& car = m.cars[i];
    out.U8(car.flags & kAllCarFlags);
    out.U8(car.place);
    out.U8(car.lap);
    WriteVec(out, car.position, kPositionRange, kPositionScale);
    WriteRotation(out, car.rotation);
    WriteVec(out, car.velocity, kSpeedRange, kSpeedScale);
    // Only the receiver's own car carries this, making it 25 bytes instead of 19. The layout thus
    // depends on `own`, which has to be written before the cars.
    if (i == m.own) WriteVec(out, car.angularVelocity, kSpeedRange, kSpeedScale);
  }
}
void Read(Reader& in, Snapshot& m) {
  m.tick = in.U32();
  m.ackInput = in.U32();
  m.raceClock = in.F32();
  const std::uint8_t phase = in.U8();
  // Relies on Finished being the last phase; a phase added after it needs this limit moved.
  if (phase > static_cast<std::uint8_t>(RacePhase::Finished)) in.Refuse(DecodeError::OutOfRange);
  m.phase = static_cast<RacePhase>(phase);
  m.own = in.U8();
  const std::size_t count = in.Count(kMaxCars);
  // 0xff means no car of one's own, and with at most 8 cars it never equals an index in the loop
  // below.
  if (m.own != 0xff && m.own >= count) in.Refuse(DecodeError::OutOfRange);
  m.cars.resize(in.ok() ? count : 0);
  for (std::size_t i = 0; i < m.cars.size(); ++i) {
    CarState& car = m.cars[i];
    car.flags = in.U8();
    car.place = in.U8();
    car.lap = in.U8();
    // Place 0 passes, and laps go to 100, one above the 99 that ReadSettings allows for a race.
    if ((car.flags & ~kAllCarFlags) || car.place > kMaxCars || car.lap > 100)
      in.Refuse(DecodeError::OutOfRange);
    car.position = ReadVec(in, kPositionScale);
    car.rotation = ReadRotation(in);
    car.velocity = ReadVec(in, kSpeedScale);
    if (i == m.own) car.angularVelocity = ReadVec(in, kSpeedScale);
  }
}

void Write(Writer& out, const Result& m) {
  out.Text16(m.text, kMaxTextBytes);
  out.Text16(m.json, kMaxTextBytes);
}
void Read(Reader& in, Result& m) {
  m.text = in.Text16(kMaxTextBytes);
  m.json = in.Text16(kMaxTextBytes);
}

void Write(Writer& out, const Notice& m) {
  out.Text16(m.text, 512);
}
void Read(Reader& in, Notice& m) {
  m.text = in.Text16(512);
}

template <std::size_t I = 0>
bool ReadByType(std::uint8_t type, Reader& in, std::optional<Message>& out) {
  if constexpr (I == std::variant_size_v<Message>) {
    return false;
  } else {
    // Tries the alternatives in order, the counterpart of TypeOf. Type 0 or one past the last
    // matches none and ends in false.
    if (type != I + 1) return ReadByType<I + 1>(type, in, out);
    std::variant_alternative_t<I, Message> message;
    Read(in, message);
    // Stored even if a field was refused: true only says the type is known, and Decode still has
    // to ask Finish.
    out = std::move(message);
    return true;
  }
}

}  // namespace

std::string_view DecodeErrorName(DecodeError error) {
  switch (error) {
    case DecodeError::None:
      return "none";
    case DecodeError::Empty:
      return "empty";
    case DecodeError::TooLarge:
      return "too large";
    case DecodeError::UnknownType:
      return "unknown type";
    case DecodeError::Truncated:
      return "truncated";
    case DecodeError::TrailingBytes:
      return "trailing bytes";
    case DecodeError::OutOfRange:
      return "out of range";
  }
  // Reached only by a value that is none of the enumerators. Without a default case, compilers can
  // warn when a new error has no name here.
  return "?";
}

std::vector<std::uint8_t> Encode(const Message& message) {
  Writer out;
  std::visit(
      [&out](const auto& m) {
        // `decltype(m)` is a const reference; decay_t strips it to the plain type TypeOf looks
        // for.
        out.U8(TypeOf<std::decay_t<decltype(m)>>());
        Write(out, m);
      },
      message);
  return out.Take();
}

Decoded Decode(std::span<const std::uint8_t> bytes) {
  // Must come first: both `subspan(1)` and `bytes[0]` need at least one byte.
  if (bytes.empty()) return {std::nullopt, DecodeError::Empty};
  if (bytes.size() > kMaxPacketBytes) return {std::nullopt, DecodeError::TooLarge};
  Reader in(bytes.subspan(1));
  std::optional<Message> message;
  if (!ReadByType(bytes[0], in, message)) return {std::nullopt, DecodeError::UnknownType};
  // Up to here the message may hold zeros in place of refused fields. The caller gets either a
  // whole message with None, or no message and the reason.
  if (const DecodeError error = in.Finish(); error != DecodeError::None)
    return {std::nullopt, error};
  return {std::move(message), DecodeError::None};
}

}  // namespace pitlane::net
