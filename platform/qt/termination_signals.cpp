/*
 * Turns termination signals into calls from the event loop by way of a pipe: the signal handler
 * writes the signal's number to one end, and a notifier on the other end reads it and calls the
 * program's handler. The write end is a single variable for the process, so one object at a time
 * should live.
 */
#include "platform/qt/termination_signals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

static_assert(TerminationSignals::kSignals[0] == SIGHUP && TerminationSignals::kSignals[1] == SIGINT &&
              TerminationSignals::kSignals[2] == SIGTERM);

namespace {

int g_writeEnd = -1;

extern "C" void WriteSignalNumber(int signal)
{
    // The signal may interrupt code about to read errno, which write can change.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    if (g_writeEnd >= 0)
        static_cast<void>(::write(g_writeEnd, &number, 1));
    errno = saved;
}

} // namespace

struct TerminationSignals::State {
    int pipe[2] = {-1, -1};
    struct sigaction former[3] {};
    std::unique_ptr<QSocketNotifier> notifier;
    std::function<void(int)> handler;
};

TerminationSignals::TerminationSignals(std::function<void(int signal)> handler) : m_state(new State)
{
    m_state->handler = std::move(handler);
    // Non-blocking, so a full pipe can't stall the signal handler and the read loop below ends
    // once the pipe is empty.
    if (::pipe2(m_state->pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // the signals keep their default: the process ends as before
    g_writeEnd = m_state->pipe[1];
    m_state->notifier = std::make_unique<QSocketNotifier>(m_state->pipe[0], QSocketNotifier::Read);
    State* state = m_state.get();
    QObject::connect(m_state->notifier.get(), &QSocketNotifier::activated, [state] {
        unsigned char number = 0;
        while (::read(state->pipe[0], &number, 1) == 1)
            if (state->handler)
                state->handler(number);
    });
    struct sigaction action {};
    action.sa_handler = WriteSignalNumber;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
        ::sigaction(kSignals[i], &action, &m_state->former[i]);
}

TerminationSignals::~TerminationSignals()
{
    // Without a pipe no dispositions were replaced, so there are none to restore.
    if (m_state->pipe[0] < 0)
        return;
    // The dispositions go back before the pipe closes, so that a late signal isn't written to a
    // closed descriptor.
    for (int i = 0; i < 3; ++i)
        ::sigaction(kSignals[i], &m_state->former[i], nullptr);
    g_writeEnd = -1;
    m_state->notifier.reset();
    ::close(m_state->pipe[0]);
    ::close(m_state->pipe[1]);
}

} // namespace platform
