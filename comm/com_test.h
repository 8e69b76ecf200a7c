// The window-free half of the communication test dialog: the received-lines list as the dialog keeps
// it, and the identification tests of the instrument kinds, which talk to a port and report lines.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/serial_port.h"

// The dialog's list: complete lines, then at most one unfinished entry (the line being received).
class ComTestLines {
public:
    static constexpr int kLineLimit = 18;
    static constexpr std::size_t kLongestLine = 50;

    // One received byte: from 32 up it joins the current line; below 32 it is shown as "<n>" when
    // viewCodes is set, else dropped. A line feed, or a line longer than 50 characters, finishes the line.
    void AddByte(std::uint8_t byte, bool viewCodes);
    // When no more bytes wait: the entry after the complete lines shows the current line. True when
    // that changed the list.
    bool ShowCurrent();
    // A line of test output: its bytes as received ones, then the line is finished.
    void AddFinished(const std::string& text, bool viewCodes);
    // Empties the list.
    void Clear();
    // The "C" button: empties the list and its count of complete lines. The line being received stays:
    // the next ShowCurrent shows it again, and the bytes still to come finish it.
    void ClearList();
    // The list holds only this entry, counted as a complete line (the port's open report).
    void SetOnly(const std::string& entry);
    // Replaces the first entry (adds it to an empty list).
    void ReplaceFirst(const std::string& entry);

    const std::vector<std::string>& Entries() const { return m_entries; }
    int LineCount() const { return m_nLineCount; }
    const std::string& LastLine() const { return m_strLastLine; }
    const std::string& CurrentLine() const { return m_strCurrent; }
    void SetLineLimit(int limit) { m_nLineLimit = limit; }

private:
    void FinishLine();
    std::vector<std::string> m_entries;
    int m_nLineCount = 0;
    int m_nLineLimit = kLineLimit;
    std::string m_strLastLine;
    std::string m_strCurrent;
    bool m_bPending = false;
};

// The rates of the dialog's rate list, in its order.
inline constexpr long kComTestRates[] = {2400, 4800, 9600, 19200, 38400, 76800, 115200};

// What a test needs of the dialog. Every member is called on the test's own thread.
struct ComTestHost {
    // Deletes the port and opens it again: the new port (its error status may be set).
    std::function<RS232*()> reopen;
    // Adds a finished line of output.
    std::function<void(const std::string&)> show;
    // The receive display stops until the dialog is opened again.
    std::function<void()> stopReceiveDisplay;
};

// Asks a dose meter on a port whether it is of a model (420 the 8322, 460 the 8323): 1 yes, 0 another
// model, anything else no answer. The dose-meter protocol installs it; without one there is no answer.
using DoseMeterCheck = std::function<int(RS232* port, int model)>;
DoseMeterCheck SetDoseMeterCheck(DoseMeterCheck check);

// Runs the Test Connection action of an instrument kind (1 6105, 2 6150, 3 modem, 4 6104, 5 6118,
// 6 and 7 the dose meters) on the port; kind 0 has none. Waits are BusyWaits.
void RunComTest(int kind, RS232* port, const ComTestHost& host);
