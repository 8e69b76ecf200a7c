#include "app/ui/print_pipeline.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPrinter>
#include <QPrinterInfo>
#include <cstdio>
#include <memory>
#include <functional>

#include "app/main_app.h"
#include "project/print_items.h"
#include "app/print_settings.h"
#include "views/ui/print_devices.h"
#include "app/ui/main_frame.h"
#include "app/ui/print_selection.h"
#include "app/ui/report_print.h"
#include "app/ui/word_pad_view.h"
#include "app/utilities.h"
#include "app/word_pad_doc.h"
#include "graph/display_doc.h"
#include "platform/muldiv.h"
#include "platform/prompts.h"
#include "platform/qt/app_printer.h"
#include "platform/qt/doc_template.h"
#include "platform/qt/mdi_child_wnd.h"
#include "platform/qt/mdi_frame_wnd.h"
#include "platform/qt/painter_context.h"
#include "platform/qt/picture.h"
#include "platform/replace_file.h"
#include "project/collection_export.h"
#include "project/marker_list.h"
#include "project/measurement_info.h"
#include "project/print_measurement_info_item.h"
#include "project/print_summary_info_item.h"
#include "project/summary_info.h"
#include "project/tree_item.h"
#include "project/tree_manager.h"
#include "surface/surface_doc.h"
#include "surface/ui/surface_frame.h"
#include "views/ui/history_view.h"
#include "views/ui/spectrum_view.h"
#include "views/ui/zr_grid_base_view.h"

