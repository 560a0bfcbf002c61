/*
 * Checks that a recorded race can be written to bytes, read back and accepted or refused for
 * replay. Frames() makes up the input and Recorded() puts it through a FrameWriter into a
 * recording with its header, settings and checks; the tests then encode it, decode it and read the
 * frames in order with a FrameReader. Comparisons are exact, because a replay has to be fed the
 * same input and frame lengths as the race was. The refusal tests spoil one thing at a time and
 * look for the reason in the message.
 */
#include "race/race_recording.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/settings.h"

namespace pitlane {
namespace {

using platform::Input;
using platform::KeyCode;

// The key sets of a frame are indexed by number, and an enum class does not convert to one by
// itself.
int Code(KeyCode key) {
  return static_cast<int>(key);
}

// A few frames of what players do: a key held for a while, one tapped within a frame, a pad
// plugged in and its trigger squeezed, a touch, the mouse moved, and a frame of nothing.
std::vector<Input::FrameState> Frames() {
  // Frames 0 and 5 stay empty. The last one matters most: after the mouse, pad and trigger of
  // frame 4 it must read back as nothing, so the writer has to record things going away too.
  std::vector<Input::FrameState> frames(6);
  frames[1].held[Code(KeyCode::UpArrow)] = frames[1].wentDown[Code(KeyCode::UpArrow)] = true;
  // Each frame starts as a copy of the one before, since keys, pads and axes last. What belongs to
  // a single frame, such as wentDown, wentUp, pointer events and mouse motion, has to be cleared
  // by hand.
  frames[2] = frames[1];
  frames[2].wentDown.reset();
  // Down and up within one frame: the key does not appear in held, so a format that stored only
  // held keys would lose the tap.
  frames[2].wentDown[Code(KeyCode::P)] = frames[2].wentUp[Code(KeyCode::P)] = true;
  frames[2].gamepads = {"Pad 1"};
  // The peak is higher than the value at the end of the frame, so the two must be stored
  // separately.
  frames[2].setValues[Input::GamepadAxis(1, 6)] = 0.75f;
  frames[2].peaks[Input::GamepadAxis(1, 6)] = 1.0f;
  frames[3] = frames[2];
  frames[3].wentDown.reset();
  frames[3].wentUp.reset();
  frames[3].pointerEvents = {{Input::PointerEvent::Kind::Down, 1, {300.0f, 120.0f}},
                             {Input::PointerEvent::Kind::Move, 0, {10.5f, 20.25f}}};
  frames[3].pointerPosition = {10.5f, 20.25f};
  frames[3].lastMousePosition = {10.5f, 20.25f};
  frames[3].mouseMotion = {3.0f, -1.0f};
  frames[3].mousePositionKnown = true;
  frames[4] = frames[3];
  frames[4].pointerEvents.clear();
  frames[4].mouseMotion = {0.0f, 0.0f};
  frames[4].held[Code(KeyCode::UpArrow)] = false;
  frames[4].wentUp[Code(KeyCode::UpArrow)] = true;
  return frames;
}

RaceRecording Recorded(bool idleTail = true) {
  RaceRecording recording;
  recording.game = RecordingGameVersion();
  recording.content = 0x1234'5678'9abc'def0ull;
  recording.track = "Harbour_Oval";
  recording.mode = "Arcade";
  recording.players = 2;
  recording.cars = 6;
  recording.laps = 2;
  recording.autopilot = true;
  recording.seed = 7;
  recording.timeLimit = 330.0;
  recording.canvasWidth = 1280.0f;
  recording.canvasHeight = 720.0f;
  recording.random = {1, 2, 3, 4};
  recording.time = 12.5;
  recording.fixedTime = 12.48;
  recording.frameCount = 750;
  // One setting of each type, so each kind of value passes through the encoding and through
  // ApplySettings().
  recording.settings = {{"HowManyPlayers", RecordedSetting::Type::Int, 2, 0.0f, ""},
                        {"PP_1_Desktop_Left", RecordedSetting::Type::Text, 0, 0.0f, "A"},
                        {"Volume", RecordedSetting::Type::Float, 0, 0.5f, ""}};
  FrameWriter writer(recording);
  const std::vector<Input::FrameState> frames = Frames();
  // The frame length changes from 1/60 s to 0.02 s at the fourth frame, so the writer has to note
  // a new length in mid-recording.
  for (std::size_t i = 0; i < frames.size(); ++i)
    writer.Add(i < 3 ? 1.0f / 60.0f : 0.02f, frames[i]);
  if (idleTail) writer.AddIdle(0.02f);
  recording.checks = {{0, 99}, {3, 42}};
  return recording;
}

TEST(RaceRecording, EveryFrameReadsBackAsItWasRecordedAndAFrameOfNothingIsOneByte) {
  const RaceRecording recording = Recorded();
  auto decoded = RaceRecording::Decode(recording.Encode(), "race.rec");
  ASSERT_TRUE(decoded.ok()) << decoded.error().message;
  const RaceRecording& back = *decoded;
  EXPECT_EQ(back.track, "Harbour_Oval");
  EXPECT_EQ(back.players, 2);
  EXPECT_EQ(back.cars, 6);
  EXPECT_TRUE(back.autopilot);
  EXPECT_EQ(back.timeLimit, 330.0);
  EXPECT_EQ(back.random, recording.random);
  EXPECT_EQ(back.time, 12.5);
  EXPECT_EQ(back.frameCount, 750);
  EXPECT_EQ(back.settings, recording.settings);
  EXPECT_EQ(back.checks, recording.checks);

  FrameReader reader(back);
  const std::vector<Input::FrameState> frames = Frames();
  // The same state object goes into each Next(), so anything wrongly left over from the previous
  // frame shows up in the comparison.
  Input::FrameState state;
  float seconds = 0.0f;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    ASSERT_TRUE(reader.Next(seconds, state)) << i;
    EXPECT_TRUE(state == frames[i]) << "frame " << i;
    EXPECT_EQ(seconds, i < 3 ? 1.0f / 60.0f : 0.02f) << i;
  }
  ASSERT_TRUE(reader.Next(seconds, state));
  EXPECT_TRUE(state == Input::FrameState{}) << "the idle frame holds nothing";
  // Six frames and the idle one have been read; the end is reported by false and not by an empty
  // frame, which would look like an idle one.
  EXPECT_FALSE(reader.Next(seconds, state));

