/*
 * Brings the hand-held meters' results into the transfer wizard as files in the session's download
 * folder, with their names in the sheet's m_strFileList. RegisterMeterRoads links the parts: a
 * road runs on Next of the instrument page and answers the template id of the page to show, or -1
 * to stay. For the 6117 and 6119 the road itself fetches the printout and the page only narrows it
 * to the tagged records; the other meters' files are fetched from their own pages. Roads and pages
 * share the sheet's session: its port, its download folder and lastAnswer, which the 6104's road
 * must fill before that meter's page reads it. Serial work runs as transfer work, and its
 * callbacks reach the widgets through RunOnWindowThread.
 */
#include "comm/ui/meter_pages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QListWidget>
#include <QHeaderView>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "comm/local_files.h"
#include "comm/meter6105.h"
#include "comm/meter8310.h"
#include "comm/serial_link.h"
#include "comm/ui/transfer_worker.h"
#include "comm/ui/wizard_picture.h"
#include "platform/qt/resources.h"
#include "platform/prompts.h"
#include "platform/string_table.h"

namespace {
// An id without a string gives empty text, so callers can show the result without checking it.
std::string Str(unsigned id)
{
    const std::string* text = platform::FindResourceString(id);
    return text ? *text : std::string();
}
QString QStr(const std::string& s) { return QString::fromStdString(s); }
// Looks for the word anywhere in the answer, so text around it does not hide a failure. An empty
// answer does not count as failed.
bool Failed(const std::string& answer) { return answer.find("FAIL") != std::string::npos; }

void Message(unsigned id) { platform::CurrentPrompts().MessageBox(Str(id), "", platform::MB_OK); }

// The page's own title becomes the window's title; the caption the sheet keeps (the first page's)
// stays for the pages that show it.
void ShowOwnTitle(platform::PropertyPage& page, CGet6150data& sheet)
{
    sheet.setWindowTitle(page.windowTitle());
}

// The window shows the caption the sheet keeps.
void ShowKeptCaption(CGet6150data& sheet)
{
    // With no caption kept, the window's title stays as it was.
    if (!sheet.m_strCaption.empty())
        sheet.setWindowTitle(QStr(sheet.m_strCaption));
}

// After a 6105 routine: DTR off, the port deleted.
void DropPort(C6150Session& session)
{
    // The line can only be lowered while the channel exists, so this comes before ClosePort. A
    // session that has no channel goes straight to ClosePort.
    if (session.channel)
        session.channel->SetDTR(0);
    comm6150::ClosePort(session);
}

// The result check of a 6105 file: true when it is good (else its message was shown).
bool Good6105File(const std::filesystem::path& path, bool emptyIsFail)
{
    // emptyIsFail goes through to the check: the logged results (6105.L_R) pass false, the overall
    // results (6105.ALL) pass true. Callers stay on their page when the answer is false.
    switch (meter6105::CheckResultFile(path, emptyIsFail)) {
    case meter6105::ResultCheck::Good:
        return true;
    case meter6105::ResultCheck::Fail:
        ShowCommError("", "");
        return false;
    case meter6105::ResultCheck::NoData:
        Message(674);
        return false;
    case meter6105::ResultCheck::Unreadable:
        return false;
    }
    // Reached only by a value outside the four cases, which then counts as not good.
    return false;
}

// Reads in binary, so line ends and control bytes arrive as they are stored. ok tells only whether
// the file could be opened: an empty file gives true with empty text, an absent one false with
// empty text.
std::string ReadWhole(const std::filesystem::path& path, bool& ok)
{
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The row numbers come out in ascending order. A null list gives no rows, so the result of a
// failed cast may be passed in directly.
std::vector<int> SelectedRows(QListWidget* list)
{
    std::vector<int> rows;
    if (!list)
        return rows;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected())
            rows.push_back(i);
    return rows;
}

// Fetches the whole printout before its page opens, because that page reads the file and never
// talks to the meter. For 6119 the file is 6119.D19 and the page 1728; any other model takes
// 6117.OVL and 1537.
int Road6117(CGet6150data& sheet, int model)
{
    C6150Session& session = sheet.m_session;
    const std::filesystem::path path = session.downloadDir / (model == 6119 ? "6119.D19" : "6117.OVL");
    sheet.m_page1.SetDlgItemText(1257, QStr(Str(691)));
    // The checks below read this path, so a printout left by an earlier run must not be there to
    // be taken for the new one.
    comm6150::RemoveLocalFile(path);
    int result = 0;
    RunTransferWork([&] {
        result =
            model == 6119 ? meters::Fetch6119Records(session, path) : meters::Fetch6117Records(session, path);
    });
    sheet.m_page1.SetDlgItemText(1257, QStr(Str(model == 6119 ? 744 : 689)));
    // Failure is tested before "no data", so a file with both marks counts as failed. This way out
    // adds no message of its own; the one for an empty meter is shown below.
    if (result == 0 || comm6150::ResultFileHasFail(path))
        return -1;
    if (comm6150::ResultFileHasNoData(path)) {
        Message(model == 6119 ? 659 : 672);
        return -1;
    }
    // These ids must match the ones CGet6150dataPage6 gives its base for the same model.
    return model == 6119 ? 1728 : 1537;
}
} // namespace

