#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "data/grip_datas.h"
#include "platform/audio/audio.h"
#include "platform/core/component.h"
#include "platform/core/curve.h"
#include "platform/core/math.h"
#include "platform/core/routine.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/scene/fields.h"

namespace pitlane {

class CarAI;
class CarPathFollow;
class RaceView;
class respawnOrder;

// The drive model of one car, human or computer, on the car's root object next to its
// Rigidbody. Once per physics step (`Zarvo_carV1`) it turns the bound keys and pad axes, or the
// four button flags that the touch buttons and the computer driver write, into a throttle and a
// steering value, holds the body up on one ray-cast spring per wheel, applies drive, drag and
// sideways grip, turns the body, caps the speed, animates wheels and body roll and drives the
// engine pitch.
//
// Units: world units, seconds, degrees. The body's local frame has x right, y up, z forward.
// Field names belong to the content format; fields are declared in their authored order.
class CarController final : public platform::Component {
  PITLANE_TYPE(CarController)

 public:
  // Per-wheel state arrays hold this many wheels; RayCastWheels may name fewer.
  static constexpr int kMaxWheels = 4;
  // Below this height a car has left the world and is respawned.
  static constexpr float kWorldFloor = -50.0f;
  // LastSuface of a car whose grip no longer follows a table entry (after an impact): the next
  // surface check applies its ground afresh.
  static constexpr int kNoSurface = -1;
  // How far below the car CheckSurface looks for the ground, world units.
  static constexpr float kSurfaceRayLength = 10.0f;
  // Contacts at this relative speed or above (units/s) sound at full impact volume against a
  // car, and not at all against anything else.
  static constexpr float kLoudContactSpeed = 5.0f;

