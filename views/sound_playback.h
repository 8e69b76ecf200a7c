// Playing a measurement's attached sounds from the views. Only one sound plays in the whole program:
// the application's playing flag and device id (CMainApp, under its playback lock) name it, and the
// open players live here by device id. The mixer's part (un-muting the wave output, the volume
// commands) belongs to the sound subsystem, which installs it at start-up (SetPlaybackMixer).
#pragma once

#include "platform/wave_file.h"
#include "values/zr_time.h"

#include <cstdint>
#include <functional>
#include <string>

class CRange;
class CInstrumentData;

// What the sound subsystem does for playback: un-mute the wave output on the speakers before a
// sound starts, and move the playback volume by a step (+4096 or -4096). Empty: nothing.
struct CPlaybackMixer {
    std::function<void()> unmuteWaveOut;
    std::function<void(int step)> changeVolume;
};
void SetPlaybackMixer(CPlaybackMixer mixer);
const CPlaybackMixer& GetPlaybackMixer();

namespace playback {

// A sound output exists (else the play commands stay disabled and the status bar says so).
bool OutputAvailable();
// Whether the program's sound plays (read under the playback lock).
bool IsPlaying();
// Opens the file and plays it from fromMs to toMs (-1: its end). The new sound becomes the
// application's: its device id (nonzero) is returned, and ended(id) runs when it reaches its end.
// 0 when nothing plays; error then says why (none: the player refused to start).
std::uint32_t StartSound(const std::string& path, std::int64_t fromMs, std::int64_t toMs,
                         std::function<void(std::uint32_t device)> ended, platform::WaveError& error);
// Closes the application's sound, whichever view started it.
void CloseSound();
// Closes it only while it is still the given device's (a late end of an older sound closes nothing);
// true when it was.
bool CloseSoundOf(std::uint32_t device);
// The message for a file that cannot be played.
std::string ErrorText(const std::string& path, platform::WaveError error);

} // namespace playback

// One view's playback: the marker it plays and where the cursor follows the sound.
class CViewPlayback {
public:
    // The sound marker's members (from a range of category 13).
    void TakeRange(const CRange& range);
    void Clear();

    // The "from" of Play Sound with the cursor at index b (at least the range start):
    // file offset + (time of sample b - time of the range start), in milliseconds.
    std::int64_t FromAt(CInstrumentData& data, std::int32_t b) const;
    // The "to" of Open Attached File: the smaller of the file's length (whole seconds x 1000) and
    // file offset + (end time of the range's last sample - time of the range start).
    std::int64_t WholeRangeTo(CInstrumentData& data) const;
    // One timer step at tick now: advances the play time and index; false when playback ends here
    // (the index reached the data's last sample or passed the range's end).
    bool Advance(CInstrumentData& data, std::uint32_t now);

    std::string m_strPath;
    std::int32_t m_nFileOffset = 0;
    std::int32_t m_nRangeStart = -1, m_nRangeEnd = -1;
    bool m_bSound = false, m_bFile = false;
    std::uint32_t m_nStartTick = 0;
    CZRTime m_playTime;
    std::int32_t m_nPlayIndex = 0;
    bool m_bThisViewPlays = false;
    std::uint32_t m_nDevice = 0; // the device this view started
};
