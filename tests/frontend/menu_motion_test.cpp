/*
 * Steps small scenes frame by frame, at 60 frames a second, and checks what the menu's moving
 * parts have done by then. The first two tests set up curves or rely on default speeds and compare
 * transforms with values worked out from them. The last moves the pointer and the focus over a
 * button and reads which marker objects are active.
 */
#include "frontend/menu_motion.h"

#include <gtest/gtest.h>

#include "frontend/menu_world.h"
#include "frontend/zarvo_button_tasks.h"

namespace pitlane {
namespace {

using harness::GameMenuWorld;
using platform::ResponseCurve;

TEST(MenuMotion, LoopsFollowTheirCurveOnTheirOwnAxesOnly) {
  GameMenuWorld world;
  auto* mover = world.Add<objTranslate>("Mover");
  mover->transform().SetLocalPosition({2.0f, 4.0f, 6.0f});
  // The curve scales the starting position: 4 times 0.5 gives the low of 2, and 4 times 1.5 the
  // high of 6. Only Y is switched on, so X and Z must stay exactly as placed.
  mover->curve = ResponseCurve({{0.0f, 0.5f}, {0.5f, 1.5f}, {1.0f, 0.5f}});
  mover->AxisY = true;
  mover->speed = 1.0f;
  auto* pulse = world.Add<objGrow>("Pulse");
  pulse->transform().SetLocalScale({2.0f, 3.0f, 7.0f});
  pulse->curve = ResponseCurve::Constant(1.0f);
  // Both start outside the mover's range, so the first frame replaces them.
  float lowest = 100.0f, highest = -100.0f;
  for (int frame = 0; frame < 120; ++frame) {
    world.Frame();
    const platform::Vec3 at = mover->transform().localPosition();
    EXPECT_EQ(at.x, 2.0f);
    EXPECT_EQ(at.z, 6.0f);
    lowest = std::min(lowest, at.y);
    highest = std::max(highest, at.y);
    // A constant curve of 1 keeps X and Y at their authored 2 and 3, but Z is set to 1 whatever it
    // was, here 7.
    EXPECT_EQ(pulse->transform().localScale(), platform::Vec3(2.0f, 3.0f, 1.0f));
  }
  EXPECT_NEAR(lowest, 2.0f, 0.1f);
  EXPECT_NEAR(highest, 6.0f, 0.1f);
}

TEST(MenuMotion, TurnsAndTheOneShotScaleRunItsCourse) {
  GameMenuWorld world;
  auto* stand = world.Add<SimpleRotation>("Stand");
  auto* wheel = world.Add<RotateCircle>("Wheel");
  auto* target = world.Add<platform::RectTransform>("Target");
  auto* once = world.Add<SimpleScale>("Once");
  once->rectTransform = target;
  once->curveX = ResponseCurve::Linear(0.0f, 0.0f, 1.0f, 2.0f);
  once->curveY = ResponseCurve::Linear(0.0f, 0.0f, 1.0f, 3.0f);
  once->startAnimation = true;
  world.Frame(60);
  // The stand turns about 10 degrees in a second, and its direction is left open. The wheel's sign
  // is checked.
  EXPECT_NEAR(std::abs(stand->transform().localEulerAngles().y), 10.0f, 0.2f);
  EXPECT_NEAR(wheel->angle(), -60.0f, 1.0f);
  // Two a second: done after half a second, at its final scale, and a second start jumps there.
  EXPECT_FALSE(once->startAnimation);
  // The time stops at exactly 1, the end of both curves, so the scale ends on their last values, 2
  // and 3.
  EXPECT_EQ(once->tmpTime, 1.0f);
  EXPECT_EQ(target->transform().localScale(), platform::Vec3(2.0f, 3.0f, 1.0f));
}

TEST(Zarvo_ButtonTasks, ShowsItsOwnMarkerWhileHoveredOrFocusedAndHidesAllWhenLeft) {
  struct Case {
    int slot;
    bool shown[3];
  };
  // Slot 5 has no marker of its own, so its row is simply the authored state, which must never
  // change.
  const Case cases[] = {{0, {true, false, false}},
                        {1, {false, true, false}},
                        {2, {false, false, true}},
                        {5, {true, true, false}}};
  for (const Case& c : cases) {
    GameMenuWorld world;
    world.MakeCanvas(1, 0);
    world.MakeEventSystem();
    platform::Button* button = world.MakeButton("Button", world.pages[0]);
    platform::GameObject* markers[3];
    for (int i = 0; i < 3; ++i) {
      markers[i] = world.scene->CreateObject("Marker_" + std::to_string(i));
      markers[i]->SetActive(i < 2);  // as authored: two shown, so a change is visible
    }
    auto* tasks = button->gameObject().AddComponent<Zarvo_ButtonTasks>();
    tasks->objArrow_01 = markers[0];
    tasks->objArrow_02 = markers[1];
    tasks->objArrow_03 = markers[2];
    tasks->slotNumber = c.slot;
    world.Frame();
    world.Touch(platform::Input::PointerEvent::Kind::Move, {640.0f, 360.0f}, 0);
    world.Frame();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(markers[i]->activeSelf(), c.shown[i]) << c.slot << i;
    // The pointer leaves while another control may hold the focus: all three go.
    world.Touch(platform::Input::PointerEvent::Kind::Move, {10.0f, 10.0f}, 0);
    world.Frame();
    // Leaving hides all three markers for slots 0 to 2, including one that was authored as shown.
    // An unknown slot touches none.
    const bool known = c.slot >= 0 && c.slot <= 2;
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(markers[i]->activeSelf(), known ? false : i < 2) << c.slot << i;
    // The focus shows it too.
    button->Select();
    world.Frame();
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(markers[i]->activeSelf(), known ? c.shown[i] : i < 2) << c.slot << i;
  }
}

}  // namespace
}  // namespace pitlane
