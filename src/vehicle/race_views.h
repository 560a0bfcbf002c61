#pragma once

#include <vector>

#include "platform/core/component.h"

namespace pitlane {

class CarController;
class Cam_Follow;

// What the cars and their drivers ask of the folders above them, as small views those fill: the
// race (its Game_Manager), its cameras (CameraModes), the championship (its championshipM) and
// the touch buttons (InitMobileInputs). Scenes and look-ups still name the real components; these
// only let vehicle/ and ai/ ask without including race/, championship/ or input/.

// The race the cars are in.
class RaceView : public platform::Component {
 public:
  // The race's registered controller (Game_Manager::instance); empty once it is destroyed.
  static platform::Ref<RaceView> current;

  // The track page's race set-up, which the race reads when an Arcade race starts: "RaceLaps"
  // (1-9) in place of the lap counter's laps and "RaceCars" (2-8, never fewer than the players)
  // in place of howManyCarsInRace.
  static constexpr const char* kStoredLapsKey = "RaceLaps";
  static constexpr const char* kStoredCarsKey = "RaceCars";
  static constexpr int kMinStoredLaps = 1;
  static constexpr int kMaxStoredLaps = 9;
  static constexpr int kMinStoredCars = 2;
  static constexpr int kMaxStoredCars = 8;

  // Whether the cars wait for the countdown (b_UseCountdown).
  virtual bool usesCountdown() const = 0;
  // Entry k is the car whose playerNumber is k + 1, or empty (list_Cars).
  virtual const std::vector<platform::Ref<CarController>>& cars() const = 0;
  // The second player's camera (cam_P2), or nullptr.
  virtual Cam_Follow* secondCamera() const = 0;
  // The computer drivers' difficulty in this race.
  virtual int RaceDifficulty() const = 0;
};

// What a running championship decides about the cars.
class ChampionshipRules : public platform::Component {
 public:
  // The championship's registered controller (championshipM::instance); empty without one.
  static platform::Ref<ChampionshipRules> current;

  // Whether the cars leave skid marks (b_GlobalSkidMark).
  virtual bool skidMarks() const = 0;
};

// A race camera that follows a car (CameraModes).
class CarCameraView : public platform::Component {
 public:
  // The car it follows, or nullptr.
  virtual CarController* Car() const = 0;
  // Shakes the view, `strength` 0..1.
  virtual void Shake(float strength) = 0;
};

// The touch buttons of the race display, which drive player 1's car.
class TouchButtonsView : public platform::Component {
 public:
  // Points the buttons at this car.
  virtual void F_InitMobileButtons(platform::GameObject* car) = 0;
};

}  // namespace pitlane
