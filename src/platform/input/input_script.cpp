/*
 * Turns a JSON timeline into a list of input events and plays them into an Input as frames go by.
 * Load reads the text and hands it to Parse, which checks nesting, parses, and walks the events; a
 * problem found on the walk is thrown with its place and comes back as an Error that starts with
 * the file name. The constructor then builds two index lists over the events, one sorted by time
 * and one by frame. Poll moves a cursor through each list, only ever forward, so an event is
 * applied once, in the first Poll where it is due.
 */
#include "platform/input/input_script.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/scene/scene_loader.h"

namespace pitlane::platform {
namespace {

using Json = nlohmann::json;
using Action = ScriptedInput::Event::Action;

// Thrown while checking a timeline and caught in Parse, which turns it into an Error; the
// message is "place: problem".
class TimelineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Being noreturn, it lets the readers below check a value and then use it without an else branch.
// Fail("events[2].down", "missing field") reads "events[2].down: missing field" once thrown, and
// Parse adds the file name in front.
[[noreturn]] void Fail(const std::string& place, const std::string& problem) {
  throw TimelineError(place + ": " + problem);
}

// A value as the author wrote it, short enough for a one-line message.
std::string Describe(const Json& value) {
  return DescribeContentValue(value, 40);
}

struct ActionField {
  std::string_view name;
  Action action;
};
// The field whose presence decides an event's action. "down", "value" and "id" are left out
// because they only qualify an action. A new action needs an entry here and matching cases in
// BelongsTo, IsKnownField, ReadEvent and Apply.
constexpr std::array<ActionField, 5> kActionFields = {{{"key", Action::Key},
                                                       {"tap", Action::Tap},
                                                       {"axis", Action::Axis},
                                                       {"gamepads", Action::Gamepads},
                                                       {"pointer", Action::Pointer}}};

// "t" and "frame" go with every action, while "down" is shared by key and pointer events. A tap
// carries no "down", since Poll releases the key by itself.
bool BelongsTo(std::string_view field, Action action) {
  if (field == "t" || field == "frame") return true;
  switch (action) {
    case Action::Key:
      return field == "key" || field == "down";
    case Action::Tap:
      return field == "tap";
    case Action::Axis:
      return field == "axis" || field == "value";
    case Action::Gamepads:
      return field == "gamepads";
    case Action::Pointer:
      return field == "pointer" || field == "down" || field == "id";
  }
  return false;
}

// Has to list every field that BelongsTo accepts for some action: ReadEvent asks here first, so a
// name missing from this list is refused before its action is even known.
bool IsKnownField(std::string_view field) {
  return field == "t" || field == "frame" || field == "key" || field == "down" || field == "tap" ||
         field == "axis" || field == "value" || field == "gamepads" || field == "pointer" ||
         field == "id";
}

std::string_view ActionName(Action action) {
  for (const ActionField& field : kActionFields)
    if (field.action == action) return field.name;
  return "";
}

// A whole number stored as an integer or as an integral float (30 or 30.0).
bool ReadWholeNumber(const Json& value, std::int64_t& out) {
  // Unsigned first: an unsigned number also counts as an integer, and read signed it would wrap.
  if (value.is_number_unsigned()) {
    const auto unsignedValue = value.get<std::uint64_t>();
    // Anything above the signed maximum is refused, as the cast would turn 9223372036854775808
    // into a negative number.
    if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return false;
    out = static_cast<std::int64_t>(unsignedValue);
    return true;
  }
  if (value.is_number_integer()) {
    out = value.get<std::int64_t>();
    return true;
  }
  if (value.is_number_float()) {
    const double number = value.get<double>();
    // The floor test refuses 30.5 and lets 30.0 through. Up to 1e15 a double still holds each
    // whole number exactly, and the cast to 64 bits cannot overflow.
    if (!std::isfinite(number) || std::floor(number) != number || std::abs(number) > 1e15)
      return false;
    out = static_cast<std::int64_t>(number);
    return true;
  }
  return false;
}

KeyCode ReadKey(const Json& value, const std::string& place) {
  if (!value.is_string()) Fail(place, "expected a key name, got " + Describe(value));
  // None stands for "no such name", so the literal name "None" is refused as well.
  const KeyCode key = KeyCodeFromName(value.get<std::string>());
  if (key == KeyCode::None) Fail(place, "unknown key name " + Describe(value));
  return key;
}

bool ReadBool(const Json& value, const std::string& place) {
  if (!value.is_boolean()) Fail(place, "expected true or false, got " + Describe(value));
  return value.get<bool>();
}

double ReadFiniteNumber(const Json& value, const std::string& place, std::string_view expected) {
  if (!value.is_number())
    Fail(place, "expected " + std::string(expected) + ", got " + Describe(value));
  const double number = value.get<double>();
  // The callers' range checks rely on this: each comparison with a NaN is false, so a NaN would
  // slip past tests such as number < -1.0 || number > 1.0.
  if (!std::isfinite(number)) Fail(place, "expected a finite number, got " + Describe(value));
  return number;
}

// The returned reference points into `event`, so it is valid only as long as that JSON object
// lives.
const Json& Require(const Json& event, const std::string& place, const char* field) {
  const auto it = event.find(field);
  if (it == event.end()) Fail(place + "." + field, "missing field");
  return *it;
}

// Takes exactly one of "t" and "frame". With "t" it returns early and leaves byFrame and frame
// untouched; with "frame" it sets byFrame, which later decides the list the constructor puts the
// event in.
void ReadWhen(const Json& item, const std::string& place, ScriptedInput::Event& event) {
  const auto t = item.find("t");
  const auto frame = item.find("frame");
  if (t != item.end() && frame != item.end())
    Fail(place, "both \"t\" and \"frame\" given; give exactly one");
  if (t == item.end() && frame == item.end()) Fail(place, "missing field \"t\" or \"frame\"");
  if (t != item.end()) {
    event.time = ReadFiniteNumber(*t, place + ".t", "seconds as a number");
    if (event.time < 0.0) Fail(place + ".t", "negative time " + Describe(*t));
    return;
  }
  std::int64_t number = 0;
  if (!ReadWholeNumber(*frame, number))
    Fail(place + ".frame", "expected a whole frame number, got " + Describe(*frame));
  if (number < 0) Fail(place + ".frame", "negative frame " + Describe(*frame));
  // Checked while the number is still 64 bits wide, so 2147483648 is reported instead of being
  // changed by the cast to int.
  if (number > std::numeric_limits<int>::max())
    Fail(place + ".frame", "frame " + Describe(*frame) + " is too large");
  event.byFrame = true;
  event.frame = static_cast<int>(number);
}

Action ReadAction(const Json& item, const std::string& place) {
  const ActionField* found = nullptr;
  // The loop goes on after a match so that a second action is noticed: {"key": "A", "tap": "B"}
  // fails, naming both fields in table order.
  for (const ActionField& field : kActionFields) {
    if (!item.contains(field.name)) continue;
    if (found != nullptr)
      Fail(place, "\"" + std::string(found->name) + "\" and \"" + std::string(field.name) +
                      "\" in one event; give exactly one");
    found = &field;
  }
  if (found == nullptr)
    Fail(place, "missing field: one of \"key\", \"tap\", \"axis\", \"gamepads\", \"pointer\"");
  return found->action;
}

// The order of the checks matters: field names, then the action, then whether each field suits
// that action, then the moment, and the action's own values last. An author thus hears about a
// misplaced name before any complaint about a value.
ScriptedInput::Event ReadEvent(const Json& item, const std::string& place) {
  if (!item.is_object()) Fail(place, "expected an object, got " + Describe(item));
  // Unknown names first: a misspelt "down" should be reported as such, not as a missing one.
  for (const auto& [name, value] : item.items())
    if (!IsKnownField(name)) Fail(place + "." + name, "unknown field");

  ScriptedInput::Event event;
  event.action = ReadAction(item, place);
  // Catches names that are known but wrong for this action, such as "value" in a tap event.
  for (const auto& [name, value] : item.items())
    if (!BelongsTo(name, event.action))
      Fail(place + "." + name,
           "unknown field for a \"" + std::string(ActionName(event.action)) + "\" event");
  ReadWhen(item, place, event);

  // Indexing a const JSON object with an absent key is undefined behaviour. item["key"] and its
  // like are fine here because ReadAction found that very field; other required fields go through
  // Require, and optional ones through find.
  switch (event.action) {
    case Action::Key:
      event.key = ReadKey(item["key"], place + ".key");
      event.down = ReadBool(Require(item, place, "down"), place + ".down");
      break;
    case Action::Tap:
      event.key = ReadKey(item["tap"], place + ".tap");
      break;
    case Action::Axis: {
      const Json& axis = item["axis"];
      if (!axis.is_string()) Fail(place + ".axis", "expected an axis name, got " + Describe(axis));
      // Resolved to an id while loading, so a misspelt name is an error now and Apply needs no
      // lookup by name.
      event.axis = Input::FindAxis(axis.get<std::string>());
      if (event.axis == Input::kNoAxis)
        Fail(place + ".axis", "unknown axis name " + Describe(axis));
      const Json& value = Require(item, place, "value");
      const double number = ReadFiniteNumber(value, place + ".value", "a number in -1..1");
      // Tested as a double, before narrowing: 1.00000001 is refused although it would round to 1
      // as a float.
      if (number < -1.0 || number > 1.0)
        Fail(place + ".value", Describe(value) + " is outside -1..1");
      event.value = static_cast<float>(number);
      break;
    }
    case Action::Gamepads: {
      const Json& names = item["gamepads"];
      if (!names.is_array())
        Fail(place + ".gamepads", "expected a list of pad names, got " + Describe(names));
      // An empty list is accepted, and so is an empty name, which is how the pad list shows a free
      // number below a connected pad.
      if (names.size() > static_cast<std::size_t>(kMaxGamepads))
        Fail(place + ".gamepads", std::to_string(names.size()) + " pads; at most " +
                                      std::to_string(kMaxGamepads) + " can be connected");
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (!names[i].is_string())
          Fail(place + ".gamepads[" + std::to_string(i) + "]",
               "expected a pad name, got " + Describe(names[i]));
        event.gamepads.push_back(names[i].get<std::string>());
      }
      break;
    }
    case Action::Pointer: {
      const Json& position = item["pointer"];
      // The size is tested before the elements are indexed. The loop below then checks each
      // component separately, so its message can name pointer[0] or pointer[1].
      if (!position.is_array() || position.size() != 2 || !position[0].is_number() ||
          !position[1].is_number())
        Fail(place + ".pointer", "expected [x, y] in pixels, got " + Describe(position));
      for (int axis = 0; axis < 2; ++axis) {
        const std::string at = place + ".pointer[" + std::to_string(axis) + "]";
        const double pixels = ReadFiniteNumber(position[axis], at, "pixels");
        if (std::abs(pixels) > Input::kMaxPointerPixels)
          Fail(at, Describe(position[axis]) + " pixels is off any screen (at most ±1000000)");
        event.pointer.position[axis] = static_cast<float>(pixels);
      }
      // Without "down" the event is a move; true makes it a Down and false an Up. Without "id" it
      // keeps pointer 0, the mouse's left button.
      event.pointer.kind = Input::PointerEvent::Kind::Move;
      if (const auto down = item.find("down"); down != item.end())
        event.pointer.kind = ReadBool(*down, place + ".down") ? Input::PointerEvent::Kind::Down
                                                              : Input::PointerEvent::Kind::Up;
      if (const auto id = item.find("id"); id != item.end()) {
        std::int64_t number = 0;
        // Input drops events whose id is out of range, so an error here keeps such an event from
        // vanishing silently during playback.
        if (!ReadWholeNumber(*id, number) || number < 0 || number > Input::kMaxPointerId)
          Fail(place + ".id", "expected a pointer id from 0 to " +
                                  std::to_string(Input::kMaxPointerId) + ", got " + Describe(*id));
        event.pointer.pointerId = static_cast<int>(number);
      }
      break;
    }
  }
  return event;
}

std::vector<ScriptedInput::Event> ReadTimeline(const Json& root) {
  if (!root.is_object())
    Fail("top level", "expected an object with an \"events\" list, got " + Describe(root));
  for (const auto& [name, value] : root.items())
    if (name != "events") Fail(name, "unknown field");
  const auto events = root.find("events");
  if (events == root.end()) Fail("events", "missing field");
  if (!events->is_array()) Fail("events", "expected a list of events, got " + Describe(*events));
  std::vector<ScriptedInput::Event> timeline;
  timeline.reserve(events->size());
  for (std::size_t i = 0; i < events->size(); ++i)
    timeline.push_back(ReadEvent((*events)[i], "events[" + std::to_string(i) + "]"));
  return timeline;
}

// "line:column" of the character where the parser stopped; `byte` counts from 1.
std::string LineAndColumn(std::string_view text, std::size_t byte) {
  // A `byte` of 0 is handled apart because subtracting 1 would wrap, and the min covers a parser
  // that stopped past the end. For "{\n x" and byte 4, three characters are walked and the result
  // is 2:2. Columns count bytes, so a non-ASCII letter takes more than one.
  const std::size_t end = std::min(byte > 0 ? byte - 1 : 0, text.size());
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return std::to_string(line) + ":" + std::to_string(column);
}

// The parser's own explanation, without its id and its position (we give ours).
std::string SyntaxProblem(const std::string& what) {
  std::string problem = what;
  if (const auto column = what.find("column "); column != std::string::npos)
    if (const auto colon = what.find(": ", column); colon != std::string::npos)
      problem = what.substr(colon + 2);
  std::replace(problem.begin(), problem.end(), '\n', ' ');
  return problem;
}

}  // namespace

