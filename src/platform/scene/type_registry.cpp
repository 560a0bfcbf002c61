/*
 * Looks up the factory stored under a type name and runs it, so each successful Create call hands
 * the caller a newly made object, while the Has checks build nothing.
 */
#include "platform/scene/type_registry.h"

namespace pitlane::platform {

std::unique_ptr<Component> TypeRegistry::CreateComponent(std::string_view typeName) const {
  auto it = components_.find(typeName);
  return it != components_.end() ? it->second() : nullptr;
}

std::unique_ptr<Object> TypeRegistry::CreateAsset(std::string_view typeName) const {
  auto it = assets_.find(typeName);
  return it != assets_.end() ? it->second() : nullptr;
}

bool TypeRegistry::HasComponent(std::string_view typeName) const {
  return components_.find(typeName) != components_.end();
}

bool TypeRegistry::HasAsset(std::string_view typeName) const {
  return assets_.find(typeName) != assets_.end();
}

// Names come out in sorted order, not registration order, because components_ is a std::map.
std::vector<std::string> TypeRegistry::ComponentNames() const {
  std::vector<std::string> names;
  for (const auto& [name, factory] : components_) names.push_back(name);
  return names;
}

}  // namespace pitlane::platform
