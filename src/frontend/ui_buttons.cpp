/*
 * Runs the track page of the menu: browsing tracks, showing whether the one on display is open,
 * choosing the difficulty and loading the track. The shared state is in obj_MainMenu, above all
 * CurrentScene, which ShowTrack moves and the other methods read. Play starts AsynchronousLoad for
 * an open track; for a locked one it goes to Unlock_A_Lock, which offers a rewarded video or
 * explains how the track opens. F_Reward stores the unlock. While loading_ is set, browsing and
 * Play ignore presses.
 */
#include "frontend/ui_buttons.h"

#include <algorithm>
#include <cmath>

#include "championship/championship_m.h"
#include "championship/leaderboard_system.h"
#include "data/championship_inventory.h"
#include "frontend/main_menu.h"
#include "frontend/menu_manager.h"
#include "platform/ads.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene_manager.h"
#include "platform/settings.h"

namespace pitlane {

bool UIButtons::quitRequested = false;

namespace {

constexpr std::string_view kDifficultyKey = "DifficultyChoise";

// "n0": a whole number with thousands separated by commas.
std::string Grouped(long long value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  // Works from the right, so an insertion does not shift the positions still to come: 1234567 gets
  // a comma at 4, then at 1, giving 1,234,567.
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<std::size_t>(at), ",");
  return value < 0 ? "-" + digits : digits;
}

}  // namespace

void UIButtons::Fields(platform::FieldVisitor& v) {
  v("obj_MainMenu", obj_MainMenu);
  v("LoadingText", LoadingText);
  v("S_CurrentBackground", S_CurrentBackground);
  v("TextTableName", TextTableName);
  v("b_lock", b_lock);
  v("TextDifficulty", TextDifficulty);
  v("menuManager", menuManager);
  v("playLabel", playLabel);
  v("lockHint", lockHint);
}

void UIButtons::Methods(platform::MethodVisitor& m) {
  m("LastScene", &UIButtons::LastScene);
  m("NextScene", &UIButtons::NextScene);
  m("LoadASceneWhenPlayIsPressed_MainMenu", &UIButtons::LoadASceneWhenPlayIsPressed_MainMenu);
  m("Unlock_A_Lock", &UIButtons::Unlock_A_Lock);
  m("UnlockRewardedClicked", &UIButtons::UnlockRewardedClicked);
  m("F_Reward", &UIButtons::F_Reward);
  m("chooseDifficulty", &UIButtons::chooseDifficulty);
  m("UIButtonUpdateLeaderboardSystem", &UIButtons::UIButtonUpdateLeaderboardSystem);
  m("F_QuitGame", &UIButtons::F_QuitGame);
}

std::string UIButtons::LoadingLabel(float progress) {
  // The load waits at 0.9 until it may activate, so 0.9 counts as complete: 0.45 shows as 50%, and
  // anything above 0.9 stays at 100%.
  const float p = std::clamp(progress / 0.9f, 0.0f, 1.0f);
  // Rounded half away from zero, as "n0" formats.
  return "Loading " + Grouped(std::llround(static_cast<double>(p) * 100.0)) + "%";
}

// An empty result marks a value outside 0 to 2; Awake tests for it to warn and leave the label
// alone.
std::string UIButtons::DifficultyName(int difficulty) {
  switch (difficulty) {
    case 0:
      return "Easy";
    case 1:
      return "Medium";
    case 2:
      return "Expert";
    default:
      return {};
  }
}

void UIButtons::Awake() {
  if (platform::GameObject* holder = engine().Find("ScrollMenu_Manager"))
    obj_MainMenu = holder->GetComponent<MainMenu>();
  UpdateLock();
  if (TextDifficulty) {
    const int stored = engine().settings().GetInt(kDifficultyKey);
    const std::string name = DifficultyName(stored);
    if (!name.empty())
      TextDifficulty->text = name;
    else
      platform::Log::Warning("\"DifficultyChoise\" holds " + std::to_string(stored) +
                             ", not 0, 1 or 2; the next press chooses again");
  }
}

void UIButtons::Start() {
  if (obj_MainMenu && obj_MainMenu->ButtonLock && obj_MainMenu->IsOpen(obj_MainMenu->CurrentScene))
    b_lock = false;
  // The table on the track page shows the track on display from the first look (and the run
  // just entered after a Time Trial).
  UIButtonUpdateLeaderboardSystem();
}

