/*
 * Ties command numbers to the handlers that open the application's dialogs, and decides who gets a
 * command first. The constructor fills the tables; OnCmdMsg turns to them only when neither the
 * tree nor the project has taken the command. Most handlers build their pages or dialog as locals,
 * run them modally and store the result after OK through the application's profile functions. A
 * failed write ends in ReportSettingsNotStored, with the scope that was written to. Page setup
 * also converts its margins between stored thousandths of an inch and the dialog's units.
 */
#include "app/ui/main_app_commands.h"

#include <QLocale>
#include <algorithm>
#include <QMdiSubWindow>
#include <QPageSetupDialog>
#include <QPrinter>
#include <filesystem>

#include "app/locale_settings.h"
#include "app/main_app.h"
#include "app/ui/about_dlg.h"
#include "app/ui/status_bar_progress.h"
#include "app/ui/main_frame.h"
#include "app/ui/option_pages.h"
#include "app/ui/page_setup.h"
#include "app/ui/print_pipeline.h"
#include "app/version_info.h"
#include "comm/ui/dosimeter_setup.h"
#include "comm/ui/get6150data.h"
#include "comm/ui/meter_pages.h"
#include "surface/convert_qm4945.h"
#include "platform/muldiv.h"
#include "platform/qt/app_printer.h"
#include "platform/qt/doc_template.h"
#include "platform/qt/mdi_child_wnd.h"
#include "platform/qt/property_sheet.h"
#include "platform/qt/qt_prompts.h"
#include "platform/qt/resources.h"
#include "project/main_doc.h"
#include "project/marker_map.h"
#include "project/tree_manager.h"
#include "project/ui/tree_ctrl_wnd.h"
#include "sound/ui/sound_recorder.h"
#include "views/ui/marker_setup.h"

using platform::CmdUI;

// Rounds to the nearest ten, halves away from zero: 1254 gives 1250, 1255 gives 1260. The
// remainder has the sign of the value in C++, so negatives need the second test: -15 has rest -5
// and gives -20.
int RoundToTen(int value)
{
    int rest = value % 10;
    if (rest >= 5)
        return value - rest + 10;
    if (rest <= -5)
        return value - rest - 10;
    return value - rest;
}

namespace {
// Stored margins are clamped to what a page may have: none to 100 inches (thousandths of an inch).
constexpr std::int32_t kMaxMargin = 100000;

// Reads four bytes, lowest first, the order in which OnPageSetup writes them. Each byte is widened
// to unsigned before the shift, so that a high top byte is not shifted into the sign of an int.
std::int32_t Int32At(const std::uint8_t* p)
{
    return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                     std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
}
} // namespace

// One inch is 2540 hundredths of a millimetre, so a stored 500 becomes 1270 when metric and stays
// 500 otherwise.
int MarginToDialogUnits(int thousandths, bool metric)
{
    return RoundToTen(MulDiv(thousandths, metric ? 2540 : 1000, 1000));
}

// The rounding is done in dialog units, before the conversion, so the stored value need not be a
// multiple of ten: 2000 metric units (20 mm) are stored as 787.
int MarginFromDialogUnits(int units, bool metric)
{
    return MulDiv(RoundToTen(units), 1000, metric ? 2540 : 1000);
}

