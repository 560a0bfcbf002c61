// The six track scenes, as the game loads them: the objects the race looks up, a closed route,
// a grid on the road, numbered checkpoints, trigger zones that keep the cars on the road, and
// walls that hold.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ai/car_ai.h"
#include "ai/car_path_follow.h"
#include "ai/track_route.h"
#include "ai/triggers_ai.h"
#include "app/game_types.h"
#include "data/difficulty_manager.h"
#include "frontend/menu_manager.h"
#include "input/check_for_inputs.h"
#include "input/init_mobile_inputs.h"
#include "input/mobile_buttons.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "platform/scene_manager.h"
#include "platform/settings.h"
#include "platform/ui.h"
#include "race/countdown.h"
#include "race/game_manager.h"
#include "race/lap_counter.h"
#include "race/pause_manager.h"
#include "tools/tool_run.h"
#include "vehicle/cam_follow.h"
#include "vehicle/car_controller.h"
#include "vehicle/kmh.h"
#include "vehicle/respawn_order.h"
#include "vehicle/surface_manager.h"

namespace pitlane {
namespace {

namespace fs = std::filesystem;
using platform::GameObject;
using platform::Vec3;

struct TrackSpec {
  const char* name;
  float width;
  float minLength;
  float maxLength;
};

void PrintTo(const TrackSpec& track, std::ostream* out) {
  *out << track.name;
}

// Route lengths: a computer lap of 20 to 60 s for cars of about 3 units/s.
constexpr TrackSpec kTracks[] = {
    {"Harbour_Oval", 3.0f, 65.0f, 80.0f},      {"Pinewood_Circuit", 3.0f, 100.0f, 120.0f},
    {"Ridge_Run", 3.0f, 110.0f, 130.0f},       {"Coastal_Speedway", 3.5f, 140.0f, 160.0f},
    {"Crossover_Eight", 3.0f, 110.0f, 140.0f}, {"Canyon_Twist", 2.2f, 90.0f, 110.0f},
};
constexpr int kGridSlots = 32;
// The route is known here only by waypoints a unit apart: where a tight corner meets a straight
// the direction between two of them is uncertain by several degrees.
constexpr float kHeadingTolerance = 10.0f;
constexpr platform::LayerMask kRoadLayer{1u << 0};

// The grid row of slot k, 0 being pole: slots 1 to 4 fill the first four rows from the back,
// the slots after them queue up behind.
int GridRow(int slot) {
  return slot <= 4 ? 4 - slot : slot - 1;
}

// The surface a piece of track mesh belongs to: its group ("Road" for "Track/Road/Road_03").
std::string SurfaceOf(const GameObject& piece) {
  const GameObject* group = piece.transform().parent();
  return group != nullptr ? group->name() : piece.name();
}

float Yaw(const Vec3& direction) {
  return std::atan2(direction.x, direction.z) * 180.0f / 3.14159265f;
}

float AngleBetween(float a, float b) {
  float d = std::fmod(std::abs(a - b), 360.0f);
  return d > 180.0f ? 360.0f - d : d;
}

// Where a point lies along the route: the nearest waypoint segment, the distance from the
// first waypoint, and the route's direction there.
struct RoutePlace {
  float distance = 0.0f;
  Vec3 point{0.0f};
  Vec3 direction{0.0f, 0.0f, 1.0f};
};

class Route {
 public:
  explicit Route(const std::vector<Vec3>& waypoints) : points_(waypoints) {
    cumulative_.push_back(0.0f);
    for (std::size_t i = 0; i < points_.size(); ++i)
      cumulative_.push_back(cumulative_.back() + glm::length(Next(i) - points_[i]));
    for (std::size_t i = 0; i < points_.size(); ++i)
      tangents_.push_back(
          glm::normalize(Next(i) - points_[(i + points_.size() - 1) % points_.size()]));
  }
  float length() const { return cumulative_.back(); }
  Vec3 Next(std::size_t i) const { return points_[(i + 1) % points_.size()]; }

  // The waypoints sample a smooth centre line: between two of them its direction turns from
  // one waypoint's tangent to the next's, which is what a car standing there faces.
  RoutePlace Nearest(const Vec3& p) const {
    RoutePlace best;
    float bestDistance = 1e9f;
    for (std::size_t i = 0; i < points_.size(); ++i) {
      const Vec3 a = points_[i];
      const Vec3 ab = Next(i) - a;
      const float t = std::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f);
      const Vec3 q = a + ab * t;
      const float d = glm::length(p - q);
      if (d < bestDistance) {
        bestDistance = d;
        const Vec3 direction =
            glm::normalize(tangents_[i] * (1.0f - t) + tangents_[(i + 1) % points_.size()] * t);
        // Measured square to the centre line, not to the chord.
        const float along = cumulative_[i] + glm::length(ab) * t + glm::dot(p - q, direction);
        best = {along, q, direction};
      }
    }
    return best;
  }

 private:
  std::vector<Vec3> points_;
  std::vector<float> cumulative_;
  std::vector<Vec3> tangents_;
};

Vec3 RightOf(const Vec3& direction) {
  return glm::normalize(Vec3(direction.z, 0.0f, -direction.x));
}

class TrackScene : public ::testing::TestWithParam<TrackSpec> {
 protected:
  void SetUp() override {
    platform::Log::SetQuiet(true);
    app::RegisterGameTypes(engine_.types());
    platform::InstallPhysics(engine_);
    const platform::Status root = engine_.scenes().SetContentRoot(PITLANE_SOURCE_DIR "/content");
    ASSERT_TRUE(root.ok()) << root.error().message;
    auto loaded = engine_.scenes().LoadNow(GetParam().name);
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    scene_ = *loaded;
    GameObject* path = scene_->Find("Track_Path");
    ASSERT_NE(path, nullptr);
    route_ = path->GetComponent<TrackRoute>();
    ASSERT_NE(route_, nullptr);
  }

