// The surface table and CheckSurface: the grip of the ground under a car, and off-road driving
// on the shipped tracks.

#include "vehicle/surface_manager.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "ai/track_route.h"
#include "data/grip_datas.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/scene/scene_manager.h"
#include "vehicle/car_controller.h"
#include "vehicle/drive_world.h"

namespace pitlane {
namespace {

using platform::GameObject;
using platform::KeyCode;
using platform::Vec3;
using vehicle_testing::DriveWorld;

grip_Datas::_Surface Entry(const char* tag, float brakeForce) {
  grip_Datas::_Surface entry;
  entry._Tag = tag;
  entry.BrakeForce = brakeForce;
  // Every value of an entry tells it apart, so a test sees all five copied.
  entry.CoeffZWhenCarIsSlow = brakeForce / 10.0f;
  entry.GripForward = brakeForce / 100.0f;
  entry.SlideCoeff = brakeForce / 1000.0f;
  entry.SlideEulerAngleY = brakeForce / 2.0f;
  return entry;
}

void ExpectEntryValues(const CarController& car, const grip_Datas::_Surface& entry,
                       const std::string& where) {
  EXPECT_EQ(car.BrakeForce, entry.BrakeForce) << where;
  EXPECT_EQ(car.CoeffZWhenCarIsSlow, entry.CoeffZWhenCarIsSlow) << where;
  EXPECT_EQ(car.GripForward, entry.GripForward) << where;
  EXPECT_EQ(car.SlideCoeff, entry.SlideCoeff) << where;
  EXPECT_EQ(car.SlideEulerAngleY, entry.SlideEulerAngleY) << where;
}

int WarningsAbout(const std::string& fragment) {
  int count = 0;
  for (const platform::Log::Line& line : platform::Log::Captured())
    if (line.level == platform::Log::Level::Warning &&
        line.text.find(fragment) != std::string::npos)
      ++count;
  return count;
}

// Strips of ground side by side along x, each 10 wide and tagged with its kind: Asphalt around
// x = 0, Kerb at 10, Grass at 20, Mud (in no table) at 30, Untagged at 40.
class SurfaceWorld : public DriveWorld {
 public:
  static constexpr const char* kStrips[] = {"Asphalt", "Kerb", "Grass", "Mud", "Untagged"};

  explicit SurfaceWorld(bool withManager = true) : DriveWorld(false) {
    platform::Log::ClearCaptured();
    for (int i = 0; i < 5; ++i) {
      GameObject* strip = AddFlat(std::string("Ground_") + kStrips[i], 10.0f);
      strip->SetTag(kStrips[i]);
      strip->transform().SetPosition({10.0f * static_cast<float>(i), 0.0f, 0.0f});
    }
    table = std::make_unique<grip_Datas>();
    // The second Grass entry is never used: the first entry of a tag wins.
    table->listOfSurface = {Entry("Asphalt", 35), Entry("Kerb", 45), Entry("Grass", 100),
                            Entry("Grass", 999)};
    if (withManager)
      scene->CreateObject("Surface_Manager")->AddComponent<SurfaceManager>()->grip = table.get();
  }

  // A car standing still on strip `i`.
  CarController* CarOn(int i) { return SpawnCar(vehicle_testing::kCarTemplates[0], At(i)); }
  static Vec3 At(int i) { return {10.0f * static_cast<float>(i), 0.16f, 0.0f}; }
  static void MoveTo(CarController& car, int i) { car.rb->MovePosition(At(i)); }

