#pragma once

#include <memory>
#include <string>

#include "platform/component.h"
#include "platform/fields.h"
#include "platform/routine.h"
#include "platform/ui.h"

namespace pitlane::platform {
class AsyncLoad;
}

namespace pitlane {

class MainMenu;
class Menu_Manager;

// The track page's buttons on "TrackSelection": browse the tracks of the menu's track table
// (previous, current and next pictures, name, background, lock badge), cycle the computer
// drivers' difficulty ("DifficultyChoise": 0 Easy, 1 Medium, 2 Expert), and Play: an open
// track loads behind the loading page with "Loading n%"; a locked one offers a rewarded video
// that opens it, or the alert when none is ready.
class UIButtons final : public platform::Component {
  PITLANE_TYPE(UIButtons)

 public:
  static constexpr int kLoadingPage = 10;

  platform::Ref<MainMenu> obj_MainMenu;
  platform::Ref<platform::Text> LoadingText;
  platform::Ref<platform::Image> S_CurrentBackground;
  platform::Ref<platform::Text> TextTableName;
  bool b_lock = true;
  platform::Ref<platform::Text> TextDifficulty;
  platform::Ref<Menu_Manager> menuManager;
  // Play's label ("PLAY", or "LOCKED" on a locked track) and the lock badge's line that says
  // how the track opens.
  platform::Ref<platform::Text> playLabel;
  platform::Ref<platform::Text> lockHint;

  void Fields(platform::FieldVisitor& v) override;
  void Methods(platform::MethodVisitor& m) override;
  void Awake() override;
  void Start() override;

  void LastScene();
  void NextScene();
  void LoadASceneWhenPlayIsPressed_MainMenu();
  void Unlock_A_Lock();
  void UnlockRewardedClicked();
  // The reward: the current track opens for good.
  void F_Reward();
  void chooseDifficulty();
  void UIButtonUpdateLeaderboardSystem();
  void F_QuitGame();
  platform::Routine AsynchronousLoad();

  // "Loading n%" for a loader progress (0..0.9 while reading, 0.9 once ready).
  static std::string LoadingLabel(float progress);
  static std::string DifficultyName(int difficulty);
  // The load Play started; null before. Lets a headless front door wait for the loader.
  const std::shared_ptr<platform::AsyncLoad>& pendingLoad() const { return pendingLoad_; }
  // Set by F_QuitGame; the front door ends the run when it sees it.
  static bool quitRequested;

 private:
  void ShowTrack(int index, bool wrappedBack);
  void UpdateLock();
  // The championship whose win opens the current track; empty when none does.
  std::string ChampionshipToWin() const;
  std::shared_ptr<platform::AsyncLoad> pendingLoad_;
  bool loading_ = false;
};

}  // namespace pitlane
