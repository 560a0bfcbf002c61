/*
 * These tests pin down three layers: the fixed table of key and axis names, the per-frame state
 * kept by Input, and the JSON timelines that ScriptedInput plays into it. A frame opens with
 * BeginFrame, which drops the previous frame's press and release flags, pointer events and mouse
 * travel. Setters, or a timeline's Poll, then change the state, and the getters read it at once.
 * Held keys and axis values carry over from frame to frame, so the order of these calls decides
 * what a test sees. Later tests cover damaged timelines, out-of-range pointers, file loading and
 * copying a whole frame into another Input.
 */
#include "platform/input.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/input_script.h"
#include "platform/log.h"

namespace pitlane::platform {
namespace {

// Turns an enumerator into its number, so that the tests can check the order of keys and the
// distance between them.
int Index(KeyCode code) {
  return static_cast<int>(code);
}

TEST(KeyCodes, NamesRoundTripInTheFixedOrder) {
  const auto codes = AllKeyCodes();
  // AllKeyCodes leaves out None, hence one fewer than the count. This is an ASSERT because the
  // code further down reads codes.back(), which needs a list that is not empty.
  ASSERT_EQ(static_cast<int>(codes.size()), kKeyCodeCount - 1);
  EXPECT_EQ(KeyName(KeyCode::None), "None");

  // The views are kept without copying the text, so the names returned by KeyName must outlive
  // this loop.
  std::set<std::string_view> names;
  int previous = Index(KeyCode::None);
  int previousGroup = 0;
  for (KeyCode code : codes) {
    const std::string_view name = KeyName(code);
    // Numbers must rise strictly from one code to the next. As the comparison starts at None, no
    // key may share None's number or lie below it.
    EXPECT_GT(Index(code), previous) << name;
    previous = Index(code);
    EXPECT_TRUE(names.insert(name).second) << "duplicate name " << name;
    EXPECT_EQ(KeyCodeFromName(name), code) << name;

    // Bindings rely on the groups: every keyboard key, then the mouse, then the pads.
    const int group = name.starts_with("Joystick") ? 2 : name.starts_with("Mouse") ? 1 : 0;
    // The group may stay or rise but never fall: a mouse key listed after a pad button would give
    // 1 after 2 and fail here.
    EXPECT_GE(group, previousGroup) << name;
    previousGroup = group;
  }
  // The first pad button follows the last mouse button without a gap, and the last button of pad 4
  // closes the list. A key inserted between or after them breaks one of these two checks.
  EXPECT_EQ(Index(KeyCodeFromName("Joystick1Button0")), Index(KeyCode::Mouse6) + 1);
  EXPECT_EQ(codes.back(), KeyCodeFromName("Joystick4Button19"));

  // Names that bindings, scenes and timelines already use.
  for (const char* name : {"LeftArrow",
                           "RightArrow",
                           "UpArrow",
                           "DownArrow",
                           "Return",
                           "Escape",
                           "Space",
                           "A",
                           "P",
                           "H",
                           "Z",
                           "Alpha0",
                           "Alpha9",
                           "Keypad0",
                           "KeypadEnter",
                           "F1",
                           "F12",
                           "LeftShift",
                           "RightAlt",
                           "Backspace",
                           "Tab",
                           "Delete",
                           "PageDown",
                           "Mouse0",
                           "Mouse6",
                           "Joystick1Button16",
                           "Joystick2Button19",
                           "Joystick3Button0",
                           "Joystick4Button19"}) {
    // Going from name to code and back shows more than a successful lookup: a name that resolved
    // to some other key would come back as different text.
    const KeyCode code = KeyCodeFromName(name);
    EXPECT_NE(code, KeyCode::None) << name;
    EXPECT_EQ(KeyName(code), name);
  }
}

// The X key was once named after the key list's own macro parameter: every key must carry its
// own name, and a timeline or a binding must reach it by that name.
TEST(KeyCodes, EveryKeyIsFoundByItsOwnName) {
  // The whole list is walked, not a sample, so a key added later is covered without touching this
  // test.
  for (KeyCode code : AllKeyCodes()) {
    const std::string_view name = KeyName(code);
    EXPECT_EQ(name.find("PITLANE"), std::string_view::npos) << name;
    EXPECT_EQ(KeyCodeFromName(name), code) << name;
  }
  // The general loop would also pass if the key had some other unique name, so X is checked by its
  // literal text.
  EXPECT_EQ(KeyName(KeyCodeFromName("X")), "X");
  // A binding stored under the old name still means X.
  EXPECT_EQ(KeyCodeFromName("PITLANE_KEY_CODE_NAME"), KeyCodeFromName("X"));
  // The timeline parser has to accept the name too, because scripts reach keys through it and not
  // through KeyCodeFromName directly.
  auto timeline = ScriptedInput::Parse(R"({"events": [{"t": 0, "tap": "X"}]})", "x.json");
  EXPECT_TRUE(timeline.ok()) << (timeline.ok() ? "" : timeline.error().message);
}

TEST(KeyCodes, NamesMustMatchExactly) {
  // Each entry is a near miss: wrong case, stray spaces, an axis name, or a number one past the
  // end such as Mouse7 and Joystick1Button20. "None" gives None as well, so a caller cannot tell
  // it from an unknown name by the result alone.
  for (const char* name :
       {"", "leftarrow", "LEFTARROW", "Left Arrow", " A", "A ", "a", "Joystick1Axis6", "Horizontal",
        "Mouse X", "Mouse7", "Joystick1Button20", "Joystick5Button0", "JoystickButton0", "None"})
    EXPECT_EQ(KeyCodeFromName(name), KeyCode::None) << '"' << name << '"';
}

TEST(KeyCodes, GamepadButtonsAreNumberedByPadAndButton) {
  // Pads count from 1 and buttons from 0, which is why the two loops have different bounds.
  for (int pad = 1; pad <= kMaxGamepads; ++pad)
    for (int button = 0; button < kGamepadButtons; ++button)
      EXPECT_EQ(KeyName(GamepadButton(pad, button)),
                "Joystick" + std::to_string(pad) + "Button" + std::to_string(button));
  // Pads 0, 5 and -1 and buttons -1 and 20 lie outside the ranges. They must give None: if the
  // number were simply computed, button 20 of pad 1 would land on button 0 of pad 2.
  for (auto [pad, button] : {std::pair{0, 0}, {5, 0}, {1, -1}, {1, 20}, {-1, 3}})
    EXPECT_EQ(GamepadButton(pad, button), KeyCode::None) << pad << "/" << button;
}

TEST(Input, KeysAreHeldAndFlaggedForOneFrame) {
  Input input;
  // A new Input can be read before its first BeginFrame and reports nothing pressed.
  EXPECT_FALSE(input.AnyKeyDown());

  input.BeginFrame();
  // SetKey works immediately: the getters below see the press in the same frame, without waiting
  // for another BeginFrame.
  input.SetKey(KeyCode::UpArrow, true);
  EXPECT_TRUE(input.GetKey(KeyCode::UpArrow));
  EXPECT_TRUE(input.GetKeyDown(KeyCode::UpArrow));
  EXPECT_FALSE(input.GetKeyUp(KeyCode::UpArrow));
  EXPECT_TRUE(input.AnyKeyDown());

  // BeginFrame clears the press flag but not the held state. Only a change from released to held
  // raises the flag again.
  input.BeginFrame();
  input.SetKey(KeyCode::UpArrow, true);  // a back-end repeating the state is not a new press
  EXPECT_TRUE(input.GetKey(KeyCode::UpArrow));
  EXPECT_FALSE(input.GetKeyDown(KeyCode::UpArrow));
  EXPECT_FALSE(input.AnyKeyDown());

  input.BeginFrame();
  // A release raises the up flag only. AnyKeyDown reports new presses, so it stays false here.
  input.SetKey(KeyCode::UpArrow, false);
  EXPECT_FALSE(input.GetKey(KeyCode::UpArrow));
  EXPECT_TRUE(input.GetKeyUp(KeyCode::UpArrow));
  EXPECT_FALSE(input.AnyKeyDown());

  input.BeginFrame();
  // The up flag lasts one frame, and it goes away without any further SetKey call.
  EXPECT_FALSE(input.GetKeyUp(KeyCode::UpArrow));

  // A press and release inside one frame is still seen by both readers.
  input.BeginFrame();
  // The flags are latched for the frame: the release ends the hold but must not erase the press
  // flag. Otherwise a tap faster than one frame would be lost to code that reads GetKeyDown.
  input.SetKey(KeyCode::Joystick2Button9, true);
  input.SetKey(KeyCode::Joystick2Button9, false);
  EXPECT_FALSE(input.GetKey(KeyCode::Joystick2Button9));
  EXPECT_TRUE(input.GetKeyDown(KeyCode::Joystick2Button9));
  EXPECT_TRUE(input.GetKeyUp(KeyCode::Joystick2Button9));
  EXPECT_TRUE(input.AnyKeyDown());

  input.BeginFrame();
  // None is what a failed name lookup returns, so setting it must leave no trace, not even in
  // AnyKeyDown.
  input.SetKey(KeyCode::None, true);
  EXPECT_FALSE(input.GetKey(KeyCode::None));
  EXPECT_FALSE(input.GetKeyDown(KeyCode::None));
  EXPECT_FALSE(input.AnyKeyDown());
}

TEST(Input, AxisNamesResolveAndUnknownAxesReadZero) {
  // Axes count from 1, unlike buttons. The name and the pad and axis pair must lead to the same
  // id, and that id must lead back to the name.
  for (int pad = 1; pad <= kMaxGamepads; ++pad)
    for (int axis = 1; axis <= kGamepadAxes; ++axis) {
      const std::string name = "Joystick" + std::to_string(pad) + "Axis" + std::to_string(axis);
      EXPECT_EQ(Input::FindAxis(name), Input::GamepadAxis(pad, axis)) << name;
      EXPECT_EQ(Input::AxisName(Input::GamepadAxis(pad, axis)), name);
    }
  // Collecting the ids shows that no two of the named axes share a slot, where writing one would
  // change the other.
  std::set<Input::AxisId> ids;
  for (const char* name : {"Horizontal", "Vertical", "Submit", "Cancel", "Mouse X", "Mouse Y"}) {
    const Input::AxisId id = Input::FindAxis(name);
    EXPECT_NE(id, Input::kNoAxis) << name;
    EXPECT_TRUE(ids.insert(id).second) << name;
  }

  Input input;
  for (const char* name : {"", "horizontal", "Joystick1Axis0", "Joystick1Axis11", "Joystick5Axis1",
                           "Joystick1Button0", "MouseX"}) {
    EXPECT_EQ(Input::FindAxis(name), Input::kNoAxis) << name;
    // Writing before reading is the point: if unknown names shared a slot, the 1.0 stored here
    // would come back from the next line.
    input.SetAxis(name, 1.0f);
    EXPECT_EQ(input.GetAxis(name), 0.0f) << name;
  }
  // kNoAxis and kAxisCount, the first number past the valid ids, are the two ids most likely to
  // arrive by mistake. Both read 0 instead of indexing outside the table.
  EXPECT_EQ(input.GetAxis(Input::kNoAxis), 0.0f);
  EXPECT_EQ(input.GetAxis(Input::kAxisCount), 0.0f);
  // As with the names, axis 0 and pad 5 are just outside the ranges.
  EXPECT_EQ(Input::GamepadAxis(1, 0), Input::kNoAxis);
  EXPECT_EQ(Input::GamepadAxis(5, 1), Input::kNoAxis);
}

TEST(Input, AxisValuesAreClampedAndNonFiniteReadsZero) {
  // The log is shared by the whole process. Captured lines are cleared first so that the count
  // below holds only this test's warnings, and quiet mode is switched off again at the end. EXPECT
  // checks do not return early, so that last line is reached even when one fails.
  Log::SetQuiet(true);
  Log::ClearCaptured();
  Input input;
  const Input::AxisId axis = Input::FindAxis("Joystick2Axis3");

  // One value passed to SetAxis and what both forms of GetAxis must return for it.
  struct Case {
    float set;
    float expected;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // Finite values beyond the range are clamped, so 2.5 reads 1 and -7 reads -1. The infinities are
  // not clamped to the nearest end: like NaN they read 0, since they are no stick position at all.
  for (const Case& c : {Case{0.25f, 0.25f}, Case{1.0f, 1.0f}, Case{2.5f, 1.0f}, Case{-7.0f, -1.0f},
                        Case{std::nanf(""), 0.0f}, Case{inf, 0.0f}, Case{-inf, 0.0f}}) {
    // The axis starts from 0.5 so that a rejected value shows its effect: a NaN must give 0, not
    // leave the earlier 0.5 standing.
    input.SetAxis(axis, 0.5f);
    input.SetAxis(axis, c.set);
    EXPECT_EQ(input.GetAxis(axis), c.expected) << c.set;
    EXPECT_EQ(input.GetAxis("Joystick2Axis3"), c.expected) << c.set;
  }
  // A back-end sending NaN every frame must not flood the log.
  int warnings = 0;
  // Three of the cases are not finite, yet only one warning may name this axis. The comparison
  // adds 1 for a matching line and 0 for another.
  for (const Log::Line& line : Log::Captured())
    warnings +=
        line.level == Log::Level::Warning && line.text.find("Joystick2Axis3") != std::string::npos;
  EXPECT_EQ(warnings, 1);
  Log::SetQuiet(false);
}

TEST(Input, HorizontalAndVerticalCombineArrowsSticksAndDpads) {
  // Each case sets raw inputs and gives the two combined axes expected from them. The held keys
  // need not belong to the pad whose axes are set, so a case can mix sources.
  struct Case {
    std::vector<KeyCode> held;
    int pad;       // whose left stick and d-pad axes are set
    float stickX;  // raw axis values
    float stickY;
    float dpadX;
    float dpadY;
    // Expected results, with right and up positive. A raw stick y has the opposite sign, while the
    // d-pad's y axis already counts up as positive.
    float horizontal;
    float vertical;
  };
  // Contributions are added and the sum is clamped to -1..1. The right arrow with a stick at 0.5
  // gives 1.5 and reads 1, while the right arrow with a stick at -0.25 gives 0.75. Left and right
  // arrows together cancel to 0. In the last case d-pad button and d-pad axis both say right, and
  // the result is 1, not 2.
  const std::vector<Case> cases = {
      {{}, 1, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
      {{KeyCode::LeftArrow}, 1, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f},
      {{KeyCode::LeftArrow, KeyCode::RightArrow}, 1, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
      {{KeyCode::UpArrow}, 1, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f},
      // The letter keys are the players' driving keys (S, F, E, D for player 2), never the
      // menus' directions.
      {{KeyCode::A, KeyCode::S, KeyCode::D, KeyCode::W}, 1, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
      {{}, 1, -0.4f, 0.0f, 0.0f, 0.0f, -0.4f, 0.0f},
      {{}, 1, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 1.0f},  // stick pushed up
      {{}, 2, 0.0f, 0.6f, 0.0f, 0.0f, 0.0f, -0.6f},  // pad 2's stick pulled down
      {{KeyCode::RightArrow}, 1, 0.5f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f},
      {{KeyCode::RightArrow}, 3, -0.25f, 0.0f, 0.0f, 0.0f, 0.75f, 0.0f},
      {{}, 2, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f},  // d-pad right as an axis
      {{}, 1, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f},  // d-pad up as an axis
      {{KeyCode::Joystick2Button13}, 1, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f},  // d-pad left
      {{KeyCode::Joystick1Button12}, 1, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f},  // d-pad down
      // A back-end that reports the d-pad both ways still reads full travel.
      {{KeyCode::Joystick1Button14}, 1, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    // A new Input for every case keeps held keys and axis values from leaking into the next one.
    Input input;
    for (KeyCode key : c.held) input.SetKey(key, true);
    // On each pad, axes 1 and 2 are the left stick and 7 and 8 the d-pad, matching the field order
    // of Case.
    input.SetAxis(Input::GamepadAxis(c.pad, 1), c.stickX);
    input.SetAxis(Input::GamepadAxis(c.pad, 2), c.stickY);
    input.SetAxis(Input::GamepadAxis(c.pad, 7), c.dpadX);
    input.SetAxis(Input::GamepadAxis(c.pad, 8), c.dpadY);
    // The right stick and the triggers do not navigate.
    input.SetAxis(Input::GamepadAxis(c.pad, 3), 1.0f);
    // Together with axis 3 this is held at full travel in every case, so if either were counted,
    // even the first case, which expects 0 and 0, would fail.
    input.SetAxis(Input::GamepadAxis(c.pad, 6), 1.0f);
    EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), c.horizontal) << "case " << i;
    EXPECT_FLOAT_EQ(input.GetAxis("Vertical"), c.vertical) << "case " << i;
  }

  // Releasing the key takes its share away again.
  Input input;
  // No BeginFrame comes between press and release: the axis follows the held state at the moment
  // of reading.
  input.SetKey(KeyCode::RightArrow, true);
  input.SetKey(KeyCode::RightArrow, false);
  EXPECT_EQ(input.GetAxis("Horizontal"), 0.0f);
}

TEST(Input, APressWithinOneFrameShowsInTheAxisPeak) {
  Input input;
  input.BeginFrame();
  // Both keys are up again before anything is read, so the axis itself shows nothing and only the
  // peak tells that they were pressed.
  input.SetKey(KeyCode::Return, true);
  input.SetKey(KeyCode::Return, false);
  input.SetKey(KeyCode::LeftArrow, true);
  input.SetKey(KeyCode::LeftArrow, false);
  EXPECT_EQ(input.GetAxis("Submit"), 0.0f);
  EXPECT_EQ(input.GetAxisPeak("Submit"), 1.0f);
  // The peak keeps its sign and goes by distance from zero. A plain maximum would stay at 0 for a
  // press to the left.
  EXPECT_EQ(input.GetAxisPeak("Horizontal"), -1.0f);
  // The next frame starts from what is held.
  input.BeginFrame();
  // Nothing is held at this point, so the new frame's peak starts at 0.
  EXPECT_EQ(input.GetAxisPeak("Submit"), 0.0f);
  // The key goes down before the next BeginFrame and is still held when it runs. The new frame's
  // peak therefore starts at 1, although no input arrives during that frame.
  input.SetKey(KeyCode::UpArrow, true);
  input.BeginFrame();
  EXPECT_EQ(input.GetAxisPeak("Vertical"), 1.0f);
  EXPECT_EQ(input.GetAxisPeak("NoSuchAxis"), 0.0f);
}

TEST(Input, SubmitAndCancelFollowTheirKeys) {
  // A key and the axis it should drive to 1 while it is held.
  struct Case {
    KeyCode key;
    const char* axis;
  };
  for (const Case& c : {Case{KeyCode::Return, "Submit"}, Case{KeyCode::KeypadEnter, "Submit"},
                        Case{KeyCode::Escape, "Cancel"}}) {
    Input input;
    input.SetKey(c.key, true);
    EXPECT_EQ(input.GetAxis(c.axis), 1.0f) << KeyName(c.key);
    // The axis follows the hold and not the press flag, so it must still read 1 after a new frame
    // has cleared that flag.
    input.BeginFrame();
    EXPECT_EQ(input.GetAxis(c.axis), 1.0f) << "still held " << KeyName(c.key);
    input.SetKey(c.key, false);
    EXPECT_EQ(input.GetAxis(c.axis), 0.0f) << KeyName(c.key);
  }
  Input input;
  // Space must drive neither axis. Nothing else is held in this new Input, so any value other than
  // 0 comes from it.
  input.SetKey(KeyCode::Space, true);
  EXPECT_EQ(input.GetAxis("Submit"), 0.0f);
  EXPECT_EQ(input.GetAxis("Cancel"), 0.0f);
}

TEST(Input, ResetAllReleasesEverythingWithoutFlags) {
  Input input;
  // Every kind of state is filled first: a keyboard key, a pad button, raw axes, a list of pads
  // and a pointer.
  input.SetKey(KeyCode::UpArrow, true);
  input.SetKey(KeyCode::Joystick1Button16, true);
  input.SetAxis("Joystick1Axis6", 1.0f);
  input.SetAxis("Joystick1Axis1", -1.0f);
  input.SetGamepads({"Pad 1"});
  // Pressing pointer 0 also holds Mouse0, which is why that key is in the list checked below.
  input.AddPointerEvent({Input::PointerEvent::Kind::Down, 0, {5.0f, 6.0f}});
  // This clears the press flags while the keys stay held. An up flag seen after the reset could
  // then only have been raised by the reset itself.
  input.BeginFrame();

  // ResetAll drops the holds without reporting releases, so code that acts on GetKeyUp does not
  // take the reset for the player letting go.
  input.ResetAll();
  for (KeyCode key : {KeyCode::UpArrow, KeyCode::Joystick1Button16, KeyCode::Mouse0}) {
    EXPECT_FALSE(input.GetKey(key)) << KeyName(key);
    EXPECT_FALSE(input.GetKeyUp(key)) << KeyName(key);
  }
  EXPECT_FALSE(input.AnyKeyDown());
  // The combined axes are read too, because they would still show a direction if a held arrow or a
  // stick value had survived.
  for (const char* axis : {"Joystick1Axis6", "Joystick1Axis1", "Horizontal", "Vertical"})
    EXPECT_EQ(input.GetAxis(axis), 0.0f) << axis;
  // The list of connected pads survives: a reset concerns what is pressed, not what is plugged in.
  EXPECT_EQ(input.ConnectedGamepads(), std::vector<std::string>{"Pad 1"});

  // Keys pressed after the reset count as new presses.
  input.BeginFrame();
  // This works only if the reset really dropped the hold, as setting a key that is still held
  // raises no press flag.
  input.SetKey(KeyCode::UpArrow, true);
  EXPECT_TRUE(input.GetKeyDown(KeyCode::UpArrow));
}

TEST(Input, PointerEventsLastOneFrameAndMoveTheMouse) {
  using Kind = Input::PointerEvent::Kind;
  Input input;
  input.BeginFrame();
  // The first position only sets a starting point. If it counted as travel from the origin, Mouse
  // X would read more than the 0.5 expected below.
  input.AddPointerEvent({Kind::Move, 0, {100.0f, 100.0f}});
  input.AddPointerEvent({Kind::Down, 0, {110.0f, 90.0f}});
  input.AddPointerEvent({Kind::Down, 1, {300.0f, 40.0f}});

  ASSERT_EQ(input.PointerEvents().size(), 3u);
  EXPECT_EQ(input.PointerEvents()[1].kind, Kind::Down);
  EXPECT_EQ(input.PointerEvents()[2].pointerId, 1);
  // PointerPosition follows the latest event of whichever pointer, here the touch with id 1, even
  // though the mouse axes ignore that touch.
  EXPECT_EQ(input.PointerPosition(), Vec2(300.0f, 40.0f));
  // The mouse's left button is pointer 0; a touch is not the mouse.
  EXPECT_TRUE(input.GetKeyDown(KeyCode::Mouse0));
  // 10 px right and 10 px down (y counts up from the bottom); the touch does not move the mouse.
  EXPECT_FLOAT_EQ(input.GetAxis("Mouse X"), 0.5f);
  // Travel is scaled by 0.05 per pixel: y went from 100 to 90, so -10 * 0.05 = -0.5.
  EXPECT_FLOAT_EQ(input.GetAxis("Mouse Y"), -0.5f);

  input.BeginFrame();
  EXPECT_TRUE(input.PointerEvents().empty());
  // Mouse travel belongs to one frame, unlike a stick value, which stays until it is set again.
  // The button, being a hold, carries over.
  EXPECT_EQ(input.GetAxis("Mouse X"), 0.0f);
  EXPECT_EQ(input.GetAxis("Mouse Y"), 0.0f);
  EXPECT_TRUE(input.GetKey(KeyCode::Mouse0));

  // Lifting the touch must not release the mouse button, which belongs to pointer 0.
  input.AddPointerEvent({Kind::Up, 1, {300.0f, 40.0f}});
  EXPECT_TRUE(input.GetKey(KeyCode::Mouse0));
  input.AddPointerEvent({Kind::Up, 0, {110.0f, 90.0f}});
  EXPECT_TRUE(input.GetKeyUp(KeyCode::Mouse0));
  // Pointer 0 was released where it last stood, at 110, 90, so there is no travel. A jump here
  // would mean that the touch at 300, 40 had been taken as the mouse's last position.
  EXPECT_EQ(input.GetAxis("Mouse X"), 0.0f);
}

TEST(StickDeadZone, CentreIsQuietAndFullTravelStaysFull) {
  // The length counts: 0.1 and 0.1 make about 0.141, inside the radius of 0.15. The next line
  // shows that the radius itself still reads as centre.
  EXPECT_EQ(ApplyStickDeadZone({0.1f, 0.1f}), Vec2(0.0f, 0.0f));
  EXPECT_EQ(ApplyStickDeadZone({0.0f, -0.15f}), Vec2(0.0f, 0.0f));
  EXPECT_EQ(ApplyStickDeadZone({1.0f, 0.0f}), Vec2(1.0f, 0.0f));
  EXPECT_EQ(ApplyStickDeadZone({0.0f, -1.0f}), Vec2(0.0f, -1.0f));
  // Just outside the dead zone the stick reads a little, not a jump to 0.15.
  const Vec2 justOutside = ApplyStickDeadZone({0.16f, 0.0f});
  // Output grows from 0 at the edge of the dead zone. Stretching 0.15..1 evenly over 0..1 turns
  // 0.16 into 0.01 / 0.85, about 0.012, which lies between these two limits.
  EXPECT_GT(justOutside.x, 0.0f);
  EXPECT_LT(justOutside.x, 0.02f);
  // Radial, not per axis: a small y survives when x is pushed far, and the direction is kept.
  const Vec2 diagonal = ApplyStickDeadZone({0.6f, 0.1f});
  // Here y is 0.1, which a dead zone for each axis would cut to 0. The stick's length of about
  // 0.608 is well outside the radius, so y has to remain.
  EXPECT_GT(diagonal.y, 0.0f);
  EXPECT_NEAR(diagonal.y / diagonal.x, 0.1f / 0.6f, 1e-5f);
}

// Runs `timeline` for frames 0..frames-1 at 50 frames per second, calling `check` after each.
template <class Check>
void RunFrames(ScriptedInput& timeline, Input& input, int frames, Check check) {
  for (int frame = 0; frame < frames; ++frame) {
    // BeginFrame has to come before Poll. The other way round it would wipe the flags and pointer
    // events that Poll had just set, and `check` would never see a press.
    input.BeginFrame();
    // The time is computed from the frame number and not summed up, so rounding errors do not
    // build up. Frame 5 is polled at 0.1 seconds.
    timeline.Poll(input, frame, frame * 0.02);
    check(frame);
  }
}

// Parses a timeline that the test expects to be good and hands its ownership to the caller. An
// ASSERT cannot be used in a function that returns a value, so a failure is recorded and null
// returned; callers must check for null before using the result.
std::unique_ptr<ScriptedInput> ParseOrFail(std::string_view text) {
  auto parsed = ScriptedInput::Parse(text, "timeline.json");
  EXPECT_TRUE(parsed.ok()) << (parsed.ok() ? "" : parsed.error().message);
  return parsed.ok() ? std::move(parsed).value() : nullptr;
}

TEST(ScriptedInput, TimelineDrivesFramesByTimeAndByFrame) {
  // Deliberately not sorted: events apply by when they fall due.
  auto timeline = ParseOrFail(R"({"events": [
    {"frame": 3, "key": "UpArrow", "down": false},
    {"t": 0.0, "key": "UpArrow", "down": true},
    {"t": 0.04, "axis": "Joystick1Axis1", "value": -0.5},
    {"t": 0.02, "gamepads": ["Pad 1", "Pad 2"]},
    {"frame": 4, "tap": "Return"},
    {"t": 0.1, "pointer": [120, 80], "down": true},
    {"t": 0.12, "pointer": [130, 80], "id": 2},
    {"frame": 7, "gamepads": []}
  ]})");
  ASSERT_NE(timeline, nullptr);
  // Duration covers only the events placed by time, and LastFrame only those placed by frame
  // number, so the release at frame 3 and the pad list at frame 7 do not count towards the 0.12
  // seconds.
  EXPECT_DOUBLE_EQ(timeline->Duration(), 0.12);
  EXPECT_EQ(timeline->LastFrame(), 7);

  Input input;
  // Nine frames, 0 to 8, run past the last event, so the state after the end is checked as well.
  // At 0.02 seconds a frame, the events at 0.02, 0.04, 0.1 and 0.12 fall due in frames 1, 2, 5 and
  // 6.
  RunFrames(*timeline, input, 9, [&](int frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    EXPECT_EQ(input.GetKeyDown(KeyCode::UpArrow), frame == 0);
    EXPECT_EQ(input.GetKey(KeyCode::UpArrow), frame < 3);
    EXPECT_EQ(input.GetKeyUp(KeyCode::UpArrow), frame == 3);
    EXPECT_EQ(input.ConnectedGamepads().size(), frame >= 1 && frame < 7 ? 2u : 0u);
    // One axis event is enough: the value stays in every later frame until something sets it
    // again.
    EXPECT_EQ(input.GetAxis("Joystick1Axis1"), frame >= 2 ? -0.5f : 0.0f);
    EXPECT_EQ(input.GetAxis("Horizontal"), frame >= 2 ? -0.5f : 0.0f);
    // A tap is down in its frame and up in the next.
    EXPECT_EQ(input.GetKeyDown(KeyCode::Return), frame == 4);
    EXPECT_EQ(input.GetKey(KeyCode::Return), frame == 4);
    // The timeline releases a tap by itself in the following Poll, so one "tap" entry takes two
    // frames to play out.
    EXPECT_EQ(input.GetKeyUp(KeyCode::Return), frame == 5);
    // A pointer event without an "id" acts as pointer 0, and with "down" set to true it presses
    // Mouse0.
    EXPECT_EQ(input.GetKeyDown(KeyCode::Mouse0), frame == 5);
    EXPECT_EQ(input.PointerEvents().size(), frame == 5 || frame == 6 ? 1u : 0u);
    if (frame == 6) {
      // With an id but no "down" field the event is a plain move.
      EXPECT_EQ(input.PointerEvents()[0].pointerId, 2);
      EXPECT_EQ(input.PointerEvents()[0].kind, Input::PointerEvent::Kind::Move);
      EXPECT_EQ(input.PointerPosition(), Vec2(130.0f, 80.0f));
    }
    // The last timed event has been applied by frame 6, but Finished must wait for the event at
    // frame 7 too.
    EXPECT_EQ(timeline->Finished(), frame >= 7);
  });
}

TEST(ScriptedInput, EventsDueTogetherApplyInTimelineOrder) {
  // One late Poll makes both due: the earlier release must not undo the later press.
  auto timeline = ParseOrFail(R"({"events": [
    {"t": 0.5, "key": "A", "down": true},
    {"t": 0.2, "key": "A", "down": false},
    {"t": 0.2, "key": "B", "down": true},
    {"t": 0.2, "key": "B", "down": false}
  ]})");
  ASSERT_NE(timeline, nullptr);
  Input input;
  // A is already held, and its press flag is cleared by the next line, so the timeline's release
  // and press both have something to change.
  input.SetKey(KeyCode::A, true);
  input.BeginFrame();
  // At 0.6 seconds all four events are due. Sorted by time, A is released at 0.2 and pressed at
  // 0.5, so it ends held; in file order the release would come last and A would end up.
  timeline->Poll(input, 30, 0.6);
  EXPECT_TRUE(input.GetKey(KeyCode::A));
  // Same time: file order, so B ends released.
  EXPECT_FALSE(input.GetKey(KeyCode::B));
  // The press flag tells that B really went down and up within this Poll, and was not simply
  // skipped.
  EXPECT_TRUE(input.GetKeyDown(KeyCode::B));

