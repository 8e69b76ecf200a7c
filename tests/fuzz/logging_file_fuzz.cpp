// Converts untrusted bytes as a logging-module file, ".S1" and ".S3", through the RS-232 import's
// dispatch: the conversion refuses the file or makes whole documents (every history as long as the
// number of sets says), and never reads, loops or allocates past what the bytes hold.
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
    for (const char* name : {"F.S1", "F.S3"}) {
        setup.Write(name, input);
        // Counting the sets by their header lines agrees with parsing each set whole.
        CConvertQM4942 count;
        const std::string path = (setup.download / name).string();
        if (count.CountSets(path, true) != count.CountSets(path, false))
            std::abort();
        CDataCapture capture;
        capture.ImportDownloaded(bucket, false, setup.download.string(), std::string(name) + " ");
        importfuzz::CheckAndClear(bucket);
    }
    return 0;
}
