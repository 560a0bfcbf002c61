#include "race/player_hud.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/engine.h"
#include "platform/physics.h"
#include "race/game_manager.h"
#include "race/ghost_car.h"
#include "race/lap_counter.h"
#include "vehicle/cam_follow.h"
#include "vehicle/car_controller.h"

namespace pitlane {

namespace {

using platform::Vec2;
using platform::Vec3;

// Canvas units between a panel and the edge of the player's view.
constexpr float kMargin = 20.0f;
// Below the position panel, where the lap panel sits when the view's top holds both.
constexpr float kUnderThePositionPanel = -200.0f;
// Slower than this (world units a second) a car's heading is its nose, not its travel.
constexpr float kMovingSpeed = 0.4f;
// Cosine of the angle beyond which a car heads against the route (about 120 degrees).
constexpr float kAgainst = -0.5f;
// Farther than this from the route, the heading watch looks for the car again.
constexpr float kLostFromTheRoute = 4.0f;
// Seconds between updates of the ghost gap, so it can be read.
constexpr float kGhostRefresh = 0.2f;

void Show(platform::Text* text, const std::string& value) {
  if (text != nullptr && text->text != value) text->text = value;
}

void SetActive(platform::GameObject* object, bool on) {
  if (object != nullptr && object->activeSelf() != on) object->SetActive(on);
}

void Place(platform::RectTransform& rect, Vec2 anchor, Vec2 position) {
  rect.anchorMin = rect.anchorMax = rect.pivot = anchor;
  rect.anchoredPosition = position;
}

// "+01:234" or "-00:512": a difference in the race clock's format with its sign; no
// difference counts as not faster.
std::string Signed(float seconds) {
  return (seconds < 0.0f ? "-" : "+") + LapCounter::FormatRaceTime(std::fabs(seconds));
}

Vec2 Flat(const Vec3& v) {
  return {v.x, v.z};
}

Vec2 Unit(Vec2 v) {
  const float length = glm::length(v);
  return length > 1e-6f ? v / length : Vec2(0.0f);
}

}  // namespace

void PlayerHud::Fields(platform::FieldVisitor& v) {
  v("player", player);
  v("gameManager", gameManager);
  v("lapCounter", lapCounter);
  v("route", route);
  v("ghostCar", ghostCar);
  v("txt_LapTime", txt_LapTime);
  v("txt_LastLap", txt_LastLap);
  v("txt_BestLap", txt_BestLap);
  v("txt_Split", txt_Split);
  v("txt_FinalLap", txt_FinalLap);
  v("txt_GhostGap", txt_GhostGap);
  v("obj_WrongWay", obj_WrongWay);
  v("obj_GhostGap", obj_GhostGap);
  v("lapPanel", lapPanel);
  v("minimap", minimap);
  v("splitSeconds", splitSeconds);
  v("finalLapSeconds", finalLapSeconds);
  v("wrongWaySeconds", wrongWaySeconds);
  v("fasterColor", fasterColor);
  v("slowerColor", slowerColor);
}

void PlayerHud::Start() {
  if (!gameManager) gameManager = engine().FindComponent<Game_Manager>("Game_Manager");
  if (!lapCounter) lapCounter = engine().FindComponent<LapCounter>("StartLine_lapCounter");
  if (!route) route = engine().FindComponent<TrackRoute>("Track_Path");
  if (!ghostCar) ghostCar = engine().FindComponent<GhostCar>("TimeTrialGhost");
  SetActive(obj_WrongWay.get(), false);
  SetActive(obj_GhostGap.get(), false);
  Show(txt_Split.get(), "");
  Show(txt_FinalLap.get(), "");
}

bool PlayerHud::wrongWayShown() const {
  return obj_WrongWay && obj_WrongWay->activeSelf();
}

void PlayerHud::SetUp() {
  setUp_ = true;
  const int slot = player - 1;
  const auto& cars = gameManager->list_Cars;
  const bool split = gameManager->cam_P2 && gameManager->cam_P2->gameObject().activeSelf() &&
                     cars.size() > 1 && cars[1];
  present_ = slot >= 0 && static_cast<std::size_t>(slot) < cars.size() && cars[slot] &&
             (slot == 0 || split);
  if (!present_) {
    gameObject().SetActive(false);
    return;
  }
  const bool sideBySide = gameManager->splitScreenVertical;
  if (auto* view = GetComponent<platform::RectTransform>()) {
    view->pivot = {0.5f, 0.5f};
    view->sizeDelta = view->anchoredPosition = {0.0f, 0.0f};
    view->anchorMin = {0.0f, 0.0f};
    view->anchorMax = {1.0f, 1.0f};
    if (split && sideBySide) {
      view->anchorMin.x = slot == 0 ? 0.0f : 0.5f;
      view->anchorMax.x = slot == 0 ? 0.5f : 1.0f;
    } else if (split) {
      view->anchorMin.y = slot == 0 ? 0.5f : 0.0f;
      view->anchorMax.y = slot == 0 ? 1.0f : 0.5f;
    }
  }
  // Player 2's position panel moves to the bottom of a split one above the other, which
  // leaves the top of that view to the lap panel.
  if (lapPanel)
    lapPanel->anchoredPosition.y =
        split && !sideBySide && slot == 1 ? -kMargin : kUnderThePositionPanel;
  if (minimap) {
    // Alone, the top-right corner (the touch buttons take the bottom); split, the outer bottom
    // corner beside the screen's edge, or the one the position panel leaves free.
    Vec2 corner{1.0f, 1.0f};
    if (split && sideBySide) corner = {slot == 0 ? 0.0f : 1.0f, 0.0f};
    if (split && !sideBySide) corner = {slot == 0 ? 1.0f : 0.0f, 0.0f};
    Place(*minimap, corner,
          {corner.x == 0.0f ? kMargin : -kMargin, corner.y == 0.0f ? kMargin : -kMargin});
  }
}

void PlayerHud::Update() {
  if (!gameManager || !lapCounter) return;
  if (!setUp_) {
    if (!gameManager->b_initDone || !lapCounter->initDone()) return;
    SetUp();
    if (!present_) return;
  }
  const int slot = player - 1;
  const float dt = lapCounter->b_Pause ? 0.0f : time().deltaTime();
  ShowLapPanel(slot);
  WatchTheLine(slot, dt);
  WatchTheHeading(slot, dt);
  ShowGhostGap(slot, dt);
}

void PlayerHud::ShowLapPanel(int slot) {
  const LapCounter& laps = *lapCounter;
  auto timeOrDashes = [](float seconds) {
    return seconds > 0.0f ? LapCounter::FormatRaceTime(seconds) : std::string("--:---");
  };
  Show(txt_LapTime.get(), LapCounter::FormatRaceTime(laps.CurrentLapTime(slot)));
  Show(txt_LastLap.get(), timeOrDashes(laps.LastLap(slot)));
  Show(txt_BestLap.get(), timeOrDashes(laps.BestLap(slot)));
}

void PlayerHud::WatchTheLine(int slot, float dt) {
  const LapCounter& laps = *lapCounter;
  const int marks = static_cast<int>(laps.lapMarks(slot).size());
  const auto k = static_cast<std::size_t>(slot);
  const bool finished = k < laps.raceFinished.size() && laps.raceFinished[k];
  if (marks > marksSeen_) {
    marksSeen_ = marks;
    const int completed = marks - 1;
    if (completed >= 1 && txt_Split) {
      const float lap = laps.LapTime(slot, completed);
      float bestBefore = 0.0f;
      for (int earlier = 1; earlier < completed; ++earlier) {
        const float time = laps.LapTime(slot, earlier);
        if (time > 0.0f && (bestBefore == 0.0f || time < bestBefore)) bestBefore = time;
      }
      if (bestBefore > 0.0f) {
        const float split = lap - bestBefore;
        txt_Split->text = Signed(split);
        txt_Split->color = split < 0.0f ? fasterColor : slowerColor;
      } else {
        txt_Split->text =
            "LAP " + std::to_string(completed) + "  " + LapCounter::FormatRaceTime(lap);
        txt_Split->color = {1.0f, 1.0f, 1.0f, 1.0f};
      }
      splitLeft_ = splitSeconds;
    }
    // The crossing that opens the last lap (the first one, in a race of one lap).
    if (!finished && marks == laps.lapNumber && txt_FinalLap) {
      txt_FinalLap->text = "FINAL LAP";
      finalLapLeft_ = finalLapSeconds;
    }
  }
  splitLeft_ = std::max(0.0f, splitLeft_ - dt);
  finalLapLeft_ = std::max(0.0f, finalLapLeft_ - dt);
  if (splitLeft_ == 0.0f) Show(txt_Split.get(), "");
  if (finalLapLeft_ == 0.0f || finished) Show(txt_FinalLap.get(), "");
}

void PlayerHud::WatchTheHeading(int slot, float dt) {
  const LapCounter& laps = *lapCounter;
  const auto k = static_cast<std::size_t>(slot);
  const CarController* car =
      k < gameManager->list_Cars.size() ? gameManager->list_Cars[k].get() : nullptr;
  const bool finished = k < laps.raceFinished.size() && laps.raceFinished[k];
  if (car == nullptr || !route || finished || car->b_CarIsRespawning || !car->rb ||
      !laps.startTimer) {
    // A respawned car is somewhere else, facing the right way.
    if (car == nullptr || car->b_CarIsRespawning) heading_.Reset();
    againstSeconds_ = 0.0f;
    SetActive(obj_WrongWay.get(), false);
    return;
  }
  if (dt == 0.0f) return;  // paused: the sign stays as it was
  const Vec3 position = car->transform().position();
  heading_.Follow(*route, position);
  const RoutePoint onRoute = route->GetRoutePoint(heading_.along());
  if (glm::distance(onRoute.position, position) > kLostFromTheRoute) heading_.Reset();
  const Vec2 along = Unit(Flat(onRoute.direction));
  const Vec2 travel = Flat(car->rb->velocity());
  const Vec2 heading =
      glm::length(travel) > kMovingSpeed ? Unit(travel) : Unit(Flat(car->transform().forward()));
  const bool against = glm::dot(heading, along) < kAgainst;
  againstSeconds_ = against ? againstSeconds_ + dt : 0.0f;
  SetActive(obj_WrongWay.get(), againstSeconds_ >= wrongWaySeconds);
}

void PlayerHud::PrepareGhost() {
  ghostPrepared_ = true;
  const GhostRecord* record = ghostCar->replay();
  if (record == nullptr || !route) return;
  RouteTracker tracker;
  float furthest = -1e9f;
  ghostDistances_.clear();
  ghostDistances_.reserve(record->keys.size());
  for (const GhostPose& pose : record->keys) {
    furthest = std::max(furthest, tracker.Follow(*route, pose.position));
    ghostDistances_.push_back(furthest);
  }
  ghostSecondsPerPose_ = static_cast<float>(record->stepsPerKey) * platform::Time::kFixedStep;
}

void PlayerHud::ShowGhostGap(int slot, float dt) {
  if (!ghostCar || ghostCar->ghost() == nullptr || !route) return;
  if (!ghostPrepared_) PrepareGhost();
  const LapCounter& laps = *lapCounter;
  const auto k = static_cast<std::size_t>(slot);
  const CarController* car =
      k < gameManager->list_Cars.size() ? gameManager->list_Cars[k].get() : nullptr;
  const bool finished = k < laps.raceFinished.size() && laps.raceFinished[k];
  if (car == nullptr || ghostDistances_.size() < 2 || !laps.startTimer || finished ||
      car->b_CarIsRespawning || dt == 0.0f)
    return;
  const float where = ghostGap_.Follow(*route, car->transform().position());
  ghostRefresh_ -= dt;
  if (ghostRefresh_ > 0.0f) return;
  ghostRefresh_ = kGhostRefresh;
  // When the ghost was where the player is now; past its finish there is nothing to compare.
  const auto after = std::lower_bound(ghostDistances_.begin(), ghostDistances_.end(), where);
  if (after == ghostDistances_.end() || after == ghostDistances_.begin()) return;
  const std::size_t i = static_cast<std::size_t>(after - ghostDistances_.begin());
  const float span = ghostDistances_[i] - ghostDistances_[i - 1];
  const float f = span > 0.0f ? (where - ghostDistances_[i - 1]) / span : 0.0f;
  const float ghostSeconds = (static_cast<float>(i - 1) + f) * ghostSecondsPerPose_;
  const float gap = laps.Timer - ghostSeconds;
  SetActive(obj_GhostGap.get(), true);
  if (txt_GhostGap) {
    txt_GhostGap->text = "GHOST " + Signed(gap);
    txt_GhostGap->color = gap < 0.0f ? fasterColor : slowerColor;
  }
}

}  // namespace pitlane
