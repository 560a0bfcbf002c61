// Writes the scenes around the races: the boot page, the menu with all its pages, what the
// menu adds when it opens ("GameplayEssentials") and the online lobby. Everything is laid out on
// the 1280x720 reference canvas; anchors keep each group at its edge or centre on other shapes.
//
//   menu_builder SCENE_FOLDER     writes Boot.json, Menu.json, GameplayEssentials.json and
//                                 Zarvo_Lobby.json into SCENE_FOLDER

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// --- Writing (the same compact layout as the track scenes) ---------------------------------

constexpr std::size_t kLineWidth = 100;

// Rounds to thousandths with halves going away from zero, so 0.0625 becomes 0.063. This bounds how
// fine a coordinate in the scene files can be: two layouts that differ by less than that come out
// as the same text.
double Round3(double value) {
  return std::round(value * 1000.0) / 1000.0;
}

// Prints three decimals, then strips what carries nothing: 0.5 goes "0.500" to "0.5", and 720 goes
// "720.000" to "720." to "720". The decimals are printed even for whole numbers, so the loop meets
// the point before it can reach the zeros of the whole part, and 720 can't shrink to 72. A tiny
// negative such as -0.0004 rounds to minus zero, which the last line turns into a plain "0".
std::string FormatNumber(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", Round3(value));
  std::string out = text;
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  return out == "-0" ? "0" : out;
}

std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      // The escape is six characters and a terminator, which fits the eight bytes because this
      // branch sees only values below 0x20.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Gives the one-line form of a value, calling itself for what lists and objects hold. Emit uses
// the result in two ways: to measure whether a value fits on its line and as the text to write
// when it does. Keys come out in the order they were added, since ordered_json keeps it, so the
// same build code yields the same file.
std::string Inline(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return value.get<bool>() ? "true" : "false";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return std::to_string(value.get<long long>());
    // Coordinates built from doubles pass through here, so a whole one such as 380.0 is written as
    // 380, the same as an integer would be.
    case json::value_t::number_float:
      return FormatNumber(value.get<double>());
    case json::value_t::string:
      return Quote(value.get<std::string>());
    case json::value_t::array: {
      std::string out = "[";
      for (std::size_t i = 0; i < value.size(); ++i) out += (i ? ", " : "") + Inline(value[i]);
      return out + "]";
    }
    case json::value_t::object: {
      std::string out = "{";
      bool first = true;
      for (const auto& [key, item] : value.items()) {
        out += (first ? "" : ", ") + Quote(key) + ": " + Inline(item);
        first = false;
      }
      return out + "}";
    }
    // The remaining kinds, binary and discarded values, have no form in these scenes and are
    // written as null.
    default:
      return "null";
  }
}

// Plain values, or short lists of plain values such as [x, y, z]: packed several to a line.
bool Packable(const json& value) {
  // A number, a string or [0, 0.5] passes, and so does an empty list, since all_of holds on
  // nothing. An object doesn't pass, however small, and neither does a list of lists such as the
  // [[0, 1], [0.5, 1.08], [1, 1]] of a growth curve, although the three pairs inside it do.
  if (!value.is_structured()) return true;
  if (!value.is_array()) return false;
  return std::all_of(value.begin(), value.end(), [](const json& v) { return !v.is_structured(); });
}

// Objects and lists go on one line when they fit and hold no list of objects.
bool Flat(const json& value) {
  // Judges only the shape; the width is Emit's concern. Looping over an object visits its values,
  // so the same test serves lists and objects.
  if (!value.is_structured()) return true;
  for (const json& item : value)
    if (item.is_array() && !item.empty() && item.front().is_object()) return false;
  // A nested object may have up to two fields, which lets a navigation block with its one-field
  // references stay on one line. An object of three fields, such as an Image with a colour and a
  // raycastTarget, makes the list around it spread over several lines.
  return std::all_of(value.begin(), value.end(), [](const json& item) {
    return !item.is_structured() || Packable(item) || (item.is_object() && item.size() <= 2);
  });
}

// Appends value to out, on one line if it may and otherwise broken up, one level at a time.
// `indent` is the indentation of the line the value starts on, which its closing bracket returns
// to; `column` is how many characters that line already holds. The two differ after a key: in `
// "pivot": ` the indent is 2 and the column 11.
void Emit(const json& value, std::size_t indent, std::size_t column, std::string& out) {
  const std::string flat = Inline(value);
  // A reference or another one-field record stays whole even past the line's width.
  const bool single = value.is_object() && value.size() == 1 && !value.front().is_structured();
  // The extra 1 keeps room for the comma that may follow. A Stretched() rectangle is 88 characters
  // long, so it stays whole up to column 11 (11 + 88 + 1 = 100) and is broken up from column 12
  // on. Empty lists and objects stop here as well, so the branches below can count on at least one
  // item.
  if (!value.is_structured() || value.empty() || single ||
      (Flat(value) && column + flat.size() + 1 <= kLineWidth)) {
    out += flat;
    return;
  }
  const std::string inner(indent + 2, ' ');
  // A list of plain values or short lists that is too long for one line: its items are packed, as
  // many to a line as fit. A list of references doesn't come this way, because a reference is an
  // object, and goes to the branch that gives each item its own line.
  if (value.is_array() && std::all_of(value.begin(), value.end(), Packable)) {
    out += "[\n";
    std::string line;
    for (std::size_t i = 0; i < value.size(); ++i) {
      const std::string item = Inline(value[i]) + (i + 1 < value.size() ? "," : "");
      // The 1 stands for the space between items; the comma is already part of `item`. The test
      // for an empty line lets an item wider than the whole width still be placed, on a line of
      // its own, instead of putting out a blank line before it.
      if (!line.empty() && inner.size() + line.size() + 1 + item.size() > kLineWidth) {
        out += inner + line + "\n";
        line.clear();
      }
      line += (line.empty() ? "" : " ") + item;
    }
    // The last line is still waiting in `line` when the loop ends, and it can't be empty because
    // empty lists were written above.
    out += inner + line + "\n" + std::string(indent, ' ') + "]";
    return;
  }
  // At least one item here is an object or holds a nested list, so each item starts on its own
  // line and decides for itself, through the recursive call, whether it is broken up further.
  if (value.is_array()) {
    out += "[\n";
    for (std::size_t i = 0; i < value.size(); ++i) {
      out += inner;
      Emit(value[i], indent + 2, inner.size(), out);
      out += i + 1 < value.size() ? ",\n" : "\n";
    }
    out += std::string(indent, ' ') + "]";
    return;
  }
  out += "{\n";
  std::size_t i = 0;
  for (const auto& [key, item] : value.items()) {
    // The head carries its own indentation, so its length is the column the value starts at, while
    // the value's further lines are indented from `indent + 2`.
    const std::string head = inner + Quote(key) + ": ";
    out += head;
    Emit(item, indent + 2, head.size(), out);
    out += ++i < value.size() ? ",\n" : "\n";
  }
  out += std::string(indent, ' ') + "}";
}

// Starts at indent and column zero and ends the text with one newline, so the file finishes on a
// complete line.
std::string Serialise(const json& scene) {
  std::string out;
  Emit(scene, 0, 0, out);
  return out + "\n";
}

// --- Building blocks -------------------------------------------------------------------------

json V2(double x, double y) {
  // The list is asked for by name with json::array. In a bare brace list the library turns
  // string-and-value pairs into the fields of an object, which is what Ref and Object below use,
  // so lists are spelled out throughout.
  return json::array({x, y});
}
json V3(double x, double y, double z) {
  return json::array({x, y, z});
}
// Points at another object by its names from the scene's root down, joined with slashes. The path
// is written as given and not looked up here, so renaming an object means changing the strings
// that lead to it too, in references, in calls and in neighbours alike.
json Ref(const std::string& path) {
  return json{{"ref", path}};
}
json Object(const std::string& name) {
  return json{{"name", name}};
}
// Makes an object whose component list holds just this one, without a RectTransform. Callers that
// need the object laid out on a page insert a Stretched() in front of the component afterwards, as
// the remap and championship pages do.
json Single(const std::string& name, json component) {
  json object = Object(name);
  object["components"] = json::array({std::move(component)});
  return object;
}

// A widget pinned by `anchor` (fractions of its parent), its own `pivot` at `position` from it.
json Rect(double ax, double ay, double px, double py, double x, double y, double w, double h) {
  // Both anchors are the same point, so sizeDelta is the widget's own size and not a margin around
  // its parent. With y growing upwards, Rect(0.5, 1, 0.5, 1, 0, -36, 1000, 70) puts the middle of
  // the widget's top edge 36 units under the middle of the parent's top edge.
  return json{{"type", "RectTransform"}, {"anchorMin", V2(ax, ay)}, {"anchorMax", V2(ax, ay)},
              {"pivot", V2(px, py)},     {"sizeDelta", V2(w, h)},   {"anchoredPosition", V2(x, y)}};
}
// Positions count from the parent's centre. Directly on a page of the reference canvas that makes
// x run from -640 to 640 and y from -360 to 360.
json Centred(double x, double y, double w, double h) {
  return Rect(0.5, 0.5, 0.5, 0.5, x, y, w, h);
}
// The anchors are the parent's opposite corners and the size difference is zero, so the widget
// covers its parent exactly. Groups that only bundle widgets use it, because children anchored to
// an edge then land where they would on the page itself.
json Stretched() {
  return json{{"type", "RectTransform"},
              {"anchorMin", V2(0, 0)},
              {"anchorMax", V2(1, 1)},
              {"sizeDelta", V2(0, 0)}};
}

// Eight hex digits, the last pair being the opacity: FF is solid and 00 lets everything through.
constexpr const char* kAmber = "#FFC21AFF";
constexpr const char* kCyan = "#3FD0FFFF";
constexpr const char* kWhite = "#FFFFFFFF";
constexpr const char* kSoft = "#C9D2E3FF";

// The components come in the order RectTransform, Text, Outline. Code that animates a label, such
// as the boot title, appends to this list, so the first three keep their places.
json Label(const std::string& name, const json& rect, const std::string& text, int fontSize,
           const std::string& alignment = "MiddleCenter", const std::string& colour = kWhite) {
  json object = Object(name);
  object["components"] = json::array({rect, json{{"type", "Text"},
                                                 {"text", text},
                                                 {"fontSize", fontSize},
                                                 {"alignment", alignment},
                                                 {"color", colour}}});
  object["components"].push_back(json{{"type", "Outline"},
                                      {"effectColor", "#0A0C12B4"},
                                      {"effectDistance", 2},
                                      {"shadowDistance", 2}});
  return object;
}

// Component order is part of the contract: 0 is the rectangle, 1 the Image, 2 the RoundedRect, and
// Spinner recolours the border through index 2. The plate is no raycast target, so a press on it
// isn't caught by the decoration. With a border of 0 the two border fields are left out
// altogether.
json Panel(const std::string& name, const json& rect, const std::string& colour = "#0C0F18C8",
           double radius = 18.0, double border = 0.0) {
  json object = Object(name);
  json rounded{{"type", "RoundedRect"}, {"radius", radius}};
  if (border > 0) {
    rounded["borderWidth"] = border;
    rounded["borderColor"] = "#FFFFFF30";
  }
  object["components"] = json::array(
      {rect, json{{"type", "Image"}, {"color", colour}, {"raycastTarget", false}}, rounded});
  return object;
}

// Keeps the Image at index 1, as Panel does; the track page tints its two side pictures through
// that index.
json Picture(const std::string& name, const json& rect, const std::string& sprite) {
  json object = Object(name);
  object["components"] =
      json::array({rect, json{{"type", "Image"}, {"sprite", sprite}, {"raycastTarget", false}},
                   json{{"type", "RoundedRect"},
                        {"radius", 14},
                        {"borderWidth", 3},
                        {"borderColor", "#FFFFFF50"}}});
  return object;
}

// Describes one method call for a button to make: the object by its path, the component on it and
// the method. The three variants below add a single argument field named after its type, so a call
// carries at most one argument.
json Call(const std::string& target, const std::string& component, const std::string& method) {
  return json{{"target", target}, {"component", component}, {"method", method}};
}
json CallInt(const std::string& target, const std::string& component, const std::string& method,
             int value) {
  json call = Call(target, component, method);
  call["int"] = value;
  return call;
}
json CallText(const std::string& target, const std::string& component, const std::string& method,
              const std::string& value) {
  json call = Call(target, component, method);
  call["string"] = value;
  return call;
}
json CallBool(const std::string& target, const std::string& component, const std::string& method,
              bool value) {
  json call = Call(target, component, method);
  call["bool"] = value;
  return call;
}
// Has no component field, since it is addressed to the object itself and not to something on it.
json SetActive(const std::string& target, bool active) {
  return json{{"target", target}, {"method", "SetActive"}, {"bool", active}};
}

// --- Pages -----------------------------------------------------------------------------------

constexpr int kHub = 0;
// A page's number is its place in kPageNames and in the List_GroupCanvas that MenuCanvas writes,
// and it is the argument Go sends to Menu_Manager. The constants, the names and the count
// therefore change together, and a new page also needs its builder called in MenuCanvas.
constexpr int kMode = 1;
constexpr int kTrack = 2;
constexpr int kCar = 3;
constexpr int kOptions = 4;
constexpr int kRemap = 5;
constexpr int kPressAnyKey = 6;
constexpr int kHowToPlay = 7;
constexpr int kCredits = 8;
constexpr int kQuit = 9;
constexpr int kLoading = 10;
constexpr int kChampionship = 11;
constexpr int kPageCount = 12;

