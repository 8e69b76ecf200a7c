// instello [KIT]: installs the kit in folder KIT (the program's own folder without one).
#include <QApplication>
#include <QFileDialog>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "install/common/system_layout.h"
#include "install/setup/setup_program.h"
#include "install/setup/ui/setup_windows.h"
#include "platform/process_start.h"

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    if (!platform::PrepareProcess())
        return 1;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* platformName = std::getenv("QT_QPA_PLATFORM");
    // Checked before QApplication is made, which ends the process itself when it finds no display.
    // A variable set to nothing counts as unset, and a named Qt platform is enough without a
    // display.
    if (!(display && *display) && !(wayland && *wayland) && !(platformName && *platformName)) {
        std::fputs("instello: there is no display here (neither DISPLAY nor WAYLAND_DISPLAY is set).\n", stderr);
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("Instello");
    // The setup's windows open and close one after another, so the closing of the last one in view
    // must not ask the application to quit.
    QApplication::setQuitOnLastWindowClosed(false);
    std::error_code ec;
    fs::path kit = argc > 1 ? fs::path(argv[1]) : fs::read_symlink("/proc/self/exe", ec).parent_path();

    install::SystemLayout layout = install::SystemLayout::ForThisProcess();
    install::DosPaths paths(layout.driveC);
    install::QtSetupUi ui;
    // The function holds references to layout, paths and ui, which therefore have to live until
    // RunInstello returns.
    ui.chooseFolder = [&](const std::string& typed,
                          const std::function<void()>& help) -> std::optional<std::string> {
        // A typed folder that maps to no path opens the chooser without a starting folder.
        auto start = paths.Map(typed);
        auto chooser = install::MakeFolderChooser(ui.Language(), start ? QString::fromStdString(start->string()) : QString(),
                                                  ui.Background(), help);
        if (chooser->exec() != QDialog::Accepted || chooser->selectedFiles().isEmpty())
            return std::nullopt;
        const QString chosen = chooser->selectedFiles().first();
        if (chosen.isEmpty())
            return std::nullopt;
        // A choice outside drive C has no DOS path and comes back as none, just as a cancel does.
        return install::DosFileOf(layout, chosen.toStdString());
    };
    return install::RunInstello(ui, kit) == install::SetupOutcome::Installed ? 0 : 1;
}
