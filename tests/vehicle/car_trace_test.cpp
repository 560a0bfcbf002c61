/*
 * Drives cars with scripted keys and judges their motion from the CSV file a CarTrace writes, one
 * row per active car and physics step. Apart from the row-order test, which builds its own world,
 * the tests use a TuningZoneRun: it loads the scene, puts the wanted template in place and
 * attaches the trace. A test then holds keys, steps the world and calls Finish, which ends the
 * trace and parses the file. Steps taken after Finish leave no rows. A step lasts 0.02 seconds, so
 * row indices double as times: row 150 is the first one after 3 seconds.
 */
#include "vehicle/car_trace.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/scene.h"
#include "vehicle/drive_world.h"

namespace pitlane {
namespace {

using platform::KeyCode;
using vehicle_testing::DriveWorld;
using vehicle_testing::kCarTemplates;

// One parsed line of the trace. ReadTrace fills the fields in the order of the file's columns, so
// a new column needs a change in both places and in the expected header.
struct Row {
  double t;
  int car;
  float x, y, z, yaw, vx, vy, vz, speed, kmh;
  int wheels, place, lap;
  float distance;
};

// The first line is always taken as the header and never parsed as data; it is handed out only if
// the caller asks. A missing or empty file gives no rows.
std::vector<Row> ReadTrace(const std::filesystem::path& file, std::string* header = nullptr) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  if (header != nullptr) *header = line;
  std::vector<Row> rows;
  while (std::getline(in, line)) {
    // Zeroed first, so fields after a parse failure hold zero and not leftover memory.
    Row row{};
    char comma;
    std::istringstream fields(line);
    // Each comma is read into a throwaway character, which is not compared with an actual comma.
    // An empty or non-numeric field puts the stream in a failed state and the remaining reads do
    // nothing.
    fields >> row.t >> comma >> row.car >> comma >> row.x >> comma >> row.y >> comma >> row.z >>
        comma >> row.yaw >> comma >> row.vx >> comma >> row.vy >> comma >> row.vz >> comma >>
        row.speed >> comma >> row.kmh >> comma >> row.wheels >> comma >> row.place >> comma >>
        row.lap >> comma >> row.distance;
    // A bad line fails the test but is still added, so row counts and indices stay in step with
    // the file.
    EXPECT_FALSE(fields.fail()) << line;
    rows.push_back(row);
  }
  return rows;
}

// The TuningZone with its player-1 car swapped for another template, a trace attached, and
// scripted keys held.
class TuningZoneRun {
 public:
  // Leaves the world ready to step, with no frame run yet. Failures here are recorded without
  // stopping the constructor.
  explicit TuningZoneRun(const std::string& templateName) : world(false) {
    auto loaded = world.engine.scenes().LoadNow("TuningZone");
    EXPECT_TRUE(loaded.ok()) << (loaded.ok() ? "" : loaded.error().message);
    platform::GameObject* authored = world.engine.Find("Car_P1");
    EXPECT_NE(authored, nullptr);
    car = authored->GetComponent<CarController>();
    // The scene's own car stands for the first template, so only the others are swapped in, at the
    // same position and rotation.
    if (templateName != kCarTemplates[0]) {
      auto original = world.engine.scenes().Template(templateName);
      EXPECT_TRUE(original.ok());
      platform::GameObject* swapped = world.engine.Instantiate(
          **original, authored->transform().position(), authored->transform().rotation());
      auto* replacement = swapped->GetComponent<CarController>();
      // A fresh instance lacks what the scene set on its car: it must be player 1 and keep its
      // authored keys for Hold to steer it.
      replacement->playerNumber = 1;
      replacement->b_InitInputWhenGameStart = false;
      // Out of the world at once: the two cars must not meet (an impact would change the grip).
      authored->SetActive(false);
      world.engine.Destroy(authored);
      car = replacement;
    }
    // The process id separates test processes and the object's address separates runs alive at
    // once in one process.
    file = std::filesystem::temp_directory_path() /
           ("pitlane_trace_" + std::to_string(::getpid()) + "_" +
            std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".csv");
    auto opened = CarTrace::Open(file);
    EXPECT_TRUE(opened.ok());
    trace = std::move(*opened);
    // Attached after the swap and before the first frame, so the rows cover the chosen car from
    // its first step.
    trace->Attach(world.engine);
  }
  ~TuningZoneRun() {
    // The trace lets go of the file before it is removed. After Finish the pointer is already null
    // and this does nothing.
    trace.reset();
    std::filesystem::remove(file);
  }

