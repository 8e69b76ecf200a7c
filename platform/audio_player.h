// Playing one wave file: open it, play from one millisecond to another (or to its end), and hear
// when the playback ended. The process makes its players through MakeAudioPlayer(): the window
// side installs the player on the system's sound output; tests install FakeAudioPlayer.
#pragma once

#include "platform/wave_file.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class AudioPlayer {
public:
    virtual ~AudioPlayer() = default;
    // Reads the file's header; a file that is no playable wave file is refused with the reason.
    virtual WaveError Open(const std::string& path) = 0;
    virtual const WaveInfo& Info() const = 0;
    // The sound's length in milliseconds (0 before a successful Open).
    virtual std::int64_t LengthMs() const { return Info().LengthMs(); }
    // Plays from fromMs to toMs (toMs < 0: to the end; both kept within the sound); ended runs once,
    // on the window thread, when the playback reached its end. False when nothing could start.
    virtual bool Play(std::int64_t fromMs, std::int64_t toMs, std::function<void()> ended) = 0;
    // Stops without calling ended and lets the file go.
    virtual void Close() = 0;
};

using AudioPlayerFactory = std::function<std::unique_ptr<AudioPlayer>()>;

// A new player (null when no player is installed: the program has no sound output).
std::unique_ptr<AudioPlayer> MakeAudioPlayer();
// Whether a sound output exists to play on.
bool AudioOutputAvailable();
// Installs the factory and whether there is an output; returns the previous factory.
AudioPlayerFactory SetAudioPlayerFactory(AudioPlayerFactory factory, std::function<bool()> available = {});
// What is installed now (to put it back later).
struct AudioPlayerInstallation {
    AudioPlayerFactory factory;
    std::function<bool()> available;
};
AudioPlayerInstallation CurrentAudioPlayerInstallation();

// A player that plays nothing: it records what it was asked and ends when the test says so.
struct FakeAudioState {
    struct Call {
        std::string path;
        std::int64_t from = 0, to = 0;
    };
    bool outputAvailable = true;
    bool refusePlay = false;
    std::vector<Call> plays; // every Play that started
    int opens = 0, closes = 0;
    // The ended callbacks of started plays, in order (a closed player's stays, as a stale one would).
    std::vector<std::function<void()>> pendingEnds;
    // Runs the ended callback of the nth play started (a late end of a closed sound does nothing).
    void End(std::size_t nth);
};

class FakeAudioPlayer : public AudioPlayer {
public:
    explicit FakeAudioPlayer(std::shared_ptr<FakeAudioState> state) : state_(std::move(state)) {}
    ~FakeAudioPlayer() override;
    WaveError Open(const std::string& path) override;
    const WaveInfo& Info() const override { return info_; }
    bool Play(std::int64_t fromMs, std::int64_t toMs, std::function<void()> ended) override;
    void Close() override;

private:
    std::shared_ptr<FakeAudioState> state_;
    std::string path_;
    WaveInfo info_;
};

// Installs FakeAudioPlayer on the state for its lifetime.
class ScopedFakeAudio {
public:
    explicit ScopedFakeAudio(std::shared_ptr<FakeAudioState> state);
    ~ScopedFakeAudio();
    ScopedFakeAudio(const ScopedFakeAudio&) = delete;
    ScopedFakeAudio& operator=(const ScopedFakeAudio&) = delete;

private:
    AudioPlayerInstallation previous_;
};

} // namespace platform