  // The layers that wheel and ground rays hit (the road layer by default).
  platform::LayerMask myLayerMask{1u};
  bool b_Pause = false;
  // Steering build-up, evaluated at ReachMaxRotation (0..1).
  platform::ResponseCurve curveRotation;
  // Drive-force factor, evaluated at ReachMaxRotationAcc (0..1).
  platform::ResponseCurve curveAcceleration;
  // 1 and 2 are the human players; the race bootstrap numbers the rest.
  int playerNumber = 0;
  // Named pad axes (steering, pedals) and the pad respawn button. Equal left and right names
  // mean one steering axis whose sign gives the side; equal pedal names, one pedal axis.
  std::string Input_Left = "Left";
  std::string Input_Right = "Right";
  std::string Input_Accelerator = "Vertical";
  std::string Input_Break;
  std::string Respawn;
  platform::KeyCode key_Left = platform::KeyCode::LeftArrow;
  platform::KeyCode key_Right = platform::KeyCode::RightArrow;
  platform::KeyCode key_Up = platform::KeyCode::UpArrow;
  platform::KeyCode key_Down = platform::KeyCode::DownArrow;
  platform::KeyCode key_Respawn = platform::KeyCode::H;
  // Base speed limit, units/s; the offsets below add to it.
  float MaxSpeed = 3.0f;
  float offsetSpeedDifficultyManager = 0.0f;
  float offsetSpeedForMobile = 0.0f;
  // Rate at which ReachMaxRotation builds up, per second.
  float CarRotationSpeed = 1.5f;
  float offsetRotationForMobile = 0.0f;
  // The body's speed, units/s, stored by each drive step on the ground.
  float Speed = 0.0f;
  platform::Ref<platform::Rigidbody> rb;
  float springConstant = 0.0f;  // newtons per unit of compression
  float damperConstant = 0.0f;  // newtons per unit/s of compression speed
  // Ray length of the skid marks.
  float SpringHeight = 0.11f;
  float restLength = 0.0f;
  // Wheel ray length.
  float dis = 0.2f;
  // Visual wheel height above the contact point.
  float offsetWheelFront = 1.0f;
  float offsetWheelRear = 1.0f;
  // Yaw rate at full steering, degrees/s (only y matters in practice).
  platform::Vec3 eulerAngleVelocity{0.0f};
  // Drive force at full throttle, newtons.
  float Force = 120.0f;
  // Scale of the sideways and rolling drag and of the angular damping.
  float BrakeForce = 35.0f;
  // Where the drive force acts.
  platform::Ref<platform::GameObject> t_ApplyForce;
  // Drag factor on the local forward velocity.
  float Coeff = 0.15f;
  float refCoeffZ_Min = 0.5f;
  float refCoeffZ_Max = 1.5f;
  float CoeffZWhenCarIsSlow = 10.0f;
  // Current drag factor on the local sideways velocity (the sideways grip).
  float CoeffZ = 1.5f;
  // Centre of mass in the body's local frame.
  platform::Vec3 com{0.0f};
  // +1 driving forward, -1 reversing, smoothed between.
  float DirBackward_ = 1.0f;
  int NumberOfWheelThatTouchGround = 0;
  // Wheel ray origins: 0 front right, 1 front left, 2 rear right, 3 rear left; rays go along
  // each origin's local down. The computer driver's obstacle rays start from 0 and 1 and name
  // the side by them.
  std::vector<platform::Ref<platform::GameObject>> RayCastWheels;
  // Per-wheel spring state, one entry per wheel.
  std::array<float, kMaxWheels> springforce2{};
  std::array<float, kMaxWheels> damperForce2{};
  std::array<float, kMaxWheels> previous_Length2{};
  std::array<float, kMaxWheels> current_Length2{};
  std::array<float, kMaxWheels> springVelocity2{};
  // The nose collider; the computer driver casts its obstacle rays from it.
  platform::Ref<platform::GameObject> frontCapsuleCollider;
  // Suspension pivots carrying the visual wheels, one per wheel ray; the front two steer.
  std::vector<platform::Ref<platform::GameObject>> Wheel_X_Rotate;
  // Each pivot's rest height (local y), recorded at creation.
  std::vector<float> Wheel_X_RefLocalPosition;
  // The spinning visual wheels; 0 and 2 on one side, 1 and 3 on the other, modelled mirrored.
  std::vector<platform::Ref<platform::GameObject>> Wheel_Z_Rotate;
  // [0] steering-lock gauge (reaches +-20 at full lock), [1] front pivots' steering angle.
  std::array<float, kMaxWheels> tmpAngle{};
  platform::Ref<platform::AudioSource> audio_;  // engine loop
  float MaxAudioPitch = 0.9f;
  platform::Ref<platform::AudioSource> objSkid_Sound;        // tyre squeal
  platform::Ref<platform::AudioSource> obj_CarImpact_Sound;  // impacts
  float impactVolumeMax = 0.3f;
  // True while the squeal plays.
  bool Once = false;
  // Drive-force multiplier: 1 forward, 0.25 in reverse, smoothed.
  float tmpmulti = 0.0f;
  // Steering authority: 0 nearly stopped, 1 moving, smoothed.
  float tmprotate = 0.0f;
  // Smoothed throttle, -1 (full reverse) .. +1 (full forward).
  float Input_Acceleration = 0.0f;
  bool b_btn_Acce = false;
  bool b_btn_Break = false;
  // Smoothed steering, -1 (full left) .. +1 (full right).
  float btn_Rotation = 0.0f;
  bool b_btn_Left = false;
  bool b_btn_Right = false;
  // Respawn asked for by the on-screen button; kept until a drive step may act on it.
  bool b_RespawnMobile = false;
  platform::Ref<CarPathFollow> carPathFollow;
  // Seconds the car has been stuck.
  float timerBeforeRespawn = 0.0f;
  platform::Ref<platform::GameObject> RespawnCloud;  // template of the respawn cloud
  bool b_CarIsRespawning = false;
  platform::Ref<platform::GameObject> Capsule_Rear;
  platform::Ref<platform::GameObject> Capsule_Front;
  platform::Ref<platform::GameObject> BodyCollider;
  platform::Ref<platform::Collider> ColliderCarOnBack;  // the roof sensor
  // The visible body and its shadow, rolled in turns.
  platform::Ref<platform::GameObject> Grp_BodyPlusBlobShadow;
  platform::Ref<platform::GameObject> pivotCarSelection;
  // True while the computer driver drives this car: then no device is read.
  bool b_AutoAcceleration = false;
  bool b_allowRandomCarValue = true;
  platform::Ref<CarAI> carAI;
  float randomSpeedOffset = 0.0f;
  // True when the throttle input is active this step.
  bool b_CarAccelerate = false;
  // Body roll, degrees.
  float tmpFakeBodyRotation = 0.0f;
  // Body roll at full steering, degrees.
  float BodyRotationValue = 5.0f;
  // True in a step whose wheel ray hit a wall.
  bool StopAcceleration = false;
  // Suspension-direction weights (own up, world up) and their ramp.
  float Slide_01 = 1.0f;
  float Slide_02 = 0.0f;
  float Slide_03 = 0.0f;
  platform::ResponseCurve curve_01;
  // Steering and throttle build-up, 0..1.
  float ReachMaxRotation = 0.0f;
  float ReachMaxRotationAcc = 0.0f;
  // -1 left, 0 none, +1 right.
  int turnDirection = 0;
  // False while braking or reversing with separate pedal axes.
  bool b_CarMoveForward = true;
  // Phase timer, seconds.
  float t = 0.0f;
  bool raceIsFinished = false;
  platform::Ref<RaceView> gameManager;  // the race's Game_Manager
  // True while the start countdown runs: no drive force, no turning, no respawn.
  bool b_CountdownActivate = false;
  bool b_MaxAccelerationAfterCountdown = true;
  // Velocity saved while paused.
  platform::Vec3 tmpVelocity{0.0f};
  platform::Ref<platform::GameObject> camTarget;
  // Read the stored bindings before the first frame.
  bool b_InitInputWhenGameStart = true;
  float GripForward = 1.0f;
  float SlideCoeff = 1.0f;
  float SlideEulerAngleY = 20.0f;
  int LastSuface = 0;
  // When set the drive step never runs.
  bool b_UseSlidingSystem = false;
  platform::Ref<grip_Datas> gripSurface;
  platform::Ref<respawnOrder> respawnManager;
  // Set during an impact: the up key then does not count as throttle.
  bool b_AccelerationImpact = false;
  // False in an online game for cars driven elsewhere: no drive force, damping or turning.
  bool b_IsMine = false;
  bool onlineNoFakeRotation = false;
  // Extra yaw per step, as a multiple of eulerAngleVelocity.
  float offsetRotationWall = 0.0f;
  // How fast the throttle builds up to full drive force (ReachMaxRotationAcc per second): the
  // drive-force curve is walked in 1 / ThrottleBuildUp seconds.
  float ThrottleBuildUp = 2.0f;
  // A human car's turn rate as a share of full lock, by its speed over its speed limit (0..1);
  // without keys the rate is the same at every speed. The computer driver sets its own rate.
  platform::ResponseCurve curveSteeringAtSpeed;
  // Steering authority (0..1) a car keeps while its throttle is held on the ground, even when
  // it hardly moves: a car pressed nose-in against a wall can still turn away from it.
  float ThrottleSteering = 0.0f;
  // Slipstream: within this many units behind another car and nearly in line with it, a car's
  // speed limit rises by up to SlipstreamGain of its pace (MaxSpeed and its difficulty offset;
  // the closer, the more). 0: none.
  float SlipstreamReach = 0.0f;
  float SlipstreamGain = 0.0f;
  // Seconds the tow lasts once the car pulls out of the slipstream, fading to nothing: long
  // enough to draw alongside the car it followed. 0: it ends at once.
  float SlipstreamHold = 0.0f;
  // Added to the speed limit by the computer driver each physics step (its catch-up).
  float offsetSpeedRacecraft = 0.0f;

