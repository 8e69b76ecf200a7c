// Takes any bytes as the picture of a bitmap cell (a byte-array variant): finds the bitmap file in
// them, places it in a cell and reads every pixel the drawing would copy; also loads the bytes as
// an archived variant attribute.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "grid/controls/gx_variant_attribute.h"
#include "grid/engine/gx_dib.h"
#include "platform/archive.h"
#include "platform/byte_stream.h"
#include "platform/dib.h"
#include "platform/exceptions.h"
#include "platform/gdi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> bytes(data, data + size);
    const GXDIBBlock block = GXGetDIBFromVariant(CGXOleVarUserAttribute::kByteArray, bytes);
    for (unsigned align : {0u, 5u, 10u}) {
        const auto placed = GXPlaceDIB(block, platform::Rect{0, 0, 40, 20}, 0, align, nullptr);
        if (!placed)
            continue;
        const auto info = platform::ParseDib(block->data(), block->size());
        if (!info)
            __builtin_trap(); // a placement is made only for a bitmap
        std::uint32_t sum = 0;
        for (int y = 0; y < placed->sHeight && y < info->height; ++y)
            for (int x = 0; x < placed->sWidth && x < info->width; ++x)
                sum += platform::DibPixel(*info, block->data(), x, y);
        volatile std::uint32_t keep = sum;
        (void)keep;
    }
    platform::MemoryStream stream(bytes);
    try {
        platform::Archive ar(stream, platform::Archive::load);
        CGXOleVarUserAttribute attribute;
        attribute.Serialize(ar);
        if (attribute.GetBytes().size() > size)
            __builtin_trap();
    } catch (const platform::Exception&) {
    }
    return 0;
}