const char* const kPageNames[kPageCount] = {"Hub",     "Mode",  "Track",       "Car",
                                            "Options", "Remap", "PressAnyKey", "HowToPlay",
                                            "Credits", "Quit",  "Loading",     "Championship"};

// Page 4 gives "Page_04_Options". Page uses this for the object's name and PagePath for the way to
// it, so the two can't drift apart. The number has to be below kPageCount, because it indexes
// kPageNames unchecked.
std::string PageName(int page) {
  char number[8];
  std::snprintf(number, sizeof number, "%02d", page);
  return std::string("Page_") + number + "_" + kPageNames[page];
}
std::string PagePath(int page) {
  return "Canvas_MainMenu/" + PageName(page);
}
// The name may itself be a path: In(kTrack, "Grp_RaceSetUp/Btn_Laps") gives
// "Canvas_MainMenu/Page_02_Track/Grp_RaceSetUp/Btn_Laps". A widget moved into or out of a group
// needs its path changed wherever it is used.
std::string In(int page, const std::string& name) {
  return PagePath(page) + "/" + name;
}

// Changes the page and nothing else. The focus has to be moved by a call of its own, which is why
// GoTo pairs the two.
json Go(int page) {
  return CallInt("Canvas_MainMenu", "Menu_Manager", "GoToOtherPageWithHisNumber", page);
}
json Select(const std::string& path) {
  return Call(path, "Button", "Select");
}

// Explicit neighbours; empty paths leave that side without one.
json Neighbours(const std::string& up, const std::string& down, const std::string& left = "",
                const std::string& right = "") {
  // A side without a path gets no field, and the mode remains Explicit. With both arguments empty
  // the result is a button that the arrows can't leave, as on the text pages with their single
  // BACK.
  json navigation{{"mode", "Explicit"}};
  if (!up.empty()) navigation["selectOnUp"] = Ref(up);
  if (!down.empty()) navigation["selectOnDown"] = Ref(down);
  if (!left.empty()) navigation["selectOnLeft"] = Ref(left);
  if (!right.empty()) navigation["selectOnRight"] = Ref(right);
  return navigation;
}

// A menu button: its rounded plate, its label, and what a press does. The Button is the third
// component.
json Button(const std::string& name, const json& rect, const std::string& text, json calls,
            json navigation = json(), int fontSize = 26) {
  // The components keep fixed places that other builders edit by number: 1 the Image (TrackPicker
  // and the championship slots), 2 the Button (track stepping and the resolution arrows), 3 the
  // RoundedRect (ArrowButton and TrackPicker). Anything extra must be appended after the fifth, as
  // the mode markers and the sound button do; inserting earlier would make those edits hit the
  // wrong component.
  json object = Object(name);
  json button{{"type", "Button"}, {"onClick", std::move(calls)}};
  // A null navigation leaves the field out of the file. That is different from {"mode": "None"},
  // which callers pass to keep a button out of the walk.
  if (!navigation.is_null()) button["navigation"] = std::move(navigation);
  object["components"] = json::array({rect, json{{"type", "Image"}, {"color", "#1B2233EE"}}, button,
                                      json{{"type", "RoundedRect"},
                                           {"radius", 16},
                                           {"borderWidth", 2},
                                           {"borderColor", "#FFFFFF40"}},
                                      json{{"type", "SelectableColors"},
                                           {"highlightedColor", "#2C3A5CFF"},
                                           {"selectedColor", "#34467AFF"},
                                           {"selectedRingColor", kAmber}}});
  // The label's name is part of the paths that scripts are given, for example Btn_Play/Txt_Label
  // for UIButtons. The remap page replaces this child with one named "txt".
  object["children"] = json::array({Label("Txt_Label", Stretched(), text, fontSize)});
  return object;
}

// A full-screen page: a dimmed backdrop (so the turning cars show through) and its content.
json Page(int number, json children, const std::string& backdrop = "#0A0E18B0") {
  // The children arrive as a copy, so they can be moved out into the final list. The backdrop goes
  // in first and so lies behind them, and MenuCanvas counts on it being child 0 of the track page.
  // An empty backdrop string leaves the child out.
  json page = Object(PageName(number));
  // The hub is the one page that starts out visible; the rest wait for Menu_Manager to be sent
  // their number.
  page["active"] = number == kHub;
  page["components"] = json::array({Stretched(), json{{"type", "CanvasGroup"}}});
  json all = json::array();
  if (!backdrop.empty()) {
    json dim = Object("Backdrop");
    dim["components"] = json::array(
        {Stretched(), json{{"type", "Image"}, {"color", backdrop}, {"raycastTarget", false}}});
    all.push_back(dim);
  }
  for (json& child : children) all.push_back(std::move(child));
  page["children"] = all;
  return page;
}

// The shape depends on the subtitle: without one the label itself is returned, as Txt_Title
// directly on the page; with one, both labels sit in a stretched Grp_Title, so the path to the
// title gains a step. Stretching the group keeps both labels measured from the page's top edge.
json Title(const std::string& text, const std::string& subtitle = "") {
  json title =
      Label("Txt_Title", Rect(0.5, 1, 0.5, 1, 0, -36, 1000, 70), text, 52, "MiddleCenter", kAmber);
  if (subtitle.empty()) return title;
  json group = Object("Grp_Title");
  group["components"] = json::array({Stretched()});
  group["children"] =
      json::array({title, Label("Txt_Subtitle", Rect(0.5, 1, 0.5, 1, 0, -104, 1000, 36), subtitle,
                                22, "MiddleCenter", kSoft)});
  return group;
}

// A column of buttons centred on the screen, first at `top`, each linked to its neighbours.
json Column(int page, const std::vector<std::pair<std::string, std::string>>& labels,
            const std::vector<json>& calls, double top, double width = 380, double step = 78) {
  // In `labels` the first string is the object's name and the second its text, and calls[i]
  // belongs to labels[i], so the two lists must be equally long. With top 130 and the usual step
  // of 78, the five buttons of the mode page land at y = 130, 52, -26, -104 and -182.
  json buttons = json::array();
  for (std::size_t i = 0; i < labels.size(); ++i) {
    // The ends don't wrap round: the first button has nothing above it and the last nothing below.
    // The paths assume that the buttons become direct children of the page, which the callers see
    // to by moving them into its child list.
    const std::string up = i > 0 ? In(page, labels[i - 1].first) : "";
    const std::string down = i + 1 < labels.size() ? In(page, labels[i + 1].first) : "";
    buttons.push_back(Button(labels[i].first,
                             Centred(0, top - step * static_cast<double>(i), width, 62),
                             labels[i].second, calls[i], Neighbours(up, down)));
  }
  return buttons;
}

// Moves to another page and gives the focus to one of its buttons.
json GoTo(int page, const std::string& focus, json before = json::array()) {
  // The caller's own calls come first, then the page change, then the focus. The settings made in
  // `before` are thus listed ahead of the page they affect, and the button to select belongs to
  // the page that has just been switched to.
  json calls = std::move(before);
  calls.push_back(Go(page));
  calls.push_back(Select(In(page, focus)));
  return calls;
}

// Hint line at the bottom of a page: which keys do what.
json Hint(const std::string& text) {
  // The name is fixed. On the car page two components, CarSelection and MainMenuManageChooses, are
  // given the path to this label so they can rewrite its text.
  return Label("Txt_Hint", Rect(0.5, 0, 0.5, 0, 0, 18, 1200, 30), text, 18, "MiddleCenter", kSoft);
}

// --- The hub and the mode page ---------------------------------------------------------------

json HubPage() {
  json children = json::array();
  children.push_back(Label("Txt_Logo", Rect(0.5, 1, 0.5, 1, 0, -70, 1000, 120), "PITLANE", 110,
                           "MiddleCenter", kAmber));
  children.push_back(Label("Txt_Tagline", Rect(0.5, 1, 0.5, 1, 0, -188, 1000, 36),
                           "ARCADE RACING FOR ONE OR TWO", 24, "MiddleCenter", kSoft));
  const std::string chooses = "MainMenuManageChooses";
  // SOLO and MULTI both lead to the mode page, but first they set up the car page two steps ahead:
  // the name over the second stand becomes CPU or P2, and the second player's arrows are hidden or
  // shown. Both buttons write both settings, so changing from one to the other and back leaves
  // nothing behind. QUIT gives the focus to STAY, so pressing the same button twice doesn't leave
  // the game.
  json column = Column(
      kHub,
      {{"Btn_Solo", "SOLO"},
       {"Btn_Multi", "MULTI  (2 PLAYERS)"},
       {"Btn_Options", "OPTIONS"},
       {"Btn_Credits", "CREDITS"},
       {"Btn_Quit", "QUIT"}},
      {GoTo(kMode, "Btn_Arcade",
            json::array({CallText(chooses, chooses, "Choose_Solo_Or_Multi", "Solo"),
                         CallText(In(kCar, "Panel_J2/Txt_Name"), "Text", "SetText", "CPU"),
                         SetActive(In(kCar, "Buttons_Choose_Car"), false)})),
       GoTo(kMode, "Btn_Arcade",
            json::array({CallText(chooses, chooses, "Choose_Solo_Or_Multi", "Multi"),
                         CallText(In(kCar, "Panel_J2/Txt_Name"), "Text", "SetText", "P2"),
                         SetActive(In(kCar, "Buttons_Choose_Car"), true)})),
       GoTo(kOptions, "Btn_Controls"), GoTo(kCredits, "Btn_Back"), GoTo(kQuit, "Btn_QuitNo")},
      56, 380, 72);
  for (json& button : column) children.push_back(std::move(button));
  children.push_back(Hint("ARROWS / STICK: MOVE     RETURN / A: CHOOSE"));
  // The backdrop's opacity is 90 in place of the usual B0, so more of the showroom shows behind
  // the hub than behind the pages with the default.
  return Page(kHub, children, "#0A0E1890");
}

json ModePage() {
  const std::string chooses = "MainMenuManageChooses";
  const std::string car = "CarSelection";
  const std::string arcadeNext = In(kCar, "btn_ValidateArcadeTrial");
  const std::string champNext = In(kCar, "btn_ValidateChampionship");
  // Builds what a mode's button does. Each mode sets the same groups to shown or hidden, so the
  // previous choice is fully overwritten. On the track page Arcade shows the difficulty and the
  // race set-up, Time Trial the leaderboard with its shadow, and Championship the difficulty
  // alone. A group added for one mode has to be switched here for the others too.
  const auto mode = [&](const std::string& name, bool championship) {
    json calls = json::array(
        {CallText(chooses, chooses, "Choose_GameMode", name),
         Call(chooses, chooses,
              championship ? "Zarvo_PressButtonChampionship" : "Zarvo_PressButtonArcadeTrial"),
         SetActive(arcadeNext, !championship), SetActive(champNext, championship),
         // Time Trial shows the track's best times where the other modes choose the computer
         // drivers' difficulty.
         SetActive(In(kTrack, "Leaderboard"), name == "TimeTrial"),
         SetActive(In(kTrack, "Leaderboard_Shadow"), name == "TimeTrial"),
         SetActive(In(kTrack, "Grp_Difficulty"), name != "TimeTrial"),
         // Laps and field size are Arcade's: a championship races its own, and Time Trial's
         // leaderboard compares runs of the track's own laps.
         SetActive(In(kTrack, "Grp_RaceSetUp"), name == "Arcade"),
         CallInt(car, car, "initCarSelection", 0), Call(chooses, chooses, "PrepareCarPage")});
    // The focus goes to the Next button that was just shown. The two share one spot on the car
    // page and the other has just been hidden, so the same condition must pick both the visible
    // button and the focused one.
    return GoTo(kCar, championship ? "btn_ValidateChampionship" : "btn_ValidateArcadeTrial", calls);
  };
  json children = json::array();
  children.push_back(Title("CHOOSE A MODE", "ONE LAP FROM THE FRONT, OR A WHOLE SEASON"));
  json column = Column(kMode,
                       {{"Btn_Arcade", "ARCADE"},
                        {"Btn_TimeTrial", "TIME TRIAL"},
                        {"Btn_Championship", "CHAMPIONSHIP"},
                        {"Btn_Online", "ONLINE"},
                        {"Btn_Back", "BACK"}},
                       {mode("Arcade", false), mode("TimeTrial", false), mode("Championship", true),
                        json::array({Call(chooses, chooses, "Zarvo_PressButtonOnlineMultiplayer")}),
                        GoTo(kHub, "Btn_Solo")},
                       130);
  // The three modes' markers: the one beside the mode under the pointer or the focus shows.
  for (int slot = 0; slot < 3; ++slot) {
    // The position repeats the column's numbers: 130 and 78 are its top and step, giving y = 130,
    // 52 and -26. The buttons' left edge is at -190 and the marker ends at -205, which leaves a
    // gap of 15. A change to the column's top, step or width has to be made here as well.
    json marker = Label("Marker_" + std::to_string(slot), Centred(-225, 130 - 78.0 * slot, 40, 62),
                        ">", 34, "MiddleCenter", kAmber);
    // The first marker starts out visible because the hub's buttons give the focus to Btn_Arcade.
    marker["active"] = slot == 0;
    // Each of the three buttons knows the whole set of markers and its own slot, so one that gains
    // the focus can show its marker and hide the others. The slot is also the index into the
    // column, so the modes must stay its first three entries.
    column[static_cast<std::size_t>(slot)]["components"].push_back(
        json{{"type", "Zarvo_ButtonTasks"},
             {"objArrow_01", Ref(In(kMode, "Marker_0"))},
             {"objArrow_02", Ref(In(kMode, "Marker_1"))},
             {"objArrow_03", Ref(In(kMode, "Marker_2"))},
             {"slotNumber", slot}});
    children.push_back(marker);
  }
  for (json& button : column) children.push_back(std::move(button));
  children.push_back(Hint("ESC OR PAD B: BACK"));
  return Page(kMode, children);
}

