#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line_info.h"
#include "app/main_app.h"
#include "platform/messages.h"
#include "platform/process_start.h"
#include "platform/qt/termination_signals.h"
#include "platform/qt/qt_prompts.h"

namespace {

// Whether Qt has a display to start on: a platform named on the command line or in QT_QPA_PLATFORM,
// or an X11 or Wayland display in the environment.
bool HasDisplay(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(name); value && *value)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (!platform::PrepareProcess())
        return 1;
    if (!HasDisplay(argc, argv)) {
        std::fputs("phonara: there is no display here (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                   "Phonara is a desktop program: start it in a desktop session, or on a virtual display "
                   "with:  xvfb-run -a phonara\n",
                   stderr);
        return 1;
    }
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName("Phonara");
    QApplication::setQuitOnLastWindowClosed(true);

    InstallMainAppWindows();
    CMainApp app;
    std::vector<std::string> args;
    int show = platform::SW_SHOWNORMAL;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-iconic" || arg == "--minimized") // started minimised: no splash
            show = platform::SW_SHOWMINNOACTIVE;
        else
            args.push_back(arg);
    }
    // A print to a printer from the command line shows no window: what it has to say goes to the
    // standard error, and the exit status tells whether it printed.
    CCommandLineInfo command;
    command.ParseCommandLine(args);
    platform::QtPrompts prompts;
    std::optional<platform::ScopedPrompts> usePrompts;
    if (command.m_nShellCommand != CCommandLineInfo::FilePrintTo)
        usePrompts.emplace(prompts);
    // SIGTERM, SIGINT or SIGHUP ends the event loop (every nested one too); the window then closes
    // without a question, nothing is saved, and the program's temporaries go at its exit. A print
    // from the command line keeps the signals' default: it has no window to close.
    int endedBy = 0;
    std::optional<platform::TerminationSignals> endOnSignal;
    if (command.m_nShellCommand != CCommandLineInfo::FilePrintTo)
        endOnSignal.emplace([&endedBy](int signal) {
            if (endedBy == 0)
                endedBy = signal;
            QApplication::exit(128 + signal);
        });
    int code = 0;
    if (app.InitInstance(show, args) && endedBy == 0)
        code = QApplication::exec();
    else
        code = app.m_nExitCode;
    if (endedBy != 0) {
        app.EndWithoutQuestions();
        code = 128 + endedBy;
    }
    app.ExitInstance();
    return code;
}
