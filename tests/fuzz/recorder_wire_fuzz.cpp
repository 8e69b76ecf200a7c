// The recorder's wire and the meter times it reads: any bytes, fed in pieces, give whole frames or a
// bad stream, never more than the limits allow; any seven bytes give a time or none.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "convert/convert_6118.h"
#include "sound/recorder_protocol.h"
#include "sound/recorder_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    recorder::FrameReader reader;
    std::size_t at = 0, piece = 1;
    while (at < size) {
        const std::size_t n = std::min(piece, size - at);
        reader.Feed(reinterpret_cast<const char*>(data + at), n);
        at += n;
        piece = piece * 3 % 17 + 1;
        while (auto frame = reader.Next()) {
            if (frame->ints.size() > recorder::kMaxInts || frame->text.size() > recorder::kMaxString)
                std::abort();
            // What is read encodes back to the same frame.
            recorder::FrameReader again;
            const std::string bytes = recorder::EncodeFrame(*frame);
            again.Feed(bytes.data(), bytes.size());
            auto back = again.Next();
            if (!back || back->kind != frame->kind || back->ints != frame->ints || back->text != frame->text)
                std::abort();
        }
    }
    if (size >= 7) {
        const std::string_view seven(reinterpret_cast<const char*>(data), 7);
        (void)CConvert6118::DecodePackedDateTime(seven.substr(0, 4), seven.substr(4, 3));
    }
    if (size >= 8) {
        std::int64_t t = 0;
        for (int i = 0; i < 8; ++i)
            t = (t << 8) | data[i];
        (void)MeterToLocalTime(t % 100000000000LL);
    }
    return 0;
}
