/*
 * Keeps the received-lines list and runs the identification tests that feed it through the host's
 * show. In the list, entries below m_nLineCount are complete, and one more entry may follow for
 * the line still being received. RunComTest picks a test by kind; each sends its commands, waits
 * for the instrument, and judges the answer by a text it must contain, except the dose meters,
 * which are left to an installed check. A test that calls reopen must go on with the port it
 * returns, because the old one is deleted.
 */
#include "comm/com_test.h"

#include <cstring>
#include <mutex>

#include "app/utilities.h"
#include "comm/busy_wait.h"

// ---- the list ----

void ComTestLines::AddByte(std::uint8_t byte, bool viewCodes)
{
    if (byte >= 32)
        m_strCurrent += static_cast<char>(byte);
    else if (viewCodes)
        m_strCurrent += "<" + std::to_string(byte) + ">";
    // The length is tested after the append, so plain text is finished at its 51st character, and
    // a code such as "<13>" is never split. A dropped control byte still marks the line as
    // pending, so an empty line can be shown.
    if (m_strCurrent.size() > kLongestLine || byte == '\n')
        FinishLine();
    else
        m_bPending = true;
}

void ComTestLines::FinishLine()
{
    // The unfinished entry, when it was shown, makes room for the finished line.
    if (m_bPending && static_cast<int>(m_entries.size()) > m_nLineCount)
        m_entries.resize(static_cast<std::size_t>(m_nLineCount));
    // The position is capped at the list's size so that the iterator stays in range. Normally this
    // adds the line at the end, as the unfinished entry has just been removed.
    m_entries.insert(m_entries.begin() + std::min<std::size_t>(m_entries.size(), static_cast<std::size_t>(m_nLineCount)),
                     m_strCurrent);
    m_strLastLine = m_strCurrent;
    ++m_nLineCount;
    // With the default limit of 18, finishing the 19th line drops the oldest and brings the count
    // back to 18, in step with the entries.
    if (m_nLineCount > m_nLineLimit && !m_entries.empty()) {
        m_entries.erase(m_entries.begin());
        --m_nLineCount;
    }
    m_strCurrent.clear();
    m_bPending = false;
}

bool ComTestLines::ShowCurrent()
{
    if (!m_bPending)
        return false;
    // More entries than complete lines means the unfinished line is already shown, at index
    // m_nLineCount, and is updated in place.
    if (static_cast<int>(m_entries.size()) > m_nLineCount) {
        std::string& entry = m_entries[static_cast<std::size_t>(m_nLineCount)];
        if (entry == m_strCurrent)
            return false;
        entry = m_strCurrent;
    } else
        m_entries.push_back(m_strCurrent);
    return true;
}

void ComTestLines::AddFinished(const std::string& text, bool viewCodes)
{
    // A line still being received ends where it stands: the output is a line of its own.
    if (m_bPending || !m_strCurrent.empty())
        FinishLine();
    for (char c : text)
        AddByte(static_cast<std::uint8_t>(c), viewCodes);
    // Text ending in a line feed was already finished by AddByte, so no blank line follows it.
    // Text without one is finished here, and empty text gives one empty line.
    if (m_bPending || text.empty())
        FinishLine();
}

void ComTestLines::Clear()
{
    // m_strLastLine survives a clear.
    m_entries.clear();
    m_nLineCount = 0;
    m_strCurrent.clear();
    m_bPending = false;
}

void ComTestLines::ClearList()
{
    m_entries.clear();
    m_nLineCount = 0;
}

void ComTestLines::SetOnly(const std::string& entry)
{
    Clear();
    m_entries.push_back(entry);
    m_nLineCount = 1;
}

void ComTestLines::ReplaceFirst(const std::string& entry)
{
    if (m_entries.empty()) {
        m_entries.push_back(entry);
        m_nLineCount = 1;
    } else
        m_entries.front() = entry;
}

// ---- the tests ----