  std::unique_ptr<grip_Datas> table;
};

TEST(CheckSurface, CopiesTheGroundsEntryOnlyWhenTheKindOfGroundChanges) {
  SurfaceWorld world;
  CarController* car = world.CarOn(2);
  // The car starts with its own values, not with entry 0.
  const float built = car->BrakeForce;
  EXPECT_EQ(car->LastSuface, 0);
  world.Step();
  EXPECT_EQ(car->gripSurface.get(), world.table.get());
  ExpectEntryValues(*car, world.table->listOfSurface[2], "on grass");
  EXPECT_EQ(car->LastSuface, 2) << "the first Grass entry";
  EXPECT_NE(built, car->BrakeForce);

  // Staying on the same kind of ground copies nothing.
  car->BrakeForce = 7.0f;
  world.Step(5);
  EXPECT_EQ(car->BrakeForce, 7.0f);

  SurfaceWorld::MoveTo(*car, 1);
  world.Step();
  ExpectEntryValues(*car, world.table->listOfSurface[1], "on the kerb");
  EXPECT_EQ(car->LastSuface, 1);

  SurfaceWorld::MoveTo(*car, 0);
  world.Step();
  ExpectEntryValues(*car, world.table->listOfSurface[0], "back on asphalt");
  EXPECT_EQ(car->LastSuface, 0);
  EXPECT_EQ(WarningsAbout("surface table"), 0);
}

TEST(CheckSurface, GroundNotInTheTableCountsAsEntryZeroAndIsReportedOncePerTag) {
  SurfaceWorld world;
  CarController* car = world.CarOn(2);
  world.Step();
  ASSERT_EQ(car->LastSuface, 2);

  // From grass onto mud: entry 0 once, then nothing more while the car stays there.
  SurfaceWorld::MoveTo(*car, 3);
  world.Step();
  ExpectEntryValues(*car, world.table->listOfSurface[0], "on mud");
  EXPECT_EQ(car->LastSuface, 0);
  car->BrakeForce = 7.0f;
  world.Step(10);
  EXPECT_EQ(car->BrakeForce, 7.0f) << "entry 0 is in place: nothing is copied again";

  // A second car on mud, and untagged ground: one line per tag, never one per step.
  CarController* other = world.CarOn(3);
  world.Step(10);
  SurfaceWorld::MoveTo(*car, 4);
  world.Step(10);
  EXPECT_EQ(WarningsAbout("\"Mud\""), 1);
  EXPECT_EQ(WarningsAbout("\"Untagged\""), 1);
  EXPECT_EQ(WarningsAbout("surface table"), 2);
  EXPECT_EQ(other->LastSuface, 0);
}

TEST(CheckSurface, ACarKeepsItsOwnGripWithoutAUsableTable) {
  struct Case {
    const char* what;
    bool manager;
    bool emptyTable;
    int lastSurface;
  };
  // The last case has a stale index into an empty table: there is no entry 0 to fall back on.
  const Case cases[] = {{"no Surface_Manager", false, false, 0},
                        {"an empty table", true, true, 0},
                        {"an empty table after another track's surface", true, true, 3}};
  for (const Case& c : cases) {
    SurfaceWorld world(c.manager);
    if (c.emptyTable) world.table->listOfSurface.clear();
    CarController* car = world.CarOn(2);
    car->LastSuface = c.lastSurface;
    const float brakeForce = car->BrakeForce;
    const float slow = car->CoeffZWhenCarIsSlow;
    world.Step(5);
    EXPECT_EQ(car->BrakeForce, brakeForce) << c.what;
    EXPECT_EQ(car->CoeffZWhenCarIsSlow, slow) << c.what;
    EXPECT_EQ(WarningsAbout("surface table"), 0) << c.what;
  }
}

TEST(CheckSurface, AfterAnImpactTheGroundsOwnGripComesBack) {
  SurfaceWorld world;
  CarController* grass = world.CarOn(2);
  CarController* mud = world.CarOn(3);
  world.Step();
  // What an impact leaves: the fixed grip, and no table entry in place.
  for (CarController* car : {grass, mud}) {
    car->BrakeForce = 35.0f;
    car->LastSuface = CarController::kNoSurface;
  }
  world.Step();
  ExpectEntryValues(*grass, world.table->listOfSurface[2], "grass after the impact");
  ExpectEntryValues(*mud, world.table->listOfSurface[0], "mud after the impact");
  EXPECT_EQ(grass->LastSuface, 2);
  EXPECT_EQ(mud->LastSuface, 0);
}

TEST(CheckSurface, APausedCarOrOneWithNoGroundWithinReachKeepsItsValues) {
  SurfaceWorld world;
  CarController* car = world.CarOn(0);
  world.Step();
  ASSERT_EQ(car->LastSuface, 0);
  // Paused over grass: the freeze keeps everything, the grip too.
  car->Pause();
  car->rb->MovePosition(SurfaceWorld::At(2));
  world.Step(3);
  EXPECT_EQ(car->LastSuface, 0);
  car->Pause();
  world.Step();
  EXPECT_EQ(car->LastSuface, 2);
  // Far above the ground (a jump, a fall off the world) the car keeps what it had.
  car->BrakeForce = 7.0f;
  car->rb->MovePosition({0.0f, 12.0f, 0.0f});
  car->CheckSurface();
  EXPECT_EQ(car->BrakeForce, 7.0f);
  EXPECT_EQ(car->LastSuface, 2);
}

// --- The shipped tracks ---------------------------------------------------------------------

constexpr const char* kTracks[] = {"Harbour_Oval",     "Pinewood_Circuit", "Ridge_Run",
                                   "Coastal_Speedway", "Crossover_Eight",  "Canyon_Twist"};

TEST(SurfaceTable, EveryTrackTagsItsGroundWithKindsOfTheShippedTable) {
  DriveWorld world(false);
  auto asset = world.engine.scenes().Asset("SurfaceGrip");
  ASSERT_TRUE(asset.ok()) << asset.error().message;
  const auto* table = dynamic_cast<const grip_Datas*>(*asset);
  ASSERT_NE(table, nullptr);
  ASSERT_GE(table->listOfSurface.size(), 4u);
  EXPECT_EQ(table->listOfSurface[0]._Tag, "Asphalt") << "the road is the default surface";
  std::set<std::string> verges;
  for (const char* track : kTracks) {
    auto loaded = world.engine.scenes().LoadNow(track);
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    GameObject* manager = world.engine.Find("Surface_Manager");
    ASSERT_NE(manager, nullptr) << track;
    EXPECT_EQ(manager->GetComponent<SurfaceManager>()->grip.get(), table) << track;
    GameObject* ground = (*loaded)->Find("Track");
    ASSERT_NE(ground, nullptr) << track;
    const std::pair<const char*, std::set<std::string>> groups[] = {
        {"Road", {"Asphalt"}},
        {"Kerb_Left", {"Kerb"}},
        {"Kerb_Right", {"Kerb"}},
        {"Verge_Left", {"Grass", "Sand"}},
        {"Verge_Right", {"Grass", "Sand"}}};
    for (const auto& [group, kinds] : groups)
      for (GameObject* piece : ground->transform().Find(group)->transform().children()) {
        EXPECT_TRUE(kinds.contains(piece->tag())) << track << " " << piece->Path();
        EXPECT_GE(table->IndexOf(piece->tag()), 0) << track << " " << piece->Path();
        if (group[0] == 'V') verges.insert(piece->tag());
      }
  }
  EXPECT_EQ(verges, (std::set<std::string>{"Grass", "Sand"})) << "both verge kinds are raced";
  // Really different grip: each kind off the road drags harder than the one before it.
  EXPECT_LT(table->listOfSurface[0].BrakeForce, table->listOfSurface[1].BrakeForce);
  EXPECT_LT(table->listOfSurface[1].BrakeForce, table->listOfSurface[2].BrakeForce);
  EXPECT_LT(table->listOfSurface[2].BrakeForce, table->listOfSurface[3].BrakeForce);
}

// Two cars side by side on the track's start straight, one on the road's centre line and one
// in the middle of a verge, both held at full throttle for three seconds.
struct StraightRun {
  float roadSpeed = 0.0f;
  float vergeSpeed = 0.0f;
  std::string vergeKind;
};

StraightRun DriveTheStartStraight(const char* track, const char* carTemplate) {
  DriveWorld world(false);
  StraightRun run;
  auto loaded = world.engine.scenes().LoadNow(track);
  EXPECT_TRUE(loaded.ok()) << loaded.error().message;
  if (!loaded.ok()) return run;
  // No race: only the two test cars drive.
  world.engine.Find("Game_Manager")->SetActive(false);
  const auto* route = world.engine.Find("Track_Path")->GetComponent<TrackRoute>();
  // Six units before the line: the straight before the line is at least that long.
  const RoutePoint from = route->GetRoutePoint(route->length() - 2.2f);
  const Vec3 right = glm::normalize(glm::cross(from.direction, platform::kUp));
  const float yaw = glm::degrees(std::atan2(from.direction.x, from.direction.z));
  // The verge's middle, found from the ground itself: the first verge piece below the line
  // across the road.
  float vergeOffset = 0.0f;
  for (float offset = 0.0f; offset < 5.0f && vergeOffset == 0.0f; offset += 0.05f) {
    platform::RaycastHit hit;
    if (platform::Physics::Raycast(world.engine.physics(),
                                   from.position + right * offset + Vec3(0, 1, 0), -platform::kUp,
                                   2.0f, platform::LayerMask{1u}, hit) &&
        (hit.gameObject()->CompareTag("Grass") || hit.gameObject()->CompareTag("Sand"))) {
      vergeOffset = offset + 0.25f;
      run.vergeKind = hit.gameObject()->tag();
    }
  }
  EXPECT_GT(vergeOffset, 0.0f) << track << ": no verge beside the start straight";
  const Vec3 lift{0.0f, 0.16f, 0.0f};
  CarController* road = world.SpawnCar(carTemplate, from.position + lift, {0.0f, yaw, 0.0f});
  CarController* verge =
      world.SpawnCar(carTemplate, from.position + right * vergeOffset + lift, {0.0f, yaw, 0.0f});
  world.Hold(KeyCode::UpArrow);
  world.Seconds(3.0f);
  run.roadSpeed = glm::length(road->rb->velocity());
  run.vergeSpeed = glm::length(verge->rb->velocity());
  return run;
}

TEST(SurfaceTable, DrivingOffTheRoadIsClearlySlowerOnEveryTrack) {
  for (const char* track : kTracks)
    for (const char* car : vehicle_testing::kCarTemplates) {
      const StraightRun run = DriveTheStartStraight(track, car);
      EXPECT_GT(run.roadSpeed, 2.4f) << track << " " << car;
      EXPECT_LT(run.vergeSpeed, 0.85f * run.roadSpeed)
          << track << " " << car << " on " << run.vergeKind << ": " << run.vergeSpeed << " against "
          << run.roadSpeed << " on the road";
    }
}

}  // namespace
}  // namespace pitlane
