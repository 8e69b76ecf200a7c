/*
 * Lists the runs stored in an 8322 or 8323 meter, downloads the selected ones and can clear an
 * 8323 afterwards. OnSetActive reads the meter's directory into the list and OnWizardFinish turns
 * selected rows back into run numbers for RetrieveRuns; both rely on the slot arrays that hold the
 * run of each row, the runs asked for and the runs fetched. The serial port belongs to the wizard
 * and is replaced before an exchange, while the protocol objects live only as long as one piece of
 * work. The free functions serve the instrument page, which wakes the meter and checks its model
 * before a records page is entered.
 */
#include "comm/ui/dose_meter_pages.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>

#include "app/main_app.h"
#include "app/utilities.h"
#include "comm/local_files.h"
#include "comm/serial_link.h"
#include "comm/ui/get6150data.h"
#include "comm/ui/transfer_worker.h"
#include "comm/ui/wizard_picture.h"
#include "platform/prompts.h"
#include "platform/qt/resources.h"

namespace {
constexpr bool kShared = true, kAppKey = false;
QString QStr(const std::string& s) { return QString::fromStdString(s); }

// The values follow the field order of Kind. The last one decides whether the page offers
// clearing, how high its list is and how a failed listing is reported.
constexpr CDoseMeterRecordsPage::Kind k8322{1696, 8322, "ASK8322", ".D22", 2101, 220, false};
constexpr CDoseMeterRecordsPage::Kind k8323{1698, 8323, "ASK8323", ".D23", 2102, 200, true};

// Only the first "%1" is replaced, so "Error: %1" with "timeout" gives "Error: timeout". A text
// without the marker comes back unchanged.
std::string Fill(unsigned id, const std::string& value)
{
    std::string text = LoadResourceString(id);
    if (auto at = text.find("%1"); at != std::string::npos)
        text.replace(at, 2, value);
    return text;
}

// Replaces the wizard's dose-meter port by a new one on the section's "COM Port"; the error shown
// when it cannot be opened.
bool ReplacePort(CGet6150data& sheet, const char* section)
{
    // The stored port counts from 1 while the port functions count from 0: a stored 2, also the
    // default, opens index 1.
    const std::int32_t port = GetMainApp().GetProfileInt(section, "COM Port", 2, kShared, kAppKey);
    // The old port must go first. The argument of the next reset is evaluated before the old
    // object is released, so without this line the new port would be opened while the old one
    // still existed.
    sheet.m_pDosePort.reset();
    sheet.m_pDosePort.reset(CreateWindows32Port(port - 1, 9600, 'N', 8, 2, 1, 1, 0, 0, 1));
    if (sheet.m_pDosePort && sheet.m_pDosePort->ErrorStatus() == 0)
        return true;
    // A port that reports an error is dropped as well, so after false the sheet holds no port at
    // all.
    sheet.m_pDosePort.reset();
    ShowCommError(PortOpenFailureText(port - 1), "");
    return false;
}
} // namespace

CDoseMeterRecordsPage::CDoseMeterRecordsPage(CGet6150data* sheet, const Kind& kind)
    : platform::PropertyPage(kind.templateId), m_pSheet(sheet), m_kind(kind)
{
}

CGet6150dataPage11::CGet6150dataPage11(CGet6150data* sheet) : CDoseMeterRecordsPage(sheet, k8322) {}
CGet6150dataPage12::CGet6150dataPage12(CGet6150data* sheet) : CDoseMeterRecordsPage(sheet, k8323) {}

// The meter's picture: 732 for the 8322, 733 for the 8323.
void CDoseMeterRecordsPage::paintEvent(QPaintEvent* event)
{
    platform::PropertyPage::paintEvent(event);
    PaintWizardPicture(*this, InstrumentPictureId(m_kind.model, false));
}

bool CDoseMeterRecordsPage::OnInitDialog()
{
    platform::PropertyPage::OnInitDialog();
    MakeList();
    return true;
}

void CDoseMeterRecordsPage::MakeList()
{
    // Both OnInitDialog and OnSetActive come here; the list is built once and later calls keep it.
    if (m_list)
        return;
    m_list = new QTreeWidget(this);
    m_list->setObjectName("runList");
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->header()->setStretchLastSection(false); // the run column keeps the width it is given
    m_list->setGeometry(platform::DialogUnitsX(font(), 116), platform::DialogUnitsY(font(), 20),
                        platform::DialogUnitsX(font(), 207), platform::DialogUnitsY(font(), m_kind.canClear ? 104 : 122));
    AddControl(1672, m_list);
    m_list->show();
}

// Returns false in every case, so that OnSetActive can leave with "return Refuse()" after its own
// clean-up.
bool CDoseMeterRecordsPage::Refuse()
{
    // The wizard goes back to the instrument page.
    m_pSheet->SetActivePage(0);
    return false;
}

