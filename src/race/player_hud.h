#pragma once

#include <vector>

#include "ai/track_route.h"
#include "platform/component.h"
#include "platform/fields.h"
#include "platform/math.h"
#include "platform/ui.h"

namespace pitlane {

class GhostCar;
class Game_Manager;
class LapCounter;

// One player's race display around the position panel: the lap panel (the current lap's time,
// the last and the best lap), the split at the line against the player's best lap (green when
// faster, red when slower; the first lap shows its time), "Final lap" as the last lap begins,
// the gap to the ghost in Time Trial, and the "Wrong way" sign while the car has been heading
// against the route for `wrongWaySeconds`.
//
// It sits on the player's display group and, once the race is set up, stretches the group
// over the player's view (the whole screen, or the player's half of a split one) and puts the
// minimap in a corner of it that nothing else uses; without the player in the race the group
// is hidden. It reads the race and writes its own texts only.
class PlayerHud final : public platform::Component {
  PITLANE_TYPE(PlayerHud)

 public:
  // 1 or 2.
  int player = 1;
  // Found on "Game_Manager", "StartLine_lapCounter", "Track_Path" and "TimeTrialGhost" when
  // unset.
  platform::Ref<Game_Manager> gameManager;
  platform::Ref<LapCounter> lapCounter;
  platform::Ref<TrackRoute> route;
  platform::Ref<GhostCar> ghostCar;
  platform::Ref<platform::Text> txt_LapTime;
  platform::Ref<platform::Text> txt_LastLap;
  platform::Ref<platform::Text> txt_BestLap;
  platform::Ref<platform::Text> txt_Split;
  platform::Ref<platform::Text> txt_FinalLap;
  platform::Ref<platform::Text> txt_GhostGap;
  platform::Ref<platform::GameObject> obj_WrongWay;
  platform::Ref<platform::GameObject> obj_GhostGap;
  // The panel of the three lap texts (and the ghost gap), under the position panel.
  platform::Ref<platform::RectTransform> lapPanel;
  // The player's minimap, placed in a free corner of the view.
  platform::Ref<platform::RectTransform> minimap;
  // Seconds the split and the final-lap sign stay up.
  float splitSeconds = 3.0f;
  float finalLapSeconds = 3.0f;
  // Seconds against the route before the sign shows.
  float wrongWaySeconds = 1.0f;
  platform::Color fasterColor{0.30f, 0.88f, 0.48f, 1.0f};
  platform::Color slowerColor{1.0f, 0.36f, 0.29f, 1.0f};

  void Fields(platform::FieldVisitor& v) override;
  void Start() override;
  void Update() override;

  // What the sign and the gap go by, for tests.
  bool wrongWayShown() const;
  float againstTheRouteSeconds() const { return againstSeconds_; }

 private:
  void SetUp();
  void ShowLapPanel(int slot);
  void WatchTheLine(int slot, float dt);
  void WatchTheHeading(int slot, float dt);
  void ShowGhostGap(int slot, float dt);
  void PrepareGhost();

  bool setUp_ = false;
  bool present_ = false;
  int marksSeen_ = 0;
  float splitLeft_ = 0.0f;
  float finalLapLeft_ = 0.0f;
  float againstSeconds_ = 0.0f;
  RouteTracker heading_;
  // Time Trial: the ghost's total route distance at each of its poses, never decreasing, and
  // the player's own.
  std::vector<float> ghostDistances_;
  float ghostSecondsPerPose_ = 0.0f;
  bool ghostPrepared_ = false;
  RouteTracker ghostGap_;
  float ghostRefresh_ = 0.0f;
};

}  // namespace pitlane
