/*
 * Drives the camera views through a whole running race rather than in isolation. A shared fixture
 * puts the view switcher on player 1's follow camera, opens the race and lets it settle, and the
 * tests then step it frame by frame. Switching is triggered both by scripted key events and by
 * direct calls. A probe component records the camera during the frame, so the drawn pose can be
 * told apart from the follow camera's own pose, read once the step is over.
 */
#include "vehicle/camera_modes.h"

#include <gtest/gtest.h>

#include "platform/input_script.h"
#include "race/race_world.h"
#include "vehicle/cam_follow.h"

namespace pitlane {
namespace {

using platform::KeyCode;
using platform::Vec3;
using race_testing::RaceWorld;

// Reads where the camera is while the frame is drawn: its Update runs after the views'.
class DrawnPose final : public platform::Component {
  PITLANE_TYPE(DrawnPose)

 public:
  platform::Ref<CarController> car;
  float distance = 0.0f;
  void Update() override {
    if (car) distance = glm::distance(transform().position(), car->transform().position());
  }
};

struct Views {
  RaceWorld world;
  CameraModes* modes = nullptr;

  // Player 1's camera with the views, in a race that starts at once.
  Views() {
    modes = world.camP1->gameObject().AddComponent<CameraModes>();
    // At a fixed step of 0.02 s, a rotation damping of 3 closes 6% of the heading gap per step.
    // With zero damping the camera would never turn.
    world.camP1->rotationDamping = world.camP2->rotationDamping = 3.0f;
    world.camP1->heightDamping = world.camP2->heightDamping = 2.0f;
    world.inventory->b_Countdown = false;
    world.Choose("Arcade", 1);
    world.Open();
    world.Step(5);
  }
};

TEST(CameraModes, TheCameraKeyGoesRoundTheViewsAndTheLookBackHolds) {
  Views views;
  CameraModes& modes = *views.modes;
  RaceWorld& world = views.world;
  // Timeline frames count from the engine's first.
  const auto at = [&](int frame) { return std::to_string(world.engine.time().frameCount + frame); };
  auto script = platform::ScriptedInput::Parse(R"({"events": [{"frame": )" + at(0) +
                                                   R"(, "tap": "RightShift"},
                     {"frame": )" + at(4) + R"(, "tap": "Joystick1Button18"},
                     {"frame": )" + at(8) + R"(, "tap": "RightShift"},
                     {"frame": )" + at(12) + R"(, "key": "RightControl", "down": true},
                     {"frame": )" + at(14) + R"(, "key": "RightControl", "down": false}]})",
                                               "views.json");
  ASSERT_TRUE(script.ok());
  EXPECT_EQ(modes.view(), CameraModes::View::Follow) << "the follow camera is the default";
  world.engine.SetInputBackend(std::move(*script));
  const CameraModes::View order[] = {CameraModes::View::Chase, CameraModes::View::Bumper,
                                     CameraModes::View::Follow};
  // The taps are four frames apart, so each pass takes in exactly one, and the third brings the
  // cycle back to Follow.
  for (CameraModes::View next : order) {
    world.Step(4);
    EXPECT_EQ(modes.view(), next);
  }
  // The loop has used twelve frames, so these two take in the press at offset 12 and stop short of
  // the release at 14.
  world.Step(2);
  EXPECT_TRUE(modes.lookingBack());
  world.Step(2);
  EXPECT_FALSE(modes.lookingBack());
}

TEST(CameraModes, EachViewIsDrawnFromItsOwnPlaceAndTheFollowCameraNeverNotices) {
  // The same race twice, once looking through the views: the follow camera's own pose at the
  // end of each frame is the same, whatever was drawn.
  struct Pose {
    Vec3 position;
    platform::Quat rotation;
  };
  auto run = [](bool switching, std::vector<Pose>& poses, std::vector<float>& drawnDistances) {
    Views views;
    RaceWorld& world = views.world;
    CarController& car = *world.Car(0);
    auto* drawn = world.camP1->gameObject().AddComponent<DrawnPose>();
    drawn->car = &car;
    for (int frame = 0; frame < 120; ++frame) {
      // Setting the speed anew each frame keeps the car's motion the same in both runs.
      car.rb->SetVelocity(car.transform().forward() * 2.0f);
      // Switches at frames 30, 60 and 90; frame 0 is left out so that the run begins in Follow.
      if (switching && frame % 30 == 0 && frame > 0) views.modes->NextView();
      world.Step();
      const platform::Transform& camera = world.camP1->transform();
      poses.push_back({camera.position(), camera.rotation()});
      drawnDistances.push_back(drawn->distance);
    }
  };
  std::vector<Pose> plain, switched;
  std::vector<float> plainDrawn, switchedDrawn;
  run(false, plain, plainDrawn);
  run(true, switched, switchedDrawn);
  ASSERT_EQ(plain.size(), switched.size());
  for (std::size_t i = 0; i < plain.size(); ++i) {
    // Equality is exact because the follow camera damps from its previous pose: a view offset left
    // behind in one frame would carry into the next.
    EXPECT_EQ(plain[i].position, switched[i].position) << "frame " << i;
    EXPECT_EQ(plain[i].rotation, switched[i].rotation) << "frame " << i;
  }
  // Frames 0-29 follow, 30-59 chase (farther), 60-89 bumper (on the car), 90-119 follow.
  EXPECT_NEAR(switchedDrawn[20], plainDrawn[20], 1e-4f);
  // Each sample lies 20 frames into its block of 30, well after the switch.
  EXPECT_GT(switchedDrawn[50], plainDrawn[50] * 1.6f);
  EXPECT_LT(switchedDrawn[80], 0.6f);
  EXPECT_NEAR(switchedDrawn[110], plainDrawn[110], 1e-4f);
}

TEST(CameraModes, AKnockShakesTheViewForAMomentAndAStrongerOneTakesOver) {
  Views views;
  CameraModes& modes = *views.modes;
  modes.Shake(0.3f);
  EXPECT_FLOAT_EQ(modes.shakeLeft(), modes.shakeSeconds);
  views.world.Seconds(0.2f);
  const float left = modes.shakeLeft();
  EXPECT_LT(left, modes.shakeSeconds);
  modes.Shake(0.1f);
  EXPECT_FLOAT_EQ(modes.shakeLeft(), left) << "a weaker knock changes nothing";
  modes.Shake(0.9f);
  EXPECT_FLOAT_EQ(modes.shakeLeft(), modes.shakeSeconds);
  views.world.Seconds(0.5f);
  // Exactly zero, so the remaining time stops there instead of running negative.
  EXPECT_EQ(modes.shakeLeft(), 0.0f);
}

}  // namespace
}  // namespace pitlane
