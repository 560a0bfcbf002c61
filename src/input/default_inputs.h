#pragma once

namespace pitlane::platform {
class SettingsStore;
}

namespace pitlane {

class DefaultInputsValues;

// Writing the default bindings. The race controller calls these at the race scene's creation
// and the remapping page when it starts and from its reset button, so both write exactly the
// same 36 keys (2 players x 2 devices x 9 actions).

// Writes the defaults from `values` when given (InputsData), else from the built-in table
// (InputsNoData). Every key is overwritten.
void DefaultInputsParameters(platform::SettingsStore& settings, const DefaultInputsValues* values);

// Stores the built-in table: player 1 first (pad actions in index order, then keyboard), then
// player 2.
void InputsNoData(platform::SettingsStore& settings);

// Stores the bindings of an authored asset, entry 0 for player 1 and entry 1 for player 2:
// pad Left, Right, Acceleration, Break from `Gamepad` 0-3, Respawn, Validate, Back, Pause from
// `Gamepad` 5-8; keyboard Left, Right, Acceleration, Break from `Desktop` 0-3 and Respawn from
// `Desktop` 5. "Other" and the keyboard Validate, Back and Pause are always stored empty. A
// binding the asset does not hold (a missing player, or a list shorter than 9 `Gamepad` or 6
// `Desktop` entries) gets its built-in default, with one warning per short list.
void InputsData(platform::SettingsStore& settings, const DefaultInputsValues& values);

// The once-per-store guard: when the store has no "PP_1_Desktop_Left" yet, writes the defaults
// (DefaultInputsParameters) and returns true; otherwise writes nothing and returns false.
bool WriteDefaultInputsIfMissing(platform::SettingsStore& settings,
                                 const DefaultInputsValues* values);

}  // namespace pitlane