// --- The car page ------------------------------------------------------------------------------
//
// The stands stand in the world in front of the menu camera; the page keeps the middle clear
// and names each slot over its stand.

json ArrowButton(const std::string& name, const json& rect, const std::string& symbol, json calls) {
  // Takes no part in the focus walk, and rounds the plate through component 3. The options page
  // puts real neighbours back on its two resolution arrows, so they can be reached with the keys.
  json button = Button(name, rect, symbol, std::move(calls), json{{"mode", "None"}}, 40);
  button["components"][3]["radius"] = 30;
  return button;
}

// The child's name is used from outside: the hub's buttons write CPU or P2 into Panel_J2/Txt_Name,
// and TrackSelection is given the same path.
json SlotLabel(const std::string& name, double x, double y, const std::string& text,
               const std::string& colour) {
  json panel = Panel(name, Rect(0.5, 0, 0.5, 0, x, y, 220, 52), "#0C0F18C8", 26, 2);
  panel["children"] =
      json::array({Label("Txt_Name", Stretched(), text, 26, "MiddleCenter", colour)});
  return panel;
}

// A lock badge over a player's stand: a rewarded video opens the car for this visit, the
// first championship's win for good (the second line says which).
json CarLockBadge(const std::string& name, double x) {
  const std::string car = "CarSelection";
  // Hidden until it is needed. CarSelection holds references to both badges and to the hint line
  // in each, and the hint starts empty for it to fill. The unlock button has no focus navigation,
  // so the arrows walk past it.
  json lock = Panel(name, Rect(0.5, 0.5, 0.5, 0.5, x, -20, 320, 120), "#3A1010E0", 16, 2);
  lock["active"] = false;
  lock["children"] = json::array(
      {Label("Txt_Lock", Rect(0.5, 1, 0.5, 1, 0, -6, 300, 34), "LOCKED", 26, "MiddleCenter",
             kAmber),
       Label("Txt_LockHint", Rect(0.5, 1, 0.5, 1, 0, -38, 300, 28), "", 17, "MiddleCenter", kWhite),
       Button("Btn_UnlockCar", Rect(0.5, 0, 0.5, 0, 0, 8, 240, 40), "WATCH A VIDEO",
              json::array({Call(car, car, "UnlockRewardedClicked")}), json{{"mode", "None"}}, 18)});
  return lock;
}

json CarPage() {
  const std::string car = "CarSelection";
  const std::string back = In(kCar, "btn_BackSelectMode");
  const std::string arcade = In(kCar, "btn_ValidateArcadeTrial");
  const std::string champ = In(kCar, "btn_ValidateChampionship");
  json children = json::array();
  children.push_back(Title("CHOOSE YOUR CAR", "EACH ONE DRIVES ITS OWN WAY"));
  children.push_back(SlotLabel("Panel_J1", -300, 150, "P1", kAmber));
  json p2 = SlotLabel("Panel_J2", 300, 150, "CPU", kCyan);
  // Ties the panel's visibility to the second stand, so the name goes away together with the car
  // it belongs to.
  p2["components"].push_back(json{{"type", "MirrorActive"}, {"source", Ref("Stands/Stand_J2")}});
  children.push_back(p2);
  // Each stand's car in a few words, above it (kept up to date by CarSelection); the second
  // one only while its stand is shown (Time Trial races one car).
  children.push_back(Label("Txt_Character_J1", Rect(0.5, 1, 0.5, 1, -300, -196, 440, 36), "", 24,
                           "MiddleCenter", kSoft));
  json character2 = Object("Grp_Character_J2");
  character2["components"] = json::array(
      {Stretched(), json{{"type", "MirrorActive"}, {"source", Ref("Stands/Stand_J2")}}});
  character2["children"] =
      json::array({Label("Txt_Character_J2", Rect(0.5, 1, 0.5, 1, 300, -196, 440, 36), "", 24,
                         "MiddleCenter", kSoft)});
  children.push_back(character2);
  // The argument is the player's slot counted from 0, so player 1 sends 0 here and player 2's
  // arrows send 1. The arrows stand 150 to either side of the name plate at -300; with the plate
  // 220 wide and an arrow 64, that leaves 8 between them.
  children.push_back(ArrowButton("Btn_P1_Last", Rect(0.5, 0, 0.5, 0, -450, 150, 64, 64), "<",
                                 json::array({CallInt(car, car, "lastCar", 0)})));
  children.push_back(ArrowButton("Btn_P1_Next", Rect(0.5, 0, 0.5, 0, -150, 150, 64, 64), ">",
                                 json::array({CallInt(car, car, "NextCar", 0)})));
  // Hidden in the file and switched by the hub: MULTI shows it and SOLO hides it. The group is
  // stretched over the page, so the arrows in it can be anchored to the bottom edge like player
  // 1's.
  json p2Buttons = Object("Buttons_Choose_Car");
  p2Buttons["active"] = false;
  p2Buttons["components"] = json::array({Stretched()});
  p2Buttons["children"] =
      json::array({ArrowButton("Btn_P2_Last", Rect(0.5, 0, 0.5, 0, 150, 150, 64, 64), "<",
                               json::array({CallInt(car, car, "lastCar", 1)})),
                   ArrowButton("Btn_P2_Next", Rect(0.5, 0, 0.5, 0, 450, 150, 64, 64), ">",
                               json::array({CallInt(car, car, "NextCar", 1)}))});
  children.push_back(p2Buttons);
  children.push_back(CarLockBadge("ButtonLock", -300));
  children.push_back(CarLockBadge("ButtonLock_P2", 300));
  // BACK and NEXT stand side by side but are linked as up and down. That leaves Left and Right
  // without a neighbour on this page, where the hint gives the arrows to changing the car.
  children.push_back(Button("btn_BackSelectMode", Rect(0.5, 0, 0.5, 0, -170, 64, 300, 62), "BACK",
                            GoTo(kMode, "Btn_Arcade"), Neighbours("", arcade)));
  children.push_back(Button(
      "btn_ValidateArcadeTrial", Rect(0.5, 0, 0.5, 0, 170, 64, 300, 62), "NEXT",
      GoTo(kTrack, "Btn_Play",
           json::array({Call("TrackSelection", "UIButtons", "UIButtonUpdateLeaderboardSystem")})),
      Neighbours(back, "")));
  // Stands on exactly the same rectangle as the Arcade and Time Trial button, so only one of the
  // two may be active at a time; the mode page sees to that. This one skips the track page and
  // goes straight to the championships.
  json champNext = Button("btn_ValidateChampionship", Rect(0.5, 0, 0.5, 0, 170, 64, 300, 62),
                          "NEXT", GoTo(kChampionship, "Slot_0"), Neighbours(back, ""));
  champNext["active"] = false;
  children.push_back(champNext);
  // Written for the player count by MainMenuManageChooses.PrepareCarPage.
  children.push_back(Hint("ARROWS OR STICK: ANOTHER CAR     RETURN: NEXT"));
  // The empty string means no backdrop at all, so nothing dims the cars while they are being
  // chosen.
  return Page(kCar, children, "");
}

// The calls that lead back to the car page from a later one: the car panels, player 2's name
// and arrows, a car on every stand, and the Next button of the mode.
json BackToTheCarPage(json calls) {
  // Appends to whatever the caller has already put in the list, so a page's own way-out call runs
  // ahead of these. GoTo then adds the page change and the focus behind them, which means the car
  // page has been prepared by the time it is shown.
  const std::string chooses = "MainMenuManageChooses";
  calls.push_back(Call("TrackSelection", "TrackSelection", "BackFromTrackSelection"));
  calls.push_back(Call(chooses, chooses, "PrepareCarPage"));
  return calls;
}

// --- The track page ----------------------------------------------------------------------------
//
// Previous, current and next pictures in a row, the name, the lock badge over the picture, the
// difficulty (Arcade and Championship) or the leaderboard (Time Trial) on the right, then Play.

struct TrackRow {
  // Serves twice: as the name of the scene to load and, through TrackSprite, as the name of the
  // picture file, so both have to be renamed together.
  const char* scene;
  const char* title;
  // Becomes the track's entry in UnlockOrLock: true for a track that is open from the start.
  bool open;
};

// Harbour Cup's tracks are open from the start; Coastal Masters' open with their championship
// (or a rewarded video).
constexpr TrackRow kTracks[] = {
    {"Harbour_Oval", "HARBOUR OVAL", true},       {"Ridge_Run", "RIDGE RUN", true},
    {"Crossover_Eight", "CROSSOVER EIGHT", true}, {"Pinewood_Circuit", "PINEWOOD CIRCUIT", false},
    {"Canyon_Twist", "CANYON TWIST", false},      {"Coastal_Speedway", "COASTAL SPEEDWAY", false},
};

std::string TrackSprite(const std::string& scene) {
  // "Harbour_Oval" gives "images/tracks/Harbour_Oval.png". The file's existence isn't checked
  // here.
  return "images/tracks/" + scene + ".png";
}

// Time Trial: the track's best run, to watch again; shown while the track on show has one kept
// (ReplayButtons on "ReplayButtons").
json BestRunButton() {
  json button = Button("Btn_WatchBestRun", Centred(400, -236, 340, 56), "WATCH BEST RUN",
                       json::array({Call("ReplayButtons", "ReplayButtons", "WatchBestRun")}),
                       Neighbours(In(kTrack, "Btn_Back"), ""), 24);
  // Written hidden; the ReplayButtons component gets a reference to the button and decides when it
  // appears.
  button["active"] = false;
  return button;
}

// As the page's hint says, Left and Right step through the tracks from every button of the
// page (the on-screen arrows take no focus: they are for the mouse and touch).
void StepThroughTracksWithLeftAndRight(json& children) {
  // Finds the buttons by name among children that have already been added, so it has to run after
  // the page is filled. The laps and cars buttons are left out on purpose: RaceSetUpGroup gives
  // them a Left and Right of their own, which would be overwritten here.
  const json left = json::array({Call("TrackSelection", "UIButtons", "LastScene")});
  const json right = json::array({Call("TrackSelection", "UIButtons", "NextScene")});
  // Index 2 is the Button component in the list that the Button builder makes. The two call lists
  // are copied into each button.
  const auto step = [&](json& button) {
    button["components"][2]["onLeft"] = left;
    button["components"][2]["onRight"] = right;
  };
  for (json& child : children) {
    const std::string name = child.value("name", "");
    if (name == "Btn_TrackPicker" || name == "Btn_Play" || name == "Btn_Back" ||
        name == "Btn_WatchBestRun")
      step(child);
    // The difficulty button isn't a direct child of the page, so its group has to be opened to
    // reach it.
    if (name == "Grp_Difficulty")
      for (json& inner : child["children"])
        if (inner.value("name", "") == "Btn_Difficulty") step(inner);
  }
}

// Arcade: the race's laps and field size, under the track's name ("RaceSetUpButtons" on
// "TrackSelection"). Return takes the next value round, Left and Right step it down and up.
json RaceSetUpGroup() {
  const std::string laps = In(kTrack, "Grp_RaceSetUp/Btn_Laps");
  const std::string cars = In(kTrack, "Grp_RaceSetUp/Btn_Cars");
  const std::string difficulty = In(kTrack, "Grp_Difficulty/Btn_Difficulty");
  const std::string picker = In(kTrack, "Btn_TrackPicker");
  // The method names are put together from `what`: with "Laps" the three become NextLaps,
  // FewerLaps and MoreLaps. A third setting would need RaceSetUpButtons to have the three matching
  // methods.
  const auto stepper = [](const std::string& name, double y, const std::string& text,
                          const std::string& what, json navigation) {
    json button = Button(name, Rect(0.5, 1, 0.5, 1, 0, y, 340, 50), text,
                         json::array({Call("TrackSelection", "RaceSetUpButtons", "Next" + what)}),
                         std::move(navigation), 24);
    button["components"][2]["onLeft"] =
        json::array({Call("TrackSelection", "RaceSetUpButtons", "Fewer" + what)});
    button["components"][2]["onRight"] =
        json::array({Call("TrackSelection", "RaceSetUpButtons", "More" + what)});
    return button;
  };
  json group = Object("Grp_RaceSetUp");
  group["components"] = json::array({Centred(-210, -225, 340, 120)});
  // These two rows are links in the page's walk: track name, laps, cars, difficulty, play, back,
  // best run. The neighbours are written on both sides of a link, so a row added between two
  // others means changing the one above and the one below.
  group["children"] =
      json::array({stepper("Btn_Laps", -25, "3 LAPS", "Laps", Neighbours(picker, cars)),
                   stepper("Btn_Cars", -90, "4 CARS", "Cars", Neighbours(laps, difficulty))});
  return group;
}

