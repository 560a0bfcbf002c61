#pragma once

#include "platform/core/component.h"
#include "platform/scene/fields.h"
#include "platform/ui/ui.h"

namespace pitlane {

// A button's highlight: while the pointer is over it or it has the focus, marker `slotNumber`
// (0, 1 or 2) of the three is shown and the other two hidden; leaving hides all three. Other
// slot numbers change nothing.
class Zarvo_ButtonTasks final : public platform::Component {
  PITLANE_TYPE(Zarvo_ButtonTasks)

 public:
  platform::Ref<platform::GameObject> objArrow_01;
  platform::Ref<platform::GameObject> objArrow_02;
  platform::Ref<platform::GameObject> objArrow_03;
  int slotNumber = 0;

  void Fields(platform::FieldVisitor& v) override;
  // Listens to the button on the same object.
  void Start() override;

  void OnPointerEnter(const platform::PointerEventData& data);
  void OnSelect();
  void OnPointerExit(const platform::PointerEventData& data);
  void OnDeselect();

 private:
  void Show();
  void Hide();
};

}  // namespace pitlane