  std::vector<Row> Finish() {
    // Destroying the trace completes the file; reading it earlier could miss rows still buffered.
    trace.reset();
    return ReadTrace(file);
  }

  DriveWorld world;
  CarController* car = nullptr;
  std::filesystem::path file;
  // Declared after the world, so it would be destroyed before the engine it is attached to even
  // without the explicit reset.
  std::unique_ptr<CarTrace> trace;
};

// Heading change along the rows, degrees, with the wrap at +-180 undone.
float UnwrappedTurn(const std::vector<Row>& rows, std::size_t from, std::size_t to,
                    const std::function<float(const Row&)>& angle) {
  // Sums the differences between neighbouring rows, each brought into -180 to 180. From 179 to
  // -179 the raw difference is -358, which becomes +2. This holds only while a car turns less than
  // 180 degrees per step.
  float total = 0.0f;
  for (std::size_t i = from + 1; i <= to && i < rows.size(); ++i) {
    float delta = angle(rows[i]) - angle(rows[i - 1]);
    while (delta > 180.0f) delta -= 360.0f;
    while (delta < -180.0f) delta += 360.0f;
    total += delta;
  }
  return total;
}

TEST(CarTrace, WritesOneRowPerActiveCarOrderedByPlayerThenCreation) {
  DriveWorld world;
  // Created out of player order on purpose: player 2 comes first, so creation order alone would
  // give the wrong rows, and two cars share number 1 to test the tie. The inactive car has number
  // 0 and would sort first if it were written.
  CarController* second = world.SpawnCar(kCarTemplates[1], {3, 0.16f, 0}, {0, 0, 0}, 2);
  CarController* firstA = world.SpawnCar(kCarTemplates[0], {0, 0.16f, 0}, {0, 0, 0}, 1);
  CarController* firstB = world.SpawnCar(kCarTemplates[2], {-3, 0.16f, 0}, {0, 0, 0}, 1);
  CarController* parked = world.SpawnCar(kCarTemplates[0], {6, 0.16f, 0}, {0, 0, 0}, 0);
  parked->gameObject().SetActive(false);
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("pitlane_order_" + std::to_string(::getpid()) + ".csv");
  {
    auto trace = CarTrace::Open(file);
    ASSERT_TRUE(trace.ok());
    (*trace)->Attach(world.engine);
    world.Step(3);
  }
  world.Step(2);  // a trace that is gone writes nothing more
  std::string header;
  const std::vector<Row> rows = ReadTrace(file, &header);
  std::filesystem::remove(file);
  EXPECT_EQ(header, "t,car,x,y,z,yaw,vx,vy,vz,speed,kmh,wheels,place,lap,distance");
  // Three active cars over three steps; the two steps after the trace is gone add nothing.
  ASSERT_EQ(rows.size(), 9u);
  for (int step = 0; step < 3; ++step) {
    const Row* r = &rows[step * 3];
    // The first row is stamped 0.02, so the time is that of the step's end.
    EXPECT_NEAR(r[0].t, 0.02 * (step + 1), 1e-6);
    EXPECT_EQ(r[0].car, 1);
    // The cars stand still 3 units apart, so their final positions identify the rows of earlier
    // steps too.
    EXPECT_NEAR(r[0].x, firstA->transform().position().x, 0.01f);
    EXPECT_EQ(r[1].car, 1);
    EXPECT_NEAR(r[1].x, firstB->transform().position().x, 0.01f);
    EXPECT_EQ(r[2].car, 2);
    EXPECT_NEAR(r[2].x, second->transform().position().x, 0.01f);
  }
}

TEST(CarTrace, HoldingAccelerateReachesTheSpeedLimitAndStaysThereOnFourWheels) {
  for (const char* name : kCarTemplates) {
    TuningZoneRun run(name);
    run.world.Hold(KeyCode::UpArrow);
    run.world.Seconds(10.0f);
    const float limit = run.car->MaxSpeed;
    const std::vector<Row> rows = run.Finish();
    // Ten seconds at 50 steps a second with a single car traced.
    ASSERT_EQ(rows.size(), 500u) << name;
    // The row count means "not reached"; the loop stops at the first row at 99 percent of the
    // limit.
    std::size_t reached = rows.size();
    for (std::size_t i = 0; i < rows.size() && reached == rows.size(); ++i)
      if (rows[i].speed >= 0.99f * limit) reached = i;
    ASSERT_LT(reached, rows.size()) << name << " never reaches " << limit;
    EXPECT_LT(rows[reached].t, 4.0) << name << " is slow to reach its limit";
    // From that row on the speed must stay within one percent: for a limit of 3, between 2.97 and
    // 3.03.
    for (std::size_t i = reached; i < rows.size(); ++i) {
      EXPECT_GE(rows[i].speed, 0.99f * limit) << name << " at t " << rows[i].t;
      EXPECT_LE(rows[i].speed, 1.01f * limit) << name << " at t " << rows[i].t;
      EXPECT_EQ(rows[i].wheels, 4) << name << " at t " << rows[i].t;
    }
    // Straight ahead: no drift sideways, no turn.
    EXPECT_NEAR(rows.back().x, rows.front().x, 0.2f) << name;
    EXPECT_NEAR(rows.back().yaw, rows.front().yaw, 2.0f) << name;
    // The displayed speed maps 5 units a second to 220, so a limit of 3 gives 132.
    EXPECT_NEAR(rows.back().kmh, std::nearbyint(limit / 5 * 220), 2.0f) << name;
  }
}

TEST(CarTrace, AFullLockTurnAtSpeedDrivesAFullCircleOnTheGround) {
  for (const char* name : kCarTemplates) {
    for (KeyCode side : {KeyCode::RightArrow, KeyCode::LeftArrow}) {
      TuningZoneRun run(name);
      run.world.Hold(KeyCode::UpArrow);
      run.world.Seconds(3.0f);
      run.world.Hold(side);
      run.world.Seconds(8.0f);
      const std::vector<Row> rows = run.Finish();
      // Three seconds of straight driving fill rows 0 to 149, so this is the first row with the
      // steering key held.
      const std::size_t turnStart = 150;
      ASSERT_GT(rows.size(), turnStart);
      // Yaw grows in a right turn and falls in a left one; the sign makes both count upwards.
      const float sign = side == KeyCode::RightArrow ? 1.0f : -1.0f;
      const float yawTurn = sign * UnwrappedTurn(rows, turnStart, rows.size() - 1,
                                                 [](const Row& r) { return r.yaw; });
      // The direction of travel goes round too, so the car drives the circle, not a spin.
      const float pathTurn =
          sign * UnwrappedTurn(rows, turnStart, rows.size() - 1,
                               [](const Row& r) { return std::atan2(r.vx, r.vz) * 57.29578f; });
      // Travel direction is atan2(vx, vz), zero along +z and growing towards +x like yaw, so the
      // same sign and limit serve both. A car spinning while it slides straight on would pass the
      // first check and fail the second.
      EXPECT_GE(yawTurn, 360.0f) << name << " side " << sign;
      EXPECT_GE(pathTurn, 360.0f) << name << " side " << sign;
      float minSpeed = 1e9f;
      float farthest = 0.0f;
      for (std::size_t i = turnStart; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].wheels, 4) << name << " leaves the ground at t " << rows[i].t;
        minSpeed = std::min(minSpeed, rows[i].speed);
        // Measured from where the turn starts, so the bound limits the width of the whole circle,
        // not its radius.
        farthest = std::max(
            farthest, std::hypot(rows[i].x - rows[turnStart].x, rows[i].z - rows[turnStart].z));
      }
      EXPECT_GT(minSpeed, 0.5f) << name << " stalls in the turn";
      EXPECT_LT(farthest, 8.0f) << name << " runs wide";
    }
  }
}