// ---- 6118

void CGet6150dataPage3::paintEvent(QPaintEvent* event)
{
    platform::PropertyPage::paintEvent(event);
    // The 6118 is reached by cable or by modem, so the picture follows the session. The two 6105
    // transfer pages each serve one kind of connection and pass a fixed value.
    PaintWizardPicture(*this, ConnectionPictureId(m_pSheet->m_session.dialUp));
}

CGet6150dataPage3::CGet6150dataPage3(CGet6150data* sheet) : platform::PropertyPage(124), m_pSheet(sheet) {}

void CGet6150dataPage3::DoDataExchange(platform::DataExchange& dx)
{
    platform::DDX_Check(dx, 1268, RemoveAfterTransfer);
}

// Builds the file list in code, registers it under id 1269 and fills it at once, so opening this
// page already talks to the meter. The dialog opens even when the listing fails.
bool CGet6150dataPage3::OnInitDialog()
{
    platform::PropertyPage::OnInitDialog();
    m_list = new CListCtrlEx(this);
    m_list->setObjectName("fileList");
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setIconSize(QSize(16, 16));
    QStringList titles;
    const QFontMetrics metrics(m_list->font());
    const std::pair<unsigned, int> columns[] = {{301, 12}, {727, 9}, {728, 28}};
    // Each title is padded with blanks to a set number of characters, and the column is then
    // measured from the padded text. A title of 4 letters for 301 gets 8 blanks to reach 12; a
    // longer title is kept whole.
    for (const auto& [id, width] : columns)
        titles << QStr(Str(id)).leftJustified(width, ' ');
    m_list->setHeaderLabels(titles);
    m_list->header()->setStretchLastSection(false); // each column as wide as its title
    for (int c = 0; c < 3; ++c)
        m_list->setColumnWidth(c, metrics.horizontalAdvance(titles[c]) + 15);
    m_list->setGeometry(platform::DialogUnitsX(font(), 116), platform::DialogUnitsY(font(), 20),
                        platform::DialogUnitsX(font(), 207), platform::DialogUnitsY(font(), 160));
    AddControl(1269, m_list);
    m_list->show();
    QObject::connect(m_list, &QTreeWidget::itemDoubleClicked, this,
                     [this](QTreeWidgetItem* item) { OnDblClkFileList(item); });
    ListFiles();
    return true;
}

void CGet6150dataPage3::OnDblClkFileList(QTreeWidgetItem* item)
{
    m_list->setCurrentItem(item);
    item->setSelected(true);
}

// m_rows is filled as transfer work, and the list is touched only after that work has returned.
// The rows received are shown even when the answer is false. Without a channel the list keeps what
// it had.
bool CGet6150dataPage3::ListFiles()
{
    C6150Session& session = m_pSheet->m_session;
    if (!session.channel)
        return false;
    bool ok = false;
    std::vector<std::string> refused;
    RunTransferWork([&] { ok = meter6118::ListFiles(session, m_rows, &refused); });
    m_list->clear();
    const QIcon icon = FileListIcon(kFileImage);
    for (const meter6118::FileRow& row : m_rows) {
        auto* item = new QTreeWidgetItem(m_list, {QStr(row.name), QStr(row.size), QStr(row.date)});
        item->setIcon(0, icon);
        item->setData(0, Qt::UserRole, 1);
    }
    if (!refused.empty()) {
        // Each name is preceded by a line feed, so "A" and "B" become "\nA\nB" and stand on lines
        // of their own below the sentence.
        std::string names;
        for (const std::string& name : refused)
            names += "\n" + name;
        platform::CurrentPrompts().MessageBox(
            "These names from the 6118 cannot be used for files on this computer and are not listed:" + names, "",
            platform::MB_OK | platform::MB_ICONEXCLAMATION);
    }
    return ok;
}

