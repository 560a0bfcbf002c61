#include "vehicle/cam_follow.h"

#include <algorithm>
#include <cmath>

#include "platform/engine.h"
#include "platform/render/camera.h"
#include "vehicle/car_controller.h"

namespace pitlane {

namespace {

// The signed difference from `from` to `to` the short way round, degrees in [-180, 180).
float DeltaAngle(float from, float to) {
  float delta = std::fmod(to - from + 180.0f, 360.0f);
  if (delta < 0.0f) delta += 360.0f;
  return delta - 180.0f;
}

// Heading of a placement: its rotation about the world's vertical axis, degrees.
float Heading(const platform::Transform& place) {
  return place.eulerAngles().y;
}

}  // namespace

void Cam_Follow::Fields(platform::FieldVisitor& v) {
  v("target", target);
  v("distance", distance);
  v("height", height);
  v("rotationDamping", rotationDamping);
  v("heightDamping", heightDamping);
  v("b_Pause", b_Pause);
  v("b_Find_Target_Automatically", b_Find_Target_Automatically);
}

void Cam_Follow::Methods(platform::MethodVisitor& m) {
  m("Pause", &Cam_Follow::Pause);
}

void Cam_Follow::Start() {
  if (!b_Find_Target_Automatically) return;
  // The last car of the scene's order wins.
  for (platform::GameObject* car : engine().FindAllWithTag("Car"))
    if (auto* controller = car->GetComponent<CarController>()) target = controller->camTarget;
}

void Cam_Follow::FixedUpdate() {
  if (b_Pause || !target) return;
  const float dt = time().deltaTime();
  const platform::Transform& followed = target->transform();
  const platform::Vec3 goal = followed.position();
  platform::Transform& place = transform();

  const float current = Heading(place);
  const float angle = current + DeltaAngle(current, Heading(followed)) *
                                    std::clamp(rotationDamping * dt, 0.0f, 1.0f);
  const float camHeight = platform::Blend(place.position().y, goal.y + height, heightDamping * dt);

  const float radians = glm::radians(angle);
  const platform::Vec3 ahead{std::sin(radians), 0.0f, std::cos(radians)};
  platform::Vec3 position = goal - ahead * distance;
  position.y = camHeight;
  place.SetPosition(position);
  place.LookAt(goal, platform::kUp);
}

void Cam_Follow::InitCamera(CarController* car, bool split) {
  if (car != nullptr) target = car->camTarget;
  if (!split) return;
  if (auto* camera = GetComponent<platform::Camera>()) camera->rect = {0.0f, 0.0f, 0.5f, 1.0f};
}

void Cam_Follow::InitCameraHorizontal(CarController* car, bool split, const std::string& name) {
  if (car != nullptr) target = car->camTarget;
  if (!split) return;
  auto* camera = GetComponent<platform::Camera>();
  if (camera == nullptr) return;
  // Each half reaches half a screen past the edge, so the car sits in the middle of the
  // half that is shown.
  if (name == "P1") camera->rect = {0.0f, 0.5f, 1.0f, 1.0f};
  if (name == "P2") camera->rect = {0.0f, -0.5f, 1.0f, 1.0f};
}
void Cam_Follow::Pause() {
  b_Pause = !b_Pause;
}

}  // namespace pitlane