// Empty when the menu, the championship manager or its inventory is absent. Callers answer an
// empty name with their wording about the video.
std::string UIButtons::ChampionshipToWin() const {
  const MainMenu* menu = obj_MainMenu.get();
  const championshipM* manager = championshipM::instance.get();
  if (menu == nullptr || manager == nullptr || !manager->champInventory) return {};
  const championshipInventory& championships = *manager->champInventory;
  return championships.NameToWinFor(
      championships.ChampionshipOfTrack(menu->SceneAt(menu->CurrentScene)));
}

void UIButtons::UpdateLock() {
  MainMenu* menu = obj_MainMenu.get();
  if (menu == nullptr) return;
  const bool open = menu->IsOpen(menu->CurrentScene);
  if (menu->ButtonLock) menu->ButtonLock->SetActive(!open);
  // Without a ButtonLock object b_lock stays set even for an open track; Play then passes through
  // Unlock_A_Lock, which loads straight away in that case.
  b_lock = !(menu->ButtonLock && open);
  if (playLabel) playLabel->text = open ? "PLAY" : "LOCKED";
  if (lockHint && !open) {
    const std::string championship = ChampionshipToWin();
    std::string upper = championship;
    // Only ASCII letters change, so the bytes of accented UTF-8 letters pass through intact.
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    lockHint->text =
        championship.empty() ? "WATCH A VIDEO\nTO OPEN IT" : "WIN " + upper + "\nTO OPEN IT";
  }
}

// Needs obj_MainMenu, which both callers check. The index may lie one past either end, such as -1
// from LastScene on track 0, so only the result of Wrapped is used below.
void UIButtons::ShowTrack(int index, bool) {
  MainMenu& menu = *obj_MainMenu;
  const int count = menu.TrackCount();
  if (count <= 0) return;
  const int c = menu.Wrapped(index);
  if (menu.S_LastScene) menu.S_LastScene->sprite = menu.SpriteAt(menu.Wrapped(c - 1));
  if (menu.S_CurrentScene) menu.S_CurrentScene->sprite = menu.SpriteAt(c);
  if (menu.S_NextScene) menu.S_NextScene->sprite = menu.SpriteAt(menu.Wrapped(c + 1));
  // Must come before UpdateLock, which reads CurrentScene to decide what the lock and its hint
  // show.
  menu.CurrentScene = c;
  UpdateLock();
  menu.ShowBackground(S_CurrentBackground.get(), c);
  if (TextTableName) TextTableName->text = menu.NameAt(c);
  if (menu.TextTableName) menu.TextTableName->text = menu.NameAt(c);
  engine().settings().SetInt(MainMenu::kLastTrackKey, c);
  UIButtonUpdateLeaderboardSystem();
}

void UIButtons::LastScene() {
  if (!obj_MainMenu || loading_) return;
  ShowTrack(obj_MainMenu->CurrentScene - 1, true);
}

void UIButtons::NextScene() {
  if (!obj_MainMenu || loading_) return;
  ShowTrack(obj_MainMenu->CurrentScene + 1, false);
}

// With no stored choice the first press picks 0, Easy. After that 0 goes to 1, 1 to 2, and (2 + 1)
// % 3 returns to 0.
void UIButtons::chooseDifficulty() {
  platform::SettingsStore& settings = engine().settings();
  int next = 0;
  if (settings.HasKey(kDifficultyKey)) {
    // A stored value out of range (a hand-edited store) starts the cycle again at Easy.
    const int old = settings.GetInt(kDifficultyKey);
    next = old >= 0 && old <= 2 ? (old + 1) % 3 : 0;
  }
  settings.SetInt(kDifficultyKey, next);
  if (TextDifficulty) TextDifficulty->text = next == 2 ? "Expert" : next == 1 ? "Medium" : "Easy";
}

void UIButtons::LoadASceneWhenPlayIsPressed_MainMenu() {
  if (loading_) return;
  if (b_lock)
    Unlock_A_Lock();
  else
    StartRoutine("AsynchronousLoad", AsynchronousLoad());
}

