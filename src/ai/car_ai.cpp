#include "ai/car_ai.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "ai/car_path_follow.h"
#include "ai/track_route.h"
#include "data/difficulty_manager.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "race/game_manager.h"
#include "vehicle/car_controller.h"
#include "vehicle/check_other_car_collision.h"

namespace pitlane {

namespace {

using platform::GameObject;
using platform::RaycastHit;
using platform::StepToward;
using platform::Vec2;
using platform::Vec3;

constexpr const char* kNull = "Null";
constexpr const char* kLeft = "Left";
constexpr const char* kRight = "Right";

// Below this forward speed (units/s) the car counts as stalled.
constexpr float kStallSpeed = 0.2f;
// Relative contact speeds (units/s): above the first a human car's touch makes the driver
// coast, above the second it coasts longer.
constexpr float kContactSpeed = 1.5f;
constexpr float kHardContactSpeed = 5.0f;
// Side rays: length and how far they lean outward.
constexpr float kSideRayLength = 0.45f;
constexpr float kSideRayLean = 0.2f;
// Side-by-side decision: steering offsets (world units).
constexpr float kMoveAsideOffset = 0.15f;

std::string Describe(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}
std::string Describe(int value) {
  return std::to_string(value);
}

}  // namespace

void CarAI::Fields(platform::FieldVisitor& v) {
  v("SeeInspector", SeeInspector);
  v("myLayerMask", myLayerMask);
  v("b_Pause", b_Pause);
  v("Target", Target);
  v("carController", carController);
  v("CarAIEulerRotation", CarAIEulerRotation);
  v("Obstacles", Obstacles);
  v("smoothAvoid", smoothAvoid);
  v("b_DisableRotation", b_DisableRotation);
  v("CarMoveForward", CarMoveForward);
  v("b_endBackward", b_endBackward);
  v("carWaitBeforeBackwardDuration", carWaitBeforeBackwardDuration);
  v("carBackwardDuration", carBackwardDuration);
  v("HowManyTimeCarCantMove", HowManyTimeCarCantMove);
  v("obj_pivotCheckCarCollisionRearRight", obj_pivotCheckCarCollisionRearRight);
  v("obj_pivotCheckCarCollisionFrontRight", obj_pivotCheckCarCollisionFrontRight);
  v("IsTouchingCar_OnHisRight", IsTouchingCar_OnHisRight);
  v("WaitBeforeTakingDecision", WaitBeforeTakingDecision);
  v("SecondCarOnRight", SecondCarOnRight);
  v("allowRandomValues", allowRandomValues);
  v("successRate_BestTargetPos", successRate_BestTargetPos);
  v("TargetPosMin", TargetPosMin);
  v("TargetPosMax", TargetPosMax);
  v("successRate_BestOffsetSpeed", successRate_BestOffsetSpeed);
  v("offsetSpeedMin", offsetSpeedMin);
  v("offsetSpeedMax", offsetSpeedMax);
  v("successRate_BestOffsetRandomEulerAngle", successRate_BestOffsetRandomEulerAngle);
  v("offsetRandomEulerAngleMin", offsetRandomEulerAngleMin);
  v("offsetRandomEulerAngleMax", offsetRandomEulerAngleMax);
  v("offsetRandomEulerAngle", offsetRandomEulerAngle);
  v("angle", angle);
  v("b_contactWithOtherCar", b_contactWithOtherCar);
  v("impact", impact);
  v("difficultyManager", difficultyManager);
  v("ObstacleDistance", ObstacleDistance);
  v("raycastLength", raycastLength);
  v("curveOvaidObstacle", curveOvaidObstacle);
  v("angleObstacle", angleObstacle);
  v("b_Impact", b_Impact);
  v("paceTrim", paceTrim);
  v("sideBySideYield", sideBySideYield);
  v("overtakeLookAhead", overtakeLookAhead);
  v("overtakeRoom", overtakeRoom);
  v("lineShiftRate", lineShiftRate);
  v("overtakeGain", overtakeGain);
  v("followGap", followGap);
  v("catchUpGain", catchUpGain);
  v("catchUpFrom", catchUpFrom);
  v("catchUpSpan", catchUpSpan);
  v("redrawEachLap", redrawEachLap);
}

void CarAI::Methods(platform::MethodVisitor& m) {
  m("Pause", &CarAI::Pause);
  m("StopCo", &CarAI::StopCo);
  m("F_RandomCarValues", &CarAI::F_RandomCarValues);
  m("ResetAfterRespawn", &CarAI::ResetAfterRespawn);
}

// --- Start-up -------------------------------------------------------------------------------

void CarAI::Start() {
  carController = GetComponent<CarController>();
  ownBody_ = GetComponent<platform::Rigidbody>();
  if (carController) {
    const std::string name = "P" + std::to_string(carController->playerNumber) + "_Target_Part2";
    if (GameObject* point = engine().Find(name)) Target = point;
  }
  // The steering point lives in the race scene, so a car template cannot name it: a car whose
  // side-by-side link has none gets this one, and other drivers can move it aside.
  if (auto* link = GetComponent<CheckOtherCarCollision>(); link != nullptr && !link->CarTarget)
    link->CarTarget = Target;
  initRandomValue();
}

void CarAI::initRandomValue() {
  if (GameObject* manager = engine().Find("Game_Manager"))
    if (auto* table = manager->GetComponent<DifficultyManager>()) difficultyManager = table;
  // The players' cars are not opponents: player 1 never, and player 2 of a two-player race
  // neither (its driver only runs when the computer drives it for the player).
  const bool opponent =
      carController && carController->playerNumber != 1 &&
      !(carController->playerNumber == 2 && engine().settings().GetInt("HowManyPlayers") == 2);
  if (difficultyManager && opponent) CopyDifficultyRow();
  F_RandomCarValues();
}

float CarAI::PlayersTopSpeed() const {
  const bool twoPlayers = engine().settings().GetInt("HowManyPlayers") == 2;
  float total = 0.0f;
  int players = 0;
  for (const GameObject* object : engine().FindAllWithTag("Car")) {
    const auto* car = object->GetComponent<CarController>();
    if (car == nullptr) continue;
    if (car->playerNumber == 1 || (twoPlayers && car->playerNumber == 2)) {
      total += car->MaxSpeed;
      ++players;
    }
  }
  return players > 0 ? total / static_cast<float>(players) : 0.0f;
}

void CarAI::CopyDifficultyRow() {
  const std::vector<_difficulties>& rows = difficultyManager->difficulties;
  if (rows.empty()) return;
  const bool report = !difficultyReported_;
  difficultyReported_ = true;
  const std::string who = "CarAI on \"" + gameObject().Path() + "\": ";

  // The race's difficulty: the player's choice, or a championship's own for its track.
  const Game_Manager* race = Game_Manager::instance.get();
  const int stored =
      race != nullptr ? race->RaceDifficulty() : engine().settings().GetInt("DifficultyChoise");
  const int row = std::clamp(stored, 0, static_cast<int>(rows.size()) - 1);
  if (row != stored && report)
    platform::Log::Warning(
        who + "\"DifficultyChoise\" is " + Describe(stored) + " but the difficulty table has " +
        Describe(static_cast<int>(rows.size())) + " rows; using row " + Describe(row));
  const _difficulties& level = rows[static_cast<std::size_t>(row)];

  const int opponent = carController->playerNumber - 2;
  auto pick = [&](const auto& list, const char* listName, auto& value) {
    if (list.empty()) {
      if (report)
        platform::Log::Warning(who + listName + " of difficulty row " + Describe(row) +
                               " is empty; keeping " + Describe(value));
      return;
    }
    const int index = std::clamp(opponent, 0, static_cast<int>(list.size()) - 1);
    value = list[static_cast<std::size_t>(index)];
    if (index != opponent && report)
      platform::Log::Warning(who + listName + " of difficulty row " + Describe(row) +
                             " has no entry " + Describe(opponent) + " (player number " +
                             Describe(carController->playerNumber) + "); using entry " +
                             Describe(index) + ", " + Describe(value));
  };
  pick(level.addGlobalSpeedOffset, "addGlobalSpeedOffset",
       carController->offsetSpeedDifficultyManager);
  pick(level.waypointSuccesRate, "waypointSuccesRate", successRate_BestTargetPos);
  pick(level.waypointMinTarget, "waypointMinTarget", TargetPosMin);
  pick(level.waypointMaxTarget, "waypointMaxTarget", TargetPosMax);
  pick(level.speedSuccesRate, "speedSuccesRate", successRate_BestOffsetSpeed);
  pick(level.speedOffset, "speedOffset", offsetSpeedMin);
  pick(level.rotationSuccesRate, "rotationSuccesRate", successRate_BestOffsetRandomEulerAngle);
  pick(level.rotationOffset, "rotationOffset", offsetRandomEulerAngleMin);
  // Paced on the players' cars: whichever car this slot drew, its limit is the level's share of
  // theirs (trimmed by how this car corners), with its own spread on top.
  if (level.playerPace > 0.0f)
    if (const float players = PlayersTopSpeed(); players > 0.0f)
      carController->offsetSpeedDifficultyManager +=
          level.playerPace * paceTrim * players - carController->MaxSpeed;
}

// A success rate of 100 always keeps the best value (no draw exceeds it); 0 keeps it only on
// a draw of exactly 0.
void CarAI::F_RandomCarValues() {
  if (!allowRandomValues) return;
  platform::Random& random = engine().random();

  if (successRate_BestTargetPos < random.Range(0, 100)) {
    const float offset = random.Range(TargetPosMin, TargetPosMax);
    if (Target) Target->transform().SetLocalPosition({offset, 0.0f, 0.0f});
  } else if (Target) {
    Target->transform().SetLocalPosition(Vec3(0.0f));
  }

  float speedOffset = 0.0f;
  if (successRate_BestOffsetSpeed < random.Range(0, 100))
    speedOffset = random.Range(offsetSpeedMin, offsetSpeedMax);
  if (carController) carController->randomSpeedOffset = speedOffset;

  offsetRandomEulerAngle = 0.0f;
  if (successRate_BestOffsetRandomEulerAngle < random.Range(0, 100))
    offsetRandomEulerAngle = random.Range(offsetRandomEulerAngleMin, offsetRandomEulerAngleMax);
}

// --- Physics step ---------------------------------------------------------------------------

void CarAI::FixedUpdate() {
  // An impact locks the car: the driver lets go of nothing and presses nothing. A paused driver
  // does nothing at all, so that it takes up the race exactly where it left it.
  if (b_Pause || b_Impact || !carController) return;
  CarController& car = *carController;
  if (car.b_CarIsRespawning || car.b_CountdownActivate) {
    car.b_btn_Acce = false;
    car.b_btn_Break = false;
    return;
  }
  CheckObstacles();
  Racecraft();
  TurnLeftAndRight();
  Acceleration();
  CheckCarLocalVelocity();
}

// --- Racecraft --------------------------------------------------------------------------------

namespace {

// A car counts as in the way within this far to either side of this car's line.
constexpr float kInTheWay = 0.55f;
// A car within this far ahead or behind, and this far (from, to) to one side, is alongside.
constexpr float kBesideAlong = 1.3f;
constexpr float kBesideFrom = 0.3f;
constexpr float kBesideTo = 1.2f;
// Following keeps off a car within this far to either side.
constexpr float kFollowWidth = 0.55f;
// How far beside the car it passes the passing car takes its line, centre to centre.
constexpr float kPassBeside = 0.62f;
// A pass ends once the other car is this far behind, or after this long.
constexpr float kPassedBy = 1.6f;
constexpr float kLongestPass = 5.0f;
// A pass whose car is still this far ahead (units) when the road starts to turn is given up:
// side by side into a corner, the car on the outside runs into the wall. On the inside of the
// bend a pass is kept from a little further back.
constexpr float kNotYetBeside = 0.6f;
constexpr float kInsideNotYetBeside = 1.4f;
// Following: within this much more than its gap behind a car in the way, a driver closes on it
// at no more than this rate (units a second per unit of room left).
constexpr float kClosingRoom = 1.5f;
constexpr float kClosingRate = 1.5f;
// A pass begins only where the route turns by less than this angle over this far ahead.
constexpr float kStraightFor = 5.0f;
constexpr float kStraightCosine = 0.9f;  // about 25 degrees

}  // namespace

float CarAI::Across(const Vec3& position) const {
  const GameObject* marker = Target ? Target->transform().parent() : nullptr;
  if (marker == nullptr) return 0.0f;
  const platform::Transform& place = marker->transform();
  return glm::dot(position - place.position(), place.right());
}

void CarAI::MoveSteeringPoint(float offset) {
  if (!Target) return;
  written_ = offset;
  Target->transform().SetLocalPosition({offset, 0.0f, 0.0f});
}

void CarAI::Racecraft() {
  if (!carController) return;
  CarController& car = *carController;
  const Game_Manager* race = Game_Manager::instance.get();
  const CarPathFollow* follower = car.carPathFollow.get();
  const float dt = time().fixedDeltaTime;

  // A fresh draw at each route lap: the car's pace and line change through the race.
  if (follower != nullptr && follower->iLapCounter != drawnLap_) {
    drawnLap_ = follower->iLapCounter;
    if (redrawEachLap && passSide_ == 0 && !pointsMoved_) F_RandomCarValues();
  }

  // One look at the field: the nearest car ahead in the way, and how far the leader has gone.
  const platform::Transform& own = transform();
  const Vec3 at = own.position();
  const Vec3 forward = platform::SafeNormalize(Vec3(own.forward().x, 0.0f, own.forward().z));
  const Vec3 right(forward.z, 0.0f, -forward.x);
  const float speed = car.rb ? glm::dot(car.rb->velocity(), forward) : 0.0f;
  const CarController* ahead = nullptr;
  float aheadAlong = std::max(overtakeLookAhead, followGap + kClosingRoom);
  float aheadSide = 0.0f;
  bool besideLeft = false;
  bool besideRight = false;
  float leader = 0.0f;
  float raced = 0.0f;
  const float length = follower != nullptr && follower->Track ? follower->Track->length() : 0.0f;
  const auto racedBy = [length](const CarPathFollow& path) {
    return static_cast<float>(path.iLapCounter - 1) * length + path.progressDistance;
  };
  if (follower != nullptr) leader = raced = racedBy(*follower);
  if (race != nullptr) {
    for (const auto& entry : race->list_Cars) {
      const CarController* other = entry.get();
      if (other == nullptr || other == &car) continue;
      if (const CarPathFollow* path = other->carPathFollow.get(); path && !other->raceIsFinished)
        leader = std::max(leader, racedBy(*path));
      if (other->isDeactivated() || !other->rb) continue;
      const Vec3 gap = other->transform().position() - at;
      const float along = glm::dot(gap, forward);
      const float side = glm::dot(gap, right);
      // A car alongside takes that side away from a pass.
      if (std::abs(along) < kBesideAlong && std::abs(side) > kBesideFrom &&
          std::abs(side) < kBesideTo)
        (side > 0.0f ? besideRight : besideLeft) = true;
      if (along <= 0.0f || along >= aheadAlong || std::abs(side) > kFollowWidth) continue;
      ahead = other;
      aheadAlong = along;
      aheadSide = side;
    }
  }
  const float aheadSpeed = ahead != nullptr ? glm::dot(ahead->rb->velocity(), forward)
                                            : std::numeric_limits<float>::max();

  // Catch-up: the further behind the leading car, the more speed, up to the gain.
  const float base = car.MaxSpeed + car.offsetSpeedDifficultyManager;
  float offset = 0.0f;
  const float behind = leader - raced - catchUpFrom;
  if (catchUpGain > 0.0f && catchUpSpan > 0.0f && length > 0.0f && behind > 0.0f)
    offset = catchUpGain * std::min(1.0f, behind / catchUpSpan) * base;
  // Pushing past: beside or just behind the car it is passing, the driver finds a little more.
  if (overtakeGain > 0.0f && passSide_ != 0 && passing_) {
    const float along = glm::dot(passing_->transform().position() - at, forward);
    if (along > -kPassedBy && along < overtakeLookAhead) offset += overtakeGain * base;
  }
  // Following: no faster than the car ahead once close behind it, gently closing before that.
  // Never behind a car that has finished: it coasts to a stop past the line to leave the road,
  // and the cars still racing would queue behind it; they pass it instead.
  if (followGap > 0.0f && ahead != nullptr && !ahead->raceIsFinished &&
      aheadAlong < followGap + kClosingRoom) {
    const float allowed =
        std::max(0.0f, aheadSpeed) + kClosingRate * std::max(0.0f, aheadAlong - followGap);
    const float limit = car.Limit() - car.offsetSpeedRacecraft + offset;
    if (allowed < limit) offset -= limit - allowed;
  }
  car.offsetSpeedRacecraft = offset;

  if (!Target) return;
  const float here = Target->transform().localPosition().x;
  if (!lineKnown_) {
    // The line it starts with (its grid lane, a first draw) it takes as it stands.
    line_ = written_ = here;
    lineKnown_ = true;
  } else if (here != written_) {
    // A zone, a draw or a side-by-side decision asked for a new line.
    line_ = here;
  }

  // Passing: only while the road runs on straight, and never while a side-by-side decision
  // has the steering points.
  const bool mayPass = overtakeLookAhead > 0.0f && allowRandomValues && race != nullptr &&
                       !pointsMoved_ && !decisionPending_;
  float wanted = line_;
  if (!mayPass) {
    passSide_ = 0;
  } else {
    if (passSide_ == 0 && ahead != nullptr && aheadAlong < overtakeLookAhead &&
        std::abs(aheadSide) < kInTheWay && aheadSpeed <= speed + 0.05f && StraightAhead()) {
      // Pass on the side with more road, away from the middle the other car keeps to, unless
      // a car is already there.
      const float theirs = Across(ahead->transform().position());
      int side = theirs >= Across(at) ? -1 : 1;
      const auto fits = [&](int s) {
        return std::abs(theirs + static_cast<float>(s) * kPassBeside) <= overtakeRoom &&
               !(s < 0 ? besideLeft : besideRight);
      };
      if (!fits(side)) side = -side;
      if (fits(side)) {
        passSide_ = side;
        passing_ = &ahead->gameObject();
        passTime_ = 0.0f;
      }
    }
    if (passSide_ != 0) {
      passTime_ += dt;
      const GameObject* other = passing_.get();
      const float along =
          other != nullptr ? glm::dot(other->transform().position() - at, forward) : -kPassedBy;
      if (along < -kPassedBy || along > overtakeLookAhead + 1.0f || passTime_ > kLongestPass ||
          (along > (BendSide() == passSide_ ? kInsideNotYetBeside : kNotYetBeside) &&
           !StraightAhead())) {
        passSide_ = 0;
      } else {
        // Beside the car passed, a little further to the side than its middle.
        wanted = std::clamp(
            Across(other->transform().position()) + static_cast<float>(passSide_) * kPassBeside,
            -overtakeRoom, overtakeRoom);
      }
    }
  }
  MoveSteeringPoint(lineShiftRate > 0.0f ? StepToward(written_, wanted, lineShiftRate * dt)
                                         : wanted);
}

bool CarAI::StraightAhead() const {
  const CarPathFollow* follower = carController ? carController->carPathFollow.get() : nullptr;
  if (follower == nullptr || !follower->Track) return false;
  const TrackRoute& route = *follower->Track;
  const Vec3 now = route.GetRoutePoint(follower->progressDistance).direction;
  const Vec3 later = route.GetRoutePoint(follower->progressDistance + kStraightFor).direction;
  return glm::dot(now, later) > kStraightCosine;
}

int CarAI::BendSide() const {
  const CarPathFollow* follower = carController ? carController->carPathFollow.get() : nullptr;
  if (follower == nullptr || !follower->Track) return 0;
  const TrackRoute& route = *follower->Track;
  const Vec3 now = route.GetRoutePoint(follower->progressDistance).direction;
  const Vec3 later = route.GetRoutePoint(follower->progressDistance + kStraightFor).direction;
  return glm::dot(later, Vec3(now.z, 0.0f, -now.x)) > 0.0f ? 1 : -1;
}

bool CarAI::Cast(const Vec3& origin, const Vec3& direction, float length, platform::LayerMask mask,
                 RaycastHit& hit) const {
  return platform::Physics::Raycast(engine(), origin, direction, length, mask, hit, ownBody_.get());
}

void CarAI::CheckObstacles() {
  Obstacles = kNull;
  if (carController && carController->frontCapsuleCollider) {
    const CarController& car = *carController;
    const platform::Transform& nose = car.frontCapsuleCollider->transform();
    const Vec3 noseAt = nose.position();
    const Vec3 forward = nose.forward();
    const Vec3 right = nose.right();
    const float length = raycastLength;
    RaycastHit hit;

    // Later hits override earlier ones: the diagonal rays have the last word.
    const bool ahead = Cast(noseAt, forward, length, myLayerMask, hit);
    if (ahead) {
      angleObstacle = SignedAngle({hit.normal.x, hit.normal.z}, {forward.x, forward.z});
      Obstacles = angleObstacle < 0.0f ? kLeft : kRight;
      ObstacleDistance = hit.distance;
    }
    const GameObject* wheel0 = car.RayCastWheels.size() > 0 ? car.RayCastWheels[0].get() : nullptr;
    const GameObject* wheel1 = car.RayCastWheels.size() > 1 ? car.RayCastWheels[1].get() : nullptr;
    bool straight = ahead;
    if (wheel1 != nullptr && !straight &&
        Cast(wheel1->transform().position(), forward, length * 0.5f, myLayerMask, hit)) {
      Obstacles = kLeft;
      ObstacleDistance = hit.distance;
      straight = true;
    }
    if (wheel0 != nullptr && !straight &&
        Cast(wheel0->transform().position(), forward, length * 0.5f, myLayerMask, hit)) {
      Obstacles = kRight;
      ObstacleDistance = hit.distance;
    }
    if (wheel0 != nullptr && Cast(wheel0->transform().position(), forward + 0.4f * right,
                                  length * 0.7f, myLayerMask, hit)) {
      Obstacles = kRight;
      ObstacleDistance = hit.distance;
    }
    if (wheel1 != nullptr && Cast(wheel1->transform().position(), forward - 0.4f * right,
                                  length * 0.7f, myLayerMask, hit)) {
      Obstacles = kLeft;
      ObstacleDistance = hit.distance;
    }
  }
  CheckCarOnRight();
}

void CarAI::CheckCarOnRight() {
  IsTouchingCar_OnHisRight = false;
  if (!obj_pivotCheckCarCollisionFrontRight || !obj_pivotCheckCarCollisionRearRight) return;
  auto carHit = [this](const platform::Transform& pivot, const Vec3& direction) -> GameObject* {
    RaycastHit hit;
    if (!Cast(pivot.position(), direction, kSideRayLength, platform::kAllLayers, hit))
      return nullptr;
    GameObject* owner = hit.ownerObject();
    return owner != nullptr && owner->CompareTag("Car") ? owner : nullptr;
  };
  const platform::Transform& front = obj_pivotCheckCarCollisionFrontRight->transform();
  if (carHit(front, -front.forward() + kSideRayLean * front.right()) == nullptr) return;
  const platform::Transform& rear = obj_pivotCheckCarCollisionRearRight->transform();
  GameObject* alongside = carHit(rear, rear.forward() + kSideRayLean * rear.right());
  if (alongside == nullptr) return;

  IsTouchingCar_OnHisRight = true;
  // A decision waiting for its first second while paused still has a zero timer: it counts
  // as taken all the same.
  if (WaitBeforeTakingDecision == 0.0f && !decisionPending_) {
    SecondCarOnRight = alongside;
    StartRoutine(kSideBySideRoutine, Take_Decision_Because_Car_Touch_Other_Car_On_His_Right());
  }
}

void CarAI::TurnLeftAndRight() {
  if (!carController || !Target) return;
  CarController& car = *carController;
  const Vec3 from = car.frontCapsuleCollider ? car.frontCapsuleCollider->transform().position()
                                             : transform().position();
  const Vec3 delta = Target->transform().position() - from;
  const Vec3 forward = transform().forward();
  angle = platform::Angle(Vec3(delta.x, 0.0f, delta.z), Vec3(forward.x, 0.0f, forward.z));
  const float dir = AngleDir(forward, delta, transform().up());

  // Coasting after a contact keeps the last flags and turn rate.
  if (b_contactWithOtherCar) return;

  const bool clear = Obstacles == kNull;
  bool left = false;
  bool right = false;
  if (!b_DisableRotation) {
    if (clear) {
      // Within 2 degrees the car runs straight; the small turn rate below still applies.
      right = dir > 0.0f && angle > 2.0f;
      left = dir < 0.0f && angle > 2.0f;
    } else {
      // Away from the side the obstacle was seen on.
      right = Obstacles == kLeft;
      left = !right;
    }
  } else {
    // Backing up turns the nose the other way.
    right = Obstacles == kRight;
    left = !right;
  }
  car.b_btn_Left = left;
  car.b_btn_Right = right;

  const float gain = b_DisableRotation ? 2.0f : angle / 15.0f;
  const float base = offsetRandomEulerAngle + static_cast<float>(CarAIEulerRotation);
  float rate = 0.0f;
  if (clear) {
    // The normal rate comes back over two seconds after an avoidance.
    smoothAvoid = StepToward(smoothAvoid, 1.0f, 0.5f * time().fixedDeltaTime);
    rate = smoothAvoid * gain * base;
  } else {
    smoothAvoid = 0.0f;
    const float closeness = raycastLength > 0.0f ? 1.0f - ObstacleDistance / raycastLength : 1.0f;
    const float scale = car.b_UseSlidingSystem ? 0.1f : 9.0f;
    rate = base * scale * curveOvaidObstacle.Evaluate(closeness);
  }
  // The side comes from the flags; a negative rate would steer the other way.
  car.eulerAngleVelocity.y = std::max(0.0f, rate);
}

void CarAI::Acceleration() {
  if (b_Pause || b_contactWithOtherCar || !carController) return;
  CarController& car = *carController;
  b_DisableRotation = !CarMoveForward;
  // A held brake is what moves a car backward.
  car.b_btn_Acce = CarMoveForward;
  car.b_btn_Break = !CarMoveForward;
}

void CarAI::CheckCarLocalVelocity() {
  if (b_Pause || !carController || carController->raceIsFinished) return;
  const CarController& car = *carController;
  if (car._localVelovity() < kStallSpeed && !b_endBackward && !car.b_CarIsRespawning)
    StartRoutine(kStallRoutine, WaitBeforeGoBackward());
}

// --- Contact --------------------------------------------------------------------------------

// Only touches of human-driven cars make the driver coast; two computer cars ignore each other
// here.
void CarAI::OnCollisionEnter(const platform::Collision& collision) {
  if (!carController || b_contactWithOtherCar) return;
  const float speed = glm::length(collision.relativeVelocity);
  if (!(speed > kContactSpeed)) return;
  const GameObject* other = collision.gameObject;
  if (other == nullptr || !other->CompareTag("Car")) return;
  if (const auto* driver = other->GetComponent<CarAI>();
      driver != nullptr && driver->isActiveAndEnabled())
    return;
  b_contactWithOtherCar = true;
  carController->b_btn_Acce = false;
  carController->b_btn_Break = false;
  impact = speed;
  StartRoutine(kContactRoutine, WaitAfterContact());
}

// --- Small operations -----------------------------------------------------------------------

float CarAI::AngleDir(const Vec3& forward, const Vec3& targetDir, const Vec3& up) const {
  const float side = glm::dot(glm::cross(forward, targetDir), up);
  return side > 0.0f ? 1.0f : side < 0.0f ? -1.0f : 0.0f;
}

float CarAI::SignedAngle(Vec2 a, Vec2 b) {
  const float unsigned_ = platform::Angle(Vec3(a, 0.0f), Vec3(b, 0.0f));
  return a.x * b.y - a.y * b.x < 0.0f ? -unsigned_ : unsigned_;
}

void CarAI::Pause() {
  b_Pause = !b_Pause;
}

void CarAI::StopCo() {
  StopAllRoutines();
}

void CarAI::ResetAfterRespawn() {
  // Stopping the side-by-side routine puts back its force and steering points.
  StopAllRoutines();
  UndoSideBySideDecision();
  b_endBackward = false;
  CarMoveForward = true;
  b_DisableRotation = false;
  b_contactWithOtherCar = false;
  passSide_ = 0;
  lineKnown_ = false;
  // A respawned car starts with a clean record: stalls from before it left the road must not
  // count toward respawning it again the moment it lands.
  HowManyTimeCarCantMove = 0;
  stallTimer_ = 0.0f;
  contactTimer_ = 0.0f;
}

void CarAI::UndoSideBySideDecision() {
  if (forceLowered_ && carController) carController->Force = refForce_;
  forceLowered_ = false;
  if (pointsMoved_ && allowRandomValues) {
    if (Target) Target->transform().SetLocalPosition(Vec3(0.0f));
    if (secondCarSteering_) secondCarSteering_->ChangeCarTargetPosition(0.0f);
  }
  pointsMoved_ = false;
  WaitBeforeTakingDecision = 0.0f;
  decisionPending_ = false;
}

// --- Routines -------------------------------------------------------------------------------
// Each timer steps by the frame time once per frame, and not at all while paused.

platform::Routine CarAI::WaitBeforeGoBackward() {
  b_endBackward = true;
  stallTimer_ = 0.0f;
  while (stallTimer_ < carWaitBeforeBackwardDuration) {
    if (!b_Pause)
      stallTimer_ = StepToward(stallTimer_, carWaitBeforeBackwardDuration, time().deltaTime());
    co_await platform::NextFrame{};
  }

  if (HowManyTimeCarCantMove == 3) {
    // The fourth stall in a row respawns the car, whatever its speed now.
    platform::Log::Info("Car need to be respawn");
    HowManyTimeCarCantMove = 0;
    if (carController) carController->RespawnTheCar();
  } else if (carController && carController->_localVelovity() >= kStallSpeed) {
    HowManyTimeCarCantMove = 0;
  } else {
    platform::Log::Info("Car need to go Backward");
    ++HowManyTimeCarCantMove;
    stallTimer_ = 0.0f;
    CarMoveForward = false;
    while (stallTimer_ < carBackwardDuration) {
      if (!b_Pause) stallTimer_ = StepToward(stallTimer_, carBackwardDuration, time().deltaTime());
      co_await platform::NextFrame{};
    }
  }

  b_DisableRotation = false;
  CarMoveForward = true;
  b_endBackward = false;
}

platform::Routine CarAI::WaitAfterContact() {
  contactTimer_ = 0.0f;
  impact = impact > kHardContactSpeed ? 1.0f : 0.5f;
  while (contactTimer_ < impact) {
    if (!b_Pause) contactTimer_ = StepToward(contactTimer_, 1.0f, time().deltaTime());
    co_await platform::NextFrame{};
  }
  b_contactWithOtherCar = false;
}

platform::Routine CarAI::Take_Decision_Because_Car_Touch_Other_Car_On_His_Right() {
  // Stopped part-way (a respawn, the car switched off), the decision puts back what it moved.
  struct Undo {
    CarAI* driver;
    bool armed = true;
    ~Undo() {
      if (armed) driver->UndoSideBySideDecision();
    }
  } undo{this};
  decisionPending_ = true;

  WaitBeforeTakingDecision = 0.0f;
  while (WaitBeforeTakingDecision < 1.0f) {
    if (!b_Pause)
      WaitBeforeTakingDecision = StepToward(WaitBeforeTakingDecision, 1.0f, time().deltaTime());
    co_await platform::NextFrame{};
  }

  // Each car makes room: this one to the left, the one alongside to the right.
  secondCarSteering_ =
      SecondCarOnRight ? SecondCarOnRight->GetComponent<CheckOtherCarCollision>() : nullptr;
  if (allowRandomValues) {
    if (Target) Target->transform().SetLocalPosition({-kMoveAsideOffset, 0.0f, 0.0f});
    if (secondCarSteering_) secondCarSteering_->ChangeCarTargetPosition(kMoveAsideOffset);
    pointsMoved_ = true;
  }

  // Lets the other car by: the drive force drops by its share over a second and stays there
  // until 4 seconds have passed. A share of the car's own force, not a fixed amount: a fixed
  // 80 took every drive from cars whose force is 30 to 40, and they stopped dead beside the
  // car they were to let by.
  if (carController) {
    refForce_ = carController->Force;
    forceLowered_ = true;
  }
  const float givenUp = refForce_ * std::clamp(sideBySideYield, 0.0f, 1.0f);
  const float lowered = refForce_ - givenUp;
  while (WaitBeforeTakingDecision < 4.0f) {
    if (!b_Pause) {
      const float dt = time().deltaTime();
      WaitBeforeTakingDecision = StepToward(WaitBeforeTakingDecision, 4.0f, dt);
      if (forceLowered_ && carController)
        carController->Force = StepToward(carController->Force, lowered, givenUp * dt);
    }
    co_await platform::NextFrame{};
  }

  if (forceLowered_ && carController) carController->Force = refForce_;
  forceLowered_ = false;
  if (allowRandomValues) {
    if (Target) Target->transform().SetLocalPosition(Vec3(0.0f));
    if (secondCarSteering_) secondCarSteering_->ChangeCarTargetPosition(0.0f);
  }
  pointsMoved_ = false;
  WaitBeforeTakingDecision = 0.0f;
  decisionPending_ = false;
  undo.armed = false;
  co_await platform::NextFrame{};
}

}  // namespace pitlane
