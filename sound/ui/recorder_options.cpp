/*
 * Runs the recorder options as a wizard of one page and keeps them in the program's profile.
 * DoModal loads the settings into the sheet's members, the page edits those members directly, and
 * they are written back unless the user cancels. The folder goes through one cycle after typing,
 * browsing or finishing: read from the field, normalized, created on disk and shown again. The
 * meter type reaches the sheet only on finish, so the setup button reads it from the list.
 */
#include "sound/ui/recorder_options.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <cctype>
#include <filesystem>
#include <memory>

#include "app/main_app.h"
#include "app/utilities.h"
#include "platform/messages.h"
#include "platform/mixer.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "sound/recorder_session.h"
#include "sound/ui/recorder_setup.h"

namespace {
constexpr int kMeterList = 1709, kSetup = 1710, kFolder = 1711, kBrowse = 1712, kExtension = 1713;
}

// Brings a typed folder to one of two forms, "/.../" or "X:\...\". With no drive E, "E:\rec"
// becomes "C:\rec\"; "/data/rec" becomes "/data/rec/".
void NormalizeRecordingPath(std::string& path)
{
    // A folder of this system given as such stays, with its closing slash.
    if (!path.empty() && path[0] == '/') {
        if (path.back() != '/')
            path += '/';
        return;
    }
    // The lone letter lets the steps below do the rest: "" becomes "C", then "C:", then "C:\".
    if (path.empty())
        path = "C";
    // A drive there is kept as typed; any other first character becomes drive C.
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    // The range test comes first, so DriveFolder is asked only about A to Z.
    if (letter < 'A' || letter > 'Z' || !platform::DriveFolder(letter))
        path[0] = 'C';
    // The size test guards path[1] for a single letter; "D\rec" becomes "D:\rec".
    if (path.size() < 2 || path[1] != ':')
        path.insert(1, ":");
    if (path.back() != '\\')
        path += '\\';
}

void CreateRecordingFolders(const std::string& path)
{
    // A bare drive such as "C:\" is three characters long and needs no folder. This also keeps
    // path[0] below from reading an empty string.
    if (path.size() <= 3)
        return;
    if (path[0] == '/') {
        // The error_code overload does not throw on a file system error, and the code is not
        // looked at: a folder that cannot be made does not stop the dialog.
        std::error_code ec;
        std::filesystem::create_directories(path, ec);
        return;
    }
    // A path that maps to no folder of this system is skipped silently.
    if (const auto folder = platform::MapDosPath(path)) {
        std::error_code ec;
        std::filesystem::create_directories(*folder, ec);
    }
}

namespace {
// A folder of this system in the spelling of the drive whose folder holds it most closely (drive
// letter, ':' and backslashes); a folder on no drive stays as it is.
std::string DriveSpelling(const std::string& folder)
{
    // The longest matching root wins. With C at /u/c and D at /u/c/d, the folder /u/c/d/x fits
    // both and becomes "D:\x".
    std::string best;
    char bestLetter = 0;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const auto drive = platform::DriveFolder(letter);
        if (!drive)
            continue;
        std::string root = drive->string();
        // An empty root would turn into "/" below and match every absolute folder.
        if (root.empty())
            continue;
        if (root.back() != '/')
            root += '/';
        // Both sides end in a slash, so /u/c does not claim /u/c2, yet a folder equal to the root
        // still matches.
        if ((folder + "/").rfind(root, 0) == 0 && root.size() > best.size()) {
            best = root;
            bestLetter = letter;
        }
    }
    if (!bestLetter)
        return folder;
    // The root itself, given without its slash, is one character shorter than best; the rest is
    // then empty and the result is "C:\".
    std::string rest = folder.size() > best.size() ? folder.substr(best.size()) : std::string();
    for (char& c : rest)
        if (c == '/')
            c = '\\';
    return std::string(1, bestLetter) + ":\\" + rest;
}
} // namespace

// The page does not own the sheet, which holds the settings and must outlive it.
CSoundRecPropPage1::CSoundRecPropPage1(CSoundRecorderSheet* sheet)
    : platform::PropertyPage(IDD), m_pSheet(sheet)
{
    HandleCommand(kSetup, [this] { OnSetup(); });
    HandleCommand(kBrowse, [this] { OnBrowse(); });
}

bool CSoundRecPropPage1::OnInitDialog()
{
    platform::PropertyPage::OnInitDialog();
    if (auto* list = qobject_cast<QComboBox*>(GetDlgItem(kMeterList))) {
        // Each entry's position equals its data value and the meter type, so the type can serve as
        // the index below. Keep all three in step when adding an entry.
        list->clear();
        list->addItem(QString::fromStdString(LoadResourceString(1817)), 0);
        list->addItem(QString::fromStdString(LoadResourceString(1816)), 1);
        list->addItem(QString::fromStdString(LoadResourceString(1815)), 2);
        // A stored type outside 0 to 2, say 7, falls back to 0 in the sheet itself, and finishing
        // then saves the 0.
        if (m_pSheet->m_nSLMType < 0 || m_pSheet->m_nSLMType > 2)
            m_pSheet->m_nSLMType = 0;
        list->setCurrentIndex(m_pSheet->m_nSLMType);
    }
    // editingFinished comes on Enter or when the field loses focus, not on each key, so no folders
    // are made for half-typed paths.
    if (auto* folder = qobject_cast<QLineEdit*>(GetDlgItem(kFolder)))
        QObject::connect(folder, &QLineEdit::editingFinished, this, [this] { CheckRecordingPath(); });
    UpdateData(false);
    return true;
}

