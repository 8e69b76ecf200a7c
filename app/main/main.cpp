#include <QApplication>
#include <string>
#include <vector>

#include "app/main_app.h"
#include "platform/messages.h"
#include "platform/qt/qt_prompts.h"

int main(int argc, char** argv)
{
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName("Phonara");
    QApplication::setQuitOnLastWindowClosed(true);
    platform::QtPrompts prompts;
    platform::ScopedPrompts usePrompts(prompts);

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
    int code = 0;
    if (app.InitInstance(show, args))
        code = QApplication::exec();
    app.ExitInstance();
    return code;
}
