/*
 * Starts the race's music once the first car's countdown flag clears, lowers it during a pause and
 * fades it out after the players finish. Start mutes the source and keeps its authored volume;
 * Update moves the stage from Grid through Racing to Finished and eases one level, which scales
 * that volume.
 */
#include "race/race_music.h"

#include "platform/engine.h"
#include "race/game_manager.h"
#include "race/pause_manager.h"
#include "vehicle/cam_follow.h"
#include "vehicle/car_controller.h"

namespace pitlane {

void RaceMusic::Fields(platform::FieldVisitor& v) {
  v("gameManager", gameManager);
  v("pauseManager", pauseManager);
  v("fadeInSeconds", fadeInSeconds);
  v("fadeOutSeconds", fadeOutSeconds);
  v("pauseFadeSeconds", pauseFadeSeconds);
  v("pausedLevel", pausedLevel);
}

void RaceMusic::Start() {
  source_ = GetComponent<platform::AudioSource>();
  if (source_) {
    // Read before the mute, since Update overwrites the source's volume every frame.
    authored_ = source_->volume;
    source_->volume = 0.0f;
  }
  if (!gameManager)
    if (platform::GameObject* found = engine().Find("Game_Manager"))
      gameManager = found->GetComponent<Game_Manager>();
  if (!pauseManager)
    if (platform::GameObject* found = engine().Find("PauseManager"))
      pauseManager = found->GetComponent<PauseManager>();
}

namespace {

const CarController* CarIn(const Game_Manager& race, std::size_t slot) {
  return slot < race.list_Cars.size() ? race.list_Cars[slot].get() : nullptr;
}

}  // namespace

bool RaceMusic::RaceReleased() const {
  const CarController* first = gameManager ? CarIn(*gameManager, 0) : nullptr;
  return first != nullptr && !first->b_CountdownActivate;
}

bool RaceMusic::PlayersFinished() const {
  if (!gameManager) return false;
  // Player 2 races only in a split screen; otherwise the second car is the computer's.
  const bool split = gameManager->cam_P2 && gameManager->cam_P2->gameObject().activeSelf();
  for (std::size_t slot = 0; slot < (split ? 2u : 1u); ++slot) {
    const CarController* car = CarIn(*gameManager, slot);
    if (car != nullptr && !car->raceIsFinished) return false;
  }
  // The loop skips empty slots, so without this check a race with no cars would count as finished.
  return CarIn(*gameManager, 0) != nullptr;
}

void RaceMusic::Update() {
  if (!source_) return;
  if (stage_ == Stage::Grid && RaceReleased()) {
    stage_ = Stage::Racing;
    source_->Play();
  }
  if (stage_ == Stage::Racing && PlayersFinished()) stage_ = Stage::Finished;

  const bool paused = pauseManager && pauseManager->paused();
  float target = 0.0f;
  float seconds = fadeOutSeconds;
  if (stage_ == Stage::Racing) {
    target = paused ? pausedLevel : 1.0f;
    // The first fade-in is slow; into the pause and back out of it is quick.
    seconds = fadedIn_ || paused ? pauseFadeSeconds : fadeInSeconds;
  }
  // The fade time covers the full range: 2 seconds with a 0.02 second frame moves the level by
  // 0.01. Zero seconds gives a rate that jumps to the target in one running frame.
  const float rate = seconds > 0.0f ? 1.0f / seconds : 1e9f;
  level_ = platform::StepToward(level_, target, rate * time().deltaTime());
  // A pause that interrupts the first fade-in leaves this unset, so the resume continues at the
  // slow rate.
  if (level_ == 1.0f) fadedIn_ = true;
  source_->volume = authored_ * level_;
  if (stage_ == Stage::Finished && level_ == 0.0f && source_->isPlaying()) source_->Stop();
}

}  // namespace pitlane
