#include "sound/ui/sound_file_path.h"

#include "app/main_app.h"
#include "app/utilities.h"
#include "convert/sound_recordings.h"
#include "platform/prompts.h"
#include "platform/qt/mdi_frame_wnd.h"

namespace {
constexpr int kFolder = 1614, kBrowse = 1769, kEmbed = 1770, kHelp = 9;
}

CSoundFilePath::CSoundFilePath(bool locked, const std::string& folder, QWidget* parent)
    : platform::Dialog(IDD, parent), m_strPath(folder), m_nEmbed(StoredSoundFileStorage()), m_bLock(locked)
{
    HandleCommand(kBrowse, [this] { OnBrowse(); });
    HandleCommand(kHelp, [this] { OnHelp(); });
}

bool CSoundFilePath::OnInitDialog()
{
    platform::Dialog::OnInitDialog();
    for (int id : {kFolder, kBrowse})
        if (QWidget* control = GetDlgItem(id))
            control->setEnabled(!m_bLock);
    return true;
}

void CSoundFilePath::DoDataExchange(platform::DataExchange& dx)
{
    platform::DDX_Text(dx, kFolder, m_strPath);
    platform::DDX_Radio(dx, kEmbed, m_nEmbed);
}

void CSoundFilePath::OnOK()
{
    if (!UpdateData(true))
        return;
    GetMainApp().WriteProfileInt("Path", "Embed", m_nEmbed, false, true);
    EndDialog(platform::IDOK);
}

void CSoundFilePath::OnBrowse()
{
    UpdateData(true);
    m_strPath = BrowseForFolder(m_strPath);
    GetMainApp().WriteProfileString("Path", "AttachedSoundFile", m_strPath.c_str(), false, true);
    UpdateData(false);
}

void CSoundFilePath::OnHelp()
{
    if (platform::MdiFrameWnd* main = platform::MdiFrameWnd::Main())
        main->WinHelp(0x20000 + IDD, 1);
}

void InstallSoundFilePathDialog()
{
    SetSoundFilePathQuestion([](bool locked, const std::string& folder) {
        CSoundFilePath dialog(locked, folder);
        dialog.DoModal();
        return SoundFilePathAnswer{dialog.m_strPath, dialog.m_nEmbed};
    });
}
