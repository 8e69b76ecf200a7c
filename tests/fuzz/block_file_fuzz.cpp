// Walks untrusted bytes as an analyser block file and reads what a converter reads: every block found
// lies inside the bytes, the module header and GPS text are read only inside their blocks, and every
// reader at every block either reads inside the bytes or reports a format error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "convert/convert_6150.h"
#include "project/measurement_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CConvert6150 convert(-8301);
    const bool walked = convert.ParseBlocks(bytes, static_cast<std::uint32_t>(size));
    for (int b = 0; b < CConvert6150::kBlockCount; ++b) {
        const auto block = static_cast<CConvert6150::Block>(b);
        const std::uint64_t end = std::uint64_t{convert.BlockOffset(block)} + convert.BlockSize(block);
        if (convert.HasBlock(block) && end > size)
            std::abort();
        for (std::uint32_t at :
             {convert.BlockOffset(block), convert.BlockOffset(block) + convert.BlockSize(block)}) {
            try {
                (void)convert.GetByte(bytes, at);
                (void)convert.GetWord(bytes, at);
                (void)convert.GetWordLE(bytes, at);
                (void)convert.GetLong(bytes, at);
                (void)convert.GetLongLE(bytes, at);
                (void)convert.GetFloat(bytes, at);
                (void)convert.GetDouble(bytes, at);
                (void)convert.EnergySumToLevel(bytes, at, 0);
            } catch (const ConvertFormatError&) {
            }
        }
    }
    if (walked) {
        CMeasurementInfo info;
        std::int32_t mode = 0;
        (void)convert.ReadModuleId(bytes, &info, convert.GetMeasParVersion(), &mode);
        if (convert.HasBlock(CConvert6150::bGpsData)) {
            try {
                convert.FormatGpsText(&info, bytes, convert.BlockOffset(CConvert6150::bGpsData));
            } catch (const ConvertFormatError&) {
            }
        }
        (void)info.GetAllText();
    }
    return 0;
}
