/*
 * Prints and previews the report held by a CWordPadDoc, and lets that document save it as rich
 * text. BuildReport refills the report from the document's items before each of these. For a print
 * job, OnBeginPrinting fixes the geometry, layout, logo and page list, which OnPrepareDC and
 * OnPrint then step through, so it has to run before them. OnEndPrinting releases the logo, and
 * the end of a preview closes the document.
 */
#include "app/ui/word_pad_view.h"

#include <QGuiApplication>
#include <QPrinter>
#include <cstring>
#include <filesystem>

#include "app/main_app.h"
#include "app/print_logo.h"
#include "app/print_settings.h"
#include "app/ui/print_pipeline.h"
#include "app/ui/report_print.h"
#include "app/version_info.h"
#include "app/word_pad_doc.h"
#include "platform/encoding.h"
#include "platform/prompts.h"
#include "platform/qt/app_printer.h"
#include "platform/messages.h"
#include "platform/qt/print_loop.h"
#include "platform/qt/qt_prompts.h"

std::function<void()> CWordPadView::s_onPreviewPrint;

CWordPadView::CWordPadView(QWidget* parent) : platform::View(parent)
{
    HandleCommand(platform::ID_FILE_PRINT, [this] { platform::RunPrintCommand(*this, window(), false); });
    HandleCommand(platform::ID_FILE_PRINT_PREVIEW,
                  [this] { platform::RunPrintCommand(*this, window(), true); });
}

CWordPadView::~CWordPadView() = default;

CWordPadDoc* CWordPadView::GetReportDocument() const
{
    return dynamic_cast<CWordPadDoc*>(GetDocument());
}

void CWordPadView::OnInitialUpdate()
{
    SetPaperFromPrinter();
}

void CWordPadView::SetPaperFromPrinter()
{
    const PrintMargins margins = GetPrintMargins(GetMainApp(), 6);
    m_geometry = GeometryForPrinter(platform::ApplicationPrinter(), margins);
}

void CWordPadView::BuildReport(bool asText)
{
    CWordPadDoc* doc = GetReportDocument();
    if (!doc)
        return;
    // The wait cursor while the items are added.
    struct Waiting {
        Waiting() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
        // Runs on every way out of the function, an exception included, so the wait cursor cannot
        // stay behind.
        ~Waiting() { QGuiApplication::restoreOverrideCursor(); }
    } waiting;
    ReportDocument& report = doc->GetReport();
    // The document keeps one report for all builds; without clearing, a second print would append
    // the items again.
    report.Clear();
    report.title = doc->GetTitle();
    // The leading :: picks the free function; without it the name would find this member.
    if (doc->GetItems())
        ::BuildReport(*doc->GetItems(), report, asText);
}

bool CWordPadView::PrintReport()
{
    BuildReport(false);
    return platform::RunPrintLoop(*this, window());
}

void CWordPadView::PrintPreviewReport()
{
    BuildReport(false);
    // Sends the command whose handler the constructor installed; the report has to be built by
    // then.
    OnCmdMsg(platform::ID_FILE_PRINT_PREVIEW, 0, nullptr);
}

bool CWordPadView::OnPreparePrinting(platform::PrintInfo& info)
{
    info.direct = true;
    // A print to a new PDF file is named after the report (the project).
    if (platform::Document* doc = GetDocument())
        platform::ApplicationPrinter().setDocName(QString::fromStdString(doc->GetTitle()));
    return DoPreparePrinting(info);
}

