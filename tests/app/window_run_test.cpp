/*
 * Checks FrameWait, which gives the seconds still to wait before the next frame, against a table
 * of refresh rates, focus states and times since the last frame.
 */
#include "app/window_run.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace pitlane::app {
namespace {

TEST(FrameWait, PacesToTheDisplayAndSlowsDownOffScreen) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double background = 1.0 / kBackgroundFramesPerSecond;
  struct Case {
    const char* name;
    double refreshHz;
    bool onScreenAndFocused;
    double sinceLastFrame;
    double wait;
  };
  // On screen the target is 0.95 of a refresh period less the time already gone, and not below 0:
  // at 60 Hz that is about 0.0158 s, so a frame of 0.05 s waits 0. Off screen the refresh rate
  // plays no part.
  const Case cases[] = {
      {"a frame just began at 60 Hz", 60.0, true, 0.0, 0.95 / 60.0},
      {"part of a frame gone at 144 Hz", 144.0, true, 0.002, 0.95 / 144.0 - 0.002},
      {"the frame took longer than the refresh", 60.0, true, 0.05, 0.0},
      {"unknown refresh rate counts as 60", 0.0, true, 0.0, 0.95 / 60.0},
      {"a refresh rate no display has", 1.0e9, true, 0.0, 0.95 / 60.0},
      {"a refresh rate that is not a number", nan, true, 0.0, 0.95 / 60.0},
      {"without the focus", 60.0, false, 0.0, background},
      {"without the focus, part gone", 144.0, false, 0.04, background - 0.04},
      {"a clock that went backwards", 60.0, true, -1.0, 0.95 / 60.0},
      {"a clock that reads nonsense", 60.0, false, nan, background},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(FrameWait(c.refreshHz, c.onScreenAndFocused, c.sinceLastFrame), c.wait, 1e-12);
  }
}

}  // namespace
}  // namespace pitlane::app