bool CSoundRecPropPage1::OnSetActive()
{
    platform::PropertyPage::OnSetActive();
    if (platform::PropertySheet* sheet = GetParentSheet()) {
        sheet->SetWizardButtons(platform::PSWIZB_FINISH);
        if (QPushButton* finish = sheet->Button(platform::ID_WIZFINISH))
            finish->setText(QString::fromStdString(LoadResourceString(497)));
    }
    return true;
}

void CSoundRecPropPage1::DoDataExchange(platform::DataExchange& dx)
{
    platform::DDX_Text(dx, kFolder, m_pSheet->m_strRecordingPath);
    platform::DDX_Text(dx, kExtension, m_pSheet->m_strSoundFileExtension);
}

void CSoundRecPropPage1::CheckRecordingPath()
{
    UpdateData(true);
    NormalizeRecordingPath(m_pSheet->m_strRecordingPath);
    CreateRecordingFolders(m_pSheet->m_strRecordingPath);
    UpdateData(false);
}

// Checks the path again, since finishing need not have been preceded by the field's own check.
bool CSoundRecPropPage1::OnWizardFinish()
{
    CheckRecordingPath();
    if (auto* list = qobject_cast<QComboBox*>(GetDlgItem(kMeterList)))
        m_pSheet->m_nSLMType = list->currentData().toInt();
    return true;
}

void CSoundRecPropPage1::OnBrowse()
{
    // Takes in text typed but not yet read, so browsing starts from what the user sees.
    UpdateData(true);
    const auto mapped = platform::MapDosPath(m_pSheet->m_strRecordingPath);
    const std::string start = mapped ? mapped->string() : m_pSheet->m_strRecordingPath;
    const std::string chosen = BrowseForFolder(start);
    // Cancelled (or the same folder chosen), the field keeps what it had.
    if (chosen != start)
        m_pSheet->m_strRecordingPath = DriveSpelling(chosen);
    // The new path must be in the field first: CheckRecordingPath begins by reading the field and
    // would otherwise put the old text back over the choice.
    UpdateData(false);
    CheckRecordingPath();
}

void CSoundRecPropPage1::OnSetup()
{
    UpdateData(true);
    // Stays 0, the setup without a meter, when the list is not found.
    int type = 0;
    if (auto* list = qobject_cast<QComboBox*>(GetDlgItem(kMeterList)))
        type = list->currentData().toInt();
    std::unique_ptr<CSoundRecorderSetup> dialog;
    if (type == 2)
        dialog = std::make_unique<CSoundRecorderSetup6118>(this);
    else if (type == 1)
        dialog = std::make_unique<CSoundRecorderSetup6150>(this);
    else
        dialog = std::make_unique<CSoundRecorderSetupNone>(this);
    // The settings must be loaded before the dialog runs and saved only after its result is known.
    dialog->Load();
    const int result = dialog->DoModal();
    // Kept unless cancelled: a fatal error, or a recorder that could not start, ends the dialog with
    // 1717 and keeps them too. A dialog that could not be made (-1) changed nothing.
    if (result != platform::IDCANCEL && result != -1)
        dialog->Save();
}

CSoundRecorderSheet::CSoundRecorderSheet(QWidget* parent) : platform::PropertySheet(QString(), parent)
{
    SetWizardMode();
    AddPage(&m_page);
}

int CSoundRecorderSheet::DoModal()
{
    auto mixer = platform::MakeMixerBackend();
    // Without a mixer backend or device the options are not shown, and the caller gets the same
    // result as for a cancel.
    const bool input = mixer && mixer->DeviceCount() > 0;
    if (!input) {
        platform::CurrentPrompts().MessageBox(
            LoadResourceString(1826), LoadResourceString(1912) + " (SR_FE_NOWAVEIN)", platform::MB_OK);
        return platform::IDCANCEL;
    }
    CMainApp& app = GetMainApp();
    // These must be read before the sheet runs, because the page fills its controls from them.
    m_nSLMType = app.GetProfileInt("SoundRecorder", "SLMType", 2, true, false);
    m_nStartTimeout = app.GetProfileInt("SoundRecorder", "StartTimeout", 10, true, false);
    m_strRecordingPath = app.GetProfileString("SoundRecorder", "RecordingPath", "C:\\", true, false);
    m_strSoundFileExtension = app.GetProfileString("SoundRecorder", "SoundFileExtension", "WAV", true, false);
    const int result = platform::PropertySheet::DoModal();
    // Cancelling leaves the profile as it was, but folders already created while the path was
    // edited remain.
    if (result == platform::IDCANCEL)
        return result;
    app.WriteProfileInt("SoundRecorder", "SLMType", m_nSLMType, true, false);
    app.WriteProfileInt("SoundRecorder", "StartTimeout", m_nStartTimeout, true, false);
    app.WriteProfileString("SoundRecorder", "RecordingPath", m_strRecordingPath.c_str(), true, false);
    app.WriteProfileString("SoundRecorder", "SoundFileExtension", m_strSoundFileExtension.c_str(), true,
                           false);
    return result;
}
