#include "ai/car_path_follow.h"

#include <cmath>
#include <string>

#include "ai/lap_view.h"
#include "platform/engine.h"
#include "vehicle/car_controller.h"

namespace pitlane {

using platform::GameObject;
using platform::Vec3;

namespace {

std::string TargetName(int playerNumber) {
  return "P" + std::to_string(playerNumber) + "_Target";
}

}  // namespace

void CarPathFollow::Fields(platform::FieldVisitor& v) {
  v("target", target);
  v("progressDistance", progressDistance);
  v("Track", Track);
  v("iLapCounter", iLapCounter);
  v("pathExist", pathExist);
  v("sLapCounter", sLapCounter);
  v("carPathFollow", carPathFollow);
}

void CarPathFollow::Methods(platform::MethodVisitor& m) {
  m("MultiplayerUpdateCarFollowtarget", &CarPathFollow::MultiplayerUpdateCarFollowtarget);
}

void CarPathFollow::Start() {
  MultiplayerUpdateCarFollowtarget();
  if (GameObject* path = engine().Find("Track_Path"))
    if (auto* route = path->GetComponent<TrackRoute>()) Track = route;
  if (Track && Track->waypointCount() > 0) pathExist = true;
  if (GameObject* line = engine().Find("StartLine_lapCounter"))
    if (auto* counter = line->GetComponent<LapView>()) sLapCounter = counter;
  carPathFollow = this;
  car_ = GetComponent<CarController>();
}

void CarPathFollow::Update() {
  // A paused car stands still: moving its progress on would turn its driver elsewhere.
  if (car_ && car_->b_Pause) return;
  if (Track && target && pathExist) {
    const TrackRoute& route = *Track;
    platform::Transform& marker = target->transform();
    marker.SetPosition(route.GetRoutePosition(progressDistance + kTargetLead));
    progressPoint_ = route.GetRoutePoint(progressDistance);
    marker.SetRotation(platform::LookRotation(progressPoint_.direction, platform::kUp));

    // Only a car already past its progress point moves it on, by half the overshoot, so the
    // progress never runs backward.
    const Vec3 delta = progressPoint_.position - transform().position();
    if (glm::dot(delta, progressPoint_.direction) < 0.0f)
      progressDistance += glm::length(delta) * 0.5f;
  }

  // A route without length (fewer than two distinct waypoints) counts no laps.
  if (Track && Track->length() > 0.0f) {
    const float length = Track->length();
    if (progressDistance / length > 1.0f) {
      ++iLapCounter;
      if (sLapCounter) {
        sLapCounter->displayLap(carPathFollow.get());
        ++lapNotifications_;
      }
      progressDistance = std::fmod(progressDistance, length);
    }
  }
}

void CarPathFollow::MultiplayerUpdateCarFollowtarget() {
  auto* car = GetComponent<CarController>();
  if (car == nullptr) return;
  if (GameObject* marker = engine().Find(TargetName(car->playerNumber))) target = marker;
}

}  // namespace pitlane