  // Time-based and frame-based events falling due in the same Poll keep their file order.
  auto mixed = ParseOrFail(R"({"events": [
    {"t": 0.0, "key": "C", "down": true},
    {"frame": 1, "key": "C", "down": false},
    {"frame": 1, "key": "D", "down": true},
    {"t": 0.0, "key": "D", "down": false}
  ]})");
  ASSERT_NE(mixed, nullptr);
  Input other;
  // Both keys are needed. Applying all timed events first would leave D held, and applying all
  // frame events first would leave C held; only file order ends with both released.
  mixed->Poll(other, 1, 0.02);
  for (KeyCode key : {KeyCode::C, KeyCode::D}) {
    EXPECT_TRUE(other.GetKeyDown(key)) << KeyName(key);
    EXPECT_FALSE(other.GetKey(key)) << KeyName(key);
  }
}

TEST(ScriptedInput, TimesWithinRoundingOfAFrameApply) {
  auto timeline = ParseOrFail(R"({"events": [{"t": 0.1, "key": "Space", "down": true}]})");
  ASSERT_NE(timeline, nullptr);
  Input input;
  // 0.00001 seconds early is still too early, so the tolerance cannot be stretched to cover a real
  // difference in time.
  timeline->Poll(input, 4, 0.1 - 1e-5);
  EXPECT_FALSE(input.GetKey(KeyCode::Space));
  // A frame time computed in floating point can fall a hair below the decimal written in the file.
  // Without a tolerance the event would slip to the next frame.
  timeline->Poll(input, 5, 0.1 - 1e-7);
  EXPECT_TRUE(input.GetKey(KeyCode::Space));
  EXPECT_TRUE(timeline->Finished());
}

