/*
 * Checks the messages that games exchange by encoding them to bytes and decoding them again, then
 * by damaging the bytes. Decode answers with a message or an error, and the tests look at both.
 * Plain messages must come back equal, while a Snapshot loses some precision and is compared
 * within tolerances. The last tests cover what surrounds the packets: cleaning a player's name for
 * display, and the reason given when a joining game's version or content does not match the
 * host's.
 */
#include "net/protocol.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include "net/join_check.h"

namespace pitlane::net {
namespace {

using Bytes = std::vector<std::uint8_t>;

Snapshot SampleSnapshot() {
  Snapshot snapshot;
  snapshot.tick = 1234;
  snapshot.ackInput = 1200;
  snapshot.raceClock = 12.5f;
  snapshot.phase = RacePhase::Racing;
  // The own car is the middle one, so a decoder that mixed up the first or last car with it would
  // be noticed.
  snapshot.own = 1;
  for (int i = 0; i < 3; ++i) {
    CarState car;
    car.flags = kInPlay | (i == 2 ? kComputer : 0);
    car.place = static_cast<std::uint8_t>(i + 1);
    car.lap = 1;
    car.position = {10.25f * i - 40.0f, 0.5f, -33.33f};
    // The turns are 5, 42 and 79 degrees about a slightly tilted axis, so all parts of the
    // quaternion are in use; angleAxis needs that axis at unit length.
    car.rotation = glm::angleAxis(glm::radians(37.0f * i + 5.0f),
                                  glm::normalize(platform::Vec3(0.1f, 1.0f, 0.05f)));
    car.velocity = {2.5f, -0.1f, 1.0f * i};
    // The same spin on all three cars: a zero after decoding then means it was left out of the
    // packet, not that it was zero before.
    car.angularVelocity = {0.0f, 1.5f, 0.2f};
    snapshot.cars.push_back(car);
  }
  return snapshot;
}

TEST(NetProtocol, EveryMessageComesBackAsSent) {
  // Snapshot is absent because this test asks for exact equality. Odd contents are included on
  // purpose: a message without fields, an empty driver name, texts with line breaks.
  const std::vector<Message> messages = {
      Hello{kProtocolVersion,
            "Pitlane 0.9",
            "Ana",
            77,
            true,
            {{"track Harbour_Oval", 5}, {"car Car_01", 9}}},
      Ready{2, true},
      Loaded{},
      Inputs{40, {kAccelerate, kAccelerate | kLeft, kBrake | kRight, kRespawn}},
      Welcome{3, 0xfeedbeefull, {"Ridge_Run", 2, 6, 4}},
      Refuse{"car Car_02 differs from the host's"},
      Lobby{{"Harbour_Oval", 1, 4, 4}, {{0, "Ana", 1, true, true}, {2, "Bob", 0, false, false}}},
      RaceSetup{{"Harbour_Oval", 1, 3, 3}, {0, 1, 2}, {"Ana", "", "Bob"}},
      Countdown{3, 4},
      Result{"place ...\n", "{}\n"},
      Notice{"Bob is back"},
  };
  for (const Message& sent : messages) {
    const Decoded got = Decode(Encode(sent));
    ASSERT_TRUE(got.message) << "type " << sent.index() << ": " << DecodeErrorName(got.error);
    EXPECT_EQ(*got.message, sent) << "type " << sent.index();
  }
}

TEST(NetProtocol, SnapshotsKeepPositionsToTheCentimetreAndTurnsToAFewTenthsOfADegree) {
  const Snapshot sent = SampleSnapshot();
  const Decoded got = Decode(Encode(sent));
  ASSERT_TRUE(got.message) << DecodeErrorName(got.error);
  const Snapshot& back = std::get<Snapshot>(*got.message);
  EXPECT_EQ(back.tick, sent.tick);
  EXPECT_EQ(back.ackInput, sent.ackInput);
  EXPECT_EQ(back.own, sent.own);
  ASSERT_EQ(back.cars.size(), sent.cars.size());
  for (std::size_t i = 0; i < sent.cars.size(); ++i) {
    EXPECT_EQ(back.cars[i].flags, sent.cars[i].flags);
    EXPECT_EQ(back.cars[i].place, sent.cars[i].place);
    EXPECT_LE(glm::length(back.cars[i].position - sent.cars[i].position), 0.01f);
    EXPECT_LE(glm::length(back.cars[i].velocity - sent.cars[i].velocity), 0.002f);
    // A quaternion and its negative are the same rotation, hence the absolute value. The dot
    // product is the cosine of half the angle between the two, so this bound allows a turn of up
    // to 0.6 degrees.
    const float dot = std::fabs(glm::dot(back.cars[i].rotation, sent.cars[i].rotation));
    EXPECT_GT(dot, std::cos(glm::radians(0.3f)));
    // Only the receiving client's own car carries its spin.
    if (i == sent.own)
      EXPECT_LE(glm::length(back.cars[i].angularVelocity - sent.cars[i].angularVelocity), 0.002f);
    else
      EXPECT_EQ(back.cars[i].angularVelocity, platform::Vec3(0.0f));
  }
  // Eight cars fit the bandwidth a client is given: about 160 bytes a snapshot.
  Snapshot full = sent;
  // The three cars stay and copies of the first fill the rest, so the own index still points at a
  // car that carries its spin.
  full.cars.resize(kMaxCars, sent.cars[0]);
  EXPECT_LE(Encode(full).size(), 180u);
}

TEST(NetProtocol, ValuesOffTheScaleAreClampedNotWrapped) {
  Snapshot sent = SampleSnapshot();
  // Finite values past the range stop at its nearest end with their sign kept, and infinity does
  // the same for speed. NaN has no nearest end and becomes 0.
  sent.cars[0].position = {1.0e6f, -1.0e6f, NAN};
  sent.cars[0].velocity = {INFINITY, 0.0f, 0.0f};
  sent.cars[0].rotation = platform::Quat(0.0f, 0.0f, 0.0f, 0.0f);
  const Decoded got = Decode(Encode(sent));
  ASSERT_TRUE(got.message);
  const CarState& car = std::get<Snapshot>(*got.message).cars[0];
  EXPECT_NEAR(car.position.x, kPositionRange, 0.01f);
  EXPECT_NEAR(car.position.y, -kPositionRange, 0.01f);
  EXPECT_EQ(car.position.z, 0.0f);
  EXPECT_NEAR(car.velocity.x, kSpeedRange, 0.01f);
  // A zero quaternion has no direction to keep; what is required is that a unit rotation comes
  // out, whichever it is.
  EXPECT_NEAR(glm::length(car.rotation), 1.0f, 1e-4f);
}

TEST(NetProtocol, MalformedPacketsAreRefusedWithTheirReason) {
  // The damaged packets below mostly start from a valid one with a single spot changed, so that
  // the expected error can be traced to that spot.
  const Bytes input = Encode(Inputs{10, {kAccelerate, kLeft}});
  Bytes truncated = input;
  truncated.pop_back();
  Bytes trailing = input;
  trailing.push_back(0);
  Bytes badBits = input;
  badBits.back() = 0x80;
  Bytes tooMany = Encode(Inputs{3, {1, 1}});
  // Index 5 follows the type byte and the four bytes of the step number.
  tooMany[5] = 9;  // count above the per-packet limit
  const Bytes beforeStepOne = Encode(Inputs{0, {1, 1}});
  Bytes badBool = Encode(Ready{1, true});
  badBool.back() = 2;
  Bytes longName = Encode(Hello{});
  longName[4] = 200;  // the name's length byte, past the name limit
  Bytes badPhase = Encode(SampleSnapshot());
  // The type byte, then tick, ackInput and raceClock at four bytes each, put the phase at index 13
  // and the own car at index 14. A change to the Snapshot layout must move these offsets too.
  badPhase[1 + 4 + 4 + 4] = 9;
  Bytes ownPastCars = Encode(SampleSnapshot());
  ownPastCars[1 + 4 + 4 + 4 + 1] = 7;
  Bytes nanClock = Encode(SampleSnapshot());
  // Bytes 9 to 12 hold the clock; with all their bits set they read as a NaN float.
  for (int i = 0; i < 4; ++i) nanClock[1 + 8 + static_cast<std::size_t>(i)] = 0xff;
  Bytes setupMismatch = Encode(RaceSetup{{"T", 1, 3, 3}, {0, 1, 2}, {"", "", ""}});
  // The one-letter track name fixes the place: type, name length, "T" and the number 1 fill
  // indexes 0 to 3, so the field size is at 4.
  setupMismatch[1 + 1 + 1 + 1] = 4;  // cars says four, the list holds three
  Bytes countdownPast = Encode(Countdown{3, 4});
  // Steps count from zero: 3 of 4 is accepted in the round-trip test, 4 of 4 is refused here.
  countdownPast[1] = 4;
  const Bytes oversized(kMaxPacketBytes + 1, 4);

  const struct {
    const char* what;
    Bytes bytes;
    DecodeError error;
  } cases[] = {
      {"empty", {}, DecodeError::Empty},
      {"unknown type", {0}, DecodeError::UnknownType},
      {"type past the last", {200, 1, 2}, DecodeError::UnknownType},
      {"truncated", truncated, DecodeError::Truncated},
      {"trailing bytes", trailing, DecodeError::TrailingBytes},
      {"control bits that mean nothing", badBits, DecodeError::OutOfRange},
      {"more inputs than a packet carries", tooMany, DecodeError::OutOfRange},
      {"inputs before the first step", beforeStepOne, DecodeError::OutOfRange},
      {"a flag that is neither 0 nor 1", badBool, DecodeError::OutOfRange},
      {"a name past its limit", longName, DecodeError::OutOfRange},
      {"an unknown race phase", badPhase, DecodeError::OutOfRange},
      {"an own car past the field", ownPastCars, DecodeError::OutOfRange},
      {"a clock that is not a number", nanClock, DecodeError::OutOfRange},
      {"a field size that disagrees with its list", setupMismatch, DecodeError::OutOfRange},
      {"a countdown step past its steps", countdownPast, DecodeError::OutOfRange},
      {"oversized", oversized, DecodeError::TooLarge},
  };
  for (const auto& c : cases) {
    const Decoded got = Decode(c.bytes);
    EXPECT_FALSE(got.message) << c.what;
    // The reason is compared as well as the refusal, so the order of Decode's checks matters
    // wherever a packet breaks more than one rule.
    EXPECT_EQ(got.error, c.error) << c.what << ": got " << DecodeErrorName(got.error);
  }
}

TEST(NetProtocol, EveryPrefixOfAValidPacketIsRefused) {
  for (const Message& message :
       std::vector<Message>{Hello{kProtocolVersion, "g", "n", 1, false, {{"a", 1}}},
                            SampleSnapshot(), Lobby{{"T", 1, 2, 2}, {{0, "A", 0, true, true}}}}) {
    const Bytes whole = Encode(message);
    // Runs from zero bytes to one short of the whole. A cut inside a list must not pass as a
    // shorter list. The error is not compared, since the empty prefix has a reason of its own.
    for (std::size_t size = 0; size < whole.size(); ++size)
      EXPECT_FALSE(
          Decode(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size))).message)
          << "type " << message.index() << ", " << size << " of " << whole.size() << " bytes";
  }
}