void CDoseMeterRecordsPage::SetStatus(const std::string& text) { SetDlgItemText(1206, QStr(text)); }

bool CDoseMeterRecordsPage::OpenPort() { return ReplacePort(*m_pSheet, m_kind.section); }

bool CDoseMeterRecordsPage::OnSetActive()
{
    if (!m_pSheet->m_strCaption.empty())
        m_pSheet->setWindowTitle(QStr(m_pSheet->m_strCaption));
    m_pSheet->SetWizardButtons(platform::PSWIZB_BACK | platform::PSWIZB_FINISH);
    auto* check = qobject_cast<QCheckBox*>(GetDlgItem(1474));
    if (check)
        check->setText(QStr(LoadResourceString(2141)));
    MakeList();
    if (!OpenPort())
        return Refuse();
    SetStatus(LoadResourceString(2127));
    m_list->clear();
    m_list->setHeaderLabels({QStr(LoadResourceString(2129))});
    m_list->setColumnWidth(0, m_kind.columnWidth);
    // Run numbers belong to the listing about to be read, so those of an earlier activation are
    // dropped. A 0 marks an unused slot.
    m_rowRuns.fill(0);
    m_selectedRuns.fill(0);
    m_downloadedRuns.fill(0);
    // The work fills these two by reference, and they are read as soon as RunTransferWork returns.
    DoseMeterListing listing;
    bool cancelled = false;
    RunTransferWork([&] {
        C832XProtocol protocol;
        protocol.Attach(m_pSheet->m_pDosePort.get());
        listing = ReadDoseMeterListing(protocol);
        cancelled = protocol.IsCancelled();
    });
    if (cancelled) {
        // The user stopped it: the meter has had its close, the port goes, and nothing is said.
        m_pSheet->m_pDosePort.reset();
        SetStatus("");
        return Refuse();
    }
    if (!listing.directoryRead) {
        // The 8322 page leaves the reason in its status line. The 8323 page clears the line and
        // shows a message instead, text 2128 for a negative status and 384 otherwise.
        if (!m_kind.canClear) {
            SetStatus(LoadResourceString(2128));
        } else {
            SetStatus("");
            platform::CurrentPrompts().MessageBox(LoadResourceString(listing.status < 0 ? 2128 : 384), "",
                                                  platform::MB_OK | platform::MB_ICONSTOP);
        }
        return Refuse();
    }
    // Once the directory has been read, the status is the number of runs. It is capped at 16, so
    // 20 would give 16 rows, and 0 leaves the list empty.
    const int runs = std::min(listing.status, 16);
    for (int i = 0; i < runs; ++i) {
        auto* item = new QTreeWidgetItem(m_list, {QStr(DoseRunRow(listing.entries[static_cast<std::size_t>(i)]))});
        item->setData(0, Qt::UserRole, listing.entries[static_cast<std::size_t>(i)].run);
        // OnWizardFinish finds the run by its row index here, so the rows must stay in the order
        // in which they were added.
        m_rowRuns[static_cast<std::size_t>(i)] = listing.entries[static_cast<std::size_t>(i)].run;
    }
    SetStatus("");
    // The wish to clear the meter has to be ticked anew after every successful listing.
    if (check)
        check->setChecked(false);
    return platform::PropertyPage::OnSetActive();
}

bool CDoseMeterRecordsPage::RetrieveRuns(const std::string& baseName)
{
    if (!OpenPort())
        return false;
    SetStatus(LoadResourceString(2100));
    SetStatus(LoadResourceString(m_kind.transferText));
    int code = 0;
    bool cancelled = false;
    RunTransferWork([&] {
        C832XProtocol protocol;
        protocol.Attach(m_pSheet->m_pDosePort.get());
        code = RetrieveDoseRuns(protocol, m_selectedRuns, m_downloadedRuns, baseName, m_kind.extension, m_strFileList);
        // The meter gets its close after a failed fetch too, while the port still exists.
        protocol.Shutdown();
        cancelled = protocol.IsCancelled();
    });
    // Success is tested before cancellation: a stop that comes after everything was fetched does
    // not turn the result into a failure.
    if (code == 0)
        return true;
    if (cancelled) {
        m_pSheet->m_pDosePort.reset();
        SetStatus("");
        return false;
    }
    // This object is attached to no port; it only translates the code into a text.
    C832XProtocol messages;
    char buffer[100] = "";
    messages.GetErrorMessage(code, buffer, sizeof buffer);
    const std::string text = Fill(2103, buffer);
    SetStatus(text);
    platform::CurrentPrompts().MessageBox(text, LoadResourceString(2104), platform::MB_OK | platform::MB_ICONSTOP);
    return false;
}