// Runs when the application is first asked for its command target. The handlers fetch the main
// frame and the tree at each call instead of keeping pointers, because either may not exist yet or
// may already be gone.
CMainAppCommands::CMainAppCommands(CMainApp& app) : m_app(app)
{
    HandleCommand(platform::ID_FILE_NEW, [this] { m_app.OpenDocumentFile(nullptr); });
    HandleCommand(platform::ID_FILE_OPEN, [this] { OnFileOpen(); });
    for (unsigned id = platform::ID_FILE_MRU_FILE1; id <= platform::ID_FILE_MRU_FILE4; ++id) {
        // The subtraction needs the four command numbers to be consecutive; each lambda keeps its
        // own copy of the index, 0 to 3.
        const std::size_t index = id - platform::ID_FILE_MRU_FILE1;
        HandleCommand(id, [this, index] { OnOpenRecentFile(index); });
        HandleUpdate(id, [this, index](CmdUI& ui) { ui.Enable(index < m_app.GetRecentFiles().size()); });
    }
    HandleCommand(ID_WINDOW_CLOSE_ALL, [this] { OnCloseAll(); });
    HandleUpdate(ID_WINDOW_CLOSE_ALL, [this](CmdUI& ui) {
        ui.Enable(m_app.GetMainFrame() && m_app.GetMainFrame()->MDIGetActive() != nullptr);
    });
    HandleCommand(ID_TOOLS_OPTIONS, [this] { OnOptions(); });
    HandleCommand(57607, [this] { RunPrintCommand(m_app, false, m_app.GetMainFrame()); });
    HandleCommand(57609, [this] { RunPrintCommand(m_app, true, m_app.GetMainFrame()); });
    // Print and Print Preview are offered only when there is something to print: a test collection
    // (focused view's document, else the selected node and its subtree) finds at least one item.
    for (unsigned id : {57607u, 57609u})
        HandleUpdate(id, [this](CmdUI& ui) {
            // Scratch list for this one update; only the returned count matters.
            std::vector<CPrintItem*> items;
            CTreeManager* tree = m_app.GetTreeManager();
            ui.Enable(tree && tree->CollectPrintItems(items, true) > 0);
        });
    HandleCommand(ID_TOOLS_SLM_SETUP, [this] { OnInstrumentSetup(); });
    HandleCommand(ID_FORMAT_DEFAULT_MARKERS, [this] { OnDefaultMarkerSetup(); });
    HandleCommand(ID_TOOLS_BACKUP_6150, [this] { OnBackup6150(); });
    // The transfer wizard's Setup buttons show the settings pages of the instrument or the modem.
    SetInstrumentSetupRunner([this](int model, bool dialUp, bool ost) { OnTransferSetup(model, dialUp, ost); });
    // A job's segment files, which the 6150 transfer fetches, are named by the job's tree.
    comm6150::SetSegmentLister([](const std::string& tree) { return CConvertQM4945().ListSegmentFiles(tree); });
    // The converters show the progress of a long read in the status bar.
    InstallStatusProgress();
    // The hand-held meters' roads and pages in the transfer wizard.
    RegisterMeterRoads();
    HandleCommand(ID_TOOLS_SOUND_RECORDER, [this] { OnSoundRecorder(); });
    HandleCommand(ID_DEBUG_SWITCH, [this] { OnDebugSwitch(); });
    // The handler takes 0 for the 8322 and 1 for the 8323, not the model number itself.
    HandleCommand(ID_TOOLS_DOSE_8322, [this] { OnDoseMeterSetup(0); });
    HandleCommand(ID_TOOLS_DOSE_8323, [this] { OnDoseMeterSetup(1); });
    HandleCommand(ID_HELP_CONTENTS, [this] {
        if (m_app.GetMainFrame())
            m_app.GetMainFrame()->WinHelp(0, 3);
    });
    HandleCommand(ID_HELP_SEARCH, [this] {
        if (m_app.GetMainFrame())
            m_app.GetMainFrame()->WinHelp(0, 0x101);
    });
    HandleCommand(ID_HELP_TUTORIAL, [this] {
        if (m_app.GetMainFrame())
            m_app.GetMainFrame()->WinHelp(999, 1);
    });
    HandleCommand(ID_FILE_PAGE_SETUP_MARGINS, [this] { OnPageSetup(); });
    HandleCommand(platform::ID_APP_ABOUT, [this] { OnAppAbout(); });
}

