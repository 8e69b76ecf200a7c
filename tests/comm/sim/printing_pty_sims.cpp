/*
 * Plays two instruments that go on talking unasked, so that a caller can be tested while output is
 * still coming. Command bytes and breaks, taken in OnByte and OnBreak, set or clear a flag; while
 * it is set, OnIdle sends the listing or dump piece by piece. The handlers run on the simulator's
 * thread, which the constructors start and the destructors stop, so what a test reads meanwhile is
 * atomic or behind the mutex.
 */
#include "tests/comm/sim/printing_pty_sims.h"

Meter6105PtySim::Meter6105PtySim() : Simulator(true)
{
    Start();
}

Meter6105PtySim::Meter6105PtySim(std::vector<std::string> head, int samples)
    : Simulator(true), m_head(std::move(head)), m_samples(samples)
{
    Start();
}

Meter6105PtySim::~Meter6105PtySim()
{
    // Joins the thread before the members its handlers use, such as m_line and m_head, are
    // destroyed.
    Stop();
}

std::vector<std::string> Meter6105PtySim::Received6105() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

void Meter6105PtySim::OnByte(std::uint8_t byte)
{
    std::lock_guard lock(m_mutex);
    if (byte == 3) {
        m_received.push_back("^C");
        m_printing = false;
        return;
    }
    if (byte != '\r') {
        if (m_line.size() < 200)
            m_line += static_cast<char>(byte);
        return;
    }
    const std::string line = m_line;
    m_line.clear();
    m_received.push_back(line);
    if (line == "VER") {
        Send("\n6105 SOUND LEVEL METER\r\nVERSION 3.1\r\nLOGGING MEMORY: 128\r\n>");
    } else if (line == "FREE") {
        Send("\nFREE LOG (HHH:MM): 001:30\r\n>");
    } else if (line == "Print L_R") {
        Send("\n");
        m_printing = true;
    } else {
        Send("\n>");
    }
}

void Meter6105PtySim::OnIdle()
{
    if (!m_printing)
        return;
    if (m_head.empty()) {
        Send(" ");
        ++m_printed;
        return;
    }
    // With a head of 3 lines and 2 samples, counts 0 to 2 send the head, 3 and 4 send 43.5 and
    // 44.5, and 5 sends the prompt and ends the listing.
    const int line = m_printed;
    const int head = static_cast<int>(m_head.size());
    if (line < head) {
        Send(m_head[static_cast<std::size_t>(line)] + "\r\n");
    } else if (line < head + m_samples) {
        // An untimed sample: a value with its decimal point at the fourth character.
        Send(" " + std::to_string(40 + line % 50) + ".5\r\n");
    } else {
        Send("> ");
        m_printing = false;
        return;
    }
    ++m_printed;
}

Meter8310PtySim::Meter8310PtySim() : Simulator(false)
{
    Start();
}

Meter8310PtySim::~Meter8310PtySim()
{
    Stop();
}

void Meter8310PtySim::OnBreak(int)
{
    ++m_breaks;
    if (m_breaks == 2) {
        Send("8310 PC DUMP\r\n$");
        m_dumping = true;
    } else if (m_breaks > 2) {
        m_dumping = false;
    }
}

void Meter8310PtySim::OnIdle()
{
    if (!m_dumping)
        return;
    Send("0001020304050607\r\n");
    ++m_lines;
}
