/*
 * Runs the dialog in which a marker's times, type, remark and attached file are edited. The rules
 * for the times live in m_model; the dialog moves text between controls and model with UpdateData,
 * asks the model for a verdict and then either shows its values or reports the problem and returns
 * the focus. Leaving a time field triggers the check of that field, and OK has the model check
 * once more before closing. The marker map must be set before the dialog opens, because
 * OnInitDialog builds the model and the type list from it.
 */
#include "views/ui/marker_details_dlg.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

#include "app/main_app.h"
#include "views/ui/html_help.h"
#include "app/utilities.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/qt/filter_edits.h"
#include "platform/qt/qt_prompts.h"
#include "project/project_text.h"

namespace {

// These numbers are also compared with the "ctrlId" property of the widgets in OnFocusChanged.
constexpr int kTypeCombo = 1097, kStart = 1100, kDuration = 1101, kEnd = 1102, kAll = 1103, kRemark = 1104;
constexpr int kRemarkLabel = 1109, kOffset = 1705, kFileName = 1706, kEmbed = 1707, kBrowse = 3, kOpen = 4;
constexpr int kHelp = 9;

// The folder the file chooser starts in: the stored one, else "C:\", a drive path standing for its
// drive's folder (none when the drive has none: the chooser then starts where it likes).
std::string BrowseFolder()
{
    const std::string stored = GetMainApp().GetProfileString("Path", "DetailsBrowse", "C:\\", false, true);
    if (!stored.empty() && stored.front() == '/')
        return stored; // a folder chosen here before
    const auto folder = platform::MapDosPath(stored);
    std::string path = folder ? folder->string() : std::string();
    // The trailing slash is dropped, but a lone "/" is kept: "/mnt/c/" becomes "/mnt/c", while the
    // root would otherwise turn into an empty path.
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

CMarkerDetails::CMarkerDetails(QWidget* parent) : platform::Dialog(201, parent)
{
    RegisterTimeEditComponent();
    HandleCommand(kAll, [this] { OnAll(); });
    HandleCommand(kBrowse, [this] { OnBrowse(); });
    HandleCommand(kOpen, [this] { OnOpen(); });
    HandleCommand(kHelp, [this] { OnHelp(); });
}

bool CMarkerDetails::OnInitDialog()
{
    // The model and the type list come before the base class's OnInitDialog, so that the combo
    // already has the entry that DDX_CBIndex selects by its index.
    m_model.Init(m_pMarkerMap);
    FillTypes();
    platform::Dialog::OnInitDialog();
    if (QWidget* offset = GetDlgItem(kOffset))
        offset->setEnabled(false);
    SetTimesReadOnly(m_model.m_bAll != 0);
    // A read-only marker and type 13 lock the type, the times and the file. The time fields become
    // read-only, not disabled, so their text can still be selected. Open stays enabled while a
    // file name exists.
    if (m_model.m_bReadOnly || m_model.m_nMarkerType == 13) {
        for (int id : {kTypeCombo, kAll, kFileName, kBrowse})
            if (QWidget* w = GetDlgItem(id))
                w->setEnabled(false);
        SetTimesReadOnly(true);
        if (m_strFileName.empty())
            if (QWidget* open = GetDlgItem(kOpen))
                open->setEnabled(false);
    }
    if (m_model.m_bReadOnly)
        for (int id : {kRemarkLabel, kRemark})
            if (QWidget* w = GetDlgItem(id))
                w->setVisible(false);
    // The signal reports focus changes in the whole application, so OnFocusChanged has to filter
    // out other windows. With this dialog as context object, the connection ends when the dialog
    // is destroyed.
    QObject::connect(qApp, &QApplication::focusChanged, this,
                     [this](QWidget* old, QWidget* now) { OnFocusChanged(old, now); });
    return true;
}

void CMarkerDetails::FillTypes()
{
    m_model.FillTypes(m_pMarkerMap);
    if (auto* combo = qobject_cast<QComboBox*>(GetDlgItem(kTypeCombo))) {
        // Emptied first so that a second call adds no duplicates. The entries keep the order of
        // m_typeNames, which is what makes the combo's index usable as m_nSelectedEntry.
        combo->clear();
        for (const std::string& name : m_model.m_typeNames)
            combo->addItem(QString::fromStdString(name));
    }
}

void CMarkerDetails::ShowTimes(std::int32_t first, std::int32_t last)
{
    m_model.ShowTimes(first, last);
    UpdateData(false);
}

void CMarkerDetails::SetTimesReadOnly(bool readOnly)
{
    for (int id : {kStart, kDuration, kEnd})
        if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(id)))
            edit->setReadOnly(readOnly);
}

