// Reads untrusted bytes as a wave file's header: the duration is 0 or a whole number of seconds that
// the data size gives, never a crash, whatever the header holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "project/wave_file_duration.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::int32_t seconds = GetWaveDuration(data, size);
    if (seconds < 0 || (size < 44 && seconds != 0))
        std::abort();
    return 0;
}
