// The shipped car templates and the tuning scene, as content.

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "platform/scene.h"
#include "vehicle/drive_world.h"

namespace pitlane {
namespace {

using nlohmann::json;
using vehicle_testing::DriveWorld;
using vehicle_testing::kCarTemplates;

// A file that can't be opened reads as empty input, which json::parse rejects with an exception,
// so the test fails here and not later on missing keys.
json ReadJson(const std::filesystem::path& file) {
  std::ifstream in(file);
  return json::parse(in);
}

// Returns a reference into the document passed in, so writing through it edits that car. Without a
// controller it records a failure and hands back the car itself, which keeps the reference valid.
json& ControllerOf(json& car) {
  for (json& component : car["components"])
    if (component["type"] == "CarController") return component;
  ADD_FAILURE() << "no CarController";
  return car;
}

// Spawns the shipped templates into one world and checks object paths, components and wired
// references. The paths are looked up by exact name, so renaming an object in a template breaks
// this test.
TEST(CarTemplates, EveryShippedCarHasTheObjectsTheGameLooksUp) {
  DriveWorld world;
  for (const char* name : kCarTemplates) {
    CarController* car = world.SpawnCar(name);
    // The assertion stops the test on a null car, since the lines below dereference it.
    ASSERT_NE(car, nullptr) << name;
    platform::GameObject& root = car->gameObject();
    EXPECT_EQ(root.tag(), "Car") << name;
    EXPECT_NE(root.GetComponent<platform::Rigidbody>(), nullptr) << name;
    EXPECT_NE(root.GetComponent<CarAI>(), nullptr) << name;
    // The driver component ships switched off, so a spawned car is a human's until something
    // enables it, as MakeComputerCar does.
    EXPECT_FALSE(root.GetComponent<CarAI>()->enabled) << name;
    EXPECT_TRUE(car->carPathFollow) << name;
    EXPECT_EQ(car->Validate(), "") << name;
    for (const char* child :
         {"a_Skid", "Front_Ray_SlowCar", "Capsule_Front", "Capsule_Rear", "BodyCollider",
          "ColliderCarOnBack", "Grp_BodyPlusBlobShadow", "Pivot_CheckCarCollisionFrontRight",
          "Pivot_CheckCarCollisionRearRight", "camTarget", "pivotCarSelection", "t_ApplyForce",
          "Grp_BodyPlusBlobShadow/BlobShadow"})
      EXPECT_NE(root.transform().Find(child), nullptr) << name << " lacks " << child;
    EXPECT_NE(root.transform().Find("a_Skid")->GetComponent<platform::AudioSource>(), nullptr);
    auto* roof = root.transform().Find("ColliderCarOnBack")->GetComponent<platform::BoxCollider>();
    ASSERT_NE(roof, nullptr) << name;
    EXPECT_TRUE(roof->isTrigger) << name;
    // Compares addresses: the controller's reference must lead to this instance's own roof
    // collider, not merely to one of the right type.
    EXPECT_EQ(car->ColliderCarOnBack.get(), roof) << name;
    EXPECT_EQ(car->frontCapsuleCollider.get(), root.transform().Find("Capsule_Front")) << name;
    // The slow-down ray sits three levels below the root.
    platform::GameObject* slowDown = root.transform().Find("Grp_Nose/Grp_SlowDown/SlowDownCar");
    ASSERT_NE(slowDown, nullptr) << name;
    EXPECT_EQ(slowDown->transform().parent()->transform().parent()->transform().parent(), &root);
    // Each suspension pivot has a parent of its own (the skid marks hang a trail on it).
    for (const auto& pivot : car->Wheel_X_Rotate)
      EXPECT_NE(pivot->transform().parent(), &root) << name;
  }
}

// Damages a copy of Car_01 in one way per case, loads it as cars/Broken and looks for the file,
// the object, the component and the field in the error. The same content directory then serves a
// car whose missing reference is allowed.
TEST(CarTemplates, ACarTemplateMissingARequiredObjectFailsToLoadNamingTheTemplateAndTheObject) {
  struct Case {
    const char* missing;
    // Edits the parsed template in place before it is written out.
    std::function<void(json& car)> spoil;
  };
  const Case cases[] = {
      {"rb",
       [](json& car) {
         json& components = car["components"];
         // Relies on the Rigidbody being the first component in Car_01.json; reordering the
         // components there would remove something else. The error is expected to name rb, the
         // controller's field, and not the component type.
         components.erase(components.begin());  // the Rigidbody
       }},
      {"audio_", [](json& car) { ControllerOf(car)["audio_"] = nullptr; }},
      {"obj_CarImpact_Sound",
       [](json& car) { ControllerOf(car)["obj_CarImpact_Sound"] = nullptr; }},
      {"RayCastWheels", [](json& car) { ControllerOf(car)["RayCastWheels"] = json::array(); }},
      {"Wheel_X_Rotate", [](json& car) { ControllerOf(car)["Wheel_X_Rotate"].erase(3); }},
      {"Wheel_Z_Rotate", [](json& car) { ControllerOf(car)["Wheel_Z_Rotate"].erase(0); }},
      {"Wheel_Z_Rotate[2]", [](json& car) { ControllerOf(car)["Wheel_Z_Rotate"][2] = nullptr; }},
      {"t_ApplyForce", [](json& car) { ControllerOf(car)["t_ApplyForce"] = nullptr; }},
      {"Grp_BodyPlusBlobShadow",
       [](json& car) { ControllerOf(car)["Grp_BodyPlusBlobShadow"] = nullptr; }},
      {"curveRotation", [](json& car) { ControllerOf(car)["curveRotation"] = json::array(); }},
      {"curveAcceleration",
       [](json& car) { ControllerOf(car)["curveAcceleration"] = json::array(); }},
      {"curve_01", [](json& car) { ControllerOf(car)["curve_01"] = json::array(); }},
  };
  // The process id in the name keeps test processes running at the same time out of each other's
  // files.
  const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                     ("pitlane_broken_cars_" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "templates/cars");
  std::filesystem::create_directories(root / "templates/effects");
  // The engine's content root moves to this directory, so the effect templates have to be present
  // here as well. Overwriting lets a directory left by an earlier run with the same process id be
  // reused.
  for (const char* effect : {"RespawnCloud.json", "SkidTrail.json", "Sparks.json", "Dust.json"})
    std::filesystem::copy_file(
        std::filesystem::path(PITLANE_SOURCE_DIR "/content/templates/effects") / effect,
        root / "templates/effects" / effect, std::filesystem::copy_options::overwrite_existing);
  { std::ofstream(root / "build.json") << R"({"scenes": []})"; }
  const json original = ReadJson(PITLANE_SOURCE_DIR "/content/templates/cars/Car_01.json");
  for (const Case& c : cases) {
    // Starts from the undamaged template each time, so a case has exactly one fault and the
    // message can only be about that one.
    json car = original;
    c.spoil(car);
    // The stream is a temporary, destroyed at the end of this statement; that flushes and closes
    // the file before the loader opens it.
    std::ofstream(root / "templates/cars/Broken.json") << car.dump(2);
    // A new engine for each case has loaded nothing yet, so it must read the rewritten
    // Broken.json.
    DriveWorld world;
    // Replaces the shipped content root that DriveWorld's constructor has set.
    ASSERT_TRUE(world.engine.scenes().SetContentRoot(root).ok());
    auto loaded = world.engine.scenes().Template("cars/Broken");
    ASSERT_FALSE(loaded.ok()) << c.missing;
    const std::string& message = loaded.error().message;
    EXPECT_NE(message.find("templates/cars/Broken.json"), std::string::npos) << message;
    // The root object keeps the name Car_01 from the copied source, so the message has to give the
    // object's name in quotes besides the file's.
    EXPECT_NE(message.find("\"Car_01\""), std::string::npos) << message;
    EXPECT_NE(message.find("CarController"), std::string::npos) << message;
    // This is a substring search: "Wheel_Z_Rotate" would also match an indexed message, while the
    // case "Wheel_Z_Rotate[2]" passes only if the message names the null element.
    EXPECT_NE(message.find(c.missing), std::string::npos) << message;
  }

  // The squeal is optional: a car without one loads, drives and skids silently.
  json quiet = original;
  ControllerOf(quiet)["objSkid_Sound"] = nullptr;
  std::ofstream(root / "templates/cars/Quiet.json") << quiet.dump(2);
  DriveWorld world;
  ASSERT_TRUE(world.engine.scenes().SetContentRoot(root).ok());
  auto loaded = world.engine.scenes().Template("cars/Quiet");
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  CarController* car = world.SpawnCar("cars/Quiet");
  // Throttle and steering together for 3 seconds, 150 steps, run the driving code with the sound
  // reference still null.
  world.Hold(platform::KeyCode::UpArrow);
  world.Hold(platform::KeyCode::RightArrow);
  world.Seconds(3.0f);
  EXPECT_FALSE(car->objSkid_Sound);
  EXPECT_GT(glm::length(car->rb->velocity()), 1.0f);
  std::filesystem::remove_all(root);
}

// Loads the scene as shipped and checks the car's bindings and the free road in front of it, which
// the trace tests depend on.
TEST(CarTemplates, TheTuningSceneHasOnePlayerOneCarOnAClearStraight) {
  // No ground from the helper, since the scene brings its own road.
  DriveWorld world(false);
  auto loaded = world.engine.scenes().LoadNow("TuningZone");
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  const auto cars = world.engine.FindAllWithTag("Car");
  ASSERT_EQ(cars.size(), 1u);
  auto* car = cars[0]->GetComponent<CarController>();
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(car->playerNumber, 1);
  // With this off the car keeps the bindings authored in the scene, and the two checks below read
  // those and not the settings store's.
  EXPECT_FALSE(car->b_InitInputWhenGameStart);
  EXPECT_EQ(car->key_Up, platform::KeyCode::UpArrow);
  EXPECT_EQ(car->Input_Accelerator, "Joystick1Axis6");
  EXPECT_FALSE(world.engine.FindAllWithTag("Wall").empty());

  // 40 units ahead of the car, and its width either side, nothing but the road.
  const platform::Vec3 start = car->transform().position();
  const platform::Vec3 ahead = car->transform().forward();
  std::vector<platform::Collider*> found;
  // The half extents of 1, 0.4 and 20.5 around a centre 21 ahead cover 0.5 to 41.5 units in front
  // of the car and one unit to either side. Raised by 0.5, the box spans 0.1 to 0.9 above the
  // car's root and so stays clear of the road surface.
  const platform::Vec3 centre = start + ahead * 21.0f + platform::Vec3(0, 0.5f, 0);
  platform::Physics::OverlapBox(world.engine, centre, {1.0f, 0.4f, 20.5f},
                                car->transform().rotation(), platform::kAllLayers, found);
  // The box starts close enough to touch the car's own colliders, so those are accepted and
  // anything else fails by its path.
  for (platform::Collider* collider : found)
    EXPECT_TRUE(collider->gameObject().transform().IsChildOf(car->gameObject()))
        << collider->gameObject().Path() << " is in the way";
}

}  // namespace
}  // namespace pitlane