// The track picker: the focus's stop on the track itself, a plate about the track's name that
// shows only its ring, so the walk down the page starts where the eye does. Left and Right
// change the track here as on the buttons; Return (or a click on the name) takes the next
// track round, as Return does on the laps and cars rows: a click on a name never starts a race.
json TrackPicker() {
  json picker = Button("Btn_TrackPicker", Centred(-210, -130, 420, 50), "",
                       json::array({Call("TrackSelection", "UIButtons", "NextScene")}),
                       Neighbours("", In(kTrack, "Grp_RaceSetUp/Btn_Laps")), 36);
  // The plate and its resting border are made fully transparent, while the amber ring in
  // SelectableColors is left alone and shows when the picker has the focus. The label is empty as
  // well, because the visible name is the separate TextTableName at the same centre.
  picker["components"][1]["color"] = "#00000000";
  picker["components"][3]["borderColor"] = "#FFFFFF00";
  return picker;
}

json TrackPage() {
  const std::string play = In(kTrack, "Btn_Play");
  const std::string difficulty = In(kTrack, "Grp_Difficulty/Btn_Difficulty");
  const std::string back = In(kTrack, "Btn_Back");
  const std::string buttons = "TrackSelection";
  json children = json::array();
  children.push_back(Title("CHOOSE A TRACK"));
  const std::string first = TrackSprite(kTracks[0].scene);
  const std::string second = TrackSprite(kTracks[1].scene);
  // The track before the first is the last one, so the picture on the left starts with the end of
  // the table, in keeping with a row that goes round.
  const std::string last = TrackSprite(kTracks[std::size(kTracks) - 1].scene);
  json lastPicture = Picture("S_LastScene", Centred(-500, 70, 170, 170), last);
  // A tint with opacity 90 fades the neighbouring pictures, so the current one at full strength
  // and twice their size stands out.
  lastPicture["components"][1]["color"] = "#FFFFFF90";
  json nextPicture = Picture("S_NextScene", Centred(80, 70, 170, 170), second);
  nextPicture["components"][1]["color"] = "#FFFFFF90";
  children.push_back(lastPicture);
  children.push_back(nextPicture);
  children.push_back(Picture("S_CurrentScene", Centred(-210, 70, 340, 340), first));
  // Uses the same centre, size and corner radius as the current picture and is added after it, so
  // it covers that picture exactly. If the picture is moved or resized, these numbers have to
  // follow.
  json lock = Panel("ButtonLock", Centred(-210, 70, 340, 340), "#000000A0", 14);
  // The hint names the championship that opens the track (UIButtons writes it).
  lock["children"] = json::array(
      {Label("Txt_Padlock", Centred(0, 20, 320, 60), "LOCKED", 44, "MiddleCenter", kAmber),
       Label("Txt_LockHint", Centred(0, -36, 320, 60), "", 20, "MiddleCenter", kSoft)});
  children.push_back(lock);
  // Under the name, so the name draws over the plate.
  children.push_back(TrackPicker());
  children.push_back(Label("TextTableName", Centred(-210, -130, 560, 50), kTracks[0].title, 36,
                           "MiddleCenter", kWhite));
  // The on-screen arrows sit under the two side pictures, at the same x of -500 and 80, and make
  // the same calls as Left and Right do.
  children.push_back(ArrowButton("Btn_PrevTrack", Centred(-500, -130, 64, 64), "<",
                                 json::array({Call(buttons, "UIButtons", "LastScene")})));
  children.push_back(ArrowButton("Btn_NextTrack", Centred(80, -130, 64, 64), ">",
                                 json::array({Call(buttons, "UIButtons", "NextScene")})));

  // Arcade and Championship: the computer drivers' difficulty.
  json difficultyGroup = Panel("Grp_Difficulty", Centred(400, 120, 340, 150), "#0C0F18C8", 18, 2);
  difficultyGroup["children"] =
      json::array({Label("Txt_DifficultyCaption", Rect(0.5, 1, 0.5, 1, 0, -10, 300, 34),
                         "COMPUTER DRIVERS", 22, "MiddleCenter", kSoft),
                   Button("Btn_Difficulty", Rect(0.5, 0, 0.5, 0, 0, 20, 280, 62), "MEDIUM",
                          json::array({Call(buttons, "UIButtons", "chooseDifficulty")}),
                          Neighbours(In(kTrack, "Grp_RaceSetUp/Btn_Cars"), play, "", ""))});
  children.push_back(difficultyGroup);
  children.push_back(RaceSetUpGroup());
  // Time Trial: the track's best times.
  json shadow = Panel("Leaderboard_Shadow", Centred(406, 84, 340, 236), "#00000070", 18);
  shadow["active"] = false;
  children.push_back(shadow);
  // Takes the place of the difficulty panel on the right of the page, so it starts hidden and the
  // mode page shows one or the other.
  json board = Panel("Leaderboard", Centred(400, 90, 340, 236), "#0C0F18E6", 18, 2);
  board["active"] = false;
  // The board is three text columns and not a row of widgets per entry. They share the same top,
  // height and font size, which is what keeps a position, its name and its time on one level;
  // changing one of those in a single column would put the lines out of step.
  board["children"] = json::array(
      {Label("Txt_LeaderboardTitle", Rect(0.5, 1, 0.5, 1, 0, -8, 320, 34), "BEST TIMES", 24,
             "MiddleCenter", kAmber),
       Label("txt_OnLeaderboard_LCD_Name", Rect(0.5, 1, 0.5, 1, 0, -40, 320, 26), "", 18,
             "MiddleCenter", kSoft),
       Label("txt_OnLeaderboard_Position", Rect(0, 1, 0, 1, 14, -70, 40, 160), "", 18, "UpperLeft"),
       Label("txt_OnLeaderboard_Name", Rect(0, 1, 0, 1, 56, -70, 130, 160), "", 18, "UpperLeft"),
       Label("txt_OnLeaderboard_Score", Rect(1, 1, 1, 1, -14, -70, 140, 160), "", 18,
             "UpperRight")});
  children.push_back(board);

  children.push_back(
      Button("Btn_Play", Centred(400, -70, 340, 70), "PLAY",
             json::array({Call(buttons, "UIButtons", "LoadASceneWhenPlayIsPressed_MainMenu")}),
             Neighbours(difficulty, back), 34));
  // Returns to the Arcade and Time Trial NEXT button, the one that opens this page; a championship
  // goes from the car page to a page of its own.
  children.push_back(Button("Btn_Back", Centred(400, -160, 340, 62), "BACK",
                            GoTo(kCar, "btn_ValidateArcadeTrial", BackToTheCarPage(json::array())),
                            Neighbours(play, In(kTrack, "Btn_WatchBestRun"), "", "")));
  children.push_back(BestRunButton());
  children.push_back(Hint("LEFT / RIGHT: OTHER TRACKS     RETURN: PLAY"));
  // Comes last, once the difficulty group and the best-run button are in the list, since a button
  // added after this call would not step through the tracks.
  StepThroughTracksWithLeftAndRight(children);
  return Page(kTrack, children, "#0A0E18E6");
}

// --- Options -----------------------------------------------------------------------------------

json SliderRow(const std::string& name, double y, const std::string& caption, json onChange,
               const std::string& up, const std::string& down) {
  // The control sits inside a row that bears its name with "Row_" in front, so the path repeats
  // it: Row_Slider_Music/Slider_Music. The caption takes 380 from the left of the 760-wide row and
  // the slider 360 from the right, which leaves 20 between them.
  json row = Object("Row_" + name);
  row["components"] = json::array({Centred(0, y, 760, 56)});
  json slider = Object(name);
  // Only Up and Down get neighbours. Left and Right stay free on a slider because they change its
  // value, as the page's hint says.
  slider["components"] = json::array(
      {Rect(1, 0.5, 1, 0.5, 0, 0, 360, 40), json{{"type", "Image"}, {"color", "#2A3550FF"}},
       json{{"type", "Slider"},
            {"onValueChanged", std::move(onChange)},
            {"navigation", Neighbours(up, down)}},
       json{{"type", "RoundedRect"}, {"radius", 20}},
       json{{"type", "SelectableColors"}, {"selectedRingColor", kAmber}}});
  row["children"] = json::array(
      {Label("Txt_Caption", Rect(0, 0.5, 0, 0.5, 0, 0, 380, 40), caption, 26, "MiddleLeft"),
       slider});
  return row;
}

json ToggleRow(const std::string& name, double y, const std::string& caption, json onChange,
               const std::string& up, const std::string& down) {
  // Laid out and named like SliderRow, with a smaller control at the right edge, so captions and
  // controls of both kinds line up in one column.
  json row = Object("Row_" + name);
  row["components"] = json::array({Centred(0, y, 760, 56)});
  json toggle = Object(name);
  toggle["components"] = json::array(
      {Rect(1, 0.5, 1, 0.5, 0, 0, 56, 40), json{{"type", "Image"}, {"color", "#2A3550FF"}},
       json{{"type", "Toggle"},
            {"onValueChanged", std::move(onChange)},
            {"navigation", Neighbours(up, down)}},
       json{{"type", "RoundedRect"}, {"radius", 20}},
       json{{"type", "SelectableColors"}, {"selectedRingColor", kAmber}}});
  row["children"] = json::array(
      {Label("Txt_Caption", Rect(0, 0.5, 0, 0.5, 0, 0, 380, 40), caption, 26, "MiddleLeft"),
       toggle});
  return row;
}

