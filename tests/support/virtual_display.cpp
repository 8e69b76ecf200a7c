/*
 * Brings up a private X display as two child processes: the server first, then the window manager,
 * once the server has told its display number. A failure on the way sets m_why and leaves
 * m_display empty, which is what ok() goes by. Both pids stay in members, so the destructor also
 * ends a server whose window manager could not be started.
 */
#include "tests/support/virtual_display.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testenv {

const char* FindProgram(std::initializer_list<const char*> paths)
{
    for (const char* p : paths)
        if (::access(p, X_OK) == 0)
            return p;
    return nullptr;
}

namespace {

void Reap(pid_t pid)
{
    // To kill, pid 0 means the whole process group and -1 every process it may signal, so a child
    // that was not started must be skipped.
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
}

} // namespace

VirtualDisplay::VirtualDisplay(const std::filesystem::path& home)
{
    const char* xvfb = FindProgram({"/usr/bin/Xvfb"});
    const char* wm = FindProgram({"/usr/bin/openbox", "/usr/bin/xfwm4"});
    if (!xvfb || !wm) {
        m_why = "needs Xvfb and a window manager that draws frames (openbox or xfwm4)";
        return;
    }
    // The virtual display tells its number through a pipe.
    int fds[2];
    if (::pipe(fds) != 0) {
        m_why = "no pipe for Xvfb";
        return;
    }
    m_server = ::fork();
    if (m_server == 0) {
        ::close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        ::execl(xvfb, xvfb, "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    char c = 0;
    // The newline ends the number, as a running server may keep its end open. If the server exits
    // early, the read meets end of file, because the parent's write end is closed.
    while (m_server > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(fds[0]);
    if (number.empty()) {
        m_why = "Xvfb did not start";
        return;
    }
    const std::string display = ":" + number;
    m_manager = ::fork();
    if (m_manager == 0) {
        ::setenv("DISPLAY", display.c_str(), 1);
        ::setenv("HOME", home.c_str(), 1);
        if (::chdir(home.c_str()) != 0)
            ::_exit(126);
        ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(wm, wm, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (m_manager < 0) {
        m_why = "the window manager did not start";
        return;
    }
    ::usleep(700 * 1000); // the window manager takes over the display
    // Set last, so ok() holds only after both forks succeeded; a server that reports 99 gives
    // ":99".
    m_display = display;
}

Reaper::~Reaper()
{
    Reap(pid);
}

VirtualDisplay::~VirtualDisplay()
{
    Reap(m_manager);
    Reap(m_server);
}

} // namespace testenv
