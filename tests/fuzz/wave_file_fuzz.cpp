// Reads untrusted bytes as a wave file's header: the duration is 0 or a whole number of seconds that
// the data size gives, never a crash, whatever the header holds; the chunk walk of playback finds
// sound data only inside the bytes there are, in whole frames.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/wave_file.h"
#include "project/wave_file_duration.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::int32_t seconds = GetWaveDuration(data, size);
    if (seconds < 0 || (size < 44 && seconds != 0))
        std::abort();
    platform::WaveInfo info;
    if (platform::ParseWaveHeader(data, size, size, info) == platform::WaveError::none) {
        if (info.dataOffset + info.dataBytes > size || info.blockAlign == 0 || info.dataBytes % info.blockAlign != 0 ||
            info.dataBytes == 0 || info.LengthMs() < 0 || info.ByteAtMs(info.LengthMs() + 1000) > info.dataBytes)
            std::abort();
    }
    return 0;
}
