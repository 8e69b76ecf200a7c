/*
 * Runs a simulated instrument on its own thread at the master end of a pseudo-terminal, and
 * defines the simple instruments that MakeInstrumentSimulator hands out. The thread loops over new
 * breaks first, then waits briefly for bytes, records them and passes them one by one to the
 * virtual handlers, which answer through Send. Tests look in from other threads through Received
 * and Quiet, so the received text is behind a mutex and the progress marks are atomic. Start
 * belongs after construction and Stop before destruction of the derived class, because the thread
 * calls its overrides.
 */
#include "tests/comm/sim/simulator.h"

#include <chrono>
#include <poll.h>
#include <unistd.h>

Simulator::Simulator(bool echo) : m_echo(echo) {}

Simulator::~Simulator()
{
    Stop();
}

void Simulator::Start()
{
    // A second call while the thread exists does nothing. Stop leaves m_stop set, so a thread
    // started after it would end at once.
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Run(); });
}

void Simulator::Stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

std::string Simulator::Received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

std::string Simulator::ReceivedAtLeast(std::size_t count, int realMs) const
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    while (Received().size() < count && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return Received();
}

// If the port wrote 5 bytes and 3 have been received, the answer is false whatever the other marks
// say. True needs equal byte counts, equal break counts and no bytes being answered.
bool Simulator::Quiet() const
{
    // The count first: bytes counted as received were read after m_busy was set, which is cleared
    // only once they are answered.
    const std::size_t written = m_lines->written.load();
    if (Received().size() != written)
        return false;
    if (m_lines->Breaks().size() != m_breaksAnswered.load())
        return false;
    return !m_busy.load();
}

void Simulator::Send(const std::string& bytes)
{
    if (mute)
        return;
    std::size_t sent = 0;
    while (sent < bytes.size() && m_pty.Master() >= 0) {
        // The master does not block, so a write may take part of the bytes or none. The loop goes
        // on from what was sent and, when nothing was taken, waits up to 100 ms for room before
        // trying again.
        ssize_t n = ::write(m_pty.Master(), bytes.data() + sent, bytes.size() - sent);
        if (n > 0)
            sent += static_cast<std::size_t>(n);
        else {
            pollfd p{m_pty.Master(), POLLOUT, 0};
            if (::poll(&p, 1, 100) < 0)
                return;
        }
    }
}

void Simulator::HangUp()
{
    // The thread must have ended before the descriptor closes, as it polls and reads it without a
    // lock.
    Stop();
    m_pty.CloseMaster();
}

void Simulator::Run()
{
    std::size_t breaksSeen = 0;
    std::uint8_t buffer[512];
    while (!m_stop) {
        std::vector<int> breaks = m_lines->Breaks();
        for (; breaksSeen < breaks.size(); ++breaksSeen) {
            if (!mute)
                OnBreak(breaks[breaksSeen]);
            // Counted even when mute, as a break that is deliberately ignored must not keep Quiet
            // false. The count rises after OnBreak returns, when the answer has been written.
            m_breaksAnswered = breaksSeen + 1;
        }
        pollfd p{m_pty.Master(), POLLIN, 0};
        // The 5 ms limit sets the pace of OnIdle and bounds how long a new break or a stop goes
        // unnoticed while the line is idle.
        if (::poll(&p, 1, 5) <= 0 || !(p.revents & POLLIN)) {
            // On a hung-up line poll returns at once, and without this sleep the loop would spin.
            if (p.revents & (POLLHUP | POLLERR))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (!mute)
                OnIdle();
            continue;
        }
        // Set before the read, so that there is no moment when bytes count as received, their
        // answer is still due and Quiet sees the instrument as idle.
        m_busy = true;
        ssize_t n = ::read(m_pty.Master(), buffer, sizeof buffer);
        if (n > 0) {
            {
                // The lock covers the append alone, so Received does not have to wait while
                // answers are being sent.
                std::lock_guard lock(m_mutex);
                m_received.append(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(n));
            }
            // Mute is checked again for each byte, so silence can set in halfway through a block
            // that is already recorded.
            for (ssize_t i = 0; i < n && !mute; ++i) {
                if (m_echo)
                    Send(std::string(1, static_cast<char>(buffer[i])));
                OnByte(buffer[i]);
            }
        }
        m_busy = false;
    }
}

