#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/component.h"
#include "platform/core/curve.h"
#include "platform/core/math.h"
#include "platform/core/routine.h"
#include "platform/physics/physics.h"
#include "platform/scene/fields.h"

namespace pitlane {

class CarController;
class CheckOtherCarCollision;
class DifficultyManager;

// The computer driver of a car, beside CarController and CarPathFollow on the car's root.
// Enabled on computer cars only; a disabled driver does nothing. Each physics step it works the
// car's ordinary controls (the accelerate, brake, left and right flags and the turn rate):
// it steers toward its steering point "P<n>_Target_Part2", which the path follower carries
// along the road ahead, swerves from obstacles its nose rays find, backs up when stalled and
// asks for a respawn after the fourth stall in a row, coasts after hitting a human car, and
// separates from a car pressed against its right side. How good it drives comes from the
// difficulty table row of the stored "DifficultyChoise" and from random draws.
//
// Angles in degrees, distances in world units, timers in seconds.
class CarAI final : public platform::Component {
  PITLANE_TYPE(CarAI)

 public:
  bool SeeInspector = false;
  // Layers the forward obstacle rays hit.
  platform::LayerMask myLayerMask{0u};
  bool b_Pause = false;
  // The steering point; its local position (x, 0, 0) is the offset across the road.
  platform::Ref<platform::GameObject> Target;
  platform::Ref<CarController> carController;
  int CarAIEulerRotation = 70;
  // "Null", "Left" or "Right": where this step's obstacle was seen.
  std::string Obstacles = "Null";
  float smoothAvoid = 0.0f;
  // The car's own turn rate while this driver, put on a player's car, writes its own in its
  // place; the player gets it back when the driver lets go.
  std::optional<platform::Vec3> playersTurnRate;
  bool b_DisableRotation = false;
  bool CarMoveForward = true;
  bool b_endBackward = false;
  float carWaitBeforeBackwardDuration = 2.0f;
  float carBackwardDuration = 1.0f;
  int HowManyTimeCarCantMove = 0;
  platform::Ref<platform::GameObject> obj_pivotCheckCarCollisionRearRight;
  platform::Ref<platform::GameObject> obj_pivotCheckCarCollisionFrontRight;
  bool IsTouchingCar_OnHisRight = false;
  // Timer of the side-by-side routine, 0..4; 0 while none runs.
  float WaitBeforeTakingDecision = 0.0f;
  platform::Ref<platform::GameObject> SecondCarOnRight;
  bool allowRandomValues = true;
  int successRate_BestTargetPos = 100;
  float TargetPosMin = -0.15f;
  float TargetPosMax = 0.15f;
  int successRate_BestOffsetSpeed = 100;
  float offsetSpeedMin = -0.15f;
  float offsetSpeedMax = 0.0f;
  int successRate_BestOffsetRandomEulerAngle = 100;
  float offsetRandomEulerAngleMin = -10.0f;
  float offsetRandomEulerAngleMax = 0.0f;
  float offsetRandomEulerAngle = 0.0f;
  // Heading error toward the steering point, 0..180, every physics step.
  float angle = 0.0f;
  bool b_contactWithOtherCar = false;
  float ObstacleDistance = 0.0f;
  // Full length of the forward obstacle ray.
  float raycastLength = 6.0f;
  // Scales avoidance steering by closeness (defined on 0..1).
  platform::ResponseCurve curveOvaidObstacle;
  float angleObstacle = 0.0f;
  bool b_Impact = false;
  // This car's pace against the other cars at the same speed limit (a heavy, grippy car loses
  // less in the corners): under a difficulty that paces the field on the players' cars, its
  // limit is that pace times this.
  float paceTrim = 1.0f;
  // Share of its own drive force (0..1) a car gives up to let a car pressed against its right
  // side by: enough to yield, never so much that it stops. Two thirds is the 80 of the default
  // force of 120.
  float sideBySideYield = 2.0f / 3.0f;
  // Overtaking: a car found this far ahead (units), in the way and no faster, makes the driver
  // take a line beside it where the road runs on nearly straight, on the side with more road
  // and no car alongside, at most overtakeRoom from the route's middle. 0: the driver keeps its
  // line.
  float overtakeLookAhead = 0.0f;
  float overtakeRoom = 0.9f;
  // While it draws alongside and past, the driver pushes: its speed limit rises by this share
  // of its pace. 0: none.
  float overtakeGain = 0.0f;
  // How fast (units a second) the steering point moves across the road to a new line, whoever
  // asked for it (a zone, a draw, a pass, a side-by-side decision): a line that jumps makes
  // the car swerve. 0: it jumps at once.
  float lineShiftRate = 0.0f;
  // Following: a car this close ahead (units, middle to middle) and in the way is never closed
  // on; a little further back the driver closes on it only gently. 0: the driver takes no care.
  float followGap = 0.0f;
  // Catch-up: a computer car more than catchUpFrom units of route behind the leading car gains
  // up to catchUpGain of its pace, reached catchUpSpan units further back. 0: none.
  float catchUpGain = 0.0f;
  float catchUpFrom = 8.0f;
  float catchUpSpan = 30.0f;
  // Draw the random offsets afresh at every route lap, so that a car's pace and line change
  // through the race.
  bool redrawEachLap = false;

