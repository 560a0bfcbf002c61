#pragma once

namespace pitlane::platform {
class TypeRegistry;
}

namespace pitlane::app {

// Registers every game component and data-asset type, so scene and data files can name them.
void RegisterGameTypes(platform::TypeRegistry& types);

}  // namespace pitlane::app
