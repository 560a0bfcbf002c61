#pragma once

#include "platform/component.h"
#include "platform/fields.h"
#include "platform/routine.h"
#include "platform/ui.h"

namespace pitlane {

class Menu_Manager;

// The menu scene's start-up: at the end of its first frame, after every component has set
// itself up, it picks the page to open on (the hub on a fresh start or after an online game,
// the championship page after a championship race, the track page after an Arcade or Time
// Trial race), gives that page its focus, clears the return-from-race marker "WeAreOnTrack",
// and shows the leaderboard (Time Trial) or the difficulty objects (other modes) on the track
// page. It also asks for the "GameplayEssentials" scene to be added to the menu.
class MainMenuInit final : public platform::Component {
  PITLANE_TYPE(MainMenuInit)

 public:
  static constexpr int kHubPage = 0;
  static constexpr int kSelectionPage = 2;
  static constexpr int kChampionshipPage = 11;

  platform::Ref<Menu_Manager> menuManager;
  platform::Ref<platform::EventSystem> eventSystem;
  platform::Ref<platform::GameObject> Case01_FirstSelectedObject;
  platform::Ref<platform::GameObject> Case02_FirstSelectedObject;
  platform::Ref<platform::GameObject> Case03_FirstSelectedObject;
  platform::Ref<platform::GameObject> leaderboard;
  platform::Ref<platform::GameObject> leaderboardShadow;
  platform::Ref<platform::GameObject> difficulty_01;
  platform::Ref<platform::GameObject> difficulty_02;
  platform::Ref<platform::GameObject> difficulty_03;
  platform::Ref<platform::GameObject> difficulty_04;
  // The track page's laps and field size, shown in Arcade only.
  platform::Ref<platform::GameObject> raceSetUp;
  // Erases the whole settings store at creation (a development switch).
  bool resetStoredSettings = false;

  void Fields(platform::FieldVisitor& v) override;
  void Methods(platform::MethodVisitor& m) override;
  void Awake() override;
  void Start() override;

  void Zarvo_Init();

 private:
  platform::Routine InitRoutine();
  void Focus(platform::GameObject* object);
};

}  // namespace pitlane
