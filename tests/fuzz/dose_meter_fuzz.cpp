// The dose meter's messages and memory records are outside input. The first byte chooses: even, the
// rest is cut into 256-byte records decoded in order and read back, and into 268-byte answers whose
// directory is decoded; odd, the rest is what the meter sends (scripted port, pinned clock) to a
// status read, a directory read and a download. Whatever arrives, every call ends within its
// time-outs, never reads outside a buffer, and a failed download leaves no file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "comm/dose_meter.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "tests/comm/sim/scripted_port.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t mode = data[0];
    ++data, --size;
    if ((mode & 1) == 0) {
        C832XRecordDecoder decoder;
        int record = 1;
        for (std::size_t at = 0; at < size; at += 256, ++record)
            decoder.DecodeRecord(record, static_cast<int>(std::min<std::size_t>(256, size - at)), data + at);
        std::int32_t classes[143];
        decoder.GetLevelDistribution(classes);
        C832XRecordDecoder::ResultItem items[32];
        decoder.CopyResultItems(items);
        C832XRecordDecoder::Entry entry;
        for (bool more = decoder.RewindEntries(); more; more = decoder.GetNextEntry(entry)) {
        }
        for (std::size_t at = 0; at + 268 <= size; at += 268) {
            C832XAnswerBlock answer;
            answer.Parse(data + at);
            answer.IsChecksumValid();
            answer.DecodeDirectory(mode >> 3);
        }
        return 0;
    }
    static const std::filesystem::path folder = platform::MakeTempFolder("dose-fuzz");
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scripted(prompts);
    platform::ManualClock clock(1000, 1'000'000'000'000);
    platform::ScopedClock pinned(clock);
    ScriptedPort port(clock);
    port.hangUpWhenDrained = (mode & 2) != 0;
    port.Arrive(std::string(reinterpret_cast<const char*>(data), size));
    C832XProtocol protocol;
    protocol.m_nMaxChecksumErrors = (mode >> 2) & 3;
    protocol.Attach(&port);
    switch ((mode >> 4) & 3) {
    case 0: protocol.ReadStatus(); break;
    case 1: {
        C832XDirectoryEntry entries[16];
        protocol.ReadDirectory(entries, 16, mode >> 6 ? 16 : 1);
        break;
    }
    default: {
        const std::string base = (folder / ".D22").string();
        const int run = 1 + (mode >> 6);
        const int result = protocol.DownloadRun(run, base);
        const std::string name = RunFileName(base, run);
        if (result != 0 && std::filesystem::exists(name))
            std::abort();
        std::error_code ec;
        std::filesystem::remove(name, ec);
        break;
    }
    }
    return 0;
}
