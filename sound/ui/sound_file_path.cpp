/*
 * Shows a dialog for the sound files' folder and the embed or link choice, and installs it as the
 * question the imports ask. The choice is read from the profile when the dialog is made and
 * written back on OK, while a browsed folder is stored at once. The installed function returns the
 * dialog's members as its answer.
 */
#include "sound/ui/sound_file_path.h"

#include <QApplication>
#include <QPointer>

#include "app/main_app.h"
#include "app/utilities.h"
#include "convert/sound_recordings.h"
#include "platform/prompts.h"
#include "platform/qt/mdi_frame_wnd.h"
#include "platform/qt/qt_prompts.h"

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
    // A locked folder can be neither typed nor browsed; the storage choice stays open.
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
    // When the exchange fails the dialog stays open and nothing is stored.
    if (!UpdateData(true))
        return;
    GetMainApp().WriteProfileInt("Path", "Embed", m_nEmbed, false, true);
    EndDialog(platform::IDOK);
}

void CSoundFilePath::OnBrowse()
{
    // Reads the fields first, so that the chooser starts from a folder just typed and the
    // UpdateData(false) below doesn't undo a changed radio button.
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
        // The question belongs to the window the user works in, which gets the keyboard back, in the
        // control that had it, however the question is left.
        QPointer<QWidget> owner = platform::PromptOwner();
        // QPointer turns null if the widget is destroyed while the dialog is open, which the test
        // after the dialog relies on.
        QPointer<QWidget> focus = QApplication::focusWidget();
        SoundFilePathAnswer answer;
        {
            // The inner block destroys the dialog before the focus is given back.
            CSoundFilePath dialog(locked, folder, owner);
            dialog.DoModal();
            answer = SoundFilePathAnswer{dialog.m_strPath, dialog.m_nEmbed};
        }
        if (QWidget* back = focus ? focus.data() : owner.data(); back && back->isVisible()) {
            back->activateWindow();
            back->setFocus(Qt::ActiveWindowFocusReason);
        }
        return answer;
    });
}
