#pragma once

#include "data/default_inputs_values.h"
#include "platform/core/component.h"
#include "platform/scene/fields.h"

namespace pitlane {

// Holds the default-bindings asset of a scene, for authoring; nothing reads it at run time.
class SetupDefaultInputs final : public platform::Component {
  PITLANE_TYPE(SetupDefaultInputs)

 public:
  platform::Ref<DefaultInputsValues> defaultInputsValues;

  void Fields(platform::FieldVisitor& v) override { v("defaultInputsValues", defaultInputsValues); }
};

}  // namespace pitlane
