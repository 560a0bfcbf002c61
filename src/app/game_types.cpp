#include "app/game_types.h"

#include "data/difficulty_manager.h"
#include "data/inventory_car.h"
#include "data/inventory_global_prefs.h"
#include "platform/type_registry.h"

namespace pitlane::app {

// One line per type, grouped by folder.
void RegisterGameTypes(platform::TypeRegistry& types) {
  // data
  types.RegisterAsset<InventoryCar>();
  types.RegisterAsset<InventoryGlobalPrefs>();
  types.RegisterComponent<DifficultyManager>();
}

}  // namespace pitlane::app