// The first target that returns true ends the search, so the tree can take a command that the
// project or this object also handles. Update requests, which carry a ui, follow the same order.
// Only the template's first document is asked, as that is the open project.
bool CMainAppCommands::OnCmdMsg(unsigned id, int code, CmdUI* ui)
{
    if (CTreeManager* tree = m_app.GetTreeManager())
        if (tree->OnCmdMsg(id, code, ui))
            return true;
    platform::MultiDocTemplate* tmpl = m_app.GetProjectTemplate();
    if (tmpl && !tmpl->GetDocuments().empty() && tmpl->GetDocuments().front()->OnCmdMsg(id, code, ui)) {
        // The main window's title follows the project's saves and its closing.
        if (code == platform::CN_COMMAND &&
            (id == CMainDoc::ID_FILE_SAVE_PROJECT || id == CMainDoc::ID_FILE_SAVE_PROJECT_AS ||
             id == CMainDoc::ID_FILE_CLOSE_PROJECT)) {
            // The document has already carried out the command here. After a close its list may be
            // empty, which is why the documents are fetched afresh here and for the recent file
            // below.
            UpdateFrameTitle();
            // A project saved under a new name is the latest recent file.
            if (id == CMainDoc::ID_FILE_SAVE_PROJECT_AS && !tmpl->GetDocuments().empty())
                m_app.AddToRecentFileList(tmpl->GetDocuments().front()->GetPathName());
        }
        return true;
    }
    return CommandTarget::OnCmdMsg(id, code, ui);
}

void CMainAppCommands::UpdateFrameTitle()
{
    CMainFrame* frame = m_app.GetMainFrame();
    platform::MultiDocTemplate* tmpl = m_app.GetProjectTemplate();
    // Without a frame or a template, as before start-up has made them or after exit has removed
    // them, there is nothing to title.
    if (!frame || !tmpl)
        return;
    const auto& docs = tmpl->GetDocuments();
    // A null title tells the frame that no project is open.
    frame->SetProjectTitle(docs.empty() ? nullptr : docs.front()->GetTitle().c_str());
}

void CMainAppCommands::OnFileOpen()
{
    std::string folder = m_app.GetProfileString("DataPath", "Path", "", false, true);
    if (!folder.empty()) {
        // The error code form does not throw: when the stored folder no longer exists, the current
        // folder stays and the dialog still opens.
        std::error_code ec;
        std::filesystem::current_path(folder, ec);
    }
    platform::FileRequest request;
    request.open = true;
    request.initialPath = folder; // the dialog starts in the data folder, not in a folder of its own
    if (platform::MultiDocTemplate* tmpl = m_app.GetProjectTemplate()) {
        std::string ext = tmpl->GetDocString(platform::MultiDocTemplate::filterExt);
        std::string lower = ext;
        // tolower is undefined for negative values, which a plain char above 127 can have, hence
        // the cast.
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // An extension of ".ABC" gives the pattern "*.abc" and, without its dot, the default
        // extension "abc".
        request.filter = tmpl->GetDocString(platform::MultiDocTemplate::filterName) + "|*" + lower +
                         "|All Files (*.*)|*||";
        request.defaultExtension = lower.empty() ? std::string() : lower.substr(1);
    }
    auto files = platform::CurrentPrompts().ChooseFiles(request);
    // No result or an empty list opens nothing; of several files only the first is opened.
    if (files && !files->empty())
        m_app.OpenDocumentFile(files->front().c_str());
}

void CMainAppCommands::OnOpenRecentFile(std::size_t index)
{
    if (index >= m_app.GetRecentFiles().size())
        return;
    // A copy, because a successful open adds the path to the recent list and so may move or
    // replace the entry.
    const std::string path = m_app.GetRecentFiles()[index];
    if (m_app.OpenDocumentFile(path.c_str()))
        return;
    // The open has said why it failed; an entry whose file has gone leaves the list.
    std::error_code ec;
    // The entry goes only when the file is known to be missing. If the check itself fails, for
    // instance for lack of access to the folder, ec is set and the entry stays.
    if (!std::filesystem::exists(path, ec) && !ec) {
        const auto& files = m_app.GetRecentFiles();
        // Looked up again by path, since the index dates from before the open.
        auto it = std::find(files.begin(), files.end(), path);
        if (it != files.end())
            m_app.RemoveFromRecentFileList(static_cast<std::size_t>(it - files.begin()));
    }
}

