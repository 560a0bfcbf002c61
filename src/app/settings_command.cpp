#include "app/settings_command.h"

#include <charconv>
#include <cmath>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <CLI/CLI.hpp>

#include "app/command_line.h"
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
  if (store.readOnly()) {
    // A read-only file or folder is the caller's to change; a full disk may take it later.
    std::cerr << "settings: " << store.lastSaveProblem() << "; nothing changed\n";
    return store.cannotWriteNow() ? 1 : 2;
  }
  if (!store.persistent()) {
    std::cerr << "settings: cannot write " << store.path() << "; nothing changed\n";
    return 1;
  }
  const std::size_t warningsBefore = CountWarnings();
  change();
  return CountWarnings() == warningsBefore ? 0 : 1;
}

std::optional<SettingsStore::Type> ParseType(const std::string& name) {
  if (name == "int") return SettingsStore::Type::Int;
  if (name == "float") return SettingsStore::Type::Float;
  if (name == "text") return SettingsStore::Type::Text;
  return std::nullopt;
}

std::string FormatAs(const SettingsStore& store, const std::string& key, SettingsStore::Type type) {
  switch (type) {
    case SettingsStore::Type::Int:
      return std::to_string(store.GetInt(key));
    case SettingsStore::Type::Float:
      return FormatFloat(store.GetFloat(key));
    case SettingsStore::Type::Text:
      return store.GetString(key);
  }
  return {};
}

}  // namespace

int RunSettingsCommand(int argc, char** argv) {
  CLI::App app("Reads and edits the player's settings store.", "pitlane settings");
  app.require_subcommand(1);

  std::string file = platform::DefaultSettingsPath().string();
  std::string key;
  std::string value;
  std::string type;
  const auto addCommand = [&](const char* name, const char* description, bool takesKey) {
    CLI::App* command = app.add_subcommand(name, description);
    command->add_option("--settings", file, "The settings file")->capture_default_str();
    if (takesKey)
      command->add_option("KEY", key, "The setting's name (case-sensitive, not empty)")->required();
    return command;
  };
  CLI::App* get = addCommand("get", "Print the value of KEY", true);
  get->add_option("--type", type,
                  "Read KEY as this type, the way the game does: an absent key or one of "
                  "another type prints 0, 0 or an empty line")
      ->check(CLI::IsMember({"int", "float", "text"}));
  CLI::App* set = addCommand("set", "Store VALUE under KEY", true);
  set->add_option("VALUE", value, "The value, written as its type reads it")->required();
  set->add_option("--type", type,
                  "The value's type (default: the type KEY holds; a new key needs it)")
      ->check(CLI::IsMember({"int", "float", "text"}));
  CLI::App* remove = addCommand("delete", "Remove KEY (no error when absent)", true);
  CLI::App* list = addCommand("list", "Print every key as KEY<TAB>TYPE<TAB>VALUE, sorted", false);
  CLI::App* reset = addCommand("reset", "Remove every key", false);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error) == 0 ? 0 : 2;
  }
  if ((*get || *set || *remove) && key.empty()) {
    std::cerr << "settings: the key is empty; give a key's name\n";
    return 2;
  }
  // A key the game would never read, which would only garble every later listing.
  if (*set && HasControlCharacter(key)) {
    std::cerr << "settings: the key \"" << ShownValue(key)
              << "\" holds a control character; nothing stored\n";
    return 2;
  }

  // Refuse a bad value before opening, so that a typo never creates or touches the file.
  std::optional<int> intValue;
  std::optional<float> floatValue;
  const auto parseValue = [&](SettingsStore::Type as) {
    if (as == SettingsStore::Type::Int && !(intValue = ParseInt(value))) {
      std::cerr << "settings: \"" << value
                << "\" is not an int (a whole number from -2147483648 to "
                << "2147483647); nothing stored\n";
      return false;
    }
    if (as == SettingsStore::Type::Float && !(floatValue = ParseFloat(value))) {
      std::cerr << "settings: \"" << value << "\" is not a finite 32-bit float; nothing stored\n";
      return false;
    }
    return true;
  };
  if (*set && !type.empty() && !parseValue(*ParseType(type))) return 2;

  // A shell command waits a moment for a game's commit, not as long as a starting game would.
  const std::unique_ptr<SettingsStore> store = SettingsStore::Open(file, std::chrono::seconds(2));
  if (!store->refusal().empty()) {
    std::cerr << "settings: " << store->refusal() << "; nothing was read or changed\n";
    return 2;
  }
  if (*get) {
    if (!type.empty()) {
      std::cout << FormatAs(*store, key, *ParseType(type)) << "\n";
      return 0;
    }
    if (!store->HasKey(key)) {
      std::cerr << "settings: \"" << key << "\" is absent (the game reads an absent key as 0, "
                << "0.0 or an empty text; --type prints that)\n";
      return 1;
    }
    std::cout << FormatValue(*store, key) << "\n";
    return 0;
  }
  if (*set) {
    if (type.empty()) {
      const std::optional<SettingsStore::Type> stored = store->TypeOf(key);
      if (!stored) {
        std::cerr << "settings: \"" << key
                  << "\" is a new key: give its type with --type int, float or text; nothing "
                     "stored\n";
        return 2;
      }
      if (!parseValue(*stored)) return 2;
    }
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
    // One line a key whatever it holds: control characters (another program's keys, a text
    // with a line break) are spelled out.
    for (const std::string& each : store->Keys())
      std::cout << ShownValue(each, std::string::npos) << '\t' << TypeName(*store->TypeOf(each))
                << '\t' << ShownValue(FormatValue(*store, each), std::string::npos) << '\n';
    return 0;
  }
  return 2;
}

}  // namespace pitlane::app