  // An object by its path from the scene root, active or not.
  GameObject* At(const std::string& path) const {
    const std::size_t slash = path.find('/');
    for (GameObject* root : scene_->RootObjects())
      if (root->name() == path.substr(0, slash))
        return slash == std::string::npos ? root : root->transform().Find(path.substr(slash + 1));
    return nullptr;
  }

  // World-space waypoints (the route object stands where it was authored).
  std::vector<Vec3> Waypoints() const {
    std::vector<Vec3> points;
    for (const Vec3& local : route_->waypoints)
      points.push_back(route_->transform().TransformPoint(local));
    return points;
  }

  // The surface straight below a point: what a ray from 1.2 above it first meets, on any layer.
  bool HitBelow(const Vec3& p, platform::RaycastHit& hit, platform::LayerMask mask) {
    return platform::Physics::Raycast(engine_, p + Vec3(0.0f, 1.2f, 0.0f), {0.0f, -1.0f, 0.0f},
                                      2.4f, mask, hit);
  }

  platform::Engine engine_;
  platform::Scene* scene_ = nullptr;
  TrackRoute* route_ = nullptr;
};

TEST_P(TrackScene, HoldsTheRaceObjectsTheGameLooksUp) {
  GameObject* manager = scene_->Find("Game_Manager");
  ASSERT_NE(manager, nullptr);
  auto* game = manager->GetComponent<Game_Manager>();
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->howManyCarsInRace, 4);
  EXPECT_TRUE(game->splitScreenVertical);
  for (bool set : {static_cast<bool>(game->cam_P1),
                   static_cast<bool>(game->cam_P2),
                   static_cast<bool>(game->inventoryItemList),
                   static_cast<bool>(game->inventoryItemCar),
                   static_cast<bool>(game->defaultInputsValues),
                   static_cast<bool>(game->canvas_MainMenu),
                   static_cast<bool>(game->eventSystem),
                   static_cast<bool>(game->inputModule),
                   static_cast<bool>(game->obj_LineSplitScreen_Part_01),
                   static_cast<bool>(game->obj_LineSplitScreen_Part_02),
                   static_cast<bool>(game->buttonRestartGame_FirstSelected),
                   static_cast<bool>(game->buttonNextPage_FirstSelectedChampionship),
                   static_cast<bool>(game->buttonValidateLetter_FirstSelected),
                   static_cast<bool>(game->Player1Position),
                   static_cast<bool>(game->Player1PositionPart2),
                   static_cast<bool>(game->Player2Position),
                   static_cast<bool>(game->Player2PositionPart2),
                   static_cast<bool>(game->Player1LapCounter),
                   static_cast<bool>(game->Player2LapCounter),
                   static_cast<bool>(game->leaderboard),
                   static_cast<bool>(game->canvasMobileInputs)})
    EXPECT_TRUE(set);
  EXPECT_EQ(game->buttonRestartGame_FirstSelected->name(), "btn_Restart");
  EXPECT_EQ(game->buttonValidateLetter_FirstSelected->name(), "btn_ValidateLetter");
  EXPECT_EQ(game->buttonNextPage_FirstSelectedChampionship->name(), "btn_NextPage");

