// SIGTERM, SIGINT and SIGHUP delivered to the program as an event: while an object of this class
// lives, each of them calls the handler from the event loop (nested loops included) instead of ending
// the process where it stands, so that the program can end as it does when its window is closed and
// its own temporaries go with it. The signals' former dispositions come back when it goes.
#pragma once

#include <functional>
#include <memory>

namespace platform {

class TerminationSignals {
public:
    explicit TerminationSignals(std::function<void(int signal)> handler);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // The signals this class takes.
    static constexpr int kSignals[] = {1 /*SIGHUP*/, 2 /*SIGINT*/, 15 /*SIGTERM*/};

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace platform
