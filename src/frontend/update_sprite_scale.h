#pragma once

#include "platform/core/component.h"
#include "platform/scene/fields.h"
#include "platform/ui/ui.h"

namespace pitlane {

// The championship track preview: a track's picture, its name and "Track k/n", for the
// selected championship of the championship manager on "championshipManager".
class UpdateSpriteScale final : public platform::Component {
  PITLANE_TYPE(UpdateSpriteScale)

 public:
  platform::Ref<platform::Image> trackSprite;
  platform::Ref<platform::Text> trackName;
  platform::Ref<platform::Text> trackPositionInList;

  void Fields(platform::FieldVisitor& v) override;
  void Methods(platform::MethodVisitor& m) override;

  // The championship's first track ("Track 1/n").
  void Zarvo_UpdateTrackSprite();
  // The manager's current track ("Track k+1/n").
  void Zarvo_UpdateNextTrackSprite();

 private:
  void Show(int track);
};

}  // namespace pitlane