Result<std::unique_ptr<ScriptedInput>> ScriptedInput::Load(const std::filesystem::path& file) {
  const std::string name = file.generic_string();
  Result<std::string> text = ReadContentFile(file, name);
  if (!text) return Error{text.error().message + " (the timeline file)"};
  return Parse(*text, name);
}

Result<std::unique_ptr<ScriptedInput>> ScriptedInput::Parse(std::string_view jsonText,
                                                            std::string_view fileNameForMessages) {
  const std::string file(fileNameForMessages);
  try {
    Json root;
    // Deep nesting would overflow the stack in the walks and messages below.
    if (const std::size_t at = ContentNestingTooDeepAt(jsonText); at != std::string_view::npos)
      return Error{file + ":" + LineAndColumn(jsonText, at + 1) +
                   ": lists and objects nest deeper than " + std::to_string(kMaxContentNesting) +
                   " levels"};
    try {
      root = Json::parse(jsonText.begin(), jsonText.end());
    } catch (const Json::parse_error& error) {
      // Handled in an inner try because only a parse error carries the byte offset from which the
      // position is worked out.
      return Error{file + ":" + LineAndColumn(jsonText, error.byte) +
                   ": JSON syntax error: " + SyntaxProblem(error.what())};
    }
    return std::make_unique<ScriptedInput>(ReadTimeline(root));
  } catch (const TimelineError& error) {
    return Error{file + ": " + error.what()};
  } catch (const std::exception& error) {
    // Must stay after the TimelineError handler: that type is also a std::exception, and this one
    // would take it first and lose the plain "place: problem" wording.
    return Error{file + ": cannot read the timeline: " + error.what()};
  }
}