void CWordPadView::OnBeginPrinting(platform::DrawingContext& dc, platform::PrintInfo& info)
{
    // Read again for each job, as the printer or the margins may have changed since the view was
    // set up, and the pagination below depends on both.
    SetPaperFromPrinter();
    m_layout = ReadPageLayout(GetMainApp());
    // The logo is read once for the job; a missing or bad one is not drawn. One that is there but
    // could not be opened is said once for the print (not for each picture of a preview).
    const std::string exe = ProgramFilePath();
    const std::string logoFile = LogoFileToDraw(
        m_layout, exe.empty() ? std::string() : std::filesystem::path(exe).parent_path().string());
    m_logo = std::make_unique<CLogoMetafile>(logoFile);
    // At most one of the two messages appears. The second is for a logo that is wanted but has no
    // file name stored, so that it can only be looked for through the program's folder. Neither
    // stops the print.
    if (const std::string why = m_logo->OpenFailure(); !why.empty() && !info.preview)
        platform::AppMessageBox("The logo \"" + platform::ShownInMessage(logoFile) +
                                    "\" could not be read: " + why + ". The pages are printed without it.",
                                platform::MB_OK | platform::MB_ICONEXCLAMATION);
    else if (exe.empty() && m_layout.useLogo != 0 && m_layout.logoFile.empty() && !info.preview)
        platform::AppMessageBox("The logo could not be found: the program's folder cannot be told. The pages "
                                "are printed without it.",
                                platform::MB_OK | platform::MB_ICONEXCLAMATION);
    CWordPadDoc* doc = GetReportDocument();
    m_pages = doc ? PaginateReport(dc, doc->GetReport(), m_geometry) : std::vector<ReportPage>{};
    // An empty page list, which a view without a document gets too, sets this flag and a maxPage
    // of 0.
    m_bNoRoom = m_pages.empty();
    info.maxPage = static_cast<int>(m_pages.size());
}

void CWordPadView::OnPrepareDC(platform::DrawingContext&, platform::PrintInfo* info)
{
    // Ends the job after the last page: with three pages, page 3 still continues and page 4 does
    // not.
    if (info)
        info->continuePrinting = info->currentPage <= static_cast<int>(m_pages.size());
}

void CWordPadView::OnPrint(platform::DrawingContext& dc, platform::PrintInfo& info)
{
    // Pages count from 1. A page number of 0 becomes the largest size_t and is turned away by the
    // same test as a page past the end.
    const std::size_t n = static_cast<std::size_t>(info.currentPage - 1);
    if (n >= m_pages.size())
        return;
    DrawReportPage(dc, m_pages[n], m_geometry);
    CWordPadDoc* doc = GetReportDocument();
    DrawHeaderFooter(dc, m_geometry, m_layout, doc ? doc->GetTitle() : std::string(), info.currentPage,
                     info.preview, m_logo.get());
}

void CWordPadView::OnEndPrinting(platform::DrawingContext&, platform::PrintInfo&)
{
    // The page list stays until the next OnBeginPrinting replaces it.
    m_logo.reset();
}

void CWordPadView::OnEndPrintPreview(platform::PrintInfo&)
{
    // Closing the document can destroy this view as well, so nothing after this call may use its
    // members.
    if (platform::Document* doc = GetDocument())
        doc->OnCloseDocument();
}

bool CWordPadView::OnPreviewPrint()
{
    // False tells the caller that no handler is set and nothing was done.
    if (!s_onPreviewPrint)
        return false;
    s_onPreviewPrint();
    return true;
}

// Goes through the view because its BuildReport fills the report, here in text form. False can
// also mean that there is no view or that the user chose no file; only a failed write shows a
// message.
bool CWordPadDoc::SaveAsRTF()
{
    CWordPadView* view = nullptr;
    // The cast resets view to null for each view of another kind, so after the loop it is the
    // first match or null.
    for (platform::DocumentView* v : GetViews())
        if ((view = dynamic_cast<CWordPadView*>(v)))
            break;
    if (!view)
        return false;
    view->BuildReport(true);
    platform::FileRequest request;
    request.open = false;
    request.filter = "Report Files (*.rtf)|*.rtf||";
    request.defaultExtension = "rtf";
    request.initialPath = "Report.rtf";
    std::optional<platform::SaveChoice> choice = platform::CurrentPrompts().ChooseSaveFile(request);
    if (!choice || choice->path.empty())
        return false;
    std::string error;
    if (!SaveReportAsRtf(m_report, choice->path, &error)) {
        platform::CurrentPrompts().MessageBox(error, "", platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}
