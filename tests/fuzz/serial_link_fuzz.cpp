// Bytes from an instrument are outside input: a scripted port plays them (on a pinned clock) under the
// link's reads in both modes, with any accepted frame length, and through the test dialog's line
// assembly. No read may leave its buffer, and every call must end within its time budget.
//
// Input: 8 bytes of set-up and operations, then the bytes the port receives.
//   0-1 frame length (4 + value % 997)   2 flags: 1 block mode, 2 echo, 4 view codes, 8 clock near its wrap,
//   16 a Cancel after the second operation: the third is cancelled, then the stop begins and every
//   later operation ends within the stop's budget
//   3-7 five operations: low 2 bits Read, ReadUntil, ReadChar, FlushInput; the rest a size and time-out
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "comm/com_test.h"
#include "comm/serial_link.h"
#include "platform/clock.h"
#include "tests/comm/sim/scripted_port.h"

namespace {

[[noreturn]] void Fail(const char* what)
{
    __builtin_trap();
    (void)what;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 8)
        return 0;
    const int length = 4 + (data[0] | data[1] << 8) % 997;
    const std::uint8_t flags = data[2];
    const std::string stream(reinterpret_cast<const char*>(data + 8), size - 8);

    // The dialog's list.
    {
        ComTestLines lines;
        for (char c : stream) {
            lines.AddByte(static_cast<std::uint8_t>(c), (flags & 4) != 0);
            if (static_cast<std::uint8_t>(c) % 7 == 0)
                lines.ShowCurrent();
            if (static_cast<std::uint8_t>(c) % 11 == 0)
                lines.ClearList(); // the "C" button
        }
        lines.ShowCurrent();
        if (lines.LineCount() > ComTestLines::kLineLimit || lines.Entries().size() > ComTestLines::kLineLimit + 1u)
            Fail("the list outgrew its limit");
        for (const std::string& entry : lines.Entries())
            if (entry.size() > ComTestLines::kLongestLine + 4)
                Fail("a line outgrew its length");
    }

    platform::ManualClock clock((flags & 8) ? 0xFFFFF000u : 1000u);
    platform::ScopedClock scoped(clock);
    ScriptedPort port(clock);
    port.echo = (flags & 2) != 0;
    port.hangUpWhenDrained = true;
    // The stream arrives in pieces, some late.
    for (std::size_t at = 0; at < stream.size(); at += 97)
        port.Arrive(stream.substr(at, 97), static_cast<std::uint32_t>(at % 3) * 700);

    // One link for all runs: its constructor writes the settings back each time.
    static CSerialLink link;
    link.FlushInput();
    link.SetTimeOut(10000);
    link.SetReTransTimeOut(1500);
    link.SetPort(&port);
    if (!link.SetBlockSize(length))
        Fail("an accepted length was refused");
    link.SetBlockMode(flags & 1);

    const std::uint64_t frames = stream.size() / static_cast<std::size_t>(length) + 3;
    const bool cancel = (flags & 16) != 0;
    constexpr std::uint32_t kStopBudget = 500;
    for (int i = 3; i < 8; ++i) {
        if (cancel && i == 5)
            port.Interrupt();
        if (cancel && i == 6)
            port.AllowStop(kStopBudget);
        const std::uint8_t op = data[i];
        const int count = 1 + (op >> 2) * 40;         // 1 to 2,521
        const int timeoutMs = (op & 0x80) ? -1 : (op >> 2) * 300; // -1 or 0 to 9,300
        const std::uint32_t start = clock.TickCount();
        switch (op & 3) {
        case 0: {
            std::vector<char> buffer(static_cast<std::size_t>(count) + 1);
            link.Read(buffer.data(), count, timeoutMs);
            if (link.GetLastCount() < 0 || link.GetLastCount() > count)
                Fail("count beyond the read");
            break;
        }
        case 1: {
            std::vector<char> buffer(static_cast<std::size_t>(count) + 1);
            const char* terminators[] = {"\n", "\r\n", ">", "\r\n$"};
            link.ReadUntil(buffer.data(), count, timeoutMs, terminators[op >> 6]);
            if (link.GetLastCount() < 0 || link.GetLastCount() > count)
                Fail("count beyond the read");
            break;
        }
        case 2: {
            std::uint8_t byte = 0;
            link.ReadChar(byte);
            break;
        }
        default: link.FlushInput(); break;
        }
        // One frame's budget: seven reads and their answers, each answer's echo waited for 5.5 s at most.
        const std::uint64_t perFrame = 7 * (1500 + 5500) + 5500;
        const std::uint64_t timeoutFrames = timeoutMs > 0 ? static_cast<std::uint64_t>(timeoutMs) / 1500 + 1 : 0;
        const std::uint64_t budget = (frames + timeoutFrames) * perFrame + static_cast<std::uint64_t>(timeoutMs > 0 ? timeoutMs : 0) + 5000;
        if (static_cast<std::uint32_t>(clock.TickCount() - start) > budget)
            Fail("a call ran past its budget");
        if (cancel && i == 5 && clock.TickCount() != start)
            Fail("a cancelled port still waited");
        if (cancel && i >= 6 && static_cast<std::uint32_t>(clock.TickCount() - start) > kStopBudget)
            Fail("a stop ran past its budget");
    }
    link.SetPort(nullptr);
    return 0;
}
