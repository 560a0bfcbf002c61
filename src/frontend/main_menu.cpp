#include "frontend/main_menu.h"

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/settings.h"

namespace pitlane {

void SeedLeaderboard::Fields(platform::FieldVisitor& v) {
  v("Names", Names);
  v("Score", Score);
  v("Minutes", Minutes);
  v("Seconds", Seconds);
  v("Milli", Milli);
}

std::string SeedLeaderboard::StoredText() const {
  std::string text;
  for (std::size_t j = 0; j < Names.size(); ++j) {
    // A name without its score is an authoring slip: it is seeded with no time rather than
    // reading past the list.
    const std::string score = j < Score.size() ? std::to_string(Score[j]) : "0";
    text += Names[j] + "," + score + ",," + score + ",";
  }
  return text;
}

void MainMenu::Fields(platform::FieldVisitor& v) {
  v("TableName", TableName);
  v("SceneName", SceneName);
  v("UnlockOrLock", UnlockOrLock);
  v("TableSpriteList", TableSpriteList);
  v("TableBackgroundSpriteList", TableBackgroundSpriteList);
  v("TableVector2SpriteList", TableVector2SpriteList);
  v("LeadName", LeadName);
  v("CurrentScene", CurrentScene);
  v("ButtonLock", ButtonLock);
  v("S_LastScene", S_LastScene);
  v("S_CurrentScene", S_CurrentScene);
  v("S_NextScene", S_NextScene);
  v("S_CurrentBackground", S_CurrentBackground);
  v("TextTableName", TextTableName);
}

namespace {

template <class T>
const T* At(const std::vector<T>& list, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < list.size()
             ? &list[static_cast<std::size_t>(index)]
             : nullptr;
}

}  // namespace

std::string MainMenu::LockKey(int index) const {
  const std::string* scene = At(SceneName, index);
  return scene ? *scene + "_Lock" : std::string();
}

bool MainMenu::IsOpen(int index) const {
  const std::string key = LockKey(index);
  return !key.empty() && engine().settings().GetString(key) == kUnlocked;
}

std::string MainMenu::SceneAt(int index) const {
  const std::string* scene = At(SceneName, index);
  return scene ? *scene : std::string();
}

std::string MainMenu::NameAt(int index) const {
  const std::string* name = At(TableName, index);
  return name ? *name : SceneAt(index);
}

std::string MainMenu::SpriteAt(int index) const {
  const std::string* sprite = At(TableSpriteList, index);
  return sprite ? *sprite : std::string();
}

int MainMenu::Wrapped(int index) const {
  const int count = TrackCount();
  if (count <= 0) return 0;
  return ((index % count) + count) % count;
}

void MainMenu::ShowBackground(platform::Image* image, int index) const {
  if (image == nullptr) return;
  if (const std::string* sprite = At(TableBackgroundSpriteList, index)) image->sprite = *sprite;
  if (const platform::Vec3* scale = At(TableVector2SpriteList, index))
    image->transform().SetLocalScale({scale->x, scale->y, 1.0f});
}

void MainMenu::Awake() {
  platform::SettingsStore& settings = engine().settings();
  int current = 0;
  // Against the file, in one commit: a first start of another game on the same store since
  // this one opened it has seeded already, and its runs since must not be seeded over.
  (void)settings.Update([&](platform::SettingsStore::Transaction& stored) {
    if (stored.HasKey(kLastTrackKey)) {
      current = stored.GetInt(kLastTrackKey);
    } else {
      stored.SetInt(kLastTrackKey, 0);
      platform::Log::Info("Start for the first Time");
      // Runs raced before the menu was ever opened (a Time Trial from the command line) are the
      // player's: only a track without a leaderboard gets the seed times.
      for (std::size_t i = 0; i < LeadName.size() && i < SceneName.size(); ++i)
        if (!stored.HasKey(SceneName[i] + "_Lead"))
          stored.SetString(SceneName[i] + "_Lead", LeadName[i].StoredText());
    }
    for (std::size_t i = 0; i < UnlockOrLock.size() && i < SceneName.size(); ++i)
      if (UnlockOrLock[i] && stored.GetString(SceneName[i] + "_Lock") != kUnlocked)
        stored.SetString(SceneName[i] + "_Lock", kUnlocked);
  });
  if (current < 0 || current >= TrackCount()) {
    // Kept as stored: the player's next pick replaces it.
    platform::Log::Warning("\"LastTableLoaded\" is " + std::to_string(current) +
                           " but the menu has " + std::to_string(TrackCount()) +
                           " tracks; showing the first track");
    current = 0;
  }
  CurrentScene = current;

  const std::string lock = settings.GetString(LockKey(current));
  if (!lock.empty() && lock != kUnlocked)
    platform::Log::Warning("\"" + LockKey(current) + "\" holds \"" + lock +
                           "\", which is not \"Unlocked\"; the track shows as locked");
  if (ButtonLock) ButtonLock->SetActive(!IsOpen(current));
  if (TextTableName) TextTableName->text = NameAt(current);
  ShowBackground(S_CurrentBackground.get(), current);
  if (S_CurrentScene) S_CurrentScene->sprite = SpriteAt(current);
  // The side pictures show the shown track's own neighbours from the first look, not only
  // after a browse step.
  if (S_LastScene) S_LastScene->sprite = SpriteAt(Wrapped(current - 1));
  if (S_NextScene) S_NextScene->sprite = SpriteAt(Wrapped(current + 1));
}

}  // namespace pitlane