  auto* countdown = manager->GetComponent<Countdown>();
  ASSERT_NE(countdown, nullptr);
  EXPECT_EQ(countdown->list_Txt, (std::vector<std::string>{"3", "2", "1", "GO"}));
  ASSERT_EQ(countdown->list_Audio.size(), countdown->list_Txt.size());
  for (const std::string& clip : countdown->list_Audio)
    EXPECT_TRUE(fs::exists(fs::path(PITLANE_SOURCE_DIR) / "content/sounds" / (clip + ".wav")))
        << clip;
  ASSERT_TRUE(countdown->txt_Countdown);
  EXPECT_EQ(countdown->txt_Countdown->gameObject().name(), "Txt_Countdown");
  auto* sound = manager->GetComponent<platform::AudioSource>();
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->spatialBlend, 0.0f);

  // One difficulty row per level, one entry per opponent (player numbers 2 to 32).
  auto* difficulty = manager->GetComponent<DifficultyManager>();
  ASSERT_NE(difficulty, nullptr);
  ASSERT_EQ(difficulty->difficulties.size(), 3u);
  for (const _difficulties& row : difficulty->difficulties) {
    for (std::size_t size :
         {row.addGlobalSpeedOffset.size(), row.waypointSuccesRate.size(),
          row.waypointMinTarget.size(), row.waypointMaxTarget.size(), row.speedSuccesRate.size(),
          row.speedOffset.size(), row.rotationSuccesRate.size(), row.rotationOffset.size()})
      EXPECT_EQ(size, static_cast<std::size_t>(kGridSlots - 1));
    // Each level paces the field on the players' cars; its opponents are not all alike.
    EXPECT_GT(row.playerPace, 0.0f);
    const auto [least, most] =
        std::minmax_element(row.speedSuccesRate.begin(), row.speedSuccesRate.end());
    EXPECT_GT(*most, *least) << "the opponents should not all drive alike";
  }
  EXPECT_LT(difficulty->difficulties[0].playerPace, difficulty->difficulties[1].playerPace);
  EXPECT_LT(difficulty->difficulties[1].playerPace, difficulty->difficulties[2].playerPace);

  GameObject* line = scene_->Find("StartLine_lapCounter");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->tag(), "TriggerStart");
  auto* lapCounter = line->GetComponent<LapCounter>();
  ASSERT_NE(lapCounter, nullptr);
  EXPECT_EQ(lapCounter->lapNumber, 3);
  EXPECT_TRUE(lapCounter->Txt_P1 && lapCounter->Txt_P2 && lapCounter->Txt_Timer &&
              lapCounter->Txt_P1_Lap && lapCounter->Txt_P2_Lap && lapCounter->inventoryItemCar);
  EXPECT_EQ(&lapCounter->Txt_P1->gameObject(), game->Player1Position.get());
  EXPECT_EQ(&lapCounter->Txt_P1_Lap->gameObject(), game->Player1LapCounter.get());
  ASSERT_NE(line->GetComponent<platform::BoxCollider>(), nullptr);
  EXPECT_TRUE(line->GetComponent<platform::BoxCollider>()->isTrigger);

  EXPECT_NE(scene_->Find("Track_Path")->GetComponent<PathCircuit>(), nullptr);
  EXPECT_TRUE(route_->smoothRoute);
  for (const auto& [name, found] : std::vector<std::pair<const char*, bool>>{
           {"RespawnOrderList", scene_->Find("RespawnOrderList") &&
                                    scene_->Find("RespawnOrderList")->GetComponent<respawnOrder>()},
           {"Surface_Manager", scene_->Find("Surface_Manager") &&
                                   scene_->Find("Surface_Manager")->GetComponent<SurfaceManager>()},
           {"PauseManager", scene_->Find("PauseManager") &&
                                scene_->Find("PauseManager")->GetComponent<PauseManager>()},
           {"EventSystem", scene_->Find("EventSystem") &&
                               scene_->Find("EventSystem")->GetComponent<platform::EventSystem>()}})
    EXPECT_TRUE(found) << name;
  auto* inputs = scene_->Find("InputManager")->GetComponent<CheckForInputs>();
  ASSERT_NE(inputs, nullptr);
  EXPECT_EQ(inputs->obj_Result.get(), At("Canvas_MainMenu/Page_06_ArcadeResult"));
  EXPECT_EQ(inputs->obj_SaveYourScore.get(), At("Canvas_MainMenu/Page_09_TimeTrialName"));

  // Every car that can race has its path target and steering point.
  for (int n = 1; n <= kGridSlots; ++n) {
    const std::string target = "P" + std::to_string(n) + "_Target";
    ASSERT_NE(scene_->Find(target), nullptr) << target;
    EXPECT_NE(scene_->Find(target)->transform().Find(target + "_Part2"), nullptr) << target;
  }

  // Cameras: player 1's shown and listening, player 2's hidden on the right half.
  GameObject* cam1 = scene_->Find("Cam_P1");
  ASSERT_NE(cam1, nullptr);
  EXPECT_EQ(cam1->tag(), "CarCamera");
  EXPECT_NE(cam1->GetComponent<platform::AudioListener>(), nullptr);
  EXPECT_EQ(cam1->GetComponent<platform::Camera>()->rect, platform::Vec4(0, 0, 1, 1));
  auto* follow = cam1->GetComponent<Cam_Follow>();
  ASSERT_NE(follow, nullptr);
  EXPECT_EQ(follow->distance, 2.4f);
  EXPECT_EQ(follow->height, 1.1f);
  EXPECT_EQ(scene_->Find("Cam_P2"), nullptr) << "player 2's camera starts hidden";
  GameObject* cam2 = At("Cam_P2");
  ASSERT_NE(cam2, nullptr);
  EXPECT_EQ(cam2->tag(), "CarCamera");
  EXPECT_EQ(cam2->GetComponent<platform::Camera>()->rect, platform::Vec4(0.5f, 0, 0.5f, 1));
  EXPECT_EQ(cam2->GetComponent<platform::AudioListener>(), nullptr);
}

