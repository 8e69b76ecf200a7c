// A data block from the analyser is outside input: its head, length, data and trailer are played by
// the scripted port (on a pinned clock) under the copy command, framed or not. Whatever arrives, the
// command ends within its time budget, writes the file piece by piece and never reads outside a
// buffer.
//
// Input: 2 bytes of set-up (flags: 1 block mode; frame length), then the bytes the port receives.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <filesystem>
#include <string>

#include "comm/analyser6150.h"
#include "comm/analyser_port.h"
#include "comm/serial_link.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "tests/comm/sim/scripted_port.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const bool framed = data[0] & 1;
    const int length = 4 + data[1] % 200;
    const std::string stream(reinterpret_cast<const char*>(data + 2), size - 2);
    static const std::filesystem::path folder = platform::MakeTempFolder("block-fuzz");
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scripted(prompts);
    platform::ManualClock clock(1000);
    platform::ScopedClock pinned(clock);
    auto* port = new ScriptedPort(clock);
    port->echo = true;
    port->hangUpWhenDrained = true;
    port->Arrive(framed ? MakeFrame(length, stream.substr(0, static_cast<std::size_t>(length - 3))) +
                              MakeFrame(length, stream.substr(std::min<std::size_t>(stream.size(), static_cast<std::size_t>(length - 3)), static_cast<std::size_t>(length - 3)))
                        : stream);
    C6150Session session;
    session.owned = std::make_unique<CLinkChannel>(port);
    session.channel = session.owned.get();
    session.channel->SetBlockSize(length);
    session.channel->SetBlockMode(framed);
    const std::uint32_t start = clock.TickCount();
    comm6150::SendFileCommand(session, ":SY:F_M:CO? \"F.S1\"", folder / "F.S1");
    // Every byte is read within its own time-out: the time taken is bounded by the bytes there are.
    if (clock.TickCount() - start > 60000u + 5000u * static_cast<std::uint32_t>(stream.size()))
        __builtin_trap();
    return 0;
}