  void Fields(platform::FieldVisitor& v) override;
  void Methods(platform::MethodVisitor& v) override;
  // Reports what a car needs and lacks: the body, the engine and impact sound sources, the
  // wheel objects, the drive-force point, the body group and the three curves. The squeal is
  // optional: a car without one skids silently.
  std::string Validate() const override;
  // Part of Validate: tuning values far outside any car's, each with its field.
  void ReportTuningOutOfRange(const std::function<void(const std::string&)>& report) const;

  void Awake() override;
  void Start() override;
  void FixedUpdate() override;
  void OnCollisionEnter(const platform::Collision& collision) override;
  void OnTriggerEnter(platform::Collider& other) override;
  // A car taken away mid-respawn gives its checkpoint back to the queue.
  void OnDestroy() override;

  // The speed limit now: MaxSpeed and every offset on it (difficulty, random draw, mobile,
  // the driver's catch-up and the slipstream), units/s.
  float Limit() const;
  // The slipstream's share of the limit this step.
  float slipstream() const { return slipstream_; }

  // Reloads this car's bindings from the settings store ("PP_<player>_Pad_…" and
  // "PP_<player>_Desktop_…"); an absent key reads as empty, which binds nothing.
  void UpdateCarInputs();
  // The first key code, in key-code order, whose name is exactly `name`; None when none is.
  platform::KeyCode FindTheKeyCodeUpdate(const std::string& name) const;
  // Sets the five pad binding names at once.
  void InitPlayerButton(const std::string& left, const std::string& right,
                        const std::string& accelerator, const std::string& brake,
                        const std::string& respawn);