TEST_P(TrackScene, HoldsTheRacePagesAndTouchButtons) {
  GameObject* canvas = scene_->Find("Canvas_MainMenu");
  ASSERT_NE(canvas, nullptr);
  auto* pages = canvas->GetComponent<Menu_Manager>();
  ASSERT_NE(pages, nullptr);
  ASSERT_EQ(pages->List_GroupCanvas.size(), 16u);
  for (std::size_t number = 0; number < pages->List_GroupCanvas.size(); ++number) {
    ASSERT_TRUE(pages->List_GroupCanvas[number]) << number;
    GameObject& page = pages->List_GroupCanvas[number]->gameObject();
    EXPECT_EQ(page.transform().parent(), canvas);
    EXPECT_EQ(page.activeSelf(), number == 7) << page.name() << ": only the set-up page shows";
  }
  const std::map<int, std::string> named = {{0, "Page_00_Pause"},
                                            {5, "Page_05_InRace"},
                                            {6, "Page_06_ArcadeResult"},
                                            {7, "Page_07_SetUp"},
                                            {9, "Page_09_TimeTrialName"},
                                            {10, "Page_10_Finish"},
                                            {12, "Page_12_ChampionshipResult"},
                                            {15, "Page_15_OnlinePause"}};
  for (const auto& [number, name] : named)
    EXPECT_EQ(pages->List_GroupCanvas[number]->gameObject().name(), name);
  for (const char* button :
       {"Page_00_Pause/btn_Sound", "Page_06_ArcadeResult/btn_Restart",
        "Page_09_TimeTrialName/btn_ValidateLetter", "Page_12_ChampionshipResult/btn_NextPage",
        "Page_15_OnlinePause/btn_ResumeOnline"}) {
    GameObject* found = canvas->transform().Find(button);
    ASSERT_NE(found, nullptr) << button;
    EXPECT_NE(found->GetComponent<platform::Button>(), nullptr) << button;
  }
  EXPECT_NE(canvas->transform().Find("Page_09_TimeTrialName/LeaderboardSystem"), nullptr);
  GameObject* alert = canvas->transform().Find("AlertPopup");
  ASSERT_NE(alert, nullptr);
  EXPECT_FALSE(alert->activeSelf());
  EXPECT_NE(alert->GetComponentInChildren<platform::Text>(true), nullptr);

  GameObject* inRace = canvas->transform().Find("Page_05_InRace");
  // The displays sit on panels of their own, at any depth below the page.
  std::map<std::string, const GameObject*> below;
  std::function<void(const GameObject&)> collect = [&](const GameObject& object) {
    below[object.name()] = &object;
    for (const GameObject* child : object.transform().children()) collect(*child);
  };
  collect(*inRace);
  for (const char* text : {"Txt_P1_Position", "Txt_P1_PositionLabel", "Txt_P1_Lap",
                           "Txt_P2_Position", "Txt_P2_PositionLabel", "Txt_P2_Lap", "Txt_Timer",
                           "Txt_Countdown", "Txt_P1_Speed", "Txt_P2_Speed"}) {
    ASSERT_TRUE(below.contains(text)) << text;
    EXPECT_NE(below[text]->GetComponent<platform::Text>(), nullptr) << text;
  }
  auto* speed = inRace->GetComponentInChildren<KMH>(true);
  ASSERT_NE(speed, nullptr);
  EXPECT_TRUE(speed->gManager && speed->txtP1 && speed->txtP2);

  GameObject* touch = scene_->Find("Canvas_MobileButtons");
  ASSERT_NE(touch, nullptr);
  auto* group = touch->GetComponent<InitMobileInputs>();
  ASSERT_NE(group, nullptr);
  std::set<std::string> actions;
  for (GameObject* child : touch->transform().children()) {
    auto* button = child->GetComponent<MobileButtons>();
    ASSERT_NE(button, nullptr) << child->name();
    EXPECT_NE(child->GetComponent<platform::Button>(), nullptr) << child->name();
    EXPECT_NE(child->GetComponent<platform::Image>(), nullptr) << child->name();
    EXPECT_EQ(button->grpInputs.get(), group) << child->name();
    const std::vector<std::pair<const char*, bool>> flags = {{"Left", button->btn_Left},
                                                             {"Right", button->btn_Right},
                                                             {"Accelerate", button->btn_Accelerate},
                                                             {"Break", button->btn_Break},
                                                             {"Respawn", button->btn_Respawn}};
    int set = 0;
    for (const auto& [action, on] : flags)
      if (on) {
        ++set;
        actions.insert(action);
      }
    EXPECT_EQ(set, 1) << child->name() << " should drive one action";
  }
  EXPECT_EQ(actions.size(), 5u);

  for (const char* line : {"Canvas_SplitScreen/LineSplitScreen_Part_01",
                           "Canvas_SplitScreen/LineSplitScreen_Part_02"}) {
    ASSERT_NE(At(line), nullptr) << line;
    // The race controller shows the line for a split side by side; until then it is hidden.
    EXPECT_FALSE(At(line)->activeSelf()) << line;
    EXPECT_NE(At(line)->GetComponent<platform::Image>(), nullptr) << line;
  }
}

TEST_P(TrackScene, RouteIsAClosedLoopOfTheTracksLengthStartingBehindTheGrid) {
  const std::vector<Vec3> points = Waypoints();
  const Route route(points);
  EXPECT_GE(route.length(), GetParam().minLength);
  EXPECT_LE(route.length(), GetParam().maxLength);
  // About a waypoint a unit, the closing step included.
  for (std::size_t i = 0; i < points.size(); ++i) {
    const float step = glm::length(route.Next(i) - points[i]);
    EXPECT_GT(step, 0.8f) << "waypoint " << i;
    EXPECT_LT(step, 1.2f) << "waypoint " << i;
  }
  // The route starts 1.0 behind the back of a four-car grid (slot 1); the time trial starts
  // from pole (slot 4), three rows further on.
  const Vec3 along = glm::normalize(points[1] - points[0]);
  for (const auto& [slot, ahead] :
       {std::pair{"Start_Position_01", 1.0f}, {"Start_Position_04", 2.8f}}) {
    GameObject* start = scene_->Find(slot);
    ASSERT_NE(start, nullptr) << slot;
    EXPECT_NEAR(glm::dot(start->transform().position() - points[0], along), ahead, 0.01f) << slot;
  }
  // The line's trigger volume begins at route distance 3.8 and runs 1.5 along the road.
  GameObject* line = scene_->Find("StartLine_lapCounter");
  auto* box = line->GetComponent<platform::BoxCollider>();
  const Vec3 centre = line->transform().TransformPoint(box->center);
  EXPECT_NEAR(glm::dot(centre - points[0], along), 3.8f + 0.75f, 0.01f);
  EXPECT_NEAR(box->size.z, 1.5f, 1e-4f);
  EXPECT_NEAR(box->size.y, 2.0f, 1e-4f);
  EXPECT_GT(box->size.x, GetParam().width + 1.0f) << "wall to wall";

  // Corners no tighter than the cars can take: the circle through every other waypoint.
  const float minRadius = GetParam().width < 2.6f ? 2.5f : 2.0f;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Vec3 a = points[(i + points.size() - 2) % points.size()];
    const Vec3 b = points[i];
    const Vec3 c = points[(i + 2) % points.size()];
    const float area = glm::length(glm::cross(b - a, c - a)) / 2;
    if (area < 1e-4f) continue;  // straight
    const float radius = glm::length(b - a) * glm::length(c - b) * glm::length(a - c) / (4 * area);
    EXPECT_GE(radius, minRadius - 0.05f) << "near waypoint " << i;
  }
}

