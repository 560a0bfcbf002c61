#pragma once

// The car world of the vehicle tests, plus what a race scene gives the computer drivers: the
// target marker "P<n>_Target" with its steering point "P<n>_Target_Part2", the route on
// "Track_Path" and the difficulty table on "Game_Manager".

#include <string>
#include <vector>

#include "ai/car_ai.h"
#include "ai/track_route.h"
#include "data/difficulty_manager.h"
#include "vehicle/drive_world.h"

namespace pitlane::ai_testing {

inline platform::LayerMask Layers(std::initializer_list<int> layers) {
  platform::LayerMask mask;
  for (int layer : layers) mask.bits |= 1u << layer;
  return mask;
}

// Layers of the race scenes.
inline constexpr int kCarLayer = 8;
inline constexpr int kWallLayer = 16;

class AiWorld : public vehicle_testing::DriveWorld {
 public:
  using DriveWorld::DriveWorld;

  // The marker of car n at `position`, facing +z; returns its steering point, which sits on
  // the marker.
  platform::GameObject* AddTarget(int n, const platform::Vec3& position) {
    platform::GameObject* marker = scene->CreateObject("P" + std::to_string(n) + "_Target");
    marker->transform().SetPosition(position);
    return scene->CreateObject("P" + std::to_string(n) + "_Target_Part2", marker);
  }

  TrackRoute* AddRoute(const std::vector<platform::Vec3>& waypoints, bool smooth) {
    auto* route = scene->CreateObject("Track_Path")->AddComponent<TrackRoute>();
    route->waypoints = waypoints;
    route->smoothRoute = smooth;
    route->Rebuild();
    return route;
  }

  // A computer car whose driver steers toward "P<n>_Target_Part2".
  static constexpr int kBaseTurnRate = 70;

  CarController* SpawnComputerCar(
      const platform::Vec3& position, float yaw = 0.0f, int n = 2,
      const std::string& templateName = vehicle_testing::kCarTemplates[0]) {
    CarController* car = SpawnCar(templateName, position, {0.0f, yaw, 0.0f}, n);
    MakeComputerCar(*car);
    // Tests count with the driver's own base turn rate and a steering point that moves at
    // once, not the templates' tuning.
    CarAI& driver = *car->gameObject().GetComponent<CarAI>();
    driver.CarAIEulerRotation = kBaseTurnRate;
    driver.lineShiftRate = 0.0f;
    return car;
  }

  // A static box on the wall layer, tagged "Wall", turned by `yaw` degrees.
  platform::GameObject* AddWall(const platform::Vec3& position, const platform::Vec3& size,
                                float yaw = 0.0f) {
    platform::GameObject* wall = AddBox("Wall", position, size, "Wall");
    wall->SetLayer(kWallLayer);
    wall->transform().SetRotation(platform::QuatFromEuler({0.0f, yaw, 0.0f}));
    return wall;
  }
};

inline CarAI& DriverOf(const CarController& car) {
  return *car.gameObject().GetComponent<CarAI>();
}

}  // namespace pitlane::ai_testing
