// The uninstaller's start-up on this system: the list named on the command line, the desktop menus,
// the machine settings holding the uninstall entry.
#pragma once

#include <string>
#include <vector>

#include "install/uninstall/uninstaller.h"

namespace install {

// skipped (when given) receives the records left alone.
UninstallOutcome RunUninstello(UninstallUi& ui, const std::string& listArgument,
                               std::vector<std::string>* skipped = nullptr);

} // namespace install