TEST_P(TrackScene, GridStandsOnTheRoadFacingAlongTheRoute) {
  const Route route(Waypoints());
  const float side = 0.3f * GetParam().width;
  // The start line stands 3.8 along the route; pole is 1.0 behind it, each row 0.6 behind the
  // one before.
  constexpr float kLine = 3.8f;
  std::vector<float> rowDistance(kGridSlots, 0.0f);
  for (int k = 1; k <= kGridSlots; ++k) {
    const std::string name = "Start_Position_0" + std::to_string(k);
    GameObject* slot = scene_->Find(name);
    ASSERT_NE(slot, nullptr) << name;
    const Vec3 p = slot->transform().position();
    platform::RaycastHit hit;
    ASSERT_TRUE(HitBelow(p, hit, platform::kAllLayers)) << name;
    EXPECT_EQ(SurfaceOf(hit.collider->gameObject()), "Road") << name;
    EXPECT_NEAR(hit.point.y, p.y, 0.02f) << name << " stands at road height";
    // Even rows stand left of the centre line, odd ones right, square to the slot's heading;
    // the heading is the route's there.
    const int row = GridRow(k);
    const Vec3 centre = p - slot->transform().right() * (row % 2 == 0 ? -side : side);
    const RoutePlace place = route.Nearest(centre);
    EXPECT_LT(glm::length(Vec3(centre.x - place.point.x, 0.0f, centre.z - place.point.z)), 0.06f)
        << name << ": even rows left, odd rows right";
    EXPECT_LT(AngleBetween(slot->transform().eulerAngles().y, Yaw(place.direction)),
              kHeadingTolerance)
        << name;
    rowDistance[row] = place.distance;
  }
  for (int row = 0; row < kGridSlots; ++row) {
    const float ahead = row == 0 ? kLine : rowDistance[row - 1];
    float gap = ahead - rowDistance[row];
    if (gap < 0) gap += route.length();
    EXPECT_NEAR(gap, row == 0 ? 1.0f : 0.6f, 0.03f) << "row " << row;
  }
}

TEST_P(TrackScene, CheckpointsAreNumberedAlongTheRouteOnTheRoad) {
  const Route route(Waypoints());
  std::vector<GameObject*> found;
  scene_->FindAllWithTag("Checkpoint", found);
  ASSERT_GE(found.size(), 8u);
  std::map<int, GameObject*> byNumber;
  for (GameObject* checkpoint : found) {
    const int number = std::atoi(checkpoint->name().c_str());
    EXPECT_GT(number, 0) << checkpoint->name();
    EXPECT_TRUE(byNumber.emplace(number, checkpoint).second) << "two checkpoints " << number;
  }
  ASSERT_EQ(byNumber.rbegin()->first, static_cast<int>(found.size())) << "numbered 1 to N";
  float travelled = 0.0f;
  float previous = route.Nearest(byNumber.begin()->second->transform().position()).distance;
  for (const auto& [number, checkpoint] : byNumber) {
    const Vec3 p = checkpoint->transform().position();
    const RoutePlace place = route.Nearest(p);
    EXPECT_LT(glm::length(p - place.point), 0.05f) << number << " lies on the route";
    EXPECT_LT(AngleBetween(checkpoint->transform().eulerAngles().y, Yaw(place.direction)),
              kHeadingTolerance)
        << number;
    platform::RaycastHit hit;
    ASSERT_TRUE(HitBelow(p, hit, kRoadLayer)) << number;
    EXPECT_NEAR(hit.point.y, p.y, 0.02f) << number;
    float gap = place.distance - previous;
    if (gap < 0) gap += route.length();
    EXPECT_LT(gap, 8.0f) << "between checkpoints " << number - 1 << " and " << number;
    travelled += gap;
    previous = place.distance;
  }
  // In route order: the gaps add up to less than one lap.
  EXPECT_LT(travelled, route.length());
}

