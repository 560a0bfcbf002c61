#pragma once

namespace pitlane::platform {

class TypeRegistry;

// Registers the engine's own component types (physics, sound, widgets). The engine calls this
// when it is created.
void RegisterPlatformTypes(TypeRegistry& types);

}  // namespace pitlane::platform
