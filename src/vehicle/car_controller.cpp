#include "vehicle/car_controller.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>

#include "ai/car_ai.h"
#include "ai/car_path_follow.h"
#include "data/grip_datas.h"
#include "platform/core/log.h"
#include "platform/engine.h"
#include "platform/settings/settings.h"
#include "vehicle/car_paint.h"
#include "vehicle/race_views.h"
#include "vehicle/respawn_order.h"
#include "vehicle/surface_manager.h"

namespace pitlane {

using platform::Blend;
using platform::GameObject;
using platform::Input;
using platform::KeyCode;
using platform::kUp;
using platform::Quat;
using platform::RaycastHit;
using platform::StepToward;
using platform::Vec3;
namespace Physics = platform::Physics;

namespace {

// IsOnline compares the "Which_GameMode" setting with this text exactly, capitals included, so
// whoever stores the mode must write it the same way.
constexpr std::string_view kOnlineMode = "OnlineMultiPlayer";

}  // namespace

void CarController::Fields(platform::FieldVisitor& v) {
  v("myLayerMask", myLayerMask);
  v("b_Pause", b_Pause);
  v("curveRotation", curveRotation);
  v("curveAcceleration", curveAcceleration);
  v("playerNumber", playerNumber);
  v("Input_Left", Input_Left);
  v("Input_Right", Input_Right);
  v("Input_Accelerator", Input_Accelerator);
  v("Input_Break", Input_Break);
  v("Respawn", Respawn);
  v("key_Left", key_Left);
  v("key_Right", key_Right);
  v("key_Up", key_Up);
  v("key_Down", key_Down);
  v("key_Respawn", key_Respawn);
  v("MaxSpeed", MaxSpeed);
  v("offsetSpeedDifficultyManager", offsetSpeedDifficultyManager);
  v("offsetSpeedForMobile", offsetSpeedForMobile);
  v("CarRotationSpeed", CarRotationSpeed);
  v("offsetRotationForMobile", offsetRotationForMobile);
  v("Speed", Speed);
  v("rb", rb);
  v("springConstant", springConstant);
  v("damperConstant", damperConstant);
  v("SpringHeight", SpringHeight);
  v("restLength", restLength);
  v("dis", dis);
  v("offsetWheelFront", offsetWheelFront);
  v("offsetWheelRear", offsetWheelRear);
  v("eulerAngleVelocity", eulerAngleVelocity);
  v("Force", Force);
  v("BrakeForce", BrakeForce);
  v("t_ApplyForce", t_ApplyForce);
  v("Coeff", Coeff);
  v("refCoeffZ_Min", refCoeffZ_Min);
  v("refCoeffZ_Max", refCoeffZ_Max);
  v("CoeffZWhenCarIsSlow", CoeffZWhenCarIsSlow);
  v("CoeffZ", CoeffZ);
  v("com", com);
  v("DirBackward_", DirBackward_);
  v("NumberOfWheelThatTouchGround", NumberOfWheelThatTouchGround);
  v("RayCastWheels", RayCastWheels);
  v("frontCapsuleCollider", frontCapsuleCollider);
  v("Wheel_X_Rotate", Wheel_X_Rotate);
  v("Wheel_X_RefLocalPosition", Wheel_X_RefLocalPosition);
  v("Wheel_Z_Rotate", Wheel_Z_Rotate);
  v("audio_", audio_);
  v("MaxAudioPitch", MaxAudioPitch);
  v("objSkid_Sound", objSkid_Sound);
  v("obj_CarImpact_Sound", obj_CarImpact_Sound);
  v("impactVolumeMax", impactVolumeMax);
  v("Once", Once);
  v("tmpmulti", tmpmulti);
  v("tmprotate", tmprotate);
  v("Input_Acceleration", Input_Acceleration);
  v("b_btn_Acce", b_btn_Acce);
  v("b_btn_Break", b_btn_Break);
  v("btn_Rotation", btn_Rotation);
  v("b_btn_Left", b_btn_Left);
  v("b_btn_Right", b_btn_Right);
  v("b_RespawnMobile", b_RespawnMobile);
  v("carPathFollow", carPathFollow);
  v("timerBeforeRespawn", timerBeforeRespawn);
  v("RespawnCloud", RespawnCloud);
  v("b_CarIsRespawning", b_CarIsRespawning);
  v("Capsule_Rear", Capsule_Rear);
  v("Capsule_Front", Capsule_Front);
  v("BodyCollider", BodyCollider);
  v("ColliderCarOnBack", ColliderCarOnBack);
  v("Grp_BodyPlusBlobShadow", Grp_BodyPlusBlobShadow);
  v("pivotCarSelection", pivotCarSelection);
  v("b_AutoAcceleration", b_AutoAcceleration);
  v("b_allowRandomCarValue", b_allowRandomCarValue);
  v("carAI", carAI);
  v("randomSpeedOffset", randomSpeedOffset);
  v("b_CarAccelerate", b_CarAccelerate);
  v("tmpFakeBodyRotation", tmpFakeBodyRotation);
  v("BodyRotationValue", BodyRotationValue);
  v("StopAcceleration", StopAcceleration);
  v("Slide_01", Slide_01);
  v("Slide_02", Slide_02);
  v("Slide_03", Slide_03);
  v("curve_01", curve_01);
  v("ReachMaxRotation", ReachMaxRotation);
  v("ReachMaxRotationAcc", ReachMaxRotationAcc);
  v("turnDirection", turnDirection);
  v("b_CarMoveForward", b_CarMoveForward);
  v("t", t);
  v("raceIsFinished", raceIsFinished);
  v("gameManager", gameManager);
  v("b_CountdownActivate", b_CountdownActivate);
  v("b_MaxAccelerationAfterCountdown", b_MaxAccelerationAfterCountdown);
  v("tmpVelocity", tmpVelocity);
  v("camTarget", camTarget);
  v("b_InitInputWhenGameStart", b_InitInputWhenGameStart);
  v("GripForward", GripForward);
  v("SlideCoeff", SlideCoeff);
  v("SlideEulerAngleY", SlideEulerAngleY);
  v("LastSuface", LastSuface);
  v("b_UseSlidingSystem", b_UseSlidingSystem);
  v("gripSurface", gripSurface);
  v("respawnManager", respawnManager);
  v("b_AccelerationImpact", b_AccelerationImpact);
  v("b_IsMine", b_IsMine);
  v("onlineNoFakeRotation", onlineNoFakeRotation);
  v("offsetRotationWall", offsetRotationWall);
  v("ThrottleBuildUp", ThrottleBuildUp);
  v("curveSteeringAtSpeed", curveSteeringAtSpeed);
  v("ThrottleSteering", ThrottleSteering);
  v("SlipstreamReach", SlipstreamReach);
  v("SlipstreamGain", SlipstreamGain);
  v("SlipstreamHold", SlipstreamHold);
  v("offsetSpeedRacecraft", offsetSpeedRacecraft);
}

// Lists the methods that can be reached by name. They take no arguments; InitPlayerButton, which
// needs five strings, is not among them.
void CarController::Methods(platform::MethodVisitor& v) {
  v("UpdateCarInputs", &CarController::UpdateCarInputs);
  v("Btn_AccelerationActivate", &CarController::Btn_AccelerationActivate);
  v("Btn_AccelerationDeactivate", &CarController::Btn_AccelerationDeactivate);
  v("Btn_BreakActivate", &CarController::Btn_BreakActivate);
  v("Btn_BreakDeactivate", &CarController::Btn_BreakDeactivate);
  v("Btn_LeftActivate", &CarController::Btn_LeftActivate);
  v("Btn_LeftDeactivate", &CarController::Btn_LeftDeactivate);
  v("Btn_RightActivate", &CarController::Btn_RightActivate);
  v("Btn_RightDeactivate", &CarController::Btn_RightDeactivate);
  v("Btn_Respawn", &CarController::Btn_Respawn);
  v("Pause", &CarController::Pause);
  v("RespawnTheCar", &CarController::RespawnTheCar);
  v("DeactivateCar", &CarController::DeactivateCar);
  v("ActivateCar", &CarController::ActivateCar);
  v("CheckSurface", &CarController::CheckSurface);
}

void CarController::ReportTuningOutOfRange(
    const std::function<void(const std::string&)>& report) const {
  // Far wider than any car one might tune (today's weigh about 10 and push with about 35): a
  // value outside (a force of 3e38, a brake of -1e30) sent cars to 1e28 units and their route
  // distance to NaN. The body's mass and the colliders' sizes are checked by their components.
  struct Range {
    const char* field;
    float value;
    float low;
    float high;
  };
  const Range ranges[] = {
      {"MaxSpeed", MaxSpeed, 0.0f, 1e3f},
      {"CarRotationSpeed", CarRotationSpeed, 0.0f, 1e3f},
      {"springConstant", springConstant, 0.0f, 1e6f},
      {"damperConstant", damperConstant, 0.0f, 1e6f},
      {"SpringHeight", SpringHeight, 0.0f, 1e2f},
      {"restLength", restLength, 0.0f, 1e2f},
      {"dis", dis, 0.0f, 1e2f},
      {"offsetWheelFront", offsetWheelFront, -1e2f, 1e2f},
      {"offsetWheelRear", offsetWheelRear, -1e2f, 1e2f},
      {"Force", Force, 0.0f, 1e6f},
      {"BrakeForce", BrakeForce, 0.0f, 1e5f},
      {"Coeff", Coeff, 0.0f, 1e3f},
      {"CoeffZ", CoeffZ, 0.0f, 1e3f},
      {"refCoeffZ_Min", refCoeffZ_Min, 0.0f, 1e3f},
      {"refCoeffZ_Max", refCoeffZ_Max, 0.0f, 1e3f},
      {"CoeffZWhenCarIsSlow", CoeffZWhenCarIsSlow, 0.0f, 1e3f},
      {"ThrottleBuildUp", ThrottleBuildUp, 0.0f, 1e3f},
      {"BodyRotationValue", BodyRotationValue, -90.0f, 90.0f},
  };
  for (const Range& range : ranges)
    if (std::string problem =
            platform::OutsideRange(range.field, range.value, range.low, range.high);
        !problem.empty())
      report(problem);
  for (const auto& [field, value, limit] :
       {std::tuple{"eulerAngleVelocity", eulerAngleVelocity, 1e5f}, std::tuple{"com", com, 1e2f}})
    if (std::string problem = platform::OutsideRange(field, value, -limit, limit); !problem.empty())
      report(problem);
}

std::string CarController::Validate() const {
  std::string problems;
  auto report = [&problems](const std::string& problem) {
    if (!problems.empty()) problems += "; ";
    problems += problem;
  };
  auto checkList = [&](const char* name, const std::vector<platform::Ref<GameObject>>& list) {
    for (std::size_t i = 0; i < list.size(); ++i)
      if (!list[i]) report(std::string(name) + "[" + std::to_string(i) + "] is not set");
  };

  if (GetComponent<platform::Rigidbody>() == nullptr)
    report("rb: no Rigidbody on the car's own object");
  if (!audio_) report("audio_ (engine sound source) is not set");
  if (!obj_CarImpact_Sound) report("obj_CarImpact_Sound (impact sound source) is not set");
  if (RayCastWheels.empty() || RayCastWheels.size() > kMaxWheels)
    report("RayCastWheels needs 1 to 4 wheel ray origins, has " +
           std::to_string(RayCastWheels.size()));
  checkList("RayCastWheels", RayCastWheels);
  if (Wheel_X_Rotate.size() != RayCastWheels.size())
    report("Wheel_X_Rotate needs as many pivots as RayCastWheels (" +
           std::to_string(RayCastWheels.size()) + "), has " +
           std::to_string(Wheel_X_Rotate.size()));
  checkList("Wheel_X_Rotate", Wheel_X_Rotate);
  if (Wheel_Z_Rotate.size() != kMaxWheels)
    report("Wheel_Z_Rotate needs 4 wheels, has " + std::to_string(Wheel_Z_Rotate.size()));
  checkList("Wheel_Z_Rotate", Wheel_Z_Rotate);
  if (!t_ApplyForce) report("t_ApplyForce (drive-force point) is not set");
  if (!Grp_BodyPlusBlobShadow) report("Grp_BodyPlusBlobShadow (body group) is not set");
  if (curveRotation.Keys().empty()) report("curveRotation has no keys");
  if (curveAcceleration.Keys().empty()) report("curveAcceleration has no keys");
  if (curve_01.Keys().empty()) report("curve_01 has no keys");
  ReportTuningOutOfRange(report);
  return problems;
}

// --- Lifecycle ------------------------------------------------------------------------------

void CarController::Awake() {
  // A copy of a running car arrives with the original's list: start it afresh so the indices
  // stay those of Wheel_X_Rotate.
  Wheel_X_RefLocalPosition.clear();
  for (const auto& pivot : Wheel_X_Rotate)
    Wheel_X_RefLocalPosition.push_back(pivot ? pivot->transform().localPosition().y : 0.0f);

  if (GameObject* manager = engine().Find("Game_Manager")) {
    if (auto* found = manager->GetComponent<RaceView>()) {
      gameManager = found;
      b_CountdownActivate = found->usesCountdown();
    }
  }
  if (!IsOnline()) b_IsMine = true;
}

void CarController::Start() {
  if (b_InitInputWhenGameStart) UpdateCarInputs();
  // UpdateCarInputs resolves the names itself, but it may have been skipped above, or have
  // returned early in online mode. This call covers both cases, so that the axis ids match the
  // Input_ strings before the first drive step.
  ResolveBindings();
  rb = GetComponent<platform::Rigidbody>();
  // Points the reference at the source that GetComponent finds on the same object. An unset
  // reference stays null, and the code that uses these sources tests for that.
  auto own = [](platform::Ref<platform::AudioSource>& source) {
    source = source ? source->gameObject().GetComponent<platform::AudioSource>() : nullptr;
  };
  own(audio_);
  own(objSkid_Sound);
  own(obj_CarImpact_Sound);
  thump_ = GetComponent<platform::AudioSource>();
  // carAI is kept even when the component is disabled, but only an enabled one makes this a
  // computer car. This has to come before InitCarAudioSource, which reads carAI to choose the
  // sound settings.
  if (auto* ai = GetComponent<CarAI>()) {
    carAI = ai;
    if (ai->enabled) b_AutoAcceleration = true;
  }
  InitCarAudioSource();
  // Without a surface manager gripSurface is not set here, and CheckSurface returns at once when
  // it is null.
  if (GameObject* surfaces = engine().Find("Surface_Manager"))
    if (auto* manager = surfaces->GetComponent<SurfaceManager>()) gripSurface = manager->grip;
  // Without this queue the respawn routine skips both of its waits for other cars.
  if (GameObject* queue = engine().Find("RespawnOrderList"))
    if (auto* order = queue->GetComponent<respawnOrder>()) respawnManager = order;
  // Started after the sources have been settled above, because the routine reads audio_ as soon as
  // it runs.
  StartRoutine("Zarvo_I_audioFadeIn", Zarvo_I_audioFadeIn());
}

void CarController::FixedUpdate() {
  // The ground is read before the drive step, so this step's drag and grip are those of the
  // ground the car is on now. A frozen car or one out of play keeps what it has.
  if (!b_Pause && !deactivated_) CheckSurface();
  // With b_UseSlidingSystem set, CheckSurface still runs but nothing in this class moves the car.
  if (!b_UseSlidingSystem) Zarvo_carV1();
}

void CarController::OnCollisionEnter(const platform::Collision& collision) {
  if (!obj_CarImpact_Sound) return;
  // The impact's loudness comes from the relative speed. Below the loud speed, a value of 2 gives
  // 0.4 of impactVolumeMax against another car and 0.2 of it against anything else.
  const float r = glm::length(collision.relativeVelocity);
  const bool car = collision.gameObject != nullptr && collision.gameObject->CompareTag("Car");
  float volume = 0.0f;
  if (car) {
    volume = r >= kLoudContactSpeed ? impactVolumeMax : impactVolumeMax * r * 0.2f;
  } else {
    // Against anything else the sound grows at half the rate, and knocks from the loud speed
    // up make none.
    if (r >= kLoudContactSpeed) return;
    volume = impactVolumeMax * r * 0.1f;
  }
  // The volume is set even while the sound is playing, so a new knock changes the loudness of the
  // running sound without starting it over. A scrape with many contacts therefore does not
  // stutter.
  obj_CarImpact_Sound->volume = volume;
  if (!obj_CarImpact_Sound->isPlaying()) obj_CarImpact_Sound->Play();
}

void CarController::OnTriggerEnter(platform::Collider& other) {
  if (other.gameObject().CompareTag("RespawnZone")) RespawnTheCar();
}

// A car destroyed during its respawn does not reach the end of RepawnInitialization, where this
// same call is made. Without it here, the manager would not be told that the car is done.
void CarController::OnDestroy() {
  if (b_CarIsRespawning && respawnManager) respawnManager->UpdateCarToRespawn(this);
}

// --- Bindings -------------------------------------------------------------------------------

bool CarController::IsOnline() const {
  // The setting is read at each call, so a change of mode takes effect without telling the car.
  return engine().settings().GetString("Which_GameMode") == kOnlineMode;
}

void CarController::UpdateCarInputs() {
  if (IsOnline()) return;
  const platform::SettingsStore& settings = engine().settings();
  const std::string prefix = "PP_" + std::to_string(playerNumber);
  Input_Left = settings.GetString(prefix + "_Pad_Left");
  Input_Right = settings.GetString(prefix + "_Pad_Right");
  Input_Accelerator = settings.GetString(prefix + "_Pad_Acceleration");
  Input_Break = settings.GetString(prefix + "_Pad_Break");
  Respawn = settings.GetString(prefix + "_Pad_Respawn");
  key_Left = FindTheKeyCodeUpdate(settings.GetString(prefix + "_Desktop_Left"));
  key_Right = FindTheKeyCodeUpdate(settings.GetString(prefix + "_Desktop_Right"));
  key_Up = FindTheKeyCodeUpdate(settings.GetString(prefix + "_Desktop_Acceleration"));
  key_Down = FindTheKeyCodeUpdate(settings.GetString(prefix + "_Desktop_Break"));
  key_Respawn = FindTheKeyCodeUpdate(settings.GetString(prefix + "_Desktop_Respawn"));
  ResolveBindings();
  if (playerNumber == 1) {
    if (GameObject* buttons = engine().Find("Canvas_MobileButtons"))
      if (auto* mobile = buttons->GetComponent<TouchButtonsView>())
        mobile->F_InitMobileButtons(&gameObject());
  }
}

KeyCode CarController::FindTheKeyCodeUpdate(const std::string& name) const {
  return platform::KeyCodeFromName(name);
}

// Replaces the pad names only; the keyboard keys (key_Left and the rest) keep their bindings.
void CarController::InitPlayerButton(const std::string& left, const std::string& right,
                                     const std::string& accelerator, const std::string& brake,
                                     const std::string& respawn) {
  Input_Left = left;
  Input_Right = right;
  Input_Accelerator = accelerator;
  Input_Break = brake;
  Respawn = respawn;
  ResolveBindings();
}

// Turns the binding names into ids once, so the drive step does no lookup by name. It has to run
// again after any change to the Input_ strings or to Respawn.
void CarController::ResolveBindings() {
  axisLeft_ = Input::FindAxis(Input_Left);
  axisRight_ = Input::FindAxis(Input_Right);
  axisAccelerator_ = Input::FindAxis(Input_Accelerator);
  axisBreak_ = Input::FindAxis(Input_Break);
  // Unlike the four axes, the respawn control is a button, which the drive step reads with GetKey,
  // so it resolves to a key code.
  respawnButton_ = platform::KeyCodeFromName(Respawn);
}

// --- On-screen buttons ----------------------------------------------------------------------

void CarController::Btn_AccelerationActivate() {
  b_btn_Acce = touchHeld.accelerate = true;
  b_btn_Break = touchHeld.brake = false;
}

void CarController::Btn_AccelerationDeactivate() {
  b_btn_Acce = touchHeld.accelerate = false;
  b_btn_Break = touchHeld.brake = false;
}

void CarController::Btn_BreakActivate() {
  b_btn_Break = touchHeld.brake = true;
}

void CarController::Btn_BreakDeactivate() {
  b_btn_Acce = touchHeld.accelerate = false;
  b_btn_Break = touchHeld.brake = false;
}

void CarController::Btn_LeftActivate() {
  b_btn_Left = touchHeld.left = true;
  b_btn_Right = touchHeld.right = false;
}

void CarController::Btn_LeftDeactivate() {
  b_btn_Left = touchHeld.left = false;
}

void CarController::Btn_RightActivate() {
  b_btn_Left = touchHeld.left = false;
  b_btn_Right = touchHeld.right = true;
}

void CarController::Btn_RightDeactivate() {
  b_btn_Right = touchHeld.right = false;
}

void CarController::Btn_Respawn() {
  if (!raceIsFinished && !b_CountdownActivate && !b_CarIsRespawning)
    b_RespawnMobile = touchHeld.respawn = true;
}

// --- Drive step -----------------------------------------------------------------------------

namespace {

// A car that has built up this much throttle and still hardly moves is held by something.
constexpr float kHeldThrottle = 0.5f;
// The slipstream works behind a car from this near (closer, the two are touching) and within
// this far to either side of the line the car drives on.
constexpr float kSlipstreamNearest = 0.5f;
constexpr float kSlipstreamWidth = 0.35f;
// The physics world's pull (units/s²), and how much more than it a car's push holds on a
// climb.
constexpr float kGravity = 9.81f;
constexpr float kHillHold = 1.4f;

}  // namespace

float CarController::Limit() const {
  return MaxSpeed + randomSpeedOffset + offsetSpeedDifficultyManager + offsetSpeedForMobile +
         offsetSpeedRacecraft + slipstream_ * (MaxSpeed + offsetSpeedDifficultyManager);
}

float CarController::Slipstream() const {
  const RaceView* race = RaceView::current.get();
  if (SlipstreamReach <= 0.0f || SlipstreamGain <= 0.0f || race == nullptr) return 0.0f;
  const platform::Transform& place = transform();
  const Vec3 at = place.position();
  const Vec3 forward = platform::SafeNormalize(Vec3(place.forward().x, 0.0f, place.forward().z));
  const Vec3 right(forward.z, 0.0f, -forward.x);
  float best = 0.0f;
  for (const auto& entry : race->cars()) {
    const CarController* other = entry.get();
    if (other == nullptr || other == this || other->deactivated_ || !other->rb) continue;
    const Vec3 gap = other->transform().position() - at;
    const float along = glm::dot(gap, forward);
    // Nearly in line: within a car's width of the line it drives on.
    if (along <= kSlipstreamNearest || along >= SlipstreamReach ||
        std::abs(glm::dot(gap, right)) > kSlipstreamWidth)
      continue;
    best = std::max(best, 1.0f - along / SlipstreamReach);
  }
  return SlipstreamGain * best;
}

void CarController::Zarvo_carV1() {
  if (!rb) return;
  // A body that fell out of the world, or that the solver threw out of it, comes back through
  // a respawn instead of falling for ever.
  if (HasLeftTheWorld()) {
    if (!b_CarIsRespawning && !parked_) RespawnTheCar();
    return;
  }
  const float dt = time().deltaTime();
  const Input& in = input();
  const bool human = !b_AutoAcceleration;
  // The slipstream lasts only while the car runs in it; a car waiting on the grid has none.
  if (!b_Pause) {
    const float draft = b_CountdownActivate || raceIsFinished ? 0.0f : Slipstream();
    const float fading = SlipstreamHold > 0.0f && !b_CountdownActivate && !raceIsFinished
                             ? slipstream_ - SlipstreamGain * dt / SlipstreamHold
                             : 0.0f;
    slipstream_ = std::max(draft, fading);
  }
  // A computer car reads no device: every device test counts as false.
  auto held = [&](KeyCode key) { return human && in.GetKey(key); };
  auto axis = [&](Input::AxisId id) { return human ? in.GetAxis(id) : 0.0f; };
  Vec3 lv{0.0f};

  if (!b_Pause) {
    // Respawn request. The keys are read for every car but only a human car acts on them.
    const bool asked = in.GetKey(key_Respawn) || b_RespawnMobile ||
                       (playerNumber < 3 && in.GetKey(respawnButton_));
    if (asked && !raceIsFinished && !b_CountdownActivate && !b_CarIsRespawning && human) {
      b_RespawnMobile = false;
      platform::Log::Info("Respawn");
      if (!IsOnline()) RespawnTheCar();
    }

    // Throttle. Forward is tested first, so both pedals together drive forward.
    bool forward = false;
    bool reverse = false;
    if (Input_Accelerator == Input_Break) {
      const float pedal = axis(axisAccelerator_);
      forward = b_btn_Acce || pedal < -0.5f || held(key_Up);
      reverse = !forward && (b_btn_Break || pedal > 0.5f || held(key_Down));
    } else {
      // A trigger reads exactly 1 only when pressed right down.
      forward = b_btn_Acce || axis(axisAccelerator_) == 1.0f || held(key_Up);
      if (forward) {
        b_CarMoveForward = true;
      } else {
        reverse = b_btn_Break || axis(axisBreak_) > 0.0f || held(key_Down);
        if (reverse) b_CarMoveForward = false;
      }
    }
    if (forward)
      Input_Acceleration = StepToward(Input_Acceleration, 1.0f, 8.0f * dt);
    else if (reverse)
      Input_Acceleration = StepToward(Input_Acceleration, -1.0f, 4.0f * dt);
    else
      Input_Acceleration = StepToward(Input_Acceleration, 0.0f, 4.0f * dt);
    b_CarAccelerate = forward || reverse;

    // Steering.
    enum class Steer { Left, Right, Centre, Hold };
    Steer steer = Steer::Centre;
    if (human) {
      const bool oneAxis = Input_Left == Input_Right;
      const float leftValue = in.GetAxis(axisLeft_);
      const float rightValue = in.GetAxis(axisRight_);
      const bool leftAxis = oneAxis ? leftValue <= -0.4f : leftValue >= 0.4f;
      const bool rightAxis = rightValue >= 0.4f;
      const bool keyLeft = in.GetKey(key_Left);
      const bool keyRight = in.GetKey(key_Right);
      const bool axesAtRest = oneAxis ? leftValue == 0.0f : leftValue == 0.0f && rightValue == 0.0f;
      // The turnDirection tests make a swap from one side straight to the other pass through
      // one centring step.
      if (turnDirection != 1 && (b_btn_Left || leftAxis || keyLeft))
        steer = Steer::Left;
      else if (turnDirection != -1 && (b_btn_Right || rightAxis || keyRight))
        steer = Steer::Right;
      else if ((!b_btn_Left && !b_btn_Right) || axesAtRest || (!keyLeft && !keyRight))
        steer = Steer::Centre;
      else
        steer = Steer::Hold;
    } else {
      steer = b_btn_Left ? Steer::Left : b_btn_Right ? Steer::Right : Steer::Centre;
    }
    if (steer == Steer::Left || steer == Steer::Right) {
      const float side = steer == Steer::Left ? -1.0f : 1.0f;
      ReachMaxRotation =
          StepToward(ReachMaxRotation, 1.0f, (CarRotationSpeed + offsetRotationForMobile) * dt);
      btn_Rotation =
          StepToward(btn_Rotation, side, 6.0f * dt * curveRotation.Evaluate(ReachMaxRotation));
      turnDirection = static_cast<int>(side);
    } else if (steer == Steer::Centre) {
      btn_Rotation = StepToward(btn_Rotation, 0.0f, 5.0f * dt);
      ReachMaxRotation = StepToward(ReachMaxRotation, 0.0f, 5.0f * dt);
      turnDirection = 0;
    }

    // Body roll (visual only).
    {
      const float roll = human ? BodyRotationValue : BodyRotationValue + 2.0f;
      const float rate = human ? 100.0f * dt : 10.0f * dt;
      const bool aiSteersHard = human || (carAI && std::abs(carAI->angle) > 10.0f);
      const float speed = glm::length(rb->velocity());
      float target = 0.0f;
      if (speed > 0.2f && turnDirection == 1 && aiSteersHard)
        target = -roll;
      else if (speed > 0.2f && turnDirection == -1 && aiSteersHard)
        target = roll;
      if (!onlineNoFakeRotation)
        tmpFakeBodyRotation = StepToward(tmpFakeBodyRotation, target, rate);
      if (Grp_BodyPlusBlobShadow) {
        platform::Transform& body = Grp_BodyPlusBlobShadow->transform();
        const Vec3 angles = body.localEulerAngles();
        body.SetLocalEulerAngles(Vec3(angles.x, angles.y, tmpFakeBodyRotation));
      }
    }

    NumberOfWheelThatTouchGround = 0;
    lv = transform().InverseTransformDirection(rb->velocity());
    StopAcceleration = false;

    UpdateWheels(dt);

    // Landing.
    if (lv.y < -0.2f && NumberOfWheelThatTouchGround >= 3 && b_allowRandomCarValue) {
      RaycastHit hit;
      if (Physics::Raycast(engine().physics(), transform().position(), -kUp, 0.3f, myLayerMask,
                           hit))
        StartRoutine("I_AllowRandomCarValue", I_AllowRandomCarValue());
    }

    float turnFactor = 1.0f;
    // Throttle held on the ground in a race: the car is being driven, even pressed still.
    bool driven = false;
    if (NumberOfWheelThatTouchGround < 2) {
      // Airborne.
      if (audio_) audio_->pitch = StepToward(audio_->pitch, 0.5f, dt);
      if (Once && objSkid_Sound) {
        objSkid_Sound->mute = true;
        Once = false;
      }
    } else {
      // On the ground. Drag: sideways grip and rolling drag, in the body's frame.
      const Vec3 u = transform().InverseTransformDirection(-rb->velocity());
      rb->AddRelativeForce(BrakeForce * Vec3(u.x * CoeffZ, u.y, u.z * Coeff));

      const Vec3 drivePoint =
          t_ApplyForce ? t_ApplyForce->transform().position() : transform().position();

      // The drive-force multiplier settles at 1 forward and at a quarter in reverse.
      if (Input_Acceleration > 0.0f)
        tmpmulti = Blend(tmpmulti, 1.0f, 4.0f * dt);
      else if (Input_Acceleration < 0.0f)
        tmpmulti = Blend(tmpmulti, 0.25f, 4.0f * dt);

      // Drive force.
      const bool throttle = b_btn_Acce || b_btn_Break || std::abs(axis(axisAccelerator_)) > 0.5f ||
                            std::abs(axis(axisBreak_)) > 0.5f ||
                            (held(key_Up) && !b_AccelerationImpact) || held(key_Down);
      if (!throttle) {
        ReachMaxRotationAcc = 0.0f;
      } else if (!StopAcceleration) {
        ReachMaxRotationAcc = StepToward(ReachMaxRotationAcc, 1.0f, ThrottleBuildUp * dt);
        if (!raceIsFinished && !b_CountdownActivate) {
          driven = true;
          if (b_AutoAcceleration && b_MaxAccelerationAfterCountdown) {
            Input_Acceleration = 1.0f;
            tmpmulti = 1.0f;
            ReachMaxRotationAcc = 1.0f;
            CoeffZ = refCoeffZ_Max;
            b_MaxAccelerationAfterCountdown = false;
          }
          // A car held still against its full push (nose against a wall) eases the push while
          // it turns, or the push would jam it into what holds it. One starting from rest is
          // never held that long.
          const bool held = ThrottleSteering > 0.0f && std::abs(lv.z) < 0.4f &&
                            ReachMaxRotationAcc >= kHeldThrottle;
          const float easing = held ? 1.0f - 0.75f * std::abs(btn_Rotation) : 1.0f;
          // On a climb the push never drops below what holds the car on the slope, with some
          // to spare: a car pulling away uphill (after a respawn, a stall, a lift) climbs
          // instead of rolling back while its throttle builds up.
          float drive = curveAcceleration.Evaluate(ReachMaxRotationAcc);
          const float climb = std::max(0.0f, transform().forward().y);
          if (Force > 0.0f && Input_Acceleration > 0.0f)
            drive =
                std::max(drive, std::min(1.0f, kHillHold * rb->mass * kGravity * climb / Force));
          if (b_IsMine)
            rb->AddForceAtPosition(
                transform().forward() * tmpmulti * Force * drive * Input_Acceleration * easing,
                drivePoint);
        }
      }

      // Angular damping.
      if (b_IsMine) rb->AddTorque(-rb->angularVelocity() * BrakeForce * 0.01f);

      // Steering lock and sideways grip. The left lock builds more slowly than the right.
      if (btn_Rotation == 1.0f || btn_Rotation == -1.0f) {
        const float lock = btn_Rotation == 1.0f ? 20.0f : -20.0f;
        tmpAngle[0] = StepToward(tmpAngle[0], lock, (lock > 0.0f ? 100.0f : 70.0f) * dt);
        if (tmpAngle[0] == lock) {
          CoeffZ = StepToward(CoeffZ, refCoeffZ_Min, 40.0f * dt);
          if (human && objSkid_Sound) {
            if (!Once && std::abs(lv.z) > 0.4f) {
              objSkid_Sound->mute = false;
              Once = true;
            }
            if (Once && std::abs(lv.z) <= 0.4f) {
              objSkid_Sound->mute = true;
              Once = false;
            }
          }
        }
      } else {
        tmpAngle[0] = StepToward(tmpAngle[0], 0.0f, 100.0f * dt);
        CoeffZ = StepToward(CoeffZ, refCoeffZ_Max, 10.0f * dt);
        if (Once && objSkid_Sound && std::abs(lv.z) > 0.4f) {
          objSkid_Sound->mute = true;
          Once = false;
        }
      }

      // Front wheel angle.
      const float wheelTarget = btn_Rotation > 0.0f ? 20.0f : btn_Rotation < 0.0f ? -20.0f : 0.0f;
      tmpAngle[1] = StepToward(tmpAngle[1], wheelTarget, 100.0f * dt);
      for (std::size_t i = 0; i < 2 && i < Wheel_X_Rotate.size(); ++i)
        if (Wheel_X_Rotate[i])
          Wheel_X_Rotate[i]->transform().SetLocalEulerAngles({0, tmpAngle[1], 0});

      // Engine pitch; on the grid it follows the throttle, so players can rev.
      Speed = glm::length(rb->velocity());
      const float limit = Limit();
      float pitch = 0.5f;
      if (limit > 0.0f) {
        if (!b_CountdownActivate)
          pitch = Speed * MaxAudioPitch / limit + 0.5f;
        else if (Input_Acceleration >= 0.0f)
          pitch = Input_Acceleration * MaxAudioPitch * MaxSpeed / limit + 0.5f;
      }
      if (audio_) audio_->pitch = StepToward(audio_->pitch, pitch, dt);
    }

    // Direction of travel.
    const float travelAngle = platform::Angle(rb->velocity(), transform().forward());
    if (Input_Acceleration > 0.0f || (Input_Acceleration == 0.0f && travelAngle < 90.0f)) {
      DirBackward_ = StepToward(DirBackward_, 1.0f, 7.0f * dt);
    } else {
      DirBackward_ = StepToward(DirBackward_, -1.0f, 3.0f * dt);
      turnFactor = Blend(1.0f, 7.0f, 4.0f * dt);
    }

    // Centre of mass, steering authority and wheel spin.
    const Vec3 centre = std::abs(lv.z) >= 0.4f ? com : Vec3(com.x, com.y, 0.0f);
    if (rb->centerOfMass() != centre) rb->SetCenterOfMass(centre);
    if (std::abs(lv.z) >= 0.4f) {
      tmprotate = StepToward(tmprotate, 1.0f, 4.0f * dt);
      const float spin = 1000.0f * dt * lv.z;
      for (std::size_t i = 0; i < Wheel_Z_Rotate.size() && i < kMaxWheels; ++i)
        if (Wheel_Z_Rotate[i])
          Wheel_Z_Rotate[i]->transform().Rotate(Vec3(i % 2 == 0 ? spin : -spin, 0.0f, 0.0f));
    } else {
      tmprotate = StepToward(tmprotate, 0.0f, 4.0f * dt);
    }
    if (driven) tmprotate = std::max(tmprotate, ThrottleSteering);

    // Turning: a rotation move of the body about its own axes, not a torque.
    if (b_IsMine) {
      const float grounded = b_AutoAcceleration && NumberOfWheelThatTouchGround == 0 ? 0.7f : 1.0f;
      // Less lock at speed for a player, so that a held key does not throw the car round.
      float atSpeed = 1.0f;
      if (human && !curveSteeringAtSpeed.Keys().empty()) {
        const float limit = Limit();
        atSpeed = curveSteeringAtSpeed.Evaluate(
            limit > 0.0f ? std::clamp(glm::length(rb->velocity()) / limit, 0.0f, 1.0f) : 0.0f);
      }
      const Vec3 turn = eulerAngleVelocity * turnFactor * tmprotate * dt * btn_Rotation *
                        DirBackward_ * grounded * atSpeed;
      Quat rotation = rb->rotation();
      bool turned = false;
      const bool moving = std::abs(lv.z) > 0.1f || (driven && ThrottleSteering > 0.0f);
      if (moving && !b_CountdownActivate && turn != Vec3(0.0f)) {
        rotation = rotation * platform::QuatFromEuler(turn);
        turned = true;
      }
      if (offsetRotationWall != 0.0f) {
        rotation = rotation * platform::QuatFromEuler(eulerAngleVelocity * offsetRotationWall);
        turned = true;
      }
      if (turned) rb->MoveRotation(rotation);
    }

    // Speed cap.
    const Vec3 velocity = rb->velocity();
    const float speed = glm::length(velocity);
    const float limit = Limit();
    if (speed > limit) rb->SetVelocity(velocity / speed * limit);
  }

  // A slow car that is not driven grips hard sideways (also while paused).
  if (!b_CarAccelerate && glm::length(rb->velocity()) < 0.5f)
    CoeffZ = StepToward(CoeffZ, CoeffZWhenCarIsSlow, 40.0f * dt);

  if (raceIsFinished) ParkAfterTheFinish(dt);

  // A paused, finished or waiting car is never respawned from here.
  if (b_Pause || raceIsFinished || b_CountdownActivate) return;

  // Stuck check: a human car stopped with no wheel down (on its side or roof) after 2 s, a
  // computer car stopped anywhere after 3 s.
  const float speed = glm::length(rb->velocity());
  if (human && speed < 0.1f && NumberOfWheelThatTouchGround == 0 && timerBeforeRespawn < 2.0f) {
    timerBeforeRespawn = StepToward(timerBeforeRespawn, 2.0f, dt);
    if (timerBeforeRespawn == 2.0f) RespawnTheCar();
  } else if (!human && speed < 0.1f && timerBeforeRespawn < 3.0f) {
    timerBeforeRespawn = StepToward(timerBeforeRespawn, 3.0f, dt);
    if (timerBeforeRespawn == 3.0f) RespawnTheCar();
  } else {
    timerBeforeRespawn = 0.0f;
  }
}

float CarController::SlopeAngle() {
  if (slopeKnown_) return slopeAngle_;
  slopeKnown_ = true;
  slopeAngle_ = 0.0f;
  RaycastHit hit;
  if (Physics::Raycast(engine().physics(), transform().position(), -transform().up(), 10.0f,
                       myLayerMask, hit)) {
    // Up projected onto the ground plane: zero on level ground, up the slope otherwise.
    const Vec3 upSlope = platform::SafeNormalize(kUp - glm::dot(hit.normal, kUp) * hit.normal);
    slopeAngle_ = platform::Angle(upSlope, -kUp);
  }
  return slopeAngle_;
}

void CarController::UpdateWheels(float dt) {
  slopeKnown_ = false;
  const std::size_t wheels = std::min<std::size_t>(RayCastWheels.size(), kMaxWheels);
  for (std::size_t i = 0; i < wheels; ++i) {
    GameObject* origin = RayCastWheels[i].get();
    if (origin == nullptr) continue;
    GameObject* pivot = i < Wheel_X_Rotate.size() ? Wheel_X_Rotate[i].get() : nullptr;
    const float restHeight =
        i < Wheel_X_RefLocalPosition.size() ? Wheel_X_RefLocalPosition[i] : 0.0f;
    const platform::Transform& ray = origin->transform();
    const Vec3 from = ray.position();
    const Vec3 wheelUp = ray.up();

    RaycastHit hit;
    if (!Physics::Raycast(engine().physics(), from, -wheelUp, dis, myLayerMask, hit)) {
      if (pivot != nullptr) {
        const float y = StepToward(pivot->transform().localPosition().y, restHeight, dt);
        pivot->transform().SetLocalPosition(Vec3(0.0f, y, 0.0f));
      }
      continue;
    }

    const float h = hit.distance;
    previous_Length2[i] = current_Length2[i];
    current_Length2[i] = restLength - h;
    springVelocity2[i] = (current_Length2[i] - previous_Length2[i]) / dt;
    springforce2[i] = springConstant * current_Length2[i];
    damperForce2[i] = damperConstant * springVelocity2[i];

    // Blend weights, once per grounded wheel: a car stopped on a slope pushes straight up
    // instead of along its own up axis, so it does not creep downhill.
    const float speed = glm::length(rb->velocity());
    if (speed >= 2.0f || Input_Acceleration != 0.0f) {
      Slide_03 = StepToward(Slide_03, 1.0f, dt);
      const float k = curve_01.Evaluate(Slide_03);
      Slide_01 = StepToward(Slide_01, 1.0f, 0.5f * dt * k);
      Slide_02 = StepToward(Slide_02, 0.0f, 0.5f * dt * k);
    } else if (speed < 0.5f) {
      Slide_03 = StepToward(Slide_03, 1.0f, dt);
      const float k = curve_01.Evaluate(Slide_03);
      Slide_01 = StepToward(Slide_01, 0.0f, 0.1f * dt * k);
      Slide_02 = StepToward(Slide_02, 1.0f, 0.1f * dt * k);
    } else {
      const float s = (SlopeAngle() - 90.0f) / 90.0f;
      Slide_01 = StepToward(Slide_01, 1.0f - s, 0.1f * dt);
      Slide_02 = StepToward(Slide_02, s, 0.1f * dt);
      Slide_03 = 0.0f;
    }

    rb->AddForceAtPosition(
        (wheelUp * Slide_01 + kUp * Slide_02) * (springforce2[i] + damperForce2[i]), from);

    // A wheel on a wall: no drive this step, and the later wheels are left out.
    if (GameObject* ground = hit.gameObject(); ground != nullptr && ground->CompareTag("Wall")) {
      StopAcceleration = true;
      break;
    }

    if (pivot != nullptr) {
      platform::Transform& place = pivot->transform();
      if (h <= 0.1f) {
        place.SetLocalPosition(Vec3(0.0f));
      } else {
        const float offset = i < 2 ? offsetWheelFront : offsetWheelRear;
        const Vec3 world = place.position();
        place.SetPosition(Vec3(world.x, hit.point.y - 0.03f + offset, world.z));
        place.SetLocalPosition(Vec3(0.0f, place.localPosition().y, 0.0f));
        if (place.localPosition().y > 0.0f) place.SetLocalPosition(Vec3(0.0f));
        const float y = place.localPosition().y;
        if (y <= restHeight)
          place.SetLocalPosition(Vec3(0.0f, StepToward(y, restHeight, dt), 0.0f));
      }
    }
    ++NumberOfWheelThatTouchGround;
  }
}

// Forward speed with its sign: negative when the car rolls backwards, and 0 before Start has found
// the body.
float CarController::_localVelovity() const {
  if (!rb) return 0.0f;
  return transform().InverseTransformDirection(rb->velocity()).z;
}

// Tells on which side of `forward` the target lies. With forward +z and up +y, a target toward +x
// gives 1 and one toward -x gives -1; straight ahead and straight behind both give 0.
float CarController::AngleDir(const Vec3& forward, const Vec3& targetDir, const Vec3& up) const {
  const float side = glm::dot(glm::cross(forward, targetDir), up);
  return side > 0.0f ? 1.0f : side < 0.0f ? -1.0f : 0.0f;
}

float CarController::Zarvo_KMH() const {
  return SpeedReadout(rb ? glm::length(rb->velocity()) : 0.0f);
}

// Scales a speed for display: 2.5 gives 2.5 / 5 * 220 = 110. A car that barely creeps, say at
// 0.01, comes to 0.44 and shows 0.
float CarController::SpeedReadout(float speed) {
  // nearbyint rounds halves to the even integer in the default rounding mode.
  const float readout = std::nearbyint(speed / 5.0f * 220.0f);
  return readout < 1.0f ? 0.0f : readout;
}

// Fills the list with the enabled cars on active objects of the loaded scenes, by player number.
// Objects marked for destruction are left out, so the pointers are good for use at once but should
// not be kept.
void CarController::CollectActiveCars(platform::Engine& engine, std::vector<CarController*>& cars) {
  // Old entries go first, so a caller can reuse one vector without seeing cars from an earlier
  // call.
  cars.clear();
  for (const platform::Scene* scene : engine.loadedScenes())
    for (const auto& object : scene->objects())
      if (object->activeInHierarchy() && !object->markedForDestroy())
        for (const auto& component : object->components())
          if (component->enabled && component->TypeName() == kTypeName)
            cars.push_back(static_cast<CarController*>(component.get()));
  // Scenes keep their objects in creation order, so a stable sort keeps it among equals.
  std::stable_sort(cars.begin(), cars.end(), [](const CarController* a, const CarController* b) {
    // Equal numbers compare as neither before the other, which leaves their order to the stable
    // sort.
    return a->playerNumber < b->playerNumber;
  });
}

// --- Sound ----------------------------------------------------------------------------------

void CarController::InitCarAudioSource() {
  // On the menu's display stand the car stays silent.
  if (engine().FindWithTag("CameraMainMenu") == nullptr && audio_) audio_->mute = false;
  // In online mode the sources keep the spatial blend they were set up with.
  if (IsOnline()) return;
  // A car with a disabled CarAI sounds like a player's car. This relies on Start having set carAI
  // first.
  const bool computer = carAI && carAI->enabled;
  if (audio_) audio_->spatialBlend = computer ? 1.0f : 0.25f;
  if (objSkid_Sound) objSkid_Sound->spatialBlend = computer ? 1.0f : 0.0f;
  if (obj_CarImpact_Sound) obj_CarImpact_Sound->spatialBlend = computer ? 1.0f : 0.25f;
}

platform::Routine CarController::Zarvo_I_audioFadeIn() {
  if (!audio_) co_return;
  // The wanted loudness is read before the volume is zeroed, since the source is the only place
  // that holds it. At 0.2 per second a volume of 0.6 is reached after 3 s.
  const float volume = audio_->volume;
  audio_->volume = 0.0f;
  audio_->Play();
  while (audio_ && audio_->volume != volume) {
    // In a pause the fade waits at its present level and goes on from there afterwards.
    if (!b_Pause) audio_->volume = StepToward(audio_->volume, volume, 0.2f * time().deltaTime());
    co_await platform::NextFrame{};
  }
  co_await platform::NextFrame{};
}

// --- Pause ----------------------------------------------------------------------------------

void CarController::Pause() {
  // Runs an action on the car's four sound sources and skips the ones that are not set.
  auto each = [this](auto&& action) {
    for (auto* source :
         {audio_.get(), objSkid_Sound.get(), obj_CarImpact_Sound.get(), thump_.get()})
      if (source != nullptr) action(*source);
  };
  if (!b_Pause) {
    if (rb) {
      // Saved before the body is made kinematic, so the car can go on at its old speed after the
      // pause.
      tmpVelocity = rb->velocity();
      rb->SetKinematic(true);
    }
    each([](platform::AudioSource& source) { source.Pause(); });
    b_Pause = true;
  } else {
    b_Pause = false;
    each([](platform::AudioSource& source) { source.UnPause(); });
    // A car out of play stays frozen: the respawn lets it go when it puts it back.
    if (!deactivated_ && rb) {
      // The body has to be let go before it is given its velocity. For a car put back during the
      // pause, I_ActivateCar has set tmpVelocity to zero, so that car starts from rest here.
      rb->SetKinematic(false);
      rb->SetVelocity(tmpVelocity);
    }
  }
}

// --- Respawn, impacts and surfaces ----------------------------------------------------------

namespace {

// A respawned car appears this far above its spot and drops onto its wheels.
constexpr float kRespawnLift = 0.5f;
// Seconds a respawning car waits for another car to clear its spot before it tries the next
// checkpoint.
constexpr float kSpotWait = 1.0f;
// A finished car slower than this for this long has stopped and leaves the road: at once, so
// nothing can push it back into the way once it has stood still.
constexpr float kParkedSpeed = 0.1f;
constexpr float kParkedDelay = 0.0f;

// From `from` toward `to` by `f`, the short way round, normalised.
Quat BlendRotation(const Quat& from, Quat to, float f) {
  // A quaternion and its negative are the same rotation. With a negative dot product the blend
  // would go the long way round, so one of the two is flipped.
  if (glm::dot(from, to) < 0.0f) to = -to;
  return glm::normalize(from * (1.0f - f) + to * f);
}

}  // namespace

// The finite tests are needed beside the floor test, because a comparison with NaN is false and
// such a body would pass as being above the floor. The caller has to make sure that rb is set.
bool CarController::HasLeftTheWorld() const {
  const Vec3 position = rb->position();
  return !platform::IsFinite(position) || !platform::IsFinite(rb->velocity()) ||
         position.y < kWorldFloor;
}

void CarController::RespawnTheCar() {
  if (respawnAsksServer) {
    if (!b_CarIsRespawning) respawnRequested_ = true;
    return;
  }
  // A finished car is done racing: whatever asks (its roof sensor, a respawn volume, a fall
  // out of the world), it leaves the road for good instead of coming back onto it.
  if (raceIsFinished) {
    LeaveTheRoad();
    return;
  }
  platform::Log::Info("Car Respawn");
  if (b_CarIsRespawning) return;
  if (respawnManager) respawnManager->Zarvo_AddCarToRespawnList(this, FindClosestCheckpoint());
  b_CarIsRespawning = true;
  ++respawnCount_;
  StopRoutine("RepawnInitialization");
  StartRoutine("RepawnInitialization", RepawnInitialization());
}

// Measures from the route target when there is one, else from the car itself. Returns null when
// the scene has no checkpoint.
GameObject* CarController::FindClosestCheckpoint() {
  // The route target runs ahead of the car, so the car comes back ahead of where it left the
  // road, not behind it.
  const GameObject* target = carPathFollow ? carPathFollow->target.get() : nullptr;
  const Vec3 from = target != nullptr ? target->transform().position() : transform().position();
  GameObject* closest = nullptr;
  float best = 0.0f;
  for (GameObject* checkpoint : engine().FindAllWithTag("Checkpoint")) {
    const Vec3 offset = checkpoint->transform().position() - from;
    // The squared distance is enough to compare and saves the root. On a tie the checkpoint found
    // first is kept, because the test below is strict.
    const float distance = glm::dot(offset, offset);
    if (closest == nullptr || distance < best) {
      closest = checkpoint;
      best = distance;
    }
  }
  return closest;
}

CarController::RespawnSpot CarController::FindRespawnSpot() {
  if (const GameObject* checkpoint = FindClosestCheckpoint())
    return {checkpoint->transform().position(), checkpoint->transform().rotation()};
  // Without checkpoints the route target is the best guess of where the road is; without a
  // target the car comes back where it is, on its wheels.
  if (carPathFollow && carPathFollow->target) {
    const platform::Transform& target = carPathFollow->target->transform();
    return {target.position(), target.rotation()};
  }
  Vec3 position = transform().position();
  // A body thrown out of the world may have no usable position or heading. The world's origin and
  // a heading of 0 stand in, so that the respawn never aims at a place that is not a number.
  if (!platform::IsFinite(position)) position = Vec3(0.0f);
  float heading = transform().eulerAngles().y;
  if (!platform::IsFinite(heading)) heading = 0.0f;
  return {position, platform::QuatFromEuler(Vec3(0.0f, heading, 0.0f))};
}

// A car with a body is moved through the body, so that physics and the object do not disagree
// about where it is.
void CarController::PlaceAt(const Vec3& position, const Quat& rotation) {
  if (rb) {
    rb->MovePosition(position);
    rb->MoveRotation(rotation);
  } else {
    transform().SetPositionAndRotation(position, rotation);
  }
}

void CarController::DeactivateCar() {
  if (rb) {
    rb->SetKinematic(true);
    // The drive step still runs on a car out of play: at rest it neither turns nor caps it.
    rb->SetVelocity(Vec3(0.0f));
    rb->SetAngularVelocity(Vec3(0.0f));
  }
  for (const auto& wheel : RayCastWheels)
    if (wheel) wheel->SetActive(false);
  for (GameObject* part : {Capsule_Rear.get(), Capsule_Front.get(), BodyCollider.get()})
    if (part != nullptr) part->SetActive(false);
  if (ColliderCarOnBack) ColliderCarOnBack->enabled = false;
  if (Grp_BodyPlusBlobShadow) Grp_BodyPlusBlobShadow->SetActive(false);
  // The wheels' models hang outside the body group, and a car out of play shows nothing.
  for (const auto& wheel : Wheel_Z_Rotate)
    if (wheel) wheel->SetActive(false);
  deactivated_ = true;
}

void CarController::ParkAfterTheFinish(float dt) {
  if (parked_ || b_Pause || b_CarIsRespawning || deactivated_ || !rb) return;
  if (glm::length(rb->velocity()) >= kParkedSpeed) {
    parkedTimer_ = 0.0f;
    return;
  }
  parkedTimer_ = StepToward(parkedTimer_, kParkedDelay, dt);
  if (parkedTimer_ < kParkedDelay) return;
  LeaveTheRoad();
}

void CarController::LeaveTheRoad() {
  // A car that finished in the middle of a respawn (flown over the line) lands first; it
  // leaves once it has come to rest.
  if (parked_ || b_CarIsRespawning) return;
  parked_ = true;
  StartRoutine("I_LeaveTheRoad", I_LeaveTheRoad());
}

platform::Routine CarController::I_LeaveTheRoad() {
  platform::Ref<GameObject> cloud;
  if (RespawnCloud && gameObject().scene() != nullptr) {
    cloud = engine().CloneInto(*RespawnCloud, *gameObject().scene(), nullptr);
    if (cloud) cloud->transform().SetPosition(transform().position());
  }
  DeactivateCar();
  // Out of play for good: the root's own trigger box no longer crosses lines, zones, volumes
  // or other cars' sensors, and a player's pointer goes with the car.
  for (platform::Collider* collider : gameObject().GetComponents<platform::Collider>())
    collider->enabled = false;
  for (CarPaint* paint : gameObject().GetComponentsInChildren<CarPaint>(true))
    if (paint->marker) paint->marker->SetActive(false);
  float shown = 0.0f;
  while (shown < 1.0f) {
    if (!b_Pause) shown = StepToward(shown, 1.0f, time().deltaTime());
    co_await platform::NextFrame{};
  }
  if (cloud) engine().Destroy(cloud.get());
}

void CarController::ActivateCar() {
  StartRoutine("I_ActivateCar", I_ActivateCar());
}

platform::Routine CarController::I_ActivateCar() {
  if (rb) {
    // A car put back starts from rest, whatever it was doing when it left (a fall, a crash).
    // In a pause it stays frozen, and the resume lets it go from rest.
    if (b_Pause)
      tmpVelocity = Vec3(0.0f);
    else
      rb->SetKinematic(false);
    rb->SetVelocity(Vec3(0.0f));
    rb->SetAngularVelocity(Vec3(0.0f));
  }
  for (const auto& wheel : RayCastWheels)
    if (wheel) wheel->SetActive(true);
  for (GameObject* part : {Capsule_Rear.get(), Capsule_Front.get(), BodyCollider.get()})
    if (part != nullptr) part->SetActive(true);
  if (ColliderCarOnBack) ColliderCarOnBack->enabled = true;
  if (Grp_BodyPlusBlobShadow) Grp_BodyPlusBlobShadow->SetActive(true);
  for (const auto& wheel : Wheel_Z_Rotate)
    if (wheel) wheel->SetActive(true);
  deactivated_ = false;
  // The time spent out of play is not time stuck.
  timerBeforeRespawn = 0.0f;
  co_await platform::NextFrame{};
}

platform::Routine CarController::RepawnInitialization() {
  // The driver starts afresh: stalled, backing up, coasting or pushing past a car, none of it
  // outlives the respawn.
  if (b_AutoAcceleration && carAI) carAI->ResetAfterRespawn();
  DeactivateCar();

  const RespawnSpot spot = FindRespawnSpot();
  const Vec3 goal = spot.position + Vec3(0.0f, kRespawnLift, 0.0f);
  // A body thrown out of the world has no place to fly from: it leaves from the spot itself.
  Vec3 p = transform().position();
  if (!platform::IsFinite(p)) p = goal;

  platform::Ref<GameObject> cloud;
  if (RespawnCloud && gameObject().scene() != nullptr) {
    cloud = engine().CloneInto(*RespawnCloud, *gameObject().scene(), nullptr);
    if (cloud) cloud->transform().SetPosition(p);
  }

  // Cars bound for the same checkpoint take turns.
  while (respawnManager && !respawnManager->carCanGoToRespawnPosition(this))
    co_await platform::NextFrame{};

  // The cloud hides the car for a second.
  t = 0.0f;
  while (t < 1.0f) {
    if (!b_Pause) t = StepToward(t, 1.0f, time().deltaTime());
    co_await platform::NextFrame{};
  }

  // The flight: each frame a growing share of the way left, landing exactly on the spot.
  t = 0.0f;
  while (true) {
    if (!b_Pause) {
      t = StepToward(t, 1.0f, time().deltaTime());
      if (t >= 1.0f) {
        PlaceAt(goal, spot.rotation);
        break;
      }
      const float f = 1.0f - std::cos(t * std::numbers::pi_v<float> / 2.0f);
      p += (goal - p) * f;
      Quat rotation = rb ? rb->rotation() : transform().rotation();
      if (!platform::IsFinite(rotation)) rotation = spot.rotation;
      PlaceAt(p, BlendRotation(rotation, spot.rotation, f));
    }
    co_await platform::NextFrame{};
  }
  if (cloud) engine().Destroy(cloud.get());

  // The car hangs above a car that stands on its spot until that car moves on; a spot taken
  // for longer than a moment (a stopped car, an idle player) sends it on to the next free
  // checkpoint along the road. Nor does it come back in a pause: that would let the body go
  // while the race is frozen.
  float blocked = 0.0f;
  while (b_Pause || (respawnManager && respawnManager->carCanRespawn(this))) {
    if (!b_Pause && respawnManager) {
      blocked += time().deltaTime();
      if (blocked >= kSpotWait) {
        blocked = 0.0f;
        if (GameObject* next = respawnManager->NextFreeCheckpoint(this, kRespawnLift)) {
          respawnManager->MoveCarToCheckpoint(this, next);
          const platform::Transform& place = next->transform();
          PlaceAt(place.position() + Vec3(0.0f, kRespawnLift, 0.0f), place.rotation());
        }
      }
    }
    co_await platform::NextFrame{};
  }
  if (respawnManager) respawnManager->UpdateCarToRespawn(this);
  ActivateCar();

  // A player gets a second to take the wheel again before a new respawn can be asked for.
  if (!b_AutoAcceleration) {
    t = 0.0f;
    while (t < 1.0f) {
      if (!b_Pause) t = StepToward(t, 1.0f, time().deltaTime());
      co_await platform::NextFrame{};
    }
  }
  b_CarIsRespawning = false;
  co_await platform::NextFrame{};
}

platform::Routine CarController::I_AllowRandomCarValue() {
  // Closes the gate before the first wait, so the landing test in the drive step fails until the
  // routine opens it again.
  b_allowRandomCarValue = false;
  if (carAI && carAI->enabled) carAI->F_RandomCarValues();
  t = 0.0f;
  while (t < 1.0f) {
    if (!b_Pause) t = StepToward(t, 1.0f, time().deltaTime());
    co_await platform::NextFrame{};
  }
  // A second landing within that second starts no second routine.
  b_allowRandomCarValue = true;
}

void CarController::CheckSurface() {
  // No table, or an empty one: the car keeps the grip it was built with.
  if (!gripSurface || gripSurface->listOfSurface.empty()) return;
  const grip_Datas& table = *gripSurface;
  RaycastHit hit;
  const Vec3 from = rb ? rb->position() : transform().position();
  if (!Physics::Raycast(engine().physics(), from, -kUp, kSurfaceRayLength, platform::kAllLayers,
                        hit, rb.get()))
    return;
  const GameObject* ground = hit.gameObject();
  const std::string_view tag =
      ground != nullptr ? std::string_view(ground->tag()) : std::string_view(platform::kUntagged);
  // Values are copied only when the kind of ground changes; the first entry of a tag wins.
  if (const int index = table.IndexOf(tag); index >= 0) {
    if (index != LastSuface) ApplySurface(table.listOfSurface[static_cast<std::size_t>(index)]);
    LastSuface = index;
    return;
  }
  if (table.FirstMissOf(tag))
    platform::Log::Warning("Zarvo Creator : ground \"" +
                           (ground != nullptr ? ground->Path() : std::string("?")) +
                           "\" has the tag \"" + std::string(tag) +
                           "\", which the surface table does not list; cars there drive on "
                           "its default surface \"" +
                           table.listOfSurface.front()._Tag + "\"");
  if (LastSuface == 0) return;
  ApplySurface(table.listOfSurface.front());
  LastSuface = 0;
}

// CoeffZ itself is not touched: the drive step moves it toward CoeffZWhenCarIsSlow when the car is
// slow and not driven. BrakeForce acts at once, on both the drag and the angular damping.
void CarController::ApplySurface(const grip_Datas::_Surface& surface) {
  CoeffZWhenCarIsSlow = surface.CoeffZWhenCarIsSlow;
  GripForward = surface.GripForward;
  BrakeForce = surface.BrakeForce;
  SlideCoeff = surface.SlideCoeff;
  SlideEulerAngleY = surface.SlideEulerAngleY;
}

}  // namespace pitlane