TEST_P(TrackScene, TriggerZonesSendTheComputerCarsOnDifferentLinesWithinTheRoad) {
  std::vector<GameObject*> zones;
  scene_->FindAllWithTag("TriggerAI", zones);
  ASSERT_GE(zones.size(), 3u);
  const float limit = 0.3f * GetParam().width + 1e-3f;
  for (GameObject* zone : zones) {
    auto* trigger = zone->GetComponent<TriggersAI>();
    ASSERT_NE(trigger, nullptr) << zone->name();
    ASSERT_EQ(trigger->l_allowRandomValue.size(), static_cast<std::size_t>(kGridSlots));
    ASSERT_EQ(trigger->l_targetsValues.size(), static_cast<std::size_t>(kGridSlots));
    ASSERT_EQ(trigger->successRate_BestTargetPos.size(), static_cast<std::size_t>(kGridSlots));
    std::set<float> lines;
    const bool lanes = zone->name() == "Start_Lanes";
    for (int j = 0; j < kGridSlots; ++j) {
      EXPECT_LE(std::abs(trigger->l_targetsValues[j]), limit) << zone->name() << " car " << j;
      EXPECT_GE(trigger->successRate_BestTargetPos[j], 60) << zone->name();
      EXPECT_LE(trigger->successRate_BestTargetPos[j], 100) << zone->name();
      if (j > 0) lines.insert(trigger->l_targetsValues[j]);
      if (lanes) {
        // From the start each car keeps to the side of its grid slot, halfway to the middle.
        const float lane = (GridRow(j + 1) % 2 == 0 ? -0.15f : 0.15f) * GetParam().width;
        EXPECT_NEAR(trigger->l_targetsValues[j], lane, 1e-3f) << "car " << j;
        EXPECT_EQ(trigger->successRate_BestTargetPos[j], 100) << "car " << j;
      }
    }
    if (!lanes && trigger->l_targetsValues[1] != 0.0f) {
      EXPECT_GE(lines.size(), 3u) << zone->name() << ": the computer cars take different lines";
    }
    auto* box = zone->GetComponent<platform::BoxCollider>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isTrigger);
    platform::RaycastHit hit;
    EXPECT_TRUE(HitBelow(zone->transform().position(), hit, kRoadLayer)) << zone->name();
  }
}

TEST_P(TrackScene, RoadFacesUpAndNothingBlocksItsWidth) {
  // Road strips wound so their normals face up: the physics smooths the edges between their
  // triangles only then, so cars are not thrown up at triangle edges.
  // Each surface is a group of mesh pieces along the road.
  auto piecesOf = [this](const char* name) {
    std::vector<GameObject*> pieces;
    GameObject* group = At(std::string("Track/") + name);
    EXPECT_NE(group, nullptr) << name;
    if (group != nullptr)
      for (GameObject* piece : group->transform().children()) pieces.push_back(piece);
    EXPECT_GE(pieces.size(), 2u) << name;
    return pieces;
  };
  float lowest = 1e9f;
  for (const char* name : {"Road", "Kerb_Left", "Kerb_Right", "Verge_Left", "Verge_Right"}) {
    for (GameObject* strip : piecesOf(name)) {
      EXPECT_EQ(strip->layer(), 0) << strip->name();
      auto* mesh = strip->GetComponent<platform::MeshCollider>();
      ASSERT_NE(mesh, nullptr) << strip->name();
      ASSERT_EQ(mesh->triangles.size() % 3, 0u);
      for (std::size_t t = 0; t < mesh->triangles.size(); t += 3) {
        const Vec3 a = mesh->vertices[mesh->triangles[t]];
        const Vec3 b = mesh->vertices[mesh->triangles[t + 1]];
        const Vec3 c = mesh->vertices[mesh->triangles[t + 2]];
        const Vec3 normal = glm::normalize(glm::cross(b - a, c - a));
        ASSERT_GT(normal.y, 0.8f) << strip->name() << " triangle " << t / 3;
      }
      for (const Vec3& v : mesh->vertices) lowest = std::min(lowest, v.y);
    }
  }
  // Walls: closed solid strips on the wall layer. The pieces meet end to end, so over the whole
  // wall every edge (by its end points) is shared by exactly two faces.
  for (const char* name : {"Wall_Left", "Wall_Right"}) {
    using Point = std::tuple<float, float, float>;
    std::map<std::pair<Point, Point>, int> edges;
    for (GameObject* wall : piecesOf(name)) {
      EXPECT_EQ(wall->tag(), "Wall");
      EXPECT_EQ(wall->layer(), 16);
      auto* mesh = wall->GetComponent<platform::MeshCollider>();
      ASSERT_NE(mesh, nullptr);
      auto point = [mesh](int index) {
        const Vec3& v = mesh->vertices[index];
        return Point{v.x, v.y, v.z};
      };
      for (std::size_t t = 0; t < mesh->triangles.size(); t += 3)
        for (int e = 0; e < 3; ++e) {
          const Point a = point(mesh->triangles[t + e]);
          const Point b = point(mesh->triangles[t + (e + 1) % 3]);
          // A face across a piece's open end lies in no piece: the end edges meet the next
          // piece's start edges, which the count below pairs up.
          ++edges[{std::min(a, b), std::max(a, b)}];
        }
    }
    int open = 0;
    for (const auto& [edge, uses] : edges)
      if (uses != 2) ++open;
    EXPECT_EQ(open, 0) << name << " has open edges";
  }
  // Across the whole road, along the whole route, the first thing below 1.2 units of headroom
  // is the road itself: no wall cuts into it, and a bridge passes higher.
  const std::vector<Vec3> points = Waypoints();
  const Route route(points);
  const float half = GetParam().width / 2 - 0.05f;
  for (const Vec3& point : points) {
    const Vec3 right = RightOf(route.Nearest(point).direction);
    for (float across : {-half, -half / 2, 0.0f, half / 2, half}) {
      platform::RaycastHit hit;
      ASSERT_TRUE(HitBelow(point + right * across, hit, platform::kAllLayers))
          << "nothing below " << point.x << ", " << point.z;
      ASSERT_EQ(SurfaceOf(hit.collider->gameObject()), "Road")
          << "near " << point.x << ", " << point.z << " across " << across;
    }
  }

  // Below everything, a volume that sends a car that left the track back to a checkpoint.
  GameObject* world = scene_->Find("RespawnZone_World");
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(world->tag(), "RespawnZone");
  auto* box = world->GetComponent<platform::BoxCollider>();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isTrigger);
  const Vec3 centre = world->transform().TransformPoint(box->center);
  EXPECT_NEAR(centre.y + box->size.y / 2, lowest - 3.0f, 0.01f);
  for (const Vec3& point : points) {
    EXPECT_LT(std::abs(point.x - centre.x), box->size.x / 2 - 5.0f);
    EXPECT_LT(std::abs(point.z - centre.z), box->size.z / 2 - 5.0f);
  }
}