void UIButtons::Unlock_A_Lock() {
  MainMenu* menu = obj_MainMenu.get();
  if (menu == nullptr) return;
  if (menu->TextTableName) menu->TextTableName->text = menu->NameAt(menu->CurrentScene);
  // A track that turns out to be open, or a page without a lock object, needs no unlocking and
  // goes on to load.
  if (!menu->ButtonLock || menu->IsOpen(menu->CurrentScene)) {
    b_lock = false;
    StartRoutine("AsynchronousLoad", AsynchronousLoad());
    return;
  }
  UnlockRewardedClicked();
  platform::Log::Info("Script your code to unlock this Scene");
}

void UIButtons::UnlockRewardedClicked() {
  platform::AdsProvider& ads = engine().ads();
  if (ads.IsRewardedVideoReady()) {
    // The callback may run after this component is gone; the Ref lets it notice that, where a
    // plain pointer could not.
    platform::Ref<UIButtons> self(this);
    // Only a video watched to the end earns the track.
    ads.ShowRewardedVideo([self](bool watched) {
      if (self && watched) self->F_Reward();
    });
    return;
  }
  // Offline there is no video to watch: the alert says how the track opens instead.
  const std::string championship = ChampionshipToWin();
  const std::string message = championship.empty()
                                  ? std::string(Menu_Manager::kVideoUnavailable)
                                  : "This track is locked. Win " + championship + " to open it.";
  if (menuManager) {
    menuManager->ShowAlert(message);
    return;
  }
  platform::Log::Info(message);
}

void UIButtons::F_Reward() {
  MainMenu* menu = obj_MainMenu.get();
  if (menu == nullptr) return;
  const int current = menu->CurrentScene;
  const std::string key = menu->LockKey(current);
  if (key.empty()) return;
  engine().settings().SetString(key, MainMenu::kUnlocked);
  b_lock = false;
  if (menu->ButtonLock) menu->ButtonLock->SetActive(false);
  // A negative index turns into a huge unsigned number and fails this test as well, so one
  // comparison covers both ends.
  if (static_cast<std::size_t>(current) < menu->UnlockOrLock.size())
    menu->UnlockOrLock[static_cast<std::size_t>(current)] = true;
  UpdateLock();
}

void UIButtons::UIButtonUpdateLeaderboardSystem() {
  if (platform::GameObject* holder = engine().Find("LeaderboardSystem"))
    if (auto* board = holder->GetComponent<LeaderboardSystem>()) board->UpdateLeaderboard();
}

void UIButtons::F_QuitGame() {
  platform::Log::Info("Quit");
  quitRequested = true;
}

platform::Routine UIButtons::AsynchronousLoad() {
  if (loading_) co_return;
  const std::string sceneName =
      obj_MainMenu ? obj_MainMenu->SceneAt(obj_MainMenu->CurrentScene) : std::string();
  // Checked before loading_ is set, so a track that cannot be loaded leaves the buttons working.
  if (sceneName.empty() || engine().scenes().BuildIndexOf(sceneName) < 0) {
    platform::Log::Warning("Zarvo Creator : UIButtons: track \"" + sceneName +
                           "\" is not in the build list; nothing loads");
    co_return;
  }
  // One load at a time: presses during it are ignored.
  loading_ = true;
  if (menuManager) {
    menuManager->GoToOtherPageWithHisNumber(kLoadingPage);
    // Lets the frame with the loading page finish before the load begins.
    co_await platform::EndOfFrame{};
  }
  pendingLoad_ = engine().scenes().LoadAsync(sceneName);
  // Activation is held back so that the label can reach 100% first. The loop then waits for
  // progress to read exactly 0.9f before it lets the scene in.
  pendingLoad_->SetAllowSceneActivation(false);
  while (!pendingLoad_->isDone()) {
    if (LoadingText) LoadingText->text = LoadingLabel(pendingLoad_->progress());
    if (pendingLoad_->progress() == 0.9f) pendingLoad_->SetAllowSceneActivation(true);
    co_await platform::NextFrame{};
  }
  // After a failure the buttons must work again; after a success the flag stays set and presses
  // remain ignored.
  if (pendingLoad_->failed()) loading_ = false;
  co_await platform::NextFrame{};
}

}  // namespace pitlane
