// The sound recordings an import attaches to a measurement: where they are looked for, the folder
// question the user answers (shown by the window layer, which installs it at start-up), and whether
// the project embeds copies of them or links them where they lie.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CInstrumentData;

// What the user answered: the folder (possibly edited) and the storage choice.
struct SoundFilePathAnswer {
    std::string folder;
    std::int32_t storage = 0; // 0 embed the sound files in the project, 1 link them where they lie
};

// locked: the recordings were found in the folder, the user only confirms it and chooses the storage;
// otherwise the user also chooses the folder.
using SoundFilePathQuestion = std::function<SoundFilePathAnswer(bool locked, const std::string& folder)>;

// The question the window layer asks; an empty function removes it. Answers the previous one.
SoundFilePathQuestion SetSoundFilePathQuestion(SoundFilePathQuestion question);
// Asks the installed question; without one the folder stays and the storage is the stored choice.
SoundFilePathAnswer AskSoundFilePath(bool locked, const std::string& folder);

// The stored storage choice ("Path"/"Embed" of the user's settings; 0, embed, when none is stored).
std::int32_t StoredSoundFileStorage();
// The attached-file flag of a recording's range for a storage choice: 1 embedded, 0 linked.
inline std::int32_t AttachedFileFlagOf(std::int32_t storage)
{
    return storage == 0 ? 1 : 0;
}

// The recordings of a local folder: the full paths of its regular files whose names match "ZR*.Wav",
// letter case ignored, in name order.
std::vector<std::string> SoundRecordingsIn(const std::string& folder);

struct SoundRecordingChoice {
    std::vector<std::string> files;
    std::int32_t attachedFlag = 1;
};
// Which recordings to attach to the data and with which flag. The recorder's folder is searched
// first, then the folder last chosen for attached sounds; where one of them holds a recording that
// starts on a sample, the folder question is asked (locked) only until it was asked once; when neither
// does, it is asked (open) every time and the folder it answers is searched.
SoundRecordingChoice ChooseSoundRecordings(CInstrumentData* data);
