// Reads untrusted bytes as a kit's settings file: every value the setup reads is at most 29
// characters, the numbers read as numbers, and nothing crashes or hangs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "install/setup/setup_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const char* key : {"Background", "Language", "SpaceNeeded", "WinSysNeeded", "Packedsize", "Appname",
                            "DestPath", "Win95", "WinNT", "WinNT4", "DebugLogMask"}) {
        std::string value = install::ProfileString(text, "Setup", key, "default");
        if (value.size() > install::kProfileValueChars)
            std::abort();
        install::CNumber(value);
        install::DecimalCount(value);
    }
    return 0;
}
