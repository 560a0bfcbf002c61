#pragma once

// A small world for car tests: an engine with the game's types, physics and content, a scene
// with flat ground on the road layer, and helpers to place cars and step time.

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "ai/car_ai.h"
#include "app/game_types.h"
#include "platform/core/log.h"
#include "platform/engine.h"
#include "platform/physics/physics.h"
#include "platform/scene/scene_manager.h"
#include "vehicle/car_controller.h"

namespace pitlane::vehicle_testing {

inline constexpr const char* kCarTemplates[] = {"cars/Car_01", "cars/Car_02", "cars/Car_03"};

class DriveWorld {
 public:
  // With `ground`, a 400 x 400 flat road at y = 0.
  explicit DriveWorld(bool ground = true) {
    platform::Log::SetQuiet(true);
    app::RegisterGameTypes(engine.types());
    platform::InstallPhysics(engine);
    const platform::Status root = engine.scenes().SetContentRoot(PITLANE_SOURCE_DIR "/content");
    EXPECT_TRUE(root.ok()) << (root.ok() ? "" : root.error().message);
    scene = &engine.CreateScene("DriveWorld");
    if (ground) AddFlat("Ground", 400.0f);
  }

  // A square of flat road at y = 0, as a triangle mesh in 100-unit cells wound
  // counter-clockwise seen from above (roads are meshes; rays against them are exact).
  platform::GameObject* AddFlat(const std::string& name, float size) {
    platform::GameObject* flat = scene->CreateObject(name);
    auto* mesh = flat->AddComponent<platform::MeshCollider>();
    const int cells = std::max(1, static_cast<int>(size / 100.0f));
    const float cell = size / static_cast<float>(cells);
    for (int i = 0; i <= cells; ++i)
      for (int j = 0; j <= cells; ++j)
        mesh->vertices.emplace_back(-size / 2 + i * cell, 0.0f, -size / 2 + j * cell);
    for (int i = 0; i < cells; ++i)
      for (int j = 0; j < cells; ++j) {
        const int a = i * (cells + 1) + j;
        const int b = a + cells + 1;
        mesh->triangles.insert(mesh->triangles.end(), {a, a + 1, b, b, a + 1, b + 1});
      }
    return flat;
  }

  // A static box on the road layer.
  platform::GameObject* AddBox(const std::string& name, const platform::Vec3& position,
                               const platform::Vec3& size, const std::string& tag = "") {
    platform::GameObject* box = scene->CreateObject(name);
    if (!tag.empty()) box->SetTag(tag);
    box->transform().SetPosition(position);
    box->AddComponent<platform::BoxCollider>()->size = size;
    return box;
  }

  // A car from a template, standing on the ground (its root at the usual ride height) and
  // facing +z turned by `yaw` degrees. Bindings are the scene-authored defaults (arrow keys),
  // not the settings store's.
  CarController* SpawnCar(const std::string& templateName = kCarTemplates[0],
                          const platform::Vec3& position = {0.0f, 0.16f, 0.0f},
                          const platform::Vec3& eulerDegrees = {0.0f, 0.0f, 0.0f},
                          int playerNumber = 1) {
    auto original = engine.scenes().Template(templateName);
    EXPECT_TRUE(original.ok()) << (original.ok() ? "" : original.error().message);
    if (!original.ok()) return nullptr;
    platform::GameObject* car =
        engine.Instantiate(**original, position, platform::QuatFromEuler(eulerDegrees));
    auto* controller = car->GetComponent<CarController>();
    controller->playerNumber = playerNumber;
    controller->b_InitInputWhenGameStart = false;
    return controller;
  }

  // Makes the car's CarAI drive it (read before the car's first frame).
  static void MakeComputerCar(CarController& car) {
    car.gameObject().GetComponent<CarAI>()->enabled = true;
  }

  // One frame of exactly one physics step.
  void Step(int steps = 1) {
    for (int i = 0; i < steps; ++i) engine.RunFrame(platform::Time::kFixedStep);
  }
  void Seconds(float seconds) {
    Step(static_cast<int>(seconds / platform::Time::kFixedStep + 0.5f));
  }

  void Hold(platform::KeyCode key, bool down = true) { engine.input().SetKey(key, down); }
  void SetAxis(const std::string& name, float value) { engine.input().SetAxis(name, value); }

  platform::Engine engine;
  platform::Scene* scene = nullptr;
};

// How far the car's up axis leans from the world's up, degrees.
inline float Tilt(const CarController& car) {
  return platform::Angle(car.transform().up(), platform::kUp);
}

inline float ForwardSpeed(const CarController& car) {
  return car._localVelovity();
}

}  // namespace pitlane::vehicle_testing
