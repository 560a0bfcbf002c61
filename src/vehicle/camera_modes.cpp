/*
 * Once per frame Update reads the player's keys, stores the pose Cam_Follow left on the shared
 * transform, builds the chosen view from that pose or from the car's body, and adds any shake on
 * top. It writes the result only when it differs, and sets `overridden_` so that the end-of-frame
 * routine started in Start restores the stored pose. Without that restore, Cam_Follow's next step
 * would smooth from the altered pose, and the chase scaling would compound frame after frame.
 */
#include "vehicle/camera_modes.h"

#include <algorithm>
#include <cmath>

#include "input/binding_keys.h"
#include "platform/engine.h"
#include "platform/settings.h"
#include "race/game_manager.h"
#include "vehicle/cam_follow.h"
#include "vehicle/car_controller.h"

namespace pitlane {

namespace {

using platform::Quat;
using platform::Vec3;

// Where the look point sits above the followed point in the far views, world units, so the
// car stays in the lower half of the picture.
constexpr float kChaseLookLift = 0.15f;

}  // namespace

void CameraModes::Fields(platform::FieldVisitor& v) {
  v("player", player);
  v("gameManager", gameManager);
  v("follow", follow);
  v("chaseDistance", chaseDistance);
  v("chaseHeight", chaseHeight);
  v("bumperPoint", bumperPoint);
  v("bumperPitch", bumperPitch);
  v("shakeSeconds", shakeSeconds);
  v("shakeDistance", shakeDistance);
}

void CameraModes::Methods(platform::MethodVisitor& m) {
  m("NextView", &CameraModes::NextView);
}

void CameraModes::Start() {
  if (!gameManager) gameManager = engine().FindComponent<Game_Manager>("Game_Manager");
  if (!follow) follow = GetComponent<Cam_Follow>();
  const platform::SettingsStore& settings = engine().settings();
  // Bindings are looked up only here, so one changed later has no effect on this component until
  // Start runs again.
  auto key = [&](BindingDevice device, BindingAction action) {
    return BindingKeyCode(BindingValue(settings, player, device, action));
  };
  cameraKey_ = key(BindingDevice::Desktop, kBindCamera);
  cameraButton_ = key(BindingDevice::Pad, kBindCamera);
  lookKey_ = key(BindingDevice::Desktop, kBindLookBack);
  lookButton_ = key(BindingDevice::Pad, kBindLookBack);
  StartRoutine("PutTheFollowPoseBack", PutTheFollowPoseBack());
}

void CameraModes::NextView() {
  // Wraps from Bumper (2) to Follow (0), which needs `kViews` to equal the number of enumerators.
  view_ = static_cast<View>((static_cast<int>(view_) + 1) % kViews);
}

void CameraModes::Shake(float strength) {
  // Knocks compare by strength times time left. With 0.4 s shakes, a 0.5 knock scores 0.2: it
  // replaces a full one with 0.1 s left but not one with 0.3 s left.
  strength = std::clamp(strength, 0.0f, 1.0f);
  // A weaker knock while a stronger one still shakes changes nothing.
  if (shakeLeft_ > 0.0f && strength * shakeSeconds < shakeStrength_ * shakeLeft_) return;
  shakeStrength_ = strength;
  shakeLeft_ = shakeSeconds;
}

CarController* CameraModes::Car() const {
  // Rejecting players below 1 keeps `player - 1` from wrapping to a huge index.
  if (!gameManager || player < 1) return nullptr;
  const auto& cars = gameManager->list_Cars;
  const auto k = static_cast<std::size_t>(player - 1);
  return k < cars.size() ? cars[k].get() : nullptr;
}

void CameraModes::Update() {
  const platform::Input& keys = input();
  if (keys.GetKeyDown(cameraKey_) || keys.GetKeyDown(cameraButton_)) NextView();
  lookingBack_ = keys.GetKey(lookKey_) || keys.GetKey(lookButton_);
  const bool paused = follow && follow->b_Pause;
  if (!paused) shakeLeft_ = std::max(0.0f, shakeLeft_ - time().deltaTime());

  const CarController* car = Car();
  const platform::GameObject* aim = follow ? follow->target.get() : nullptr;
  if (car == nullptr || aim == nullptr) return;
  platform::Transform& place = transform();
  followPosition_ = place.position();
  followRotation_ = place.rotation();

  const platform::Transform& body = car->transform();
  const Vec3 aimAt = aim->transform().position();
  Vec3 position = followPosition_;
  Quat rotation = followRotation_;
  if (view_ == View::Bumper) {
    // Looking back moves the point behind the car's origin, at half the distance: z 0.3 becomes
    // -0.15.
    const Vec3 point =
        lookingBack_ ? Vec3(bumperPoint.x, bumperPoint.y, -bumperPoint.z * 0.5f) : bumperPoint;
    position = body.TransformPoint(point);
    rotation = body.rotation() *
               platform::QuatFromEuler({bumperPitch, lookingBack_ ? 180.0f : 0.0f, 0.0f});
  } else if (view_ == View::Chase || lookingBack_) {
    // For example, a follow pose 10 behind and 5 above becomes 21 and 9 with the default chase
    // factors.
    Vec3 offset = followPosition_ - aimAt;
    if (view_ == View::Chase) {
      offset.x *= chaseDistance;
      offset.z *= chaseDistance;
      offset.y *= chaseHeight;
    }
    // Looking back, the camera stands as far ahead of the car as it stood behind it.
    if (lookingBack_) {
      // Flattening the heading keeps the car's pitch from changing the camera's distance or
      // height.
      const Vec3 ahead = platform::SafeNormalize(Vec3(body.forward().x, 0.0f, body.forward().z));
      const float behind = std::hypot(offset.x, offset.z);
      offset = Vec3(ahead.x * behind, offset.y, ahead.z * behind);
    }
    position = aimAt + offset;
    const Vec3 look = aimAt + Vec3(0.0f, view_ == View::Chase ? kChaseLookLift : 0.0f, 0.0f);
    rotation = platform::LookRotation(look - position);
  }
  if (shakeLeft_ > 0.0f) {
    // A quick tremor that dies away; worked out from the clock, never from the game's random
    // numbers, so the race stays as it was.
    const float fade = shakeLeft_ / std::max(shakeSeconds, 1e-3f);
    const auto t = static_cast<float>(time().time);
    // Halfway through a 0.5 knock the reach is 0.09 * 0.5 * 0.5 = 0.0225 units.
    const float reach = shakeDistance * shakeStrength_ * fade;
    position +=
        rotation * Vec3(std::sin(t * 71.0f) * reach, std::sin(t * 89.0f + 1.3f) * reach, 0.0f);
  }
  // The plain follow view without shake leaves both copies untouched, so exact comparison works
  // and nothing needs restoring.
  if (position == followPosition_ && rotation == followRotation_) return;
  place.SetPositionAndRotation(position, rotation);
  overridden_ = true;
}

platform::Routine CameraModes::PutTheFollowPoseBack() {
  while (true) {
    co_await platform::EndOfFrame{};
    if (!overridden_) continue;
    overridden_ = false;
    transform().SetPositionAndRotation(followPosition_, followRotation_);
  }
}

}  // namespace pitlane
