// Converts untrusted bytes as an 8322 or an 8323 memory image (the first byte picks the meter): every
// block is read inside the bytes, damaged images make nothing, and the collection with whatever the
// conversion made is deleted again.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "comm/dose_meter_records.h"
#include "convert/convert_832x.h"
#include "project/measurement_info.h"
#include "tests/fuzz/import_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static importfuzz::Setup setup([] {});
    if (size == 0)
        return 0;
    std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data + 1), size - 1, "rb");
    if (!file && size > 1)
        return 0;
    auto* collection = new CZRViewCollection(setup.Bucket(), "832X", 730, 730);
    auto* info = new CMeasurementInfo();
    collection->SetMeasurementInfo(info);
    CConvert832X converter;
    if (data[0] & 1)
        (void)converter.Convert8323File(collection, file, info);
    else
        (void)converter.Convert8322File(collection, file, info);
    if (file)
        std::fclose(file);
    // The 8323's profile may hold fewer samples than its header counts.
    importfuzz::CheckAndClear(setup.Bucket(), [](const CParamDesc&) { return true; });
    return 0;
}
