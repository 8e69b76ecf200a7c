// Reads any bytes as an embedded-object record and its object stream: a record read is written
// again to a record that reads back the same, and nothing is read from outside the block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "grid/controls/gx_object_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> block(data, data + size);
    GXObjectError error = GXObjectError::None;
    const auto record = GXReadObjectRecord(block, &error);
    if (!record) {
        if (error == GXObjectError::None)
            std::abort();
        GXReadObjectStream(block);
        return 0;
    }
    if (record->progId.empty() || record->stream.empty() || record->stream.size() >= size)
        std::abort();
    std::string progId;
    GXReadObjectStream(record->stream, &progId);
    const auto again = GXReadObjectRecord(GXWriteObjectRecord(*record));
    if (!again || again->stream != record->stream || again->progId != record->progId)
        std::abort();
    return 0;
}