std::string CGet6150dataPage3::QueryInstrument(const std::string& command)
{
    return comm6150::QueryInstrument(m_pSheet->m_session, command, meter6118::Profile());
}

int CGet6150dataPage3::SendFileCommand(const std::string& command, const std::filesystem::path& localPath)
{
    return comm6150::SendFileCommand(m_pSheet->m_session, command, localPath, meter6118::Profile()) ==
                   comm6150::FileAnswer::Failed
               ? 0
               : 1;
}

bool CGet6150dataPage3::OnSetActive()
{
    platform::PropertyPage::OnSetActive();
    ShowOwnTitle(*this, *m_pSheet);
    // Finish is the only wizard button here, so the page is left by Finish or Cancel. Both run
    // EndTransfer on the connection that the road opened.
    m_pSheet->SetWizardButtons(platform::PSWIZB_FINISH);
    return true;
}

// Turns the list into the queue of files to fetch: untagged rows go first, then the top row
// disappears as each file is done. The wizard finishes whatever the outcome, and the report's file
// list tells what there is to convert.
bool CGet6150dataPage3::OnWizardFinish()
{
    // Moves the check box into RemoveAfterTransfer, which the fetch reads below.
    UpdateData(true);
    C6150Session& session = m_pSheet->m_session;
    m_pSheet->m_strFileList.clear();
    // Goes from the bottom up, so a removal does not shift the rows still to be visited. With rows
    // 0, 1 and 2 and only 1 tagged, row 2 goes, row 1 stays, then row 0 goes.
    for (int row = m_list->topLevelItemCount() - 1; row >= 0; --row)
        if (!m_list->topLevelItem(row)->isSelected())
            delete m_list->takeTopLevelItem(row);
    std::vector<std::string> names;
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        names.push_back(m_list->topLevelItem(row)->text(0).toStdString());
    repaint();
    if (!session.channel)
        return true;
    meter6118::FetchReport report;
    auto status = [this](const std::string& text) { RunOnWindowThread([&] { SetDlgItemText(1206, QStr(text)); }); };
    RunTransferWork([&] {
        // Takes the top row, whichever file was finished, so it relies on the files being done in
        // the order of names, which was read from row 0 down. On an empty list the take gives null
        // and the delete does nothing.
        auto done = [this] { RunOnWindowThread([this] { delete m_list->takeTopLevelItem(0); }); };
        report = meter6118::FetchFiles(session, names, RemoveAfterTransfer != 0, status, done);
        // Part of the same transfer work as the fetch, so it follows the last file directly and
        // keeps the window thread off the port.
        meter6118::EndTransfer(session, false);
    });
    m_pSheet->m_strFileList = report.fileList;
    return true;
}

void CGet6150dataPage3::OnCancel()
{
    C6150Session& session = m_pSheet->m_session;
    // The closing step of Finish, but with true in place of false. Without a channel there is
    // nothing to end.
    if (session.channel)
        RunTransferWork([&] { meter6118::EndTransfer(session, true); });
}

// ---- 6105 over a cable

void CGet6150dataPage4::paintEvent(QPaintEvent* event)
{
    platform::PropertyPage::paintEvent(event);
    PaintWizardPicture(*this, ConnectionPictureId(false));
}

CGet6150dataPage4::CGet6150dataPage4(CGet6150data* sheet) : platform::PropertyPage(350), m_pSheet(sheet)
{
    // The radio choice decides how the page is left. 1256 sets category 0 and offers Finish, which
    // fetches the logged results and ends the wizard; 1257 sets category 1 and offers Next, which
    // fetches the overall results and leads to their records.
    HandleCommand(1256, [this] {
        m_nCategory = 0;
        m_pSheet->SetWizardButtons(platform::PSWIZB_BACK | platform::PSWIZB_FINISH);
    });
    HandleCommand(1257, [this] {
        m_nCategory = 1;
        m_pSheet->SetWizardButtons(platform::PSWIZB_BACK | platform::PSWIZB_NEXT);
    });
}