void CMainAppCommands::OnCloseAll()
{
    CMainFrame* frame = m_app.GetMainFrame();
    while (frame) {
        // Each pass closes the active child and leaves it to the frame to activate the next. The
        // loop relies on the close having run when SendMessage returns; afterwards child is only
        // compared, never used, because the window may be gone.
        platform::MdiChildWnd* child = frame->MDIGetActive();
        if (!child)
            break;
        child->SendMessage(platform::WM_CLOSE);
        // A child that refuses to close (its document's save was cancelled) ends the loop.
        if (frame->MDIGetActive() == child)
            break;
    }
}

namespace {
// Runs a sheet of settings records; on OK every record saves, in order. False when a write failed.
bool RunOptionSheet(unsigned captionId, std::initializer_list<COptionPage*> records)
{
    // The records belong to the caller and must outlive the sheet, which is given their pages.
    platform::PropertySheet sheet(platform::ResourceQString(captionId), nullptr);
    for (COptionPage* record : records)
        sheet.AddPage(record->GetPage());
    // A cancel counts as success: nothing was written, so there is nothing to report.
    if (sheet.DoModal() != platform::IDOK)
        return true;
    bool stored = true;
    // Save stands left of the &&, so the remaining records are still saved after one has failed.
    for (COptionPage* record : records)
        stored = record->Save() && stored;
    return stored;
}
} // namespace

void CMainAppCommands::OnOptions()
{
    CLnPage ln(m_app);
    CViewPage view(m_app);
    CIsoPage iso(m_app);
    // The order in the list is both the order of the tabs and the order of saving. These settings
    // are reported as the user's own, those of the instruments as shared by the machine.
    if (!RunOptionSheet(684, {&ln, &view, &iso}))
        ReportSettingsNotStored(false);
}

void CMainAppCommands::OnInstrumentSetup()
{
    CCOM6104Page p6104(m_app);
    CCOM6105Page p6105(m_app);
    CCOM6117Page p6117(m_app);
    CCOM6193Page p6193(m_app);
    CCOM6118Page p6118(m_app);
    CCOM6119Page p6119(m_app);
    CCOM6150Page p6150(m_app);
    CCOM8310Page p8310(m_app);
    CCOM8322Page p8322(m_app);
    CCOM8323Page p8323(m_app);
    CModemPage modem(m_app);
    CSitePage sites(m_app);
    // However many of the twelve records fail to save, the user gets one message.
    if (!RunOptionSheet(701, {&p6104, &p6105, &p6117, &p6193, &p6118, &p6119, &p6150, &p8310, &p8322, &p8323,
                              &modem, &sites}))
        ReportSettingsNotStored(true);
}

void CMainAppCommands::OnTransferSetup(int model, bool dialUp, bool ost)
{
    // Stays true for a model without a page, so that case shows neither a sheet nor a message.
    bool stored = true;
    // For a dial-up the model and ost are not looked at.
    if (dialUp) {
        CModemPage modem(m_app);
        CSitePage sites(m_app);
        stored = RunOptionSheet(701, {&modem, &sites});
    } else {
        // The page classes differ, so the lambda is generic. The page is its parameter and
        // therefore lives until the sheet has closed and saved.
        auto run = [&](auto record) { stored = RunOptionSheet(701, {&record}); };
        switch (model) {
        case 6104: run(CCOM6104Page(m_app)); break;
        case 6105: run(CCOM6105Page(m_app)); break;
        case 6117: run(CCOM6117Page(m_app)); break;
        // One model number stands for two pages here; ost picks the 6193 page.
        case 6118:
            if (ost)
                run(CCOM6193Page(m_app));
            else
                run(CCOM6118Page(m_app));
            break;
        case 6119: run(CCOM6119Page(m_app)); break;
        case 6150: run(CCOM6150Page(m_app)); break;
        case 8310: run(CCOM8310Page(m_app)); break;
        case 8322: run(CCOM8322Page(m_app)); break;
        case 8323: run(CCOM8323Page(m_app)); break;
        default: break;
        }
    }
    if (!stored)
        ReportSettingsNotStored(true);
}

