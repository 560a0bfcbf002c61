#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/component.h"
#include "platform/fields.h"
#include "platform/ui.h"

namespace pitlane {

class Game_Manager;

// The start countdown on the race scene's "Game_Manager" object: once armed it shows the step
// texts of `list_Txt` one second apart, each with its sound, and on the last step ("GO") calls
// Game_Manager::RaceStart. The last text is cleared one second later and the countdown ends
// for good.
class Countdown final : public platform::Component {
  PITLANE_TYPE(Countdown)

 public:
  bool b_Pause = false;
  bool b_ActivateCountdown = false;
  platform::Ref<platform::Text> txt_Countdown;
  std::vector<std::string> list_Txt;
  // Clip names under content/sounds, one per step; an empty name is a silent step.
  std::vector<std::string> list_Audio;
  platform::Ref<Game_Manager> gameManager;

  void Fields(platform::FieldVisitor& v) override;
  void Methods(platform::MethodVisitor& m) override;
  void Start() override;
  void Update() override;

  // Toggles the pause; the step's sound pauses and resumes with it.
  void Pause();

  // Shows step `step`'s text and plays its sound, as a counted second does; a step past the last
  // clears the text. For an online race, whose countdown the server runs.
  void ShowStep(int step);

  // Seconds left; the number of steps before the first counted frame.
  float timer() const { return Timer; }

 private:
  float Timer = 0.0f;
  std::string LastTimer;
  platform::Ref<platform::AudioSource> _audio;
  // list_Audio resolved once, so a step plays without a look-up.
  std::vector<std::shared_ptr<const platform::AudioClip>> clips_;
  // Online races run their own start.
  bool online_ = false;
  // Whether this countdown has released the race.
  bool raceStarted_ = false;

  // One counted frame: the step texts, their sounds and the release on the last step.
  void Step(float dt);
  void StartRace();
};

}  // namespace pitlane