void CGet6150dataPage4::DoDataExchange(platform::DataExchange& dx) { platform::DDX_Radio(dx, 1256, m_nCategory); }

int CGet6150dataPage4::Download6105(std::string_view command, const std::filesystem::path& path)
{
    return meter6105::Download6105(m_pSheet->m_session, command, path);
}

bool CGet6150dataPage4::OnSetActive()
{
    platform::PropertyPage::OnSetActive();
    ShowOwnTitle(*this, *m_pSheet);
    // The category outlives a visit to the records page, so coming back from there with category 1
    // offers Next again and not Finish.
    m_pSheet->SetWizardButtons(platform::PSWIZB_BACK | (m_nCategory == 1 ? platform::PSWIZB_NEXT : platform::PSWIZB_FINISH));
    return true;
}

bool CGet6150dataPage4::OnWizardFinish()
{
    C6150Session& session = m_pSheet->m_session;
    const std::filesystem::path path = session.downloadDir / "6105.L_R";
    SetDlgItemText(1206, QStr(Str(691)));
    int result = 0;
    RunTransferWork([&] { result = Download6105("PRINT L_R", path); });
    SetDlgItemText(1206, "");
    // Comes before the result is examined, so the port is given up after a failed try as well as
    // after a good one.
    DropPort(session);
    // A result of 0 has had its message during the download, so the file is not checked then and
    // no second message appears. False keeps the wizard open.
    if (result == 0 || !Good6105File(path, false))
        return false;
    m_pSheet->m_strFileList = "6105.L_R ";
    return true;
}

// Fetches the overall results into the file that the records page (1545) reads when it becomes
// active, so the listing must be complete and checked before that id is answered.
int CGet6150dataPage4::OnWizardNext()
{
    C6150Session& session = m_pSheet->m_session;
    const std::filesystem::path path = session.downloadDir / "6105.ALL";
    SetDlgItemText(1206, QStr(Str(691)));
    // Without this, a listing from an earlier try could still be read under the same name after a
    // download that wrote nothing.
    comm6150::RemoveLocalFile(path);
    int result = 0;
    RunTransferWork([&] { result = Download6105("PRINT ALL", path); });
    SetDlgItemText(1206, "");
    DropPort(session);
    if (result == 0 || !Good6105File(path, true))
        return -1;
    // Set here because the records page's Finish rewrites this same file under the same name and
    // leaves the list of names alone.
    m_pSheet->m_strFileList = "6105.ALL ";
    return 1545;
}

// ---- 6105 overall records

void CGet6150dataPage7::paintEvent(QPaintEvent* event)
{
    platform::PropertyPage::paintEvent(event);
    PaintWizardPicture(*this, ConnectionPictureId(false));
}

CGet6150dataPage7::CGet6150dataPage7(CGet6150data* sheet) : platform::PropertyPage(1545), m_pSheet(sheet) {}

// Lists the records of the file fetched by the cable page's Next. When the file cannot be opened
// the page refuses to become active, before the window's title or buttons have changed.
bool CGet6150dataPage7::OnSetActive()
{
    auto* list = qobject_cast<QListWidget*>(GetDlgItem(1204));
    if (list)
        list->clear();
    bool ok = false;
    const std::string text = ReadWhole(m_pSheet->m_session.downloadDir / "6105.ALL", ok);
    if (!ok)
        return false;
    platform::PropertyPage::OnSetActive();
    ShowOwnTitle(*this, *m_pSheet);
    m_pSheet->SetWizardButtons(platform::PSWIZB_BACK | platform::PSWIZB_FINISH);
    if (list) {
        for (const std::string& entry : meter6105::OverallEntries(text))
            list->addItem(QStr(entry));
        // The first record starts out tagged, so Finish without any further choice keeps that one.
        if (list->count() > 0)
            list->item(0)->setSelected(true);
    }
    return true;
}

// Narrows 6105.ALL in place to the tagged records. The text is read whole into memory first, since
// the write goes to the same path.
bool CGet6150dataPage7::OnWizardFinish()
{
    const std::filesystem::path path = m_pSheet->m_session.downloadDir / "6105.ALL";
    bool ok = false;
    const std::string text = ReadWhole(path, ok);
    auto* list = qobject_cast<QListWidget*>(GetDlgItem(1204));
    if (!ok || !list)
        return true;
    // One flag for each listed record, in list order: with four rows and rows 0 and 2 tagged it
    // holds true, false, true, false. The row count goes along as the number of records, so the
    // list must keep the order of OverallEntries.
    std::vector<bool> tagged(static_cast<std::size_t>(list->count()), false);
    for (int row : SelectedRows(list))
        tagged[static_cast<std::size_t>(row)] = true;
    std::string why;
    if (!comm6150::WriteLocalFile(path, meter6105::KeepTaggedRecords(text, static_cast<std::size_t>(list->count()), tagged),
                                  &why)) {
        ShowCommError(why, Str(1041));
        return false;
    }
    return true;
}

