/*
 * Reads numbers out of command-line text and wraps that strict parsing in CLI11 validators, which
 * return an empty string to accept a value or the message to print. The numbers go through
 * std::from_chars, so the user's locale plays no part, and a value counts only when the whole text
 * was consumed. The validators leave the text as it was; they check it and do not convert it.
 * Messages that quote the text pass it through ShownValue first.
 */
#include "app/command_line.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>

namespace pitlane::app {

std::optional<long long> ParseWholeNumber(std::string_view text) {
  long long value = 0;
  const char* end = text.data() + text.size();
  // from_chars takes decimal digits and a leading "-" only: no base prefix, no "+", no spaces.
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // The stop test refuses trailing characters: "12x" reads as 12 with stop left at the "x".
  if (text.empty() || stop != end || error != std::errc()) return std::nullopt;
  return value;
}

std::optional<double> ParseDecimal(std::string_view text) {
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // from_chars accepts "inf" and "nan" as doubles, so finiteness needs its own test.
  if (text.empty() || stop != end || error != std::errc() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

CLI::Validator WholeNumber(long long min, long long max) {
  return CLI::Validator(
      [min, max](std::string& text) -> std::string {
        const std::string range = std::to_string(min) + " to " + std::to_string(max);
        const std::optional<long long> value = ParseWholeNumber(text);
        // Digits that overflow are a number out of range, not a typo.
        const bool digits =
            !text.empty() && text.find_first_not_of("-0123456789") == std::string::npos;
        // "12a" ends here, while "99999999999999999999" fails to parse but is all digits, so it
        // goes on to the range message.
        if (!value && !digits)
          return "\"" + ShownValue(text) + "\" is not a whole number (use " + range + ")";
        if (!value || *value < min || *value > max)
          return ShownValue(text) + " is outside " + range;
        return {};
      },
      "", "");
}

CLI::Validator AnyWholeNumber() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        const std::optional<long long> value = ParseWholeNumber(text);
        if (!value || *value < std::numeric_limits<int>::min() ||
            *value > std::numeric_limits<int>::max())
          return "\"" + ShownValue(text) + "\" is not a whole number (digits, as in 3)";
        return {};
      },
      "", "");
}

CLI::Validator Seed() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        std::uint64_t value = 0;
        const char* end = text.data() + text.size();
        // Read as unsigned because seeds above 9223372036854775807 do not fit ParseWholeNumber's
        // long long. For an unsigned type from_chars takes no minus sign, so "-1" is refused.
        const auto [stop, error] = std::from_chars(text.data(), end, value);
        if (text.empty() || stop != end || error != std::errc())
          return "\"" + ShownValue(text) +
                 "\" is not a seed (a whole number from 0 to 18446744073709551615)";
        return {};
      },
      "", "");
}

CLI::Validator Seconds(double min, double max) {
  return CLI::Validator(
      [min, max](std::string& text) -> std::string {
        double value = 0.0;
        const char* end = text.data() + text.size();
        const auto [stop, error] = std::from_chars(text.data(), end, value);
        // On result_out_of_range from_chars leaves value at 0.0, so "1e999" passes this test and
        // gets the range message below. ParseDecimal would fold both cases into nullopt.
        if (text.empty() || stop != end || error == std::errc::invalid_argument ||
            !std::isfinite(value))
          return "\"" + ShownValue(text) + "\" is not a number of seconds";
        char range[64];
        std::snprintf(range, sizeof range, "%g to %g", min, max);
        if (error == std::errc::result_out_of_range || value < min || value > max)
          return ShownValue(text) + " is outside " + range + " seconds";
        return {};
      },
      "", "");
}

CLI::Validator NotEmpty(const std::string& what) {
  return CLI::Validator(
      [what](std::string& text) -> std::string {
        if (text.empty()) return "an empty name is not " + what;
        return {};
      },
      "", "");
}

bool HasControlCharacter(std::string_view text) {
  // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and would
  // count as control characters.
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

std::string ShownValue(std::string_view value, std::size_t maxLength) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  // The limit applies to the output, where an escaped byte takes four characters. With a limit of
  // 60, 60 letters are shown whole and 61 end in "... (61 bytes)".
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto byte = static_cast<unsigned char>(value[i]);
    // Never cut inside a character of several bytes.
    if (shown.size() >= maxLength && (byte & 0xC0) != 0x80) {
      shown += "... (" + std::to_string(value.size()) + " bytes)";
      break;
    }
    if (byte < 0x20 || byte == 0x7F) {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 15];
    } else {
      shown += value[i];
    }
  }
  return shown;
}

}  // namespace pitlane::app
