// Meters on pseudo-terminals that keep printing at their own pace until told to stop: the 6105 with
// its logged listing and the 8310 with its memory dump. They stand for an instrument whose listing
// outlasts the user's patience, so that a test can cancel while the program still waits for it.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "tests/comm/sim/simulator.h"

// The 6105: echoes what it gets, answers each command ended by a carriage return with its ">" prompt
// ("VER" and "FREE" as the meter does), and on "Print L_R" begins its listing: a line feed, then a
// blank every few milliseconds, until a byte 3 stops it. Given the head of a logged listing, it sends
// that head and then one sample line every few milliseconds instead, until a byte 3 stops it or
// `samples` lines have gone, after which it ends the listing with its "> " prompt.
class Meter6105PtySim : public Simulator {
public:
    Meter6105PtySim();
    Meter6105PtySim(std::vector<std::string> head, int samples);
    ~Meter6105PtySim() override;
    // Command lines received (a lone 13 as ""), and "^C" for each byte 3.
    std::vector<std::string> Received6105() const;
    // Bytes (or, with a head, lines) of the listing sent so far.
    int printed() const { return m_printed.load(); }

private:
    void OnByte(std::uint8_t byte) override;
    void OnIdle() override;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_received;
    std::string m_line;
    std::atomic<bool> m_printing{false};
    std::atomic<int> m_printed{0};
    const std::vector<std::string> m_head;
    const int m_samples = 0;
};

// The 8310: after the second break of a transfer it greets with "\r\n$" and sends dump lines (a line
// every few milliseconds) until a third break stops it.
class Meter8310PtySim : public Simulator {
public:
    Meter8310PtySim();
    ~Meter8310PtySim() override;
    int linesSent() const { return m_lines.load(); }

private:
    void OnBreak(int milliseconds) override;
    void OnIdle() override;
    int m_breaks = 0;
    std::atomic<bool> m_dumping{false};
    std::atomic<int> m_lines{0};
};
