#include "vehicle/cam_follow.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "platform/render/camera.h"
#include "vehicle/drive_world.h"

namespace pitlane {
namespace {

using platform::GameObject;
using platform::Vec3;
using vehicle_testing::DriveWorld;

constexpr float kStep = platform::Time::kFixedStep;

// A follow camera and a bare target in an empty world.
struct CameraRig {
  CameraRig() : world(false) {
    target = world.scene->CreateObject("Target");
    GameObject* object = world.scene->CreateObject("Camera");
    object->SetTag("CarCamera");
    object->AddComponent<platform::Camera>();
    camera = object->AddComponent<Cam_Follow>();
    camera->target = target;
  }

  // The camera as authored: at a heading, at a height.
  void PlaceCamera(float heading, float y = 0.0f) {
    camera->transform().SetPositionAndRotation({0.0f, y, 0.0f},
                                               platform::QuatFromEuler({0.0f, heading, 0.0f}));
  }
  void TurnTarget(float heading) { target->transform().SetEulerAngles({0.0f, heading, 0.0f}); }
  float CameraHeading() const { return camera->transform().eulerAngles().y; }

  DriveWorld world;
  GameObject* target = nullptr;
  Cam_Follow* camera = nullptr;
};

// The difference of two headings, the short way round.
float HeadingGap(float a, float b) {
  const float gap = std::fmod(std::abs(a - b), 360.0f);
  return std::min(gap, 360.0f - gap);
}

TEST(CamFollow, ACameraWithoutTargetOrPausedStaysWhereItIs) {
  for (const bool paused : {false, true}) {
    CameraRig rig;
    rig.camera->rotationDamping = rig.camera->heightDamping = 10.0f;
    rig.target->transform().SetPosition({5.0f, 1.0f, 5.0f});
    if (paused)
      rig.camera->Pause();
    else
      rig.camera->target = nullptr;
    rig.PlaceCamera(30.0f, 2.0f);
    const Vec3 at = rig.camera->transform().position();
    const platform::Quat turned = rig.camera->transform().rotation();
    rig.world.Step(10);
    EXPECT_EQ(rig.camera->transform().position(), at) << (paused ? "paused" : "no target");
    EXPECT_EQ(rig.camera->transform().rotation(), turned) << (paused ? "paused" : "no target");
  }
}

TEST(CamFollow, TheHeadingFollowsTheShortWayRoundByTheDampedFraction) {
  struct Row {
    float from, to, fraction, expected;
  };
  const Row rows[] = {
      {350.0f, 10.0f, 0.5f, 0.0f},  // 20 degrees through north, not 340 back
      {10.0f, 350.0f, 0.5f, 0.0f},  // and the other way
      {170.0f, -170.0f, 0.5f, 180.0f}, {0.0f, 90.0f, 0.25f, 22.5f},
      {0.0f, 90.0f, 1.0f, 90.0f},  // damping x step of 1 snaps
      {0.0f, 90.0f, 2.5f, 90.0f},  // and more than 1 is clamped, not overshot
      {0.0f, 90.0f, 0.0f, 0.0f},   // no damping: the camera never turns
  };
  for (const Row& row : rows) {
    CameraRig rig;
    rig.camera->rotationDamping = row.fraction / kStep;
    rig.PlaceCamera(row.from);
    rig.TurnTarget(row.to);
    rig.world.Step();
    EXPECT_LT(HeadingGap(rig.CameraHeading(), row.expected), 1e-3f)
        << row.from << " toward " << row.to << " by " << row.fraction << ": "
        << rig.CameraHeading();
  }
}

TEST(CamFollow, FullDampingSnapsToATurningTargetEveryStep) {
  CameraRig rig;
  rig.camera->rotationDamping = 60.0f;  // 1.2 of the difference per step
  rig.PlaceCamera(0.0f);
  for (int step = 0; step < 20; ++step) {
    const float heading = 17.0f * static_cast<float>(step);
    rig.TurnTarget(heading);
    rig.world.Step();
    EXPECT_LT(HeadingGap(rig.CameraHeading(), heading), 1e-3f) << "step " << step;
  }
}

TEST(CamFollow, TheCameraSitsDistanceBehindAtTheDampedHeightAndLooksAtTheTarget) {
  CameraRig rig;
  rig.camera->rotationDamping = 1.0f / kStep;
  rig.camera->heightDamping = 0.5f / kStep;
  rig.camera->distance = 4.0f;
  rig.camera->height = 2.0f;
  rig.target->transform().SetPositionAndRotation({10.0f, 1.0f, -3.0f},
                                                 platform::QuatFromEuler({20.0f, 90.0f, 0.0f}));
  rig.PlaceCamera(90.0f, 0.0f);
  rig.world.Step();
  // The target faces +x (pitched nose down; only the heading counts): the camera is 4 behind
  // on the horizontal, and half-way from its height 0 toward 1 + 2.
  const Vec3 at = rig.camera->transform().position();
  EXPECT_NEAR(at.x, 6.0f, 1e-4f);
  EXPECT_NEAR(at.z, -3.0f, 1e-4f);
  EXPECT_NEAR(at.y, 1.5f, 1e-4f);
  const Vec3 toTarget = glm::normalize(Vec3(10.0f, 1.0f, -3.0f) - at);
  EXPECT_GT(glm::dot(rig.camera->transform().forward(), toTarget), 0.99999f);
  EXPECT_NEAR(rig.camera->transform().right().y, 0.0f, 1e-5f) << "no roll: world up is up";

  // The height closes in step by step, halving the gap each time.
  rig.world.Step();
  EXPECT_NEAR(rig.camera->transform().position().y, 2.25f, 1e-4f);
}

TEST(CamFollow, PausingTwiceResumes) {
  CameraRig rig;
  rig.camera->rotationDamping = 1.0f / kStep;
  rig.PlaceCamera(0.0f);
  rig.TurnTarget(45.0f);
  rig.camera->Pause();
  EXPECT_TRUE(rig.camera->b_Pause);
  rig.world.Step(3);
  EXPECT_LT(HeadingGap(rig.CameraHeading(), 0.0f), 1e-3f);
  rig.camera->Pause();
  EXPECT_FALSE(rig.camera->b_Pause);
  rig.world.Step();
  EXPECT_LT(HeadingGap(rig.CameraHeading(), 45.0f), 1e-3f);
}

TEST(CamFollow, FindingTheTargetByItselfTakesTheLastCarInSceneOrder) {
  for (const bool automatic : {true, false}) {
    DriveWorld world;
    CarController* first = world.SpawnCar(vehicle_testing::kCarTemplates[0], {0, 0.16f, 0});
    CarController* last =
        world.SpawnCar(vehicle_testing::kCarTemplates[1], {3, 0.16f, 0}, {0.0f, 0.0f, 0.0f}, 2);
    // Tagged like a car, but no car.
    world.scene->CreateObject("Decoy")->SetTag("Car");
    GameObject* object = world.scene->CreateObject("Camera");
    auto* camera = object->AddComponent<Cam_Follow>();
    camera->b_Find_Target_Automatically = automatic;
    world.Step();
    if (automatic) {
      EXPECT_EQ(camera->target.get(), last->camTarget.get());
    } else {
      EXPECT_FALSE(camera->target);
    }
    EXPECT_NE(first->camTarget.get(), last->camTarget.get());
  }
}

}  // namespace
}  // namespace pitlane