TEST(CarTrace, TheThrottleBuildsUpOverTwoSecondsAndSteeringCalmsAtSpeed) {
  for (const char* name : kCarTemplates) {
    SCOPED_TRACE(name);
    // From rest, the key held: a couple of seconds to the limit, not a jump to it.
    {
      TuningZoneRun run(name);
      run.world.Hold(KeyCode::UpArrow);
      run.world.Seconds(5.0f);
      const float limit = run.car->MaxSpeed;
      const std::vector<Row> rows = run.Finish();
      std::size_t reached = 0;
      while (reached < rows.size() && rows[reached].speed < 0.95f * limit) ++reached;
      // Guards the row access below when the speed is never reached.
      ASSERT_LT(reached, rows.size());
      EXPECT_GT(rows[reached].t, 1.8) << "top speed comes too soon";
      EXPECT_LT(rows[reached].t, 3.5) << "top speed comes too late";
    }
    // Full lock: a brisk turn at walking pace, a calmer one at top speed.
    float slow = 0.0f;
    float fast = 0.0f;
    {
      TuningZoneRun run(name);
      run.world.Hold(KeyCode::UpArrow);
      run.world.Hold(KeyCode::RightArrow);
      run.world.Seconds(2.0f);
      const std::vector<Row> rows = run.Finish();
      // While it rolls at about a unit a second.
      std::size_t from = 0;
      while (from < rows.size() && rows[from].speed < 0.6f) ++from;
      std::size_t to = from;
      while (to + 1 < rows.size() && rows[to + 1].speed < 1.2f) ++to;
      // Asks for more than five steps between the two speeds, which also keeps the division below
      // away from zero.
      ASSERT_GT(to, from + 5);
      slow = UnwrappedTurn(rows, from, to, [](const Row& r) { return r.yaw; }) /
             static_cast<float>(rows[to].t - rows[from].t);
    }
    {
      TuningZoneRun run(name);
      run.world.Hold(KeyCode::UpArrow);
      run.world.Seconds(4.0f);
      run.world.Hold(KeyCode::RightArrow);
      run.world.Seconds(2.0f);
      const std::vector<Row> rows = run.Finish();
      // Steering begins at row 200, so starting at row 225 leaves out the first half second of the
      // turn.
      fast = UnwrappedTurn(rows, 225, 300, [](const Row& r) { return r.yaw; }) / 1.5f;
    }
    EXPECT_LT(fast, 75.0f) << "degrees a second at top speed";
    // Compares the car with itself: at a fast rate of 50 degrees a second, the slow one must
    // exceed 70.
    EXPECT_GT(slow, 1.4f * fast) << "slow " << slow << ", fast " << fast;
  }
}

