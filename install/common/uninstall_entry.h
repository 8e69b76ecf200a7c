// The system's uninstall entry: a key of the machine-wide settings named after the application,
// holding "DisplayName" and "UninstallString" ("uninstello " + the path of the uninstall list). Root's
// installation writes it in root's machine settings; any other user's installation in that user's
// overlay, where it stands for that user alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/settings_store.h"

namespace install {

// The key of an application's entry ("Uninstall\" + name).
std::string UninstallKey(std::string_view appName);

// Replaces the entry of appName (one entry, whatever was there). False with the reason in *error when
// nothing was written; an empty name or one with a backslash is refused.
bool WriteUninstallEntry(platform::SettingsStore& machine, std::string_view appName,
                         std::string_view listPath, std::string* error = nullptr);

// Removes the entry of appName; true also when there is none. False with the reason in *error when it
// is there and stays (its lock was not had within the bounded wait, the file cannot be written).
bool RemoveUninstallEntry(platform::SettingsStore& machine, std::string_view appName, std::string* error = nullptr);

// The entry's UninstallString; none without an entry.
std::optional<std::string> ReadUninstallString(platform::SettingsStore& machine, std::string_view appName);

} // namespace install
