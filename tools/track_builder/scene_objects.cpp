// The race scene's objects: the track's collision meshes, the route, start line, grid, path
// targets, checkpoints, trigger zones, respawn zones and the race controller.

#include "track_builder/scene.h"

namespace track {

// --- Scene objects ------------------------------------------------------------------------

json V3(const Vec3& v) {
  // Components keep x, y, z order and each goes through Round3. Equal points therefore come out as
  // equal numbers, so corners shared by neighbouring meshes still meet after rounding.
  return json::array({Round3(v.x), Round3(v.y), Round3(v.z)});
}
json V2(double x, double y) {
  return json::array({Round3(x), Round3(y)});
}
json V4(double x, double y, double z, double w) {
  return json::array({Round3(x), Round3(y), Round3(z), Round3(w)});
}
json Asset(const std::string& name) {
  return json{{"asset", name}};
}

json Placed(const std::string& name, const Vec3& position, const Vec3& rotation) {
  // The position is written even when it is zero, but a rotation of exactly zero is left out. The
  // comparison is made before rounding, so a tiny rotation still gets its key.
  json object = Object(name);
  object["position"] = V3(position);
  if (rotation != Vec3(0.0)) object["rotation"] = V3(rotation);
  return object;
}

namespace {

// Builds an object whose only component, at index 0, is a mesh collider; TrackGroup relies on that
// index to add friction to walls. An empty tag writes no tag key at all.
json MeshObject(const std::string& name, const Mesh& mesh, int layer, const std::string& tag = "") {
  json object = Object(name);
  if (!tag.empty()) object["tag"] = tag;
  object["layer"] = layer;
  json vertices = json::array();
  // Triangles refer to vertices by index, so each vertex must be written in mesh order. Dropping
  // or merging any here would make the triangles point at the wrong corners.
  for (const Vec3& v : mesh.vertices) vertices.push_back(V3(v));
  json collider = {{"type", "MeshCollider"}, {"vertices", vertices}, {"triangles", mesh.triangles}};
  object["components"] = json::array({collider});
  return object;
}

// The centre is relative to the object that carries the box, so lift raises the volume without
// moving the object itself off the road.
json TriggerBox(const Vec3& size, double lift) {
  return json{{"type", "BoxCollider"},
              {"isTrigger", true},
              {"center", V3({0.0, lift, 0.0})},
              {"size", V3(size)}};
}

// A trigger volume across the full width, wall to wall, standing on the road at `frame` and
// turned with it.
json AcrossTheRoad(const std::string& name, const std::string& tag, const Frame& frame,
                   double depth, const Description& track) {
  // Only yaw and bank are passed on. The box leans with a banked road, but the pitch is left at
  // zero, so it stays upright along the direction of travel on a slope.
  json object = Placed(name, frame.centre, {0.0, frame.yawDegrees(), frame.bankDegrees()});
  object["tag"] = tag;
  // The lift puts the underside of the box kTriggerBelowRoad beneath the road. With a height of 6
  // and 1 below the road, the centre is at 2 and the box reaches from -1 to 5.
  object["components"] = json::array({TriggerBox({2 * track.surfaceHalf(), kTriggerHeight, depth},
                                                 kTriggerHeight / 2 - kTriggerBelowRoad)});
  return object;
}

}  // namespace

// Builds the collision cross-section from the centre outwards: road, kerbs, verges, then walls at
// the outer edge, with the scenery boxes added last. Neighbouring strips use the same lateral
// value for their common edge. With a width of 12 and a kerb of 1, the road ends at 6 and the kerb
// runs from 6 to 7, where the verge begins.
json TrackGroup(const Layout& layout) {
  const Description& track = layout.track;
  const double half = track.width / 2;
  const double kerb = half + track.kerb;
  const double verge = track.surfaceHalf();
  // Every surface is cut by this one list, so piece 03 of the road, a kerb and a wall all cover
  // the same stretch of the route.
  const std::vector<SectionRange> chunks = Chunks(layout.sections);
  // One group per surface, holding its pieces "<group>_01", "<group>_02", … in route order.
  auto pieces = [&chunks](const std::string& name, int layer, const std::string& tag,
                          const std::function<Mesh(SectionRange)>& strip) {
    json group = Object(name);
    group["children"] = json::array();
    for (std::size_t k = 0; k < chunks.size(); ++k)
      group["children"].push_back(
          MeshObject(name + "_" + Two(static_cast<int>(k) + 1), strip(chunks[k]), layer, tag));
    return group;
  };
  const std::vector<Frame>& sections = layout.sections;
  // The inner lambda copies the laterals because the parameter is gone once surface returns. The
  // sections are held by reference, which works because every strip is built before TrackGroup
  // ends.
  auto surface = [&](std::vector<double> laterals) {
    return [&sections, laterals](SectionRange range) {
      return SurfaceStrip(sections, range, laterals);
    };
  };
  auto wall = [&](double side) {
    return [&sections, verge, side](SectionRange range) {
      return WallStrip(sections, range, verge, side);
    };
  };
  // Negative laterals are the left side. Each list runs from left to right, also on the left,
  // where the outer edge comes first. Keep that order when adding a strip, since SurfaceStrip gets
  // its points in the order given.
  json children = json::array();
  children.push_back(pieces("Road", kRoadLayer, kRoadSurface, surface({-half, 0.0, half})));
  children.push_back(pieces("Kerb_Left", kRoadLayer, kKerbSurface, surface({-kerb, -half})));
  children.push_back(pieces("Kerb_Right", kRoadLayer, kKerbSurface, surface({half, kerb})));
  children.push_back(
      pieces("Verge_Left", kRoadLayer, track.vergeSurface, surface({-verge, -kerb})));
  children.push_back(pieces("Verge_Right", kRoadLayer, track.vergeSurface, surface({kerb, verge})));
  for (double side : {-1.0, 1.0}) {
    json walls = pieces(side < 0 ? "Wall_Left" : "Wall_Right", kWallLayer, "Wall", wall(side));
    // The loop needs a reference to change the pieces in place, and it must run before the
    // push_back below, which stores a copy of the group.
    for (json& piece : walls["children"]) {
      piece["components"][0]["friction"] = kWallFriction;
      piece["components"][0]["restitution"] = kWallRestitution;
    }
    children.push_back(walls);
  }
  for (const SceneryBox& box : track.scenery) {
    // Scenery boxes share the road's layer but carry no tag, unlike the road, kerb and wall
    // pieces.
    json object = Placed(box.name, box.position, {0.0, box.yaw, 0.0});
    object["layer"] = kRoadLayer;
    object["components"] = json::array({json{{"type", "BoxCollider"}, {"size", V3(box.size)}}});
    children.push_back(object);
  }
  json group = Object("Track");
  group["children"] = children;
  return group;
}

json TrackPath(const Layout& layout) {
  json waypoints = json::array();
  for (const Vec3& point : layout.waypoints) waypoints.push_back(V3(point));
  json object = Object("Track_Path");
  // The route and the circuit component sit on the same object, with the waypoints in layout
  // order.
  object["components"] =
      json::array({json{{"type", "TrackRoute"}, {"waypoints", waypoints}, {"smoothRoute", true}},
                   json{{"type", "PathCircuit"}}});
  return object;
}

json StartLine(const Layout& layout) {
  // The trigger is centred half its depth past the line, so its near face lies on the line. A
  // depth of 4 gives a centre at 2 and a box from 0 to 4, and a car waiting on the grid behind the
  // line has not yet entered it.
  json object =
      AcrossTheRoad("StartLine_lapCounter", "TriggerStart", layout.line.At(kStartTriggerDepth / 2),
                    kStartTriggerDepth, layout.track);
  // The lap counter is added after the trigger box on the same object. Its text references are
  // paths built from the shared display prefixes, so a renamed text object has to be changed here
  // and in GameManager.
  object["components"].push_back(json{{"type", "LapCounter"},
                                      {"lapNumber", layout.track.laps},
                                      {"Txt_P1", Ref(kP1Display + "Txt_P1_Position")},
                                      {"Txt_P2", Ref(kP2Display + "Txt_P2_Position")},
                                      {"Txt_Timer", Ref(kInRace + "Txt_Timer")},
                                      {"Txt_P1_Lap", Ref(kP1Display + "Txt_P1_Lap")},
                                      {"Txt_P2_Lap", Ref(kP2Display + "Txt_P2_Lap")},
                                      {"inventoryItemCar", Asset("InventoryCar")}});
  return object;
}

json Grid(const Layout& layout) {
  json children = json::array();
  for (int k = 1; k <= kGridSlots; ++k) {
    // Distances along the line are negative behind it. With a first gap of 8, a step of 6 and a
    // row value of 1, the slot lies 14 behind the line.
    const Frame frame = layout.line.At(-(kGridFirst + kGridStep * GridRow(k)));
    // GridSide gives a signed share of the full road width, not of half of it: a share of -0.25 on
    // a road 12 wide puts the slot 3 to the left of the centre.
    const Vec3 spot = frame.Surface(GridSide(k) * layout.track.width);
    children.push_back(
        Placed("Start_Position_0" + std::to_string(k), spot, {0.0, frame.yawDegrees(), 0.0}));
  }
  json group = Object("Grid");
  group["children"] = children;
  return group;
}

json Targets(const Layout& layout) {
  const Frame line = layout.line.At(0.0);
  json children = json::array();
  // Every slot gets its own target, but all of them start at the same point, the centre of the
  // start line. The nested _Part2 object has zero position and rotation.
  for (int n = 1; n <= kGridSlots; ++n) {
    const std::string name = "P" + std::to_string(n) + "_Target";
    json target = Placed(name, line.centre, {0.0, line.yawDegrees(), 0.0});
    target["children"] = json::array({Placed(name + "_Part2", Vec3(0.0), Vec3(0.0))});
    children.push_back(target);
  }
  json group = Object("Targets");
  group["children"] = children;
  return group;
}

json Checkpoints(const Layout& layout) {
  json children = json::array();
  for (std::size_t k = 0; k < layout.checkpoints.size(); ++k) {
    const Frame frame = layout.line.At(layout.checkpoints[k]);
    // Names are plain numbers from 1 in the order of layout.checkpoints, so reordering that list
    // renumbers them. A checkpoint is only a tagged position and heading, with no collider.
    json checkpoint = Placed(std::to_string(k + 1), frame.centre, {0.0, frame.yawDegrees(), 0.0});
    checkpoint["tag"] = "Checkpoint";
    children.push_back(checkpoint);
  }
  json group = Object("Checkpoints");
  group["children"] = children;
  return group;
}

json TriggerZones(const Layout& layout) {
  const Description& track = layout.track;
  json children = json::array();
  for (const Zone& zone : layout.zones) {
    // Three parallel lists, one entry per grid slot. They must stay equally long and in the same
    // order, since entry j in each describes slot j + 1.
    json allow = json::array();
    json offsets = json::array();
    json rates = json::array();
    for (int j = 0; j < kGridSlots; ++j) {
      // A grid-lane zone keeps each car on its own side of the road, and GridSide counts slots
      // from 1, hence j + 1. Other zones scale one racing-line fraction per slot and cap it: 0.3
      // scaled by 1.2 is 0.36, which a cap of 0.35 cuts to 0.35, or 4.2 off centre on a road 12
      // wide.
      const double fraction = zone.gridLanes
                                  ? GridSide(j + 1) * kStartLaneShare
                                  : std::clamp(zone.fraction * kLineScale[j % kLineScale.size()],
                                               -kMaxLineFraction, kMaxLineFraction);
      allow.push_back(true);
      offsets.push_back(Round3(fraction * track.width));
      // Cars in a grid-lane zone get a rate of 100. Elsewhere the rates repeat in a cycle when
      // there are more slots than entries in kLineSuccess.
      rates.push_back(zone.gridLanes ? 100 : kLineSuccess[j % kLineSuccess.size()]);
    }
    // The box is centred on zone.s, so a grid-lane zone covers kStartLanesFrom to kStartLanesTo
    // only if its s lies midway between them.
    json object =
        AcrossTheRoad(zone.name, "TriggerAI", layout.line.At(zone.s),
                      zone.gridLanes ? kStartLanesTo - kStartLanesFrom : kZoneDepth, track);
    object["components"].push_back(json{{"type", "TriggersAI"},
                                        {"l_allowRandomValue", allow},
                                        {"l_targetsValues", offsets},
                                        {"successRate_BestTargetPos", rates}});
    children.push_back(object);
  }
  json group = Object("TriggersAI");
  group["children"] = children;
  return group;
}

namespace {

json RespawnZone(const Volume& volume) {
  // The volume's centre is already the middle of the box, so no centre offset is written here,
  // unlike in TriggerBox.
  json object = Placed(volume.name, volume.centre, {0.0, volume.yaw, 0.0});
  object["tag"] = "RespawnZone";
  object["components"] =
      json::array({json{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", V3(volume.size)}}});
  return object;
}

}  // namespace

std::vector<json> RespawnZones(const Layout& layout) {
  std::vector<json> zones;
  // Zones are returned as separate objects in the order of RespawnVolumes, not under a group as
  // the checkpoints and AI triggers are.
  for (const Volume& volume : RespawnVolumes(layout)) zones.push_back(RespawnZone(volume));
  return zones;
}

namespace {

// The difficulty table, with the description's overrides of a level's base values.
json Difficulties(const Description& track) {
  json rows = json::array();
  for (const DifficultyRow& base : kDifficulties) {
    // The contains check has to come first, because indexing a const json object with a missing
    // key is undefined. Levels absent from the description get an empty object and so keep all
    // their base values. Level names that are not in kDifficulties are ignored.
    const json overrides =
        track.difficulty.contains(base.level) ? track.difficulty[base.level] : json::object();
    const auto value = [&](const char* key, double fallback) {
      return overrides.contains(key) ? overrides[key].get<double>() : fallback;
    };
    // Override keys must match these spellings exactly, including the single s at the end of
    // "Succes". A misspelt key is skipped silently and the base value stays.
    const double speed = value("addGlobalSpeedOffset", base.addGlobalSpeedOffset);
    const double waypointRate = value("waypointSuccesRate", base.waypointSuccesRate);
    const double minTarget = value("waypointMinTarget", base.waypointMinTarget);
    const double maxTarget = value("waypointMaxTarget", base.waypointMaxTarget);
    const double speedRate = value("speedSuccesRate", base.speedSuccesRate);
    const double speedOffset = value("speedOffset", base.speedOffset);
    const double rotationRate = value("rotationSuccesRate", base.rotationSuccesRate);
    const double rotationOffset = value("rotationOffset", base.rotationOffset);
    // Rounds to a whole number first and then limits it to 0 to 100, so a spread that lifts a rate
    // to 103.6 gives 104 and then 100.
    const auto rate = [](double v, double spread) {
      return static_cast<int>(std::clamp(std::lround(v + kRateSpread * spread), 0L, 100L));
    };
    json row = json::object();
    std::array<json, 8> lists;
    // A default json is null, so this makes each list an array even if there are no opponents to
    // fill it.
    for (json& list : lists) list = json::array();
    for (int o = 0; o < kOpponents; ++o) {
      // Each opponent gets a fixed share of the spread, cycling through kSpread, so cars differ
      // within a level yet the output is the same on every run. The two waypoint target limits are
      // not spread and repeat unchanged for every opponent.
      const double spread = kSpread[o % kSpread.size()];
      lists[0].push_back(Round3(speed + kSpeedSpread * spread));
      lists[1].push_back(rate(waypointRate, spread));
      lists[2].push_back(Round3(minTarget));
      lists[3].push_back(Round3(maxTarget));
      lists[4].push_back(rate(speedRate, spread));
      lists[5].push_back(Round3(speedOffset + kSpeedOffsetSpread * spread));
      lists[6].push_back(rate(rotationRate, spread));
      lists[7].push_back(Round3(rotationOffset + kRotationSpread * spread));
    }
    // Names are matched to lists by position, so entry i must name what the loop above pushed into
    // lists[i]. A new list needs a larger array and a name in the same place.
    const char* names[] = {"addGlobalSpeedOffset", "waypointSuccesRate", "waypointMinTarget",
                           "waypointMaxTarget",    "speedSuccesRate",    "speedOffset",
                           "rotationSuccesRate",   "rotationOffset"};
    for (std::size_t i = 0; i < lists.size(); ++i) row[names[i]] = lists[i];
    // The player's pace is one number per level, not a list, since no opponent spread applies to
    // it.
    row["playerPace"] = Round3(value("playerPace", base.playerPace));
    rows.push_back(row);
  }
  return rows;
}

const std::string kPages = "Canvas_MainMenu/";

}  // namespace

std::string PageName(int number) {
  static const std::map<int, std::string> kNamed = {
      {0, "Pause"},         {5, "InRace"},  {6, "ArcadeResult"},        {7, "SetUp"},
      {9, "TimeTrialName"}, {10, "Finish"}, {12, "ChampionshipResult"}, {13, "Loading"},
      {15, "OnlinePause"}};
  const auto it = kNamed.find(number);
  // Page 5 becomes "Page_05_InRace", while a number without an entry, such as 3, becomes just
  // "Page_03". The prefix kInRace spells out page 5 by hand, so changing that entry means changing
  // the prefix too.
  return "Page_" + Two(number) + (it == kNamed.end() ? "" : "_" + it->second);
}

std::string PagePath(int number) {
  return kPages + PageName(number);
}

json GameManager(const Description& track) {
  json object = Object("Game_Manager");
  // Scene objects are referred to by name or path, so each string must match the object it points
  // to. In the countdown, texts and sounds pair up by position: the three beeps go with 3, 2 and
  // 1, and countdown_go with GO. A change to one list needs the same change in the other.
  object["components"] = json::array({
      json{{"type", "Game_Manager"},
           {"cam_P1", Ref("Cam_P1")},
           {"cam_P2", Ref("Cam_P2")},
           {"obj_LineSplitScreen_Part_01", Ref("Canvas_SplitScreen/LineSplitScreen_Part_01")},
           {"obj_LineSplitScreen_Part_02", Ref("Canvas_SplitScreen/LineSplitScreen_Part_02")},
           {"splitScreenVertical", true},
           {"inventoryItemList", Asset("InventoryGlobalPrefs")},
           {"inventoryItemCar", Asset("InventoryCar")},
           {"canvas_MainMenu", Ref("Canvas_MainMenu")},
           {"eventSystem", Ref("EventSystem")},
           {"inputModule", Ref("EventSystem")},
           {"buttonRestartGame_FirstSelected", Ref(PagePath(6) + "/btn_Restart")},
           {"buttonNextPage_FirstSelectedChampionship", Ref(PagePath(12) + "/btn_NextPage")},
           {"buttonValidateLetter_FirstSelected", Ref(PagePath(9) + "/btn_ValidateLetter")},
           {"Player1Position", Ref(kP1Display + "Txt_P1_Position")},
           {"Player1PositionPart2", Ref(kP1Display + "Txt_P1_PositionLabel")},
           {"Player2Position", Ref(kP2Display + "Txt_P2_Position")},
           {"Player2PositionPart2", Ref(kP2Group)},
           {"Player1LapCounter", Ref(kP1Display + "Txt_P1_Lap")},
           {"Player2LapCounter", Ref(kP2Display + "Txt_P2_Lap")},
           {"leaderboard", Ref(PagePath(9) + "/LeaderboardSystem")},
           {"canvasMobileInputs", Ref("Canvas_MobileButtons")},
           {"defaultInputsValues", Asset("DefaultInputsValues")},
           {"howManyCarsInRace", 4}},
      json{{"type", "Countdown"},
           {"txt_Countdown", Ref(kInRace + "Txt_Countdown")},
           {"list_Txt", json::array({"3", "2", "1", "GO"})},
           {"list_Audio",
            json::array({"countdown_beep", "countdown_beep", "countdown_beep", "countdown_go"})}},
      json{{"type", "AudioSource"}, {"volume", 0.8}, {"spatialBlend", 0}},
      json{{"type", "DifficultyManager"}, {"difficulties", Difficulties(track)}},
  });
  return object;
}

}  // namespace track
