// Converts untrusted bytes as a frequency-analysis measurement (".TOM" with ".TOP", ".PRP" and ".PRS"
// beside it) through the RS-232 import's dispatch: the conversion refuses the totals file or makes
// whole documents (every history as long as the number of records says), and never reads, loops or
// allocates past what the bytes hold. The input is three little-endian 16-bit lengths, then the
// ".TOM", ".TOP" and ".PRP" bytes of those lengths, then the ".PRS" bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "import/convert_qm4943.h"
#include "import/data_capture.h"
#include "tests/fuzz/import_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static importfuzz::Setup setup([] {
        // The converter's own registration (linked in by naming its class).
        CConvertQM4943 linked;
        (void)linked;
    });
    CMeasurementBucket* bucket = setup.Bucket();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view bytes = input;
    std::size_t lengths[3] = {0, 0, 0};
    for (std::size_t i = 0; i < 3 && bytes.size() >= 2; ++i) {
        lengths[i] = static_cast<std::uint8_t>(bytes[0]) | (static_cast<std::uint8_t>(bytes[1]) << 8);
        bytes.remove_prefix(2);
    }
    const char* names[4] = {"F.TOM", "F.TOP", "F.PRP", "F.PRS"};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string_view part = i < 3 ? bytes.substr(0, lengths[i]) : bytes;
        bytes.remove_prefix(i < 3 ? part.size() : 0);
        setup.Write(names[i], part);
    }
    CDataCapture capture;
    capture.ImportDownloaded(bucket, false, setup.download.string(), "F.TOM ");
    importfuzz::CheckAndClear(bucket);
    return 0;
}
