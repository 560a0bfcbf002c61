#pragma once

// Checks shared by every command of the game's command line: numbers read the way a player
// writes them, names that must not be empty, and values shown back in messages. Each check
// says what is wrong in the player's words, where the command-line library's own would print
// "Could not convert" or the limits of a double.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

namespace pitlane::app {

// A whole number in decimal digits with an optional leading "-" ("16", "-3"), nothing else:
// "0x10", "+4", "1e3", " 5" and "" are not numbers. nullopt also when it does not fit.
std::optional<long long> ParseWholeNumber(std::string_view text);
// A number in decimal ("0.02", "1e-3"); nullopt for anything else, infinities and NaN included.
std::optional<double> ParseDecimal(std::string_view text);

// Validators for command-line options; their messages name the value and what is accepted.
// A whole number from `min` to `max`.
CLI::Validator WholeNumber(long long min, long long max);
// A whole number of any size an int holds, whose range the command checks itself later (its
// message then says what the command accepts).
CLI::Validator AnyWholeNumber();
// An unsigned 64-bit seed.
CLI::Validator Seed();
// Seconds from `min` to `max`.
CLI::Validator Seconds(double min, double max);
// A name or path that is not empty; `what` names it ("a track", "a settings file").
CLI::Validator NotEmpty(const std::string& what);

// `value` fit for a one-line message: control characters written as \xNN (so a name can neither
// break the line nor drive the terminal) and cut to about `maxLength` bytes with "...".
std::string ShownValue(std::string_view value, std::size_t maxLength = 60);
// Whether `text` holds a control character (below 0x20, or 0x7F).
bool HasControlCharacter(std::string_view text);

}  // namespace pitlane::app