json OptionsPage() {
  const auto at = [](const std::string& path) { return In(kOptions, path); };
  // The paths are gathered first because the neighbours point both forwards and backwards, to
  // widgets that are built further down. They must match the names given there: sliders and the
  // full-screen toggle sit in a row of their own, whereas Toggle_Sound stands directly on the
  // page.
  const std::string master = at("Row_Slider_Master/Slider_Master");
  const std::string sound = at("Toggle_Sound");
  const std::string music = at("Row_Slider_Music/Slider_Music");
  const std::string effects = at("Row_Slider_Effects/Slider_Effects");
  const std::string low = at("Grp_Quality/Btn_Quality_0");
  const std::string high = at("Grp_Quality/Btn_Quality_2");
  const std::string fullscreen = at("Row_Toggle_Fullscreen/Toggle_Fullscreen");
  const std::string resLeft = at("Grp_Resolution/Btn_ResolutionLast");
  const std::string apply = at("Grp_Resolution/Btn_ResolutionApply");
  const std::string controls = at("Btn_Controls");
  const std::string help = at("Btn_HowToPlay");
  const std::string back = at("Btn_Back");
  const std::string volume = "OptionsVolume";
  json children = json::array();
  children.push_back(Title("OPTIONS"));
  children.push_back(Panel("Panel_Options", Centred(0, -3, 860, 530), "#0C0F18C8", 22, 2));
  children.push_back(SliderRow(
      "Slider_Master", 220, "MASTER VOLUME",
      json::array({Call("AudioManager", "AudioManager", "ChangeGlobalVolume")}), "", at("Mute")));
  // Sound on or off: the button named "Mute" flips the indicator beside it (a pad presses it
  // through its ToggleSoundManager); turning the sound back on gives half volume.
  json mute =
      Button("Mute", Centred(-130, 160, 500, 50), "SOUND ON / OFF",
             json::array({Call(at("Mute"), "ToggleSoundManager", "GamePadMuteUnMuteSound")}),
             Neighbours(master, music), 24);
  // The click sound is played from the button's own AudioSource, which is why "clic" below refers
  // back to this same object.
  mute["components"].push_back(json{{"type", "AudioSource"}, {"clip", "click"}, {"volume", 0.6}});
  mute["components"].push_back(json{{"type", "ToggleSoundManager"},
                                    {"clic", Ref(at("Mute"))},
                                    {"audioListener", Ref("AudioManager")},
                                    {"toggle", Ref(sound)}});
  children.push_back(mute);
  json indicator = Object("Toggle_Sound");
  // A display and not a control: it can't be pressed and the focus passes it by.
  // ToggleSoundManager and AudioManager both hold a reference to it.
  indicator["components"] = json::array(
      {Centred(250, 160, 56, 40), json{{"type", "Image"}, {"color", "#2A3550FF"}},
       json{{"type", "Toggle"}, {"interactable", false}, {"navigation", json{{"mode", "None"}}}},
       json{{"type", "RoundedRect"}, {"radius", 20}}});
  children.push_back(indicator);
  children.push_back(SliderRow("Slider_Music", 100, "MUSIC",
                               json::array({Call(volume, "VolumeOptions", "ChangeMusicVolume")}),
                               at("Mute"), effects));
  children.push_back(SliderRow("Slider_Effects", 40, "EFFECTS",
                               json::array({Call(volume, "VolumeOptions", "ChangeEffectsVolume")}),
                               music, low));
  // Quality: three buttons with a checkmark on the level in use.
  json quality = Object("Grp_Quality");
  quality["components"] = json::array({Centred(0, -20, 760, 56)});
  json qualityChildren = json::array(
      {Label("Txt_Caption", Rect(0, 0.5, 0, 0.5, 0, 0, 300, 40), "GRAPHICS", 26, "MiddleLeft")});
  const char* levels[] = {"LOW", "MEDIUM", "HIGH"};
  // The level is used three ways: as the argument of ChooseQualitySettings, as the button's place
  // from left to right, and as the index of its checkmark in the list MenuScene writes. The right
  // edges lie at -240, -120 and 0 from the row's right end; at 112 wide, the buttons are 8 apart.
  for (int level = 0; level < 3; ++level) {
    const std::string name = "Btn_Quality_" + std::to_string(level);
    const std::string left =
        level > 0 ? at("Grp_Quality/Btn_Quality_" + std::to_string(level - 1)) : "";
    const std::string right =
        level < 2 ? at("Grp_Quality/Btn_Quality_" + std::to_string(level + 1)) : "";
    json button = Button(name, Rect(1, 0.5, 1, 0.5, -240 + 120 * level, 0, 112, 44), levels[level],
                         json::array({CallInt("QualitySelector", "QualitySelector",
                                              "ChooseQualitySettings", level)}),
                         Neighbours(effects, fullscreen, left, right), 18);
    // A bar of 60 by 5 centred on the button's lower edge, so half of it hangs below the plate. It
    // starts hidden and QualitySelector receives the path to it.
    json check = Object("Check");
    check["active"] = false;
    check["components"] =
        json::array({Rect(0.5, 0, 0.5, 0.5, 0, 0, 60, 5),
                     json{{"type", "Image"}, {"color", kAmber}, {"raycastTarget", false}}});
    button["children"].push_back(check);
    qualityChildren.push_back(button);
  }
  quality["children"] = qualityChildren;
  children.push_back(quality);
  // The toggle stands at the right, under High and over Apply: Up and Down go straight there.
  children.push_back(ToggleRow(
      "Toggle_Fullscreen", -80, "FULLSCREEN",
      json::array({Call("QualitySelector", "QualitySelector", "ChooseFullscreen")}), high, apply));
  // The two arrows call ChooseResolution with 1 or -1, and ValidateResolution is a separate call
  // behind APPLY, so stepping through the sizes and taking one are two actions.
  json resolution = Object("Grp_Resolution");
  resolution["components"] = json::array({Centred(0, -140, 760, 56)});
  json resRight = ArrowButton(
      "Btn_ResolutionNext", Rect(1, 0.5, 1, 0.5, -130, 0, 48, 44), ">",
      json::array({CallInt("QualitySelector", "QualitySelector", "ChooseResolution", 1)}));
  json resLeftButton = ArrowButton(
      "Btn_ResolutionLast", Rect(1, 0.5, 1, 0.5, -310, 0, 48, 44), "<",
      json::array({CallInt("QualitySelector", "QualitySelector", "ChooseResolution", -1)}));
  // Replaces the {"mode": "None"} that ArrowButton wrote, so these arrows can be reached with the
  // keys, unlike those on the car and track pages.
  resLeftButton["components"][2]["navigation"] =
      Neighbours(fullscreen, controls, "", at("Grp_Resolution/Btn_ResolutionNext"));
  resRight["components"][2]["navigation"] = Neighbours(fullscreen, back, resLeft, apply);
  resolution["children"] = json::array(
      {Label("Txt_Caption", Rect(0, 0.5, 0, 0.5, 0, 0, 300, 40), "RESOLUTION", 26, "MiddleLeft"),
       resLeftButton,
       Label("txt_Resolution", Rect(1, 0.5, 1, 0.5, -182, 0, 130, 40), "1280x720", 22), resRight,
       Button("Btn_ResolutionApply", Rect(1, 0.5, 1, 0.5, 0, 0, 112, 44), "APPLY",
              json::array({Call("QualitySelector", "QualitySelector", "ValidateResolution")}),
              Neighbours(fullscreen, back, at("Grp_Resolution/Btn_ResolutionNext"), ""), 18)});
  children.push_back(resolution);
  // Opening the controls page initialises SetupInputs and then enables it; that page's BACK
  // disables it again. The two ends belong together, so another way into or out of the page would
  // have to make the same calls.
  const std::string setup = In(kRemap, "SetupInputs");
  children.push_back(
      Button("Btn_Controls", Centred(-270, -220, 250, 58), "CONTROLS",
             GoTo(kRemap, "Column_J1/Btn_Left_J1",
                  json::array({Call(setup, "SetupInputs", "InitWhenButtonInputsIsPressed"),
                               CallBool(setup, "SetupInputs", "EnableDisabled_SetupInput", true)})),
             Neighbours(resLeft, "", "", help), 22));
  children.push_back(Button("Btn_HowToPlay", Centred(0, -220, 250, 58), "HOW TO PLAY",
                            GoTo(kHowToPlay, "Btn_Back"), Neighbours(resLeft, "", controls, back),
                            22));
  children.push_back(Button("Btn_Back", Centred(270, -220, 250, 58), "BACK",
                            GoTo(kHub, "Btn_Options"), Neighbours(apply, "", help, ""), 22));
  children.push_back(Hint("LEFT / RIGHT ON A SLIDER: CHANGE IT"));
  return Page(kOptions, children);
}

// --- Remapping ---------------------------------------------------------------------------------

// In action order (the page's rows are listed so); the view's two come last.
constexpr const char* kActions[] = {"Left",  "Right",   "Acceleration", "Break",
                                    "Other", "Respawn", "Validate",     "Back",
                                    "Pause", "Camera",  "LookBack"};
constexpr const char* kActionCaptions[] = {"STEER LEFT", "STEER RIGHT", "ACCELERATE", "BRAKE",
                                           "(SPARE)",    "RESPAWN",     "MENU: OK",   "MENU: BACK",
                                           "PAUSE",      "CAMERA",      "LOOK BACK"};
// Indices into kActions. They have to be adjusted if an action is inserted ahead of them, as do
// the numbers in kRowOrder.
constexpr int kOtherAction = 4;
constexpr int kPauseAction = 8;
// The length of the three tables around it. kRowOrder has to name each action from 0 to 10 exactly
// once: a missing number would leave an action without a row, and an entry too few would be filled
// with 0, the first action over again.
constexpr int kActionCount = 11;
// The rows top to bottom, by action: the keyboard view's together at the top (the view's two
// under respawn), the gamepad view's own three at the bottom.
constexpr int kRowOrder[kActionCount] = {0, 1, 2, 3, 4, 5, 9, 10, 6, 7, 8};

// The inverse of kRowOrder, found by search: action 9 stands at place 6, because kRowOrder[6] is
// 9. With a full table the search succeeds for actions 0 to 10, and the 0 at the end is reached
// just for a number outside them.
int RowPlace(int action) {
  for (int place = 0; place < kActionCount; ++place)
    if (kRowOrder[place] == action) return place;
  return 0;
}

// Players are counted from 1 here, actions from 0: player 2 and action 3 give
// Column_J2/Btn_Break_J2 on the remap page. RemapColumn and RemapRowsFor build the same names, so
// the pattern must be changed in all three.
std::string RemapRowPath(int player, int action) {
  const std::string j = "J" + std::to_string(player);
  return In(kRemap, "Column_" + j + "/Btn_" + std::string(kActions[action]) + "_" + j);
}

// Each player's rows in order under his device selector, the rows of one action side by side,
// and the bottom buttons under the columns (reset under player 1's, back under player 2's).
// Rows the view hides (the gamepad-only ones, the spare one) are passed over.
json RemapRowNavigation(int player, int action) {
  // Walks from the row's place, not its action number, and steps over the spare row. For Respawn
  // at place 5, place 4 is the spare, so Up goes to place 3, Break; Down goes to place 6, Camera.
  // Left at place 0 finds nothing above and goes to the device selector, and Pause at place 10
  // finds nothing below and goes to the bottom button.
  const std::string j = "J" + std::to_string(player);
  const std::string selector = In(kRemap, "Column_" + j + "/Btn_Choose_Controller_" + j);
  auto visible = [](int place) { return kRowOrder[place] != kOtherAction; };
  int up = RowPlace(action) - 1;
  while (up >= 0 && !visible(up)) --up;
  int down = RowPlace(action) + 1;
  while (down < kActionCount && !visible(down)) ++down;
  const std::string bottom = In(kRemap, player == 1 ? "Btn_DefaultValue" : "Btn_Back");
  const std::string other = RemapRowPath(player == 1 ? 2 : 1, action);
  // Player 1's column is on the left, so its rows reach across with Right and player 2's with
  // Left. The outer sides have no neighbour.
  return Neighbours(up >= 0 ? RemapRowPath(player, kRowOrder[up]) : selector,
                    down < kActionCount ? RemapRowPath(player, kRowOrder[down]) : bottom,
                    player == 2 ? other : "", player == 1 ? other : "");
}

json RemapColumn(int player) {
  const std::string j = "J" + std::to_string(player);
  const double x = player == 1 ? -310 : 310;
  json column = Object("Column_" + j);
  column["components"] = json::array({Centred(x, 0, 580, 720)});
  json children = json::array();
  children.push_back(Label("Txt_Player", Centred(0, 222, 560, 34),
                           player == 1 ? "PLAYER 1" : "PLAYER 2", 28, "MiddleCenter",
                           player == 1 ? kAmber : kCyan));
  const std::string otherSelector = In(kRemap, player == 1 ? "Column_J2/Btn_Choose_Controller_J2"
                                                           : "Column_J1/Btn_Choose_Controller_J1");
  // ControllerType takes the player counted from 0, hence the minus one. Down leads to action 0,
  // which is right as long as kRowOrder starts with that action.
  json selector = Button("Btn_Choose_Controller_" + j, Centred(0, 180, 300, 40), "",
                         json::array({CallInt(In(kRemap, "SetupInputs"), "SetupInputs",
                                              "ControllerType", player - 1)}),
                         Neighbours("", RemapRowPath(player, 0), player == 2 ? otherSelector : "",
                                    player == 1 ? otherSelector : ""),
                         20);
  selector["tag"] = "btnNavigationInputMenu";
  // Replaces the label that Button made. Selectors and rows both use the child name "txt" on this
  // page, and RemapRowsFor refers to the rows' labels by it.
  selector["children"] = json::array({Label("txt", Stretched(), "Keyboard", 20)});
  children.push_back(selector);
  // The spare action is always unbound: its row stays hidden and the others close up.
  int shown = 0;
  for (int place = 0; place < kActionCount; ++place) {
    const int action = kRowOrder[place];
    const bool spare = action == kOtherAction;
    // Rows are 36 apart, counted by those shown and not by place. Break, the fourth, is at 28; the
    // spare that follows isn't counted, so Respawn comes at -8 and not at -44. The ten visible
    // rows end at -188, just above the info line at -222. The hidden spare is parked at the top.
    const double y = 136 - 36.0 * (spare ? 0 : shown);
    if (!spare) ++shown;
    json shadow =
        Panel("Shadow_" + std::string(kActions[action]), Centred(0, y, 560, 34), "#FFFFFF10", 10);
    json caption = Label("Caption_" + std::string(kActions[action]), Centred(-130, y, 280, 34),
                         kActionCaptions[action], 20, "MiddleLeft", kSoft);
    // A press has no calls of its own: the empty list is deliberate, as SetupInputs receives these
    // buttons in its lists. The empty text is likewise left for the key's name.
    json row = Button("Btn_" + std::string(kActions[action]) + "_" + j, Centred(140, y, 260, 32),
                      "", json::array(), RemapRowNavigation(player, action), 20);
    row["tag"] = "btnRemapInput";
    row["children"] = json::array({Label("txt", Stretched(), "", 20)});
    // The loop goes over pointers so that the flag lands on the three objects themselves, and it
    // has to come before they are copied into the child list.
    for (json* part : {&shadow, &caption, &row})
      if (spare) (*part)["active"] = false;
    children.push_back(shadow);
    children.push_back(caption);
    children.push_back(row);
  }
  children.push_back(
      Label("Txt_Info_" + j, Centred(0, -222, 560, 24), "", 20, "MiddleCenter", kAmber));
  column["children"] = children;
  return column;
}

json RemapRowsFor(int player) {
  const std::string j = "J" + std::to_string(player);
  const std::string base = In(kRemap, "Column_" + j) + "/";
  json names = json::array(), buttons = json::array(), shadows = json::array(),
       labels = json::array();
  // Goes in action order and not in the order on the screen, so entry n of the four lists belongs
  // to the same action n. The spare action is included although its row is hidden; leaving it out
  // would shift the actions after it by one.
  for (const char* action : kActions) {
    names.push_back(Ref(base + "Caption_" + action));
    buttons.push_back(Ref(base + "Btn_" + action + "_" + j));
    shadows.push_back(Ref(base + "Shadow_" + action));
    labels.push_back(Ref(base + "Btn_" + action + "_" + j + "/txt"));
  }
  return json{{"Names", names},
              {"Buttons", buttons},
              {"Shadow", shadows},
              {"InputNames", labels},
              {"Info", Ref(base + "Txt_Info_" + j)}};
}