void CMainAppCommands::OnDefaultMarkerSetup()
{
    // A working copy of the stored defaults: on cancel it is dropped and the stored ones remain.
    // It is declared before the page, which keeps a pointer to it, so it is destroyed after it.
    CMarkerMap settings;
    settings.LoadDefaults();
    platform::PropertySheet sheet(platform::ResourceQString(183), nullptr);
    sheet.m_dwFlags |= platform::PSH_PROPTITLE | platform::PSH_USEHICON;
    QImage strip = platform::LoadBitmapResource(312);
    // The icon is the first 16 by 16 picture of the strip; if the bitmap cannot be loaded the
    // sheet goes without one.
    if (!strip.isNull())
        sheet.SetSheetIcon(QIcon(QPixmap::fromImage(strip.copy(0, 0, 16, 16))));
    CMarkerSetup page(&settings, 0, 3, 183, 1);
    sheet.AddPage(&page);
    if (sheet.DoModal() == platform::IDOK) {
        // Apply must come first, because SaveDefaults writes what is in settings, not what is on
        // the page.
        page.Apply();
        settings.SaveDefaults();
    }
}

void CMainAppCommands::OnBackup6150()
{
    CGet6150data wizard(nullptr, 0);
    // The same wizard class as for transfers; the mode has to be set before DoModal starts it.
    wizard.m_bBackupMode = 1;
    wizard.DoModal();
}

void CMainAppCommands::OnSoundRecorder()
{
    CSoundRecorder recorder(nullptr);
    recorder.DoModal();
}

void CMainAppCommands::OnDebugSwitch()
{
    // Flipped in memory first, so the switch works for this run even if storing it fails.
    m_app.m_bDebug = !m_app.m_bDebug;
    bool stored = m_app.WriteProfileInt("Debug", "SndRec", m_app.m_bDebug, true, false);
    // Both entries get the same value, and this one is written even if the first write failed. At
    // start-up m_bDebug is read back from "SndRec".
    stored = m_app.WriteProfileInt("Debug", "RS-232", m_app.m_bDebug, true, false) && stored;
    if (!stored)
        ReportSettingsNotStored(true);
    platform::AppMessageBox(m_app.m_bDebug ? "Debug info enabled, press CTRL+ALT+SHIFT+D to disable"
                                           : "Debug info disabled, press CTRL+ALT+SHIFT+D to enable",
                            platform::MB_OK);
}

// Shows the setup sheet and, only after its OK, the second wizard for the same model.
void CMainAppCommands::OnDoseMeterSetup(int model)
{
    QString caption = platform::ResourceQString(model == 0 ? 759 : 758);
    CDosimeterSetup sheet(caption, m_app.GetMainFrame());
    sheet.m_nModel = model;
    // Stored before the sheet opens, so the choice of instrument remains even when the sheet is
    // cancelled.
    if (!m_app.WriteProfileInt("Dosimeter Setup", "Instrument", model, true, false))
        ReportSettingsNotStored(true);
    if (sheet.DoModal() != platform::IDOK)
        return;
    CDosimeterSetupDlg wizard(platform::ResourceQString(763), m_app.GetMainFrame());
    wizard.m_nModel = model;
    wizard.DoModal();
}