namespace {

// Guards g_doseMeterCheck, which is read on a test's thread and may be replaced from another.
std::mutex g_checkMutex;
DoseMeterCheck g_doseMeterCheck;

// What a read stored, whether or not it ended in time.
std::string ReadAnswer(RS232* port, int count, int timeoutMs, const char* terminator = nullptr)
{
    // Zero-filled and one byte longer than the read, so the text ends even when the read fills it.
    // A zero byte in the answer cuts the text there. The read's result is ignored because callers
    // judge the text alone.
    std::string buffer(static_cast<std::size_t>(count) + 1, '\0');
    if (terminator)
        port->Read(buffer.data(), count, timeoutMs, terminator);
    else
        port->Read(buffer.data(), count, timeoutMs);
    return std::string(buffer.c_str());
}

bool Contains(const std::string& text, const char* what)
{
    return text.find(what) != std::string::npos;
}

void Write(RS232* port, const char* text)
{
    port->Write(text, 0, 0, nullptr);
}

// The gap follows every byte, the last included: "\nID?\n" with 10 ms takes at least 50 ms.
void WriteSpaced(RS232* port, const char* text, std::uint32_t gapMs)
{
    for (const char* c = text; *c; ++c) {
        port->Write(static_cast<std::uint8_t>(*c), 0);
        BusyWait(gapMs);
    }
}

void Test6150(RS232* port, const ComTestHost& host)
{
    // From here on only the reopened port is valid. The caller's pointer is dead once this
    // returns, and the reopen at the end replaces the port once more.
    port = host.reopen();
    if (!port)
        return;
    Write(port, "\n");
    host.show(LoadResourceString(726));
    host.stopReceiveDisplay();
    for (int i = 0; i < 6; ++i)
        port->Write(static_cast<std::uint8_t>(0x03), 0);
    BusyWait(6000);
    Write(port, ":SY:R:R OFF\n");
    Write(port, ":Sy:A:A?\n");
    BusyWait(1000);
    const char* id = ":SY:A:A \"QM49";
    std::string answer = ReadAnswer(port, 200, 2000);
    if (!Contains(answer, id)) {
        host.show(answer);
        host.show(LoadResourceString(716));
    } else {
        // Seven characters are the length of ":SY:A:A", so an answer starting with it is shown
        // from the blank before "QM49 on.
        host.show(answer.size() > 7 ? answer.substr(7) : std::string());
        host.show(LoadResourceString(725));
        host.show(LoadResourceString(714));
        // Handshake check: with RTS off the analyser should stay silent, so the verdict is
        // reversed. Finding the identification now gives 716, and its absence gives 725.
        port->SetRTS(0);
        Write(port, ":Sy:A:A?\n");
        answer = ReadAnswer(port, 200, 2000);
        host.show(answer);
        host.show(LoadResourceString(Contains(answer, id) ? 716 : 725));
        port->SetRTS(1);
        // With RTS on again, an answer held back until now is read and dropped.
        ReadAnswer(port, 200, 2000);
    }
    host.reopen();
}

void Test6118(RS232* port, const ComTestHost& host)
{
    port = host.reopen();
    if (!port)
        return;
    host.show(LoadResourceString(734));
    host.stopReceiveDisplay();
    // Without CTS the instrument is first sent line feeds with long pauses, a little over 9
    // seconds in all, and the port is reopened before the identification is asked for.
    if (port->GetCTS() <= 0) {
        port->SetMode(0);
        Write(port, "\n");
        BusyWait(2000);
        for (int i = 0; i < 3; ++i) {
            Write(port, "\n");
            BusyWait(10);
        }
        Write(port, "\n");
        BusyWait(7000);
        port = host.reopen();
        if (!port)
            return;
    }
    Write(port, ":R:R OFF\n");
    WriteSpaced(port, "\nID?\n", 10);
    BusyWait(1000);
    const char* id = ":IDENTIFY \"ZR6118";
    std::string answer = ReadAnswer(port, 200, 2000);
    if (!Contains(answer, id)) {
        host.show(answer);
        host.show(LoadResourceString(716));
    } else {
        host.show(answer.size() > 6 ? answer.substr(6) : std::string());
        host.show(LoadResourceString(725));
        host.show(LoadResourceString(714));
        // The same reversed check as in Test6150: no identification may arrive while RTS is off.
        port->SetRTS(0);
        WriteSpaced(port, "ID?\n", 10);
        answer = ReadAnswer(port, 200, 2000);
        host.show(answer);
        host.show(LoadResourceString(Contains(answer, id) ? 716 : 725));
        port->SetRTS(1);
        ReadAnswer(port, 200, 2000);
    }
    host.reopen();
}

// A modem's answer to a command: its echo and an empty line are read past.
std::string ModemAnswer(RS232* port, int timeoutMs)
{
    // An echo followed by an empty line takes three reads, each with the full time-out, so ATZ
    // with its 10000 ms can take up to about 30 seconds.
    std::string answer = ReadAnswer(port, 100, timeoutMs, "\r");
    if (Contains(answer, "AT"))
        answer = ReadAnswer(port, 100, timeoutMs, "\r");
    if (answer.empty())
        answer = ReadAnswer(port, 100, timeoutMs, "\r");
    return answer;
}

bool ModemAnswerIsGood(const std::string& answer)
{
    // A leading "0" is the numeric form of a modem's OK.
    return answer.rfind('0', 0) == 0 || Contains(answer, "OK");
}

void TestModem(RS232* port, const ComTestHost& host)
{
    host.show(LoadResourceString(715));
    const bool carrier = port->GetDCD() > 0;
    if (carrier)
        host.show("FAIL: DCD is active");
    Write(port, "AT\r");
    host.show(" AT\r");
    std::string answer = ModemAnswer(port, 1000);
    host.show(answer);
    // An active carrier fails the test whatever the modem answers, and ATZ is then not sent.
    if (ModemAnswerIsGood(answer) && !carrier) {
        Write(port, "ATZ\r");
        host.show(" ATZ\r");
        answer = ModemAnswer(port, 10000);
        host.show(answer);
        if (ModemAnswerIsGood(answer)) {
            host.show(LoadResourceString(725));
            return;
        }
    }
    host.show(LoadResourceString(706));
    host.show(LoadResourceString(716));
}

void Test6105(RS232* port, const ComTestHost& host)
{
    host.show(LoadResourceString(717));
    static const struct {
        const char* command;
        int timeoutMs;
    } steps[] = {{"\r", 10000}, {"PAUSE\r", 1000}, {"autolog off\r", 1000}, {"Version?\r", 1000}};
    std::string answer;
    // Each step waits for the ">" prompt before the next command goes out. Only the answer to the
    // last one, "Version?", is kept and judged.
    for (const auto& step : steps) {
        Write(port, step.command);
        answer = ReadAnswer(port, 200, step.timeoutMs, ">");
    }
    // Line by line.
    std::size_t start = 0;
    // Start may equal the size: "A\n" shows "A" and then an empty line, and an empty answer shows
    // one empty line.
    while (start <= answer.size()) {
        std::size_t end = answer.find('\n', start);
        host.show(answer.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    host.show(LoadResourceString(Contains(answer, "VERSION") ? 725 : 716));
}

void Test6104(RS232* port, const ComTestHost& host)
{
    // Two stages, each with its own failure text: the break must bring up "6104 MONITOR" (else
    // 703), then P must bring up "QM4821 MODULE MONITOR" (else 704). Commands go out byte by byte
    // with pauses between them.
    port->Write(static_cast<std::uint8_t>(0x19), 0);
    BusyWait(500);
    port->Write(static_cast<std::uint8_t>('R'), 0);
    BusyWait(500);
    port->Write(static_cast<std::uint8_t>('\r'), 0);
    BusyWait(1000);
    host.show(" BREAK @ 1 s...");
    port->SendBreak(1000);
    std::string answer = ReadAnswer(port, 200, 5000, ":");
    host.show(answer);
    if (!Contains(answer, "6104 MONITOR")) {
        host.show(LoadResourceString(703));
        return;
    }
    host.show(">");
    host.show(LoadResourceString(725));
    BusyWait(2000);
    // Drops whatever followed the ":" that ended the first read, so the next answer belongs to P.
    port->FlushInput();
    host.show(" <13>P<13>");
    port->Write(static_cast<std::uint8_t>('\r'), 0);
    BusyWait(500);
    port->Write(static_cast<std::uint8_t>('P'), 0);
    BusyWait(500);
    port->Write(static_cast<std::uint8_t>('\r'), 0);
    answer = ReadAnswer(port, 200, 8000, "> ");
    host.show(answer);
    if (!Contains(answer, "QM4821 MODULE MONITOR")) {
        host.show(LoadResourceString(704));
        return;
    }
    host.show(">");
    host.show(LoadResourceString(725));
    // Sent only after both stages passed; no answer is read.
    port->Write(static_cast<std::uint8_t>('D'), 0);
    BusyWait(500);
    port->Write(static_cast<std::uint8_t>('\r'), 0);
}

void TestDoseMeter(int kind, RS232* port, const ComTestHost& host)
{
    host.show(LoadResourceString(kind == 6 ? 2142 : 2143));
    host.stopReceiveDisplay();
    DoseMeterCheck check;
    {
        // The check is copied under the lock and called outside it, since it can run for seconds
        // and would otherwise block SetDoseMeterCheck.
        std::lock_guard lock(g_checkMutex);
        check = g_doseMeterCheck;
    }
    // Without an installed check the result is -1, which is reported like a meter that does not
    // answer.
    int result = check ? check(port, kind == 6 ? 420 : 460) : -1;
    if (result == 1) {
        host.show(LoadResourceString(725));
    } else if (result == 0) {
        host.show(LoadResourceString(112));
    } else {
        std::string text = LoadResourceString(2145);
        std::size_t start = 0;
        for (;;) {
            std::size_t end = text.find('\n', start);
            host.show(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
}

} // namespace

DoseMeterCheck SetDoseMeterCheck(DoseMeterCheck check)
{
    std::lock_guard lock(g_checkMutex);
    // After the swap, check holds the previous function, which is returned.
    std::swap(g_doseMeterCheck, check);
    return check;
}

void RunComTest(int kind, RS232* port, const ComTestHost& host)
{
    if (!port)
        return;
    switch (kind) {
    case 1: Test6105(port, host); break;
    case 2: Test6150(port, host); break;
    case 3: TestModem(port, host); break;
    case 4: Test6104(port, host); break;
    case 5: Test6118(port, host); break;
    case 6:
    case 7: TestDoseMeter(kind, port, host); break;
    default: break;
    }
}