// Serves both directions: UpdateData(true) reads the controls, UpdateData(false) fills them.
void CMarkerDetails::DoDataExchange(platform::DataExchange& dx)
{
    dx.PrepareCtrl(kTypeCombo);
    platform::DDX_Text(dx, kEnd, m_model.m_strEnd);
    platform::DDX_Text(dx, kStart, m_model.m_strStart);
    platform::DDX_Text(dx, kDuration, m_model.m_strDuration);
    // The type by its entry, never by the text of a name that another type may share.
    platform::DDX_CBIndex(dx, kTypeCombo, m_model.m_nSelectedEntry);
    platform::DDX_Check(dx, kAll, m_model.m_bAll);
    platform::DDX_Text(dx, kRemark, m_strRemark);
    // A remark that the project file cannot hold fails the exchange, so OK, All, Browse and the
    // field checks stop there. It is tested only when reading from the controls.
    if (dx.m_bSaveAndValidate && !ProjectFileCanHold(m_strRemark))
        dx.Fail();
    platform::DDX_Text(dx, kFileName, m_strFileName);
    platform::DDX_Radio(dx, kEmbed, m_nEmbed);
}

bool CMarkerDetails::OnControlNotify(unsigned id, unsigned code)
{
    if (id == kFileName && code == platform::EN_CHANGE) {
        OnChangeFileName();
        return true;
    }
    return false;
}

// Decides whether the field just left is to be checked. Only the three time fields count, and only
// when the focus moves to another control of this dialog.
void CMarkerDetails::OnFocusChanged(QWidget* old, QWidget* now)
{
    // Report shows a box and moves the focus, which brings this handler up again; the flag keeps
    // that from starting another check.
    if (m_bChecking || !old || !isVisible())
        return;
    const QVariant id = old->property("ctrlId");
    if (!id.isValid() || old->window() != this)
        return;
    const int field = id.toInt();
    if (field != kStart && field != kEnd && field != kDuration)
        return;
    // Read-only: no check, and no field to give the focus back to.
    if (m_model.m_bReadOnly)
        return;
    // Remembered before the exits below, so that OnHelp can return to the field even though a move
    // to Help skips the check.
    m_lastField = old;
    // Moves to Cancel, Help, another window or none leave the field unchecked.
    if (m_bCancelling || !now || now->window() != this)
        return;
    // A widget without the property gives 0, which matches neither Cancel nor Help, so the check
    // goes ahead.
    const int to = now->property("ctrlId").toInt();
    if (to == platform::IDCANCEL || to == kHelp)
        return;
    if (field == kStart)
        OnKillFocusStart();
    else if (field == kEnd)
        OnKillFocusEnd();
    else
        OnKillFocusDuration();
}

// An outcome may carry a message, a field to return to, or both; a message number of 0 shows no
// box. For example, fieldEnd puts the focus on control 1102.
void CMarkerDetails::Report(const CMarkerDetailsModel::Outcome& outcome)
{
    m_bChecking = true;
    if (outcome.message)
        platform::AppMessageBox(LoadResourceString(outcome.message), platform::MB_OK);
    const int field = outcome.focus == CMarkerDetailsModel::fieldStart      ? kStart
                      : outcome.focus == CMarkerDetailsModel::fieldEnd      ? kEnd
                      : outcome.focus == CMarkerDetailsModel::fieldDuration ? kDuration
                                                                            : 0;
    if (QWidget* w = field ? GetDlgItem(field) : nullptr)
        w->setFocus();
    m_bChecking = false;
}

