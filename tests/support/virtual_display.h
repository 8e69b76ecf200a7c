// A private X display with a window manager, for tests that drive real windows with real input.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <sys/types.h>

namespace testenv {

// The first of the paths that is an executable file, or nullptr.
const char* FindProgram(std::initializer_list<const char*> paths);

// Ends a child process (SIGTERM, then waits for it) when the object dies; pid 0 leaves it alone.
struct Reaper {
    pid_t pid = 0;
    ~Reaper();
};

// Starts Xvfb (1280 × 1024, no TCP) and a window manager that draws frames (openbox or xfwm4) with
// HOME and XDG_CONFIG_HOME in `home`; both end with the object. When either program is missing or
// the server does not start, ok() is false and why() says what is missing.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const std::filesystem::path& home);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool ok() const { return !m_display.empty(); }
    const std::string& why() const { return m_why; }
    // ":<number>", for DISPLAY.
    const std::string& display() const { return m_display; }

private:
    pid_t m_server = -1;
    pid_t m_manager = -1;
    std::string m_display;
    std::string m_why;
};

} // namespace testenv
