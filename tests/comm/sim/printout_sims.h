// Simulated meters that talk without echo checks, behind a scripted port: the 6104's monitors with a
// directory and files, the 6117/6119 printing their records, and the 8310 sending its memory dump.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/comm/sim/scripted_port.h"

struct Meter6104Sim {
    std::vector<std::string> directory;             // entries ("001:  ABC,  1200, ...")
    std::map<std::string, std::vector<std::string>> files; // name → lines
    int directoryMisses = 0;  // "D" requests answered without the directory first
    bool monitor = true;      // answers the monitor call
    std::vector<std::string> requests; // "monitor", "module", "D", "SF<name>"
    void Attach(ScriptedPort& port);

private:
    std::string m_keys;
};

struct MeterPrinterSim {
    int model = 6117;
    std::vector<std::string> records; // printout lines without their line ends
    int silentTestmodes = 0;          // "testmode" calls left unanswered
    int measuringPrints = 0;          // "Print all" calls answered with the stop error
    int stopAnswers = -1;             // "Stop" calls answered (below 0: all)
    std::vector<std::string> received;
    void Attach(ScriptedPort& port);
    // A record line of the printout: date at 8, time at 21, duration at 49, the level after a tab.
    static std::string RecordLine(int model, int n, const std::string& level);

private:
    std::string m_line;
};

// The 8310's dump: a greeting ending in "\r\n$", then the given lines, each ended by "\r\n".
void Attach8310Dump(ScriptedPort& port, const std::vector<std::string>& lines, bool greet = true);
// Dump lines of 32 bytes each (upper-case hexadecimal) holding bytes.
std::vector<std::string> DumpLines(const std::vector<std::uint8_t>& bytes);
