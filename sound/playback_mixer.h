// The mixer's part in the views' playback: the wave output un-muted on the speakers before a sound
// starts, and the volume commands. Installed at start-up.
#pragma once

#include <cstdint>

// The volume commands' new value: the first saved channel volume of the recording input moved by
// step, kept within 0..0xFFFF.
std::uint32_t SteppedVolume(std::uint32_t savedWaveIn, int step);
// Opens the mixer, sets the recording input's and the speakers' volumes (both channels) to the
// stepped value and closes it; false without a mixer.
bool ChangePlaybackVolume(int step);
// Opens the mixer, un-mutes the wave output on the speakers and closes it; false without a mixer.
bool UnmuteWaveOut();
// Makes the views' playback use the two above.
void InstallPlaybackMixer();
