// Converts untrusted bytes as the 8310's memory dump: only a dump of the right size converts, its
// records are read inside their area, and every series is as long as the sample count says.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "convert/convert_8310.h"
#include "project/measurement_info.h"
#include "tests/fuzz/import_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static importfuzz::Setup setup([] {});
    if (size == 0)
        return 0;
    // Short inputs are padded to a dump's size (the first byte fills), so that most inputs convert.
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    if (data[0] & 1)
        bytes.resize(CConvert8310::kDumpSize, data[0]);
    std::FILE* file = bytes.empty() ? nullptr : fmemopen(bytes.data(), bytes.size(), "rb");
    auto* collection = new CZRViewCollection(setup.Bucket(), "8310", 346, 346);
    auto* info = new CMeasurementInfo();
    collection->SetMeasurementInfo(info);
    (void)CConvert8310().Convert(collection, file, info);
    if (file)
        std::fclose(file);
    importfuzz::CheckAndClear(setup.Bucket());
    return 0;
}
