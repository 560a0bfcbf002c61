#include <cstring>

#include "app/settings_command.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "settings") == 0)
    return pitlane::app::RunSettingsCommand(argc - 1, argv + 1);
  return 0;
}
