#pragma once

namespace pitlane::app {

// `pitlane settings get|set|delete|list|reset …`: reads and edits the settings store from the
// shell. argv[0] is "settings". Values go to stdout, diagnostics to stderr. Exit status: 0 done
// (`get --type T` of an absent key prints what the game reads: 0, 0 or an empty line), 1 the key
// is absent (`get` without `--type`) or the store could not save the change now, 2 bad usage (an
// empty key, `set` of a new key without `--type`), a value that does not parse as its type, a
// change to a read-only store, or a `--settings` file that is not a settings store (a folder, not
// an SQLite database, another program's database): nothing is stored then.
int RunSettingsCommand(int argc, char** argv);

}  // namespace pitlane::app
