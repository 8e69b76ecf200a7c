// Converts untrusted bytes as an extended logging-module file (".S1D") through the RS-232 import's
// dispatch: the conversion refuses the file or makes whole documents (every history as long as the
// number of samples says), and never reads, loops or allocates past what the bytes hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "convert/converter_registry.h"
#include "import/convert_qm4942.h"
#include "import/data_capture.h"
#include "tests/fuzz/import_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static importfuzz::Setup setup([] {
        // The converter's own registration (linked in by naming its entry).
        ConverterRegistry::Register(".S3", &ConvertLoggingFile);
    });
    CMeasurementBucket* bucket = setup.Bucket();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    setup.Write("F.S1D", input);
    CDataCapture capture;
    capture.ImportDownloaded(bucket, false, setup.download.string(), "F.S1D ");
    importfuzz::CheckAndClear(bucket);
    return 0;
}
