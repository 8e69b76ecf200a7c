/*
 * Writes, removes and reads one application's entry in the settings store the caller passes in.
 * UninstallKey builds the key for all three, so each must be given the same application name to
 * reach the same entry.
 */
#include "install/common/uninstall_entry.h"

namespace install {

namespace {

std::string StringOf(const platform::SettingsValue& value)
{
    std::string text(value.data.begin(), value.data.end());
    // Cuts at the first NUL, so a terminator stored with the data does not end up in the returned
    // text.
    if (auto zero = text.find('\0'); zero != std::string::npos)
        text.resize(zero);
    return text;
}

} // namespace

std::string UninstallKey(std::string_view appName)
{
    return "Uninstall\\" + std::string(appName);
}

bool WriteUninstallEntry(platform::SettingsStore& machine, std::string_view appName,
                         std::string_view listPath, std::string* error)
{
    // A backslash parts key levels: "A\B" would give "Uninstall\A\B", a key nested below another
    // application's entry.
    if (appName.empty() || appName.find('\\') != std::string_view::npos) {
        if (error)
            *error = "unusable application name";
        return false;
    }
    // An entry of an earlier installation goes with all its values, in the same write.
    return machine.ReplaceKey(
        UninstallKey(appName),
        {{"DisplayName", platform::SettingsValue::String(appName)},
         {"UninstallString", platform::SettingsValue::String("uninstello " + std::string(listPath))}},
        error);
}

bool RemoveUninstallEntry(platform::SettingsStore& machine, std::string_view appName, std::string* error)
{
    const std::string key = UninstallKey(appName);
    // A missing key ends the test early: the result is true, with DeleteKey not called and *error
    // untouched.
    return !machine.KeyExists(key) || machine.DeleteKey(key, error);
}

std::optional<std::string> ReadUninstallString(platform::SettingsStore& machine, std::string_view appName)
{
    auto value = machine.Read(UninstallKey(appName), "UninstallString");
    // A value of another type is treated like a missing one.
    if (!value || value->type != platform::kSettingsString)
        return std::nullopt;
    return StringOf(*value);
}

} // namespace install