json RemapPage() {
  const std::string setup = In(kRemap, "SetupInputs");
  json children = json::array();
  children.push_back(Title("CONTROLS"));
  children.push_back(Panel("Panel_Remap", Centred(0, -28, 1240, 556), "#0C0F18C8", 22, 2));
  children.push_back(RemapColumn(1));
  children.push_back(RemapColumn(2));
  const std::string back = In(kRemap, "Btn_Back");
  // Up goes to the Pause row because that is the lowest in kRowOrder. If the order changes, this
  // link and the one on BACK have to name the new last row, to match what RemapRowNavigation does
  // in the other direction.
  json reset = Button("Btn_DefaultValue", Centred(-310, -284, 300, 48), "RESET TO DEFAULTS",
                      json::array({Call(setup, "SetupInputs", "DefaultInputsParameters")}),
                      Neighbours(RemapRowPath(1, kPauseAction), "", "", back), 20);
  reset["tag"] = "btnNavigationInputMenu";
  children.push_back(reset);
  children.push_back(Button(
      "Btn_Back", Centred(310, -284, 300, 48), "BACK",
      GoTo(kOptions, "Btn_Controls",
           json::array({Call(setup, "SetupInputs", "StopAllRoutines"),
                        CallBool(setup, "SetupInputs", "EnableDisabled_SetupInput", false),
                        Call("UpdateCarSettingInUI", "UpdateCarSettingInUI",
                             "updateAllCarInputsWhenExitInputMenu")})),
      Neighbours(RemapRowPath(2, kPauseAction), "", In(kRemap, "Btn_DefaultValue"), ""), 20));
  // The first entry is player 1 and the second player 2, in line with the 0 and 1 the device
  // selectors send to ControllerType.
  json component{{"type", "SetupInputs"},
                 {"ListOfVisualizationObjects", json::array({RemapRowsFor(1), RemapRowsFor(2)})},
                 {"defaultInputsValues", json{{"asset", "DefaultInputsValues"}}}};
  json holder = Single("SetupInputs", component);
  // Single gives an object no rectangle, so one is put in front of the component.
  // ChampionshipScreen is completed the same way.
  holder["components"].insert(holder["components"].begin(), Stretched());
  children.push_back(holder);
  children.push_back(
      Hint("RETURN ON A ROW, THEN THE NEW KEY     ESC: CANCEL     PAD: SWITCH A "
           "PLAYER TO GAMEPAD FIRST"));
  return Page(kRemap, children);
}

// --- Championship ------------------------------------------------------------------------------

json ChampionshipPage() {
  const std::string page = PagePath(kChampionship);
  const std::string screen = In(kChampionship, "ChampionshipScreen");
  json children = json::array();
  children.push_back(Title("CHAMPIONSHIP", "THREE TRACKS, POINTS FOR EVERY PLACE"));
  // Parallel lists with one entry per slot, filled at the end of the loop. Slot n must be entry n
  // in each of them, since v2_Championship is given the lists side by side and its method the bare
  // slot number.
  json slots = json::array(), locks = json::array(), names = json::array(), counts = json::array(),
       selectors = json::array(), padlocks = json::array(), unlockHints = json::array();
  for (int slot = 0; slot < 3; ++slot) {
    const std::string s = std::to_string(slot);
    // The slots stand at -380, 0 and 380; at 330 wide that leaves 50 between them. Their texts are
    // empty here, and the paths handed to v2_Championship let it fill them.
    const double x = -380 + 380.0 * slot;
    const std::string path = In(kChampionship, "Slot_" + s);
    const std::string left = slot > 0 ? In(kChampionship, "Slot_" + std::to_string(slot - 1)) : "";
    const std::string right = slot < 2 ? In(kChampionship, "Slot_" + std::to_string(slot + 1)) : "";
    json button =
        Button("Slot_" + s, Centred(x, 40, 330, 300), "",
               json::array({CallInt(screen, "v2_Championship", "SelectANewChampionship", slot)}),
               Neighbours("", In(kChampionship, "Btn_Back"), left, right));
    // The championship's picture fills the slot; its name sits on a band across the top.
    button["components"][1]["color"] = "#B4BCCCFF";
    json band = Panel("Band", Rect(0.5, 1, 0.5, 1, 0, -6, 318, 86), "#0C0F18D8", 12);
    band["children"] = json::array(
        {Label("Txt_Name", Rect(0.5, 1, 0.5, 1, 0, -4, 310, 44), "", 30, "MiddleCenter", kAmber),
         Label("Txt_Tracks", Rect(0.5, 1, 0.5, 1, 0, -48, 310, 30), "", 22, "MiddleCenter",
               kSoft)});
    // The order of the children is the order they are drawn in: the band with the name first, then
    // the padlock, which covers the whole slot and the band with it, and the selector bar on top.
    // The two lambdas run on the spot, to build an object that needs a field changed before it
    // joins the list.
    button["children"] = json::array(
        {band,
         [&] {
           json padlock = Panel("Padlock", Stretched(), "#000000B0", 16);
           padlock["active"] = false;
           padlock["children"] = json::array(
               {Label("Txt_Locked", Centred(0, 10, 300, 60), "LOCKED", 40, "MiddleCenter", kAmber),
                Label("Txt_Unlock", Centred(0, -50, 300, 60), "", 22)});
           return padlock;
         }(),
         [&] {
           json marker = Panel("Selector", Rect(0.5, 0, 0.5, 0, 0, 6, 200, 6), kAmber, 3);
           marker["active"] = false;
           return marker;
         }()});
    children.push_back(button);
    slots.push_back(Ref(path));
    // Lock_01 and listPadlock are two separate fields of the component, and both are given the
    // same padlock object.
    locks.push_back(Ref(path + "/Padlock"));
    padlocks.push_back(Ref(path + "/Padlock"));
    unlockHints.push_back(Ref(path + "/Padlock/Txt_Unlock"));
    names.push_back(Ref(path + "/Band/Txt_Name"));
    counts.push_back(Ref(path + "/Band/Txt_Tracks"));
    selectors.push_back(Ref(path + "/Selector"));
  }
  // Start it? Yes goes to the press-any-key page, which loads the first track.
  json confirm = Panel("Grp_YesNo_Start", Centred(0, -170, 620, 120), "#141A2AF4", 18, 2);
  // Starts hidden; v2_Championship is given the reference. It is added after the slots and begins
  // at -110, right where their lower edge is, so it doesn't cover the cards.
  confirm["active"] = false;
  const std::string yes = In(kChampionship, "Grp_YesNo_Start/Btn_Yes");
  const std::string no = In(kChampionship, "Grp_YesNo_Start/Btn_No");
  // Both answers hide the question first, so it isn't still standing there when the player comes
  // back to this page. YES refreshes the preview before switching to the page that shows it. NO
  // hands the focus back through Zarvo_SelectLastChampionship. The two buttons have only each
  // other as neighbours, so the arrows can't wander off to the cards behind.
  confirm["children"] = json::array(
      {Label("Txt_Question", Rect(0.5, 1, 0.5, 1, 0, -8, 600, 40), "START THIS CHAMPIONSHIP?", 26),
       Button("Btn_Yes", Rect(0.5, 0, 0.5, 0, -130, 12, 220, 52), "YES",
              json::array({SetActive(In(kChampionship, "Grp_YesNo_Start"), false),
                           Call(In(kPressAnyKey, "Preview"), "UpdateSpriteScale",
                                "Zarvo_UpdateTrackSprite"),
                           Go(kPressAnyKey), Select(In(kPressAnyKey, "Btn_Start"))}),
              Neighbours("", "", "", no)),
       Button("Btn_No", Rect(0.5, 0, 0.5, 0, 130, 12, 220, 52), "NO",
              json::array({SetActive(In(kChampionship, "Grp_YesNo_Start"), false),
                           Call(screen, "v2_Championship", "Zarvo_SelectLastChampionship")}),
              Neighbours("", "", yes, ""))});
  children.push_back(confirm);
  const std::string chooses = "MainMenuManageChooses";
  // The championship's own clean-up call goes in ahead of the shared ones. The focus returns to
  // the championship NEXT button, which is the one the mode page has made visible.
  children.push_back(Button("Btn_Back", Centred(0, -290, 300, 56), "BACK",
                            GoTo(kCar, "btn_ValidateChampionship",
                                 BackToTheCarPage(json::array({Call(
                                     chooses, chooses, "Zarvo_PressButtonBackFromChampionship")}))),
                            Neighbours(In(kChampionship, "Slot_0"), "", "", ""), 22));
  // Hands the component everything it drives on this page. The lists were filled in slot order,
  // and the outer slots, 0 and 2, serve as the places for the focus when there is no championship
  // before or after.
  json screenObject =
      Single("ChampionshipScreen",
             json{{"type", "v2_Championship"},
                  {"champManager", Ref("championshipManager")},
                  {"_championshipInventory", json{{"asset", "ChampionshipInventory"}}},
                  {"slot_01", slots},
                  {"Lock_01", locks},
                  {"_Text", names},
                  {"eventSystem", Ref("EventSystem")},
                  {"obj_FocusWhenNoLastChampionship", Ref(In(kChampionship, "Slot_0"))},
                  {"obj_FocusWhenNoNextChampionship", Ref(In(kChampionship, "Slot_2"))},
                  {"objSelector", selectors},
                  {"listTextTrackNumberInTheChamp", counts},
                  {"listPadlock", padlocks},
                  {"listUnlockHint", unlockHints},
                  {"btn_Validate", Ref(yes)},
                  {"Grp_YesNo_Start", Ref(In(kChampionship, "Grp_YesNo_Start"))}});
  screenObject["components"].insert(screenObject["components"].begin(), Stretched());
  children.push_back(screenObject);
  // The cup cards stand where the showroom's cars are: dim the cars as far as the track page
  // does, so the cards read over them.
  return Page(kChampionship, children, "#0A0E18E6");
}

// A touch screen has no keys to press: START does what any key does, BACK (and Escape, a pad's
// B) goes back to the championship page.
void PressAnyKeyButtons(json& children) {
  // The buttons are added to the page's own children, as the paths here expect. BACK changes the
  // page with Go but uses no Select: the championship screen is asked to pick the focus, so it can
  // return to the card that was chosen and not to a fixed one.
  const std::string start = In(kPressAnyKey, "Btn_Start");
  const std::string back = In(kPressAnyKey, "Btn_Back");
  children.push_back(Button(
      "Btn_Back", Centred(-170, -280, 300, 58), "BACK",
      json::array({Go(kChampionship), Call(In(kChampionship, "ChampionshipScreen"),
                                           "v2_Championship", "Zarvo_SelectLastChampionship")}),
      Neighbours("", "", "", start), 22));
  children.push_back(Button(
      "Btn_Start", Centred(170, -280, 300, 58), "START",
      json::array({Call(In(kPressAnyKey, "MenuTransition"), "MenuTransition", "StartLoading")}),
      Neighbours("", "", back, ""), 22));
}

json PressAnyKeyPage() {
  json children = json::array();
  children.push_back(Title("GET READY"));
  json preview = Object("Preview");
  // The paths repeat the names of the three children made below. The track shown at first is just
  // the table's opening one; the YES button of the championship page has it updated before this
  // page appears.
  preview["components"] =
      json::array({Centred(0, 40, 420, 300),
                   json{{"type", "UpdateSpriteScale"},
                        {"trackSprite", Ref(In(kPressAnyKey, "Preview/Img_Track"))},
                        {"trackName", Ref(In(kPressAnyKey, "Preview/Txt_Track"))},
                        {"trackPositionInList", Ref(In(kPressAnyKey, "Preview/Txt_Position"))}}});
  preview["children"] = json::array(
      {Picture("Img_Track", Rect(0.5, 1, 0.5, 1, 0, 0, 220, 220), TrackSprite("Harbour_Oval")),
       Label("Txt_Track", Rect(0.5, 0, 0.5, 0, 0, 34, 420, 40), "", 30, "MiddleCenter", kAmber),
       Label("Txt_Position", Rect(0.5, 0, 0.5, 0, 0, 0, 420, 30), "", 22, "MiddleCenter", kSoft)});
  children.push_back(preview);
  json prompt = Label("Txt_PressAnyKey", Centred(0, -180, 900, 50), "PRESS ANY KEY TO START", 36);
  // The size goes from 1 to 1.08 halfway and back to 1. Starting and ending on the same value
  // means a repeat joins up without a jump.
  prompt["components"].push_back(json{
      {"type", "objGrow"},
      {"curve", json::array({json::array({0, 1}), json::array({0.5, 1.08}), json::array({1, 1})})},
      {"speed", 0.8}});
  children.push_back(prompt);
  // The loading page is passed as the canvas group, which works because Page gives each page a
  // CanvasGroup component.
  json transition = Single("MenuTransition",
                           json{{"type", "MenuTransition"},
                                {"objChampionship", Ref(In(kChampionship, "ChampionshipScreen"))},
                                {"canvasMainMenu", Ref("Canvas_MainMenu")},
                                {"canvasGroup", Ref(PagePath(kLoading))},
                                {"b_isMainMenu", true}});
  children.push_back(transition);
  PressAnyKeyButtons(children);
  return Page(kPressAnyKey, children);
}

// --- Small pages -------------------------------------------------------------------------------

