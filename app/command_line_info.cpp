/*
 * Turns the program's arguments into one shell command with its file and printer names. A single
 * pass sorts them into flags and plain parameters, and the print or open command is chosen only
 * afterwards, so a flag may stand before or after the file it applies to.
 */
#include "app/command_line_info.h"

#include <cctype>

namespace {
std::string Lower(std::string s)
{
    // The cast to unsigned char is needed: std::tolower is undefined for negative char values
    // other than EOF.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
} // namespace

void CCommandLineInfo::ParseCommandLine(const std::vector<std::string>& args)
{
    bool print = false, printTo = false;
    std::vector<std::string> params;
    static const char* const kFlags[] = {"p",          "print",       "pt",        "dde",
                                         "unregister", "unregserver", "embedding", "automation"};
    for (const std::string& arg : args) {
        // "-flag" and "--flag"; "/flag" only for the flags below, since a file's path starts with "/".
        std::string name;
        if (arg.size() > 1 && arg[0] == '-')
            name = Lower(arg.substr(arg.size() > 2 && arg[1] == '-' ? 2 : 1));
        else if (arg.size() > 1 && arg[0] == '/') {
            std::string candidate = Lower(arg.substr(1));
            for (const char* f : kFlags)
                if (candidate == f)
                    name = candidate;
        }
        // Plain arguments keep their case and order. "/home/a" matches no flag and lands here, as
        // does a lone "-"; an unknown "-x" has a name and is dropped without a message.
        if (name.empty()) {
            params.push_back(arg);
            continue;
        }
        if (name == "p" || name == "print")
            print = true;
        else if (name == "pt")
            printTo = true;
        else if (name == "dde")
            m_nShellCommand = FileDDE;
        else if (name == "unregister" || name == "unregserver")
            m_nShellCommand = AppUnregister;
        else if (name == "embedding" || name == "automation")
            m_bShowSplash = false;
    }
    // These two commands take no file, so plain arguments beside them are ignored.
    if (m_nShellCommand == FileDDE || m_nShellCommand == AppUnregister)
        return;
    if (!params.empty())
        m_strFileName = params[0];
    // "/pt a b" sets file a and printer b and leaves driver and port empty; it wins when "/p" is
    // given too.
    if (printTo) {
        m_nShellCommand = FilePrintTo;
        if (params.size() > 1)
            m_strPrinterName = params[1];
        if (params.size() > 2)
            m_strDriverName = params[2];
        if (params.size() > 3)
            m_strPortName = params[3];
    } else if (print) {
        m_nShellCommand = FilePrint;
    } else if (!m_strFileName.empty()) {
        m_nShellCommand = FileOpen;
    }
}
