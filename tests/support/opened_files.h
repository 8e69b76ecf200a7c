// Which files of a folder were opened, told by the system's notices of file events (inotify).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <sys/inotify.h>
#include <unistd.h>

namespace testenv {

// The names of the files of a folder that were opened (or met another of the events given), from the
// moment it is made until Names().
class OpenedFiles {
public:
    explicit OpenedFiles(const std::string& folder, std::uint32_t events = IN_OPEN)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          m_watch(m_fd >= 0 ? ::inotify_add_watch(m_fd, folder.c_str(), events) : -1)
    {
    }
    ~OpenedFiles()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenedFiles(const OpenedFiles&) = delete;
    OpenedFiles& operator=(const OpenedFiles&) = delete;
    bool Watching() const { return m_watch >= 0; }
    // The folder's own listing is no file's: only events that name an entry count.
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        alignas(inotify_event) char buffer[8192];
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;)
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0 && event->name[0] != '\0')
                    names.emplace_back(event->name);
                at += sizeof(inotify_event) + event->len;
            }
        return names;
    }

private:
    int m_fd;
    int m_watch;
};

} // namespace testenv
