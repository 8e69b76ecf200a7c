/*
 * Wires the uninstaller to this system's folders, desktop menus and machine-wide settings, then
 * runs it once on the given list. All the parts are locals that live until InitInstance returns,
 * and the caller's ui serves both the uninstaller and the menu manager.
 */
#include "install/uninstall/uninstall_program.h"

#include "install/common/desktop_menus.h"
#include "install/common/system_layout.h"

namespace install {

UninstallOutcome RunUninstello(UninstallUi& ui, const std::string& listArgument, std::vector<std::string>* skipped)
{
    SystemLayout layout = SystemLayout::ForThisProcess();
    DosPaths paths(layout.driveC);
    DesktopMenuProgramManager manager(layout.menus, paths);
    // Its messages are the uninstaller's, captioned as every message of the uninstaller.
    manager.SetMessageBox([&ui](const std::string& text, unsigned style) { return ui.MessageBox(text, style); });
    platform::SettingsStore& machine = platform::SettingsStore::ForScope(platform::SettingsScope::Machine);
    ModuleRegistrar registrar;
    CUninstallApp app(paths, ui, manager, &machine, layout.winDir, &registrar);
    UninstallOutcome outcome = app.InitInstance(listArgument);
    // Copied whatever the outcome, replacing what the caller's vector held.
    if (skipped)
        *skipped = app.Skipped();
    return outcome;
}

} // namespace install
