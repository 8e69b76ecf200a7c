// uninstello LIST: takes back the installation whose uninstall list is LIST (a DOS path or a path of
// this system).
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "install/uninstall/uninstall_program.h"
#include "install/uninstall/ui/uninstall_dialog.h"
#include "platform/process_start.h"

// Runs the whole uninstallation inside RunUninstello, whose dialogs spin their own event loops, so
// app.exec is not called. The exit status is 0 only for Removed; a cancelled, refused, unreadable
// or already removed installation gives 1.
int main(int argc, char** argv)
{
    if (!platform::PrepareProcess())
        return 1;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* platformName = std::getenv("QT_QPA_PLATFORM");
    // An empty variable counts as unset. Tested before QApplication, whose constructor aborts the
    // process when no display can be opened.
    if (!(display && *display) && !(wayland && *wayland) && !(platformName && *platformName)) {
        std::fputs("uninstello: there is no display here (neither DISPLAY nor WAYLAND_DISPLAY is set).\n", stderr);
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("Uninstello");
    QApplication::setQuitOnLastWindowClosed(false);
    std::string list;
    // An unquoted path arriving as C:\MY and APP\UN.LST becomes C:\MY APP\UN.LST again.
    for (int i = 1; i < argc; ++i)
        list += (i > 1 ? " " : "") + std::string(argv[i]);
    install::QtUninstallUi ui;
    std::vector<std::string> skipped;
    install::UninstallOutcome outcome = install::RunUninstello(ui, list, &skipped);
    for (const auto& line : skipped)
        std::fprintf(stderr, "uninstello: left alone: %s\n", line.c_str());
    return outcome == install::UninstallOutcome::Removed ? 0 : 1;
}