namespace {

constexpr unsigned kToneTextCaption = 3078; // "Tone Text"

// A picture pasted at its recorded size; false for an empty one.
bool PastePicture(ReportDocument& report, const platform::Picture& page)
{
    if (page.IsEmpty())
        return false;
    const platform::Size frame = page.GetFrameSize();
    report.AppendPicture(page, MulDiv(frame.cx, 1440, page.GetResolutionX()),
                         MulDiv(frame.cy, 1440, page.GetResolutionY()));
    return true;
}

// Each picture pasted, followed by an empty paragraph.
void AppendPages(ReportDocument& report, const std::vector<platform::Picture>& pages)
{
    for (const platform::Picture& page : pages)
        if (PastePicture(report, page))
            report.AppendText("\r\n\r\n");
}

// A document without views gets a frame of its template that stays hidden; the item destroys it when it
// goes, and the windows behind are repainted at once. The frame is destroyed, not closed: a frame that
// was never shown has no placement or pane layout that the measurement should remember.
std::function<void()> OpenHiddenFrame(platform::Document& document)
{
    auto* node = dynamic_cast<CTreeItem*>(&document);
    platform::MultiDocTemplate* tmpl = node ? platform::MultiDocTemplate::ForObject(*node) : nullptr;
    platform::MdiChildWnd* frame = tmpl ? tmpl->CreateNewFrame(node) : nullptr;
    if (!frame)
        return nullptr;
    tmpl->InitialUpdateFrame(frame, node, false);
    return [guard = QPointer<platform::MdiChildWnd>(frame)] {
        delete guard.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    };
}

// A text item's table from its document's tabular view with the item's id.
void RenderTable(CPrintTextItem& item, std::vector<platform::Picture>& pictures, std::string& text,
                 bool asText)
{
    CZRGridBaseView* view = FindGridReportView(item.GetDocument(), item.GetViewId());
    if (!view)
        return;
    if (asText)
        view->GetTableText(text);
    else
        view->RenderTableMetafile(pictures);
}

// A text item's table: pictures pasted one after another, else the table as text under the caption.
void AppendTable(ReportDocument& report, CPrintTextItem& item, bool asText)
{
    const std::string& caption = item.GetCaption();
    std::vector<platform::Picture> pages;
    std::string text;
    item.Render(pages, text, asText);
    bool pasted = false;
    for (const platform::Picture& page : pages)
        pasted = PastePicture(report, page) || pasted;
    if (pasted)
        report.AppendText("\r\n\r\n");
    else if (!text.empty())
        report.AppendText((caption.empty() ? std::string() : caption + " ") + "\r\n" + text + "\r\n\r\n");
}

// The graph of the document's history view with the id as a picture of the page's width, in colour or
// black and grey as "General"/"Print in colors" says; a surface item's map or spectrum from the surface
// views, told to rebuild on the item's surface first. The refresh hint carries the view it is sent to. Null
// when the document has no such view or it drew nothing.
std::unique_ptr<platform::Picture> RenderGraph(CPrintHistoryItem& item, const std::string& id)
{
    platform::Document* doc = item.GetDocument();
    if (!doc)
        return nullptr;
    const bool colors = GetMainApp().GetProfileInt("General", "Print in colors", 0, false, true) != 0;
    auto picture = std::make_unique<platform::Picture>();
    if (dynamic_cast<CPrintSurfaceItem*>(&item)) {
        for (platform::DocumentView* v : doc->GetViews()) {
            auto* map = dynamic_cast<CSurfaceView*>(v);
            auto* spectrum = dynamic_cast<CSurfaceSpectrumView*>(v);
            if (map && map->GetViewId() == id) {
                map->OnUpdate(nullptr, CSurfaceView::kHintPrintRefresh, map);
                return map->RenderPicture(*picture, colors) ? std::move(picture) : nullptr;
            }
            if (spectrum && spectrum->GetViewId() == id) {
                spectrum->OnUpdate(nullptr, CSurfaceView::kHintPrintRefresh, spectrum);
                return spectrum->RenderPicture(*picture, colors) ? std::move(picture) : nullptr;
            }
        }
        return nullptr;
    }
    CHistoryView* view = nullptr;
    for (platform::DocumentView* v : doc->GetViews())
        if (auto* history = dynamic_cast<CHistoryView*>(v); history && history->GetViewId() == id) {
            view = history;
            break;
        }
    if (!view)
        return nullptr;
    if (!view->isVisible())
        view->OnInitialUpdate();
    else if (item.m_bRefresh)
        view->OnUpdate(nullptr, CHistoryView::kHintPrintRefresh, view);
    view->GetDisplayDoc().SetColorOutput(colors ? 1 : 0);
    if (!view->RenderMetafile(*picture, {0, 0}))
        return nullptr;
    return picture;
}

// A graph pasted at its size, followed by an empty paragraph; in a rich-text report it goes as PNG.
void AppendGraph(ReportDocument& report, const platform::Picture& picture, bool asText)
{
    if (picture.IsEmpty())
        return;
    const platform::Size frame = picture.GetFrameSize();
    std::vector<std::uint8_t> png;
    if (asText) {
        QImage image(frame.cx, frame.cy, QImage::Format_RGB32);
        const platform::Rect whole{0, 0, frame.cx, frame.cy};
        {
            platform::PainterContext dc(image);
            dc.FillRect(whole, platform::Brush::Solid(platform::RGB(255, 255, 255)));
            dc.PlayPicture(picture, whole);
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            return;
        png.assign(bytes.begin(), bytes.end());
    }
    report.AppendPicture(picture, MulDiv(frame.cx, 1440, picture.GetResolutionX()),
                         MulDiv(frame.cy, 1440, picture.GetResolutionY()), std::move(png), frame.cx,
                         frame.cy);
    report.AppendText("\r\n\r\n");
}

// The marker's views: the document's views are restricted to the item's markers (hint 1024), then the
// profile, spectrum and statistics graphs and the tone text follow, each when its flag is set.
void AppendMarkerViews(ReportDocument& report, CPrintSingleMarkerItem& item, bool asText)
{
    std::vector<std::string> ids;
    if (item.m_bHistory)
        ids.emplace_back("100");
    if (item.m_bSpectrum)
        ids.emplace_back("101");
    if (item.m_bStatistics)
        ids.emplace_back("102");
    // The views exist before they are told, so that a closed document's graphs are restricted too.
    item.EnsureView();
    // The tone text only where a pane has its table.
    if (item.m_bToneText && HasToneTextReportView(item.GetDocument()))
        ids.emplace_back("106");
    if (platform::Document* doc = item.GetDocument())
        doc->UpdateAllViews(nullptr, CSpectrumView::kHintRestriction, &item.GetMarkers());
    for (const std::string& id : ids) {
        if (id == "106") {
            CPrintTextItem tone(LoadResourceString(kToneTextCaption), item.GetDocument());
            AppendTable(report, tone, asText);
        } else if (std::unique_ptr<platform::Picture> picture = item.Render(id)) {
            AppendGraph(report, *picture, asText);
        }
    }
}

// A surface item's graph: the map ("105") or the spectrum ("101") of its document, drawn with the
// item's surface current. An item whose view cannot draw it is said in the report.
void AppendSurfaceGraph(ReportDocument& report, CPrintSurfaceItem& item, bool asText)
{
    if (std::unique_ptr<platform::Picture> picture = item.Render(std::string()))
        AppendGraph(report, *picture, asText);
    else
        report.AppendText(item.GetCaption() + ": the surface could not be drawn for the report.\r\n\r\n");
}

void AppendInformation(ReportDocument& report, const std::string& caption, const std::string& text)
{
    if (text.empty())
        return;
    if (!caption.empty())
        report.AppendText(caption + "\r\n\r\n");
    report.AppendText(text + "\r\n\r\n");
}

} // namespace

bool HasToneTextReportView(platform::Document* document)
{
    if (document)
        for (platform::DocumentView* v : document->GetViews())
            if (auto* view = dynamic_cast<CZRGridBaseView*>(v); view && view->GetReportTag() == "106")
                return true;
    return false;
}

namespace {

// Each kind of item in its own form.
void AddItemToReport(CPrintItem& added, ReportDocument& report, bool asText)
{
    CPrintItem* item = &added;
    struct Printing {
        CPrintItem* item;
        explicit Printing(CPrintItem* i) : item(i) { item->BeginPrinting(); }
        ~Printing() { item->EndPrinting(); }
    } printing(item);
    std::vector<platform::Picture> pages;
    if (auto* info = dynamic_cast<CPrintMeasurementInfoItem*>(item)) {
        if (asText)
            AppendInformation(report, info->GetCaption(), info->GetMeasurementInfo()->GetAllText());
        else if (info->GetMeasurementInfo()->PrintAsGrid(pages, info->GetCaption()))
            AppendPages(report, pages);
    } else if (auto* surface = dynamic_cast<CPrintSurfaceItem*>(item)) {
        AppendSurfaceGraph(report, *surface, asText);
    } else if (auto* marker = dynamic_cast<CPrintSingleMarkerItem*>(item)) {
        AppendMarkerViews(report, *marker, asText);
    } else if (auto* graph = dynamic_cast<CPrintHistoryItem*>(item)) {
        if (std::unique_ptr<platform::Picture> picture = graph->Render(std::string()))
            AppendGraph(report, *picture, asText);
    } else if (auto* table = dynamic_cast<CPrintTextItem*>(item)) {
        AppendTable(report, *table, asText);
    } else if (auto* summary = dynamic_cast<CPrintSummaryInfoItem*>(item)) {
        if (asText)
            AppendInformation(report, summary->GetCaption(), summary->GetSummaryInfo()->FormatText());
        else if (summary->GetSummaryInfo()->PrintAsGrid(pages, summary->GetCaption()))
            AppendPages(report, pages);
    }
}

} // namespace

void BuildReport(const std::vector<CPrintItem*>& items, ReportDocument& report, bool asText)
{
    InstallPrintDevices();
    CPrintItem::s_addToReport = AddItemToReport;
    CPrintItem::s_openHiddenFrame = OpenHiddenFrame;
    CPrintHistoryItem::s_renderGraph = RenderGraph;
    CPrintTextItem::s_renderTable = RenderTable;
    for (CPrintItem* item : items)
        item->AddToReport(report, asText);
    for (CPrintItem* item : items)
        item->EndReport();
}

bool SaveReportAsRtf(const ReportDocument& report, const std::string& path, std::string* error)
{
    try {
        platform::ReplaceFileContent(path, WriteRtf(report));
        return true;
    } catch (const platform::FileException& failure) {
        if (error)
            *error = ExportFileErrorMessage(failure);
        return false;
    }
}

namespace {

struct ItemList {
    std::vector<CPrintItem*> items;
    ~ItemList()
    {
        for (CPrintItem* item : items)
            delete item;
    }
};

} // namespace

namespace {

// The report document of a list of items in a frame and view that stay hidden (a view of its own
// without a main window), titled with the project's name.
class ReportWindow {
public:
    ReportWindow(CMainApp& app, std::vector<CPrintItem*>& items)
    {
        m_doc = new CWordPadDoc(&items);
        platform::MultiDocTemplate* tmpl = app.GetReportTemplate();
        if (tmpl)
            tmpl->AddDocument(m_doc);
        CTreeManager* tree = app.GetTreeManager();
        if (CTreeItem* root = tree ? tree->GetRootNode() : nullptr)
            m_doc->SetTitle(root->GetName());
        if (platform::MdiChildWnd* frame = tmpl ? tmpl->CreateNewFrame(m_doc) : nullptr) {
            tmpl->InitialUpdateFrame(frame, m_doc, false);
        } else {
            m_lone = std::make_unique<CWordPadView>();
            m_lone->AttachDocument(m_doc);
            m_lone->OnInitialUpdate();
        }
        for (platform::DocumentView* v : m_doc->GetViews())
            if ((m_view = dynamic_cast<CWordPadView*>(v)))
                break;
    }
    ~ReportWindow()
    {
        if (m_doc)
            m_doc->OnCloseDocument();
    }
    ReportWindow(const ReportWindow&) = delete;
    ReportWindow& operator=(const ReportWindow&) = delete;

