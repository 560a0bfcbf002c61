/*
 * Checks how a player, a device and an action turn into a settings key, and how the text stored
 * under it turns into a key code or an axis. Key spelling and default names come first, then the
 * lookup that reads the store or falls back to a default, and last the names that must resolve to
 * nothing. Each test builds what it needs itself, so their order does not matter.
 */
#include "input/binding_keys.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/settings.h"

namespace pitlane {
namespace {

using platform::Input;
using platform::KeyCode;

TEST(BindingKeys, NameEveryPlayerDeviceAndAction) {
  EXPECT_EQ(BindingKey(1, BindingDevice::Desktop, kBindLeft), "PP_1_Desktop_Left");
  EXPECT_EQ(BindingKey(2, BindingDevice::Pad, kBindPause), "PP_2_Pad_Pause");
  EXPECT_EQ(BindingKey(1, BindingDevice::Pad, kBindBreak), "PP_1_Pad_Break");
  // kBindingsWrittenKey is no key of its own but player 1's desktop left binding, so the two
  // spellings must change together.
  EXPECT_EQ(kBindingsWrittenKey, BindingKey(1, BindingDevice::Desktop, kBindLeft));
  // A set merges equal keys, so two combinations that would store over each other show here as a
  // count below 36.
  std::set<std::string> keys;
  for (int player = 1; player <= kBindingPlayers; ++player)
    for (BindingDevice device : {BindingDevice::Pad, BindingDevice::Desktop})
      for (int action = 0; action < kBindingActionCount; ++action)
        keys.insert(BindingKey(player, device, static_cast<BindingAction>(action)));
  EXPECT_EQ(keys.size(), 36u);
}

TEST(BindingKeys, DefaultsNameRealKeysAndAxes) {
  // Unbound defaults are counted apart from the check below, because an empty name resolves to
  // neither a key nor an axis.
  int empty = 0;
  for (int player = 1; player <= kBindingPlayers; ++player)
    for (BindingDevice device : {BindingDevice::Pad, BindingDevice::Desktop})
      for (int action = 0; action < kBindingActionCount; ++action) {
        const std::string_view value =
            DefaultBinding(player, device, static_cast<BindingAction>(action));
        if (value.empty()) {
          ++empty;
          continue;
        }
        // Every default resolves to a key or to an axis the input layer provides.
        EXPECT_TRUE(BindingKeyCode(value) != KeyCode::None || BindingAxis(value) != Input::kNoAxis)
            << value;
      }
  // Pins the number of unbound defaults, so one that gets lost fails here although the loop skips
  // it.
  EXPECT_EQ(empty, 10);
  EXPECT_EQ(DefaultBinding(2, BindingDevice::Pad, kBindValidate), "Joystick2Button16");
  EXPECT_EQ(DefaultBinding(3, BindingDevice::Pad, kBindValidate), "");
}

TEST(BindingKeys, TheViewsBindingsReadTheirDefaultsUntilStoredAndNeverClash) {
  auto settings = platform::SettingsStore::InMemory();
  struct Case {
    int player;
    BindingDevice device;
    BindingAction action;
    const char* fallback;
  };
  const Case cases[] = {{1, BindingDevice::Desktop, kBindCamera, "RightShift"},
                        {1, BindingDevice::Desktop, kBindLookBack, "RightControl"},
                        {2, BindingDevice::Desktop, kBindCamera, "Q"},
                        {2, BindingDevice::Pad, kBindCamera, "Joystick2Button18"},
                        {1, BindingDevice::Pad, kBindLookBack, "Joystick1Button4"}};
  // The cases share one store, which works because each uses a different key and so still finds it
  // absent.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fallback);
    EXPECT_EQ(BindingValue(*settings, c.player, c.device, c.action), c.fallback);
    EXPECT_NE(BindingKeyCode(c.fallback), KeyCode::None);
    // Once stored, the stored one counts, even unbound.
    settings->SetString(BindingKey(c.player, c.device, c.action), "");
    EXPECT_EQ(BindingValue(*settings, c.player, c.device, c.action), "");
  }
  EXPECT_EQ(BindingKey(2, BindingDevice::Pad, kBindLookBack), "PP_2_Pad_LookBack");
  // The table's own actions read what is stored: absent is unbound.
  EXPECT_EQ(BindingValue(*settings, 1, BindingDevice::Desktop, kBindLeft), "");
  // No default key of one player's view is a key either player drives or pauses with.
  std::set<std::string> driving;
  // The camera and look-back actions lie outside kBindingActionCount; counted in, this loop would
  // insert their own defaults and the check below would fail. Unbound table defaults put an empty
  // name in the set too, so a view default may not be empty either.
  for (int player = 1; player <= kBindingPlayers; ++player)
    for (BindingDevice device : {BindingDevice::Pad, BindingDevice::Desktop})
      for (int action = 0; action < kBindingActionCount; ++action)
        driving.insert(
            std::string(DefaultBinding(player, device, static_cast<BindingAction>(action))));
  driving.insert("P");
  for (int player = 1; player <= kBindingPlayers; ++player)
    for (BindingDevice device : {BindingDevice::Pad, BindingDevice::Desktop})
      for (BindingAction action : {kBindCamera, kBindLookBack})
        EXPECT_EQ(driving.count(std::string(DefaultBinding(player, device, action))), 0u);
}

TEST(BindingKeys, NamesThatAreNoKeyOrAxisNeverFire) {
  // Matching is exact: wrong case, a stray space or line break, or a number out of range (button
  // 20, pad 5, axis 0 or 11) makes a name unknown instead of picking a near match.
  const char* const broken[] = {"",
                                "leftarrow",
                                "Left Arrow",
                                " P",
                                "P ",
                                "Joystick1Button20",
                                "Joystick5Button0",
                                "Joystick1Axis11",
                                "Joystick1Axis0",
                                "joystick1axis1",
                                "Horizontal2",
                                "\xff\xfe",
                                "None",
                                "Joystick1Axis1\n",
                                "Mouse"};
  Input input;
  input.BeginFrame();
  // Every listed key is held and every axis pushed to 1, so a name that wrongly resolved to a live
  // one would read as pressed or as 1.0.
  for (KeyCode code : platform::AllKeyCodes()) input.SetKey(code, true);
  for (Input::AxisId axis = 0; axis < Input::kAxisCount; ++axis) input.SetAxis(axis, 1.0f);
  for (const char* name : broken) {
    const KeyCode code = BindingKeyCode(name);
    EXPECT_EQ(code, KeyCode::None) << name;
    // KeyCode::None and kNoAxis can be passed straight to the input: they read as not held and as
    // zero, so callers need no check first.
    EXPECT_FALSE(input.GetKey(code)) << name;
    EXPECT_FALSE(input.GetKeyDown(code)) << name;
    EXPECT_EQ(BindingAxis(name), Input::kNoAxis) << name;
    EXPECT_EQ(input.GetAxis(BindingAxis(name)), 0.0f) << name;
  }
  // The names bindings do use resolve exactly.
  EXPECT_EQ(BindingKeyCode("Joystick1Button16"), KeyCode::Joystick1Button16);
  EXPECT_EQ(BindingKeyCode("H"), KeyCode::H);
  EXPECT_EQ(BindingAxis("Joystick2Axis6"), Input::GamepadAxis(2, 6));
  // An axis name is not a key and a key name is not an axis.
  EXPECT_EQ(BindingKeyCode("Joystick1Axis6"), KeyCode::None);
  EXPECT_EQ(BindingAxis("UpArrow"), Input::kNoAxis);
}

}  // namespace
}  // namespace pitlane