// Lets the user edit the print margins, in the system's page setup dialog or, without a usable
// printer, in the program's own. Both ways end in the same 16 bytes: left, top, right and bottom
// as 32-bit numbers, lowest byte first.
void CMainAppCommands::OnPageSetup()
{
    // Stored print margins, thousandths of an inch: left, top, right, bottom.
    int margins[4] = {1000, 1000, 500, 500};
    std::unique_ptr<std::uint8_t[]> data;
    std::uint32_t bytes = 0;
    // A missing entry or one of another length leaves all four defaults in place; there is no
    // partial read.
    if (m_app.GetProfileBinary("Print Settings", "Margins", data, bytes, false, true) && bytes == 16)
        for (int i = 0; i < 4; ++i)
            margins[i] = std::clamp(Int32At(data.get() + 4 * i), 0, kMaxMargin);
    const bool metric = GetLocaleSettings().metric != 0;
    int units[4];
    for (int i = 0; i < 4; ++i)
        units[i] = MarginToDialogUnits(margins[i], metric);

    // The dialog starts from the application's printer settings.
    QPrinter printer;
    // The settings are copied to a printer of this method's own, so a cancelled dialog leaves the
    // application's printer as it was.
    const QPrinter& current = platform::ApplicationPrinter();
    // PDF output is known by its file, a real printer by its name.
    if (current.outputFormat() == QPrinter::PdfFormat)
        platform::SetPdfFile(printer, current.outputFileName());
    else
        printer.setPrinterName(current.printerName());
    printer.setPageSize(current.pageLayout().pageSize());
    printer.setPageOrientation(current.pageLayout().orientation());
    // Dialog units: hundredths of a millimetre (metric) or thousandths of an inch.
    const double toMm = metric ? 0.01 : 0.0254;
    // A stored 500 is 1270 metric units times 0.01, or 500 inch units times 0.0254: 12.7 mm either
    // way.
    printer.setPageMargins(QMarginsF(units[0] * toMm, units[1] * toMm, units[2] * toMm, units[3] * toMm),
                           QPageLayout::Millimeter);
    if (!printer.isValid()) {
        // No printer system to ask: the margins dialog of our own.
        CPageSetDlg own(m_app.GetMainFrame());
        own.m_bMetric = metric;
        // Same order as units and the stored bytes; the pointers serve both to fill the dialog and
        // to read it back.
        int* fields[4] = {&own.m_nLeft, &own.m_nTop, &own.m_nRight, &own.m_nBottom};
        for (int i = 0; i < 4; ++i)
            *fields[i] = units[i];
        if (own.DoModal() != platform::IDOK)
            return;
        std::uint8_t out[16];
        for (int i = 0; i < 4; ++i) {
            int stored = MarginFromDialogUnits(*fields[i], metric);
            // Lowest byte first, as Int32At expects: 1000 is stored as E8 03 00 00.
            for (int b = 0; b < 4; ++b)
                out[4 * i + b] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(stored) >> (8 * b));
        }
        if (!m_app.WriteProfileBinary("Print Settings", "Margins", out, 16, false, true))
            ReportSettingsNotStored(false);
        return;
    }
    CCustomPageSetupDlg dialog(&printer, m_app.GetMainFrame());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The printer chosen becomes the application's printer.
    platform::SetApplicationPrinter(printer);
    // Asked for in millimetres explicitly, whatever unit the dialog left in the page layout.
    QMarginsF chosen = printer.pageLayout().margins(QPageLayout::Millimeter);
    const double values[4] = {chosen.left(), chosen.top(), chosen.right(), chosen.bottom()};
    std::uint8_t out[16];
    for (int i = 0; i < 4; ++i) {
        // lround keeps a quotient just below a whole number from losing a unit. 12.7 mm gives 1270
        // metric units or 500 inch units, and both are stored as 500.
        int stored = MarginFromDialogUnits(static_cast<int>(std::lround(values[i] / toMm)), metric);
        for (int b = 0; b < 4; ++b)
            out[4 * i + b] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(stored) >> (8 * b));
    }
    if (!m_app.WriteProfileBinary("Print Settings", "Margins", out, 16, false, true))
        ReportSettingsNotStored(false);
}

void CMainAppCommands::ReportSettingsNotStored(bool machineWide)
{
    // Must match the scope of the failed write, because the message names that scope's folder.
    auto scope = machineWide ? platform::SettingsScope::Machine : platform::SettingsScope::User;
    platform::AppMessageBox("The settings could not be saved in \"" +
                                platform::SettingsStore::ScopeFolder(scope).string() +
                                "\". The change holds only until the program ends.",
                            platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

void CMainAppCommands::OnAppAbout()
{
    CAboutDlg about(m_app.GetMainFrame());
    std::string description, version;
    // Fills both strings, but the box uses only the version.
    ReadVersionResource({}, description, version);
    about.m_strText = AboutText(version);
    about.DoModal();
}