TEST_P(TrackScene, WallsHoldACarDrivenStraightAtThem) {
  GameObject* line = scene_->Find("StartLine_lapCounter");
  const Vec3 centre = line->transform().position();
  const Vec3 right = line->transform().right();
  for (float side : {-1.0f, 1.0f}) {
    // A car-sized, car-heavy body flying level across the road at 5 units/s.
    GameObject* body = scene_->CreateObject(side < 0 ? "Probe_Left" : "Probe_Right");
    body->transform().SetPosition(centre + Vec3(0.0f, 0.2f, 0.0f) - right * (side * 0.5f));
    body->transform().SetRotation(platform::LookRotation(right * side));
    body->AddComponent<platform::BoxCollider>()->size = {0.46f, 0.14f, 0.9f};
    auto* rb = body->AddComponent<platform::Rigidbody>();
    rb->mass = 8.0f;
    rb->useGravity = false;
    rb->SetVelocity(right * (side * 5.0f));
    float farthest = 0.0f;
    for (int step = 0; step < 75; ++step) {
      engine_.RunFrame(platform::Time::kFixedStep);
      farthest = std::max(farthest, glm::dot(body->transform().position() - centre, right) * side);
    }
    // The wall's inner face stands at the verge's outer edge.
    const float face = static_cast<float>(line->GetComponent<platform::BoxCollider>()->size.x) / 2;
    EXPECT_LT(farthest, face) << (side < 0 ? "left" : "right") << " wall let the car through";
    EXPECT_GT(farthest, face - 0.6f) << "the car should reach the wall";
  }
}

// A player's car of one kind on a track's straight before the line, driven through its button
// flags; the race controller is off, so no race is built around it. The car goes with the run.
class WallRun {
 public:
  WallRun(platform::Engine& engine, platform::Scene& scene, const char* carName, float lateral,
          float yaw)
      : engine_(engine) {
    if (GameObject* race = scene.Find("Game_Manager")) race->SetActive(false);
    line_ = &scene.Find("StartLine_lapCounter")->transform();
    auto original = engine.scenes().Template(std::string("cars/") + carName);
    EXPECT_TRUE(original.ok());
    start = line_->position() - line_->forward() * 4.0f + line_->right() * lateral +
            Vec3(0.0f, 0.16f, 0.0f);
    object_ = engine.Instantiate(**original, start,
                                 line_->rotation() * platform::QuatFromEuler({0.0f, yaw, 0.0f}));
    car = object_->GetComponent<CarController>();
    car->playerNumber = 1;
    car->b_InitInputWhenGameStart = false;
  }
  ~WallRun() {
    engine_.Destroy(object_);
    engine_.RunFrame(platform::Time::kFixedStep);
  }
  void Run(float seconds) {
    for (int step = 0; step < static_cast<int>(seconds / platform::Time::kFixedStep); ++step)
      engine_.RunFrame(platform::Time::kFixedStep);
  }
  // Units along the road from where the car started.
  float Along() const { return glm::dot(car->transform().position() - start, line_->forward()); }
  float Speed() const { return glm::length(car->rb->velocity()); }

  CarController* car = nullptr;
  Vec3 start{0.0f};

 private:
  platform::Engine& engine_;
  GameObject* object_ = nullptr;
  const platform::Transform* line_ = nullptr;
};

constexpr const char* kCarNames[] = {"Car_01", "Car_02", "Car_03"};

TEST_P(TrackScene, AWallMetAtAnAngleLetsTheCarSlideAlongIt) {
  for (const char* name : kCarNames) {
    SCOPED_TRACE(name);
    // Right of the middle, turned 40 degrees toward the right wall, at full speed; the verge
    // along the wall slows it as any verge does.
    WallRun run(engine_, *scene_, name, 1.0f, 40.0f);
    run.Run(0.1f);
    run.car->rb->SetVelocity(run.car->transform().forward() * 3.0f);
    run.car->b_btn_Acce = true;
    // It meets the wall in the first second and slides on along it in the next.
    run.Run(1.0f);
    const float met = run.Along();
    run.Run(1.0f);
    EXPECT_GT(run.Speed(), 0.8f) << "the wall stopped the car";
    EXPECT_GT(run.Along() - met, 0.4f) << "the car did not slide along the wall";
  }
}

