#include "platform/audio_player.h"

#include <algorithm>
#include <mutex>

namespace platform {

namespace {
struct Installed {
    std::mutex lock;
    AudioPlayerFactory factory;
    std::function<bool()> available;
};
Installed& Current()
{
    static Installed installed;
    return installed;
}
} // namespace

std::unique_ptr<AudioPlayer> MakeAudioPlayer()
{
    AudioPlayerFactory factory;
    {
        // The lock covers only the copy, so a factory that itself calls these functions does not
        // deadlock on the non-recursive mutex.
        std::lock_guard<std::mutex> lock(Current().lock);
        factory = Current().factory;
    }
    return factory ? factory() : nullptr;
}

bool AudioOutputAvailable()
{
    std::function<bool()> available;
    bool installed = false;
    {
        std::lock_guard<std::mutex> lock(Current().lock);
        available = Current().available;
        installed = static_cast<bool>(Current().factory);
    }
    // With a factory but no query installed, output counts as available.
    return installed && (!available || available());
}

AudioPlayerFactory SetAudioPlayerFactory(AudioPlayerFactory factory, std::function<bool()> available)
{
    std::lock_guard<std::mutex> lock(Current().lock);
    AudioPlayerFactory previous = std::move(Current().factory);
    Current().factory = std::move(factory);
    Current().available = std::move(available);
    return previous;
}

AudioPlayerInstallation CurrentAudioPlayerInstallation()
{
    std::lock_guard<std::mutex> lock(Current().lock);
    return {Current().factory, Current().available};
}

void FakeAudioState::End(std::size_t nth)
{
    if (nth < pendingEnds.size() && pendingEnds[nth]) {
        auto ended = std::move(pendingEnds[nth]);
        // The slot is emptied but kept: a second End for it does nothing, later indexes stay
        // valid, and the callback may start another play.
        pendingEnds[nth] = nullptr;
        ended();
    }
}

FakeAudioPlayer::~FakeAudioPlayer() { Close(); }

WaveError FakeAudioPlayer::Open(const std::string& path)
{
    Close();
    const WaveError error = ReadWaveInfo(path, info_);
    if (error != WaveError::none)
        return error;
    path_ = path;
    ++state_->opens;
    return WaveError::none;
}

bool FakeAudioPlayer::Play(std::int64_t fromMs, std::int64_t toMs, std::function<void()> ended)
{
    if (path_.empty() || state_->refusePlay)
        return false;
    const std::int64_t length = info_.LengthMs();
    fromMs = std::clamp<std::int64_t>(fromMs, 0, length);
    // The lower bound is the clamped start, so a range never runs backwards: in a 1000 ms sound,
    // 1500 to 200 becomes 1000 to 1000.
    toMs = toMs < 0 ? length : std::clamp<std::int64_t>(toMs, fromMs, length);
    state_->plays.push_back({path_, fromMs, toMs});
    // The end arrives even after the player let the sound go, as a late notification would; what it
    // belongs to decides what it closes.
    state_->pendingEnds.push_back([ended = std::move(ended)] {
        if (ended)
            ended();
    });
    return true;
}

void FakeAudioPlayer::Close()
{
    // An empty path means nothing is open, so repeated closes count once.
    if (!path_.empty())
        ++state_->closes;
    path_.clear();
}

ScopedFakeAudio::ScopedFakeAudio(std::shared_ptr<FakeAudioState> state)
{
    previous_ = CurrentAudioPlayerInstallation();
    SetAudioPlayerFactory([state] { return std::make_unique<FakeAudioPlayer>(state); },
                                      [state] { return state->outputAvailable; });
}

ScopedFakeAudio::~ScopedFakeAudio() { SetAudioPlayerFactory(previous_.factory, previous_.available); }

}
