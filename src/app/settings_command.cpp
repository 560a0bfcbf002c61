/*
 * Turns a shell command line into one read or one change of the settings file. The parser fills a
 * file, key, value and type shared by the five subcommands; a typed value is then checked while it
 * is still text, and only after that is the store opened. Changes go through Save, which derives
 * the exit status from warnings the store logs, while reads print straight to stdout.
 */
#include "app/settings_command.h"

#include <charconv>
#include <cmath>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <CLI/CLI.hpp>

#include "platform/log.h"
#include "platform/settings.h"

namespace pitlane::app {
namespace {

using platform::SettingsStore;

// The whole text must be used up: "12x" stops at the x, and 2147483648 overflows, so both give
// nullopt. Leading spaces and a plus sign are refused too.
std::optional<int> ParseInt(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::optional<float> ParseFloat(std::string_view text) {
  float value = 0.0f;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // from_chars also reads "inf" and "nan" without an error, so finiteness needs its own test.
  if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// Floats print in the shortest form that reads back to the same float.
std::string FormatFloat(float value) {
  char text[32];
  // to_chars writes no terminating zero, so the string is cut at the returned end pointer.
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// The names match the words that --type accepts, so a type printed by list can be passed back to
// set.
const char* TypeName(SettingsStore::Type type) {
  switch (type) {
    case SettingsStore::Type::Int:
      return "int";
    case SettingsStore::Type::Float:
      return "float";
    case SettingsStore::Type::Text:
      return "text";
  }
  return "?";
}

// The stored type picks the getter. An absent key would be treated as text, so callers make sure
// that the key exists first.
std::string FormatValue(const SettingsStore& store, const std::string& key) {
  switch (store.TypeOf(key).value_or(SettingsStore::Type::Text)) {
    case SettingsStore::Type::Int:
      return std::to_string(store.GetInt(key));
    case SettingsStore::Type::Float:
      return FormatFloat(store.GetFloat(key));
    case SettingsStore::Type::Text:
      return store.GetString(key);
  }
  return {};
}

// Counts every captured warning whatever logged it; only the difference between two calls means
// anything to Save.
std::size_t CountWarnings() {
  std::size_t count = 0;
  for (const platform::Log::Line& line : platform::Log::Captured())
    count += line.level == platform::Log::Level::Warning;
  return count;
}

// Runs a change and tells whether it reached the file. The store keeps a refused change in
// memory and logs a warning (naming the key and the reason); for the game that is enough, but a
// shell command that lost its only effect must say so in its exit status.
template <class Change>
int Save(SettingsStore& store, Change&& change) {
  if (!store.persistent()) {
    std::cerr << "settings: cannot write " << store.path() << "; nothing changed\n";
    return 1;
  }
  // Taken right before the change, so that warnings logged earlier, for instance while opening the
  // file, do not make it fail.
  const std::size_t warningsBefore = CountWarnings();
  change();
  return CountWarnings() == warningsBefore ? 0 : 1;
}

}  // namespace

int RunSettingsCommand(int argc, char** argv) {
  CLI::App app("Reads and edits the player's settings store.", "pitlane settings");
  // Exactly one subcommand must be given; with none, parsing throws and the command ends with
  // status 2.
  app.require_subcommand(1);

  std::string file = platform::DefaultSettingsPath().string();
  std::string key;
  std::string value;
  std::string type = "text";
  // Options are bound by reference to the variables above. Sharing them is fine because a single
  // subcommand runs, and an option left out keeps its initial value.
  const auto addCommand = [&](const char* name, const char* description, bool takesKey) {
    CLI::App* command = app.add_subcommand(name, description);
    command->add_option("--settings", file, "The settings file")->capture_default_str();
    if (takesKey)
      command->add_option("KEY", key, "The setting's name (case-sensitive)")->required();
    return command;
  };
  CLI::App* get = addCommand("get", "Print the value of KEY", true);
  CLI::App* set = addCommand("set", "Store VALUE under KEY", true);
  set->add_option("VALUE", value, "The value, written as its type reads it")->required();
  set->add_option("--type", type, "The value's type")
      ->check(CLI::IsMember({"int", "float", "text"}))
      ->capture_default_str();
  CLI::App* remove = addCommand("delete", "Remove KEY (no error when absent)", true);
  CLI::App* list = addCommand("list", "Print every key as KEY<TAB>TYPE<TAB>VALUE, sorted", false);
  CLI::App* reset = addCommand("reset", "Remove every key", false);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // exit prints the help or the error text. It returns 0 for --help; the library's various other
    // codes are all folded into 2.
    return app.exit(error) == 0 ? 0 : 2;
  }

  // Refuse a bad value before opening, so that a typo never creates or touches the file.
  std::optional<int> intValue;
  std::optional<float> floatValue;
  // The test also fills intValue, which later selects the setter. For text both optionals stay
  // empty.
  if (*set && type == "int" && !(intValue = ParseInt(value))) {
    std::cerr << "settings: \"" << value << "\" is not an int (a whole number from -2147483648 to "
              << "2147483647); nothing stored\n";
    return 2;
  }
  if (*set && type == "float" && !(floatValue = ParseFloat(value))) {
    std::cerr << "settings: \"" << value << "\" is not a finite 32-bit float; nothing stored\n";
    return 2;
  }

  const std::unique_ptr<SettingsStore> store = SettingsStore::Open(file);
  if (*get) {
    // Checked apart from the value, so that a stored empty text (a blank line, status 0) differs
    // from an absent key.
    if (!store->HasKey(key)) {
      std::cerr << "no key " << key << "\n";
      return 1;
    }
    std::cout << FormatValue(*store, key) << "\n";
    return 0;
  }
  // The lambda tests whether an optional is filled, not its number, so a value of 0 is still
  // stored as an int or float.
  if (*set) {
    return Save(*store, [&] {
      if (intValue)
        store->SetInt(key, *intValue);
      else if (floatValue)
        store->SetFloat(key, *floatValue);
      else
        store->SetString(key, value);
    });
  }
  if (*remove) return Save(*store, [&] { store->DeleteKey(key); });
  if (*reset) return Save(*store, [&] { store->DeleteAll(); });
  if (*list) {
    // The keys come from the store itself, which is why the type is dereferenced without a test.
    for (const std::string& each : store->Keys())
      std::cout << each << '\t' << TypeName(*store->TypeOf(each)) << '\t'
                << FormatValue(*store, each) << '\n';
    return 0;
  }
  return 2;
}

}  // namespace pitlane::app
