/*
 * Implements a serial port whose input is a queue of bytes with due ticks on a manual clock.
 * Arrive fills the queue, and reads take what is due, moving the clock forward where a real port
 * would wait. Writes are recorded and can queue echoes or answers before they return. The queue
 * stays in order of due ticks, which lets the other methods look no further than the first byte
 * not yet due.
 */
#include "tests/comm/sim/scripted_port.h"

void ScriptedPort::Arrive(const std::string& bytes, std::uint32_t delayMs)
{
    std::uint32_t due = m_clock.TickCount() + delayMs;
    // Later arrivals never overtake earlier ones.
    if (!m_input.empty() && static_cast<std::int32_t>(m_input.back().due - due) > 0)
        due = m_input.back().due;
    for (char c : bytes)
        m_input.push_back({due, static_cast<std::uint8_t>(c)});
}

std::string ScriptedPort::Pending() const
{
    std::string s;
    for (const Byte& b : m_input)
        s += static_cast<char>(b.value);
    return s;
}

int ScriptedPort::InputCount()
{
    int n = 0;
    for (const Byte& b : m_input) {
        if (!Due(b))
            break;
        ++n;
    }
    return n;
}

int ScriptedPort::SendBreak(int milliseconds)
{
    breaks.push_back(milliseconds);
    m_clock.Advance(milliseconds > 0 ? static_cast<std::uint32_t>(milliseconds) : 0);
    return RS232_OK;
}

int ScriptedPort::FlushInput()
{
    while (!m_input.empty() && Due(m_input.front()))
        m_input.pop_front();
    return RS232_OK;
}

int ScriptedPort::RawRead(std::uint8_t* buffer, int max, std::uint32_t waitMs)
{
    if (max <= 0)
        return 0;
    if (m_input.empty()) {
        if (hangUpWhenDrained)
            return RS232_HANGUP;
    } else if (!Due(m_input.front())) {
        // The clock moves only as far as needed: a byte due in 30 ms and a wait of 100 advance it
        // by 30 and return the byte. With a wait of 20 nothing is read, and the clock advances by
        // 20 below.
        std::uint32_t until = m_input.front().due - m_clock.TickCount();
        if (until <= waitMs)
            m_clock.Advance(until);
    }
    int n = 0;
    while (n < max && !m_input.empty() && Due(m_input.front())) {
        buffer[n++] = m_input.front().value;
        m_input.pop_front();
    }
    if (n == 0) {
        ++emptyWaits;
        m_clock.Advance(waitMs);
    }
    return n;
}

int ScriptedPort::RawWrite(const std::uint8_t* bytes, int count, std::uint32_t)
{
    for (int i = 0; i < count; ++i) {
        m_written += static_cast<char>(bytes[i]);
        if (echo)
            Arrive(std::string(1, static_cast<char>(bytes[i])));
        if (onWrite)
            onWrite(*this, bytes[i]);
    }
    return count;
}

std::string MakeFrame(int length, const std::string& data, int sumDelta, int announced)
{
    // The length must be at least 3, for the length word and the checksum. A length of 8 with "AB"
    // gives 02 00 41 42 00 00 00 83, as 41 + 42 is 83 in hexadecimal. Data beyond length - 3 bytes
    // is left out of frame and sum, though the length word still counts it.
    std::string frame(static_cast<std::size_t>(length), '\0');
    int n = announced >= 0 ? announced : static_cast<int>(data.size());
    frame[0] = static_cast<char>(n & 0xFF);
    frame[1] = static_cast<char>(n >> 8 & 0xFF);
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < data.size() && 2 + i < frame.size() - 1; ++i) {
        frame[2 + i] = data[i];
        sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(data[i]));
    }
    frame[frame.size() - 1] = static_cast<char>(static_cast<std::uint8_t>(sum + sumDelta));
    return frame;
}