  void Fields(platform::FieldVisitor& v) override;
  void Methods(platform::MethodVisitor& m) override;
  void Start() override;
  void FixedUpdate() override;
  void OnCollisionEnter(const platform::Collision& collision) override;

  // Copies this car's row of the difficulty table, then draws the random offsets.
  void initRandomValue();
  // Draws a new steering-point offset, speed offset and turn-rate offset (only while
  // allowRandomValues).
  void F_RandomCarValues();
  void CheckObstacles();
  void TurnLeftAndRight();
  void Acceleration();
  void CheckCarLocalVelocity();
  // +1 when targetDir lies to the right of forward, -1 to the left, 0 ahead or behind.
  float AngleDir(const platform::Vec3& forward, const platform::Vec3& targetDir,
                 const platform::Vec3& up) const;
  void Pause();
  void StopCo();
  // For the respawn: stops every routine and puts the driver back in forward mode with no
  // stall (the count of stalls in a row too), no coasting and no side-by-side decision pending
  // (the drive force and both steering points that decision had moved are restored).
  void ResetAfterRespawn();

  platform::Routine WaitBeforeGoBackward();
  platform::Routine WaitAfterContact();
  platform::Routine Take_Decision_Because_Car_Touch_Other_Car_On_His_Right();

  // The signed angle between two plane vectors, degrees: the unsigned angle, negative when
  // a.x * b.y - a.y * b.x < 0.
  static float SignedAngle(platform::Vec2 a, platform::Vec2 b);

  // The running stall routine's timer (seconds into the current wait or back-up) and the
  // contact routine's timer; they stand still while paused.
  float stallTimer() const { return stallTimer_; }
  float contactTimer() const { return contactTimer_; }

  static constexpr std::string_view kStallRoutine = "WaitBeforeGoBackward";
  static constexpr std::string_view kContactRoutine = "WaitAfterContact";
  static constexpr std::string_view kSideBySideRoutine =
      "Take_Decision_Because_Car_Touch_Other_Car_On_His_Right";

 private:
  // A ray from inside this car that passes through its own colliders.
  bool Cast(const platform::Vec3& origin, const platform::Vec3& direction, float length,
            platform::LayerMask mask, platform::RaycastHit& hit) const;
  // The side rays: is a car pressed against the right side?
  void CheckCarOnRight();
  // Copies the difficulty table row of this car (the stored "DifficultyChoise", opponent
  // player number - 2); indices outside the table fall back to the nearest entry.
  void CopyDifficultyRow();
  // Puts back what a side-by-side decision had changed and not yet restored.
  void UndoSideBySideDecision();
  // The mean top speed (MaxSpeed) of the human players' cars in the race; 0 when there is none.
  float PlayersTopSpeed() const;
  // What the driver does about the other cars each physics step: its overtaking line, its
  // catch-up and its draws at each lap.
  void Racecraft();
  // How far across the road `position` is, from this car's route marker (the steering point's
  // parent): > 0 to the right.
  float Across(const platform::Vec3& position) const;
  // Puts the steering point `offset` across the road from the route.
  void MoveSteeringPoint(float offset);
  // Whether the route runs on nearly straight for a few car lengths past the car.
  bool StraightAhead() const;
  // Which way the route bends over those few car lengths: +1 to the right, -1 to the left.
  int BendSide() const;

  platform::Ref<DifficultyManager> difficultyManager;
  // Relative speed of the last contact, then the coasting time.
  float impact = 0.0f;

  platform::Ref<platform::Rigidbody> ownBody_;
  float stallTimer_ = 0.0f;
  float contactTimer_ = 0.0f;
  // The side-by-side decision: pending from its start until it has put everything back.
  bool decisionPending_ = false;
  bool forceLowered_ = false;
  float refForce_ = 0.0f;
  bool pointsMoved_ = false;
  platform::Ref<CheckOtherCarCollision> secondCarSteering_;
  // Difficulty table corrections are reported once per driver.
  bool difficultyReported_ = false;
  // Racecraft: the pass under way (0 none, -1 on the left, +1 on the right), the car being
  // passed and for how long; the line asked for (by a zone, a draw or a side-by-side decision),
  // the steering point's offset last written and whether the line is known yet; the lap of the
  // last draw.
  int passSide_ = 0;
  platform::Ref<platform::GameObject> passing_;
  float passTime_ = 0.0f;
  float line_ = 0.0f;
  float written_ = 0.0f;
  bool lineKnown_ = false;
  int drawnLap_ = 1;
};

}  // namespace pitlane