json TextPage(int number, const std::string& title, const std::vector<std::string>& lines,
              int backTo, const std::string& focus) {
  // Lines start at y = 200 and go down by 44, so the eight lines of the how-to page end at -108.
  // The panel reaches from 240 to -200, which holds nine lines; a tenth would be centred at -196
  // and stick out below. The `focus` argument names the button that opened the page, so going back
  // lands on it.
  json children = json::array();
  children.push_back(Title(title));
  children.push_back(Panel("Panel_Text", Centred(0, 20, 900, 440), "#0C0F18C8", 22, 2));
  for (std::size_t i = 0; i < lines.size(); ++i)
    children.push_back(Label("Txt_Line_" + std::to_string(i),
                             Centred(0, 200 - 44.0 * static_cast<double>(i), 840, 40), lines[i], 22,
                             "MiddleLeft", i % 2 == 0 ? kWhite : kSoft));
  children.push_back(Button("Btn_Back", Centred(0, -270, 300, 58), "BACK", GoTo(backTo, focus),
                            Neighbours("", "")));
  return Page(number, children);
}

json QuitPage() {
  json children = json::array();
  children.push_back(Title("QUIT PITLANE?"));
  // STAY returns the focus to the hub's QUIT button, where the player came from. Back keys lead to
  // STAY as well, through the list in MenuCanvas.
  const std::string yes = In(kQuit, "Btn_QuitYes");
  const std::string no = In(kQuit, "Btn_QuitNo");
  children.push_back(Button("Btn_QuitYes", Centred(-170, 0, 300, 62), "QUIT",
                            json::array({Call("TrackSelection", "UIButtons", "F_QuitGame")}),
                            Neighbours("", "", "", no)));
  children.push_back(Button("Btn_QuitNo", Centred(170, 0, 300, 62), "STAY", GoTo(kHub, "Btn_Quit"),
                            Neighbours("", "", yes, "")));
  return Page(kQuit, children);
}

// The loading spinner: an amber ring with a white dot on its rim, so its turn shows.
json Spinner(double y, double size, double ring) {
  // A panel with a clear fill, whose corner radius is half its size, leaves only a circular
  // border. Panel writes that border in faint white, so it is recoloured through component 2. The
  // ring's width must be above zero, or Panel leaves the border width out.
  json spinner = Panel("Img_Spinner", Centred(0, y, size, size), "#00000000", size / 2, ring);
  spinner["components"][2]["borderColor"] = kAmber;
  spinner["components"].push_back(json{{"type", "RotateCircle"}});
  // A little over twice the ring's width, so the dot stands out on both sides: a ring of 8 gets a
  // dot of 17.6. Its centre lies half a ring's width below the top edge, on the middle of the
  // band, and as a child it is carried round when the spinner turns.
  const double dot = ring * 2.2;
  json marker =
      Panel("Img_SpinnerDot", Rect(0.5, 1, 0.5, 0.5, 0, -ring / 2, dot, dot), kWhite, dot / 2);
  spinner["children"] = json::array({marker});
  return spinner;
}

json LoadingPage() {
  json children = json::array();
  // UIButtons holds a reference to this label, as its LoadingText.
  children.push_back(Label("Txt_Loading", Centred(0, -20, 600, 60), "Loading 0%", 40));
  children.push_back(Spinner(70, 90, 8));
  // The menu's music fades out over the load instead of stopping dead with the menu.
  children.push_back(Single("FadeOutMusic", json{{"type", "FadeOutMusic"}}));
  return Page(kLoading, children, "#070A12F0");
}

json AlertPopup() {
  // Stands directly under the canvas and not in a page, so it can appear over whichever page is
  // open; MenuCanvas adds it last for the same reason. Unlike the pages' backdrops, its dimming
  // Image doesn't opt out of raycasts.
  json popup = Object("AlertPopup");
  popup["active"] = false;
  popup["components"] = json::array({Stretched(), json{{"type", "Image"}, {"color", "#000000A0"}}});
  json box = Panel("Box", Centred(0, 0, 640, 240), "#141A2AF8", 20, 2);
  box["children"] =
      json::array({Label("Txt_Message", Rect(0.5, 1, 0.5, 1, 0, -24, 580, 110), "", 26),
                   Button("Btn_AlertOk", Rect(0.5, 0, 0.5, 0, 0, 24, 220, 56), "OK",
                          json::array({Call("Canvas_MainMenu", "Menu_Manager", "HideAlert")}),
                          Neighbours("", ""))});
  popup["children"] = json::array({box});
  return popup;
}

// --- The world behind the menu: a showroom with a stand per car slot ---------------------------

json Shape(const std::string& name, const std::string& shape, json size, const std::string& colour,
           json position = V3(0, 0, 0), bool isStatic = true) {
  // The static flag defaults to true for the floor, the wall and the light strips. Parts of a
  // stand pass false because the stand turns.
  json object = Object(name);
  object["position"] = std::move(position);
  object["components"] = json::array({json{{"type", "MeshRenderer"},
                                           {"shape", shape},
                                           {"size", std::move(size)},
                                           {"color", colour},
                                           {"isStatic", isStatic}}});
  return object;
}

// The front stands (players 1 and 2) turn in front of the camera; the computer cars' stands
// stand further back.
struct StandSpot {
  // The sign of the speed sets the direction of the turn: the stands on the left and on the right
  // are given opposite ones, so each pair turns as a mirror image.
  double x, z, speed;
};
// Slot n of the table becomes Stand_J(n+1). The camera stands at z = -3.6, so the first two at z =
// 0 are nearer to it than the last two at 2.6.
constexpr StandSpot kStands[] = {
    {-1.1, 0.0, 24}, {1.1, 0.0, -24}, {-2.6, 2.6, 16}, {2.6, 2.6, -16}};

json Stand(int slot) {
  const StandSpot& spot = kStands[slot];
  json stand = Object("Stand_J" + std::to_string(slot + 1));
  stand["position"] = V3(spot.x, 0, spot.z);
  // Half a turn, so that what stands on the pivot starts out facing back towards the camera at
  // negative z.
  stand["rotation"] = V3(0, 180, 0);
  stand["components"] = json::array({json{{"type", "SimpleRotation"}, {"speed", spot.speed}}});
  json disc = Shape("Disc", "Cylinder", V3(1.5, 0.08, 1.5),
                    slot == 0   ? "#C89A2AFF"
                    : slot == 1 ? "#2A8FB8FF"
                                : "#4A5262FF",
                    V3(0, 0.04, 0), false);
  json rim = Shape("Rim", "Cylinder", V3(1.62, 0.04, 1.62), "#1A1E28FF", V3(0, 0.02, 0), false);
  json pivot = Object("Pivot");
  // The disc is 0.08 high and centred at 0.04, so its top is at 0.08, and the pivot sits exactly
  // there. CarSelection is given the pivots as the places for its cars; if the disc's height
  // changes, this height has to change with it or cars would sink or float.
  pivot["position"] = V3(0, 0.08, 0);
  stand["children"] = json::array({rim, disc, pivot});
  return stand;
}

json Showroom() {
  // Returns a list of root objects and not a group, so paths to the stands begin with "Stands" and
  // need no prefix.
  json world = json::array();
  world.push_back(Single("Environment", json{{"type", "Environment"},
                                             {"skyTopColor", "#1B2440FF"},
                                             {"skyHorizonColor", "#5A6E96FF"},
                                             {"groundColor", "#20242EFF"},
                                             {"fogStart", 12},
                                             {"fogEnd", 40}}));
  json camera = Object("Main Camera");
  camera["position"] = V3(0, 1.15, -3.6);
  camera["rotation"] = V3(13, 0, 0);
  camera["components"] =
      json::array({json{{"type", "Camera"}, {"fieldOfView", 50}}, json{{"type", "AudioListener"}}});
  world.push_back(camera);
  // Half the floor's thickness below zero puts its surface at y = 0, the level the stands are
  // measured from.
  json floor = Shape("Floor", "Box", V3(40, 0.1, 40), "#262B36FF", V3(0, -0.05, 6));
  world.push_back(floor);
  world.push_back(Shape("Backdrop_Wall", "Box", V3(40, 8, 0.2), "#161A24FF", V3(0, 4, 9)));
  // Light strips on the wall behind the stands.
  for (int i = 0; i < 5; ++i)
    world.push_back(Shape("Strip_" + std::to_string(i), "Box", V3(6, 0.06, 0.05),
                          i % 2 == 0 ? "#FFC21AFF" : "#3FD0FFFF",
                          V3(-12 + 6.0 * i, 2.4 + 0.2 * (i % 2), 8.85)));
  json stands = Object("Stands");
  json list = json::array();
  for (int slot = 0; slot < 4; ++slot) list.push_back(Stand(slot));
  stands["children"] = list;
  world.push_back(stands);
  return world;
}

// --- The menu scene ----------------------------------------------------------------------------

json TrackTable() {
  // Turns kTracks into parallel lists, one entry per track and in the table's order, so an index
  // means the same track in all of them.
  json names = json::array(), scenes = json::array(), open = json::array(), sprites = json::array(),
       backgrounds = json::array(), scales = json::array(), leads = json::array();
  // Seed times (whole thousandths) of each track's leaderboard, roughly a computer driver's.
  const int firstTimes[] = {64000, 98000, 105000, 92000, 85000, 118000};
  int i = 0;
  for (const TrackRow& track : kTracks) {
    names.push_back(track.title);
    scenes.push_back(track.scene);
    open.push_back(track.open);
    sprites.push_back(TrackSprite(track.scene));
    backgrounds.push_back(TrackSprite(track.scene));
    scales.push_back(V3(1, 1, 0));
    const int first = firstTimes[i++];
    // The second and third places are 6.5 and 13 seconds behind the first: 64000 gives 64000,
    // 70500 and 77000 for ACE, BOLT and CRUZ.
    leads.push_back(json{{"Names", json::array({"ACE", "BOLT", "CRUZ"})},
                         {"Score", json::array({first, first + 6500, first + 13000})}});
  }
  return json{{"type", "MainMenu"},
              {"TableName", names},
              {"SceneName", scenes},
              {"UnlockOrLock", open},
              {"TableSpriteList", sprites},
              {"TableBackgroundSpriteList", backgrounds},
              {"TableVector2SpriteList", scales},
              {"LeadName", leads},
              {"ButtonLock", Ref(In(kTrack, "ButtonLock"))},
              {"S_LastScene", Ref(In(kTrack, "S_LastScene"))},
              {"S_CurrentScene", Ref(In(kTrack, "S_CurrentScene"))},
              {"S_NextScene", Ref(In(kTrack, "S_NextScene"))},
              {"S_CurrentBackground", Ref(In(kTrack, "Img_Background"))},
              {"TextTableName", Ref(In(kTrack, "TextTableName"))}};
}

json MenuCanvas() {
  json canvas = Object("Canvas_MainMenu");
  json pages = json::array();
  // Written in page-number order, because Menu_Manager is sent that number to choose a page. The
  // order of the canvas's children further down is different and has no part in this.
  for (int page = 0; page < kPageCount; ++page) pages.push_back(Ref(PagePath(page)));
  // Each page's way back, for Escape and a pad's Back button: what lies on top first (the
  // alert's OK, the championship's confirm), then the pages'.
  json backs = json::array();
  // The first entry is spelled out as a std::string because a brace list in a range-based for
  // needs elements of one type, and In returns strings. The hub and the loading page are absent:
  // the one has nowhere to go back to, the other offers no button.
  for (const std::string& back :
       {std::string("Canvas_MainMenu/AlertPopup/Box/Btn_AlertOk"),
        In(kChampionship, "Grp_YesNo_Start/Btn_No"), In(kMode, "Btn_Back"),
        In(kCar, "btn_BackSelectMode"), In(kTrack, "Btn_Back"), In(kOptions, "Btn_Back"),
        In(kRemap, "Btn_Back"), In(kHowToPlay, "Btn_Back"), In(kCredits, "Btn_Back"),
        In(kQuit, "Btn_QuitNo"), In(kChampionship, "Btn_Back"), In(kPressAnyKey, "Btn_Back")})
    backs.push_back(Ref(back));
  canvas["components"] = json::array({json{{"type", "Canvas"}},
                                      json{{"type", "Menu_Manager"}, {"List_GroupCanvas", pages}},
                                      json{{"type", "BackButtons"}, {"buttons", backs}}});
  json track = TrackPage();
  // The current track's picture, large and faint, behind the whole page.
  json background = Object("Img_Background");
  background["components"] =
      json::array({Stretched(), json{{"type", "Image"},
                                     {"sprite", TrackSprite(kTracks[0].scene)},
                                     {"color", "#FFFFFF0A"},
                                     {"raycastTarget", false}}});
  // Position 1 is right after the Backdrop that Page puts first, so the picture is drawn over the
  // dimming and under everything else. If the track page were built without a backdrop, the
  // picture would end up above the title.
  track["children"].insert(track["children"].begin() + 1, background);
  canvas["children"] = json::array(
      {HubPage(), ModePage(), track, CarPage(), OptionsPage(), RemapPage(), PressAnyKeyPage(),
       TextPage(
           kHowToPlay, "HOW TO PLAY",
           {"ARROWS OR RIGHT TRIGGER / LEFT TRIGGER: DRIVE AND BRAKE",
            "LEFT STICK OR LEFT / RIGHT: STEER", "H OR Y: BACK ON THE TRACK AT THE LAST CHECKPOINT",
            "P OR START: PAUSE", "PLAYER 2 ON THE KEYBOARD: E D S F, C TO RESPAWN",
            "CONTROLS IN THE OPTIONS: CHANGE ANY KEY OR BUTTON",
            "ON A PHONE: THE BUTTONS ON THE SCREEN DRIVE THE CAR",
            "WIN A CHAMPIONSHIP TO OPEN THE NEXT ONE AND ITS TRACKS"},
           kOptions, "Btn_HowToPlay"),
       TextPage(kCredits, "CREDITS",
                {"PITLANE: CODE, CARS, TRACKS AND SOUNDS MADE FOR THIS GAME",
                 "PHYSICS: BULLET    WINDOW AND INPUT: SDL2    SOUND: OPENAL SOFT",
                 "SETTINGS: SQLITE    CONTENT: NLOHMANN/JSON    MATHS: GLM",
                 "FONT: DEJAVU SANS BOLD (SEE ITS LICENCE BESIDE IT)"},
                kHub, "Btn_Credits"),
       QuitPage(), LoadingPage(), ChampionshipPage(), AlertPopup()});
  return canvas;
}

