// What the command line asks of the program: a new project, a file to open, a print request, ...
#pragma once

#include <string>
#include <vector>

class CCommandLineInfo {
public:
    enum ShellCommand {
        FileNew = 0,
        FileOpen = 1,
        FilePrint = 2,
        FilePrintTo = 3,
        FileDDE = 4,
        AppUnregister = 6,
        FileNothing = -1
    };

    // Reads the arguments (without the program name): "/p" or "-p" with a file prints it, "/pt" with
    // a file, printer, driver and port prints it there, "/dde" waits for a shell request,
    // "/unregister" removes the program's registration, another argument names a file to open.
    void ParseCommandLine(const std::vector<std::string>& args);

    ShellCommand m_nShellCommand = FileNew;
    std::string m_strFileName;
    std::string m_strPrinterName;
    std::string m_strDriverName;
    std::string m_strPortName;
    bool m_bShowSplash = true;
};
