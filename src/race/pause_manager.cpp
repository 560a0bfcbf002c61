/*
 * Pauses, resumes, restarts and leaves a race. Toggle carries a pause or a resume to the
 * countdown, race manager, cars, cameras, particle effects and lap counter, while PauseGame and
 * ResumeGame decide whether it runs. Update remembers the menu page shown before the pause so that
 * ResumeGame can return to it. Restarting and quitting both go through scene loads and leave the
 * race in place when they can't proceed.
 */
#include "race/pause_manager.h"

#include <string>

#include "ai/car_ai.h"
#include "frontend/menu_manager.h"
#include "platform/core/log.h"
#include "platform/engine.h"
#include "platform/render/particle_system.h"
#include "platform/scene/scene_manager.h"
#include "platform/ui/ui.h"
#include "race/countdown.h"
#include "race/game_manager.h"
#include "race/lap_counter.h"
#include "race/mobile_init_after_pause.h"
#include "vehicle/cam_follow.h"
#include "vehicle/car_controller.h"

namespace pitlane {

using platform::GameObject;

void PauseManager::Methods(platform::MethodVisitor& m) {
  m("PauseGame", &PauseManager::PauseGame);
  m("ResumeGame", &PauseManager::ResumeGame);
  m("RestartRace", &PauseManager::RestartRace);
  m("QuitToMenu", &PauseManager::QuitToMenu);
}

void PauseManager::Start() {
  if (GameObject* canvas = engine().Find("Canvas_MainMenu"))
    pages_ = canvas->GetComponent<Menu_Manager>();
  if (pages_) pageBeforePause_ = pages_->CurrentPage;
}

void PauseManager::Update() {
  // The remembered page stays fixed while the race is paused or the pause page is up; otherwise
  // the pause page would replace the one to go back to.
  if (!paused() && pages_ && pages_->CurrentPage != kPausePage)
    pageBeforePause_ = pages_->CurrentPage;
}

void PauseManager::PauseGame() {
  // Two requests in one frame would cancel each other out, so the second is ignored. Toggle
  // records the frame, so a PauseGame call right after a resume in the same frame is dropped too.
  if (time().frameCount == lastToggleFrame_) return;
  Toggle();
}

// The same calls serve both directions, so each part called here has to switch its own state every
// time.
void PauseManager::Toggle() {
  lastToggleFrame_ = time().frameCount;
  ++pauseToggles_;
  platform::Engine& game = engine();

  if (GameObject* manager = game.Find("Game_Manager")) {
    if (auto* countdown = manager->GetComponent<Countdown>()) {
      countdown->Pause();
    } else if (!reportedNoCountdown_) {
      // Toggle runs on every pause and resume; the flag limits the warning to one.
      reportedNoCountdown_ = true;
      platform::Log::Warning("Zarvo Creator : \"" + manager->Path() +
                             "\" carries no Countdown; the pause freezes the race without it");
    }
    if (auto* race = manager->GetComponent<Game_Manager>()) race->Pause();
  }
  for (GameObject* car : game.FindAllWithTag("Car")) {
    if (auto* controller = car->GetComponent<CarController>()) controller->Pause();
    if (auto* driver = car->GetComponent<CarAI>()) driver->Pause();
  }
  for (GameObject* camera : game.FindAllWithTag("CarCamera"))
    if (auto* follow = camera->GetComponent<Cam_Follow>()) follow->Pause();
  // Effects that play are held and effects that were held go on. One that has already ended
  // stays ended: started here it would play through the pause and then be held, on screen, for
  // good by the resume.
  for (GameObject* holder : game.FindAllWithTag("ParticleSystem")) {
    auto* effect = holder->GetComponent<platform::ParticleSystem>();
    if (effect == nullptr) continue;
    if (effect->isPlaying())
      effect->Pause();
    else if (effect->isPaused())
      effect->Play();
  }
  if (GameObject* line = game.Find("StartLine_lapCounter"))
    if (auto* counter = line->GetComponent<LapCounter>()) counter->b_Pause = !counter->b_Pause;
  platform::Log::Info(paused() ? "Race paused" : "Race resumed");
}

void PauseManager::ResumeGame() {
  Menu_Manager* pages = pages_.get();
  // Only the pause page is left this way; a resume from another page keeps that page.
  if (pages != nullptr && pages->CurrentPage == kPausePage)
    pages->GoToOtherPageWithHisNumber(pageBeforePause_);
  if (GameObject* holder = engine().Find("EventSystem"))
    if (auto* focus = holder->GetComponent<platform::EventSystem>())
      focus->SetSelectedGameObject(nullptr);
  // The check keeps a resume from pausing a race that is already running.
  if (paused()) Toggle();
  // This reads the page after the change above, so the driving buttons return only if the race
  // page is now showing. Without a menu manager they are always asked to return.
  if (pages == nullptr || pages->CurrentPage == kInRacePage)
    for (MobileInitAfterPause* buttons : gameObject().GetComponents<MobileInitAfterPause>())
      buttons->ActivateMobileInput();
}

void PauseManager::RestartRace() {
  // Loading the running scene by its own name starts it afresh.
  const platform::Status loading = engine().scenes().Load(scene().name());
  if (!loading.ok())
    platform::Log::Warning("Restart race: " + loading.error().message + "; the race stays");
}

void PauseManager::QuitToMenu() {
  constexpr std::string_view kMenu = "Menu";
  // A negative index means the scene is not in the build list, so no load is tried.
  if (engine().scenes().BuildIndexOf(kMenu) < 0) {
    platform::Log::Info(
        "Quit to menu: there is no \"Menu\" scene in the build list yet; the "
        "race stays on its pause page");
    return;
  }
  const platform::Status loading = engine().scenes().Load(kMenu);
  if (!loading.ok()) platform::Log::Warning("Quit to menu: " + loading.error().message);
}

}  // namespace pitlane
