// A simulated 6105 behind a scripted port: it echoes what it gets, answers each command line ended by
// a carriage return with text and its ">" prompt, prints its logged or overall results as lines, and
// may chatter until stopped, stay silent, or sit behind an AT modem that connects when dialled.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/comm/sim/scripted_port.h"

struct Meter6105Sim {
    int memoryK = 128;                // "LOGGING MEMORY: %d"
    std::string freeLog = "001:30";   // "FREE LOG (HHH:MM): %s"
    std::vector<std::string> logged;  // the logged listing's lines, without their line ends
    std::vector<std::string> overall; // the overall listing's lines, without their line ends
    bool endWithPrompt = true;        // the listings end in "> "
    bool silent = false;              // answers nothing
    int chatter = 0;                  // bytes of noise already waiting when the port opens
    bool behindModem = false;
    int chatterOnConnect = 0;         // bytes of noise once the line has settled after CONNECT
    // Called (on the port's thread) with each modem line, each command line and "^C", as they come.
    std::function<void(const std::string&)> onLine;

    std::vector<std::string> received; // command lines (a lone 13 as ""), and "^C" for each 3
    std::vector<std::string> modemLines;

    void Attach(ScriptedPort& port);

private:
    void OnByte(ScriptedPort& port, std::uint8_t byte);
    void Command(ScriptedPort& port, const std::string& line);
    std::string m_line;
    bool m_dialled = false;
};
