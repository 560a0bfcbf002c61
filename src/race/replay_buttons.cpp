/*
 * Leaves a replay request in one slot shared by the whole program, where a later press overwrites
 * one not yet answered, and keeps the best-run button's visibility in step with the menu's track
 * and the game mode.
 */
#include "race/replay_buttons.h"

#include "frontend/main_menu.h"
#include "platform/engine.h"
#include "platform/settings.h"
#include "race/race_recorder.h"

namespace pitlane {

ReplayButtons::Request& ReplayButtons::Pending() {
  static Request request;
  return request;
}

void ReplayButtons::Fields(platform::FieldVisitor& v) {
  v("obj_BestRun", obj_BestRun);
  v("mainMenu", mainMenu);
}

void ReplayButtons::Methods(platform::MethodVisitor& m) {
  m("WatchReplay", &ReplayButtons::WatchReplay);
  m("WatchBestRun", &ReplayButtons::WatchBestRun);
}

std::string ReplayButtons::TrackOnShow() const {
  return mainMenu ? mainMenu->SceneAt(mainMenu->CurrentScene) : std::string();
}

void ReplayButtons::Update() {
  if (!obj_BestRun) return;
  const platform::SettingsStore& settings = engine().settings();
  const std::string track = TrackOnShow();
  // Both sides start empty, so without a menu the store is not asked and checkedHasRun_ stays
  // false.
  if (track != checkedTrack_) {
    checkedTrack_ = track;
    checkedHasRun_ = !track.empty() && settings.GetRecord(RaceRecorder::BestRunKey(track));
  }
  // The mode is read afresh on each update, as it can change while the track stays the same.
  const bool shown = checkedHasRun_ && settings.GetString("Which_GameMode") == "TimeTrial";
  if (obj_BestRun->activeSelf() != shown) obj_BestRun->SetActive(shown);
}

void ReplayButtons::WatchReplay() {
  Pending() = {Ask::LastRace, {}};
}

void ReplayButtons::WatchBestRun() {
  const std::string track = TrackOnShow();
  if (!track.empty()) Pending() = {Ask::BestRun, track};
}

}  // namespace pitlane
