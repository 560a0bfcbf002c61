#include "platform/platform_types.h"

#include "platform/type_registry.h"

namespace pitlane::platform {

// One line per engine type, so scene files can name it.
void RegisterPlatformTypes(TypeRegistry& types) {
  (void)types;
}

}  // namespace pitlane::platform
