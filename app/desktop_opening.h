// Handing a file or URL to the desktop's opener without waiting for its answer.
#pragma once

#include <functional>
#include <memory>
#include <string>

// A run of the desktop's opener (xdg-open) on a file or URL that is watched, not waited for: the
// window stays answering while the opener decides, however long that takes on a busy machine.
class DesktopOpening {
public:
    // Starts xdg-open on the target; a failed start has ended at once.
    explicit DesktopOpening(const std::string& target);
    // A run still going is left to go on; it is reaped when it ends.
    ~DesktopOpening();
    DesktopOpening(const DesktopOpening&) = delete;
    DesktopOpening& operator=(const DesktopOpening&) = delete;

    // A descriptor that becomes readable once the run has ended (-1 when none could be made).
    int EndedDescriptor() const;
    bool Ended() const;
    // Once ended: empty when the opener took the target (its exit status 0), else why not (its own
    // words, else the meaning of its exit code, or why it could not be started). Empty while it runs.
    std::string Failure() const;
    // Waits for the run's end.
    void Wait() const;

private:
    struct Run;
    std::shared_ptr<Run> m_run;
};

// Watches a run that has not ended from the program's event loop and calls `ended` there once it has,
// so that the window goes on answering while the opener decides. The windowing layer installs one at
// start-up; without one, OpenWithShell waits for the opener's end.
using OpeningWatch = std::function<void(std::shared_ptr<DesktopOpening> run, std::function<void()> ended)>;
// Installs the watch (empty removes it); returns the one installed before.
OpeningWatch SetOpeningWatch(OpeningWatch watch);
