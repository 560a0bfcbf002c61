#pragma once

#include "ai/track_route.h"
#include "platform/core/component.h"
#include "platform/scene/fields.h"

namespace pitlane {

class CarController;
class LapView;

// The car's follower of the track route, on the car's root object beside CarController. Each
// frame it slides the car's target marker ("P<n>_Target") along the route 1.45 units ahead of
// the car's progress, turned along the route, advances the progress (never backward) and counts
// route laps. While its car is paused it does nothing.
class CarPathFollow final : public platform::Component {
  PITLANE_TYPE(CarPathFollow)

 public:
  // The car's route target marker; the computer driver steers toward its child.
  platform::Ref<platform::GameObject> target;
  // World units along the route, 0..route length after each lap wrap.
  float progressDistance = 0.0f;
  platform::Ref<TrackRoute> Track;
  // How many times the progress has wrapped around the route, plus one.
  int iLapCounter = 1;

  void Fields(platform::FieldVisitor& v) override;
  void Methods(platform::MethodVisitor& m) override;
  void Start() override;
  void Update() override;

  RoutePoint progressPoint() const { return progressPoint_; }
  void SetProgressPoint(const RoutePoint& point) { progressPoint_ = point; }

  // Takes "P<n>_Target" again for the car's current player number.
  void MultiplayerUpdateCarFollowtarget();

  // Route laps whose notification reached the lap counter on "StartLine_lapCounter".
  int lapNotifications() const { return lapNotifications_; }
  bool pathExists() const { return pathExist; }

  // How far ahead of the progress the target runs, world units of route distance.
  static constexpr float kTargetLead = 1.45f;

 private:
  RoutePoint progressPoint_;
  bool pathExist = false;
  platform::Ref<LapView> sLapCounter;  // the race's LapCounter
  platform::Ref<CarPathFollow> carPathFollow;
  int lapNotifications_ = 0;
  // The car beside it: while that car is paused its progress and target stand still.
  platform::Ref<CarController> car_;
};

}  // namespace pitlane
