// The hand-held meters' answers are outside input: the bytes arrive through the scripted port (on a
// pinned clock) under each meter's routines, and go through the parsers of their listings. Whatever
// arrives, each routine ends within its time-outs, and no parser reads outside its text.
//
// Input: 1 byte choosing the meter, then the bytes the port receives.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "comm/analyser_port.h"
#include "comm/meter6105.h"
#include "comm/meter6118.h"
#include "comm/meter8310.h"
#include "comm/meter_printout.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "tests/comm/sim/scripted_port.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int meter = data[0] % 7;
    const std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);
    static const std::filesystem::path folder = platform::MakeTempFolder("meter-fuzz");
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scripted(prompts);
    platform::ManualClock clock(1000);
    platform::ScopedClock pinned(clock);
    const comm6150::ChannelOpener previous = comm6150::SetChannelOpener([&](int, std::int32_t) {
        auto* port = new ScriptedPort(clock);
        port->echo = meter == 0;
        port->hangUpWhenDrained = true;
        port->Arrive(stream);
        return std::unique_ptr<CAnalyserChannel>(new CLinkChannel(port));
    });
    C6150Session session;
    session.downloadDir = folder;
    const std::uint32_t start = clock.TickCount();
    switch (meter) {
    case 0:
        if (meter6118::Connect6118(session) == "OK")
            meter6118::FetchFiles(session, {"A.M32"}, true);
        break;
    case 1:
        meter6105::Download6105(session, "PRINT L_R", folder / "6105.L_R");
        break;
    case 2:
        meter6105::Download6105(session, "PRINT ALL", folder / "6105.ALL");
        break;
    case 3:
        meters::FetchRecords(session, 6117, folder / "6117.OVL");
        break;
    case 4: {
        const std::string answer = meters::Connect6104(session);
        if (answer != "FAIL")
            meters::Fetch6104Files(session, meters::DirectoryEntries(answer));
        break;
    }
    case 5:
        meter8310::Download8310(session, folder / "8310.DSE");
        break;
    default: {
        meter6118::ParseFileList(stream);
        meter6105::OverallEntries(stream);
        std::string out;
        meter6105::ConvertOverallResults(out, stream);
        meter6105::LoggedListing listing(1000, 10, true);
        std::string text = stream;
        while (!text.empty()) {
            const std::string line = meter6105::NextLine(text);
            listing.Line(line, out);
        }
        meters::PrintoutRecords(stream, 6117);
        meters::DirectoryEntries(stream);
        std::vector<std::uint8_t> dump;
        meter8310::ScanDumpLine(stream, dump);
        meter6105::KeepTaggedRecords(stream, 5, {true, false, true});
        break;
    }
    }
    comm6150::SetChannelOpener(previous);
    // Every read ends within its own time-out: the time taken is bounded by the bytes there are.
    if (clock.TickCount() - start > 200000u + 25000u * static_cast<std::uint32_t>(stream.size()))
        __builtin_trap();
    return 0;
}