TEST(ScriptedInput, BadTimelinesNameTheFileThePlaceAndTheField) {
  // A timeline that must be refused and the part of the message that tells where and why.
  struct Case {
    const char* text;
    const char* message;  // expected fragment
  };
  // The cases near the end hold numbers that would change silently when narrowed. 4294967297 is
  // 2^32 + 1 and would become pointer id 1 in 32 bits, 18446744073709551615 would become -1 as a
  // signed 64-bit number, 1e308 does not fit a float and 1e400 does not fit a double. They have to
  // be refused before any conversion.
  const std::vector<Case> cases = {
      // Syntax errors point at line:column.
      {"", "timeline.json:1:1: JSON syntax error"},
      {"{\"events\": [\n  {\"t\": 0, \"key\": x}\n]}", "timeline.json:2:19: JSON syntax error"},
      {"{\"events\": [\n", "timeline.json:2:1: JSON syntax error"},
      // Shape of the file.
      {"[]", "timeline.json: top level: expected an object"},
      {"{}", "timeline.json: events: missing field"},
      {R"({"events": {}})", "timeline.json: events: expected a list"},
      {R"({"events": [], "speed": 2})", "timeline.json: speed: unknown field"},
      {R"({"events": [3]})", "timeline.json: events[0]: expected an object, got 3"},
      // When.
      {R"({"events": [{"key": "A", "down": true}]})", R"(events[0]: missing field "t" or "frame")"},
      {R"({"events": [{"t": 1, "frame": 2, "key": "A", "down": true}]})",
       R"(events[0]: both "t" and "frame")"},
      {R"({"events": [{"t": -0.5, "key": "A", "down": true}]})", "events[0].t: negative time"},
      {R"({"events": [{"t": "1", "key": "A", "down": true}]})",
       R"(events[0].t: expected seconds as a number, got "1")"},
      {R"({"events": [{"frame": 1.5, "key": "A", "down": true}]})",
       "events[0].frame: expected a whole frame number, got 1.5"},
      {R"({"events": [{"frame": -2, "key": "A", "down": true}]})",
       "events[0].frame: negative frame"},
      // What.
      {R"({"events": [{"t": 0}]})", R"(events[0]: missing field: one of "key")"},
      {R"({"events": [{"t": 0, "key": "A", "axis": "Horizontal"}]})",
       R"(events[0]: "key" and "axis" in one event)"},
      {R"({"events": [{"t": 0, "key": "A", "down": true}, {"t": 0, "kye": "A"}]})",
       "events[1].kye: unknown field"},
      {R"({"events": [{"t": 0, "key": "A", "down": true, "value": 1}]})",
       R"(events[0].value: unknown field for a "key" event)"},
      {R"({"events": [{"t": 0, "key": "A", "down": true}, {"t": 0, "key": "A", "down": true},
                      {"t": 0, "key": "A", "down": true}, {"t": 0, "key": "Uparrow", "down": true}]})",
       R"(timeline.json: events[3].key: unknown key name "Uparrow")"},
      {R"({"events": [{"t": 0, "key": "None", "down": true}]})",
       R"(events[0].key: unknown key name "None")"},
      {R"({"events": [{"t": 0, "key": 7, "down": true}]})",
       "events[0].key: expected a key name, got 7"},
      {R"({"events": [{"t": 0, "key": "A"}]})", "events[0].down: missing field"},
      {R"({"events": [{"t": 0, "key": "A", "down": "yes"}]})",
       R"(events[0].down: expected true or false, got "yes")"},
      {R"({"events": [{"t": 0, "tap": "Enter"}]})", R"(events[0].tap: unknown key name "Enter")"},
      {R"({"events": [{"t": 0, "axis": "Joystick1Axis11", "value": 0}]})",
       R"(events[0].axis: unknown axis name "Joystick1Axis11")"},
      {R"({"events": [{"t": 0, "axis": "Horizontal"}]})", "events[0].value: missing field"},
      {R"({"events": [{"t": 0, "axis": "Horizontal", "value": true}]})",
       "events[0].value: expected a number in -1..1, got true"},
      {R"({"events": [{"t": 0, "axis": "Horizontal", "value": 1.5}]})",
       "events[0].value: 1.5 is outside -1..1"},
      {R"({"events": [{"t": 0, "gamepads": "Pad 1"}]})",
       "events[0].gamepads: expected a list of pad names"},
      {R"({"events": [{"t": 0, "gamepads": ["Pad 1", 2]}]})",
       "events[0].gamepads[1]: expected a pad name, got 2"},
      {R"({"events": [{"t": 0, "gamepads": ["a", "b", "c", "d", "e"]}]})",
       "events[0].gamepads: 5 pads; at most 4"},
      {R"({"events": [{"t": 0, "pointer": [1]}]})", "events[0].pointer: expected [x, y]"},
      {R"({"events": [{"t": 0, "pointer": ["1", 2]}]})", "events[0].pointer: expected [x, y]"},
      {R"({"events": [{"t": 0, "pointer": [1, 2], "id": -1}]})",
       "events[0].id: expected a pointer id from 0 to 31, got -1"},
      // Values that would turn into something else once read.
      {R"({"events": [{"t": 0, "pointer": [1, 2], "id": 4294967297}]})",
       "events[0].id: expected a pointer id from 0 to 31, got 4294967297"},
      {R"({"events": [{"t": 0, "pointer": [1e308, 2]}]})",
       "events[0].pointer[0]: 1e+308 pixels is off any screen"},
      {R"({"events": [{"t": 1e400, "tap": "A"}]})", "timeline.json: cannot read the timeline"},
      {R"({"events": [{"frame": 18446744073709551615, "tap": "A"}]})",
       "events[0].frame: expected a whole frame number"},
      {R"({"events": [{"t": 0, "pointer": [1, 2], "down": 1}]})",
       "events[0].down: expected true or false, got 1"},
  };
  for (const Case& c : cases) {
    const auto parsed = ScriptedInput::Parse(c.text, "timeline.json");
    // Stops at the first text that is accepted, since there is no error to read from a successful
    // result.
    ASSERT_FALSE(parsed.ok()) << c.text;
    const std::string& message = parsed.error().message;
    EXPECT_NE(message.find(c.message), std::string::npos)
        << "text:     " << c.text << "\nmessage:  " << message << "\nexpected: " << c.message;
    // Searching backwards from position 0 can only match at the very start, so this demands that
    // each message begins with the file name.
    EXPECT_EQ(message.rfind("timeline.json", 0), 0u) << message;
    // Messages stay on one line, even for the texts above that contain line breaks.
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
}

