#include "frontend/main_menu_init.h"

#include "championship/championship_m.h"
#include "frontend/main_menu_manage_chooses.h"
#include "frontend/menu_manager.h"
#include "input/default_inputs.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene_manager.h"
#include "platform/settings.h"

namespace pitlane {

void MainMenuInit::Fields(platform::FieldVisitor& v) {
  v("menuManager", menuManager);
  v("eventSystem", eventSystem);
  v("Case01_FirstSelectedObject", Case01_FirstSelectedObject);
  v("Case02_FirstSelectedObject", Case02_FirstSelectedObject);
  v("Case03_FirstSelectedObject", Case03_FirstSelectedObject);
  v("leaderboard", leaderboard);
  v("leaderboardShadow", leaderboardShadow);
  v("difficulty_01", difficulty_01);
  v("raceSetUp", raceSetUp);
  v("difficulty_02", difficulty_02);
  v("difficulty_03", difficulty_03);
  v("difficulty_04", difficulty_04);
  v("resetStoredSettings", resetStoredSettings);
}

void MainMenuInit::Methods(platform::MethodVisitor& m) {
  m("Zarvo_Init", &MainMenuInit::Zarvo_Init);
}

void MainMenuInit::Awake() {
  // The menu reads the bindings too (the pads' confirm, player 2's car keys): a fresh store
  // gets the defaults before anything of the menu starts, as a race or the remapping page
  // would write them.
  WriteDefaultInputsIfMissing(engine().settings(), nullptr);
  Zarvo_Init();
  if (resetStoredSettings) engine().settings().DeleteAll();
}

void MainMenuInit::Start() {
  // Nothing waits for it: the menu works without it.
  engine().scenes().LoadAsync("GameplayEssentials", platform::LoadMode::Additive);
}

void MainMenuInit::Zarvo_Init() {
  StartRoutine("Zarvo_Init", InitRoutine());
}

void MainMenuInit::Focus(platform::GameObject* object) {
  platform::EventSystem* focus = eventSystem.get();
  if (focus == nullptr) focus = platform::EventSystem::InScene(scene());
  if (focus != nullptr && object != nullptr) focus->SetSelectedGameObject(object);
}

platform::Routine MainMenuInit::InitRoutine() {
  co_await platform::EndOfFrame{};
  if (championshipM* manager = championshipM::instance.get()) {
    manager->currentTrackInTheList = 0;
    manager->listScore.clear();
  }
  platform::SettingsStore& settings = engine().settings();
  const std::string& mode = settings.GetString("Which_GameMode");
  Menu_Manager* pages = menuManager.get();
  const auto show = [pages](int page) {
    if (pages != nullptr) pages->GoToOtherPageWithHisNumber(page);
  };
  if (settings.GetInt("WeAreOnTrack") != 1) {
    platform::Log::Info("Start On hub Menu");
    show(kHubPage);
    Focus(Case02_FirstSelectedObject.get());
  } else if (mode == "OnlineMultiPlayer") {
    show(kHubPage);
    Focus(Case02_FirstSelectedObject.get());
  } else if (mode == "Championship") {
    show(kChampionshipPage);
  } else {
    if (mode != "Arcade" && mode != "TimeTrial")
      platform::Log::Warning("\"Which_GameMode\" holds \"" + mode +
                             "\", none of Arcade, TimeTrial, Championship, OnlineMultiPlayer; "
                             "showing the track page");
    show(kSelectionPage);
    Focus(Case01_FirstSelectedObject.get());
  }
  if (settings.GetInt("WeAreOnTrack") == 1 && mode != "OnlineMultiPlayer")
    // Back from a race the menu opens on a later page: the pages behind it show the choices
    // the race was set up with (the championship's car page, player 2's arrows).
    if (platform::GameObject* holder = engine().Find("MainMenuManageChooses"))
      if (auto* chooses = holder->GetComponent<MainMenuManageChooses>())
        chooses->ShowStoredChoices();
  settings.SetInt("WeAreOnTrack", 0);

  const bool timeTrial = mode == "TimeTrial";
  for (const auto* shown : {&leaderboard, &leaderboardShadow})
    if (*shown) (*shown)->SetActive(timeTrial);
  for (const auto* shown : {&difficulty_01, &difficulty_02, &difficulty_03, &difficulty_04})
    if (*shown) (*shown)->SetActive(!timeTrial);
  if (raceSetUp) raceSetUp->SetActive(mode == "Arcade");
  co_await platform::NextFrame{};
}

}  // namespace pitlane
