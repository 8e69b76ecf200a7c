/*
 * Scripts the far end of a ScriptedPort for meters that print directories, files, records or a
 * memory dump. Attach turns the port's echo off and installs an onWrite handler that gathers bytes
 * up to a carriage return, logs the request and queues the answer with Arrive, all inside the
 * caller's write. The public counters are used up request by request, so a test sets them
 * beforehand to get a number of failures before the normal answer. The 8310 dump needs no request
 * and is queued at once.
 */
#include "tests/comm/sim/printout_sims.h"

#include <cstdio>

void Meter6104Sim::Attach(ScriptedPort& port)
{
    port.echo = false;
    // The handler keeps a pointer to this object, so the simulator must stay in place and outlive
    // the port's writes.
    port.onWrite = [this](ScriptedPort& p, std::uint8_t byte) {
        if (byte != '\r') {
            if (m_keys.size() < 100)
                m_keys += static_cast<char>(byte);
            return;
        }
        const std::string keys = m_keys;
        m_keys.clear();
        // The string is the byte 0x19 followed by R, as R is no hexadecimal digit and ends the
        // escape.
        if (keys == "\x19R") {
            requests.push_back("monitor");
            if (monitor)
                p.Arrive("\r\n6104 MONITOR V2\r\n:");
        } else if (keys == "P") {
            requests.push_back("module");
            p.Arrive("\r\nQM4821 MODULE MONITOR\r\n> ");
        } else if (keys == "D") {
            requests.push_back("D");
            if (directoryMisses > 0) {
                --directoryMisses;
                p.Arrive("\r\nBUSY\r\n> ");
                return;
            }
            std::string text = "\r\n      DIRECTORY\r\n";
            for (const std::string& entry : directory)
                text += entry + "\r\n";
            p.Arrive(text + "> ");
        } else if (keys.rfind("SF", 0) == 0) {
            requests.push_back(keys);
            // The name is what follows the two letters: "SFABC" looks up "ABC". An unknown name is
            // logged in requests but gets no answer, so the caller runs into its time-out.
            auto file = files.find(keys.substr(2));
            if (file != files.end())
                for (const std::string& line : file->second)
                    p.Arrive(line + "\r\n");
        }
    };
}

std::string MeterPrinterSim::RecordLine(int model, int n, const std::string& level)
{
    // The columns hold for a four-digit model and n of at most two digits: 8 for the padded model,
    // 10 for the date and 3 blanks put the time at 21.
    char line[200];
    std::snprintf(line, sizeof line, "%-8d2026-01-%02d   10:20:%02d   record %02d        00:10:00\t%s", model, n, n,
                  n, level.c_str());
    return line;
}

void MeterPrinterSim::Attach(ScriptedPort& port)
{
    port.echo = false;
    port.onWrite = [this](ScriptedPort& p, std::uint8_t byte) {
        if (byte != '\r') {
            if (m_line.size() < 200)
                m_line += static_cast<char>(byte);
            return;
        }
        const std::string line = m_line;
        m_line.clear();
        received.push_back(line);
        if (line == "testmode") {
            if (silentTestmodes > 0)
                --silentTestmodes;
            else
                p.Arrive("\r\nTEST MODE\r\n>");
        } else if (line == "Stop") {
            // A negative count moves further from 0 with each call and so keeps answering, while 2
            // answers two calls and then falls silent.
            if (stopAnswers != 0) {
                --stopAnswers;
                p.Arrive("\r\n>");
            }
        } else if (line == "Print all") {
            if (measuringPrints > 0) {
                --measuringPrints;
                p.Arrive("\nERROR - STOP MEASURING FIRST\r\n");
                return;
            }
            std::string text;
            for (const std::string& record : records)
                text += record + "\r\n";
            p.Arrive(text + ">");
        } else if (line == "off") {
            p.Arrive("\r\nOFF");
        }
    };
}

void Attach8310Dump(ScriptedPort& port, const std::vector<std::string>& lines, bool greet)
{
    port.echo = false;
    // Without the greeting the lines are left out too, and the port stays silent.
    if (!greet)
        return;
    std::string text = "8310 PC DUMP\r\n$";
    for (const std::string& line : lines)
        text += line + "\r\n";
    port.Arrive(text);
}

std::vector<std::string> DumpLines(const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
        line += pair;
        // 64 digits are 32 bytes, and the last byte closes a shorter line: 33 bytes give lines of
        // 64 and 2 digits, none give no lines.
        if (line.size() == 64 || i + 1 == bytes.size()) {
            lines.push_back(line);
            line.clear();
        }
    }
    return lines;
}
