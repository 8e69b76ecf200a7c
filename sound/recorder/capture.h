// The recorder process's capture device: ALSA in interleaved signed 16-bit frames.
#pragma once

#include <cstdint>
#include <string>

namespace recorder {

class CaptureDevice {
public:
    ~CaptureDevice();
    // Opens the device (its name from $PHONARA_RECORDER_DEVICE, else "default") in the format. 0, or
    // the fatal error code: 1 format not supported, 2 device not opened.
    int Open(int rate, int bits, int channels);
    // Reads up to frames frames into out (frames × channels samples); the count read, 0 after a
    // recovered overrun or 100 ms without data, or below 0 when the device failed for good.
    long Read(std::int16_t* out, long frames);
    void Close();

private:
    void* m_pcm = nullptr;
};

} // namespace recorder
