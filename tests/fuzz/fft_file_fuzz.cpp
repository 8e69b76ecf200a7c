// Converts untrusted bytes as an FFT file (".FFT") through the RS-232 import's dispatch: the conversion
// refuses the file or makes whole documents (every history as long as the number of entries says, but
// the cursor band's, which holds none), and never reads, loops or allocates past what the bytes hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "import/convert_qm4948.h"
#include "import/data_capture.h"
#include "tests/fuzz/import_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static importfuzz::Setup setup([] {
        // The converter's own registration (linked in by naming its class).
        CConvertQM4948 linked;
        (void)linked;
    });
    CMeasurementBucket* bucket = setup.Bucket();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    setup.Write("F.FFT", input);
    CDataCapture capture;
    capture.ImportDownloaded(bucket, false, setup.download.string(), "F.FFT ");
    // The cursor band's history holds no entries.
    importfuzz::CheckAndClear(bucket, [](const CParamDesc& param) { return param.GetDef().Band == -200; });
    return 0;
}