json MenuScene() {
  json objects = json::array();
  json focus = Object("EventSystem");
  focus["components"] =
      json::array({json{{"type", "FocusKeeper"}, {"pages", Ref("Canvas_MainMenu")}},
                   json{{"type", "EventSystem"}}});
  objects.push_back(focus);
  for (json& object : Showroom()) objects.push_back(std::move(object));
  objects.push_back(MenuCanvas());
  objects.push_back(Single("ScrollMenu_Manager", TrackTable()));
  objects.push_back(Single("championshipManager",
                           json{{"type", "championshipM"},
                                {"champInventory", json{{"asset", "ChampionshipInventory"}}}}));
  objects.push_back(Single("ObjectsReference", json{{"type", "objRef_MainMenu"},
                                                    {"carSelection_J1", Ref("Stands/Stand_J1")},
                                                    {"carSelection_J2", Ref("Stands/Stand_J2")},
                                                    {"carSelection_J3", Ref("Stands/Stand_J3")},
                                                    {"carSelection_J4", Ref("Stands/Stand_J4")},
                                                    {"showMoreThan4Cars", false}}));
  // The list's order is the slot order the car calls use: entry 0 is player 1's stand, entry 1
  // player 2's, and the last two are the computer cars' further back.
  json slots = json::array();
  for (int slot = 1; slot <= 4; ++slot)
    slots.push_back(
        json{{"pivotToSpawnCar", Ref("Stands/Stand_J" + std::to_string(slot) + "/Pivot")}});
  // The lists for labels, lock hints and badges keep player 1 first. The second character label
  // lies inside its group, so its path has one step more than the first. Both NEXT buttons are
  // passed, although the mode leaves just one of them visible.
  objects.push_back(Single(
      "CarSelection",
      json{
          {"type", "CarSelection"},
          {"ListOfCars", slots},
          {"ButtonLock", Ref(In(kCar, "ButtonLock"))},
          {"parentMenu", Ref(PagePath(kCar))},
          {"inventoryItemCar", json{{"asset", "InventoryCar"}}},
          {"carCharacterLabels", json::array({Ref(In(kCar, "Txt_Character_J1")),
                                              Ref(In(kCar, "Grp_Character_J2/Txt_Character_J2"))})},
          {"carCharacters",
           json::array({"NIMBLE AND LIGHT", "HEAVY AND GRIPPY", "FAST AND TWITCHY"})},
          {"buttonLockP2", Ref(In(kCar, "ButtonLock_P2"))},
          {"lockHints", json::array({Ref(In(kCar, "ButtonLock/Txt_LockHint")),
                                     Ref(In(kCar, "ButtonLock_P2/Txt_LockHint"))})},
          {"pageHint", Ref(In(kCar, "Txt_Hint"))},
          {"nextButtons", json::array({Ref(In(kCar, "btn_ValidateArcadeTrial")),
                                       Ref(In(kCar, "btn_ValidateChampionship"))})}}));
  // One object carries three components, and that is why calls aimed at "TrackSelection" also name
  // UIButtons, RaceSetUpButtons or TrackSelection. The label paths end in Txt_Label, the child
  // that the Button builder makes.
  json track = Object("TrackSelection");
  track["components"] = json::array(
      {json{{"type", "UIButtons"},
            {"LoadingText", Ref(In(kLoading, "Txt_Loading"))},
            {"S_CurrentBackground", Ref(In(kTrack, "Img_Background"))},
            {"TextTableName", Ref(In(kTrack, "TextTableName"))},
            {"TextDifficulty", Ref(In(kTrack, "Grp_Difficulty/Btn_Difficulty/Txt_Label"))},
            {"menuManager", Ref("Canvas_MainMenu")},
            {"playLabel", Ref(In(kTrack, "Btn_Play/Txt_Label"))},
            {"lockHint", Ref(In(kTrack, "ButtonLock/Txt_LockHint"))}},
       json{{"type", "RaceSetUpButtons"},
            {"lapsLabel", Ref(In(kTrack, "Grp_RaceSetUp/Btn_Laps/Txt_Label"))},
            {"carsLabel", Ref(In(kTrack, "Grp_RaceSetUp/Btn_Cars/Txt_Label"))}},
       json{{"type", "TrackSelection"},
            {"J2", Ref("Stands/Stand_J2")},
            {"J3", Ref("Stands/Stand_J3")},
            {"J4", Ref("Stands/Stand_J4")},
            {"carSelection", Ref("CarSelection")},
            {"TextPlayer2", Ref(In(kCar, "Panel_J2/Txt_Name"))},
            {"Buttons_Choose_Car", Ref(In(kCar, "Buttons_Choose_Car"))}}});
  objects.push_back(track);
  objects.push_back(
      Single("ReplayButtons", json{{"type", "ReplayButtons"},
                                   {"obj_BestRun", Ref(In(kTrack, "Btn_WatchBestRun"))},
                                   {"mainMenu", Ref("ScrollMenu_Manager")}}));
  // The object has the same name as its component, so the builders of the calls pass the one
  // string for both the target and the component.
  objects.push_back(
      Single("MainMenuManageChooses",
             json{{"type", "MainMenuManageChooses"},
                  {"btn_BackSelectMode", Ref(In(kCar, "btn_BackSelectMode"))},
                  {"btn_ValidateChampionship", Ref(In(kCar, "btn_ValidateChampionship"))},
                  {"btn_ValidateArcadeTrial", Ref(In(kCar, "btn_ValidateArcadeTrial"))},
                  {"carPageHint", Ref(In(kCar, "Txt_Hint"))}}));
  // Ends with a slash, since In only joins the page and the name; the label names are added
  // straight behind it.
  const std::string board = In(kTrack, "Leaderboard/");
  objects.push_back(
      Single("LeaderboardSystem",
             json{{"type", "LeaderboardSystem"},
                  {"txt_OnLeaderboard_LCD_Name", Ref(board + "txt_OnLeaderboard_LCD_Name")},
                  {"txt_OnLeaderboard_Name", Ref(board + "txt_OnLeaderboard_Name")},
                  {"txt_OnLeaderboard_Position", Ref(board + "txt_OnLeaderboard_Position")},
                  {"txt_OnLeaderboard_Score", Ref(board + "txt_OnLeaderboard_Score")},
                  {"MaxScoreDisplay", 7}}));
  // Filled from level 0 up, matching the numbers the three quality buttons send.
  json checks = json::array();
  for (int level = 0; level < 3; ++level)
    checks.push_back(
        Ref(In(kOptions, "Grp_Quality/Btn_Quality_" + std::to_string(level) + "/Check")));
  objects.push_back(Single(
      "QualitySelector",
      json{{"type", "QualitySelector"},
           {"txt_Resolution", Ref(In(kOptions, "Grp_Resolution/txt_Resolution"))},
           {"l_QualityCheckmarks", checks},
           {"toggleFullscreen", Ref(In(kOptions, "Row_Toggle_Fullscreen/Toggle_Fullscreen"))}}));
  objects.push_back(
      Single("AudioManager",
             json{{"type", "AudioManager"},
                  {"tmpSliderVolume", Ref(In(kOptions, "Row_Slider_Master/Slider_Master"))},
                  {"tmpToggleEnebleAudio", Ref(In(kOptions, "Toggle_Sound"))}}));
  objects.push_back(
      Single("OptionsVolume",
             json{{"type", "VolumeOptions"},
                  {"sliderMusic", Ref(In(kOptions, "Row_Slider_Music/Slider_Music"))},
                  {"sliderEffects", Ref(In(kOptions, "Row_Slider_Effects/Slider_Effects"))}}));
  objects.push_back(Single("Check_GamepadInputs", json{{"type", "CheckForInputs"}}));
  objects.push_back(Single("LoadAScene", json{{"type", "LoadAScene"}}));
  objects.push_back(Single("UpdateCarSettingInUI", json{{"type", "UpdateCarSettingInUI"}}));
  // Receives the same four track-page groups that the mode buttons switch, along with two
  // candidates for the first focus: PLAY on the track page and SOLO on the hub.
  objects.push_back(
      Single("MainMenuInit", json{{"type", "MainMenuInit"},
                                  {"menuManager", Ref("Canvas_MainMenu")},
                                  {"eventSystem", Ref("EventSystem")},
                                  {"Case01_FirstSelectedObject", Ref(In(kTrack, "Btn_Play"))},
                                  {"Case02_FirstSelectedObject", Ref(In(kHub, "Btn_Solo"))},
                                  {"leaderboard", Ref(In(kTrack, "Leaderboard"))},
                                  {"leaderboardShadow", Ref(In(kTrack, "Leaderboard_Shadow"))},
                                  {"difficulty_01", Ref(In(kTrack, "Grp_Difficulty"))},
                                  {"raceSetUp", Ref(In(kTrack, "Grp_RaceSetUp"))}}));
  return json{{"objects", objects}};
}

// --- The other scenes --------------------------------------------------------------------------

json BootScene() {
  // A canvas of its own, independent of the menu's, so nothing here shares paths with
  // Canvas_MainMenu. The image on the canvas itself fills the background with a solid colour.
  json canvas = Object("Splash");
  canvas["components"] =
      json::array({json{{"type", "Canvas"}}, json{{"type", "Image"}, {"color", "#0A0E18FF"}}});
  json spinner = Spinner(-150, 56, 6);
  json title = Label("Title", Centred(0, 40, 1000, 140), "PITLANE", 120, "MiddleCenter", kAmber);
  // The same swelling as the press-any-key prompt, but gentler: up to 1.04 instead of 1.08, at a
  // lower speed.
  title["components"].push_back(json{
      {"type", "objGrow"},
      {"curve", json::array({json::array({0, 1}), json::array({0.5, 1.04}), json::array({1, 1})})},
      {"speed", 0.5}});
  canvas["children"] = json::array(
      {title,
       Label("Subtitle", Centred(0, -50, 1000, 40), "ARCADE RACING", 30, "MiddleCenter", kSoft),
       spinner});
  json objects =
      json::array({canvas, Single("InitPage", json{{"type", "InitPage"}, {"WaitDuration", 0.5}})});
  return json{{"objects", objects}};
}

// Added to the menu when it opens: its music, and what applies the music and effects volumes.
json GameplayEssentialsScene() {
  // The music source starts by itself and loops. Its tag is the handle by which code can find it
  // without knowing its path.
  json music = Object("MenuMusic");
  music["tag"] = "Music";
  music["components"] = json::array({json{{"type", "AudioSource"},
                                          {"music", "menu"},
                                          {"loop", true},
                                          {"playOnAwake", true},
                                          {"volume", 0.35}},
                                     json{{"type", "ManageAudio"}}});
  // The music and effects volumes of the options page, for the menu and every race after it.
  json levels = Single("SoundLevels", json{{"type", "SoundLevels"}});
  return json{{"objects", json::array({music, levels})}};
}

#include "lobby_scene.inc"

void WriteFile(const fs::path& file, const std::string& text) {
  // Binary mode keeps newlines as single characters on platforms that would otherwise expand them,
  // so the same scene gives the same bytes everywhere. An earlier file is replaced. A stream that
  // failed to open raises nothing and ignores what is written to it, so the test after the write
  // reports that case as well.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error(file.string() + ": cannot be written");
}

}  // namespace

int main(int argc, char** argv) {
  // Exit status 2 means wrong usage, 1 a failure while making or writing the files, and 0 success,
  // so a build script can tell them apart.
  if (argc != 2) {
    std::fprintf(stderr, "usage: menu_builder SCENE_FOLDER\n");
    return 2;
  }
  try {
    const fs::path folder = argv[1];
    // Creates missing parent folders too and accepts a folder that already exists. Its errors
    // derive from std::runtime_error, so the handler below reports them like a failed write.
    fs::create_directories(folder);
    // The four scenes are built in memory before the first file is touched, so a failure while
    // building leaves the existing files alone. A failed write further on stops the loop, and the
    // files written before it stay in their new form.
    const std::pair<const char*, json> scenes[] = {
        {"Boot", BootScene()},
        {"Menu", MenuScene()},
        {"GameplayEssentials", GameplayEssentialsScene()},
        {"Zarvo_Lobby", LobbyScene()}};
    for (const auto& [name, scene] : scenes) {
      WriteFile(folder / (std::string(name) + ".json"), Serialise(scene));
      // Printed after the file has been written, so the output lists the scenes that were finished
      // before an error.
      std::printf("%s\n", name);
    }
  } catch (const std::runtime_error& error) {
    std::fprintf(stderr, "menu_builder: %s\n", error.what());
    return 1;
  }
  return 0;
}
