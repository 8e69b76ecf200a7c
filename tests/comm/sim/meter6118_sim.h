// A simulated 6118 behind a scripted port: it echoes what it gets, answers its command lines from an
// in-memory file store, frames its answers once framing is on (a frame at a time, the next after the
// acknowledgement) and sleeps (CTS off, no echo) until woken by line feeds when asked to.
#pragma once

#include <ctime>
#include <map>
#include <set>
#include <string>
#include <functional>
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

    // Sound recording: the mode (":SO:R_M"), the answer to switching it on (empty: the mode's own),
    // the data of the start-and-delay and marked-sounds blocks, and a block answer in their place.
    bool soundRecording = false;
    std::string recordingModeAnswer;
    std::string startRecord;
    std::string markerRecord;
    std::string soundBlockOverride;
    // Real milliseconds the meter takes before it answers a command line (a slow meter).
    int slowMs = 0;
    // State questions (":ST?") still answered "M" after ":PAU" (a meter slow to pause), and a call
    // made at each state question.
    int statesBeforePause = 0;
    std::function<void()> onStateAsked;

    std::vector<std::string> received; // command lines without their line feed
    bool framed = false, paused = false, restarted = false;
    int wakeUps = 0;

    // Answers the port's writes from now on (the port's own echo stays off).
    void Attach(ScriptedPort& port);
    // The block of a file: "#", digit count, length, data, the signed sum.
    static std::string Block(const std::string& content);
    // A sound-recording block: "#", digit count, length, data and a line feed.
    static std::string SoundBlock(const std::string& data);
    // A packed time (day, month, big-endian year, hour, minute, second) of local calendar time t.
    static std::string PackedTime(std::time_t t);
    // A marked-sound entry of 16 bytes.
    static std::string MarkedSound(bool valid, std::time_t t, std::uint32_t startOffset, std::uint32_t endOffset);
    // The start record: present flag, packed time, offset.
    static std::string StartRecord(std::time_t t, std::uint32_t offset);

private:
    void OnByte(ScriptedPort& port, std::uint8_t byte);
    void Command(ScriptedPort& port, const std::string& line);
    void Out(ScriptedPort& port, const std::string& text);
    void NextFrame(ScriptedPort& port);
    std::string m_line, m_pending, m_frame;
    bool m_dialled = true;
    std::size_t m_sent = 0; // framed bytes of m_pending already sent
};