TEST(CarTrace, NoCarFlipsUnderAnyHeldCombinationOnTheFlat) {
  struct Combination {
    const char* what;
    std::vector<KeyCode> keys;
  };
  // Includes opposite keys held together, where the inputs compete.
  const Combination combinations[] = {
      {"nothing", {}},
      {"throttle", {KeyCode::UpArrow}},
      {"brake", {KeyCode::DownArrow}},
      {"throttle and brake", {KeyCode::UpArrow, KeyCode::DownArrow}},
      {"left", {KeyCode::LeftArrow}},
      {"right", {KeyCode::RightArrow}},
      {"throttle left", {KeyCode::UpArrow, KeyCode::LeftArrow}},
      {"throttle right", {KeyCode::UpArrow, KeyCode::RightArrow}},
      {"brake left", {KeyCode::DownArrow, KeyCode::LeftArrow}},
      {"brake right", {KeyCode::DownArrow, KeyCode::RightArrow}},
      {"everything",
       {KeyCode::UpArrow, KeyCode::DownArrow, KeyCode::LeftArrow, KeyCode::RightArrow}},
  };
  for (const char* name : kCarTemplates) {
    for (const Combination& combination : combinations) {
      TuningZoneRun run(name);
      for (KeyCode key : combination.keys) run.world.Hold(key);
      float worstTilt = 0.0f;
      for (int step = 0; step < 1000; ++step) {
        run.world.Step();
        // Sampled after every step, since a car that rolls over and lands upright would look
        // normal in the last row.
        worstTilt = std::max(worstTilt, vehicle_testing::Tilt(*run.car));
      }
      const std::vector<Row> rows = run.Finish();
      EXPECT_LT(worstTilt, 20.0f) << name << ", " << combination.what;
      EXPECT_EQ(rows.back().wheels, 4) << name << ", " << combination.what;
      // The usual ride height is 0.16, so this catches a car that ends up hanging or resting too
      // high.
      EXPECT_LT(rows.back().y, 0.3f) << name << ", " << combination.what;
    }
  }
}

TEST(CarTrace, ACarDroppedFromOneUnitLandsAndSettlesOnItsWheels) {
  for (const char* name : kCarTemplates) {
    TuningZoneRun run(name);
    // One second to settle, so the height taken next is the car's resting height and not its spawn
    // height.
    run.world.Step(50);
    const float rideHeight = run.car->transform().position().y;
    const platform::Vec3 start = run.car->transform().position();
    // Only the height changes, so any later difference in x or z is drift from the fall or the
    // landing.
    run.car->transform().SetPosition(start + platform::Vec3(0, 1, 0));
    run.world.Seconds(3.0f);
    const std::vector<Row> rows = run.Finish();
    const Row& last = rows.back();
    EXPECT_EQ(last.wheels, 4) << name;
    EXPECT_LT(last.speed, 0.05f) << name;
    // The suspension must return to the same height it held before the drop, not just come to rest
    // somewhere.
    EXPECT_NEAR(last.y, rideHeight, 0.02f) << name;
    EXPECT_NEAR(last.x, start.x, 0.05f) << name;
    EXPECT_NEAR(last.z, start.z, 0.05f) << name;
    EXPECT_LT(vehicle_testing::Tilt(*run.car), 2.0f) << name;
  }
}

}  // namespace
}  // namespace pitlane