  // On-screen button handlers, called on press and release; they write flags only.
  void Btn_AccelerationActivate();
  void Btn_AccelerationDeactivate();
  void Btn_BreakActivate();
  void Btn_BreakDeactivate();
  void Btn_LeftActivate();
  void Btn_LeftDeactivate();
  void Btn_RightActivate();
  void Btn_RightDeactivate();
  void Btn_Respawn();
  // What the on-screen buttons hold, kept apart from the flags above: online a screen sends
  // it with the keys' controls, and the flags are set from what was sent. `respawn` is a
  // respawn asked and not yet sent.
  struct TouchHeld {
    bool left = false, right = false, accelerate = false, brake = false, respawn = false;
  };
  TouchHeld touchHeld;

  // The drive step; FixedUpdate runs it unless b_UseSlidingSystem is set.
  void Zarvo_carV1();
  // Forward component of the body's velocity in its own frame; negative rolling backward.
  float _localVelovity() const;
  // +1, -1 or 0: the sign of (forward x targetDir) . up.
  float AngleDir(const platform::Vec3& forward, const platform::Vec3& targetDir,
                 const platform::Vec3& up) const;
  // The speed readout: speed / 5 * 220 rounded half to even, 0 below 1.
  float Zarvo_KMH() const;
  // The readout for a speed in world units per second (44 per unit/s, halves to even, 0 below 1).
  static float SpeedReadout(float speed);
  // Every enabled controller on an active object of the loaded scenes, ordered by playerNumber
  // and then by creation. `cars` is cleared first and reused, so a caller per physics step
  // allocates nothing once it has grown.
  static void CollectActiveCars(platform::Engine& engine, std::vector<CarController*>& cars);
  // Unmutes the engine in a race and sets how positional the three sounds are.
  void InitCarAudioSource();
  // Fades the engine in from silence to its authored volume at 0.2 per second.
  platform::Routine Zarvo_I_audioFadeIn();
  // Toggles the pause: freezes the body and the sounds (engine, squeal, impact sound and thump),
  // then restores the exact velocity; the frozen body keeps its spin too and gets it back. A car
  // taken out of play by a respawn stays frozen until the respawn puts it back.
  void Pause();

