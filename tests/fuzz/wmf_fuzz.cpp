// Any bytes as a report logo: the placeable and metafile headers read and every record played on a
// context without a device. Nothing may crash, hang or leave a saved state behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/print_logo.h"
#include "tests/app/recording_context.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CLogoMetafile logo = CLogoMetafile::FromBytes(data, size);
    testenv::RecordingContext dc(300, 2480, 3508, false);
    const bool drawn = logo.Draw(dc, {2000, 300}, CLogoMetafile::kRightEdge | CLogoMetafile::kBottomEdge);
    if (drawn != (logo.GetHandle() != nullptr) || dc.SaveLevel() != 0)
        std::abort();
    if (logo.GetHandle() && logo.GetHandle()->Bytes().size() > size)
        std::abort(); // never more than the input
    return 0;
}
