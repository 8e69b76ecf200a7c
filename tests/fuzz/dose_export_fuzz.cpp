// Converts untrusted bytes as an ".NDM" export file: the stamp is checked first, the records are read
// inside their 1,440 places, and every series is as long as the sample count says.
#include <cstddef>
#include <cstdint>

#include "convert/convert_8310.h"
#include "project/measurement_info.h"
#include "tests/fuzz/import_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static importfuzz::Setup setup([] {});
    auto* collection = new CZRViewCollection(setup.Bucket(), "QM 4810", 346, 346);
    auto* info = new CMeasurementInfo();
    collection->SetMeasurementInfo(info);
    (void)CConvertQM4810().Convert(collection, data, size, info);
    importfuzz::CheckAndClear(setup.Bucket());
    return 0;
}