// ---- 6105 through the modem

void CGet6150dataPage9::paintEvent(QPaintEvent* event)
{
    platform::PropertyPage::paintEvent(event);
    PaintWizardPicture(*this, ConnectionPictureId(true));
}

CGet6150dataPage9::CGet6150dataPage9(CGet6150data* sheet) : platform::PropertyPage(1559), m_pSheet(sheet) {}

void CGet6150dataPage9::DoDataExchange(platform::DataExchange& dx) { platform::DDX_Check(dx, 1383, m_bRestartAutolog); }

int CGet6150dataPage9::Download6105ByModem(std::string_view command, const std::filesystem::path& path,
                                           bool restartAutolog)
{
    return meter6105::Download6105ByModem(m_pSheet->m_session, command, path, restartAutolog);
}

bool CGet6150dataPage9::OnSetActive()
{
    platform::PropertyPage::OnSetActive();
    ShowOwnTitle(*this, *m_pSheet);
    m_pSheet->SetWizardButtons(platform::PSWIZB_BACK | platform::PSWIZB_FINISH);
    // Set each time the page becomes active, so a box the user cleared is ticked again on return.
    // UpdateData(false) then carries the value to the control.
    m_bRestartAutolog = 1;
    UpdateData(false);
    return true;
}

bool CGet6150dataPage9::OnWizardFinish()
{
    UpdateData(true);
    C6150Session& session = m_pSheet->m_session;
    const std::filesystem::path path = session.downloadDir / "6105.L_R";
    SetDlgItemText(1206, "");
    int result = 0;
    // The wait cursor shows only while the meter is quietened, not through the dialling and the listing.
    const meter6105::WaitCursorShower before = meter6105::SetQuieteningCursor([](bool shown) {
        // The cursor belongs to the window thread, so the change is made there. Qt stacks override
        // cursors, so each true needs one later false or the wait cursor would stay.
        RunOnWindowThread([shown] {
            if (shown)
                QApplication::setOverrideCursor(Qt::WaitCursor);
            else
                QApplication::restoreOverrideCursor();
        });
    });
    RunTransferWorkWithoutWaitCursor(
        [&] { result = Download6105ByModem("PRINT L_R", path, m_bRestartAutolog != 0); });
    // Puts the former shower back as soon as the work has returned, so this page's one does not
    // act for other transfers.
    meter6105::SetQuieteningCursor(before);
    SetDlgItemText(1206, "");
    DropPort(session);
    if (result == 0) {
        // The dial-up failed (its message was shown) or was cancelled: the wizard ends, with nothing
        // to convert.
        m_pSheet->m_strFileList.clear();
        return true;
    }
    // Unlike a failed dial-up, a bad result file keeps the wizard on this page, so the user can
    // try again.
    if (!Good6105File(path, false))
        return false;
    m_pSheet->m_strFileList = "6105.L_R ";
    return true;
}

// ---- 8310

void CGet6150dataPage5::paintEvent(QPaintEvent* event)
{
    platform::PropertyPage::paintEvent(event);
    PaintWizardPicture(*this, InstrumentPictureId(8310, false));
}

CGet6150dataPage5::CGet6150dataPage5(CGet6150data* sheet) : platform::PropertyPage(352), m_pSheet(sheet) {}

bool CGet6150dataPage5::Download8310(const std::filesystem::path& path)
{
    return meter8310::Download8310(m_pSheet->m_session, path);
}

bool CGet6150dataPage5::OnSetActive()
{
    platform::PropertyPage::OnSetActive();
    ShowOwnTitle(*this, *m_pSheet);
    m_pSheet->SetWizardButtons(platform::PSWIZB_BACK | platform::PSWIZB_FINISH);
    return true;
}

