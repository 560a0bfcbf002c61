// The race scene's pages: the race display, the result pages, pause, touch buttons, the split
// and the cameras.

#include "track_builder/scene.h"

namespace track {

namespace {

// --- Interface ------------------------------------------------------------------------------

json Rect(Vec2 anchor, Vec2 pivot, Vec2 position, Vec2 size) {
  return json{{"type", "RectTransform"},
              {"anchorMin", V2(anchor.x, anchor.y)},
              {"anchorMax", V2(anchor.x, anchor.y)},
              {"pivot", V2(pivot.x, pivot.y)},
              {"sizeDelta", V2(size.x, size.y)},
              {"anchoredPosition", V2(position.x, position.y)}};
}

json Stretched() {
  return json{{"type", "RectTransform"},
              {"anchorMin", V2(0, 0)},
              {"anchorMax", V2(1, 1)},
              {"sizeDelta", V2(0, 0)}};
}

json Label(const std::string& name, const json& rect, const std::string& text, int fontSize) {
  json object = Object(name);
  object["components"] =
      json::array({rect, json{{"type", "Text"}, {"text", text}, {"fontSize", fontSize}}});
  return object;
}

json Centred(double y, double width, double height) {
  return Rect({0.5, 0.5}, {0.5, 0.5}, {0.0, y}, {width, height});
}

// --- Interface looks --------------------------------------------------------------------------

// A text drawn with a dark edge so it reads over the moving picture; `alignment` as the Text
// names it.
json ShowLabel(const std::string& name, const json& rect, const std::string& text, int fontSize,
               const std::string& alignment, const std::string& colour = "#FFFFFFFF",
               double edge = 2.0) {
  json object = Label(name, rect, text, fontSize);
  json& label = object["components"][1];
  label["alignment"] = alignment;
  label["color"] = colour;
  object["components"].push_back(json{{"type", "Outline"},
                                      {"effectColor", "#0A0C12B4"},
                                      {"effectDistance", edge},
                                      {"shadowDistance", edge}});
  return object;
}

// Round, see-through touch buttons with their symbol on them.
void TouchButtonLook(json& button, double size, const char* symbol) {
  button["components"].push_back(json{{"type", "RoundedRect"},
                                      {"radius", size / 2},
                                      {"borderWidth", 3},
                                      {"borderColor", "#FFFFFF80"}});
  button["components"].push_back(json{{"type", "SelectableColors"},
                                      {"pressedColor", json::array({1.6, 1.6, 1.6, 2.2})},
                                      {"highlightedColor", "#FFFFFFFF"},
                                      {"selectedRingColor", "#00000000"}});
  button["children"] =
      json::array({ShowLabel("Txt_Symbol", Stretched(), symbol, static_cast<int>(size * 0.42),
                             "MiddleCenter", "#FFFFFFE6")});
}

// A translucent rounded panel behind a group of texts.
json Panel(const std::string& name, const json& rect, double radius = 14.0,
           const std::string& colour = "#0C0F18A0") {
  json object = Object(name);
  object["components"] =
      json::array({rect, json{{"type", "Image"}, {"color", colour}, {"raycastTarget", false}},
                   json{{"type", "RoundedRect"}, {"radius", radius}}});
  return object;
}

}  // namespace

// A full-width band across the screen with one big word on it (set-up, finish).
json Banner(const std::string& title, int fontSize, const std::string& colour) {
  json band = Panel("Band", Rect({0.0, 0.5}, {0.0, 0.5}, {0.0, 0.0}, {0.0, fontSize * 1.6}), 0.0,
                    "#0C0F18B4");
  // Stretched across the canvas's width, whatever its shape.
  band["components"][0] = json{{"type", "RectTransform"},
                               {"anchorMin", V2(0, 0.5)},
                               {"anchorMax", V2(1, 0.5)},
                               {"sizeDelta", V2(0, fontSize * 1.6)}};
  json stripes = Panel("Stripe", Rect({0.5, 0.5}, {0.5, 0.5}, {0.0, -fontSize * 0.8}, {0, 6}), 0.0,
                       "#FFC21AFF");
  stripes["components"][0] = json{{"type", "RectTransform"},
                                  {"anchorMin", V2(0, 0)},
                                  {"anchorMax", V2(1, 0)},
                                  {"sizeDelta", V2(0, 6)}};
  band["children"] = json::array({stripes});
  return json::array({band, ShowLabel("Txt_Title", Centred(0, 1000, fontSize * 1.4), title,
                                      fontSize, "MiddleCenter", colour, 4.0)});
}

namespace {

// One player's race display: position, laps and speed on a panel. Player 1's is pinned to the
// top-left corner; player 2's to the top-right corner of an anchor that stops a panel short of
// the right edge, so that the split one above the other can pin it by its lower-left corner to
// the anchor's lower-right corner, which is the screen's bottom-right corner.
json PlayerDisplay(int player) {
  constexpr double kWidth = 250;
  constexpr double kHeight = 168;
  const std::string p = "Txt_P" + std::to_string(player) + "_";
  const bool left = player == 1;
  const std::string align = left ? "UpperLeft" : "UpperRight";
  const double inset = 18;
  const Vec2 top{left ? 0.0 : 1.0, 1.0};
  auto line = [&](const std::string& name, double y, double height, const std::string& text,
                  int size, const std::string& colour) {
    return ShowLabel(p + name,
                     Rect(top, top, {left ? inset : -inset, y}, {kWidth - 2 * inset, height}), text,
                     size, align, colour);
  };
  json group = Panel("Grp_P" + std::to_string(player) + "_Position",
                     left ? Rect({0, 1}, {0, 1}, {20, -20}, {kWidth, kHeight})
                          : Rect({1, 1}, {0, 1}, {-20, -20}, {kWidth, kHeight}));
  json children = json::array();
  children.push_back(line("PositionLabel", -10, 22, player == 1 ? "P1  POSITION" : "P2  POSITION",
                          16, left ? "#FFC21AFF" : "#3FD0FFFF"));
  children.push_back(line("Position", -30, 62, "", 54, "#FFFFFFFF"));
  children.push_back(line("Lap", -94, 32, "", 26, "#FFFFFFFF"));
  json speed = line("Speed", -128, 30, "", 24, "#DDE3EEFF");
  // One readout component writes both players' speeds.
  if (player == 1)
    speed["components"].push_back(json{{"type", "KMH"},
                                       {"gManager", Ref("Game_Manager")},
                                       {"txtP1", Ref(kP1Display + "Txt_P1_Speed")},
                                       {"txtP2", Ref(kP2Display + "Txt_P2_Speed")}});
  children.push_back(speed);
  group["children"] = children;
  if (left) return group;
  json anchor = Object("Grp_P2_Anchor");
  anchor["components"] = json::array({json{{"type", "RectTransform"},
                                           {"anchorMin", V2(0, 0)},
                                           {"anchorMax", V2(1, 1)},
                                           {"pivot", V2(0, 0.5)},
                                           {"sizeDelta", V2(-kWidth, 0)}}});
  anchor["children"] = json::array({group});
  return anchor;
}

json MenuButton(const std::string& name, const json& rect, const std::string& text) {
  json object = Object(name);
  // The Button stays third: pages set its navigation and clicks by that place.
  object["components"] =
      json::array({rect, json{{"type", "Image"}, {"color", "#1B2233E6"}}, json{{"type", "Button"}},
                   json{{"type", "RoundedRect"},
                        {"radius", 16},
                        {"borderWidth", 2},
                        {"borderColor", "#FFFFFF40"}}});
  object["children"] = json::array({ShowLabel("Txt_Label", Stretched(), text, 26, "MiddleCenter")});
  return object;
}

// --- Around the position panels: lap times, the split, final lap, ghost gap, wrong way, map ---

// One player's display group in the in-race page: the race stretches it over the player's view
// and hides it when the player does not race (PlayerHud). Laid out for a view of the whole
// screen: the lap panel under the position panel, the signs in the middle, the minimap in a
// corner the race chooses.
json PlayerHudGroup(int player) {
  const std::string n = std::to_string(player);
  const std::string group = kInRace + "Grp_P" + n + "_Hud";
  const bool left = player == 1;
  const Vec2 top{left ? 0.0 : 1.0, 1.0};
  const double inset = 18;
  const std::string align = left ? "UpperLeft" : "UpperRight";
  const std::string valueAlign = left ? "UpperRight" : "UpperLeft";

  json panel = Panel("Panel_LapTimes", Rect(top, top, {left ? 20.0 : -20.0, -200.0}, {250, 104}));
  json lines = json::array();
  const std::pair<const char*, const char*> rows[] = {
      {"Lap", "LAP"}, {"LastLap", "LAST"}, {"BestLap", "BEST"}};
  for (int row = 0; row < 3; ++row) {
    const double y = -10 - row * 30.0;
    // The label on the outer side, the time on the inner one.
    lines.push_back(ShowLabel(std::string("Txt_") + rows[row].first + "Label",
                              Rect(top, top, {left ? inset : -inset, y}, {90, 28}),
                              rows[row].second, 20, align, "#C9D2E0FF"));
    lines.push_back(ShowLabel(std::string("Txt_") + rows[row].first + "Time",
                              Rect(top, top, {left ? 250 - inset : -(250 - inset), y}, {150, 28}),
                              row == 0 ? "00:000" : "--:---", 24, valueAlign));
    lines.back()["components"][0]["pivot"] = V2(left ? 1.0 : 0.0, 1.0);
  }
  json gap = Panel("Grp_GhostGap", Rect(top, top, {0.0, -112.0}, {250, 40}), 12.0);
  gap["active"] = false;
  gap["children"] = json::array({ShowLabel("Txt_GhostGap", Stretched(), "", 24, "MiddleCenter")});
  lines.push_back(gap);
  panel["children"] = lines;

  // Above the player's car, in the middle of the view.
  json wrongWay = Panel("Grp_WrongWay", Centred(130, 520, 112), 18.0, "#B3141AD0");
  wrongWay["active"] = false;
  wrongWay["children"] = json::array(
      {ShowLabel("Txt_WrongWay", Stretched(), "WRONG WAY", 72, "MiddleCenter", "#FFFFFFFF", 4.0)});

  json map = Panel("Minimap", Rect({1, 1}, {1, 1}, {-20, -20}, {220, 220}), 18.0, "#0C0F1888");
  map["components"].push_back(json{{"type", "Minimap"}, {"player", player}});

  json children = json::array(
      {panel, ShowLabel("Txt_Split", Centred(150, 500, 60), "", 46, "MiddleCenter"),
       ShowLabel("Txt_FinalLap", Centred(70, 600, 80), "", 60, "MiddleCenter", "#FFD23FFF", 4.0),
       wrongWay, map});
  json object = Object("Grp_P" + n + "_Hud");
  object["components"] = json::array(
      {Stretched(), json{{"type", "PlayerHud"},
                         {"player", player},
                         {"txt_LapTime", Ref(group + "/Panel_LapTimes/Txt_LapTime")},
                         {"txt_LastLap", Ref(group + "/Panel_LapTimes/Txt_LastLapTime")},
                         {"txt_BestLap", Ref(group + "/Panel_LapTimes/Txt_BestLapTime")},
                         {"lapPanel", Ref(group + "/Panel_LapTimes")},
                         {"txt_GhostGap", Ref(group + "/Panel_LapTimes/Grp_GhostGap/Txt_GhostGap")},
                         {"obj_GhostGap", Ref(group + "/Panel_LapTimes/Grp_GhostGap")},
                         {"txt_Split", Ref(group + "/Txt_Split")},
                         {"txt_FinalLap", Ref(group + "/Txt_FinalLap")},
                         {"obj_WrongWay", Ref(group + "/Grp_WrongWay")},
                         {"minimap", Ref(group + "/Minimap")}}});
  object["children"] = children;
  return object;
}

// A result page's panel of the players' lap times, in the margin left of the table's panel. `table`
// is the page's TimeResult when the table turns into standings the panel should leave.
json LapTimesPanelOf(const std::string& page, const std::string& table = "") {
  const std::string path = page + "/Panel_YourLaps";
  // Top-left at the table's heading; the panel sizes itself to the laps it lists.
  json panel = Panel("Panel_YourLaps", Rect({0, 0.5}, {0, 1}, {12, 190}, {220, 72}));
  json player2 = Object("Grp_Player2");
  player2["components"] = json::array({Rect({0, 1}, {0, 1}, {0, -72}, {220, 72})});
  player2["children"] = json::array(
      {ShowLabel("Txt_Title", Rect({0, 1}, {0, 1}, {18, -8}, {200, 28}), "PLAYER 2 LAPS", 20,
                 "UpperLeft", "#3FD0FFFF"),
       ShowLabel("Txt_Laps", Rect({0, 1}, {0, 1}, {18, -38}, {200, 24}), "", 20, "UpperLeft")});
  panel["children"] = json::array(
      {ShowLabel("Txt_Title", Rect({0, 1}, {0, 1}, {18, -8}, {200, 28}), "YOUR LAPS", 20,
                 "UpperLeft", "#FFC21AFF"),
       ShowLabel("Txt_Laps", Rect({0, 1}, {0, 1}, {18, -38}, {200, 24}), "", 20, "UpperLeft"),
       player2});
  json component = json{{"type", "LapTimesPanel"},
                        {"txt_Title1", Ref(path + "/Txt_Title")},
                        {"txt_Player1", Ref(path + "/Txt_Laps")},
                        {"txt_Player2", Ref(path + "/Grp_Player2/Txt_Laps")},
                        {"obj_Player2", Ref(path + "/Grp_Player2")}};
  if (!table.empty()) component["resultTable"] = Ref(table);
  panel["components"].push_back(component);
  return panel;
}

// --- Replays ------------------------------------------------------------------------------------

// What a replay is shown with, put away until one plays (ReplayDirector): a camera of its own,
// the one heard from, and an overlay naming the car followed, its place and lap, the race
// clock, the replay's speed and its keys.
json ReplayDirectorObject() {
  const std::string overlay = "ReplayDirector/Canvas_Replay/";
  json badge = Panel("Panel_Badge", Rect({0, 1}, {0, 1}, {20, -20}, {170, 48}), 24.0, "#B3141AE0");
  badge["children"] =
      json::array({ShowLabel("Txt_Replay", Stretched(), "REPLAY", 28, "MiddleCenter")});
  json car = Panel("Panel_Car", Rect({0.5, 1}, {0.5, 1}, {0, -20}, {640, 84}), 20.0);
  car["children"] = json::array(
      {ShowLabel("Txt_Car", Rect({0.5, 1}, {0.5, 1}, {0, -8}, {620, 36}), "", 26, "UpperCenter"),
       ShowLabel("Txt_Clock", Rect({0.5, 0}, {0.5, 0}, {0, 6}, {620, 30}), "", 22, "LowerCenter",
                 "#DDE3EEFF")});
  json speed = Panel("Panel_Speed", Rect({1, 1}, {1, 1}, {-20, -20}, {150, 48}), 24.0);
  speed["children"] = json::array({ShowLabel("Txt_Speed", Stretched(), "1x", 26, "MiddleCenter")});
  json hint = Panel("Panel_Keys", Rect({0.5, 0}, {0.5, 0}, {0, 16}, {980, 40}), 20.0);
  hint["children"] = json::array(
      {ShowLabel("Txt_Keys", Stretched(),
                 "LEFT / RIGHT: CAR     UP / DOWN: SPEED     SPACE: PAUSE     C: CAMERA     "
                 "ESC: BACK",
                 18, "MiddleCenter", "#C9D2E0FF")});
  json message = Panel("Grp_Message", Centred(0, 1000, 90), 20.0, "#0C0F18E0");
  message["active"] = false;
  message["children"] =
      json::array({ShowLabel("Txt_Message", Stretched(), "", 26, "MiddleCenter")});
  json canvas = Object("Canvas_Replay");
  canvas["components"] = json::array(
      {json{{"type", "Canvas"}, {"referenceResolution", V2(1280, 720)}, {"sortingOrder", 6}}});
  canvas["children"] = json::array({badge, car, speed, hint, message});
  json director = Object("ReplayDirector");
  director["active"] = false;
  director["components"] =
      json::array({json{{"type", "Camera"}, {"fieldOfView", 40}, {"depth", 50}},
                   json{{"type", "AudioListener"}},
                   json{{"type", "ReplayDirector"},
                        {"camera", Ref("ReplayDirector")},
                        {"txt_Car", Ref(overlay + "Panel_Car/Txt_Car")},
                        {"txt_Clock", Ref(overlay + "Panel_Car/Txt_Clock")},
                        {"txt_Speed", Ref(overlay + "Panel_Speed/Txt_Speed")},
                        {"obj_Message", Ref(overlay + "Grp_Message")},
                        {"txt_Message", Ref(overlay + "Grp_Message/Txt_Message")}}});
  director["children"] = json::array({canvas});
  return director;
}

// --- Result pages -----------------------------------------------------------------------------
//
// The Arcade result (page 6), the Time Trial name entry and leaderboard (page 9), the
// Championship race result and standings (page 12, one table that turns into the standings)
// and the loading page (13) shown while the next championship track loads.

constexpr int kLoadingPage = 13;

// The letter wheel: A to Z, 0 to 9 and a space ("").
json LetterSet() {
  json letters = json::array();
  for (char c = 'A'; c <= 'Z'; ++c) letters.push_back(std::string(1, c));
  for (char c = '0'; c <= '9'; ++c) letters.push_back(std::string(1, c));
  letters.push_back("");
  return letters;
}

json Call(const std::string& target, const std::string& component, const std::string& method) {
  return json{{"target", target}, {"component", component}, {"method", method}};
}

json ClickButton(const std::string& name, const json& rect, const std::string& text, json calls,
                 bool explicitNavigation = false) {
  json button = MenuButton(name, rect, text);
  json& component = button["components"][2];
  component["onClick"] = std::move(calls);
  if (explicitNavigation) component["navigation"] = json{{"mode", "Explicit"}};
  return button;
}

// "WATCH REPLAY" on a result page: plays the race again from its recording. Placed right above
// a bottom button, so that the way left and right along the bottom row stays as it was.
json WatchReplayButton(double x, double y) {
  return ClickButton("btn_WatchReplay", Rect({0.5, 0}, {0.5, 0}, {x, y}, {320, 56}), "WATCH REPLAY",
                     json::array({Call("ReplayButtons", "ReplayButtons", "WatchReplay")}));
}

// The result table's columns, left to right (position, name, time, best lap and, in a
// championship, points), x from the table's middle.
struct ResultColumn {
  const char* cell;
  const char* heading;
  double x;
};
constexpr ResultColumn kArcadeColumns[] = {{"Txt_Position", "POS", -260},
                                           {"Txt_Name", "NAME", -110},
                                           {"Txt_Time", "TIME", 70},
                                           {"Txt_BestLap", "BEST LAP", 230}};
constexpr ResultColumn kChampionshipColumns[] = {{"Txt_Position", "POS", -290},
                                                 {"Txt_Name", "NAME", -160},
                                                 {"Txt_Time", "TIME", 0},
                                                 {"Txt_BestLap", "BEST LAP", 150},
                                                 {"Txt_Points", "POINTS", 290}};
std::span<const ResultColumn> ResultColumns(bool withPoints) {
  if (withPoints) return kChampionshipColumns;
  return kArcadeColumns;
}
// The table: its middle, width and the place of its headings and first row (canvas units).
constexpr double kTableY = 30;
constexpr double kTableWidth = 720;
constexpr double kHeadingsY = 200;
constexpr double kFirstRowY = 176;

// A row: its cells in the order the results table writes them (position, name, time, points,
// best lap), each placed in its column; a cell without a column on this page stays hidden.
json ScoreRow(bool withPoints) {
  json row = Object("ScoreRow");
  row["active"] = false;
  row["components"] = json::array({json{{"type", "RectTransform"},
                                        {"anchorMin", V2(0, 1)},
                                        {"anchorMax", V2(1, 1)},
                                        {"pivot", V2(0.5, 1)},
                                        {"sizeDelta", V2(0, 36)}}});
  json cells = json::array();
  for (const char* cell : {"Txt_Position", "Txt_Name", "Txt_Time", "Txt_Points", "Txt_BestLap"}) {
    const ResultColumn* column = nullptr;
    for (const ResultColumn& c : ResultColumns(withPoints))
      if (std::string_view(c.cell) == cell) column = &c;
    cells.push_back(Label(
        cell, Rect({0.5, 0.5}, {0.5, 0.5}, {column ? column->x : 0.0, 0}, {150, 36}), "", 24));
    if (column == nullptr) cells.back()["active"] = false;
  }
  row["children"] = cells;
  return row;
}

// A stamp under `parent` (its path from the scene root): beside the page's title, tilted, so
// that it never covers the title.
json Stamp(const std::string& parent, const std::string& name, const std::string& text) {
  json stamp = Object(name);
  stamp["active"] = false;
  stamp["rotation"] = V3(Vec3(0.0, 0.0, 8.0));
  stamp["components"] =
      json::array({Rect({0.5, 0.5}, {0.5, 0.5}, {430, 285}, {300, 76}),
                   json{{"type", "Image"},
                        {"enabled", false},
                        {"color", json::array({0.8, 0.1, 0.1, 0.9})},
                        {"raycastTarget", false}},
                   json{{"type", "AudioSource"}, {"volume", 0.8}, {"spatialBlend", 0}},
                   json{{"type", "objStamp"},
                        {"speed", 8},
                        {"_Source", Ref(parent + "/" + name)},
                        {"a_Boom", "impact"}}});
  stamp["children"] = json::array({Label("Txt_Stamp", Stretched(), text, 34)});
  return stamp;
}

// The page's title, above its table.
json ResultTitle(const std::string& text) {
  return ShowLabel("Txt_Title", Centred(285, 640, 70), text, 48, "MiddleCenter", "#FFFFFFFF", 3.0);
}

// The panel a result page's texts stand on, so they read over the race behind.
json ResultPanel(double y, double width, double height) {
  return Panel("Panel_Result", Centred(y, width, height), 20.0, "#0C0F18E0");
}

// The table of a result page: headings, the rows' parent, the inactive row template and the
// stamps. `page` is the table's own path; `fields` the TimeResult's page-specific fields.
json ResultTable(const std::string& name, const std::string& page, json fields,
                 const std::vector<json>& extraChildren, bool withPoints) {
  const std::string table = page + "/" + name;
  json headings = Object("Txt_Headings");
  headings["components"] = json::array({Centred(kHeadingsY, kTableWidth, 36)});
  json headingCells = json::array();
  const auto add = [&headingCells](const ResultColumn& column) {
    headingCells.push_back(ShowLabel(column.cell,
                                     Rect({0.5, 0.5}, {0.5, 0.5}, {column.x, 0}, {150, 36}),
                                     column.heading, 22, "MiddleCenter", "#FFC21AFF"));
  };
  for (const ResultColumn& column : ResultColumns(withPoints)) add(column);
  headings["children"] = headingCells;

  // The rows' parent is as wide as the table; the results table sets its height by the rows.
  json content = Object("ScoreContent");
  content["components"] = json::array({json{{"type", "RectTransform"},
                                            {"anchorMin", V2(0.5, 0.5)},
                                            {"anchorMax", V2(0.5, 0.5)},
                                            {"pivot", V2(0.5, 1)},
                                            {"sizeDelta", V2(0, 0)},
                                            {"anchoredPosition", V2(0, kFirstRowY)}}});

  json component = json{{"type", "TimeResult"},
                        {"lapCounter", Ref("StartLine_lapCounter")},
                        {"objScoreContent", Ref(table + "/ScoreContent")},
                        {"objScore", Ref(table + "/ScoreRow")}};
  for (const auto& [key, value] : fields.items()) component[key] = value;
  json object = Object(name);
  object["components"] = json::array({Stretched(), component});
  json children = json::array({headings, content, ScoreRow(withPoints)});
  for (const json& child : extraChildren) children.push_back(child);
  object["children"] = children;
  return object;
}

json ArcadeResultContent() {
  const std::string page = PagePath(6);
  json children = json::array();
  children.push_back(ResultPanel(kTableY + 20, kTableWidth + 40, 560));
  children.push_back(ResultTitle("RESULTS"));
  children.push_back(ResultTable("Result_Arcade", page,
                                 json{{"objStamp_01", Ref(page + "/Result_Arcade/Stamp_Result")},
                                      {"btn_MainMenu", Ref(page + "/btn_MainMenu")}},
                                 {Stamp(page + "/Result_Arcade", "Stamp_Result", "FINISHED")},
                                 false));
  children.push_back(LapTimesPanelOf(page));
  children.push_back(WatchReplayButton(170, 136));
  children.push_back(ClickButton("btn_Restart", Rect({0.5, 0}, {0.5, 0}, {170, 60}, {320, 64}),
                                 "RESTART",
                                 json::array({Call("LoadAScene", "LoadAScene", "ReloadAScene")})));
  json menu = Call("LoadAScene", "LoadAScene", "Zarvo_LoadMenuScene");
  menu["int"] = kLoadingPage;
  children.push_back(ClickButton("btn_MainMenu", Rect({0.5, 0}, {0.5, 0}, {-170, 60}, {320, 64}),
                                 "MAIN MENU", json::array({menu})));
  return children;
}

json ChampionshipResultContent() {
  const std::string page = PagePath(12);
  const std::string table = page + "/Result_Championship";
  json children = json::array();
  children.push_back(ResultPanel(kTableY + 20, kTableWidth + 40, 560));
  children.push_back(ResultTitle("RACE RESULT"));

  // The next track's picture: shown with the standings, once it has one (TimeResult).
  json preview = Object("TrackPreview");
  preview["active"] = false;
  preview["components"] =
      json::array({Rect({1, 0.5}, {1, 0.5}, {-20, 20}, {220, 270}),
                   json{{"type", "Image"}, {"color", "#0C0F18E0"}, {"raycastTarget", false}},
                   json{{"type", "RoundedRect"}, {"radius", 14}},
                   json{{"type", "UpdateSpriteScale"},
                        {"trackSprite", Ref(table + "/TrackPreview/Img_Track")},
                        {"trackName", Ref(table + "/TrackPreview/Txt_TrackName")},
                        {"trackPositionInList", Ref(table + "/TrackPreview/Txt_TrackNumber")}}});
  json picture = Object("Img_Track");
  picture["components"] = json::array({Rect({0.5, 1}, {0.5, 1}, {0, -10}, {200, 200}),
                                       json{{"type", "Image"}, {"raycastTarget", false}}});
  preview["children"] = json::array(
      {picture, Label("Txt_TrackName", Rect({0.5, 0}, {0.5, 0}, {0, 30}, {220, 28}), "", 20),
       Label("Txt_TrackNumber", Rect({0.5, 0}, {0.5, 0}, {0, 4}, {220, 28}), "", 20)});

  json medal = Object("grp_Medal");
  medal["active"] = false;
  medal["components"] = json::array({Rect({0, 0.5}, {0, 0.5}, {20, 20}, {220, 120}),
                                     json{{"type", "Image"},
                                          {"color", json::array({0.9, 0.75, 0.1, 1})},
                                          {"raycastTarget", false}}});
  medal["children"] = json::array({Label("Txt_Medal", Stretched(), "NEW CHAMPIONSHIP", 20)});

  children.push_back(ResultTable(
      "Result_Championship", page,
      json{{"objNextPage", Ref(page + "/btn_NextPage")},
           {"objNextTrack", Ref(page + "/btn_NextTrack")},
           {"objRestartChampionship", Ref(page + "/btn_RestartChampionship")},
           {"txt_ScreenTitle", Ref(page + "/Txt_Title")},
           {"objTxt_Time", Ref(table + "/Txt_Headings/Txt_Time")},
           {"objTxt_BestLap", Ref(table + "/Txt_Headings/Txt_BestLap")},
           {"grp_Medal", Ref(table + "/grp_Medal")},
           {"objStamp_01", Ref(table + "/Stamp_Result")},
           {"objStamp_02", Ref(table + "/Stamp_Global")},
           {"objStamp_03", Ref(table + "/Stamp_Final")},
           {"updateSpriteScale", Ref(table + "/TrackPreview")},
           {"btn_MainMenu", Ref(page + "/btn_MainMenu")},
           {"btn_NextPage", Ref(page + "/btn_NextPage")},
           {"btn_NextTrack", Ref(page + "/btn_NextTrack")},
           {"btn_RestartChampionship", Ref(page + "/btn_RestartChampionship")}},
      {Stamp(table, "Stamp_Result", "FINISHED"), Stamp(table, "Stamp_Global", "STANDINGS"),
       Stamp(table, "Stamp_Final", "CHAMPION"), preview, medal},
      true));

  children.push_back(LapTimesPanelOf(page, table));

  // The next-page, next-track and restart controls take turns in the same place.
  const json right = Rect({0.5, 0}, {0.5, 0}, {170, 60}, {320, 64});
  // The replay is of this race: once its points are in the standings it is no longer offered.
  children.push_back(WatchReplayButton(170, 136));
  children.push_back(ClickButton(
      "btn_NextPage", right, "NEXT",
      json::array(
          {Call(table, "TimeResult", "Zarvo_NextTrackOrRestartChampionship"),
           json{
               {"target", page + "/btn_WatchReplay"}, {"method", "SetActive"}, {"bool", false}}})));
  // Both open the press-any-key step, which then loads the next track or the first one again.
  const std::string transition = "Canvas_PressAnyKey/PressAnyKey";
  auto pressAnyKey = [&transition](int which) {
    json choose = Call(transition, "MenuTransition", "Zarvo_Change_whichButtonIsPressed");
    choose["int"] = which;
    return json::array(
        {choose, json{{"target", transition}, {"method", "SetActive"}, {"bool", true}}});
  };
  json nextTrack = ClickButton("btn_NextTrack", right, "NEXT TRACK", pressAnyKey(0));
  nextTrack["active"] = false;
  children.push_back(nextTrack);
  json restart = ClickButton("btn_RestartChampionship", right, "RESTART", pressAnyKey(1));
  restart["active"] = false;
  children.push_back(restart);
  json menu = Call("LoadAScene", "LoadAScene", "Zarvo_LoadMenuScene");
  menu["int"] = kLoadingPage;
  children.push_back(ClickButton("btn_MainMenu", Rect({0.5, 0}, {0.5, 0}, {-170, 60}, {320, 64}),
                                 "MAIN MENU", json::array({menu}), true));

  return children;
}

// The Time Trial page: the run's time, the name entry on the letter wheel ("ENTER YOUR NAME"),
// then, once OK has stored the run, the track's leaderboard in its place, the new run marked.
json TimeTrialNameContent() {
  const std::string page = PagePath(9);
  const std::string board = page + "/LeaderboardSystem";
  constexpr int kWheelLetters = 9;
  json children = json::array();
  children.push_back(ResultPanel(15, 800, 630));
  children.push_back(ResultTitle("TIME TRIAL"));

  json wheel = Object("Wheel");
  wheel["components"] = json::array({Centred(50, 720, 60)});
  json letters = json::array();
  json centre = json::array();
  for (int i = 0; i < kWheelLetters; ++i) {
    const std::string name = "Txt_Letter_" + std::to_string(i);
    letters.push_back(
        Label(name, Rect({0.5, 0.5}, {0.5, 0.5}, {(i - kWheelLetters / 2) * 64.0, 0}, {60, 60}), "",
              i == kWheelLetters / 2 ? 44 : 28));
    centre.push_back(Ref(board + "/Grp_Entry/Wheel/" + name));
  }
  wheel["children"] = letters;

  json leaderboard = Object("LeaderboardSystem");
  leaderboard["components"] = json::array(
      {Stretched(), json{{"type", "LeaderboardSystem"},
                         {"MaxLetter", 5},
                         {"arrChara", LetterSet()},
                         {"txt_Center", centre},
                         {"txt_PlayerName", Ref(board + "/Grp_Entry/Txt_PlayerName")},
                         {"OffsetLetter", kWheelLetters / 2},
                         // The middle of the wheel starts on "A".
                         {"StartChara", static_cast<int>(LetterSet().size()) - kWheelLetters / 2},
                         {"txt_Leaderboard_Score", Ref(board + "/Txt_Score")},
                         {"txt_OnLeaderboard_LCD_Name", Ref(board + "/Txt_TrackName")},
                         {"txt_OnLeaderboard_Name", Ref(board + "/Board/Txt_Name")},
                         {"txt_OnLeaderboard_Position", Ref(board + "/Board/Txt_Position")},
                         {"txt_OnLeaderboard_Score", Ref(board + "/Board/Txt_Time")},
                         {"txt_OnLeaderboard_Loop", Ref(board + "/Board/Txt_Loop")},
                         {"txt_Info", Ref(board + "/Txt_Info")},
                         {"MaxScoreDisplay", 8}}});
  json entry = Object("Grp_Entry");
  entry["components"] = json::array({Stretched()});
  entry["children"] = json::array({ShowLabel("Txt_Prompt", Centred(175, 600, 36), "ENTER YOUR NAME",
                                             26, "MiddleCenter", "#FFC21AFF"),
                                   Label("Txt_PlayerName", Centred(125, 400, 50), "-", 44), wheel});
  // Shown once the run is stored, where the name entry was: one line a row, the new run in
  // the game's amber.
  json table = Object("Board");
  table["active"] = false;
  table["components"] = json::array({Centred(50, 720, 250)});
  table["children"] =
      json::array({Label("Txt_Position", Rect({0.5, 1}, {0.5, 1}, {-250, 0}, {80, 250}), "", 24),
                   Label("Txt_Name", Rect({0.5, 1}, {0.5, 1}, {-60, 0}, {260, 250}), "", 24),
                   Label("Txt_Time", Rect({0.5, 1}, {0.5, 1}, {200, 0}, {220, 250}), "", 24),
                   Label("Txt_Loop", Rect({0.5, 1}, {0.5, 1}, {330, 0}, {40, 250}), "", 24)});
  for (json& column : table["children"])
    column["components"][1]["alignment"] =
        column["name"] == "Txt_Name" ? "UpperLeft" : "UpperRight";
  leaderboard["children"] = json::array(
      {ShowLabel("Txt_TrackName", Centred(232, 600, 34), "", 26, "MiddleCenter", "#C9D2E3FF"),
       entry, table,
       ShowLabel("Txt_ScoreCaption", Rect({0.5, 0.5}, {1.0, 0.5}, {-12, -108}, {220, 40}),
                 "YOUR TIME", 24, "MiddleRight", "#C9D2E3FF"),
       ShowLabel("Txt_Score", Rect({0.5, 0.5}, {0.0, 0.5}, {12, -108}, {300, 40}), "", 32,
                 "MiddleLeft"),
       ShowLabel("Txt_Info", Centred(-160, 860, 34), "", 22, "MiddleCenter", "#FFC21AFF")});
  children.push_back(leaderboard);
  children.push_back(LapTimesPanelOf(page));

  const std::string buttons = page + "/NameEntry";
  json controls = Object("NameEntry");
  controls["components"] = json::array({Stretched()});
  const std::tuple<const char*, const char*, const char*, double> letterButtons[] = {
      {"btn_LastLetter", "<", "Display_Last_Letter", -300},
      {"btn_AddLetter", "ADD", "AddLetter", -100},
      {"btn_NextLetter", ">", "Display_Next_Letter", 100},
      {"btn_SupprLetter", "DEL", "SupprLetter", 300}};
  json entryButtons = json::array();
  for (const auto& [name, label, method, x] : letterButtons)
    entryButtons.push_back(ClickButton(name, Rect({0.5, 0.5}, {0.5, 0.5}, {x, -30}, {180, 56}),
                                       label,
                                       json::array({Call(board, "LeaderboardSystem", method)})));
  controls["children"] = entryButtons;
  children.push_back(controls);

  // OK stores the run, shows the updated table in the name entry's place and hands the focus
  // to the buttons after it.
  json focus = Call("EventSystem", "EventSystem", "SetSelectedGameObject");
  focus["object"] = page + "/AfterEntry/btn_Restart";
  const auto show = [](const std::string& target, bool on) {
    return json{{"target", target}, {"method", "SetActive"}, {"bool", on}};
  };
  children.push_back(ClickButton(
      "btn_ValidateLetter", Rect({0.5, 0}, {0.5, 0}, {0, 150}, {320, 64}), "OK",
      json::array({Call(board, "LeaderboardSystem", "Validate"),
                   Call(board, "LeaderboardSystem", "UpdateLeaderboard"), show(buttons, false),
                   show(board + "/Grp_Entry", false), show(board + "/Board", true),
                   show(page + "/btn_ValidateLetter", false),
                   // Once the run is on the leaderboard, its replay would enter it again.
                   show(page + "/btn_WatchReplay", false), show(page + "/AfterEntry", true),
                   focus})));

  children.push_back(WatchReplayButton(0, 76));

  json after = Object("AfterEntry");
  after["active"] = false;
  after["components"] = json::array({Stretched()});
  json menu = Call("LoadAScene", "LoadAScene", "Zarvo_LoadMenuScene");
  menu["int"] = kLoadingPage;
  after["children"] = json::array(
      {ClickButton("btn_Restart", Rect({0.5, 0}, {0.5, 0}, {170, 60}, {320, 64}), "RESTART",
                   json::array({Call("LoadAScene", "LoadAScene", "ReloadAScene")})),
       ClickButton("btn_MainMenu", Rect({0.5, 0}, {0.5, 0}, {-170, 60}, {320, 64}), "MAIN MENU",
                   json::array({menu}))});
  children.push_back(after);
  return children;
}

json LoadingContent() {
  return json::array({Label("Txt_Title", Centred(0, 600, 120), "LOADING", 64)});
}

// The press-any-key step after the standings. It lives outside the pages: it shows the loading
// page itself, and the load it starts must outlive the standings page.
json PressAnyKeyCanvas() {
  json anyKey = Object("PressAnyKey");
  anyKey["active"] = false;
  anyKey["components"] =
      json::array({Stretched(), json{{"type", "Image"}, {"color", json::array({0, 0, 0, 0.85})}},
                   json{{"type", "MenuTransition"},
                        {"canvasMainMenu", Ref("Canvas_MainMenu")},
                        {"canvasGroup", Ref(PagePath(kLoadingPage))},
                        {"b_isMainMenu", false},
                        // It has no buttons of its own: a touch or a click anywhere starts it.
                        {"b_StartOnPointer", true}}});
  anyKey["children"] = json::array(
      {Label("Txt_PressAnyKey", Centred(20, 800, 80), "PRESS ANY KEY OR TAP", 40),
       ShowLabel("Txt_Back", Centred(-50, 800, 40), "ESCAPE OR PAD B: BACK TO THE STANDINGS", 22,
                 "MiddleCenter", "#C9D2E3FF")});
  json canvas = Object("Canvas_PressAnyKey");
  canvas["components"] = json::array(
      {json{{"type", "Canvas"}, {"referenceResolution", V2(1280, 720)}, {"sortingOrder", 3}}});
  canvas["children"] = json::array({anyKey});
  return canvas;
}

}  // namespace

// The objects behind the result pages: scene loading for their buttons, the press-any-key
// step and the Time Trial ghost.
std::vector<json> ResultObjects() {
  return {Single("LoadAScene", json{{"type", "LoadAScene"}}), PressAnyKeyCanvas(),
          Single("ReplayButtons", json{{"type", "ReplayButtons"}}), ReplayDirectorObject(),
          Single("TimeTrialGhost", json{{"type", "GhostCar"},
                                        {"gameManager", Ref("Game_Manager")},
                                        {"lapCounter", Ref("StartLine_lapCounter")}})};
}

namespace {

// --- Pause -----------------------------------------------------------------------------------

const std::string kPausePage = "Canvas_MainMenu/Page_00_Pause/";

// A vertical column of controls: each one's up and down neighbours are the next ones.
json Column(const std::vector<std::string>& names, std::size_t at) {
  json navigation = json{{"mode", "Explicit"}};
  if (at > 0) navigation["selectOnUp"] = Ref(kPausePage + names[at - 1]);
  if (at + 1 < names.size()) navigation["selectOnDown"] = Ref(kPausePage + names[at + 1]);
  return navigation;
}

// The pause page: the sound button first (it takes the focus when the page opens), with the
// sound on/off indicator beside it, then resume, restart and quit.
json PausePage() {
  const std::vector<std::string> column = {"btn_Sound", "btn_Resume", "btn_RestartRace",
                                           "btn_QuitToMenu"};
  const auto button = [&](std::size_t at, double y, const std::string& text, json onClick) {
    json object = MenuButton(column[at], Centred(y, 320, 64), text);
    object["components"][2]["navigation"] = Column(column, at);
    object["components"][2]["onClick"] = std::move(onClick);
    return object;
  };
  json children = json::array();
  children.push_back(Label("Txt_Title", Centred(220, 600, 80), "PAUSE", 48));
  json sound = button(0, 110, "SOUND",
                      json::array({Call(kPausePage + "btn_Sound", "ToggleSoundManager",
                                        "GamePadMuteUnMuteSound")}));
  sound["components"].push_back(json{{"type", "AudioSource"}, {"clip", "click"}, {"volume", 0.6}});
  sound["components"].push_back(json{{"type", "ToggleSoundManager"},
                                     {"clic", Ref(kPausePage + "btn_Sound")},
                                     {"audioListener", Ref("AudioManager")},
                                     {"toggle", Ref(kPausePage + "Toggle_Sound")}});
  children.push_back(sound);
  // Shows whether the sound is on (off as authored: the master volume switches it on unless
  // the sound is muted); the sound button flips it.
  json indicator = Object("Toggle_Sound");
  indicator["components"] = json::array(
      {Rect({0.5, 0.5}, {0.5, 0.5}, {200, 110}, {48, 48}),
       json{{"type", "Image"}, {"color", json::array({1, 1, 1, 0.8})}},
       json{{"type", "Toggle"}, {"interactable", false}, {"navigation", json{{"mode", "None"}}}}});
  children.push_back(indicator);
  children.push_back(
      button(1, 20, "RESUME", json::array({Call("PauseManager", "PauseManager", "ResumeGame")})));
  children.push_back(button(2, -70, "RESTART RACE",
                            json::array({Call("PauseManager", "PauseManager", "RestartRace")})));
  children.push_back(button(3, -160, "QUIT TO MENU",
                            json::array({Call("PauseManager", "PauseManager", "QuitToMenu")})));
  return children;
}

}  // namespace

// The pause manager, with what brings the on-screen driving buttons back after a pause.
json PauseObject() {
  json object = Object("PauseManager");
  object["components"] = json::array(
      {json{{"type", "PauseManager"}},
       json{{"type", "MobileInitAfterPause"}, {"MobileInputCanvas", Ref("Canvas_MobileButtons")}}});
  return object;
}

// The master volume, shown by the pause page's sound indicator.
json Sound() {
  return Single("AudioManager", json{{"type", "AudioManager"},
                                     {"tmpToggleEnebleAudio", Ref(kPausePage + "Toggle_Sound")}});
}

// The options page's music and effects volumes, for a race started straight from the command
// line too (one that comes from the menu brings the menu's, and this one gives way to it).
json SoundLevelsObject() {
  return Single("SoundLevels", json{{"type", "SoundLevels"}});
}

// The race's music: one of the pieces, the same for a track every time, silent until GO.
json RaceMusicObject(const std::string& track) {
  static const std::map<std::string, std::string> kPieces = {
      {"Harbour_Oval", "race_1"},     {"Ridge_Run", "race_2"},    {"Crossover_Eight", "race_3"},
      {"Pinewood_Circuit", "race_1"}, {"Canyon_Twist", "race_2"}, {"Coastal_Speedway", "race_3"}};
  std::string piece = "race_1";
  if (const auto it = kPieces.find(track); it != kPieces.end()) {
    piece = it->second;
  } else {
    // A new track takes a piece by its name.
    std::size_t sum = 0;
    for (const char c : track) sum += static_cast<unsigned char>(c);
    piece = "race_" + std::to_string(1 + sum % 3);
  }
  json music = Object("RaceMusic");
  music["components"] = json::array(
      {json{{"type", "AudioSource"}, {"music", piece}, {"volume", 0.55}, {"loop", true}},
       json{{"type", "RaceMusic"}}});
  return music;
}

namespace {

// The on-screen pause button, at the top of the in-race page beside the race clock: it opens
// the pause page and hides the touch driving buttons until the resume.
json PauseButton() {
  json button = Object("btn_Pause");
  button["tag"] = "btn_Pause";
  button["components"] = json::array(
      {Rect({0.5, 1}, {0.5, 1}, {230, -20}, {64, 64}),
       json{{"type", "Image"}, {"color", json::array({1, 1, 1, 0.3})}},
       json{{"type", "Button"},
            {"navigation", json{{"mode", "None"}}},
            {"onClick",
             json::array({Call(kInRace + "btn_Pause", "Zarvo.PauseMobile", "DisplayUIPauseMenu"),
                          json{{"target", "Canvas_MobileButtons"},
                               {"method", "SetActive"},
                               {"bool", false}}})}},
       json{{"type", "Zarvo.PauseMobile"}, {"canvas_MainMenu", Ref("Canvas_MainMenu")}}});
  return button;
}

json PageContent(int number) {
  json children = json::array();
  switch (number) {
    case 0:
      children = PausePage();
      break;
    case 5:
      children.push_back(PlayerDisplay(1));
      children.push_back(PlayerDisplay(2));
      children.push_back(
          Panel("Panel_Timer", Rect({0.5, 1.0}, {0.5, 1.0}, {0.0, -20}, {240, 56}), 28));
      children.push_back(ShowLabel("Txt_Timer", Rect({0.5, 1.0}, {0.5, 1.0}, {0.0, -20}, {240, 56}),
                                   "00:000", 34, "MiddleCenter"));
      // Placed for the race by RaceDisplayLayout: above the car, in each half of a split.
      children.push_back(ShowLabel("Txt_Countdown", Centred(170, 600, 240), "", 180, "MiddleCenter",
                                   "#FFD23FFF", 7.0));
      {
        json copy = ShowLabel("Txt_Countdown_P2", Centred(170, 600, 240), "", 180, "MiddleCenter",
                              "#FFD23FFF", 7.0);
        copy["active"] = false;
        children.push_back(copy);
      }
      {
        json pause = PauseButton();
        TouchButtonLook(pause, 64, "II");
        children.push_back(pause);
      }
      children.push_back(PlayerHudGroup(1));
      children.push_back(PlayerHudGroup(2));
      break;
    case 6:
      return ArcadeResultContent();
    case 7:
      for (json& part : Banner("GET READY", 64, "#FFFFFFFF")) children.push_back(part);
      break;
    case 9:
      return TimeTrialNameContent();
    case 10:
      for (json& part : Banner("FINISH", 110, "#FFD23FFF")) children.push_back(part);
      break;
    case 12:
      return ChampionshipResultContent();
    case kLoadingPage:
      return LoadingContent();
    case 15:
      children.push_back(Label("Txt_Title", Centred(160, 600, 80), "PAUSE", 48));
      children.push_back(MenuButton("btn_ResumeOnline", Centred(40, 320, 64), "RESUME"));
      break;
    default:
      break;
  }
  return children;
}

}  // namespace

json MainCanvas() {
  json pages = json::array();
  json children = json::array();
  for (int number = 0; number < kPageCount; ++number) {
    pages.push_back(Ref(PagePath(number)));
    const bool shown = number == kSetUpPage;
    json page = Object(PageName(number));
    if (!shown) page["active"] = false;
    page["components"] = json::array({Stretched(), json{{"type", "CanvasGroup"},
                                                        {"alpha", shown ? 1 : 0},
                                                        {"interactable", shown},
                                                        {"blocksRaycasts", shown}}});
    // Pages shown over a stopped or finished race dim the picture behind them.
    if (number == 0 || number == 6 || number == 9 || number == 12 || number == 15)
      page["components"].push_back(
          json{{"type", "Image"}, {"color", "#05070C8C"}, {"raycastTarget", false}});
    json content = PageContent(number);
    if (!content.empty()) page["children"] = content;
    children.push_back(page);
  }
  json alert = Object("AlertPopup");
  alert["active"] = false;
  alert["components"] = json::array(
      {Centred(0, 720, 160), json{{"type", "Image"}, {"color", json::array({0, 0, 0, 0.85})}},
       json{{"type", "RoundedRect"}, {"radius", 18}}});
  alert["children"] = json::array({ShowLabel("Txt_Message", Stretched(), "", 24, "MiddleCenter")});
  children.push_back(alert);
  json canvas = Object("Canvas_MainMenu");
  canvas["components"] =
      json::array({json{{"type", "Canvas"}, {"referenceResolution", V2(1280, 720)}},
                   json{{"type", "Menu_Manager"}, {"List_GroupCanvas", pages}}});
  canvas["children"] = children;
  return canvas;
}

json MobileButtons() {
  struct Touch {
    const char* name;
    const char* flag;
    Vec2 anchor;
    Vec2 position;
    double size;
    const char* symbol;
  };
  const Touch touches[] = {
      {"btn_Left", "btn_Left", {0, 0}, {110, 110}, 150, "\u25C0"},
      {"btn_Right", "btn_Right", {0, 0}, {290, 110}, 150, "\u25B6"},
      {"btn_Accelerate", "btn_Accelerate", {1, 0}, {-110, 110}, 150, "\u25B2"},
      {"btn_Break", "btn_Break", {1, 0}, {-290, 110}, 150, "\u25BC"},
      {"btn_Respawn", "btn_Respawn", {1, 0}, {-110, 290}, 100, "\u21BB"},
  };
  json children = json::array();
  for (const Touch& touch : touches) {
    json button = Object(touch.name);
    button["components"] =
        json::array({Rect(touch.anchor, {0.5, 0.5}, touch.position, {touch.size, touch.size}),
                     json{{"type", "Image"}, {"color", json::array({1, 1, 1, 0.3})}},
                     json{{"type", "Button"}, {"navigation", json{{"mode", "None"}}}},
                     json{{"type", "MobileButtons"},
                          {"grpInputs", Ref("Canvas_MobileButtons")},
                          {touch.flag, true}}});
    TouchButtonLook(button, touch.size, touch.symbol);
    children.push_back(button);
  }
  json canvas = Object("Canvas_MobileButtons");
  canvas["components"] = json::array(
      {json{{"type", "Canvas"}, {"referenceResolution", V2(1280, 720)}, {"sortingOrder", 1}},
       json{{"type", "InitMobileInputs"}}});
  canvas["children"] = children;
  return canvas;
}

namespace {

// A split screen half's cover for a player who has finished while the other races on (laid
// over his half by RaceDisplayLayout): his view would only show the other car passing his.
json FinishedCard(int player) {
  json card = Object("Grp_Finished_P" + std::to_string(player));
  card["active"] = false;
  card["components"] = json::array(
      {Stretched(), json{{"type", "Image"}, {"color", "#05070CD0"}, {"raycastTarget", false}}});
  card["children"] = json::array(
      // Above and below the middle, where the finish page's band goes.
      {ShowLabel("Txt_Place", Centred(170, 560, 160), "FINISHED", 56, "MiddleCenter",
                 player == 1 ? "#FFC21AFF" : "#3FD0FFFF", 4.0),
       ShowLabel("Txt_Waiting", Centred(-150, 560, 40), "THE OTHER PLAYER RACES ON", 24,
                 "MiddleCenter", "#DDE3EEFF")});
  return card;
}

}  // namespace

json SplitScreen() {
  const auto line = [](const char* name, double width, json color) {
    json object = Object(name);
    // Shown by the race controller for a split side by side only.
    object["active"] = false;
    object["components"] = json::array(
        {json{{"type", "RectTransform"},
              {"anchorMin", V2(0.5, 0)},
              {"anchorMax", V2(0.5, 1)},
              {"sizeDelta", V2(width, 0)}},
         json{{"type", "Image"}, {"color", std::move(color)}, {"raycastTarget", false}}});
    return object;
  };
  json canvas = Object("Canvas_SplitScreen");
  canvas["components"] = json::array(
      {json{{"type", "Canvas"}, {"referenceResolution", V2(1280, 720)}, {"sortingOrder", -1}}});
  // Under the race displays, which may sit across the middle (the race clock).
  canvas["children"] =
      json::array({FinishedCard(1), FinishedCard(2),
                   line("LineSplitScreen_Part_01", 8, json::array({0.05, 0.05, 0.05, 1})),
                   line("LineSplitScreen_Part_02", 2, json::array({1, 0.8, 0, 1}))});
  return canvas;
}

// What fits the race display to the race (see RaceDisplayLayout): it stays active when the
// in-race page gives way to the finish and result pages.
json RaceDisplay() {
  json cards = json::array(
      {Ref("Canvas_SplitScreen/Grp_Finished_P1"), Ref("Canvas_SplitScreen/Grp_Finished_P2")});
  return Single("RaceDisplay", json{{"type", "RaceDisplayLayout"},
                                    {"gameManager", Ref("Game_Manager")},
                                    {"lapCounter", Ref("StartLine_lapCounter")},
                                    {"playerPanelP1", Ref(kInRace + "Grp_P1_Position")},
                                    {"playerPanelP2", Ref(kInRace + "Grp_P2_Anchor")},
                                    {"positionP1", Ref(kP1Display + "Txt_P1_Position")},
                                    {"positionP2", Ref(kP2Display + "Txt_P2_Position")},
                                    {"countdown", Ref(kInRace + "Txt_Countdown")},
                                    {"countdownP2", Ref(kInRace + "Txt_Countdown_P2")},
                                    {"finishedCards", cards},
                                    {"resultPages", json::array({6, 9, 12})}});
}

json FollowCamera(const std::string& name, const Layout& layout, json rect, bool listener) {
  const Frame behind = layout.line.At(-(kGridFirst + kGridStep * GridRow(1) + kCameraDistance));
  json object =
      Placed(name, behind.centre + Vec3(0.0, kCameraHeight, 0.0), {12.0, behind.yawDegrees(), 0.0});
  object["tag"] = "CarCamera";
  object["components"] = json::array(
      {json{{"type", "Camera"}, {"rect", std::move(rect)}}, json{{"type", "Cam_Follow"},
                                                                 {"distance", kCameraDistance},
                                                                 {"height", kCameraHeight},
                                                                 {"rotationDamping", 3},
                                                                 {"heightDamping", 2}}});
  // The player's choice of view on this camera (Cam_P1: player 1, Cam_P2: player 2).
  object["components"].push_back(
      json{{"type", "CameraModes"}, {"player", name == "Cam_P2" ? 2 : 1}});
  if (listener) object["components"].push_back(json{{"type", "AudioListener"}});
  return object;
}

}  // namespace track
