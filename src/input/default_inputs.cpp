/*
 * Fills a settings store with a default binding for each player, device and driving or menu
 * action, from an authored asset or from the built-in table. Both sources go through StoreDevice,
 * which picks one value per action and writes it, so the set of keys written does not depend on
 * the source. The asset path first warns about short lists and then falls back entry by entry.
 * WriteDefaultInputsIfMissing is the guarded way in; the other entry points overwrite whatever is
 * stored.
 */
#include "input/default_inputs.h"

#include <string>
#include <vector>

#include "data/default_inputs_values.h"
#include "input/binding_keys.h"
#include "platform/core/log.h"
#include "platform/settings/settings.h"

namespace pitlane {
namespace {

using platform::SettingsStore;

constexpr std::array<BindingAction, kBindingActionCount> kAllActions = {
    kBindLeft,    kBindRight,    kBindAcceleration, kBindBreak, kBindOther,
    kBindRespawn, kBindValidate, kBindBack,         kBindPause};

// The asset entries that are read: `Gamepad` all but Other, `Desktop` the driving actions.
bool ReadsFromAsset(BindingDevice device, BindingAction action) {
  if (action == kBindOther) return false;
  if (device == BindingDevice::Desktop)
    return action != kBindValidate && action != kBindBack && action != kBindPause;
  return true;
}

constexpr std::size_t kGamepadEntriesRead = kBindPause + 1;
// A required list length, not a count of bindings: five keyboard entries are read, but Respawn
// sits at index 5, so the list needs six.
constexpr std::size_t kDesktopEntriesRead = kBindRespawn + 1;

// A null `list` selects the built-in table for all the actions; a list, even an empty one, selects
// the asset rules. With a `Desktop` list of four entries, Break (index 3) comes from the list,
// Respawn (index 5) from the table, and Validate is stored empty.
void StoreDevice(SettingsStore& settings, int player, BindingDevice device,
                 const std::vector<std::string>* list) {
  for (BindingAction action : kAllActions) {
    std::string_view value;
    if (list == nullptr)
      value = DefaultBinding(player, device, action);
    else if (!ReadsFromAsset(device, action))
      value = {};
    else if (static_cast<std::size_t>(action) < list->size())
      value = (*list)[action];
    else
      value = DefaultBinding(player, device, action);
    // Written even when the value is empty, so a binding left from an earlier setup does not
    // survive a reset.
    settings.SetString(BindingKey(player, device, action), value);
  }
}

void WarnIfShort(const std::vector<std::string>* list, int player, std::string_view listName,
                 std::size_t needed) {
  const std::size_t size = list != nullptr ? list->size() : 0;
  if (size >= needed) return;
  platform::Log::Warning("DefaultInputsValues: ListOfInputs[" + std::to_string(player - 1) + "]." +
                         std::string(listName) + " holds " + std::to_string(size) + " bindings, " +
                         std::to_string(needed) +
                         " are read; the missing ones get their built-in defaults");
}

}  // namespace

void DefaultInputsParameters(SettingsStore& settings, const DefaultInputsValues* values) {
  if (values != nullptr)
    InputsData(settings, *values);
  else
    InputsNoData(settings);
}

void InputsNoData(SettingsStore& settings) {
  for (int player = 1; player <= kBindingPlayers; ++player) {
    StoreDevice(settings, player, BindingDevice::Pad, nullptr);
    StoreDevice(settings, player, BindingDevice::Desktop, nullptr);
  }
}

void InputsData(SettingsStore& settings, const DefaultInputsValues& values) {
  for (int player = 1; player <= kBindingPlayers; ++player) {
    const std::size_t entry = static_cast<std::size_t>(player - 1);
    const PlayerDefaultInputs* record =
        entry < values.ListOfInputs.size() ? &values.ListOfInputs[entry] : nullptr;
    const std::vector<std::string>* gamepad = record != nullptr ? &record->Gamepad : nullptr;
    const std::vector<std::string>* desktop = record != nullptr ? &record->Desktop : nullptr;
    WarnIfShort(gamepad, player, "Gamepad", kGamepadEntriesRead);
    WarnIfShort(desktop, player, "Desktop", kDesktopEntriesRead);
    // A missing record reads as empty lists, so every binding falls back to its default.
    static const std::vector<std::string> kNone;
    // An empty list rather than null: null would make StoreDevice take "Other" from the built-in
    // table instead of storing it empty.
    StoreDevice(settings, player, BindingDevice::Pad, gamepad != nullptr ? gamepad : &kNone);
    StoreDevice(settings, player, BindingDevice::Desktop, desktop != nullptr ? desktop : &kNone);
  }
}

// One key stands for the whole set: once it exists, other missing bindings are not filled in here.
bool WriteDefaultInputsIfMissing(SettingsStore& settings, const DefaultInputsValues* values) {
  if (settings.HasKey(kBindingsWrittenKey)) return false;
  DefaultInputsParameters(settings, values);
  return true;
}

}  // namespace pitlane
