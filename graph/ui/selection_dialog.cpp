#include "graph/ui/selection_dialog.h"

#include <QApplication>
#include <QWidget>

#include "app/utilities.h"
#include "platform/locale_record.h"
#include "platform/locale_settings.h"
#include "platform/qt/filter_edits.h"
#include "platform/qt/mdi_frame_wnd.h"
#include "platform/qt/qt_prompts.h"
#include "project/message_text.h"

namespace {

constexpr int kStart = 1100;
constexpr int kDuration = 1101;
constexpr int kEnd = 1102;
constexpr int kAll = 1103;
// "Invalid time format. Correct format is: %1" of a date and time (the duration has its own).
constexpr unsigned kInvalidDateTime = 1297;

// A date and time as the edits show it, to the millisecond.
std::string ShowTime(const CZRTime& t)
{
    return t.FormatSimple("%x %X", t.GetMilliseconds() != 0 ? 3 : 0);
}

// shown: the text last shown in the edit; a text the user left as it was keeps the exact time.
void ExchangeTime(platform::DataExchange& dx, int id, CZRTime& time, std::string& shown,
                  CSelectionModel& model, bool start)
{
    std::string text = dx.m_bSaveAndValidate ? std::string() : ShowTime(time);
    platform::DDX_Text(dx, id, text);
    if (!dx.m_bSaveAndValidate) {
        shown = text;
        return;
    }
    CZRTime read = time;
    if (text != shown && !read.ParseDateTime(text)) {
        platform::AppMessageBox(FormatMessageText(LoadResourceString(kInvalidDateTime),
                                                  platform::CurrentLocaleRecord().shortDateFormat + " " +
                                                      GetLocaleSettings().timeFormatMs),
                                platform::MB_OK);
        dx.Fail();
    }
    if (start)
        model.SetStart(read);
    else
        model.SetEnd(read);
}

} // namespace

CSelectionDialog::CSelectionDialog(QWidget* parent) : platform::Dialog(337, parent)
{
    // The duration field takes only what a time span is typed with.
    RegisterTimeEditComponent();
    // Help: the dialog's help, then the focus goes back to the field changed last.
    HandleCommand(platform::IDHELP, [this] {
        if (platform::MdiFrameWnd* main = platform::MdiFrameWnd::Main())
            main->WinHelp(0x20000 + m_nIDTemplate, 1);
        if (m_pLastChanged)
            m_pLastChanged->setFocus();
    });
}

// The watch ends before the members go: the focus leaving a field while the window is taken down must
// not reach a dialog that is half destroyed.
CSelectionDialog::~CSelectionDialog()
{
    QObject::disconnect(m_focusWatch);
}

bool CSelectionDialog::OnInitDialog()
{
    m_model.Init();
    const bool ok = platform::Dialog::OnInitDialog();
    EnableEdits();
    QObject::disconnect(m_focusWatch);
    m_focusWatch = QObject::connect(qApp, &QApplication::focusChanged, this,
                                    [this](QWidget* old, QWidget* now) { OnFocusChanged(old, now); });
    return ok;
}

void CSelectionDialog::DoDataExchange(platform::DataExchange& dx)
{
    int all = m_model.m_bAll;
    platform::DDX_Check(dx, kAll, all);
    m_model.m_bAll = all;
    ExchangeTime(dx, kStart, m_model.m_start, m_strShownStart, m_model, true);
    ExchangeTime(dx, kEnd, m_model.m_end, m_strShownEnd, m_model, false);
    std::string duration = dx.m_bSaveAndValidate ? std::string() : m_model.FormatDuration();
    platform::DDX_Text(dx, kDuration, duration);
    if (dx.m_bSaveAndValidate && !m_model.ReadDuration(duration)) {
        platform::AppMessageBox(FormatMessageText(LoadResourceString(CSelectionModel::kInvalidTimeFormat),
                                                  GetLocaleSettings().timeFormatMs),
                                platform::MB_OK);
        dx.PrepareCtrl(kDuration);
        dx.Fail();
    }
}

void CSelectionDialog::EnableEdits()
{
    for (int id : {kStart, kDuration, kEnd})
        if (QWidget* w = GetDlgItem(id))
            w->setEnabled(m_model.m_bAll == 0);
}

void CSelectionDialog::OnFocusChanged(QWidget* old, QWidget* now)
{
    const int ids[] = {kStart, kDuration, kEnd};
    int left = 0;
    for (int id : ids)
        if (old && old == GetDlgItem(id))
            left = id;
    // Only the user's moves between the fields of the open dialog; closing it takes the focus away too.
    if (!left || !isVisible())
        return;
    m_pLastChanged = old;
    // Only when the focus went to another edit, to "All" or to OK.
    bool handled = now == GetDlgItem(kAll) || now == GetDlgItem(1);
    for (int id : ids)
        handled = handled || (id != left && now == GetDlgItem(id));
    if (!handled || !UpdateData(true))
        return;
    if (left == kDuration)
        m_model.DurationEdited();
    else if (left == kEnd)
        m_model.EndEdited();
    else
        m_model.StartEdited();
    UpdateData(false);
}

bool CSelectionDialog::OnControlNotify(unsigned id, unsigned code)
{
    if (id == kAll && code == platform::BN_CLICKED) {
        int all = 0;
        platform::DataExchange dx(this, true);
        platform::DDX_Check(dx, kAll, all);
        m_model.AllClicked(all != 0);
        EnableEdits();
        UpdateData(false);
        return true;
    }
    return platform::Dialog::OnControlNotify(id, code);
}

void CSelectionDialog::OnOK()
{
    if (QWidget* duration = GetDlgItem(kDuration); duration && duration->hasFocus())
        if (QWidget* ok = GetDlgItem(1))
            ok->setFocus();
    if (!UpdateData(true))
        return;
    if (m_model.Ok() != 0) {
        UpdateData(false);
        platform::AppMessageBox(CSelectionModel::kStartNotBeforeEnd, platform::MB_OK);
        if (QWidget* start = GetDlgItem(kStart))
            start->setFocus();
        return;
    }
    EndDialog(platform::IDOK);
}

bool RunSelectionDialog(CSelectionModel& model)
{
    CSelectionDialog dlg(QApplication::activeWindow());
    dlg.m_model = model;
    if (dlg.DoModal() != platform::IDOK)
        return false;
    model = dlg.m_model;
    return true;
}
