/*
 * Turns type names into new components and assets through stored factories, in two separate maps,
 * so one name may stand in both. Create and Has calls see just the types registered before them.
 */
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/object.h"

namespace pitlane::platform {

// Component and data-asset classes by their registered type name, the name scene and data
// files use.
class TypeRegistry {
 public:
  template <class T>
  void RegisterComponent() {
    // Registering a name again replaces its earlier factory. The hook flags are set here, where T
    // is still known, before the pointer becomes a plain Component.
    components_[std::string(T::kTypeName)] = [] {
      auto component = std::make_unique<T>();
      component->SetHooks(HookFlagsOf<T>());
      return std::unique_ptr<Component>(std::move(component));
    };
  }
  template <class T>
  void RegisterAsset() {
    assets_[std::string(T::kTypeName)] = [] {
      return std::unique_ptr<Object>(std::make_unique<T>());
    };
  }

  // nullptr for an unknown name.
  std::unique_ptr<Component> CreateComponent(std::string_view typeName) const;
  std::unique_ptr<Object> CreateAsset(std::string_view typeName) const;
  bool HasComponent(std::string_view typeName) const;
  bool HasAsset(std::string_view typeName) const;
  std::vector<std::string> ComponentNames() const;

 private:
  // std::less<> lets find take a string_view without building a std::string.
  std::map<std::string, std::function<std::unique_ptr<Component>()>, std::less<>> components_;
  std::map<std::string, std::function<std::unique_ptr<Object>()>, std::less<>> assets_;
};

}  // namespace pitlane::platform
