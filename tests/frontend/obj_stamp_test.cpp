/*
 * These tests drive one stamp component frame by frame and measure when it reports its end and at
 * what scale it lands. The fixture puts an image and the stamp on one object and runs a frame
 * before a test touches them. A test then sets the speed or the waiting flag, starts the animation
 * and turns the count of 1/60 s frames back into seconds.
 */
#include "frontend/obj_stamp.h"

#include <gtest/gtest.h>

#include "frontend/ui_harness.h"
#include "platform/ui/ui.h"

namespace pitlane {
namespace {

using harness::MenuWorld;

struct StampWorld : MenuWorld {
  StampWorld() {
    platform::GameObject* object = scene->CreateObject("Stamp");
    image = object->AddComponent<platform::Image>();
    // Hidden first, so that a visible image later can only come from the animation having shown
    // it.
    image->enabled = false;
    stamp = object->AddComponent<objStamp>();
    Frame();
  }
  // Frames until the stamp reports its end; -1 when it has not ended after 10 s.
  int FramesToEnd() {
    for (int frame = 1; frame <= 600; ++frame) {
      Frame();
      if (stamp->Zarvo_CheckIfAnimationEnded()) return frame;
    }
    return -1;
  }
  platform::Image* image = nullptr;
  objStamp* stamp = nullptr;
};

TEST(objStamp, AStampShrinksOntoItsRestScaleAndThenReportsItsEnd) {
  StampWorld world;
  world.stamp->speed = 8.0f;
  world.stamp->AP_LogoAnimation();
  // Shown at once, large.
  EXPECT_TRUE(world.image->enabled);
  EXPECT_EQ(world.stamp->transform().localScale(), platform::Vec3(5.0f, 5.0f, 1.0f));
  EXPECT_FALSE(world.stamp->b_AnimationEnded);
  // 4·√2 at 8 a second: about 0.71 s.
  const int frames = world.FramesToEnd();
  // The tolerance accepts 41 to 44 frames, since 0.68 s is 40.8 frames and 0.74 s is 44.4.
  EXPECT_NEAR(frames / 60.0, 0.71, 0.03);
  EXPECT_EQ(world.stamp->transform().localScale(), platform::Vec3(1.0f));
}

TEST(objStamp, WaitingAddsAQuarterSecondBeforeAndASecondAfter) {
  StampWorld world;
  world.stamp->speed = 8.0f;
  world.stamp->b_WaitBeforMoving = true;
  world.stamp->AP_LogoAnimation();
  EXPECT_FALSE(world.image->enabled);
  EXPECT_NEAR(world.FramesToEnd() / 60.0, 0.71 + 1.25, 0.05);
}

TEST(objStamp, ARestartLandsOnTheScaleItStartsFromAndAStampThatCannotMoveLandsAtOnce) {
  StampWorld world;
  world.stamp->transform().SetLocalScale({2.0f, 2.0f, 1.0f});
  world.stamp->speed = 20.0f;
  world.stamp->AP_LogoAnimation();
  ASSERT_GT(world.FramesToEnd(), 0);
  // The rest scale comes from the object as it stood, here 2, and the second run must land there
  // again.
  EXPECT_EQ(world.stamp->startScale, platform::Vec3(2.0f, 2.0f, 1.0f));
  world.stamp->AP_LogoAnimation();
  EXPECT_FALSE(world.stamp->b_AnimationEnded);
  EXPECT_GT(world.FramesToEnd(), 0);
  EXPECT_EQ(world.stamp->transform().localScale(), platform::Vec3(2.0f, 2.0f, 1.0f));

  world.stamp->speed = 0.0f;
  world.stamp->AP_LogoAnimation();
  EXPECT_EQ(world.FramesToEnd(), 1);
  EXPECT_TRUE(platform::Log::CapturedContains("never lands"));
}

}  // namespace
}  // namespace pitlane
