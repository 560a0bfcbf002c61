#pragma once

#include "platform/audio.h"
#include "platform/component.h"
#include "platform/fields.h"

namespace pitlane {

class Game_Manager;
class PauseManager;

// The race's music, on "RaceMusic" beside the piece's AudioSource (streamed and looping): silent
// on the grid, it starts as the race is released (GO) and fades in, falls to `pausedLevel` while
// the race is paused and comes back when it goes on, and fades out once every player has
// finished, then stops. The source plays at the volume it was authored with times the fade;
// the options' music volume is the sound output's (SoundLevels sets it).
class RaceMusic final : public platform::Component {
  PITLANE_TYPE(RaceMusic)

 public:
  // Found on "Game_Manager" and "PauseManager" when unset.
  platform::Ref<Game_Manager> gameManager;
  platform::Ref<PauseManager> pauseManager;
  float fadeInSeconds = 2.0f;
  float fadeOutSeconds = 3.0f;
  // Seconds between full and the paused level, either way.
  float pauseFadeSeconds = 0.4f;
  float pausedLevel = 0.25f;

  void Fields(platform::FieldVisitor& v) override;
  void Start() override;
  void Update() override;

  enum class Stage { Grid, Racing, Finished };
  Stage stage() const { return stage_; }
  // The fade, 0..1.
  float level() const { return level_; }

 private:
  bool RaceReleased() const;
  bool PlayersFinished() const;

  platform::Ref<platform::AudioSource> source_;
  float authored_ = 1.0f;
  float level_ = 0.0f;
  bool fadedIn_ = false;
  Stage stage_ = Stage::Grid;
};

}  // namespace pitlane