namespace {

// Collects bytes into lines ended by a line feed or carriage return.
class LineSimulator : public Simulator {
public:
    // Ends the thread while m_line, which OnByte changes, still exists.
    ~LineSimulator() override { Stop(); }

protected:
    using Simulator::Simulator;
    void OnByte(std::uint8_t byte) override
    {
        if (byte == '\n' || byte == '\r') {
            // The ending byte goes along because the instruments tell their commands by it. A
            // carriage return and line feed together make two calls, the second with an empty
            // line.
            OnLine(m_line, byte);
            m_line.clear();
        } else
            m_line += static_cast<char>(byte);
    }
    virtual void OnLine(const std::string& line, std::uint8_t end) {}
    bool RtsOn() const { return Lines()->Get(&SideChannel::rts) != 0; }
    std::string m_line;
};

// The 6105: a prompt after every command, its version on "Version?".
class Simulator6105 : public LineSimulator {
    void OnLine(const std::string& line, std::uint8_t end) override
    {
        if (end != '\r')
            return;
        if (line == "Version?")
            Send("\r\nVERSION 2.10\r\n6105>");
        else
            Send("\r\n6105>");
    }
};

// The 6150: answers its identification query unless RTS is off (unless told to ignore RTS).
class Simulator6150 : public LineSimulator {
public:
    explicit Simulator6150(bool ignoreRts) : m_ignoreRts(ignoreRts) {}

private:
    void OnLine(const std::string& line, std::uint8_t end) override
    {
        if (end == '\n' && line == ":Sy:A:A?" && (RtsOn() || m_ignoreRts))
            Send(":SY:A:A \"QM4900 V3.2\"\n");
    }
    bool m_ignoreRts;
};

// A modem: echoes each command and answers OK.
class ModemSimulator : public LineSimulator {
    void OnLine(const std::string& line, std::uint8_t end) override
    {
        // The echo is part of the answer and comes once the command is complete: "ATZ" and a
        // carriage return bring back "ATZ", two carriage returns, a line feed and the OK line.
        if (end == '\r' && line.rfind("AT", 0) == 0)
            Send(line + "\r\r\nOK\r\n");
    }
};

// The 6104: its monitor's banner after a break, the module monitor's after "P".
class Simulator6104 : public Simulator {
public:
    ~Simulator6104() override { Stop(); }

private:
    void OnBreak(int) override { Send("\r\n6104 MONITOR V1.4\r\n:"); }
    void OnByte(std::uint8_t byte) override
    {
        if (byte == 'P')
            Send("\r\nQM4821 MODULE MONITOR\r\n> ");
    }
};

// The 6118: asleep (CTS off) until line feeds wake it; answers "ID?" unless RTS is off.
class Simulator6118 : public LineSimulator {
public:
    Simulator6118(bool ignoreRts, bool asleep) : m_ignoreRts(ignoreRts)
    {
        // The thread is not running yet, so the port finds CTS off from the start.
        if (asleep)
            Lines()->Set(&SideChannel::cts, 0);
    }

private:
    void OnLine(const std::string& line, std::uint8_t end) override
    {
        if (end != '\n')
            return;
        // The first three lines ended by a line feed are used up by waking, whatever they hold.
        // The third raises CTS but gets no answer itself, so a query has to be sent after that.
        if (Lines()->Get(&SideChannel::cts) == 0) {
            if (++m_wakeFeeds >= 3)
                Lines()->Set(&SideChannel::cts, 1);
            return;
        }
        if (line == "ID?" && (RtsOn() || m_ignoreRts))
            Send(":IDENTIFY \"ZR6118 V1.0\"\n");
    }
    bool m_ignoreRts;
    int m_wakeFeeds = 0;
};

} // namespace

std::unique_ptr<Simulator> MakeInstrumentSimulator(int kind)
{
    return MakeInstrumentSimulator(kind, SimulatorOptions());
}

std::unique_ptr<Simulator> MakeInstrumentSimulator(int kind, const SimulatorOptions& options)
{
    std::unique_ptr<Simulator> sim;
    switch (kind) {
    case 1: sim = std::make_unique<Simulator6105>(); break;
    case 2: sim = std::make_unique<Simulator6150>(options.answerWithRtsOff); break;
    case 3: sim = std::make_unique<ModemSimulator>(); break;
    case 4: sim = std::make_unique<Simulator6104>(); break;
    case 5: sim = std::make_unique<Simulator6118>(options.answerWithRtsOff, options.asleep); break;
    // Any other kind gives the plain base, which receives and records but does not answer, like a
    // line with a dead instrument.
    default: sim = std::make_unique<Simulator>(); break;
    }
    // The line is set before the thread starts and before the caller can attach a port, so no
    // change of DCD is seen later.
    sim->Lines()->Set(&SideChannel::dcd, options.dcd);
    sim->Start();
    return sim;
}
