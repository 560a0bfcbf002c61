#pragma once

#include "platform/core/component.h"
#include "platform/scene/fields.h"

namespace pitlane {

// The car-selection panels of the menu, on "ObjectsReference": one per player slot, and the
// panel of the layout for more than four cars with its 3-D view.
class objRef_MainMenu final : public platform::Component {
  PITLANE_TYPE(objRef_MainMenu)

 public:
  platform::Ref<platform::GameObject> carSelection_J1;
  platform::Ref<platform::GameObject> carSelection_J2;
  platform::Ref<platform::GameObject> carSelection_J3;
  platform::Ref<platform::GameObject> carSelection_J4;
  platform::Ref<platform::GameObject> carSelection_J4Plus;
  platform::Ref<platform::GameObject> J4Plus_J2_Camera3D;
  bool showOnlyP1andP2 = false;
  bool showMoreThan4Cars = true;

  void Fields(platform::FieldVisitor& v) override {
    v("carSelection_J1", carSelection_J1);
    v("carSelection_J2", carSelection_J2);
    v("carSelection_J3", carSelection_J3);
    v("carSelection_J4", carSelection_J4);
    v("carSelection_J4Plus", carSelection_J4Plus);
    v("J4Plus_J2_Camera3D", J4Plus_J2_Camera3D);
    v("showOnlyP1andP2", showOnlyP1andP2);
    v("showMoreThan4Cars", showMoreThan4Cars);
  }
};

}  // namespace pitlane
