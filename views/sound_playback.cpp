/*
 * Plays one sound at a time and lets a view's cursor follow it. StartSound opens a player, keeps
 * it in a map under a fresh id and publishes that id with the playing flag under the application's
 * playback lock. CloseSound and CloseSoundOf take the id back under the same lock and then close
 * the player. StartSound does not close an earlier sound, so CloseSound has to come before it.
 * CViewPlayback turns sample indexes into file positions in milliseconds and moves its play index
 * on at each timer step.
 */
#include "views/sound_playback.h"

#include "app/main_app.h"
#include "app/utilities.h"
#include "platform/audio_player.h"
#include "project/instrument_data.h"
#include "project/range.h"
#include "project/wave_file_duration.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace {

CPlaybackMixer& Mixer()
{
    static CPlaybackMixer mixer;
    return mixer;
}

// The open players by device id (window thread only).
std::map<std::uint32_t, std::unique_ptr<platform::AudioPlayer>>& Players()
{
    static std::map<std::uint32_t, std::unique_ptr<platform::AudioPlayer>> players;
    return players;
}

std::uint32_t g_nextDevice = 1;

void DropPlayer(std::uint32_t device)
{
    auto it = Players().find(device);
    if (it == Players().end())
        return;
    // The player leaves the map before Close runs, so a lookup of the same id during Close finds
    // nothing and cannot close it twice.
    std::unique_ptr<platform::AudioPlayer> player = std::move(it->second);
    Players().erase(it);
    player->Close();
}

} // namespace

void SetPlaybackMixer(CPlaybackMixer mixer) { Mixer() = std::move(mixer); }
const CPlaybackMixer& GetPlaybackMixer() { return Mixer(); }

namespace playback {

bool OutputAvailable() { return platform::AudioOutputAvailable(); }

bool IsPlaying()
{
    CMainApp& app = GetMainApp();
    std::lock_guard<std::mutex> lock(app.m_playbackLock);
    return app.m_bPlaying != 0;
}

std::uint32_t StartSound(const std::string& path, std::int64_t fromMs, std::int64_t toMs,
                         std::function<void(std::uint32_t device)> ended, platform::WaveError& error)
{
    error = platform::WaveError::none;
    std::unique_ptr<platform::AudioPlayer> player = platform::MakeAudioPlayer();
    if (!player)
        return 0;
    error = player->Open(path);
    if (error != platform::WaveError::none)
        return 0;
    const std::uint32_t device = g_nextDevice++;
    // Id 0 means that no sound plays, so the counter skips it when it wraps round.
    if (g_nextDevice == 0)
        g_nextDevice = 1;
    // The callback holds its own copies of the id and of ended, since it runs after this function
    // has returned. When Play refuses, error is still none and the id is simply used up.
    if (!player->Play(fromMs, toMs, [device, ended] {
            if (ended)
                ended(device);
        })) {
        player->Close();
        return 0;
    }
    Players()[device] = std::move(player);
    CMainApp& app = GetMainApp();
    {
        std::lock_guard<std::mutex> lock(app.m_playbackLock);
        app.m_mciDeviceId = device;
        app.m_bPlaying = 1;
    }
    return device;
}

void CloseSound()
{
    CMainApp& app = GetMainApp();
    std::uint32_t device = 0;
    {
        // Reading and clearing the id is one locked step, and the player is closed after the lock
        // is released. Without a sound the id is 0, which DropPlayer never finds.
        std::lock_guard<std::mutex> lock(app.m_playbackLock);
        device = app.m_mciDeviceId;
        app.m_mciDeviceId = 0;
        app.m_bPlaying = 0;
    }
    DropPlayer(device);
}

bool CloseSoundOf(std::uint32_t device)
{
    CMainApp& app = GetMainApp();
    {
        std::lock_guard<std::mutex> lock(app.m_playbackLock);
        // The comparison and the clearing share one lock, so no newer sound can take the place of
        // this id between them.
        if (device == 0 || app.m_mciDeviceId != device)
            return false;
        app.m_mciDeviceId = 0;
        app.m_bPlaying = 0;
    }
    DropPlayer(device);
    return true;
}

std::string ErrorText(const std::string& path, platform::WaveError error)
{
    // The general text, kept for each error that has no case of its own below.
    unsigned reason = 62001;
    switch (error) {
    case platform::WaveError::notWave: reason = 62002; break;
    case platform::WaveError::badFormat: reason = 62003; break;
    case platform::WaveError::noData: reason = 62004; break;
    default: break;
    }
    return LoadResourceString(62000) + path + "\n" + LoadResourceString(reason);
}

} // namespace playback

void CViewPlayback::TakeRange(const CRange& range)
{
    m_nRangeStart = range.start;
    m_nRangeEnd = range.end;
    m_bFile = range.HasAttachedFile();
    m_bSound = range.HasSoundFile();
    // The file playback opens is the entry's location (the embedded copy, or the linked file), else
    // the path it shows.
    m_strPath = m_bFile ? range.GetAttachedFileText() : std::string();
    if (m_strPath.empty() && m_bFile)
        m_strPath = range.GetAttachedFilePath();
    m_nFileOffset = m_bFile ? range.GetFileOffset() : 0;
}

void CViewPlayback::Clear()
{
    m_strPath.clear();
    m_nFileOffset = 0;
    m_nRangeStart = m_nRangeEnd = -1;
    m_bSound = m_bFile = false;
}

std::int64_t CViewPlayback::FromAt(CInstrumentData& data, std::int32_t b) const
{
    CZRTime at, start;
    data.GetTimeAtIndex(b, at, false);
    data.GetTimeAtIndex(m_nRangeStart, start, false);
    // With a file offset of 500 ms and sample b two seconds after the range start, the result is
    // 2500.
    return m_nFileOffset + (at - start).GetTotalMilliseconds();
}

std::int64_t CViewPlayback::WholeRangeTo(CInstrumentData& data) const
{
    CZRTime end, start;
    data.GetTimeAtIndex(m_nRangeEnd, end, true);
    data.GetTimeAtIndex(m_nRangeStart, start, false);
    const std::int64_t length = static_cast<std::int64_t>(GetWaveFileDuration(m_strPath)) * 1000;
    // A 10 s file with offset 500 gives 10000 for a range of 12 s (12500 is past the file's end)
    // and 4500 for a range of 4 s.
    return std::min(length, m_nFileOffset + (end - start).GetTotalMilliseconds());
}

bool CViewPlayback::Advance(CInstrumentData& data, std::uint32_t now)
{
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is
    // 32 ms.
    const std::uint32_t elapsed = now - m_nStartTick;
    m_nStartTick = now;
    m_playTime += CZRTimeSpan(static_cast<std::int32_t>(elapsed / 1000), static_cast<std::int32_t>(elapsed % 1000));
    std::int32_t first = 0, last = 0;
    data.GetIndexRange(first, last);
    CZRTime sample;
    data.GetTimeAtIndex(m_nPlayIndex, sample, false);
    // Steps to the last sample that has started. With samples one second apart, index 3 and a play
    // time of 5.4 s, the index goes to 6, whose time is still ahead, and back to 5. The range's
    // last sample plays through, because the end test trips only once the play time has passed the
    // start of the sample after it.
    while (m_playTime > sample) {
        if (m_nPlayIndex >= last || m_nPlayIndex > m_nRangeEnd)
            return false;
        ++m_nPlayIndex;
        data.GetTimeAtIndex(m_nPlayIndex, sample, false);
        if (m_playTime < sample) {
            --m_nPlayIndex;
            break;
        }
    }
    return true;
}