  // Asks for a respawn: the car is queued at the checkpoint nearest its route target, taken
  // out of play, flown there and put back once the spot is free. Does nothing while a
  // respawn runs.
  void RespawnTheCar();
  // Among the objects tagged "Checkpoint", the one nearest the route target's position (the
  // first found on a tie); nullptr when there is none.
  platform::GameObject* FindClosestCheckpoint();
  // Takes the car out of play: the body frozen at rest, wheel rays, colliders and roof sensor
  // off, the body and the wheels hidden. ActivateCar undoes it and the car starts again from rest.
  void DeactivateCar();
  void ActivateCar();
  platform::Routine I_ActivateCar();
  // True from DeactivateCar until ActivateCar.
  bool isDeactivated() const { return deactivated_; }
  // The respawn itself: cloud, wait for the checkpoint, flight, wait for a free spot, back
  // into play.
  platform::Routine RepawnInitialization();
  // Respawns started since the car was created.
  int respawnCount() const { return respawnCount_; }
  // Online, a player's own car on their screen: the server runs the race, so whatever asks
  // this car for a respawn here (its computer driver stuck against a wall) asks the server,
  // and the car follows the server's respawn; a respawn made here alone would be undone by
  // the next snapshot while the server's car stayed stuck.
  bool respawnAsksServer = false;
  // True once for each respawn asked of the server since the last call.
  bool TakeRespawnRequest() {
    const bool asked = respawnRequested_;
    respawnRequested_ = false;
    return asked;
  }
  // A finished car that has rolled to a stop vanishes in a cloud, out of play for the rest of
  // the race: in a big field the finishers would otherwise pile up past the line into a wall
  // the cars still racing run into, and a car respawning onto a spot a parked finisher covers
  // would wait above it for ever. Runs every drive step of a finished car.
  void ParkAfterTheFinish(float dt);
  // Takes a finished car out of play for good: hidden in a cloud, frozen, with no collider,
  // trigger or pointer left. Asking it to respawn afterwards does nothing.
  void LeaveTheRoad();
  platform::Routine I_LeaveTheRoad();
  // True once a finished car has left the road.
  bool isParked() const { return parked_; }
  // Landing routine, started by name on touch-down.
  platform::Routine I_AllowRandomCarValue();
  // Copies the grip of the ground under the car into the car: the entry of the surface table
  // whose tag the ground carries, or entry 0 for ground the table does not list. Values are
  // copied only when the kind of ground changes (LastSuface holds the entry last applied).
  // Runs every physics step before the drive step, unless the car is paused or out of play.
  void CheckSurface();

 private:
  // Resolves the binding names into axis ids and key codes, so a drive step looks nothing up.
  void ResolveBindings();
  // The five surface values of one table entry into the car.
  void ApplySurface(const grip_Datas::_Surface& surface);
  bool IsOnline() const;
  // The slipstream's share of the limit this step, from the cars just ahead.
  float Slipstream() const;
  // The wheel loop: springs, wall check, visual wheels, grounded count.
  void UpdateWheels(float dt);
  float SlopeAngle();

  platform::Input::AxisId axisLeft_ = platform::Input::kNoAxis;
  platform::Input::AxisId axisRight_ = platform::Input::kNoAxis;
  platform::Input::AxisId axisAccelerator_ = platform::Input::kNoAxis;
  platform::Input::AxisId axisBreak_ = platform::Input::kNoAxis;
  platform::KeyCode respawnButton_ = platform::KeyCode::None;
  // The slope ray is the same ray for every grounded wheel of a step: cast it once.
  bool slopeKnown_ = false;
  float slopeAngle_ = 0.0f;
  // True when the body is below the world or its position or velocity is not finite.
  bool HasLeftTheWorld() const;
  // Where a respawn puts the car: 0.5 above this position, with this rotation.
  struct RespawnSpot {
    platform::Vec3 position;
    platform::Quat rotation;
  };
  RespawnSpot FindRespawnSpot();
  // Moves the body (or, without one, the object) at once.
  void PlaceAt(const platform::Vec3& position, const platform::Quat& rotation);

  int respawnCount_ = 0;
  bool respawnRequested_ = false;
  bool deactivated_ = false;
  bool parked_ = false;
  float parkedTimer_ = 0.0f;
  float slipstream_ = 0.0f;
  // The impact thump, the sound source on the car's own object (if any): it pauses with the
  // car's other sounds.
  platform::Ref<platform::AudioSource> thump_;
};

}  // namespace pitlane
