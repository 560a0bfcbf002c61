/*
 * Checks how a run is recorded as a ghost, encoded, judged and replayed. The record tests work on
 * hand-built poses without a race, while the car tests drive whole trials through TrialWorld and
 * read the result back from its settings store. A test that needs an earlier best run takes its
 * bytes from FirstRun and hands them to the next TrialWorld, which puts them in the store before
 * the race opens. The first world has to be gone before the next is built, because both would use
 * the single live race controller.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "race/ghost_car.h"
#include "race/ghost_record.h"
#include "race/race_world.h"

namespace pitlane {
namespace {

using platform::GameObject;
using platform::Quat;
using platform::Vec3;
using race_testing::RaceWorld;
using race_testing::WarningsWith;

// Key k stands at (0.3k, 0.15, -k) with a yaw of 3k degrees, so expected blends can be worked out
// by hand. timeMs is set separately from the key count: 601 keys span 600 gaps of 0.1 s, which
// matches the default 60000, but other counts keep the same time.
GhostRecord StraightRun(std::size_t keys, int timeMs = 60000) {
  GhostRecord record;
  record.carVersion = 0x1234;
  record.trackVersion = 0x5678;
  record.carName = "Car_01";
  record.timeMs = timeMs;
  for (std::size_t k = 0; k < keys; ++k)
    record.keys.push_back(
        {Vec3(0.3f * k, 0.15f, -1.0f * k), platform::QuatFromEuler({0.0f, 3.0f * k, 0.5f})});
  return record;
}

TEST(GhostRecord, ARecordReadsBackAsWrittenAndAMinuteIsSmall) {
  // A minute of poses, one every five physics steps.
  const GhostRecord written = StraightRun(601);
  const std::vector<std::uint8_t> bytes = written.Encode();
  EXPECT_LT(bytes.size(), 100u * 1024u);
  // 13 * 1024 = 13312 bytes over 601 poses leaves about 22 bytes a pose. Three floats of position
  // and four of rotation would take 28, so this bound fails if rotations are ever written out in
  // full.
  EXPECT_LT(bytes.size(), 13u * 1024u);
  platform::Result<GhostRecord> read = GhostRecord::Decode(bytes);
  ASSERT_TRUE(read.ok()) << read.error().message;
  EXPECT_EQ(read->carVersion, written.carVersion);
  EXPECT_EQ(read->trackVersion, written.trackVersion);
  EXPECT_EQ(read->carName, "Car_01");
  EXPECT_EQ(read->timeMs, 60000);
  EXPECT_EQ(read->stepsPerKey, 5);
  ASSERT_EQ(read->keys.size(), written.keys.size());
  // Every fiftieth key is compared, from 0 up to and including the last one, 600. Positions must
  // come back bit for bit, rotations only nearly so. The dot product is taken without its sign
  // because q and -q are the same rotation.
  for (std::size_t k = 0; k < written.keys.size(); k += 50) {
    EXPECT_EQ(read->keys[k].position, written.keys[k].position);
    EXPECT_GT(std::abs(glm::dot(read->keys[k].rotation, written.keys[k].rotation)), 0.99999f);
  }
}

TEST(GhostRecord, ADamagedRecordIsRefusedWithWhatIsWrong) {
  const std::vector<std::uint8_t> good = StraightRun(20).Encode();
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* says;
  };
  // The expected texts also fix the order of the checks: length first, then the opening bytes,
  // then the checksum. The list is not const because two of its entries are damaged below.
  std::vector<Case> cases = {
      {"empty", {}, "shorter than any ghost"},
      {"cut short", {good.begin(), good.end() - 7}, "checksum"},
      {"a byte changed", good, "checksum"},
      {"not a ghost", good, "not a ghost"},
  };
  cases[2].bytes[60] ^= 0x40;
  // This change spoils the checksum as well, yet the message has to be "not a ghost", so the start
  // of the data must be examined before the checksum.
  cases[3].bytes[0] = 'X';
  for (const Case& c : cases) {
    platform::Result<GhostRecord> read = GhostRecord::Decode(c.bytes);
    ASSERT_FALSE(read.ok()) << c.name;
    EXPECT_NE(read.error().message.find(c.says), std::string::npos)
        << c.name << ": " << read.error().message;
  }
}

TEST(GhostRecord, PosesBetweenKeysAreBlendedAndTheEndsHold) {
  GhostRecord record = StraightRun(3);
  // Half a turn apart the short way round, across the sign flip of the quaternions.
  record.keys[1].rotation = -platform::QuatFromEuler({0.0f, 90.0f, 0.0f});
  record.keys[0].rotation = platform::QuatFromEuler({0.0f, 0.0f, 0.0f});
  // With five steps to a key, step 2.5 is halfway from key 0 to key 1: x = 0.3 / 2, z = -1 / 2 and
  // yaw = 90 / 2. A blend that ignored the negated quaternion would turn the long way round and
  // miss 45 degrees.
  const GhostPose middle = record.PoseAt(2.5);
  EXPECT_NEAR(middle.position.x, 0.15f, 1e-5f);
  EXPECT_NEAR(middle.position.z, -0.5f, 1e-5f);
  EXPECT_NEAR(platform::EulerFromQuat(middle.rotation).y, 45.0f, 0.5f);
  EXPECT_EQ(record.PoseAt(-10.0).position, record.keys.front().position);
  EXPECT_EQ(record.PoseAt(1000.0).position, record.keys.back().position);
  // Three keys have two gaps of five steps, hence 10 and not 15.
  EXPECT_EQ(record.StepCount(), 10.0);
}

TEST(GhostRecord, VersionsFollowWhatShapesARun) {
  RaceWorld world;
  const GameObject* car = world.Template("cars/Car_01");
  const GameObject* other = world.Template("cars/Car_02");
  EXPECT_EQ(CarVersion(*car), CarVersion(*world.Template("cars/Car_01")));
  EXPECT_NE(CarVersion(*car), CarVersion(*other));
  // A retuned copy of the car is another version.
  GameObject* tuned = world.engine.CloneInto(*car, world.engine.templates(), nullptr);
  // The clone must match before it is changed; otherwise the difference found below could come
  // from the cloning and not from MaxSpeed.
  EXPECT_EQ(CarVersion(*tuned), CarVersion(*car));
  tuned->GetComponent<CarController>()->MaxSpeed += 0.1f;
  EXPECT_NE(CarVersion(*tuned), CarVersion(*car));

  const std::vector<Vec3> route = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}};
  const Quat facing = platform::QuatFromEuler({0, 90, 0});
  // Each comparison below changes one argument against this call: the last number, then the z of
  // the start, then a route without its final point.
  const std::uint64_t track = TrackVersion("Oval", route, {1, 0, 2}, facing, 3);
  EXPECT_EQ(TrackVersion("Oval", route, {1, 0, 2}, facing, 3), track);
  EXPECT_NE(TrackVersion("Oval", route, {1, 0, 2}, facing, 2), track);
  EXPECT_NE(TrackVersion("Oval", route, {1, 0, 2.5f}, facing, 3), track);
  EXPECT_NE(TrackVersion("Oval", {route.begin(), route.end() - 1}, {1, 0, 2}, facing, 3), track);
}

// A Time Trial on the race world's flat road: the car accelerates from the release and
// finishes after `seconds` of race time. The world's store starts with `stored` as the track's
// ghost (when given). One world at a time: the race controller is a single live instance.
class TrialWorld {
 public:
  explicit TrialWorld(const std::optional<std::vector<std::uint8_t>>& stored = std::nullopt,
                      const std::string& mode = "TimeTrial") {
    if (stored) world.engine.settings().SetRecord(GhostKey("DriveWorld"), *stored);
    ghosts = world.scene->CreateObject("TimeTrialGhost")->AddComponent<GhostCar>();
    world.Choose(mode, 1);
  }

  // Drives one whole race, from opening it to player 1's finish, and can be used once per world.
  // Settings that the race reads must be in place before the call. The frame limit turns a
  // countdown that does not end into a failed check instead of a hanging test.
  void Run(float seconds) {
    world.Open();
    world.Step();
    world.Hold(platform::KeyCode::UpArrow);
    // The countdown releases the car after three seconds.
    for (int frame = 0; frame < 400 && !world.lapCounter->startTimer; ++frame) world.Step();
    EXPECT_TRUE(world.lapCounter->startTimer);
    releasedAt = world.engine.time().time;
    world.Seconds(seconds);
    // A crossing finishes the car only when its lap number is past lapNumber, so the lap is set
    // one beyond it just before the line is crossed.
    world.SetProgress(0, 1.0f, world.lapCounter->lapNumber + 1);
    world.Cross(0);
    world.Step(2);
  }

  std::optional<std::vector<std::uint8_t>> Stored() {
    return world.engine.settings().GetRecord(GhostKey("DriveWorld"));
  }
  GhostRecord StoredRecord() {
    const auto bytes = Stored();
    EXPECT_TRUE(bytes.has_value());
    // Missing bytes become an empty vector, which Decode refuses, and a refused record becomes a
    // default one. The caller then goes on to fail its own checks without reading an empty result.
    // Fatal assertions are not possible here, as they need a function returning void.
    platform::Result<GhostRecord> record =
        GhostRecord::Decode(bytes.value_or(std::vector<std::uint8_t>{}));
    EXPECT_TRUE(record.ok());
    return record.ok() ? *record : GhostRecord{};
  }

  RaceWorld world;
  GhostCar* ghosts = nullptr;
  double releasedAt = 0.0;
};

TEST(GhostCar, AFinishedRunBecomesTheTracksGhost) {
  TrialWorld first;
  first.Run(4.0f);
  const GhostRecord record = first.StoredRecord();
  EXPECT_EQ(record.timeMs, first.world.engine.settings().GetInt("CurrentScore"));
  // The stored time is in milliseconds. The tolerance of 40 is two physics steps of 20 ms.
  EXPECT_NEAR(record.timeMs, 4000, 40);
  EXPECT_EQ(record.carName, "Car_01");
  // One pose every 0.1 s from the release.
  EXPECT_NEAR(static_cast<double>(record.keys.size()), 41.0, 2.0);
  EXPECT_NEAR(record.keys.front().position.x, race_testing::kTimeTrialSpot.x, 0.05f);
  EXPECT_GT(glm::length(record.keys.back().position - record.keys.front().position), 2.0f);
  // No ghost was stored yet, so none rode along.
  EXPECT_EQ(first.ghosts->ghost(), nullptr);
  EXPECT_FALSE(first.ghosts->recording());
}

// The ghost of a first run of `seconds`.
std::vector<std::uint8_t> FirstRun(float seconds, GhostRecord* record = nullptr) {
  // The world lives only inside this function, so it is gone before the caller builds its own. The
  // bytes are empty if the run stored nothing.
  TrialWorld first;
  first.Run(seconds);
  if (record != nullptr) *record = first.StoredRecord();
  return first.Stored().value_or(std::vector<std::uint8_t>{});
}

TEST(GhostCar, TheNextTrialReplaysTheGhostFromTheReleaseWithNothingARaceCounts) {
  GhostRecord best;
  const std::vector<std::uint8_t> stored = FirstRun(4.0f, &best);
  TrialWorld second(stored);
  second.world.Open();
  second.world.Step(2);
  const GameObject* ghost = second.ghosts->ghost();
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(ghost->name(), "Ghost_Car_01");
  EXPECT_EQ(ghost->tag(), "Ghost");
  // No collider, no sound, no car: only a placement.
  EXPECT_TRUE(ghost->components().empty());
  EXPECT_EQ(second.world.Cars().size(), 1u);
  const Vec3 start = ghost->transform().position();
  EXPECT_NEAR(glm::length(start - best.keys.front().position), 0.0f, 1e-4f);
  // It waits for the release, then rides where the first run's car rode.
  second.world.Seconds(2.0f);
  EXPECT_EQ(ghost->transform().position(), start);
  // The loop ends right after the step that starts the clock, so the steps that follow are counted
  // from the release.
  for (int frame = 0; frame < 400 && !second.world.lapCounter->startTimer; ++frame)
    second.world.Step();
  // After the twentieth step it stands on the fifth pose, taken 20 steps after the release.
  second.world.Step(20);
  EXPECT_NEAR(glm::length(ghost->transform().position() - best.keys[4].position), 0.0f, 1e-3f);
  EXPECT_GT(glm::length(second.ghosts->ghostVelocity()), 0.1f);
}

TEST(GhostCar, OnlyAFasterFinishedRunReplacesTheGhost) {
  // The block destroys the slower trial's world before the faster one is built.
  const std::vector<std::uint8_t> stored = FirstRun(4.0f);
  {
    TrialWorld slower(stored);
    slower.Run(5.0f);
    EXPECT_EQ(slower.Stored(), stored);
    EXPECT_TRUE(platform::Log::CapturedContains("stays"));
  }
  TrialWorld faster(stored);
  faster.Run(3.0f);
  EXPECT_NE(faster.Stored(), stored);
  EXPECT_NEAR(faster.StoredRecord().timeMs, 3000, 40);
}

TEST(GhostCar, TheSettingHidesGhostsButRunsAreStillKept) {
  TrialWorld hidden(FirstRun(4.0f));
  // Set after construction but before Run opens the race. The 3 s run beats the stored 4 s, so it
  // has to be saved even though no ghost is shown.
  hidden.world.engine.settings().SetInt("GhostOff", 1);
  hidden.Run(3.0f);
  EXPECT_EQ(hidden.ghosts->ghost(), nullptr);
  EXPECT_TRUE(platform::Log::CapturedContains("Ghosts are off"));
  EXPECT_NEAR(hidden.StoredRecord().timeMs, 3000, 40);
}

TEST(GhostCar, AGhostThatCannotBeTrustedIsIgnoredAndReplaced) {
  GhostRecord record;
  const std::vector<std::uint8_t> good = FirstRun(4.0f, &record);
  // The three altered copies are encoded again and so carry a matching checksum. They decode
  // without error and are turned down only when compared with the track and the cars. Flipping the
  // lowest bit guarantees a different version whatever the real one is.
  GhostRecord otherTrack = record;
  otherTrack.trackVersion ^= 1;
  GhostRecord otherCar = record;
  otherCar.carVersion ^= 1;
  GhostRecord goneCar = record;
  goneCar.carName = "Car_99";
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* says;
  };
  const Case cases[] = {
      {"cut short", {good.begin(), good.begin() + 40}, "is unreadable"},
      {"another track", otherTrack.Encode(), "another version of the track"},
      {"another car version", otherCar.Encode(), "another version of car \"Car_01\""},
      {"a car no longer there", goneCar.Encode(), "which the car inventory no longer has"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A slower run than the stored one: it still replaces a ghost that does not count.
    TrialWorld next(c.bytes);
    // Six seconds would lose against the stored four if that ghost still counted, so finding about
    // 6000 ms in the store proves it was disregarded.
    next.Run(6.0f);
    EXPECT_EQ(next.ghosts->ghost(), nullptr);
    EXPECT_EQ(WarningsWith(c.says), 1);
    EXPECT_NEAR(next.StoredRecord().timeMs, 6000, 40);
  }
}

TEST(GhostCar, OtherModesRecordNothing) {
  // The Arcade race runs and finishes just as a trial does, so only the mode can explain the empty
  // store and the step of -1.
  TrialWorld arcade(std::nullopt, "Arcade");
  arcade.Run(3.0f);
  EXPECT_FALSE(arcade.Stored().has_value());
  EXPECT_EQ(arcade.ghosts->step(), -1);
}

}  // namespace
}  // namespace pitlane
