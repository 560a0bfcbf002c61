/*
 * Turns an Escape or pad Back press into a press on one listed button, after checking that
 * navigation is not suspended.
 */
#include "frontend/back_button.h"

#include "input/binding_keys.h"
#include "platform/engine.h"
#include "platform/scene.h"
#include "platform/settings.h"

namespace pitlane {

void BackButtons::Start() {
  ReadPadBack();
}

void BackButtons::ReadPadBack() {
  for (int player = 1; player <= 2; ++player)
    padBack_[player - 1] = BindingKeyCode(
        engine().settings().GetString(BindingKey(player, BindingDevice::Pad, kBindBack)));
}

void BackButtons::Update() {
  // Ends most frames here, before the settings are read.
  if (!input().AnyKeyDown()) return;
  // Read again at every press: the remapping page may have just changed them.
  ReadPadBack();
  const bool back = input().GetKeyDown(platform::KeyCode::Escape) ||
                    input().GetKeyDown(padBack_[0]) || input().GetKeyDown(padBack_[1]);
  if (!back) return;
  // A scene without an event system does not block the press.
  const platform::EventSystem* focus = platform::EventSystem::InScene(scene());
  if (focus != nullptr && !focus->sendNavigationEvents) return;
  for (const auto& button : buttons)
    if (button && button->IsInteractable()) {
      // Stopping at the first match matters: pressing it may make a later button in the list
      // pressable.
      button->Press();
      return;
    }
}

}  // namespace pitlane