  // A frame in which nothing changed, at the same length, costs its flag byte alone.
  RaceRecording quiet;
  FrameWriter writer(quiet);
  writer.Add(0.02f, frames[2]);
  const std::size_t first = quiet.frames.size();
  Input::FrameState still = frames[4];
  // A release belongs to one frame only. With it cleared, and the pointer events and mouse motion
  // already empty in this frame, the state can repeat without anything new to write.
  still.wentUp.reset();
  writer.Add(0.02f, still);
  // Measured after the second frame, which still had changes to store; only the third repeats its
  // state and its length.
  const std::size_t before = quiet.frames.size();
  writer.Add(0.02f, still);
  EXPECT_EQ(quiet.frames.size() - before, 1u);
  EXPECT_GT(first, 1u);
}

TEST(RaceRecording, AForeignDamagedOrCutFileIsRefusedSayingWhy) {
  const std::vector<std::uint8_t> good = Recorded().Encode();
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* says;
  };
  // Works on a copy, so each case differs from the good file in its own byte alone.
  auto changed = [&](std::size_t at, std::uint8_t value) {
    std::vector<std::uint8_t> bytes = good;
    bytes[at] = value;
    return bytes;
  };
  // The format number comes straight after the magic bytes. Its case expects "format 2" and not
  // "damaged", so the format must be looked at before the check for damage; otherwise a newer file
  // would be called broken.
  const std::size_t format = RaceRecording::kMagic.size();
  // The byte changes use exclusive or, which always gives a different value, whereas a fixed one
  // might happen to match. The last byte has its own case so that the check covers the very end of
  // the file.
  std::vector<Case> cases = {
      {"empty", {}, "not a race recording"},
      {"a picture", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}, "not a race recording"},
      {"a newer format", changed(format, 2), "format 2"},
      {"cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2),
       "damaged"},
      {"one byte changed", changed(good.size() / 2, good[good.size() / 2] ^ 0x10), "damaged"},
      {"the last byte changed", changed(good.size() - 1, good.back() ^ 1), "damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = RaceRecording::Decode(c.bytes, "race.rec");
    ASSERT_FALSE(decoded.ok());
    EXPECT_NE(decoded.error().message.find("race.rec: "), std::string::npos)
        << decoded.error().message;
    EXPECT_NE(decoded.error().message.find(c.says), std::string::npos) << decoded.error().message;
  }

  // A track that is a path, sealed as a good file would be, is still refused.
  RaceRecording sneaky = Recorded();
  sneaky.track = "../../etc/passwd";
  auto decoded = RaceRecording::Decode(sneaky.Encode(), "race.rec");
  // Encoding after the change makes the bytes consistent, so the damage check has nothing to
  // object to and the refusal must come from a check of the name itself.
  ASSERT_FALSE(decoded.ok());
  EXPECT_NE(decoded.error().message.find("no track name"), std::string::npos);
}

TEST(RaceRecording, TheSettingsGoIntoTheReplaysStoreAndOtherGamesOrContentAreNamed) {
  // A store in memory keeps the recorded settings apart from the ones saved on this machine.
  auto store = platform::SettingsStore::InMemory();
  Recorded().ApplySettings(*store);
  EXPECT_EQ(store->GetInt("HowManyPlayers"), 2);
  EXPECT_EQ(store->GetString("PP_1_Desktop_Left"), "A");
  EXPECT_EQ(store->GetFloat("Volume"), 0.5f);

  RaceRecording other = Recorded();
  other.game = "Pitlane 0.1";
  const std::filesystem::path content = PITLANE_SOURCE_DIR "/content";
  EXPECT_NE(RecordingRefusal(other, content).find("recorded by Pitlane 0.1"), std::string::npos);
  // Recorded() carries a made-up content number that does not match the content folder, which is
  // enough for the refusal.
  RaceRecording changed = Recorded();
  EXPECT_NE(RecordingRefusal(changed, content).find("have changed since"), std::string::npos);
  // With the real fingerprint in place nothing stands against a replay, and the answer is the
  // empty string.
  changed.content = RaceContentFingerprint(content, "Harbour_Oval");
  EXPECT_EQ(RecordingRefusal(changed, content), "");
  // The fingerprint stays that of Harbour_Oval, yet the message must name the missing track and
  // not speak of changed content.
  changed.track = "Nowhere";
  EXPECT_NE(RecordingRefusal(changed, content).find("not in this game"), std::string::npos);
  // The fingerprint depends on the track, so it has to be taken with the recording's own track
  // name.
  EXPECT_NE(RaceContentFingerprint(content, "Harbour_Oval"),
            RaceContentFingerprint(content, "Ridge_Run"));
}

}  // namespace
}  // namespace pitlane
