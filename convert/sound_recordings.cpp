/*
 * Finds the recordings to attach by trying folders in turn and decides whether they are embedded
 * or linked. ChooseSoundRecordings reads the folders from the settings, lists each with
 * SoundRecordingsIn and stops at the first whose recordings fit the data; failing that, it asks
 * for a folder. The question is a replaceable process-wide function, so the code also runs with
 * none installed.
 */
#include "convert/sound_recordings.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/main_app.h"
#include "convert/convert_6150.h"
#include "convert/file_names.h"

namespace fs = std::filesystem;

namespace {

SoundFilePathQuestion& Question()
{
    static SoundFilePathQuestion question;
    return question;
}

char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

std::string UpperText(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), Upper);
    return text;
}

constexpr const char* kDriveRoot = "C:\\";

} // namespace

SoundFilePathQuestion SetSoundFilePathQuestion(SoundFilePathQuestion question)
{
    return std::exchange(Question(), std::move(question));
}

SoundFilePathAnswer AskSoundFilePath(bool locked, const std::string& folder)
{
    if (Question())
        return Question()(locked, folder);
    return {folder, StoredSoundFileStorage()};
}

std::int32_t StoredSoundFileStorage()
{
    return GetMainApp().GetProfileInt("Path", "Embed", 0, false, true);
}

std::vector<std::string> SoundRecordingsIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = UpperText(it->path().filename().string());
        // Kept apart from ec, so an entry whose type cannot be read is passed over without ending
        // the listing.
        std::error_code typeError;
        // Six is the length of "ZR.WAV", the shortest match; the size test comes first because the
        // suffix position would wrap on a shorter name.
        if (name.size() >= 6 && name.compare(0, 2, "ZR") == 0 && name.compare(name.size() - 4, 4, ".WAV") == 0 &&
            it->is_regular_file(typeError))
            names.push_back(it->path().string());
    }
    // The paths share their folder, so comparing whole paths orders them by name.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return UpperText(a) < UpperText(b); });
    return names;
}

SoundRecordingChoice ChooseSoundRecordings(CInstrumentData* data)
{
    CMainApp& app = GetMainApp();
    SoundRecordingChoice choice;
    choice.attachedFlag = AttachedFileFlagOf(StoredSoundFileStorage());
    auto askOnce = [&](const std::string& folderText) {
        if (app.GetProfileInt("Path", "ASKEDFORPATH", 0, false, true) != 0)
            return;
        // Only the storage is taken from the answer; the files were already found in the folder
        // shown.
        choice.attachedFlag = AttachedFileFlagOf(AskSoundFilePath(true, folderText).storage);
        app.WriteProfileInt("Path", "ASKEDFORPATH", 1, false, true);
    };

    const std::string recorder = app.GetProfileString("SoundRecorder", "RecordingPath", kDriveRoot, true, false);
    choice.files = SoundRecordingsIn(LocalFolderOf(recorder));
    if (AnySoundFileInData(data, choice.files)) {
        askOnce(recorder);
        return choice;
    }
    const std::string attached = app.GetProfileString("Path", "AttachedSoundFile", kDriveRoot, false, true);
    choice.files = SoundRecordingsIn(LocalFolderOf(attached));
    if (AnySoundFileInData(data, choice.files)) {
        askOnce(attached);
        return choice;
    }
    // ASKEDFORPATH is left as it is here, so the locked question can still come at a later import.
    // The answered folder's files are returned without testing them against the data.
    const SoundFilePathAnswer answer = AskSoundFilePath(false, attached);
    choice.attachedFlag = AttachedFileFlagOf(answer.storage);
    choice.files = SoundRecordingsIn(LocalFolderOf(answer.folder));
    return choice;
}
