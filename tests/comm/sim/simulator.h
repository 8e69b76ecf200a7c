// Instruments played on the master end of a pseudo-terminal by a thread of their own. The base
// reads what the port sends, may echo it, hands it on byte by byte and reports the port's breaks;
// each instrument answers in OnByte and OnBreak. The side channel carries the modem lines.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tests/comm/sim/pty.h"

class Simulator {
public:
    explicit Simulator(bool echo = false);
    virtual ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Starts the instrument's thread (after the derived class is built).
    void Start();
    // Stops the thread (the destructor does it too; a derived destructor must call it first).
    void Stop();
    const std::string& SlavePath() const { return m_pty.SlavePath(); }
    const std::shared_ptr<SideChannel>& Lines() const { return m_lines; }
    // Everything the port sent so far.
    std::string Received() const;
    // Waits until at least count bytes were received (at most realMs of real time, a bound only a
    // hang reaches); Received().
    std::string ReceivedAtLeast(std::size_t count, int realMs = 60000) const;
    // Whether the instrument has nothing under way: it has read all the port wrote, answered every
    // break the port sent and written all its answers to it (an instrument that speaks by itself, in
    // OnIdle, is never asked).
    bool Quiet() const;
    // Sends bytes to the port.
    void Send(const std::string& bytes);
    // The far end goes away.
    void HangUp();
    // The line goes silent: what the port sends is still received (and kept), but nothing is echoed,
    // answered or sent any more.
    std::atomic<bool> mute{false};

protected:
    // On the instrument's thread.
    virtual void OnByte(std::uint8_t byte) {}
    virtual void OnBreak(int milliseconds) {}
    // Every few milliseconds while nothing arrives (an instrument that prints at its own pace).
    virtual void OnIdle() {}
    // Every byte received is sent back before OnByte sees it.
    bool m_echo;

private:
    void Run();
    PtyPair m_pty;
    std::shared_ptr<SideChannel> m_lines = std::make_shared<SideChannel>();
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_busy{false}; // set before bytes are read, cleared once they are answered
    std::atomic<std::size_t> m_breaksAnswered{0};
    mutable std::mutex m_mutex;
    std::string m_received;
};

// A simulated instrument of the test dialog's kinds: 1 6105, 2 6150, 3 modem, 4 6104, 5 6118.
// Each answers what the dialog's test sends, the way the test expects the instrument to.
std::unique_ptr<Simulator> MakeInstrumentSimulator(int kind);

// Options that make an instrument misbehave or show a state.
struct SimulatorOptions {
    bool answerWithRtsOff = false; // 6150, 6118: answer even with RTS off (a broken handshake)
    int dcd = 0;                   // modem: DCD at the start
    bool asleep = false;           // 6118: CTS off until woken by line feeds
};
std::unique_ptr<Simulator> MakeInstrumentSimulator(int kind, const SimulatorOptions& options);
