/*
 * Checks that a button's neighbour in one named direction can be replaced while the other three
 * and the navigation mode stay as they were. A table of direction strings is run against the same
 * button, and a key press then shows that focus follows the new link.
 */
#include "frontend/zarvo_change_button_navigation.h"

#include <gtest/gtest.h>

#include "frontend/ui_harness.h"

namespace pitlane {
namespace {

using platform::Button;
using platform::Navigation;

TEST(Zarvo_ChangeButtonNavigation, ReplacesOnlyTheNamedNeighbour) {
  harness::MenuWorld world;
  world.MakeCanvas(1, 0);
  Button* btn = world.MakeButton("btn_Car", world.pages[0]);
  Button* up = world.MakeButton("btn_Up", world.pages[0]);
  Button* down = world.MakeButton("btn_Down", world.pages[0]);
  Button* left = world.MakeButton("btn_Left", world.pages[0]);
  Button* right = world.MakeButton("btn_Right", world.pages[0]);
  Button* fresh = world.MakeButton("btn_New", world.pages[0]);
  // Four different neighbours, so a replacement written to the wrong side shows up.
  Navigation authored;
  authored.mode = "Explicit";
  authored.selectOnUp = up;
  authored.selectOnDown = down;
  authored.selectOnLeft = left;
  authored.selectOnRight = right;

  struct Case {
    const char* direction;
    Button* expectedUp;
    Button* expectedDown;
    Button* expectedLeft;
    Button* expectedRight;
  };
  // The direction must match exactly: "Down" puts fresh below, while "down", "DOWN", an empty
  // string and "Down " with a trailing space change nothing.
  const Case cases[] = {
      {"Down", up, fresh, left, right}, {"Up", fresh, down, left, right},
      {"Left", up, down, fresh, right}, {"Right", up, down, left, fresh},
      {"down", up, down, left, right},  {"DOWN", up, down, left, right},
      {"", up, down, left, right},      {"Down ", up, down, left, right},
  };
  Zarvo_ChangeButtonNavigation rewire;
  for (const Case& c : cases) {
    // Restores the authored links for each case, so one replacement does not carry over into the
    // next.
    btn->SetNavigation(authored);
    rewire.Zarvo_NewButtonNavigation(btn, fresh, c.direction);
    const Navigation& now = btn->navigation();
    EXPECT_EQ(now.mode, "Explicit") << c.direction;
    EXPECT_EQ(now.selectOnUp.get(), c.expectedUp) << c.direction;
    EXPECT_EQ(now.selectOnDown.get(), c.expectedDown) << c.direction;
    EXPECT_EQ(now.selectOnLeft.get(), c.expectedLeft) << c.direction;
    EXPECT_EQ(now.selectOnRight.get(), c.expectedRight) << c.direction;
  }

  // The pad then follows the new neighbour.
  btn->SetNavigation(authored);
  rewire.Zarvo_NewButtonNavigation(btn, fresh, "Down");
  // Set before the event system's first frame, so focus starts on btn and the arrow key has a link
  // to follow. The buttons share one position, so their layout cannot explain the move.
  world.MakeEventSystem()->firstSelected = &btn->gameObject();
  world.Frame();
  world.Tap(platform::KeyCode::DownArrow);
  EXPECT_EQ(world.focus->currentSelectedGameObject(), &fresh->gameObject());
  // A null button must be ignored without a crash.
  rewire.Zarvo_NewButtonNavigation(nullptr, fresh, "Down");  // nothing to rewire
}

}  // namespace
}  // namespace pitlane
