// Reads untrusted bytes as a grid's printer selection. A read either fails with the archive
// exception or gives blocks no larger than the bytes read, which write back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "grid/engine/gx_print_device.h"
#include "grid/features/gx_print_device_imp.h"
#include "platform/archive.h"
#include "platform/byte_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    GXInstallPrintDevice();
    const std::string input(reinterpret_cast<const char*>(data), size);
    CGXPrintDevice device;
    try {
        platform::MemoryStream stream(input);
        platform::Archive ar(stream, platform::Archive::load);
        device.Serialize(ar);
    } catch (const platform::ArchiveException&) {
        return 0;
    }
    const std::size_t held = (device.m_devNames ? device.m_devNames->size() : 0) +
                             (device.m_devMode ? device.m_devMode->size() : 0);
    if (held > size)
        std::abort();
    platform::MemoryStream out;
    {
        platform::Archive ar(out, platform::Archive::store);
        device.Serialize(ar);
        ar.Flush();
    }
    const std::string written = out.ToString();
    if (input.compare(0, written.size(), written) != 0)
        std::abort();
    return 0;
}
