// The setup program's start-up on this system: drive C as the system layout gives it, drive D the
// folder above the kit (so that DISKn kits sit side by side), the desktop menus as program manager,
// the machine settings for the uninstall entry.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "install/common/system_layout.h"
#include "install/setup/setup_app.h"

namespace install {

// The kit's DOS folder after mapping drive D onto the folder above kit.
std::string MapKitDrive(DosPaths& paths, const std::filesystem::path& kit);
// A folder of this system as a DOS path below drive C ("C:\..." ending in a backslash); none outside.
std::optional<std::string> DosFolderOf(const SystemLayout& layout, const std::filesystem::path& folder);

// A file of this system as a DOS path below drive C (its folder's DOS path and its name); none outside.
std::optional<std::string> DosFileOf(const SystemLayout& layout, const std::filesystem::path& file);

// The whole setup run of the kit in folder kit, with the given windows.
SetupOutcome RunInstello(SetupUi& ui, const std::filesystem::path& kit);

} // namespace install