bool CGet6150dataPage5::OnWizardFinish()
{
    C6150Session& session = m_pSheet->m_session;
    const std::filesystem::path path = session.downloadDir / "8310.DSE";
    SetDlgItemText(1206, QStr(Str(691)));
    // After this, a dump found under this name comes from the present run.
    comm6150::RemoveLocalFile(path);
    bool ok = false;
    RunTransferWork([&] { ok = Download8310(path); });
    SetDlgItemText(1206, "");
    // The file's name is handed on only after a good dump. A failed one leaves the user on the
    // page with Finish still available.
    if (!ok)
        return false;
    m_pSheet->activateWindow();
    m_pSheet->m_strFileList = "8310.DSE ";
    return true;
}

// ---- 6117 and 6119 records

void CGet6150dataPage6::paintEvent(QPaintEvent* event)
{
    platform::PropertyPage::paintEvent(event);
    PaintWizardPicture(*this, InstrumentPictureId(m_model, false));
}

// Serves both meters with one class: the model picks the template here, and later the file name,
// the parser's rules and the picture.
CGet6150dataPage6::CGet6150dataPage6(CGet6150data* sheet, int model)
    : platform::PropertyPage(model == 6119 ? 1728 : 1537), m_pSheet(sheet), m_model(model)
{
}

bool CGet6150dataPage6::OnSetActive()
{
    auto* list = qobject_cast<QListWidget*>(GetDlgItem(1204));
    if (list)
        list->clear();
    bool ok = false;
    const std::string text = ReadWhole(m_pSheet->m_session.downloadDir / FileName(), ok);
    if (!ok)
        return false;
    // Row n of the list is m_records[n]. Finish depends on this to turn selected rows into
    // records, so the list must not be sorted or filtered on its own.
    m_records = meters::PrintoutRecords(text, m_model);
    if (list)
        for (const meters::Record& record : m_records)
            list->addItem(QStr(record.summary));
    platform::PropertyPage::OnSetActive();
    ShowKeptCaption(*m_pSheet);
    m_pSheet->SetWizardButtons(platform::PSWIZB_BACK | platform::PSWIZB_FINISH);
    return true;
}

// Writes the tagged records from m_records over the fetched printout without reading it again. If
// the write fails the file list is emptied and the page stays, so no half-written file is handed
// on.
bool CGet6150dataPage6::OnWizardFinish()
{
    std::string why;
    if (!comm6150::WriteLocalFile(m_pSheet->m_session.downloadDir / FileName(),
                                  meters::TaggedRecords(m_records, SelectedRows(qobject_cast<QListWidget*>(GetDlgItem(1204)))),
                                  &why)) {
        m_pSheet->m_strFileList.clear();
        ShowCommError(why, Str(1041));
        return false;
    }
    m_pSheet->m_strFileList = FileName() + " ";
    return true;
}

// ---- 6104

void CGet6150dataPage8::paintEvent(QPaintEvent* event)
{
    platform::PropertyPage::paintEvent(event);
    PaintWizardPicture(*this, InstrumentPictureId(6104, false));
}

CGet6150dataPage8::CGet6150dataPage8(CGet6150data* sheet) : platform::PropertyPage(1551), m_pSheet(sheet) {}

// Builds the directory from lastAnswer, which the 6104's road stored just before this page opened;
// nothing is sent to the meter here.
bool CGet6150dataPage8::OnSetActive()
{
    platform::PropertyPage::OnSetActive();
    ShowKeptCaption(*m_pSheet);
    m_pSheet->SetWizardButtons(platform::PSWIZB_BACK | platform::PSWIZB_FINISH);
    auto* list = qobject_cast<QListWidget*>(GetDlgItem(1204));
    if (!list)
        return true;
    list->clear();
    for (const std::string& entry : meters::DirectoryEntries(m_pSheet->m_session.lastAnswer))
        list->addItem(QStr(entry));
    // Tags the first file, so Finish has something to fetch even when the user chooses nothing.
    if (list->count() > 0)
        list->item(0)->setSelected(true);
    return true;
}

