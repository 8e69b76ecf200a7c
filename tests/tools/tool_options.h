#pragma once
// The command line every tool of this folder checks before it acts. "--help" (or "-h") prints the
// tool's usage on the standard output and ends the tool with status 0; an argument that looks like
// an option and is none of the tool's prints "NAME: unknown option ARG" and the usage on the error
// output and ends the tool with status 2. A tool so never takes an option for a file to write.
//
//     if (const int status = tooloptions::Check(argc, argv, kUsage, {{"--crlf"}, {"--name", 1}}); status >= 0)
//         return status;
//
// An option's values are skipped, so a value may begin with "-". A negative number ("-5", "-.5") is
// a value, never an option. Programs with windows pass `tooloptions::kQt` so that Qt's own options
// ("-platform xcb") go on to QApplication.

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace tooloptions {

// An option a tool takes, and how many values follow it on the command line.
struct Option {
    const char* name;
    int values = 0;
};

// Qt's own command-line options, which QApplication takes out of the command line.
inline constexpr Option kQtOptions[] = {
    {"-platform", 1}, {"-platformpluginpath", 1}, {"-platformtheme", 1}, {"-plugin", 1}, {"-display", 1},
    {"-geometry", 1}, {"-qwindowgeometry", 1}, {"-qwindowtitle", 1}, {"-qwindowicon", 1}, {"-style", 1},
    {"-stylesheet", 1}, {"-session", 1}, {"-reverse"}, {"-nograb"}, {"-dograb"}, {"-sync"}, {"-widgetcount"},
};

enum Programs { kPlain, kQt };

inline bool LooksLikeOption(const char* arg)
{
    if (arg[0] != '-' || arg[1] == '\0')
        return false; // "-" alone names the standard input or output
    const char c = arg[1] == '.' ? arg[2] : arg[1];
    return !(c >= '0' && c <= '9');
}

inline const Option* Find(const char* arg, std::initializer_list<Option> options, Programs kind)
{
    for (const Option& o : options)
        if (std::strcmp(o.name, arg) == 0)
            return &o;
    if (kind == kQt)
        for (const Option& o : kQtOptions)
            if (std::strcmp(o.name, arg) == 0)
                return &o;
    return nullptr;
}

// The tool's name as its first argument gives it, without the folder.
inline const char* ToolName(const char* argv0)
{
    const char* slash = std::strrchr(argv0, '/');
    return slash ? slash + 1 : argv0;
}

// -1 when the tool goes on with its work; otherwise the status it ends with, the usage said.
inline int Check(int argc, char** argv, const char* usage, std::initializer_list<Option> options = {},
                 Programs kind = kPlain)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (!LooksLikeOption(argv[i]))
            continue;
        const Option* o = Find(argv[i], options, kind);
        if (!o) {
            std::fprintf(stderr, "%s: unknown option %s\n", ToolName(argv[0]), argv[i]);
            std::fputs(usage, stderr);
            return 2;
        }
        i += o->values;
    }
    return -1;
}

// For a tool whose arguments are wrong in another way: the usage on the error output, status 2.
inline int Usage(const char* usage)
{
    std::fputs(usage, stderr);
    return 2;
}

} // namespace tooloptions