    CWordPadDoc* Document() const { return m_doc; }
    CWordPadView* View() const { return m_view; }
    // The document closes itself (the preview closes it when it ends).
    void LetGo() { m_doc = nullptr; }

    // The report printed as the print command prints it; the margins that leave no room said. True
    // when every page reached the printer.
    bool Print()
    {
        const bool printed = m_view->PrintReport();
        if (m_view->NoRoomToPrint()) {
            platform::CurrentPrompts().MessageBox("The margins leave no room to print on this paper.", "",
                                                  platform::MB_OK | platform::MB_ICONEXCLAMATION);
            return false;
        }
        return printed;
    }

private:
    CWordPadDoc* m_doc = nullptr;
    CWordPadView* m_view = nullptr;
    std::unique_ptr<CWordPadView> m_lone;
};

} // namespace

void RunPrintFlow(CMainApp& app, std::vector<CPrintItem*>& items, bool preview, QWidget* parent)
{
    if (items.empty())
        return;
    CPrintSelection dlg(parent);
    dlg.m_pItems = &items;
    dlg.m_bPreview = preview;
    dlg.m_nOutput = 0;
    dlg.m_bUseColors = app.GetProfileInt("General", "Print in colors", 0, false, true) != 0;
    if (dlg.DoModal() != platform::IDOK)
        return;
    app.WriteProfileInt("General", "Print in colors", dlg.m_bUseColors, false, true);

    // The report's frame, kept out of sight, comes and goes without moving the user's windows.
    platform::KeptWorkspace keep;
    ReportWindow report(app, items);
    if (!report.View())
        return;
    if (preview) {
        report.LetGo();
        report.View()->PrintPreviewReport(); // the preview closes the report when it ends
        return;
    }
    if (dlg.m_nOutput == 1)
        report.Document()->SaveAsRTF();
    else
        report.Print();
}

bool PrintProjectTo(CMainApp& app, const std::string& printerName)
{
    CTreeManager* tree = app.GetTreeManager();
    CTreeItem* root = tree ? tree->GetRootNode() : nullptr;
    if (!root) {
        platform::CurrentPrompts().MessageBox("There is no project to print.", "",
                                              platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return false;
    }
    // The named printer, or the PDF file printer (a new file for this print).
    QPrinter& printer = platform::ApplicationPrinter();
    if (printerName == platform::kPdfPrinterName) {
        platform::SetPdfFile(printer, QString());
    } else if (QPrinterInfo::availablePrinterNames().contains(QString::fromStdString(printerName))) {
        printer.setOutputFormat(QPrinter::NativeFormat);
        printer.setPrinterName(QString::fromStdString(printerName));
    } else {
        platform::CurrentPrompts().MessageBox(
            (printerName.empty() ? std::string("No printer was named to print to.")
                                 : "There is no printer \"" + printerName + "\" to print to.") +
                " Name one of the system's printers, or \"" + platform::kPdfPrinterName +
                "\" for a new PDF file in the documents folder.",
            "", platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return false;
    }
    // Every item of the project, from its root down, as the print command collects them from a node.
    ItemList list;
    CTreeItem::Visit(
        root,
        [&](CTreeItem* node) {
            node->AddPrintItems(list.items);
            return 0;
        },
        1 | CTreeItem::kVisitStartFirst);
    if (list.items.empty()) {
        platform::CurrentPrompts().MessageBox("The project has nothing to print.", "",
                                              platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return false;
    }
    ReportWindow report(app, list.items);
    return report.View() && report.Print();
}

void RunPrintCommand(CMainApp& app, bool preview, QWidget* parent)
{
    CTreeManager* tree = app.GetTreeManager();
    if (!tree)
        return;
    QPointer<QWidget> focus = QApplication::focusWidget();
    // The window printed from stays the active one: the report's own hidden frame, coming and going
    // in the workspace, would leave another window active.
    CMainFrame* main = app.GetMainFrame();
    QPointer<QMdiSubWindow> active = main ? main->MDIGetActive() : nullptr;
    struct RestoreActive {
        CMainFrame* main;
        QPointer<QMdiSubWindow>& active;
        QPointer<QWidget>& focus;
        ~RestoreActive()
        {
            if (!main || !active || !active->isVisible() || !main->MdiArea())
                return;
            if (main->MdiArea()->activeSubWindow() != active)
                main->MdiArea()->setActiveSubWindow(active);
            if (focus && focus->isVisible() && active->isAncestorOf(focus))
                focus->setFocus();
        }
    } restoreActive{main, active, focus};
    std::vector<bool> selection;
    bool printAfterPreview = false;
    {
        ItemList list;
        tree->CollectPrintItems(list.items, false);
        if (list.items.empty())
            return;
        if (preview)
            CWordPadView::s_onPreviewPrint = [&] { printAfterPreview = true; };
        RunPrintFlow(app, list.items, preview, parent);
        CWordPadView::s_onPreviewPrint = nullptr;
        for (CPrintItem* item : list.items)
            selection.push_back(item->IsSelected());
    }
    if (!printAfterPreview)
        return;
    // The preview's Print button: the same items again, chosen as they were, printed. The focus goes
    // back at once (its window is made active again), so the same window's items are collected.
    if (focus) {
        if (QWidget* window = focus->window(); window && !window->isActiveWindow()) {
            window->activateWindow();
            QApplication::setActiveWindow(window);
        }
        focus->setFocus();
    }
    ItemList list;
    tree->CollectPrintItems(list.items, false);
    for (std::size_t i = 0; i < list.items.size() && i < selection.size(); ++i)
        list.items[i]->SetSelected(selection[i]);
    RunPrintFlow(app, list.items, false, parent);
}