// Fetches the tagged files and reports progress through their tags. Without a channel it finishes
// with an empty file list.
bool CGet6150dataPage8::OnWizardFinish()
{
    auto* list = qobject_cast<QListWidget*>(GetDlgItem(1204));
    m_pSheet->m_strFileList.clear();
    // Only the tagged entries stay in the list; each loses its tag when its file is finished.
    std::vector<std::string> entries;
    if (list) {
        for (int row = list->count() - 1; row >= 0; --row)
            if (!list->item(row)->isSelected())
                delete list->takeItem(row);
        // From here on, entry n belongs to row n. The rows stay in the list during the fetch, so
        // the index given to finished keeps pointing at the right one.
        for (int row = 0; row < list->count(); ++row)
            entries.push_back(list->item(row)->text().toStdString());
    }
    C6150Session& session = m_pSheet->m_session;
    if (!session.channel)
        return true;
    meters::Fetch6104Report report;
    auto status = [this](const std::string& text) { RunOnWindowThread([&] { SetDlgItemText(1206, QStr(text)); }); };
    auto finished = [list](std::size_t index) {
        RunOnWindowThread([&] {
            // An index past the end gives a null item and is ignored. What is still tagged after
            // the run was not reported as finished.
            if (QListWidgetItem* item = list ? list->item(static_cast<int>(index)) : nullptr)
                item->setSelected(false);
        });
    };
    RunTransferWork([&] { report = meters::Fetch6104Files(session, entries, status, finished); });
    m_pSheet->m_strFileList = report.fileList;
    return true;
}

// ---- the roads

void RegisterMeterRoads()
{
    // On success the port stays open, because the 6118's page lists and fetches over this same
    // connection. After a failure it is closed here, so the next try does not begin with the old
    // one.
    SetInstrumentRoad(6118, [](CGet6150data& sheet) {
        C6150Session& session = sheet.m_session;
        std::string answer;
        RunTransferWork([&] { answer = sheet.m_page1.Connect6118(session.dialUp); });
        session.lastAnswer = answer;
        if (!Failed(answer))
            return 124;
        comm6150::ClosePort(session);
        return -1;
    });
    // Only picks the page and sends nothing: with dialUp set it is 1559, else 350. The meter is
    // first addressed by the chosen page's Finish or Next.
    SetInstrumentRoad(6105, [](CGet6150data& sheet) { return sheet.m_session.dialUp ? 1559 : 350; });
    SetInstrumentRoad(8310, [](CGet6150data&) { return 352; });
    SetInstrumentRoad(6117, [](CGet6150data& sheet) { return Road6117(sheet, 6117); });
    SetInstrumentRoad(6119, [](CGet6150data& sheet) { return Road6117(sheet, 6119); });
    SetInstrumentRoad(6104, [](CGet6150data& sheet) {
        C6150Session& session = sheet.m_session;
        sheet.m_page1.SetDlgItemText(1257, QStr(Str(691)));
        std::string answer;
        RunTransferWork([&] { answer = meters::Connect6104(session); });
        // Kept before the checks because page 1551 takes its directory from here.
        session.lastAnswer = answer;
        sheet.m_page1.SetDlgItemText(1257, QStr(Str(695)));
        if (Failed(answer))
            return -1;
        // A meter without files gives an answer that holds no "FAIL", so it needs a test of its
        // own. The user gets message 698 and stays, and the directory page is not opened empty.
        if (answer.find("NO FILES FOUND") != std::string::npos) {
            Message(698);
            return -1;
        }
        return 1551;
    });
    // The titles are keys and must equal those of the sheet's empty pages. Each new page keeps the
    // sheet's address, so the sheet has to outlive it.
    SetInstrumentPage("6118", [](CGet6150data& s) { return std::make_unique<CGet6150dataPage3>(&s); });
    SetInstrumentPage("6105", [](CGet6150data& s) { return std::make_unique<CGet6150dataPage4>(&s); });
    SetInstrumentPage("8310", [](CGet6150data& s) { return std::make_unique<CGet6150dataPage5>(&s); });
    SetInstrumentPage("6117", [](CGet6150data& s) { return std::make_unique<CGet6150dataPage6>(&s, 6117); });
    SetInstrumentPage("6119", [](CGet6150data& s) { return std::make_unique<CGet6150dataPage6119>(&s); });
    // The 6105 has three pages: the cable page above, this one reached through 1545, and the modem
    // page reached through 1559.
    SetInstrumentPage("6105 records", [](CGet6150data& s) { return std::make_unique<CGet6150dataPage7>(&s); });
    SetInstrumentPage("6104", [](CGet6150data& s) { return std::make_unique<CGet6150dataPage8>(&s); });
    SetInstrumentPage("6105 by modem", [](CGet6150data& s) { return std::make_unique<CGet6150dataPage9>(&s); });
}
