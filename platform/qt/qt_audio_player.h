// The audio player on Qt Multimedia's default audio output: the wave file's sound data are streamed
// from the file (only the window between the two times), never read whole into memory.
#pragma once

#include "platform/audio_player.h"

namespace platform {

std::unique_ptr<AudioPlayer> MakeQtAudioPlayer();
// Whether the system offers an audio output.
bool QtAudioOutputAvailable();
// Makes MakeAudioPlayer() give Qt players (the program does it at start-up).
void InstallQtAudioPlayer();

} // namespace platform