TEST(ScriptedInput, DeepNestingIsRefusedBeforeItIsWalked) {
  // 129 brackets are just past the limit of 128, and 100000 are enough to exhaust the stack of a
  // parser or destructor that recurses once per level.
  for (const int depth : {129, 100000}) {
    const std::string text = R"({"events": [{"t": 0, "gamepads": )" + std::string(depth, '[') +
                             std::string(depth, ']') + "}]}";
    const auto parsed = ScriptedInput::Parse(text, "timeline.json");
    ASSERT_FALSE(parsed.ok());
    // The wording matters here: a list inside "gamepads" would also be refused as a wrong pad
    // name, which would not show that the depth limit stopped it.
    EXPECT_NE(parsed.error().message.find("nest deeper than 128"), std::string::npos)
        << parsed.error().message.substr(0, 300);
  }
}

// Pointers past the bounded set, and positions no screen has, must not reach the widgets or the
// mouse axes.
TEST(Input, PointerEventsOutsideTheirRangeLeaveTheAxesFinite) {
  using Kind = Input::PointerEvent::Kind;
  Input input;
  input.BeginFrame();
  // A normal position comes first, so the events after it have something to be measured against.
  input.AddPointerEvent({Kind::Move, 0, {10.0f, 10.0f}});
  const float inf = std::numeric_limits<float>::infinity();
  // Stored as they are, these would poison the sums: travel to +infinity followed by travel to
  // -infinity adds up to NaN, and the mouse axes would read it.
  input.AddPointerEvent({Kind::Move, 0, {inf, -inf}});
  input.AddPointerEvent({Kind::Move, 0, {std::nanf(""), 1.0f}});
  input.AddPointerEvent({Kind::Move, 0, {-inf, inf}});
  for (const char* axis : {"Mouse X", "Mouse Y"})
    EXPECT_TRUE(std::isfinite(input.GetAxis(axis))) << axis;
  EXPECT_TRUE(std::isfinite(input.PointerPosition().x));
  // Being finite is not enough. The position must also lie within the pixel limit, whatever was
  // sent.
  EXPECT_LE(std::abs(input.PointerPosition().x), Input::kMaxPointerPixels);

  input.BeginFrame();
  // Each id sends exactly one event, so the number kept below tells how many ids were accepted.
  for (int id = 0; id < 100000; ++id) input.AddPointerEvent({Kind::Down, id, {1.0f, 1.0f}});
  input.AddPointerEvent({Kind::Down, -5, {1.0f, 1.0f}});
  // Ids 0 to kMaxPointerId are accepted, which makes kMaxPointerId + 1 events. The negative id and
  // everything above the range leave nothing behind, so the list cannot grow without bound.
  EXPECT_EQ(input.PointerEvents().size(), static_cast<std::size_t>(Input::kMaxPointerId + 1));
  for (const Input::PointerEvent& event : input.PointerEvents())
    EXPECT_LE(event.pointerId, Input::kMaxPointerId);
}

