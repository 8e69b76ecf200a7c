// Something done at the very moment a file is first opened, by whatever process opens it: the opener
// waits (a permission event of the system's file notifications) until it is done. Needs root.
#pragma once

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/fanotify.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testenv {

class FirstOpen {
public:
    // Watches path from a forked child, which runs action (given the opener's process id) when the
    // file is first opened and then lets the open go on. Why() tells why not, where it cannot watch.
    FirstOpen(const std::filesystem::path& path, const std::function<void(pid_t opener)>& action)
    {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) {
            m_why = std::string("no pipe: ") + std::strerror(errno);
            return;
        }
        m_child = ::fork();
        if (m_child == 0) {
            ::close(ready[0]);
            const int group = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
            if (group < 0 || ::fanotify_mark(group, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, path.c_str()) != 0) {
                const std::string why = std::string("no file notifications with permission events here: ") +
                                        std::strerror(errno);
                [[maybe_unused]] const ssize_t n = ::write(ready[1], why.data(), why.size());
                ::_exit(77);
            }
            ::close(ready[1]);
            fanotify_event_metadata event {};
            while (::read(group, &event, sizeof event) < static_cast<ssize_t>(sizeof event))
                if (errno != EINTR)
                    ::_exit(1);
            action(event.pid);
            const fanotify_response allow{event.fd, FAN_ALLOW};
            const bool answered = ::write(group, &allow, sizeof allow) == static_cast<ssize_t>(sizeof allow);
            ::_exit(answered ? 0 : 2);
        }
        ::close(ready[1]);
        char buffer[256];
        ssize_t n = 0;
        while ((n = ::read(ready[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0)
                m_why.append(buffer, static_cast<std::size_t>(n));
        ::close(ready[0]);
        if (m_child < 0)
            m_why = "no child process";
    }
    FirstOpen(const FirstOpen&) = delete;
    FirstOpen& operator=(const FirstOpen&) = delete;
    // A child still watching (nothing opened the file, a test that stopped early) is ended.
    ~FirstOpen()
    {
        if (m_child > 0 && ::waitpid(m_child, nullptr, WNOHANG) == 0) {
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, nullptr, 0);
        }
    }

    const std::string& Why() const { return m_why; }
    // Waits for the child (once the file has been opened) and answers its exit status: 0 when the
    // action ran and the open went on.
    int Finish()
    {
        if (m_child > 0) {
            int status = 0;
            while (::waitpid(m_child, &status, 0) < 0 && errno == EINTR) {
            }
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            m_child = -1;
        }
        return m_status;
    }

private:
    pid_t m_child = -1;
    int m_status = -1;
    std::string m_why;
};

} // namespace testenv
