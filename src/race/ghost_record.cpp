/*
 * Turns a recorded run into bytes and back, works out poses between its recorded keys, and
 * computes the version hashes that tell whether a car or track has changed. Encode writes a
 * header, the car name, the poses and a trailing checksum through Writer; Decode checks size, mark
 * and checksum before it reads the same layout back through Reader. The two must change together,
 * along with the format number. The version functions feed a template tree or the track's data
 * into one running 64-bit hash, so the order in which values are fed is part of the result.
 */
#include "race/ghost_record.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/core/component.h"
#include "platform/scene/fields.h"

namespace pitlane {

namespace {

constexpr std::uint8_t kMagic[4] = {'P', 'L', 'G', 'H'};
// Bumped whenever the layout below changes; older records are then ignored, not misread.
constexpr std::uint16_t kFormat = 1;
// In order: mark, format, steps per key, car version, track version, time, pose count, name
// length. That makes 34 bytes, so with the checksum the shortest input Decode looks into is 38
// bytes.
constexpr std::size_t kHeaderBytes = 4 + 2 + 2 + 8 + 8 + 4 + 4 + 2;
constexpr std::size_t kPoseBytes = 3 * 4 + 4 * 2;
constexpr std::size_t kChecksumBytes = 4;
constexpr int kMaxStepsPerKey = 50;

class Writer {
 public:
  void U16(std::uint16_t v) { Bytes(&v, 2); }
  void U32(std::uint32_t v) { Bytes(&v, 4); }
  void U64(std::uint64_t v) { Bytes(&v, 8); }
  void I16(std::int16_t v) { Bytes(&v, 2); }
  // Stores the float's exact bits, so positions come back unchanged; rotations are rounded by
  // ToFraction.
  void F32(float v) { U32(std::bit_cast<std::uint32_t>(v)); }
  void Raw(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
  }
  std::vector<std::uint8_t> out;

