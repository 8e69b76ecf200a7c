/*
 * Wraps one ALSA capture stream, used as Open, then Read in a loop, then Close. m_pcm is set only
 * once the format is accepted, so a non-null handle is a configured one. Without it Read fails and
 * Close does nothing.
 */
#include "sound/recorder/capture.h"

#include <alsa/asoundlib.h>
#include <cstdlib>
#include <cstring>

namespace recorder {

CaptureDevice::~CaptureDevice() { Close(); }

int CaptureDevice::Open(int rate, int bits, int channels)
{
    Close();
    const char* fault = std::getenv("PHONARA_RECORDER_FAULT");
    if (fault && std::strcmp(fault, "device") == 0)
        return 2;
    if (bits != 16 || channels < 1 || channels > 2 || rate <= 0)
        return 1;
    // A variable that is set but empty counts as unset.
    const char* name = std::getenv("PHONARA_RECORDER_DEVICE");
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, name && *name ? name : "default", SND_PCM_STREAM_CAPTURE, 0) < 0)
        return 2;
    // A period of about 50 ms keeps the levels prompt; the buffer holds half a second.
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                           static_cast<unsigned>(channels), static_cast<unsigned>(rate), 0, 500000) < 0) {
        // The handle is not in m_pcm yet, so Close would not reach it.
        snd_pcm_close(pcm);
        return 1;
    }
    m_pcm = pcm;
    return 0;
}

long CaptureDevice::Read(std::int16_t* out, long frames)
{
    auto* pcm = static_cast<snd_pcm_t*>(m_pcm);
    if (!pcm)
        return -1;
    const char* fault = std::getenv("PHONARA_RECORDER_FAULT");
    if (fault && std::strcmp(fault, "read") == 0)
        return -1;
    // At most 100 ms at a time, so that a stop is noticed at once.
    const int ready = snd_pcm_wait(pcm, 100);
    if (ready == 0)
        return 0;
    // snd_pcm_recover gives 0 once the stream is ready again after an overrun or a suspend; an
    // error it cannot handle comes back and ends the capture.
    if (ready < 0)
        return snd_pcm_recover(pcm, ready, 1) == 0 ? 0 : -1;
    snd_pcm_sframes_t n = snd_pcm_readi(pcm, out, static_cast<snd_pcm_uframes_t>(frames));
    if (n >= 0)
        return static_cast<long>(n);
    if (snd_pcm_recover(pcm, static_cast<int>(n), 1) == 0)
        return 0;
    return -1;
}

void CaptureDevice::Close()
{
    if (m_pcm) {
        snd_pcm_close(static_cast<snd_pcm_t*>(m_pcm));
        m_pcm = nullptr;
    }
}

} // namespace recorder
