#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/scene/fields.h"
#include "platform/ui/ui.h"

namespace pitlane {

class CarSelection;

// Going back from the track page to the car page: the car panels the mode and the player count
// call for, player 2's browse buttons, and a car in every slot that shows none.
class TrackSelection final : public platform::Component {
  PITLANE_TYPE(TrackSelection)

 public:
  platform::Ref<platform::GameObject> J2;
  platform::Ref<platform::GameObject> J3;
  platform::Ref<platform::GameObject> J4;
  platform::Ref<CarSelection> carSelection;
  platform::Ref<platform::GameObject> button_Trial;
  platform::Ref<platform::Text> TextPlayer2;
  platform::Ref<platform::GameObject> Buttons_Choose_Car;

  void Fields(platform::FieldVisitor& v) override;
  void Methods(platform::MethodVisitor& m) override;

  void BackFromTrackSelection();
  void Zarvo_ActivateMoreThan4Cars();
};

// A picture with two states (say, a button's lit and unlit art).
class SelectASprite final : public platform::Component {
  PITLANE_TYPE(SelectASprite)

 public:
  std::string SpriteOFF;
  std::string SpriteON;

  void Fields(platform::FieldVisitor& v) override;
  void Methods(platform::MethodVisitor& m) override;
  void Start() override;

  void F_Sprite_ON();
  void F_Sprite_OFF();

 private:
  platform::Ref<platform::Image> image_;
};

}  // namespace pitlane