TEST(ScriptedInput, LoadReadsAFileAndNamesItInErrors) {
  const std::filesystem::path folder =
      std::filesystem::path(testing::TempDir()) / "pitlane_input_test";
  std::filesystem::create_directories(folder);
  const std::filesystem::path good = folder / "menu.json";
  const std::filesystem::path bad = folder / "broken.json";
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before Load opens it.
  std::ofstream(good) << R"({"events": [{"t": 0, "tap": "Return"}]})";
  // The key name is misspelt on purpose: the file reads well and is valid JSON, so the error has
  // to come from the timeline check.
  std::ofstream(bad) << R"({"events": [{"t": 0, "tap": "Retrun"}]})";

  auto loaded = ScriptedInput::Load(good);
  // The result is dereferenced below, so a failed load has to end the test here.
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  Input input;
  (*loaded)->Poll(input, 0, 0.0);
  EXPECT_TRUE(input.GetKeyDown(KeyCode::Return));

  const auto broken = ScriptedInput::Load(bad);
  ASSERT_FALSE(broken.ok());
  // The error joins the file's name with the place inside it, so that someone with several
  // timelines knows which one to open.
  EXPECT_NE(broken.error().message.find("broken.json: events[0].tap"), std::string::npos)
      << broken.error().message;

  const auto missing = ScriptedInput::Load(folder / "absent.json");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().message.find("absent.json"), std::string::npos);

  // Opening a FIFO for reading would wait for a writer; a folder holds no events.
  ASSERT_EQ(mkfifo((folder / "fifo.json").c_str(), 0600), 0);
  std::filesystem::create_directories(folder / "folder.json");
  // Both paths exist, so a check for existence alone would let them through. Load has to return an
  // error that names the path, and for the FIFO it has to return at all.
  for (const char* name : {"fifo.json", "folder.json"}) {
    const auto refused = ScriptedInput::Load(folder / name);
    ASSERT_FALSE(refused.ok()) << name;
    EXPECT_NE(refused.error().message.find(name), std::string::npos) << refused.error().message;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace pitlane::platform

namespace pitlane::platform {
namespace {

TEST(Input, AFrameCopiedAndRestoredReadsExactlyTheSame) {
  // The first Input is given something of each kind: a held key, a tap, an axis whose peak differs
  // from its value, a list of pads, and pointer events that also move the mouse.
  Input original;
  original.BeginFrame();
  original.SetGamepads({"Pad 1"});
  original.SetKey(KeyCode::UpArrow, true);
  // A tap within the frame: down and up again.
  original.SetKey(KeyCode::Return, true);
  original.SetKey(KeyCode::Return, false);
  original.SetAxis("Joystick1Axis6", 1.0f);
  // The axis ends at 0.25 after touching 1.0. Restoring only the end value would lose the peak.
  original.SetAxis("Joystick1Axis6", 0.25f);
  original.AddPointerEvent({Input::PointerEvent::Kind::Down, 0, {100.0f, 50.0f}});
  original.AddPointerEvent({Input::PointerEvent::Kind::Move, 0, {110.0f, 40.0f}});
  Input::FrameState state;
  // The state is written into an object owned by the caller, which the end of this test edits
  // before restoring it again.
  original.CopyFrameState(state);

  Input replayed;
  replayed.BeginFrame();
  // The target is dirty on purpose. Escape is not in the copied state, so a restore that merged
  // instead of replacing would leave it held and fail the loop below.
  replayed.SetKey(KeyCode::Escape, true);  // what it held before is gone
  replayed.RestoreFrameState(state);
  for (KeyCode code : AllKeyCodes()) {
    EXPECT_EQ(replayed.GetKey(code), original.GetKey(code)) << KeyName(code);
    // The flags have to be restored as such. They cannot be worked out from the held keys: Return
    // is up in the copy and still has both its press and its release flag.
    EXPECT_EQ(replayed.GetKeyDown(code), original.GetKeyDown(code)) << KeyName(code);
    EXPECT_EQ(replayed.GetKeyUp(code), original.GetKeyUp(code)) << KeyName(code);
  }
  // The walk covers every axis id, so the combined axes and the mouse axes are compared along with
  // the raw ones.
  for (Input::AxisId axis = 0; axis < Input::kAxisCount; ++axis) {
    EXPECT_EQ(replayed.GetAxis(axis), original.GetAxis(axis)) << Input::AxisName(axis);
    EXPECT_EQ(replayed.GetAxisPeak(axis), original.GetAxisPeak(axis)) << Input::AxisName(axis);
  }
  EXPECT_EQ(replayed.ConnectedGamepads(), original.ConnectedGamepads());
  EXPECT_EQ(replayed.PointerPosition(), original.PointerPosition());
  ASSERT_EQ(replayed.PointerEvents().size(), 2u);
  EXPECT_EQ(replayed.PointerEvents()[1], original.PointerEvents()[1]);
  // The loops above only compare the two objects with each other. This fixed value also catches a
  // peak that is wrong in both.
  EXPECT_EQ(replayed.GetAxisPeak("Joystick1Axis6"), 1.0f) << "the frame's peak, not its end";

  // Values no input could have are brought into range.
  state.setValues[0] = std::numeric_limits<float>::infinity();
  // An edited or damaged state goes through the same limits as live input: the infinity reads 0,
  // the peak of 7 is cut to 1, and the event with pointer id 500 is dropped, leaving the two real
  // ones.
  state.peaks[0] = 7.0f;
  state.pointerEvents.push_back({Input::PointerEvent::Kind::Up, 500, {0.0f, 0.0f}});
  replayed.RestoreFrameState(state);
  EXPECT_EQ(replayed.GetAxis(0), 0.0f);
  EXPECT_EQ(replayed.GetAxisPeak(0), 1.0f);
  EXPECT_EQ(replayed.PointerEvents().size(), 2u);
}

}  // namespace
}  // namespace pitlane::platform