TEST_P(TrackScene, ACarPressedNoseInAgainstAWallTurnsAwayWithTheThrottle) {
  for (const char* name : kCarNames) {
    SCOPED_TRACE(name);
    // Square to the right wall, pushed against it.
    WallRun run(engine_, *scene_, name, 1.0f, 90.0f);
    run.car->b_btn_Acce = true;
    run.Run(3.0f);
    ASSERT_LT(run.Speed(), 0.3f) << "not pressed against the wall";
    const float facing = run.car->transform().eulerAngles().y;
    const Vec3 pressed = run.car->transform().position();
    // Steering away with the throttle held, as a player would, until the nose points along
    // the road; then straight on.
    run.car->b_btn_Left = true;
    float turning = 0.0f;
    while (turning < 3.0f && AngleBetween(run.car->transform().eulerAngles().y, facing) < 60.0f) {
      run.Run(platform::Time::kFixedStep);
      turning += platform::Time::kFixedStep;
    }
    EXPECT_LT(turning, 3.0f) << "it did not turn away";
    run.car->b_btn_Left = false;
    run.Run(2.0f);
    EXPECT_GT(glm::length(run.car->transform().position() - pressed), 1.0f) << "still there";
  }
}

TEST_P(TrackScene, ACarRespawnedAtEveryCheckpointLandsOnTheRoadAndDrivesOn) {
  // A Time Trial car with the computer at the wheel, sent back at each checkpoint in turn.
  platform::SettingsStore& settings = engine_.settings();
  settings.SetString("Which_GameMode", "TimeTrial");
  settings.SetInt("HowManyPlayers", 1);
  auto* race = scene_->Find("Game_Manager")->GetComponent<Game_Manager>();
  auto* lap = scene_->Find("StartLine_lapCounter")->GetComponent<LapCounter>();
  for (int frame = 0; frame < 600 && !lap->startTimer; ++frame)
    engine_.RunFrame(platform::Time::kFixedStep);
  ASSERT_TRUE(lap->startTimer) << "the race never started";
  lap->lapNumber = 99;
  ASSERT_FALSE(race->list_Cars.empty());
  CarController& car = *race->list_Cars.front();
  auto* driver = car.gameObject().GetComponent<CarAI>();
  driver->enabled = true;
  car.carAI = driver;
  car.b_AutoAcceleration = true;
  CarPathFollow& follower = *car.carPathFollow;
  const auto run = [&](float seconds) {
    for (int step = 0; step < static_cast<int>(seconds / platform::Time::kFixedStep); ++step)
      engine_.RunFrame(platform::Time::kFixedStep);
  };

  const Route route(Waypoints());
  std::vector<GameObject*> checkpoints;
  scene_->FindAllWithTag("Checkpoint", checkpoints);
  std::sort(checkpoints.begin(), checkpoints.end(), [](GameObject* a, GameObject* b) {
    return std::atoi(a->name().c_str()) < std::atoi(b->name().c_str());
  });
  for (GameObject* checkpoint : checkpoints) {
    SCOPED_TRACE("checkpoint " + checkpoint->name());
    const Vec3 spot = checkpoint->transform().position();
    const float along = route.Nearest(spot).distance;
    follower.progressDistance = std::fmod(along - 1.45f + route.length(), route.length());
    follower.target->transform().SetPosition(spot);
    const int before = car.respawnCount();
    car.RespawnTheCar();
    for (int step = 0; step < 300 && car.b_CarIsRespawning; ++step)
      engine_.RunFrame(platform::Time::kFixedStep);
    ASSERT_FALSE(car.b_CarIsRespawning) << "never came back";
    EXPECT_LT(glm::length(Vec3(car.transform().position() - spot) * Vec3(1, 0, 1)), 0.1f);

    run(3.0f);
    EXPECT_EQ(car.respawnCount(), before + 1) << "sent back again";
    EXPECT_LT(platform::Angle(car.transform().up(), platform::kUp), 25.0f) << "not on its wheels";
    float driven = route.Nearest(car.transform().position()).distance - along;
    if (driven < -route.length() / 2) driven += route.length();
    EXPECT_GT(driven, 2.0f) << "did not drive on";
  }
}

TEST_P(TrackScene, RunsHeadlessInTheGame) {
  tools_testing::ScratchFolder folder;
  const auto run =
      tools_testing::RunProgram(PITLANE_BINARY, std::string("--headless --scene ") +
                                                    GetParam().name + " --frames 10 --settings " +
                                                    tools_testing::Quoted(folder / "settings.db"));
  EXPECT_EQ(run.status, 0) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Tracks, TrackScene, ::testing::ValuesIn(kTracks),
                         [](const ::testing::TestParamInfo<TrackSpec>& info) {
                           return std::string(info.param.name);
                         });

TEST(TrackScenes, EveryTrackIsInTheBuildListAfterTheTuningZone) {
  std::ifstream in(fs::path(PITLANE_SOURCE_DIR) / "content/build.json");
  const nlohmann::json build = nlohmann::json::parse(in);
  const std::vector<std::string> scenes = build["scenes"].get<std::vector<std::string>>();
  const auto position = [&](const std::string& name) {
    return std::find(scenes.begin(), scenes.end(), name) - scenes.begin();
  };
  ASSERT_FALSE(scenes.empty());
  EXPECT_EQ(scenes.front(), "Boot");
  const auto tuning = position("TuningZone");
  ASSERT_LT(tuning, static_cast<long>(scenes.size()));
  auto previous = tuning;
  for (const TrackSpec& track : kTracks) {
    const auto at = position(track.name);
    ASSERT_LT(at, static_cast<long>(scenes.size())) << track.name << " is not in the build list";
    EXPECT_GT(at, previous) << track.name << " is out of order";
    previous = at;
  }
}

}  // namespace
}  // namespace pitlane