bool CDoseMeterRecordsPage::OnWizardFinish()
{
    SetStatus(LoadResourceString(691));
    // The name is the download folder plus the bare extension, for example "data/.D22". A file of
    // that name is removed before the download.
    const std::string baseName = (m_pSheet->m_downloadDir / m_kind.extension).string();
    comm6150::RemoveLocalFile(baseName);
    std::vector<int> chosen;
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        if (m_list->topLevelItem(row)->isSelected() && row < 16)
            chosen.push_back(m_rowRuns[static_cast<std::size_t>(row)]);
    // With nothing selected, text 691 stays in the status line as the answer.
    if (chosen.empty())
        return false;
    SelectDoseRuns(m_selectedRuns, chosen);
    if (!RetrieveRuns(baseName)) {
        SetStatus("");
        // Runs that did arrive lose their selection, so another Finish asks only for the rest.
        // With runs 3, 5 and 7 selected and 3 fetched, 5 and 7 stay selected.
        for (int row = 0; row < m_list->topLevelItemCount() && row < 16; ++row)
            if (std::find(m_downloadedRuns.begin(), m_downloadedRuns.end(), m_rowRuns[static_cast<std::size_t>(row)]) !=
                m_downloadedRuns.end())
                m_list->topLevelItem(row)->setSelected(false);
        update();
        // The sheet learns of the files fetched before the failure as well.
        m_pSheet->m_strFileList = m_strFileList;
        return false;
    }
    m_selectedRuns.fill(0);
    m_pSheet->activateWindow();
    SetStatus("");
    for (int run : m_downloadedRuns)
        if (run)
            AddDownloadedName(m_strFileList, run, m_kind.extension);
    auto* check = qobject_cast<QCheckBox*>(GetDlgItem(1474));
    if (m_kind.canClear && check && check->isChecked()) {
        const int answer = platform::CurrentPrompts().MessageBox(LoadResourceString(2139), LoadResourceString(2140),
                                                                 platform::MB_OKCANCEL);
        // Declining the clearing does not undo the download: the wizard still finishes with the
        // files it has.
        if (answer != platform::IDOK) {
            m_list->clearSelection();
            update();
        } else {
            if (!OpenPort())
                return false;
            bool cancelled = false;
            RunTransferWork([&] {
                C832XProtocol protocol;
                protocol.Attach(m_pSheet->m_pDosePort.get());
                protocol.ClearMemory();
                protocol.Shutdown();
                cancelled = protocol.IsCancelled();
            });
            if (cancelled)
                m_pSheet->m_pDosePort.reset();
        }
    }
    m_pSheet->m_strFileList = m_strFileList;
    return platform::PropertyPage::OnWizardFinish();
}

// The waking runs directly in the caller, not through RunTransferWork, and the opened port stays
// with the sheet. Any model other than 8322 uses the 8323's section.
void WakeDoseMeter(CGet6150data& sheet, int model)
{
    if (!ReplacePort(sheet, model == 8322 ? "ASK8322" : "ASK8323"))
        return;
    C832XProtocol protocol;
    protocol.Attach(sheet.m_pDosePort.get());
    protocol.WakeUp();
}

int DoseMeterNext(CGet6150data& sheet, int model)
{
    if (!ReplacePort(sheet, model == 8322 ? "ASK8322" : "ASK8323"))
        return -1;
    int result = -1;
    bool cancelled = false;
    RunTransferWork([&] {
        C832XProtocol protocol;
        protocol.Attach(sheet.m_pDosePort.get());
        protocol.WakeUp();
        // An answer of 0 or 1 is final; any other result gets one more try. A first -1 followed by
        // 1 therefore still leads to the page.
        for (int attempt = 0; attempt < 2 && !protocol.IsCancelled(); ++attempt) {
            result = protocol.CheckModel(model == 8322 ? 420 : 460);
            if (result == 0 || result == 1)
                break;
        }
        cancelled = protocol.IsCancelled();
    });
    // A stop by the user wins over an answer that came in, and no message is shown for it.
    if (cancelled) {
        sheet.m_pDosePort.reset();
        return -1;
    }
    // The number returned equals the templateId in k8322 or k8323, so the two places must be
    // changed together.
    if (result == 1)
        return model == 8322 ? 1696 : 1698;
    platform::CurrentPrompts().MessageBox(LoadResourceString(result == 0 ? 112 : 2145), "",
                                          platform::MB_OK | platform::MB_ICONSTOP);
    return -1;
}

void InstallDoseMeterPages()
{
    InstallDoseMeterCheck();
    SetInstrumentPage("8322", [](CGet6150data& sheet) { return std::make_unique<CGet6150dataPage11>(&sheet); });
    SetInstrumentPage("8323", [](CGet6150data& sheet) { return std::make_unique<CGet6150dataPage12>(&sheet); });
    for (int model : {8322, 8323}) {
        // The model is captured by value because the handlers are kept beyond this loop.
        SetInstrumentChosen(model, [model](CGet6150data& sheet) { WakeDoseMeter(sheet, model); });
        SetInstrumentRoad(model, [model](CGet6150data& sheet) { return DoseMeterNext(sheet, model); });
    }
}
