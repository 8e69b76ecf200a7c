// A port whose far end is a script on a manual clock: bytes arrive at given ticks, every write is
// recorded (and may be echoed or answered at once), control lines are plain fields. Waits advance the
// clock instead of taking real time, so time-out tables run instantly.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/serial_port.h"

class ScriptedPort : public RS232 {
public:
    explicit ScriptedPort(platform::ManualClock& clock) : m_clock(clock) {}

    // Bytes that become readable delayMs after the clock's present tick.
    void Arrive(const std::string& bytes, std::uint32_t delayMs = 0);
    // Written bytes come straight back.
    bool echo = false;
    // Called for every written byte (after its echo), to answer it.
    std::function<void(ScriptedPort&, std::uint8_t)> onWrite;
    // Once every scripted byte was read, reads report that the far end hung up.
    bool hangUpWhenDrained = false;

    // What was written so far.
    const std::string& Written() const { return m_written; }
    // Bytes scripted but not yet read (those due later too).
    std::string Pending() const;
    // Reads that waited in vain (each advanced the clock by its wait).
    int emptyWaits = 0;

    int dcd = 0, cts = 1, dsr = 1, dtr = 1, rts = 1, mode = 1;
    std::vector<int> breaks;
    int overruns = 0;

    int InputCount() override;
    int GetDCD() override { return dcd; }
    int GetCTS() override { return cts; }
    int GetDSR() override { return dsr; }
    int SendBreak(int milliseconds) override;
    int CheckOverrun(int) override { return overruns; }
    int SetMode(int m) override
    {
        mode = m;
        return RS232_OK;
    }
    int SetDTR(int on) override
    {
        dtr = on;
        return RS232_OK;
    }
    int SetRTS(int on) override
    {
        rts = on;
        return RS232_OK;
    }
    int FlushInput() override;
    int FlushOutput() override { return RS232_OK; }

protected:
    int RawRead(std::uint8_t* buffer, int max, std::uint32_t waitMs) override;
    int RawWrite(const std::uint8_t* bytes, int count, std::uint32_t waitMs) override;

private:
    struct Byte {
        std::uint32_t due;
        std::uint8_t value;
    };
    bool Due(const Byte& b) const { return static_cast<std::int32_t>(b.due - m_clock.TickCount()) <= 0; }
    platform::ManualClock& m_clock;
    std::deque<Byte> m_input;
    std::string m_written;
};

// One frame of block mode: length word, data, padding, and the checksum at length - 1 (the sum of
// the data, plus sumDelta to spoil it). announced replaces the length word when not below 0.
std::string MakeFrame(int length, const std::string& data, int sumDelta = 0, int announced = -1);