// The events stay in file order and only their indices are sorted, so an index also tells which
// event was written first. Stable sorting keeps that order among equals: times 2.0, 0.5, 2.0 give
// byTime_ = 1, 0, 2. Times must not be NaN, which would break the sort's ordering.
ScriptedInput::ScriptedInput(std::vector<Event> events) : events_(std::move(events)) {
  for (std::size_t i = 0; i < events_.size(); ++i)
    (events_[i].byFrame ? byFrame_ : byTime_).push_back(i);
  std::stable_sort(byTime_.begin(), byTime_.end(), [this](std::size_t a, std::size_t b) {
    return events_[a].time < events_[b].time;
  });
  std::stable_sort(byFrame_.begin(), byFrame_.end(), [this](std::size_t a, std::size_t b) {
    return events_[a].frame < events_[b].frame;
  });
}

void ScriptedInput::Poll(Input& input, int frame, double time) {
  // Taps of the previous Poll are released before new events are applied, so a key tapped in two
  // successive frames goes up and down again in the second one, and a new press of that key is not
  // undone.
  for (KeyCode key : tapsToRelease_) input.SetKey(key, false);
  tapsToRelease_.clear();
  for (;;) {
    // Comparing with <= lets one Poll catch up on everything that fell due since the last. The
    // tolerance keeps rounding in `time` from delaying an event by a frame.
    const bool timeDue =
        nextByTime_ < byTime_.size() && events_[byTime_[nextByTime_]].time <= time + kTimeTolerance;
    const bool frameDue =
        nextByFrame_ < byFrame_.size() && events_[byFrame_[nextByFrame_]].frame <= frame;
    if (!timeDue && !frameDue) break;
    // When both lists have an event due, the one written earlier in the file goes first: heads 3
    // by time and 1 by frame apply event 1. Only the heads are compared, so each list keeps its
    // own sorted order.
    const bool takeTime = timeDue && (!frameDue || byTime_[nextByTime_] < byFrame_[nextByFrame_]);
    Apply(input, events_[takeTime ? byTime_[nextByTime_++] : byFrame_[nextByFrame_++]]);
  }
}