TEST(NetNames, NamesKeepWhatTheGameShowsAndNothingElse) {
  // Unwanted characters go first and the cut to 16 comes after: the colour tag leaves
  // "colorFF0000FFRedcolor", cut to 5 + 8 + 3 = 16 characters. Runs of spaces shrink to one, and
  // those at the ends go. A name with nothing left becomes "Player" and slot + 1, so slot 6 gives
  // "Player 7".
  const struct {
    const char* raw;
    int slot;
    const char* shown;
  } cases[] = {
      {"Ana", 0, "Ana"},
      {"  Bob   the  Builder ", 1, "Bob the Builder"},
      {"<color=#FF0000FF>Red</color>", 2, "colorFF0000FFRed"},
      {"Zoë\t\n\x01", 3, "Zo"},
      {"a-very-long-name-indeed", 0, "a-very-long-name"},
      {"", 4, "Player 5"},
      {"<>\x7f", 6, "Player 7"},
      {"../..", 0, "...."},
  };
  for (const auto& c : cases) EXPECT_EQ(SanitizeName(c.raw, c.slot), c.shown) << c.raw;
}

TEST(NetJoin, ADifferentVersionTrackOrCarIsNamed) {
  const std::vector<ContentDigest> host = {
      {"car Car_01", 1}, {"car Car_02", 2}, {"track Harbour_Oval", 3}, {"track Ridge_Run", 4}};
  Hello same{kProtocolVersion, GameVersion(), "Ana", 0, false, host};
  EXPECT_EQ(JoinRefusal(same, GameVersion(), host, "Harbour_Oval"), "");
  // Another track may differ: it is not raced.
  Hello otherTrack = same;
  // Index 3 is Ridge_Run, while the race is on Harbour_Oval; an empty refusal means the game may
  // join.
  otherTrack.content[3].hash = 40;
  EXPECT_EQ(JoinRefusal(otherTrack, GameVersion(), host, "Harbour_Oval"), "");

  // A single reason comes back: the game without any car is told of Car_01 alone. The lists
  // without Ridge_Run show that lacking an unraced track is no obstacle. The first text spells out
  // version and protocol, so it changes along with them.
  const struct {
    const char* what;
    Hello hello;
    const char* reason;
  } cases[] = {
      {"game", Hello{kProtocolVersion, "Pitlane 0.1", "Ana", 0, false, host},
       "the host runs Pitlane 0.9 (protocol 1), this game is Pitlane 0.1"},
      {"track",
       Hello{kProtocolVersion,
             GameVersion(),
             "Ana",
             0,
             false,
             {{"car Car_01", 1}, {"car Car_02", 2}, {"track Harbour_Oval", 30}}},
       "track Harbour_Oval differs from the host's"},
      {"car",
       Hello{kProtocolVersion,
             GameVersion(),
             "Ana",
             0,
             false,
             {{"car Car_01", 1}, {"car Car_02", 20}, {"track Harbour_Oval", 3}}},
       "car Car_02 differs from the host's"},
      {"missing car",
       Hello{kProtocolVersion, GameVersion(), "Ana", 0, false, {{"track Harbour_Oval", 3}}},
       "this game has no car Car_01, which the host races"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(JoinRefusal(c.hello, GameVersion(), host, "Harbour_Oval"), c.reason) << c.what;
}

}  // namespace
}  // namespace pitlane::net
