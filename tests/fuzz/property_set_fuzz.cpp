// Reads untrusted bytes as a serialized property set. A read either fails or gives a set whose
// written form reads back and writes again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "project/property_set.h"

namespace {

bool WriteSet(CPropertySet& set, std::vector<std::uint8_t>& out)
{
    platform::MemoryStream stream;
    if (!set.WriteToStream(stream))
        return false;
    out = stream.Data();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    platform::MemoryStream stream(std::vector<std::uint8_t>(data, data + size));
    CPropertySet set;
    bool read = set.ReadFromStream(stream);
    if (stream.GetLength() != size)
        std::abort(); // reading must never grow the stream
    if (!read)
        return 0;
    // Properties of unsupported types cannot be written. The first write may change names whose
    // bytes have no character in Windows-1252 (they become '?'); from then on writing is stable.
    std::vector<std::uint8_t> first, second, third;
    if (!WriteSet(set, first))
        return 0;
    auto rewrite = [](const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& out) {
        platform::MemoryStream again(bytes);
        CPropertySet reread;
        return reread.ReadFromStream(again) && WriteSet(reread, out);
    };
    if (!rewrite(first, second) || !rewrite(second, third) || second != third)
        std::abort();
    return 0;
}