void ScriptedInput::Apply(Input& input, const Event& event) {
  switch (event.action) {
    case Action::Key:
      input.SetKey(event.key, event.down);
      break;
    case Action::Tap:
      input.SetKey(event.key, true);
      // The release waits for the next Poll, so the game sees the key held for one frame.
      tapsToRelease_.push_back(event.key);
      break;
    case Action::Axis:
      input.SetAxis(event.axis, event.value);
      break;
    case Action::Gamepads:
      input.SetGamepads(event.gamepads);
      break;
    case Action::Pointer:
      input.AddPointerEvent(event.pointer);
      break;
  }
}

bool ScriptedInput::Finished() const {
  // A tap still waiting for its release counts as unfinished, so a timeline that ends in a tap
  // needs one more Poll.
  return nextByTime_ == byTime_.size() && nextByFrame_ == byFrame_.size() && tapsToRelease_.empty();
}

double ScriptedInput::Duration() const {
  // The sorted list's last entry has the latest time. Events placed by frame do not count, so a
  // timeline made only of those gives 0.
  return byTime_.empty() ? 0.0 : events_[byTime_.back()].time;
}

int ScriptedInput::LastFrame() const {
  // -1 means no event is placed by frame, which keeps that case apart from a last event on frame
  // 0.
  return byFrame_.empty() ? -1 : events_[byFrame_.back()].frame;
}

}  // namespace pitlane::platform
