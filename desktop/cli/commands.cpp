// The command table: every command of the command line, in the order the help lists them.
#include "desktop/cli/command.h"

namespace mirvale::cli {

std::span<const CommandSetup> Commands() {
  static constexpr CommandSetup kCommands[] = {
      SetupAdd,     SetupImport, SetupList,   SetupRemove, SetupRemoveAll, SetupRestore,
      SetupHistory, SetupUfs,    SetupCities, SetupSearch, SetupCheck,
  };
  return kCommands;
}

}  // namespace mirvale::cli
