/*
 * Fills the picture, name and position text of a track preview from the selected championship.
 * Both public methods end in Show, which looks the manager up by object name on each call, so
 * nothing is cached between calls. When the manager, the championship or the track is absent, the
 * widgets keep what they showed before.
 */
#include "frontend/update_sprite_scale.h"

#include "championship/championship_m.h"
#include "platform/engine.h"

namespace pitlane {

void UpdateSpriteScale::Fields(platform::FieldVisitor& v) {
  v("trackSprite", trackSprite);
  v("trackName", trackName);
  v("trackPositionInList", trackPositionInList);
}

void UpdateSpriteScale::Methods(platform::MethodVisitor& m) {
  m("Zarvo_UpdateTrackSprite", &UpdateSpriteScale::Zarvo_UpdateTrackSprite);
  m("Zarvo_UpdateNextTrackSprite", &UpdateSpriteScale::Zarvo_UpdateNextTrackSprite);
}

void UpdateSpriteScale::Zarvo_UpdateTrackSprite() {
  Show(0);
}

void UpdateSpriteScale::Zarvo_UpdateNextTrackSprite() {
  platform::GameObject* holder = engine().Find("championshipManager");
  const championshipM* manager = holder ? holder->GetComponent<championshipM>() : nullptr;
  if (manager != nullptr) Show(manager->currentTrackInTheList);
}

void UpdateSpriteScale::Show(int track) {
  platform::GameObject* holder = engine().Find("championshipManager");
  const championshipM* manager = holder ? holder->GetComponent<championshipM>() : nullptr;
  const _Championship* championship = manager ? manager->SelectedChampionship() : nullptr;
  // The sprite list decides which tracks exist here. The sign is tested before the cast, since a
  // negative index would turn into a huge unsigned value.
  if (championship == nullptr || track < 0 ||
      static_cast<std::size_t>(track) >= championship->scenesSprite.size())
    return;
  const auto k = static_cast<std::size_t>(track);
  if (trackSprite) trackSprite->sprite = championship->scenesSprite[k];
  // The name list has its own bound because it can be shorter than the sprite list.
  if (trackName && k < championship->TracksName.size())
    trackName->text = championship->TracksName[k];
  // Tracks are counted from 0 but shown from 1: track 1 with four names reads "Track 2/4".
  if (trackPositionInList)
    trackPositionInList->text = "Track " + std::to_string(track + 1) + "/" +
                                std::to_string(championship->TracksName.size());
}

}  // namespace pitlane
