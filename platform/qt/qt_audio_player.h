// The audio player on Qt Multimedia's default audio output: the wave file's sound data are streamed
// from the file (only the window between the two times), never read whole into memory. Samples the
// output cannot take as they are (24-bit ones, for one) are widened on the way.
#pragma once

#include "platform/audio_player.h"

#include <QAudioFormat>
#include <QIODevice>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

std::unique_ptr<AudioPlayer> MakeQtAudioPlayer();
// Whether the system offers an audio output.
bool QtAudioOutputAvailable();
// Makes MakeAudioPlayer() give Qt players (the program does it at start-up).
void InstallQtAudioPlayer();

// The format a file's sound goes to the output in: the file's rate and channels with its own sample
// format where the output takes it, else the first wider one it takes (8-bit, 16-bit, 32-bit integer,
// then floating point; 24-bit samples have no format of their own and go out as 32-bit ones). None
// when the output takes none of them: the file cannot be played there.
std::optional<QAudioFormat> PlaybackFormat(const WaveInfo& info,
                                           const std::function<bool(const QAudioFormat&)>& takes);
// The file's sound data from byte begin to byte end (offsets in the file, whole frames) as the output
// plays them in that format, read from the file as they are played; null when the file cannot be read.
std::unique_ptr<QIODevice> OpenPlaybackStream(const std::string& path, const WaveInfo& info, qint64 begin,
                                              qint64 end, const QAudioFormat& format);

} // namespace platform
