/*
 * Receives a memory dump sent as lines of hexadecimal text, turns it into bytes, checks its length
 * and sum and stores it as a binary file. Download8310 runs the whole transfer: it waits for the
 * start of the dump, feeds each line to ScanDumpLine until the meter falls silent, and lets
 * CheckDump decide whether the bytes or a "FAIL" text go into the result file.
 */
#include "comm/meter8310.h"

#include <memory>

#include "app/main_app.h"
#include "comm/busy_wait.h"
#include "comm/local_files.h"
#include "comm/serial_link.h"
#include "platform/prompts.h"

namespace meter8310 {

using comm6150::Text;

namespace {
// Small letters give -1 too, so a pair holding one is skipped.
int Hex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void WriteText(const std::filesystem::path& path, const char* text) { comm6150::WriteLocalFile(path, text); }
} // namespace

// Steps by two characters even over a skipped pair, so the pairing stays tied to the line's start.
// "1AF" gives the bytes 26 and 15.
void ScanDumpLine(std::string_view line, std::vector<std::uint8_t>& dump)
{
    for (std::size_t i = 0; i < line.size() && dump.size() < kBufferSize; i += 2) {
        const int high = Hex(line[i]);
        if (i + 1 == line.size()) {
            if (high >= 0)
                dump.push_back(static_cast<std::uint8_t>(high));
            break;
        }
        const int low = Hex(line[i + 1]);
        if (high >= 0 && low >= 0)
            dump.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
}

// The length is tested first, so back() has a byte to read. The sum keeps its low eight bits: 200
// + 100 counts as 44.
DumpCheck CheckDump(const std::vector<std::uint8_t>& dump)
{
    if (dump.size() != kDumpSize)
        return DumpCheck::WrongLength;
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i + 1 < kDumpSize; ++i)
        sum = static_cast<std::uint8_t>(sum + dump[i]);
    return sum == dump.back() ? DumpCheck::Good : DumpCheck::WrongSum;
}

bool Download8310(C6150Session& s, const std::filesystem::path& path)
{
    const int port = GetMainApp().GetProfileInt("ASK8310", "COM Port", 2, true, false) - 1;
    comm6150::ClosePort(s);
    s.owned = comm6150::OpenChannel(port, 9600, {1, 1, 1, 0, 0});
    if (!s.owned) {
        ShowCommError(PortOpenFailureText(port), "");
        return false;
    }
    s.channel = s.owned.get();
    CAnalyserChannel& link = *s.channel;
    link.SendBreak(300);
    BusyWait(1);
    link.SendBreak(300);
    std::string line;
    if (link.RawReadUntil(line, 200, 10000, "\r\n$") != 0) {
        WriteText(path, "NO DATA");
        ShowCommError("", Text(1044));
        return false;
    }
    // The lines as they came, kept beside the file for a look when a transfer goes wrong.
    platform::FileInFolder log;
    std::string logRefused; // said once the dump is in: a box now would stop the meter's lines
    if (!comm6150::BeginLocalFile(log, path.parent_path() / "8310.log"))
        logRefused = log.Why();
    std::unique_ptr<platform::Progress> progress = platform::CurrentPrompts().BeginTransferProgress(Text(691), true);
    progress->SetRange(0, static_cast<std::int32_t>(kDumpSize));
    std::vector<std::uint8_t> dump;
    dump.reserve(kBufferSize);
    bool cancelled = false;
    // Three seconds without a complete line is the normal end of the dump. The buffer holds 15
    // bytes more than a good dump, so one that is too long shows up as a wrong length instead of
    // being cut to fit.
    while (link.RawReadUntil(line, 200, 3000, "\r\n") == 0 && dump.size() < kBufferSize) {
        if (progress->IsCancelled()) {
            cancelled = true;
            break;
        }
        if (log.IsOpen() && !log.Write(line + '\n'))
            logRefused = log.Why();
        ScanDumpLine(line, dump);
        progress->SetPosition(static_cast<std::int32_t>(dump.size()));
    }
    // Asked again here because a cancel during the last wait ends the loop without passing the
    // test inside it. The result file is not written on this road.
    if (cancelled || progress->IsCancelled() || link.IsCancelled()) {
        // The meter is stopped and told so while the box is still up; then the box and the log close.
        link.BeginStop();
        link.SendBreak(300);
        platform::CurrentPrompts().MessageBox(Text(712), "", platform::MB_OK);
        progress.reset();
        if (log.IsOpen())
            log.Commit();
        return false;
    }
    if (log.IsOpen() && !log.Commit())
        logRefused = log.Why();
    progress.reset();
    if (!logRefused.empty())
        platform::CurrentPrompts().MessageBox(logRefused, "", platform::MB_OK | platform::MB_ICONEXCLAMATION);
    switch (CheckDump(dump)) {
    case DumpCheck::WrongLength:
        WriteText(path, "FAIL\n");
        return false;
    case DumpCheck::WrongSum:
        WriteText(path, "FAIL\n");
        ShowCommError("", Text(1047));
        return false;
    case DumpCheck::Good:
        break;
    }
    std::string why;
    // The size is passed along because the dump may hold zero bytes, which would end a plain C
    // string early.
    if (!comm6150::WriteLocalFile(path, std::string_view(reinterpret_cast<const char*>(dump.data()), dump.size()),
                                  &why)) {
        ShowCommError(why, Text(1041));
        return false;
    }
    return true;
}

} // namespace meter8310
