#pragma once

#include "platform/component.h"
#include "platform/fields.h"
#include "platform/input.h"
#include "platform/math.h"
#include "platform/routine.h"

namespace pitlane {

class Cam_Follow;
class CarController;
class Game_Manager;

// The views a player chooses between on a follow camera (the object with Cam_Follow and the
// Camera): the follow view the camera gives by itself, a far chase view and a bumper view, in
// turn on the player's "Camera" binding, and a look back while the "LookBack" binding is held;
// a hard knock shakes the view for a moment.
//
// The follow camera is never disturbed: each frame, after the physics steps, this turns the
// camera's pose into the chosen view for drawing and for the sound, and puts the follow pose
// back at the end of the frame, so the follow camera goes on smoothing from its own pose and a
// change of view back to it is seamless. Nothing here touches the race.
class CameraModes final : public platform::Component {
  PITLANE_TYPE(CameraModes)

 public:
  enum class View { Follow, Chase, Bumper };
  static constexpr int kViews = 3;

  // Whose view: 1 or 2 (the race's car list entry player - 1).
  int player = 1;
  // Found on "Game_Manager" and on this object when unset.
  platform::Ref<Game_Manager> gameManager;
  platform::Ref<Cam_Follow> follow;
  // The chase view: the follow view's distance and height times these.
  float chaseDistance = 2.1f;
  float chaseHeight = 1.8f;
  // The bumper view, in the car's own frame (x right, y up, z forward), world units; and how
  // far it looks down, degrees.
  platform::Vec3 bumperPoint{0.0f, 0.3f, 0.3f};
  float bumperPitch = 4.0f;
  // A knock's shake: how long it lasts (s) and how far a knock of strength 1 throws the view.
  float shakeSeconds = 0.4f;
  float shakeDistance = 0.09f;

  void Fields(platform::FieldVisitor& v) override;
  void Methods(platform::MethodVisitor& m) override;
  void Start() override;
  void Update() override;

  View view() const { return view_; }
  bool lookingBack() const { return lookingBack_; }
  // The next view: follow, chase, bumper, follow …
  void NextView();
  // A knock of `strength` (0..1, more is clamped): the view shakes for `shakeSeconds`, a
  // stronger knock taking over from a weaker one.
  void Shake(float strength);
  float shakeLeft() const { return shakeLeft_; }
  // The car this view belongs to; null before the race has its cars.
  CarController* Car() const;

 private:
  platform::Routine PutTheFollowPoseBack();

  View view_ = View::Follow;
  bool lookingBack_ = false;
  platform::KeyCode cameraKey_ = platform::KeyCode::None;
  platform::KeyCode cameraButton_ = platform::KeyCode::None;
  platform::KeyCode lookKey_ = platform::KeyCode::None;
  platform::KeyCode lookButton_ = platform::KeyCode::None;
  float shakeLeft_ = 0.0f;
  float shakeStrength_ = 0.0f;
  // The follow camera's own pose, to put back after drawing.
  platform::Vec3 followPosition_{0.0f};
  platform::Quat followRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  bool overridden_ = false;
};

}  // namespace pitlane
