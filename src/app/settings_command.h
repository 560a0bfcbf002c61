#pragma once

namespace pitlane::app {

// `pitlane settings get|set|delete|list|reset …`: reads and edits the settings store from the
// shell. argv[0] is "settings". Values go to stdout, diagnostics to stderr. Exit status: 0 done,
// 1 the key is absent (get) or the store could not save the change, 2 bad usage or a value that
// does not parse as its type (nothing is stored then).
int RunSettingsCommand(int argc, char** argv);

}  // namespace pitlane::app
