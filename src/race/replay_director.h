#pragma once

#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/component.h"
#include "platform/fields.h"
#include "platform/math.h"
#include "platform/ui.h"

namespace pitlane {

class Game_Manager;
class LapCounter;
class TrackRoute;

// How a replay is shown, in the race's own scene: a camera of its own in place of the players'
// (theirs stop drawing; the race's pages are hidden) and an overlay that names the car followed,
// its place and lap, the race clock and the replay's speed. The camera is either trackside, at
// one of a ring of stations along the route that it cuts between as the followed car passes,
// zooming in on the car, or chasing the car from behind. It follows the leader until a car is
// chosen. The replay's front door begins and ends it and drives its choices; it never touches
// the race.
class ReplayDirector final : public platform::Component {
  PITLANE_TYPE(ReplayDirector)

 public:
  enum class View { Trackside, Chase };

  // Found on "Game_Manager", "StartLine_lapCounter" and "Track_Path" when unset; the camera on
  // this object.
  platform::Ref<Game_Manager> gameManager;
  platform::Ref<LapCounter> lapCounter;
  platform::Ref<TrackRoute> route;
  platform::Ref<platform::Camera> camera;
  platform::Ref<platform::Text> txt_Car;
  platform::Ref<platform::Text> txt_Clock;
  platform::Ref<platform::Text> txt_Speed;
  platform::Ref<platform::GameObject> obj_Message;
  platform::Ref<platform::Text> txt_Message;
  // The stations: about this far apart along the route, this far beside it and this high,
  // world units.
  float stationSpacing = 14.0f;
  float stationSide = 3.6f;
  float stationHeight = 2.2f;

  void Fields(platform::FieldVisitor& v) override;
  void Methods(platform::MethodVisitor& m) override;
  void Update() override;

  // Shows the replay: this object and its overlay on, the players' cameras and the race's pages
  // hidden. End puts them back and hides this again.
  void Begin();
  void End();
  bool showing() const { return showing_; }

  // The next (+1) or previous (-1) car of the race to follow, in slot order.
  void NextCar(int step);
  void NextView();
  View view() const { return view_; }
  // The car slot followed now: the chosen one, or the leader.
  int followed() const;
  bool followingTheLeader() const { return chosen_ < 0; }
  // The trackside station in use, and how many there are.
  int station() const { return station_; }
  int stations() const { return static_cast<int>(stations_.size()); }
  // The replay's speed or state as the overlay shows it ("2x", "PAUSED").
  void ShowSpeed(const std::string& text);
  // A line across the middle of the picture (the end of the replay); empty hides it.
  void ShowMessage(const std::string& text);
  // Puts the camera where the view wants it now (also while the replay is held still).
  void Place();

 private:
  struct Station {
    float along = 0.0f;
    platform::Vec3 position{0.0f};
  };
  void BuildStations();
  void ShowOverlay();
  // The route distance of a car slot (0 for an empty one).
  float Along(int slot) const;
  bool Present(int slot) const;
  void HideTheRace(bool hide);

  bool showing_ = false;
  View view_ = View::Trackside;
  int chosen_ = -1;
  int station_ = -1;
  int stationFor_ = -1;
  std::vector<Station> stations_;
  // What Begin hid, to give back.
  std::vector<platform::Ref<platform::Camera>> hiddenCameras_;
  std::vector<platform::Ref<platform::AudioListener>> hiddenListeners_;
  std::vector<std::pair<platform::Ref<platform::CanvasGroup>, float>> hiddenCanvases_;
};

}  // namespace pitlane