// The model checks the text just read. On success everything is written back, so values it
// adjusted appear in the other fields too; on failure the controls are not refilled and the user's
// entry stays for correction. The End and Duration handlers work the same way.
void CMarkerDetails::OnKillFocusStart()
{
    if (m_model.m_bReadOnly || !UpdateData(true))
        return;
    const auto outcome = m_model.CheckStart();
    if (outcome.ok)
        UpdateData(false);
    else
        Report(outcome);
}

void CMarkerDetails::OnKillFocusEnd()
{
    if (m_model.m_bReadOnly || !UpdateData(true))
        return;
    const auto outcome = m_model.CheckEnd();
    if (outcome.ok)
        UpdateData(false);
    else
        Report(outcome);
}

void CMarkerDetails::OnKillFocusDuration()
{
    if (m_model.m_bReadOnly || !UpdateData(true))
        return;
    const auto outcome = m_model.CheckDuration();
    if (outcome.ok)
        UpdateData(false);
    else
        Report(outcome);
}

void CMarkerDetails::OnAll()
{
    // The new state of the check box has to be read into m_bAll before the time fields are locked
    // or released by it.
    if (!UpdateData(true))
        return;
    SetTimesReadOnly(m_model.m_bAll != 0);
    m_model.OnAll();
    UpdateData(false);
}

void CMarkerDetails::OnOK()
{
    if (!UpdateData(true))
        return;
    const auto outcome = m_model.Ok();
    // On a failed check the dialog stays open, with the focus on the field that the model names.
    if (!outcome.ok) {
        Report(outcome);
        return;
    }
    EndDialog(platform::IDOK);
}

void CMarkerDetails::OnCancel()
{
    // Set before closing, because closing moves the focus and would otherwise set off a check of
    // the field being abandoned.
    m_bCancelling = 1;
    EndDialog(platform::IDCANCEL);
}

void CMarkerDetails::OnBrowse()
{
    platform::FileRequest request;
    request.open = true;
    request.title = LoadResourceString(125);
    request.filter = LoadResourceString(61442) + "|*.*||";
    request.initialPath = BrowseFolder();
    // Reads what has been typed so far, since the UpdateData(false) at the end refills every
    // control and would overwrite it. If the reading fails, the chooser does not open.
    if (!UpdateData(true))
        return;
    auto files = platform::CurrentPrompts().ChooseFiles(request);
    if (!files || files->empty())
        return;
    const std::filesystem::path chosen(files->front());
    m_strFileName = chosen.filename().string();
    m_strFilePath = chosen.string();
    // The folder is stored as an absolute path, so on the next call BrowseFolder sees the leading
    // slash and returns it without drive mapping.
    GetMainApp().WriteProfileString("Path", "DetailsBrowse", chosen.parent_path().string().c_str(), false,
                                    true);
    UpdateData(false);
}

void CMarkerDetails::OnChangeFileName()
{
    if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kFileName)))
        m_strFilePath = edit->text().toStdString();
}

void CMarkerDetails::OnOpen()
{
    // Only an existing regular file that is not a program goes to the desktop's opener.
    struct stat st {};
    int error = 0;
    // stat follows symbolic links, so the target is judged. A missing file reports its errno; a
    // folder, or a file with any execute bit, gives EACCES. Mode 0644 passes, 0744 is refused.
    if (::stat(m_strFilePath.c_str(), &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode) || (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0)
        error = EACCES;
    if (error != 0) {
        std::string text = std::strerror(error);
        if (text.size() > 256)
            text.resize(256);
        platform::CurrentPrompts().MessageBox(text, std::string(),
                                              platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return;
    }
    OpenWithShell(m_strFilePath);
}

void CMarkerDetails::OnHelp()
{
    // Command 1 asks for a context, here 0x20000 plus this dialog's number 201, which is 131273.
    // HelpUrl singles out only 999 for that command, so the index page is shown.
    ShowHelp(0x20000 + 201, 1);
    // Puts the focus back in the last time field that was left; without one it stays where it is.
    if (m_lastField)
        m_lastField->setFocus();
}
