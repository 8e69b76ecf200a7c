/*
 * Each command works on a CMixerDevice of its own: Open reads the present volumes, the command
 * changes them or a mute, and Close ends it, so no mixer state is kept between calls.
 */
#include "sound/playback_mixer.h"

#include "sound/mixer_device.h"
#include "views/sound_playback.h"

#include <algorithm>

std::uint32_t SteppedVolume(std::uint32_t savedWaveIn, int step)
{
    // Signed 64-bit, so that 500 - 1000 is -500 and clamps to 0 instead of wrapping.
    const std::int64_t v = static_cast<std::int64_t>(savedWaveIn) + step;
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, 0xFFFF));
}

bool ChangePlaybackVolume(int step)
{
    CMixerDevice mixer;
    if (!mixer.Open())
        return false;
    const std::uint32_t v = SteppedVolume(mixer.m_dwSavedWaveInVolume[0], step);
    mixer.m_dwSavedWaveInVolume[0] = mixer.m_dwSavedWaveInVolume[1] = v;
    mixer.m_dwSavedSpeakerVolume[0] = mixer.m_dwSavedSpeakerVolume[1] = v;
    mixer.RestoreVolumes();
    mixer.Close();
    return true;
}

bool UnmuteWaveOut()
{
    CMixerDevice mixer;
    if (!mixer.Open())
        return false;
    mixer.SetSourceStates(-1, -1, -1, -1, 0, -1);
    mixer.Close();
    return true;
}

void InstallPlaybackMixer()
{
    SetPlaybackMixer({[] { UnmuteWaveOut(); }, [](int step) { ChangePlaybackVolume(step); }});
}
