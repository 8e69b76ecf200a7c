// A simulated 6118 behind a scripted port: it echoes what it gets, answers its command lines from an
// in-memory file store, frames its answers once framing is on (a frame at a time, the next after the
// acknowledgement) and sleeps (CTS off, no echo) until woken by line feeds when asked to.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/comm/sim/scripted_port.h"

struct Meter6118Sim {
    std::map<std::string, std::string> files; // name as the meter spells it → content
    std::vector<std::string> idLines = {"ID 6118 Ver 2.1\n"};
    bool measuring = false;
    bool asleep = false;
    bool behindModem = false; // an AT modem first, connecting when dialled
    bool ctsOff = false;      // CTS stays off (a modem line that does not carry it)
    int frameLength = 100;
    std::map<std::string, std::string> trailers;    // name → trailer sent in place of the right one
    std::map<std::string, std::string> lineAnswers; // name → a text line in place of the block
    std::set<std::string> truncated;               // names whose block stops half-way
    std::string listing;                           // a file list answer in place of the store's

    std::vector<std::string> received; // command lines without their line feed
    bool framed = false, paused = false, restarted = false;
    int wakeUps = 0;

    // Answers the port's writes from now on (the port's own echo stays off).
    void Attach(ScriptedPort& port);
    // The block of a file: "#", digit count, length, data, the signed sum.
    static std::string Block(const std::string& content);

private:
    void OnByte(ScriptedPort& port, std::uint8_t byte);
    void Command(ScriptedPort& port, const std::string& line);
    void Out(ScriptedPort& port, const std::string& text);
    void NextFrame(ScriptedPort& port);
    std::string m_line, m_pending, m_frame;
    bool m_dialled = true;
    std::size_t m_sent = 0; // framed bytes of m_pending already sent
};
