/*
 * Hands each component class below to the registry it is given, one template call per class, and
 * keeps no state of its own. Adding a component means adding its line here together with the
 * header that defines it; the includes cover audio, physics, rendering and widgets.
 */
#include "platform/platform_types.h"

#include "platform/audio/audio.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "platform/render/particle_system.h"
#include "platform/render/render.h"
#include "platform/scene/type_registry.h"
#include "platform/ui/ui.h"

namespace pitlane::platform {

// One line per engine type, so scene files can name it.
void RegisterPlatformTypes(TypeRegistry& types) {
  (void)types;
  // Calling a member of the registry needs its full definition, which the matching header only
  // forward declares; type_registry.h supplies it.
  types.RegisterComponent<AudioSource>();
  types.RegisterComponent<AudioListener>();
  types.RegisterComponent<Camera>();
  types.RegisterComponent<ParticleSystem>();
  types.RegisterComponent<Rigidbody>();
  types.RegisterComponent<BoxCollider>();
  types.RegisterComponent<SphereCollider>();
  types.RegisterComponent<CapsuleCollider>();
  types.RegisterComponent<MeshCollider>();
  types.RegisterComponent<RectTransform>();
  types.RegisterComponent<Canvas>();
  types.RegisterComponent<CanvasGroup>();
  types.RegisterComponent<Text>();
  types.RegisterComponent<Image>();
  types.RegisterComponent<Button>();
  types.RegisterComponent<Toggle>();
  types.RegisterComponent<Slider>();
  types.RegisterComponent<EventSystem>();
  types.RegisterComponent<MeshRenderer>();
  types.RegisterComponent<Environment>();
  types.RegisterComponent<TrailRenderer>();
  types.RegisterComponent<ParticleLook>();
  types.RegisterComponent<RoundedRect>();
  types.RegisterComponent<Outline>();
  types.RegisterComponent<SelectableColors>();
}

}  // namespace pitlane::platform