 private:
  // Little-endian whatever the machine, so a store moves between machines intact.
  void Bytes(const void* value, std::size_t size) {
    // Sized for the widest value written, the 8 bytes of U64; a wider type needs a larger buffer.
    std::uint8_t buffer[8];
    std::memcpy(buffer, value, size);
    if constexpr (std::endian::native == std::endian::big) std::reverse(buffer, buffer + size);
    Raw(buffer, size);
  }
};

// Reads values in sequence and does no bounds checks of its own. Decode must have proved that the
// bytes are there before each read.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  template <class T>
  T Read() {
    std::uint8_t buffer[sizeof(T)];
    // Copied rather than read through a cast pointer, because values need not be aligned: after a
    // car name of odd length, the poses start at an odd offset.
    std::memcpy(buffer, bytes_.data() + at_, sizeof(T));
    if constexpr (std::endian::native == std::endian::big) std::reverse(buffer, buffer + sizeof(T));
    at_ += sizeof(T);
    T value;
    std::memcpy(&value, buffer, sizeof(T));
    return value;
  }
  float F32() { return std::bit_cast<float>(Read<std::uint32_t>()); }
  std::string Text(std::size_t size) {
    std::string text(reinterpret_cast<const char*>(bytes_.data() + at_), size);
    at_ += size;
    return text;
  }
  std::size_t at() const { return at_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// 32-bit FNV-1a. Each byte is mixed into the hash before the multiply, so swapped bytes count as
// well as altered ones.
std::uint32_t Checksum(std::span<const std::uint8_t> bytes) {
  std::uint32_t hash = 2166136261u;
  for (std::uint8_t byte : bytes) hash = (hash ^ byte) * 16777619u;
  return hash;
}

// Maps -1..1 to -32767..32767, rounding to nearest: 0.5 gives 16383.5, stored as 16384, which
// Decode reads back as about 0.50002. The clamp keeps a component slightly over 1 from overflowing
// 16 bits.
std::int16_t ToFraction(float value) {
  return static_cast<std::int16_t>(std::lround(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
}

// FNV-1a, 64 bits, over typed values.
class Hasher {
 public:
  void Bytes(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  }
  // The length goes in first so that neighbouring texts cannot run together: "ab" then "c" hashes
  // differently from "a" then "bc".
  void Text(std::string_view text) {
    Size(text.size());
    Bytes(text.data(), text.size());
  }
  void Size(std::size_t size) {
    const auto value = static_cast<std::uint64_t>(size);
    Bytes(&value, sizeof value);
  }
  void Float(float value) {
    // -0 and 0 are the same tuning.
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value == 0.0f ? 0.0f : value);
    Bytes(&bits, sizeof bits);
  }
  // Bools, enums and ints are all widened to 64 bits here, so their size in memory does not affect
  // the hash.
  void Int(std::int64_t value) { Bytes(&value, sizeof value); }
  void Vec(const platform::Vec3& v) {
    Float(v.x);
    Float(v.y);
    Float(v.z);
  }
  std::uint64_t hash = 14695981039346656037ull;
};

// Hashes authored field values; references count by what they point at (type and name), never
// by address, so the version is the same in every process.
class FieldHasher final : public platform::FieldVisitor {
 public:
  explicit FieldHasher(Hasher& hasher) : h_(hasher) {}

  // The field's name is hashed with its value, so renaming or reordering fields changes the
  // version even when the values stay the same. The visit picks the Value overload for the type
  // the field holds.
  void Visit(std::string_view name, platform::FieldRef field) override {
    h_.Text(name);
    std::visit([this](auto&& value) { Value(value); }, field);
  }

 private:
  void Value(bool* v) { h_.Int(*v ? 1 : 0); }
  void Value(int* v) { h_.Int(*v); }
  void Value(float* v) { h_.Float(*v); }
  void Value(std::string* v) { h_.Text(*v); }
  void Value(platform::Vec2* v) {
    h_.Float(v->x);
    h_.Float(v->y);
  }
  void Value(platform::Vec3* v) { h_.Vec(*v); }
  void Value(platform::Vec4* v) {
    for (int i = 0; i < 4; ++i) h_.Float((*v)[i]);
  }
  void Value(platform::Quat* v) {
    for (int i = 0; i < 4; ++i) h_.Float((*v)[i]);
  }
  void Value(platform::KeyCode* v) { h_.Int(static_cast<std::int64_t>(*v)); }
  void Value(platform::LayerMask* v) { h_.Int(v->bits); }
  void Value(platform::ResponseCurve* v) {
    h_.Size(v->Keys().size());
    for (const platform::CurveKey& key : v->Keys()) {
      h_.Float(key.time);
      h_.Float(key.value);
      h_.Float(key.inTangent);
      h_.Float(key.outTangent);
    }
  }
  // The count comes first, so items cannot be confused with the field that follows. Element types
  // not named below fall through to Vec, so a new one must convert to Vec3 or get its own branch.
  template <class T>
  void Value(std::vector<T>* list) {
    h_.Size(list->size());
    for (const T& item : *list) {
      if constexpr (std::is_same_v<T, bool>)
        h_.Int(item ? 1 : 0);
      else if constexpr (std::is_same_v<T, int>)
        h_.Int(item);
      else if constexpr (std::is_same_v<T, float>)
        h_.Float(item);
      else if constexpr (std::is_same_v<T, std::string>)
        h_.Text(item);
      else
        h_.Vec(item);
    }
  }
  // Does not descend into the target, so references that form a cycle cannot loop. A change inside
  // the target counts only if the target is itself part of the hashed tree; a null reference
  // counts as an empty text.
  void Target(const platform::Object* target) {
    if (target == nullptr) {
      h_.Text("");
      return;
    }
    h_.Text(target->TypeName());
    if (const auto* object = dynamic_cast<const platform::GameObject*>(target))
      h_.Text(object->name());
    else if (const auto* component = dynamic_cast<const platform::Component*>(target))
      h_.Text(component->gameObject().name());
  }
  void Value(platform::RefField ref) { Target(ref.ref->GetObject()); }
  void Value(platform::RefListField list) {
    const std::size_t size = list.size(list.list);
    h_.Size(size);
    for (std::size_t i = 0; i < size; ++i) Target(list.at(list.list, i).GetObject());
  }
  // The nested record is visited with this same visitor, so its field names and values join the
  // same hash.
  void Value(platform::RecordField record) { record.visit(record.record, *this); }
  void Value(platform::RecordListField list) {
    const std::size_t size = list.size(list.list);
    h_.Size(size);
    for (std::size_t i = 0; i < size; ++i) list.visitAt(list.list, i, *this);
  }
  // Button wiring does not drive a car.
  void Value(platform::PersistentCallList*) {}

  Hasher& h_;
};

// Walks depth first, parent before children. The component and child counts mark where each list
// ends, so moving a child to another level changes the hash, as does reordering siblings or
// components.
void HashTree(const platform::GameObject& object, Hasher& hasher) {
  hasher.Text(object.name());
  hasher.Text(object.tag());
  hasher.Int(object.layer());
  hasher.Int(object.activeSelf() ? 1 : 0);
  const platform::Transform& place = object.transform();
  hasher.Vec(place.localPosition());
  for (int i = 0; i < 4; ++i) hasher.Float(place.localRotation()[i]);
  hasher.Vec(place.localScale());
  hasher.Size(object.components().size());
  for (const auto& component : object.components()) {
    hasher.Text(component->TypeName());
    hasher.Int(component->enabled ? 1 : 0);
    FieldHasher fields(hasher);
    component->Fields(fields);
  }
  hasher.Size(place.children().size());
  for (const platform::GameObject* child : place.children()) HashTree(*child, hasher);
}

}  // namespace

// The order of writes here is the layout that Decode reads. A negative time is stored as 0.
std::vector<std::uint8_t> GhostRecord::Encode() const {
  Writer w;
  w.Raw(kMagic, sizeof kMagic);
  w.U16(kFormat);
  w.U16(static_cast<std::uint16_t>(stepsPerKey));
  w.U64(carVersion);
  w.U64(trackVersion);
  w.U32(static_cast<std::uint32_t>(std::max(timeMs, 0)));
  w.U32(static_cast<std::uint32_t>(keys.size()));
  // The length field has 16 bits, so a longer name is cut to 65535 bytes to keep the length and
  // the bytes written in agreement.
  const std::string name = carName.substr(0, 0xffff);
  w.U16(static_cast<std::uint16_t>(name.size()));
  w.Raw(name.data(), name.size());
  for (const GhostPose& pose : keys) {
    w.F32(pose.position.x);
    w.F32(pose.position.y);
    w.F32(pose.position.z);
    // Unit length puts each component within -1..1, the range ToFraction can hold without clamping
    // away part of the rotation.
    const platform::Quat q = glm::normalize(pose.rotation);
    w.I16(ToFraction(q.w));
    w.I16(ToFraction(q.x));
    w.I16(ToFraction(q.y));
    w.I16(ToFraction(q.z));
  }
  // The sum is taken before its own four bytes are appended, so it covers everything ahead of it,
  // as Decode expects.
  w.U32(Checksum(w.out));
  return std::move(w.out);
}

// The checks run from cheap and general to specific, and each one makes the next reads possible.
// The mark is compared before the checksum, so foreign data is reported as not a ghost rather than
// as damaged.
platform::Result<GhostRecord> GhostRecord::Decode(std::span<const std::uint8_t> bytes) {
  using platform::Error;
  if (bytes.size() < kHeaderBytes + kChecksumBytes)
    return Error{"it is " + std::to_string(bytes.size()) + " bytes, shorter than any ghost"};
  if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return Error{"it is not a ghost"};
  const std::span<const std::uint8_t> body = bytes.first(bytes.size() - kChecksumBytes);
  Reader tail(bytes.subspan(body.size()));
  if (tail.Read<std::uint32_t>() != Checksum(body))
    return Error{"its checksum does not match (cut short or damaged)"};

  Reader r(body);
  // Steps over the mark, which was already compared above.
  r.Read<std::uint32_t>();
  const auto format = r.Read<std::uint16_t>();
  if (format != kFormat)
    return Error{"it has format " + std::to_string(format) + ", not " + std::to_string(kFormat)};
  GhostRecord record;
  record.stepsPerKey = r.Read<std::uint16_t>();
  record.carVersion = r.Read<std::uint64_t>();
  record.trackVersion = r.Read<std::uint64_t>();
  const auto time = r.Read<std::uint32_t>();
  const auto count = r.Read<std::uint32_t>();
  const auto nameSize = r.Read<std::uint16_t>();
  // The lower bound also matters to PoseAt, which divides by this value.
  if (record.stepsPerKey < 1 || record.stepsPerKey > kMaxStepsPerKey)
    return Error{"it takes a pose every " + std::to_string(record.stepsPerKey) + " steps"};
  if (time > static_cast<std::uint32_t>(INT32_MAX)) return Error{"its time is out of range"};
  record.timeMs = static_cast<int>(time);
  // Must be checked before the name and poses are read and before the keys are resized, since it
  // ties both counts to the bytes present. With the name "Car_01" and 601 poses, it is 34 + 6 +
  // 12020 = 12060. A count of 0 is refused, so a decoded record has at least one key.
  const std::size_t expected = kHeaderBytes + nameSize + std::size_t{count} * kPoseBytes;
  if (body.size() != expected || count == 0)
    return Error{"it holds " + std::to_string(body.size()) + " bytes for " + std::to_string(count) +
                 " poses"};
  record.carName = r.Text(nameSize);
  record.keys.resize(count);
  for (GhostPose& pose : record.keys) {
    pose.position.x = r.F32();
    pose.position.y = r.F32();
    pose.position.z = r.F32();
    const float w = r.Read<std::int16_t>() / 32767.0f;
    const float x = r.Read<std::int16_t>() / 32767.0f;
    const float y = r.Read<std::int16_t>() / 32767.0f;
    const float z = r.Read<std::int16_t>() / 32767.0f;
    const platform::Quat q(w, x, y, z);
    // A stored rotation has a length close to 1, give or take rounding. A much shorter one, such
    // as four zeros, has no direction to normalize.
    if (!platform::IsFinite(pose.position) || glm::length(q) < 0.5f)
      return Error{"a pose is not a place a car can be"};
    pose.rotation = glm::normalize(q);
  }
  return record;
}

// The last of n keys lies n - 1 intervals after the first: 4 keys at 5 steps each span 15 steps.
// The empty case is handled apart because the unsigned size minus 1 would wrap.
double GhostRecord::StepCount() const {
  return keys.empty() ? 0.0 : static_cast<double>(keys.size() - 1) * stepsPerKey;
}

// With 5 steps per key, step 12 is key 2.4, so the result lies 0.4 of the way from key 2 to key 3.
GhostPose GhostRecord::PoseAt(double step) const {
  if (keys.empty()) return {};
  const double key = std::clamp(step, 0.0, StepCount()) / stepsPerKey;
  const auto before = static_cast<std::size_t>(std::floor(key));
  // Reached at or past the end of the run, and with a single key; there is no later key to blend
  // with.
  if (before + 1 >= keys.size()) return keys.back();
  const auto f = static_cast<float>(key - static_cast<double>(before));
  const GhostPose& a = keys[before];
  const GhostPose& b = keys[before + 1];
  platform::Quat to = b.rotation;
  // A quaternion and its negative are the same rotation. Without the flip, a blend between
  // opposite signs would turn the long way round or pass close to zero length.
  if (glm::dot(a.rotation, to) < 0.0f) to = -to;
  return {a.position + (b.position - a.position) * f,
          glm::normalize(a.rotation * (1.0f - f) + to * f)};
}

std::string GhostKey(std::string_view sceneName) {
  return std::string(sceneName) + "_Ghost";
}

std::uint64_t CarVersion(const platform::GameObject& carTemplate) {
  Hasher hasher;
  HashTree(carTemplate, hasher);
  return hasher.hash;
}

// Points are hashed by their float bits and in route order, so even a slight shift of one point,
// or the same points in another order, gives a new version.
std::uint64_t TrackVersion(std::string_view sceneName, std::span<const platform::Vec3> route,
                           const platform::Vec3& startPosition, const platform::Quat& startRotation,
                           int laps) {
  Hasher hasher;
  hasher.Text(sceneName);
  hasher.Size(route.size());
  for (const platform::Vec3& point : route) hasher.Vec(point);
  hasher.Vec(startPosition);
  for (int i = 0; i < 4; ++i) hasher.Float(startRotation[i]);
  hasher.Int(laps);
  return hasher.hash;
}

}  // namespace pitlane
