/*
 * Runs the surface window: map, text and spectrum panes in two nested splitters, the map's axis
 * page and the link to an outside mapping program. Each graphic view keeps its own state, m_map or
 * m_data with the spectrum model, and copies it to its graph with SyncGraph before drawing or
 * asking the graph anything; a window changed by the graph is then read back. A selection in the
 * map reaches the other views as a cursor hint and the spectrum is rebuilt at its next paint,
 * while a bar selected there returns as the map's band choice. The frame keeps pane sizes as
 * shares of its area and stores them with the document.
 */
#include "surface/ui/surface_frame.h"
#include "surface/ui/view_band.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QAbstractButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <cmath>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/version_info.h"
#include "graph/data_set.h"
#include "graph/display_doc.h"
#include "graph/graph_history.h"
#include "values/axis.h"
#include "values/zr_data_vector.h"
#include "app/excel.h"
#include "app/export_to.h"
#include "app/tab_file.h"
#include "app/grid_printout.h"
#include "app/main_app.h"
#include "app/uff_file.h"
#include "app/utilities.h"
#include "platform/command_edge.h"
#include "platform/messages.h"
#include "platform/muldiv.h"
#include "platform/scroll_bar.h"
#include "platform/qt/picture.h"
#include "platform/prompts.h"
#include "platform/qt/mdi_frame_wnd.h"
#include "platform/qt/painter_context.h"
#include "platform/qt/splitter_wnd.h"
#include "project/instrument_data.h"
#include "project/measurement_info.h"
#include "project/instrument_doc.h"
#include "project/collection_export.h"
#include "project/param_desc.h"
#include "project/split_position.h"
#include "project/view_settings.h"
#include "surface/surface.h"
#include "surface/surface_doc.h"
#include "views/profile_commands.h"
#include "views/profile_model.h"
#include "views/param_select_groups.h"
#include "views/ui/history_sheet.h"
#include "views/ui/param_select.h"
#include "views/ui/print_devices.h"
#include "views/ui/zr_grid_base_view.h"
#include "views/ui/spec_properties.h"
#include "views/ui/view_ui_helpers.h"

namespace {

// The hints of UpdateAllViews on which both views' OnUpdate branch. A cursor hint may carry a
// range whose first index is a cell when the map sends it but a band choice when the spectrum
// does, so the map looks at the sender's type before using it.
constexpr std::intptr_t kHintShifted = 2;
constexpr std::intptr_t kHintRedraw = 4;
constexpr std::intptr_t kHintCursor = 32;
constexpr std::intptr_t kHintRebuild = 128;
constexpr std::intptr_t kHintCurrentSurface = 512;

// The fallback keeps a message or title readable when the resource has no text.
std::string Str(unsigned id, const char* fallback)
{
    std::string text = LoadResourceString(id);
    return text.empty() ? fallback : text;
}

// The mapping messages: a plain box with OK.
void Message(unsigned id, const char* fallback)
{
    platform::CurrentPrompts().MessageBox(Str(id, fallback), "Phonara", platform::MB_OK);
}

// Null when the view stands in another kind of frame; callers have to check.
CSurfaceSplitFrame* FrameOf(const platform::View* view)
{
    return dynamic_cast<CSurfaceSplitFrame*>(view->GetParentFrame());
}

// A null function means that every quantity is held, which is also the answer without a document
// or data. A measurement that lists neither 47 nor 48 counts as listing none.
std::function<bool(std::int32_t)> HoldsOf(CSurfaceDoc* doc)
{
    CInstrumentData* data = doc ? doc->GetInstrumentData() : nullptr;
    if (!data)
        return nullptr;
    // A measurement that lists no surface quantities holds every one the surface gives.
    const bool lists =
        data->FindParam(CParamDef(47, 0, 0, 0, 1327, -327.0, -327.0), CParamDesc::pkTotal, 0) ||
        data->FindParam(CParamDef(48, 0, 0, 0, 1327, -327.0, -327.0), CParamDesc::pkTotal, 0);
    if (!lists)
        return nullptr;
    // Captures the raw data pointer, so the function must not outlive the document's measurement
    // data.
    return [data](std::int32_t id) {
        return data->FindParam(CParamDef(id, 0, 0, 0, 1327, -327.0, -327.0), CParamDesc::pkTotal, 0) !=
               nullptr;
    };
}

std::string ProfileSection(CSurfaceDoc* doc)
{
    return DocSection(doc ? doc->GetDocKind() : CSurfaceDoc::kDocKind);
}

// Gives the measurement's text line by line, or nothing without a measurement. The loop relies on
// SplitAtFirstOf taking the returned piece off the front of all.
std::vector<std::string> HeaderLines(CSurfaceDoc* doc)
{
    std::vector<std::string> lines;
    CMeasurementInfo* info =
        doc && doc->GetInstrumentData() ? doc->GetInstrumentData()->GetMeasurementInfo() : nullptr;
    if (!info)
        return lines;
    std::string all = info->GetAllText();
    while (!all.empty())
        lines.push_back(SplitAtFirstOf(all, "\r\n"));
    return lines;
}

// The name under which the cursor record is both searched and created; it is apart from the base
// spectrum view's own record.
constexpr const char* kSpectrumRecord = "CSurfaceSpectrumView";

bool SaveCursorSettings()
{
    return GetMainApp().GetProfileInt("General", "SaveCursorSettings", 1, false, true) != 0;
}

// The spectrum pane's saved cursor bar, -2 when none is saved (or cursors are not kept).
std::int32_t SavedSpectrumCursor(CSurfaceDoc* doc)
{
    if (!doc || !SaveCursorSettings())
        return -2;
    for (const auto& record : doc->GetViewSettings())
        if (record && record->m_strName == kSpectrumRecord)
            return record->m_values[1];
    return -2;
}

// Updates the existing record or adds one. The document is marked modified only when the bar
// differs, so selecting the same bar again does not ask for a save.
void SaveSpectrumCursor(CSurfaceDoc* doc, std::int32_t bar)
{
    if (!doc || !SaveCursorSettings())
        return;
    for (const auto& record : doc->GetViewSettings())
        if (record && record->m_strName == kSpectrumRecord) {
            if (record->m_values[1] != bar) {
                record->m_values[1] = bar;
                doc->SetModifiedFlag(true);
            }
            return;
        }
    auto record = std::make_unique<CViewSettings>(kSpectrumRecord);
    record->m_values = {0, bar, 0, -1, -1};
    doc->GetViewSettings().push_back(std::move(record));
    doc->SetModifiedFlag(true);
}

// The program's description and version for the records' second ID line.
void ProgramVersion(std::string& description, std::string& version)
{
    description = "Phonara";
    ReadVersionResource({}, description, version);
}

// The main window's status bar back on its idle prompt.
void ShowIdlePrompt()
{
    if (platform::MdiFrameWnd* main = platform::MdiFrameWnd::Main())
        main->SetMessageText(platform::ResourceQString(platform::AFX_IDS_IDLEMESSAGE));
}

// Writes an opened export under the wait cursor and puts its file in place. A write that fails (a
// full disk, a file system gone) gives the new file up, so the old file stays and no temporary is
// left, and is said; the cursor comes back either way. True when the file is in place.
bool WriteExportFile(CExportTo& writer, const std::function<void()>& write)
{
    // The override cursor is a stack in Qt: this push needs exactly one restore on each way out.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        write();
        // Close stands inside the try so that a failure while the file is being finished is
        // handled like one while writing.
        writer.Close();
    } catch (const platform::FileException& failure) {
        writer.Discard();
        // Restored before the message, or the box would appear under the wait cursor.
        QApplication::restoreOverrideCursor();
        platform::CurrentPrompts().MessageBox(ExportFileErrorMessage(failure), std::string(),
                                              platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return false;
    }
    QApplication::restoreOverrideCursor();
    return true;
}

// The main window's status bar while UFF records are written: "Printing Surface: " and the record's path.
void ShowRecordPath(const std::string& path)
{
    if (platform::MdiFrameWnd* main = platform::MdiFrameWnd::Main())
        main->SetMessageText(QString::fromStdString(Str(1703, "Printing Surface: ") + path));
}

// Returns the index of the chosen item, or -1 when nothing usable was chosen. A runner set in
// s_runMenu takes the place of the popup; its answer is held to the same rules, so an index out of
// range, a disabled item or a separator gives -1.
int RunMenu(const std::vector<SurfaceMenuItem>& items, QPoint global, QWidget* owner)
{
    if (CSurfaceView::s_runMenu) {
        const int chosen = CSurfaceView::s_runMenu(items, global);
        return chosen >= 0 && static_cast<std::size_t>(chosen) < items.size() &&
                       items[static_cast<std::size_t>(chosen)].enabled &&
                       !items[static_cast<std::size_t>(chosen)].text.empty()
                   ? chosen
                   : -1;
    }
    QMenu menu(owner);
    std::vector<QAction*> actions;
    // Separators are put in the list too, so that a position in actions equals the index in items.
    for (const SurfaceMenuItem& item : items) {
        QAction* action =
            item.text.empty() ? menu.addSeparator() : menu.addAction(QString::fromStdString(item.text));
        action->setEnabled(item.enabled);
        actions.push_back(action);
    }
    // exec returns null when the popup is closed without a choice.
    QAction* chosen = menu.exec(global);
    const auto it = std::find(actions.begin(), actions.end(), chosen);
    return chosen && chosen->isEnabled() && it != actions.end() ? static_cast<int>(it - actions.begin()) : -1;
}

// A popup of the view's commands (text and command id; an empty text is a separator), each entry
// enabled as the view enables its command; the command chosen runs.
void RunCommandMenu(platform::View& view, const std::vector<std::pair<std::string, unsigned>>& entries,
                    QPoint global)
{
    std::vector<SurfaceMenuItem> items;
    for (const auto& [text, id] : entries) {
        SurfaceMenuItem item{text, false};
        if (!text.empty()) {
            platform::CmdUI ui(id);
            // An entry is enabled only if the view handles the update request and leaves it
            // enabled; an unhandled command stays grey.
            item.enabled = view.OnCmdMsg(id, platform::CN_UPDATE_COMMAND_UI, &ui) && ui.m_bEnabled;
        }
        items.push_back(std::move(item));
    }
    const int chosen = RunMenu(items, global, &view);
    // The command chosen here starts at the command edge, as one from the main menu does.
    if (chosen >= 0)
        platform::RunAtCommandEdge([&] {
            return view.OnCmdMsg(entries[static_cast<std::size_t>(chosen)].second, platform::CN_COMMAND,
                                 nullptr);
        });
}

} // namespace

// Installs the test by which a document asks whether one of its surface views has the keyboard.
void InstallSurfaceViewFocusHook()
{
    CSurfaceDoc::s_surfaceViewFocused = [](const CSurfaceDoc& doc) {
        // The view that holds the focus widget: the map, the spectrum or the table of the document.
        for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
            if (auto* view = dynamic_cast<platform::View*>(w))
                return view->GetDocument() == &doc &&
                       (dynamic_cast<CSurfaceView*>(view) || dynamic_cast<CSurfaceSpectrumView*>(view) ||
                        dynamic_cast<CZRGridBaseView*>(view));
        return false;
    };
}

// Scales the printable area of the page to 96 pixels per inch and limits the height to 0.6 of the
// width. A page of 4800 by 6600 dots at 600 per inch gives 768 by 1056, then 768 by 460.
bool ReportPictureSize(int& width, int& height, int& resolution)
{
    // Drawn at the screen's 96 pixels per inch, so that the panes' type and margins keep their
    // proportions; the page gives the width.
    resolution = 96;
    // Must come first: the device functions tested below may not be set before this call.
    InstallPrintDevices();
    std::unique_ptr<platform::DrawingContext> page =
        CPrintout::s_printerDevice ? CPrintout::s_printerDevice() : nullptr;
    // Without a printer the screen device supplies the page.
    if (!page && CPrintout::s_screenDevice)
        page = CPrintout::s_screenDevice(254);
    if (!page)
        return false;
    const platform::Size printable = CGridPrintout().GetPrintableSize(*page);
    width = platform::MulDiv(printable.cx, resolution, page->GetDeviceCaps(platform::LOGPIXELSX));
    height = platform::MulDiv(printable.cy, resolution, page->GetDeviceCaps(platform::LOGPIXELSY));
    height = std::min(height, static_cast<int>(width * 0.6));
    // A page with no usable area gives false, and the callers then make no picture.
    return width > 0 && height > 0;
}

namespace {

// Commands of the profile and spectrum views that the surface panes do not offer (markers, ranges,
// sounds, paste and the spectrum's cursor kinds): they go on to the document.
bool IsProfileOnlyCommand(unsigned id, bool spectrum)
{
    // The listed commands hold for both panes; the five from kFirstCommand on count only for the
    // spectrum. A true result makes OnCmdMsg pass the command to the document instead of the base
    // view.
    switch (id) {
    case 32883:
    case 33060:
    case 33063:
    case 33104:
    case 33128:
    case 33129:
    case 33492:
    case 33493:
    case 33495:
    case 57635:
        return true;
    default:
        return spectrum && id >= CSpectrumCursors::kFirstCommand && id <= CSpectrumCursors::kFirstCommand + 4;
    }
}

// The picture size of a copy (hundredths of a millimetre) or, for a zero size, of the report.
bool PictureSize(platform::Size size, int& width, int& height, int& resolution)
{
    // For a zero size this resolution is replaced by the report's.
    resolution = CHistoryView::CopyResolution();
    if (size.cx == 0 && size.cy == 0)
        return ReportPictureSize(width, height, resolution);
    const PictureLayout layout = ComputePictureLayout(size.cx, size.cy, resolution, resolution);
    width = layout.width;
    height = layout.height;
    return width > 0 && height > 0;
}

} // namespace

// Empty unless set. s_runMenu then answers menus in place of a popup, and s_makeBackend supplies
// the mapping backend in place of the outside program.
SurfaceMenuRunner CSurfaceView::s_runMenu;
std::function<std::unique_ptr<MappingBackend>()> CSurfaceView::s_makeBackend;

// ---------------------------------------------------------------------------------------------
// The segment map.

CSurfaceView::CSurfaceView(QWidget* parent)
    : CHistoryView(parent),
      m_band(std::make_unique<SurfaceViewBand>(
          std::array<QCheckBox*, 4>{GetLegendBox(0), GetLegendBox(1), GetLegendBox(2), GetLegendBox(3)},
          GetReadoutLabel(), [this](int i, bool shown) { OnLegendClicked(i, shown); }))
{
    // The display document draws through the segment map graph.
    GetDisplayDoc().SetGraph(std::make_unique<CGraphSurface>(&GetDisplayDoc()));
    // Graph() casts without a check, so it may be used only after the graph has been installed.
    Graph().SetCells(&m_map);
    // The cursor and zoom live in the surfaces themselves: the profile's view records are not written.
    m_bSaveOnDestroy = false;
    GetModel().m_nLegendFilter = paramselect::kSurface;
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setMouseTracking(false);
    setMinimumSize(20, 20);
    setFocusPolicy(Qt::StrongFocus);
    m_pHBar = new QScrollBar(Qt::Horizontal, this);
    m_pVBar = new QScrollBar(Qt::Vertical, this);
    for (QScrollBar* bar : {m_pHBar, m_pVBar}) {
        bar->hide();
        // Scroll bars take no focus, so the arrow keys stay with the map after a click on them.
        bar->setFocusPolicy(Qt::NoFocus);
        // A page click moves the graph's page step, which is less than the window the thumb shows.
        connect(bar, &QAbstractSlider::actionTriggered, this, [bar](int action) {
            // LayoutScrollBars stores this step on the bar. Qt sends actionTriggered before the
            // new position becomes the value, so value() is still the old one and the slider
            // position may be replaced here. A step of 0 leaves Qt's own page move.
            const int step = bar->property("surfacePageMove").toInt();
            if (step > 0 && action == QAbstractSlider::SliderPageStepAdd)
                bar->setSliderPosition(std::min(bar->value() + step, bar->maximum()));
            else if (step > 0 && action == QAbstractSlider::SliderPageStepSub)
                bar->setSliderPosition(std::max(bar->value() - step, bar->minimum()));
        });
    }
    // Changes made by the user arrive here; LayoutScrollBars blocks the signal for its own.
    connect(m_pHBar, &QScrollBar::valueChanged, this, [this](int position) { OnScrolled(true, position); });
    connect(m_pVBar, &QScrollBar::valueChanged, this, [this](int position) { OnScrolled(false, position); });
}

// The cast holds because the constructor installs a CGraphSurface.
CGraphSurface& CSurfaceView::Graph() const
{
    return *static_cast<CGraphSurface*>(GetDisplayDoc().GetGraph());
}

// Hands the graph the cells, the full grid range and the grid flag. The visible window is not
// touched: it lives in the graph's own fields, and SaveZoom carries it back to m_map.
void CSurfaceView::SyncGraph()
{
    CGraphSurface& graph = Graph();
    graph.SetCells(&m_map);
    graph.SetGridRange(m_map.m_nMinCol, m_map.m_nMaxCol, m_map.m_nMinRow, m_map.m_nMaxRow);
    graph.m_bGrid = m_map.m_bGrid != 0;
}

// The first column and row go out raised by one, the counts as they are: a window from graph
// column 4 over 6 columns is passed as 5 and 6.
void CSurfaceView::SaveZoom()
{
    const CGraphSurface& graph = Graph();
    m_map.SaveZoom(graph.m_nFirstCol + 1, graph.m_nColCount, graph.m_nFirstRow + 1, graph.m_nRowCount);
}

// The common end of the map's changes. The graph must be current before the scroll bars are laid
// out, because it decides their ranges and whether they show.
void CSurfaceView::Redraw()
{
    SyncGraph();
    // The display document's cursor stands on the selected cell.
    if (m_map.m_nSelectedCell >= 0)
        GetDisplayDoc().SetIndexRange(0, 0, m_map.m_nSelectedCell, m_map.m_nSelectedCell);
    // May change the area left for the graph, so it comes before the repaint is requested.
    LayoutScrollBars();
    update();
}

// Replaces the display document's data sets with one per legend item held, in item order;
// OnLegendClicked relies on that order. The sets carry titles, colours and shown flags, while the
// levels drawn come from the map's cells.
void CSurfaceView::FillDisplayDoc()
{
    CDisplayDoc& display = GetDisplayDoc();
    display.RemoveAllDataItems();
    // One placeholder value per cell (no value), over the cells' column keys; the data sets share a
    // one-point axis.
    static const CAxisLinear kSetAxis(1, 0.0, 5.0, 3);
    // At least one, so that the axis and the vector are not empty when the map has no cells.
    const std::size_t count = std::max<std::size_t>(m_map.m_cells.size(), 1);
    const CAxisLinear cells(static_cast<std::int32_t>(count),
                            m_map.m_cells.empty() ? 0.0 : m_map.m_cells.front().column, 1.0, 3);
    const std::vector<double> none(count, -327.0);
    for (std::size_t i = 0; i < 4; ++i) {
        if (!m_map.m_bPresent[i])
            continue;
        const SurfaceLegendItem& item = m_map.m_items[i];
        auto set = std::make_unique<CDataSet>(kSetAxis);
        set->SetAt(0, std::make_unique<CZRDataVector>(cells, none.data()));
        set->SetStringAttribute("KEY_Domain", "What is this");
        set->SetStringAttribute("KEY_Title", item.def.GetName());
        set->m_bShown = item.bShown;
        set->m_color = item.color;
        // On success the display document owns the set and the pointer lets go; otherwise the set
        // is deleted at the end of the round.
        if (display.AddDataItem(set.get()))
            set.release();
    }
    display.SetGrid(m_map.m_bGrid);
    display.ShowCursor(m_map.m_cells.empty() ? 0 : 1);
    if (platform::Document* owner = GetDocument())
        display.SetTitle(owner->GetTitle());
}

// The area for the map itself: the pane without the band below and the scroll bars that show.
// Painting and mouse handling both use it, so a cell is hit where it was drawn. It shrinks to zero
// rather than below in a tiny pane.
platform::Rect CSurfaceView::GraphRect() const
{
    const int right = m_pVBar->isVisible() ? m_pVBar->width() : 0;
    const int bottom = m_pHBar->isVisible() ? m_pHBar->height() : 0;
    return platform::Rect{0, 0, std::max(width() - right, 0),
                          std::max(height() - SurfaceViewBand::kHeight - bottom, 0)};
}

// Box i stands for item i, held or not, so the index that a click reports is the item's.
void CSurfaceView::FillLegendBoxes()
{
    for (std::size_t i = 0; i < 4; ++i) {
        const SurfaceLegendItem& item = m_map.m_items[i];
        const bool present = m_map.m_bPresent[i];
        m_band->SetBox(static_cast<int>(i), present, present ? item.def.GetName() : std::string(), item.color,
                       item.bShown != 0);
    }
}

// Sets the flag on the map's item and on the matching data set. The mask keeps the index within
// the four items.
void CSurfaceView::OnLegendClicked(int i, bool shown)
{
    m_map.m_items[static_cast<std::size_t>(i & 3)].bShown = shown ? 1 : 0;
    // The display document's data sets are those of the items held, in item order.
    std::size_t k = 0;
    // Sets exist only for items held, so absent ones are stepped over: with items 0 and 2 held,
    // the second set takes the flag of item 2.
    for (CZRDataSet* set : GetDisplayDoc().GetDataItems()) {
        while (k < 4 && !m_map.m_bPresent[k])
            ++k;
        if (k >= 4)
            break;
        if (auto* data = dynamic_cast<CDataSet*>(set))
            data->m_bShown = m_map.m_items[k].bShown;
        ++k;
    }
    Redraw();
    // Takes the keyboard back from the check box that was clicked.
    setFocus();
}

// Asks the graph which bars it needs and lays them out above the legend band. When both show, each
// stops short of the corner so that they do not overlap.
void CSurfaceView::LayoutScrollBars()
{
    const int thickness = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    CGraphSurface::ScrollBarState columns, rows;
    Graph().SetupScrollBars(columns, rows);
    const int right = rows.shown ? thickness : 0, bottom = columns.shown ? thickness : 0;
    const int band = std::max(height() - SurfaceViewBand::kHeight, 0);
    auto apply = [](QScrollBar* bar, const CGraphSurface::ScrollBarState& state, QRect where) {
        // Without the block, setRange and setValue would call OnScrolled, which redraws and comes
        // back here.
        const QSignalBlocker quiet(bar);
        if (!state.shown) {
            bar->hide();
            return;
        }
        bar->setRange(state.minimum, state.maximum);
        bar->setPageStep(state.page);
        bar->setSingleStep(state.line);
        // Read again by the page-click handler set up in the constructor.
        bar->setProperty("surfacePageMove", state.pageStep);
        // A thumb being dragged keeps its place instead of jumping to the graph's rounded
        // position.
        if (!bar->isSliderDown())
            bar->setValue(state.position);
        bar->setGeometry(where);
        bar->show();
    };
    apply(m_pHBar, columns, QRect(0, band - bottom, std::max(width() - right, 0), bottom));
    apply(m_pVBar, rows, QRect(width() - right, 0, right, std::max(band - bottom, 0)));
    m_band->Layout(band, width());
}

// Applies a bar's position to the graph, then keeps the new window in m_map and lays everything
// out again. SyncGraph comes first because the graph scrolls within the grid range it was given
// last.
void CSurfaceView::OnScrolled(bool columns, int position)
{
    SyncGraph();
    if (columns)
        Graph().OnHScroll(platform::SB_THUMBPOSITION, position, nullptr);
    else
        Graph().OnVScroll(platform::SB_THUMBPOSITION, position, nullptr);
    SaveZoom();
    Redraw();
}

// Goes straight to platform::View; the layout of this pane replaces that of the profile view.
void CSurfaceView::resizeEvent(QResizeEvent* e)
{
    platform::View::resizeEvent(e);
    LayoutScrollBars();
}

CSurfaceView::~CSurfaceView() = default;

// Null before a document is attached or with another kind of document; the callers test for it.
CSurfaceDoc* CSurfaceView::GetSurfaceDoc() const
{
    return dynamic_cast<CSurfaceDoc*>(GetDocument());
}

CInstrumentDoc* CSurfaceView::GetInstrumentDoc() const
{
    return dynamic_cast<CInstrumentDoc*>(GetDocument());
}

// Gives 0 without an instrument document.
std::int32_t CSurfaceView::GetDocKind() const
{
    CInstrumentDoc* doc = GetInstrumentDoc();
    return doc ? doc->GetDocKind() : 0;
}

CInstrumentData* CSurfaceView::GetInstrumentData() const
{
    CInstrumentDoc* doc = GetInstrumentDoc();
    return doc ? doc->GetInstrumentData() : nullptr;
}

bool CSurfaceView::event(QEvent* e)
{
    // The map has no marker tips.
    return platform::View::event(e);
}

void CSurfaceView::OnDocumentClosing()
{
    platform::View::OnDocumentClosing();
}

void CSurfaceView::OnInitialUpdate()
{
    // The settings come before the graph is set up, since Rebuild does nothing until m_map knows
    // its top surface.
    LoadDataSets();
    SetupGraph(-1, -1);
    // The other panes show the selected segment from their first paint.
    Notify(false);
}

// The map always covers its surface, so the range arguments are not used.
void CSurfaceView::SetupGraph(std::int32_t, std::int32_t)
{
    Rebuild();
}

void CSurfaceView::SetXRange()
{
    // The map's zoom window when it is zoomed, else the whole surface.
    CGraphSurface& graph = Graph();
    // Zoom limits include both ends: columns 3 to 7 make a count of 5. The subtraction is done in
    // 64 bits so that extreme keys do not overflow.
    if (m_map.m_nZoomMode == 2) {
        graph.m_nFirstCol = m_map.m_nZoomFirstCol;
        graph.m_nColCount =
            static_cast<std::int32_t>(std::int64_t(m_map.m_nZoomLastCol) - m_map.m_nZoomFirstCol + 1);
    } else {
        // The count of a whole surface is capped at 1 << 20 = 1048576.
        graph.m_nFirstCol = m_map.m_nMinCol;
        graph.m_nColCount = static_cast<std::int32_t>(
            std::min<std::int64_t>(std::int64_t(m_map.m_nMaxCol) - m_map.m_nMinCol + 1, 1 << 20));
    }
    // At least one column stays, even when the limits are crossed or the surface is empty.
    graph.m_nColCount = std::max(graph.m_nColCount, 1);
}

// Works as SetXRange does, but with a zoom mode of its own, so rows and columns can be zoomed
// independently.
void CSurfaceView::SetYRange()
{
    CGraphSurface& graph = Graph();
    if (m_map.m_nRowZoomMode == 2) {
        graph.m_nFirstRow = m_map.m_nZoomFirstRow;
        graph.m_nRowCount =
            static_cast<std::int32_t>(std::int64_t(m_map.m_nZoomLastRow) - m_map.m_nZoomFirstRow + 1);
    } else {
        graph.m_nFirstRow = m_map.m_nMinRow;
        graph.m_nRowCount = static_cast<std::int32_t>(
            std::min<std::int64_t>(std::int64_t(m_map.m_nMaxRow) - m_map.m_nMinRow + 1, 1 << 20));
    }
    graph.m_nRowCount = std::max(graph.m_nRowCount, 1);
}

// Reads what the map needs before it can be built: the top surface, the test for held quantities,
// colours, grid, mapping spectrum and legend list.
void CSurfaceView::LoadDataSettings()
{
    CSurfaceDoc* doc = GetSurfaceDoc();
    m_map.m_pTop = doc ? doc->GetTopSurface() : nullptr;
    m_map.m_holdsTotal = HoldsOf(doc);
    // The legend list's entry by the standard (the list itself is read from "Surface PDefs").
    GetModel().m_strHistoryEntry =
        SurfaceMapParamKey(m_map.m_pTop ? m_map.m_pTop->m_nStandard : 5, "History PDefs");
    CMainApp& app = GetMainApp();
    const std::string section = ProfileSection(doc);
    m_map.m_bSaveZoom = app.GetProfileInt("General", "SaveZoomSettings", 1, false, true) != 0;
    m_map.m_bSaveCursor = app.GetProfileInt("General", "SaveCursorSettings", 1, false, true) != 0;
    // These settings are written with their defaults where they are missing.
    auto setting = [&](const std::string& entry, std::int32_t def) {
        // The binary read serves as a test for existence, because GetProfileInt alone cannot tell
        // a missing entry from one that holds the default.
        std::unique_ptr<std::uint8_t[]> stored;
        std::uint32_t bytes = 0;
        if (!app.GetProfileBinary(section, entry, stored, bytes, false, true)) {
            app.WriteProfileInt(section, entry, def, false, true);
            return def;
        }
        return app.GetProfileInt(section, entry, def, false, true);
    };
    // Colours pass through the profile as signed integers, and the casts keep all 32 bits both
    // ways.
    std::array<std::uint32_t, 4> colors = CSurfaceMap::kDefaultColors;
    for (int i = 0; i < 4; ++i)
        colors[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(
            setting("Surface Color" + std::to_string(i),
                    static_cast<std::int32_t>(colors[static_cast<std::size_t>(i)])));
    m_nMapSpectrumType = setting("Map Spectrum Type", 47);
    m_map.m_bGrid = setting("Surface grid", 1) != 0;
    std::unique_ptr<std::uint8_t[]> stored;
    std::uint32_t bytes = 0;
    app.GetProfileBinary(section, "Surface PDefs", stored, bytes, false, true);
    // The saved cursor bar goes along with the legend; it is -2 when none is kept.
    m_map.LoadLegend(stored.get(), bytes, colors, SavedSpectrumCursor(doc));
}

// Builds the map on the current surface and brings everything that depends on it up to date. The
// order matters: the cells come first, the data sets and legend boxes are made from them, and the
// graph needs its grid range before the visible window is applied. Without a top surface nothing
// happens.
void CSurfaceView::Rebuild()
{
    if (!m_map.m_pTop)
        return;
    m_map.BuildMap();
    FillDisplayDoc();
    FillLegendBoxes();
    SyncGraph();
    ApplyXRange();
    ApplyYRange();
    Graph().SetAxisTitles(m_map.DisplayedSurface() ? m_map.DisplayedSurface()->GetName() : std::string(),
                          std::string());
    m_built = true;
    // While a print item is being rendered its surface is current for a moment only and must not
    // become the document's shown surface.
    if (CSurfaceDoc* doc = GetSurfaceDoc(); doc && !doc->IsPrintingItem())
        doc->SetShownSurface(m_map.DisplayedSurface());
    Redraw();
}

// Draws the map into a picture of the given size with the same graph that serves the screen, so
// whatever the drawing changes has to be put back afterwards.
platform::Picture CSurfaceView::Record(int width, int height, int resolution, bool colors)
{
    SyncGraph();
    CGraphSurface& graph = Graph();
    // The pane keeps the geometry of its last drawing for the mouse; the selection is not drawn.
    const platform::Rect plot = graph.GetPlotRect();
    // Drawing replaces the plot and cell geometry with the picture's. If it were not restored, the
    // next click would be tested against the wrong cells.
    const SurfaceCellLayout cell = graph.m_cell;
    const std::int32_t anchor = graph.GetAnchor(), end = graph.GetSelectionEnd();
    const bool selecting = graph.IsSelecting();
    // Must follow the copies of anchor and end above.
    graph.ClearSelection();
    graph.m_bPrinting = true;
    graph.m_bMonochrome = !colors;
    platform::PictureRecorder recorder(width, height, resolution, resolution);
    const platform::Rect target{0, 0, width, height};
    graph.FillBackground(recorder, target);
    graph.Draw(recorder, target);
    graph.DrawSelectionAndCursor(recorder, target, false);
    // Reset before the next paint, which would otherwise use the print look on the screen.
    graph.m_bPrinting = graph.m_bMonochrome = false;
    graph.RestoreLayout(plot, cell, anchor, end, selecting);
    return recorder.Close();
}

// Gives the picture for a copy of the given size, in colour. It fails without a top surface,
// without a usable size or with an empty recording.
bool CSurfaceView::RenderMetafile(platform::Picture& picture, platform::Size size)
{
    int width = 0, height = 0, resolution = 0;
    if (!m_map.m_pTop || !PictureSize(size, width, height, resolution))
        return false;
    picture = Record(width, height, resolution, true);
    return !picture.IsEmpty();
}

// Gives the picture for a report at the page's size, in colour or monochrome.
bool CSurfaceView::RenderPicture(platform::Picture& picture, bool colors)
{
    int width = 0, height = 0, resolution = 96;
    if (!m_map.m_pTop || !ReportPictureSize(width, height, resolution))
        return false;
    picture = Record(width, height, resolution, colors);
    return !picture.IsEmpty();
}

// Sends the selected cell to the other views, with a null range when none is selected. This view
// is named as the sender, so its own OnUpdate returns at once. The flag is false where the
// selection changes without an edit by the user, as on opening.
void CSurfaceView::Notify(bool modified)
{
    CSurfaceDoc* doc = GetSurfaceDoc();
    if (!doc)
        return;
    // The document's other views follow the selected segment; the range is its cell.
    const std::int32_t cell = m_map.m_nSelectedCell;
    CRange range(cell, cell);
    doc->UpdateAllViews(this, kHintCursor, cell >= 0 ? &range : nullptr);
    if (modified)
        doc->SetModifiedFlag(true);
}

// The display document calls back here after Select has moved its cursor, so selecting a cell by
// mouse or key informs the other panes through one path.
void CSurfaceView::OnCursorMoved(std::int32_t)
{
    Notify();
}

// Decides how much of the map a change touches: a redraw, a rebuild now, or a rebuild at the next
// paint. Its own messages are ignored, otherwise Notify would come back here.
void CSurfaceView::OnUpdate(platform::View* sender, std::intptr_t hint, platform::ArchiveObject* object)
{
    if (sender == this)
        return;
    switch (hint) {
    case kHintCursor:
        // The spectrum's cursor bar sends its band choice as the range's first index.
        if (dynamic_cast<CSurfaceSpectrumView*>(sender)) {
            // A message without a range leaves the band choice as it is.
            if (auto* range = dynamic_cast<CRange*>(object))
                SetBandChoice(range->start);
            return;
        }
        Redraw();
        return;
    case kHintShifted:
    case kHintRedraw:
        // The window as drawn now is the one kept with the surface; a rebuild still pending is dropped.
        m_bSetupPending = false;
        Redraw();
        SaveZoom();
        return;
    case kHintCurrentSurface:
        // Another surface became current, the one to show (an opened node, a print item, changed
        // bands): the other panes show it now; the map is rebuilt on it at its next paint, so that
        // the surface stays current until then.
        if (!sender && isVisible() && !rect().isEmpty()) {
            m_bSetupPending = true;
            // Cell numbers belong to the map built last and mean nothing on the new surface.
            // Cleared before Notify, which then sends no cell.
            m_map.m_nSelectedCell = -1;
            Notify(false);
            update();
            return;
        }
        m_bSetupPending = false;
        Rebuild();
        Notify();
        return;
    // Does not notify: the map alone is asked for its picture.
    case kHintPrintRefresh:
        // A print item's surface is current: the map shows it for the picture.
        m_bSetupPending = false;
        Rebuild();
        return;
    case 0:
    case kHintRebuild:
        m_bSetupPending = false;
        // The current surface may be the selected segment. Without the reset the rebuilt map would
        // show that segment instead of the surface displayed so far.
        if (m_map.m_pTop)
            m_map.ResetCurrentToDisplayed();
        Rebuild();
        Notify();
        return;
    default:
        Redraw();
        return;
    }
}

// Passes the spectrum's bar on to the legend items that follow the band. An unchanged choice
// returns at once, which saves a rebuild for each repeated message.
void CSurfaceView::SetBandChoice(std::int32_t choice)
{
    if (choice == m_map.m_nBandChoice)
        return;
    m_map.m_nBandChoice = choice;
    m_map.ApplyBandChoice();
    const bool follows = std::any_of(m_map.m_bFollowBand.begin(), m_map.m_bFollowBand.end(),
                                     [](std::int32_t f) { return f != 0; });
    // Only a following item changes the levels shown. The rebuild goes back to the displayed
    // surface and then selects the same cell again; the repaint it asked for runs later and sees
    // that selection.
    if (follows) {
        const std::int32_t selected = m_map.m_nSelectedCell;
        m_map.ResetCurrentToDisplayed();
        Rebuild();
        m_map.SelectCell(selected);
    }
}

// Does a pending rebuild first, then paints the strip behind the legend and the map above it.
void CSurfaceView::paintEvent(QPaintEvent*)
{
    CSurfaceDoc* doc = GetSurfaceDoc();
    // The rebuild stays pending while a print item is rendered, since the current surface is then
    // the item's.
    if (m_bSetupPending && !(doc && doc->IsPrintingItem())) {
        m_bSetupPending = false;
        Rebuild();
        Notify();
    }
    QPainter painter(this);
    const platform::Rect graph = GraphRect();
    const int band = std::max(height() - SurfaceViewBand::kHeight, 0);
    painter.fillRect(QRect(0, band, width(), height() - band), palette().window());
    // Keeps the map's drawing out of the scroll bars and the legend band.
    painter.setClipRect(QRect(0, 0, graph.right, graph.bottom));
    platform::PainterContext dc(painter, platform::DeviceKind::Display);
    SyncGraph();
    CGraphSurface& map = Graph();
    map.FillBackground(dc, graph);
    map.Draw(dc, graph);
    map.DrawSelectionAndCursor(dc, graph, false);
    std::string readOut;
    map.GetReadOutText(readOut);
    m_band->SetReadout(readOut);
}

// Moves the selection to a cell and tells the other panes. A negative cell is ignored, so a click
// beside the cells keeps the old selection.
void CSurfaceView::Select(std::int32_t cell)
{
    if (cell < 0)
        return;
    m_map.SelectCell(cell);
    Redraw();
    // The display document's cursor move tells the document's views (OnCursorMoved).
    if (CGraphHistory* graph = GetGraph())
        graph->SetCursorIndex(cell);
}

void CSurfaceView::mousePressEvent(QMouseEvent* e)
{
    setFocus();
    if (e->button() != Qt::LeftButton)
        return;
    m_press = e->position().toPoint();
    // keyPressEvent ignores keys while this is set and the button is down.
    m_bPressed = true;
    CGraphSurface& graph = Graph();
    graph.OnLButtonDown(0, m_press.x(), m_press.y(), GraphRect());
    // The graph has set its anchor to the cell under the mouse, or to a negative value when there
    // is none, which Select ignores.
    Select(graph.GetAnchor());
}

void CSurfaceView::mouseMoveEvent(QMouseEvent* e)
{
    CGraphSurface& graph = Graph();
    // Without an anchor the press did not start on a cell, and there is nothing to extend.
    if (graph.GetAnchor() < 0 || !(e->buttons() & Qt::LeftButton))
        return;
    const QPoint p = e->position().toPoint();
    // Read before the graph handles the move. The move that starts a selection only redraws; from
    // the next one on the cursor follows the end.
    const bool started = graph.IsSelecting();
    graph.OnMouseMove(p.x(), p.y(), GraphRect());
    if (!graph.IsSelecting())
        return;
    // Once the selection runs, the cursor follows its end (and the other panes with it).
    const std::int32_t end = graph.GetSelectionEnd();
    if (started && end >= 0 && end != m_map.m_nSelectedCell)
        Select(end);
    else
        Redraw();
}

// Ends a drag. If the graph reports a range, it is stored in m_map and the menu of the commands
// that work on it opens.
void CSurfaceView::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        m_bPressed = false;
    CGraphSurface& graph = Graph();
    if (e->button() != Qt::LeftButton) {
        // A button other than the left one drops a selection being dragged.
        graph.SetAnchor(-1);
        return;
    }
    const QPoint p = e->position().toPoint();
    if (!graph.OnLButtonUp(0, p.x(), p.y(), GraphRect()))
        return;
    // Must come before the anchor is cleared, which is one of the range's two ends, and before the
    // menu, whose commands read the range from m_map.
    m_map.SetSelection(graph.GetAnchor(), graph.GetSelectionEnd());
    graph.SetAnchor(-1);
    Redraw();
    RunSelectionMenu(e->globalPosition().toPoint());
}

// The commands act on the range stored in m_map, so it has to be set before this menu runs.
void CSurfaceView::RunSelectionMenu(QPoint global)
{
    // "SURFACESELECTION"
    RunCommandMenu(*this,
                   {{"&Zoom range", ID_ZOOM_RANGE},
                    {"Exclude Segments", ID_EXCLUDE_SEGMENTS},
                    {"&Include Segments", ID_INCLUDE_SEGMENTS}},
                   global);
}

// A negative first column means that no range was selected.
void CSurfaceView::ZoomToSelection()
{
    if (m_map.m_nSelFirstCol < 0)
        return;
    SyncGraph();
    Graph().ZoomToSelection();
    SaveZoom();
    Redraw();
}

// Needs a selected cell and the cell sizes of an earlier drawing; before the first paint these are
// not positive and the command does nothing.
void CSurfaceView::ZoomIn()
{
    const CGraphSurface& graph = Graph();
    if (m_map.m_nSelectedCell < 0 || graph.m_cell.width <= 0 || graph.m_cell.height <= 0)
        return;
    SyncGraph();
    Graph().ZoomIn();
    SaveZoom();
    Redraw();
}

// Like the other zoom operations it syncs, lets the graph change its window, saves that window in
// m_map and redraws. Without the save the change would be lost at the next rebuild.
void CSurfaceView::ZoomOut()
{
    SyncGraph();
    Graph().ZoomOut();
    SaveZoom();
    Redraw();
}

// Both zoom modes are cleared before the graph goes back to the whole surface.
void CSurfaceView::Unzoom()
{
    m_map.m_nZoomMode = m_map.m_nRowZoomMode = 0;
    SyncGraph();
    Graph().Unzoom();
    SaveZoom();
    Redraw();
}

void CSurfaceView::OnExcludeSegments()
{
    ExcludeSelection(true);
}

void CSurfaceView::OnIncludeSegments()
{
    ExcludeSelection(false);
}

// Excludes or includes the stored range. The selected cell is noted first and set again
// afterwards, so the cursor stays where it was; the visible window is applied anew before the
// redraw, and Notify tells the other panes.
void CSurfaceView::ExcludeSelection(bool exclude)
{
    const std::int32_t selected = m_map.m_nSelectedCell;
    m_map.ExcludeSelection(exclude);
    m_map.SelectCell(selected);
    ApplyXRange();
    ApplyYRange();
    Redraw();
    Notify();
}

namespace {

// Every sub-surface node below the item, each before its own subtree.
std::vector<CSubSurfaceDoc*> CollectSubSurfaceDocs(CTreeItem* item)
{
    // The cast passes over other kinds of tree items, and the callback's 0 is the same for each
    // node.
    std::vector<CSubSurfaceDoc*> nodes;
    CTreeItem::Visit(
        item,
        [&nodes](CTreeItem* n) {
            if (auto* node = dynamic_cast<CSubSurfaceDoc*>(n))
                nodes.push_back(node);
            return 0;
        },
        1);
    return nodes;
}

// The node below the surface document that stands for the surface (the document itself for the top).
CTreeItem* NodeOf(CSurfaceDoc* doc, CSurface* surface)
{
    // Compares surfaces by address. The top surface has no node of its own and is found as the
    // document; null means that the tree has no match.
    if (!doc || !surface)
        return nullptr;
    if (surface == doc->GetTopSurface())
        return doc;
    for (CSubSurfaceDoc* node : CollectSubSurfaceDocs(doc))
        if (node->GetSurface() == surface)
            return node;
    return nullptr;
}

} // namespace

// Shows a surface by opening its tree node, so that tree and map agree. Only a surface without a
// node is made current and mapped directly.
void CSurfaceView::OpenSurface(CSurface* surface)
{
    if (!surface || !m_map.m_pTop)
        return;
    if (CTreeItem* node = NodeOf(GetSurfaceDoc(), surface)) {
        // Opening the node is all that is done on this path; the map is not rebuilt here.
        node->Open();
        return;
    }
    // A tree without a node for it: show it here.
    m_map.m_pTop->SetCurrentSurface(surface);
    // Builds on the surface that was made current just before.
    Rebuild();
    Notify();
}

// A cell can be entered only if it is marked open, that is, if there is a surface to show below
// it. The negative test must come first, since the cell number is used as an index.
void CSurfaceView::OpenSubSurface()
{
    const std::int32_t cell = m_map.m_nSelectedCell;
    if (cell < 0 || !m_map.m_cells[static_cast<std::size_t>(cell)].open)
        return;
    OpenSurface(m_map.m_cells[static_cast<std::size_t>(cell)].segment);
}

void CSurfaceView::OnSurfaceDown()
{
    OpenSubSurface();
}

// Does nothing on the top surface or on one without a parent.
void CSurfaceView::OnSurfaceUp()
{
    CSurface* displayed = m_map.DisplayedSurface();
    if (!displayed || displayed == m_map.m_pTop || !displayed->GetParent())
        return;
    OpenSurface(displayed->GetParent());
}

void CSurfaceView::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        OnLButtonDblClk(0, e->position().toPoint());
}

// A double click on an open cell goes down into it; anywhere else the profile view handles it.
void CSurfaceView::OnLButtonDblClk(unsigned flags, QPoint point)
{
    // Negative beside the cells, which leads to the profile view's handling.
    const std::int32_t cell = Graph().CellFromPoint(point.x(), point.y());
    if (cell >= 0 && m_map.m_cells[static_cast<std::size_t>(cell)].open) {
        // The press selected the cell already; a double click without one selects it first.
        if (cell != m_map.m_nSelectedCell)
            Select(cell);
        OpenSubSurface();
        return;
    }
    CHistoryView::OnLButtonDblClk(flags, point);
}

namespace {

// A double click's region of a plot: below it (and not left of it) the bottom axis, left of it (and
// not below it) the left axis, else the plot.
int PlotRegion(const platform::Rect& plot, QPoint p)
{
    // Screen coordinates grow downward, so a larger y is below the plot. A point both below and
    // left of it fails both tests and counts as plot.
    if (p.y() > plot.bottom && p.x() >= plot.left)
        return CGraph::regionBottomAxis;
    if (p.x() < plot.left && p.y() <= plot.bottom)
        return CGraph::regionLeftAxis;
    return CGraph::regionPlot;
}

} // namespace

int CSurfaceView::HitTestRegion(QPoint point) const
{
    return PlotRegion(Graph().GetPlotRect(), point);
}

// Takes keys in stages: pane keys go to the profile view, commands of the map run at once, and
// what is left is turned into a cursor key for the graph. In the first switch a return ends the
// key, while a break passes it on to the second one.
void CSurfaceView::keyPressEvent(QKeyEvent* e)
{
    const std::int32_t selected = m_map.m_nSelectedCell;
    // Keys are not taken while a press in the map holds the mouse.
    if ((m_bPressed && (QGuiApplication::mouseButtons() & Qt::LeftButton)) || QWidget::mouseGrabber() == this)
        return;
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab ||
        (enter && (e->modifiers() & Qt::AltModifier))) {
        // The profile view's keys: Tab to the next pane, Alt+Enter the properties.
        CHistoryView::OnKeyDown(enter ? 0x0D : 0x09, 1, 0);
        return;
    }
    switch (e->key()) {
    case Qt::Key_Shift:
        // A held key repeats; only the first press starts a selection.
        if (!e->isAutoRepeat())
            OnShiftKey(true);
        return;
    // Without a selected cell these are cursor keys of the map like the others.
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_PageDown:
        if (selected < 0)
            break;
        OnSurfaceDown();
        return;
    case Qt::Key_PageUp:
        if (selected < 0)
            break;
        OnSurfaceUp();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (e->modifiers() & Qt::ControlModifier) {
            e->key() == Qt::Key_Up ? ZoomIn() : ZoomOut();
            return;
        }
        break;
    case Qt::Key_Delete:
    case Qt::Key_Insert:
        if (selected >= 0) {
            // Without a range of its own the key works on the selected cell, stored as a range of
            // one.
            m_map.SetSelection(selected, selected);
            e->key() == Qt::Key_Delete ? OnExcludeSegments() : OnIncludeSegments();
        }
        // Both keys are used up even when no cell is selected.
        return;
    default:
        break;
    }
    unsigned vk = 0;
    switch (e->key()) {
    case Qt::Key_Left:
        vk = platform::VK_LEFT;
        break;
    case Qt::Key_Right:
        vk = platform::VK_RIGHT;
        break;
    case Qt::Key_Up:
        vk = platform::VK_UP;
        break;
    case Qt::Key_Down:
        vk = platform::VK_DOWN;
        break;
    case Qt::Key_Home:
        vk = platform::VK_HOME;
        break;
    case Qt::Key_End:
        vk = platform::VK_END;
        break;
    default:
        QWidget::keyPressEvent(e);
        return;
    }
    SyncGraph();
    CGraphSurface& graph = Graph();
    // A negative target means that the cursor cannot move that way.
    const std::int32_t target = graph.OnKeyDown(vk);
    if (target >= 0) {
        // The cursor stays visible; the bars follow the window.
        if (graph.EnsureCursorVisible(target))
            SaveZoom();
        Select(target);
        if (e->modifiers() & Qt::ShiftModifier) {
            // Set before the call below: OnShiftKey clears it when no selection is running and
            // keeps it when one is.
            m_bShiftMoved = true;
            OnShiftKey(true);
        } else {
            // A move without Shift takes the anchor along, so the next selection starts at the
            // cursor.
            graph.SetAnchor(target);
        }
    }
}

// Pressing starts or continues a selection from the keyboard; letting go ends it and, if the
// cursor has moved, offers the range menu just as a released mouse button does.
void CSurfaceView::OnShiftKey(bool pressed)
{
    CGraphSurface& graph = Graph();
    if (pressed) {
        if (!graph.IsSelecting())
            m_bShiftMoved = false;
        graph.OnShiftKey(true);
        Redraw();
        return;
    }
    if (!graph.IsSelecting())
        return;
    graph.OnShiftKey(false);
    const bool moved = m_bShiftMoved;
    m_bShiftMoved = false;
    // Taken before SetAnchor puts the anchor back on the selected cell.
    const std::int32_t anchor = graph.GetAnchor(), end = graph.GetSelectionEnd();
    graph.SetAnchor(m_map.m_nSelectedCell);
    Redraw();
    // Shift pressed and let go without a move selects nothing.
    if (!moved || anchor < 0 || end < 0)
        return;
    m_map.SetSelection(anchor, end);
    // The menu opens at the middle of the last cell: one spanning 40 to 60 across gives x = 50.
    const platform::Rect at = graph.CellRect(end);
    RunSelectionMenu(mapToGlobal(QPoint((at.left + at.right) / 2, (at.top + at.bottom) / 2)));
}

void CSurfaceView::keyReleaseEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Shift && !e->isAutoRepeat()) {
        OnShiftKey(false);
        return;
    }
    QWidget::keyReleaseEvent(e);
}

void CSurfaceView::contextMenuEvent(QContextMenuEvent* e)
{
    ShowContextMenu(e->pos());
}

void CSurfaceView::ShowContextMenu(QPoint point)
{
    // "SURFACE"
    RunCommandMenu(*this,
                   {{"Zoom &in\tCtrl+Up Arrow", ID_ZOOM_IN},
                    {"Zoom &out\tCtrl+Dn Arrow", ID_ZOOM_OUT},
                    {"&Unzoom", ID_UNZOOM},
                    {"", 0},
                    {"&Surface Up\tPage Up", ID_SURFACE_UP},
                    {"Su&rface Down\tPage Down", ID_SURFACE_DOWN},
                    {"", 0},
                    {"Export to Spreadsheet...", ID_EXPORT_SPREADSHEET},
                    {"Export for Mapping software...", ID_EXPORT_MAPPING},
                    {"Export Total Job...", ID_EXPORT_TOTAL_JOB},
                    {"", 0},
                    {"&Properties", ID_PROPERTIES}},
                   mapToGlobal(point));
}

// Handles both halves of a command in one place: each case says whether it is enabled and what it
// would run, and the end either reports the state or runs it. A known command that is disabled
// still returns true, so it is not passed on to anyone else.
bool CSurfaceView::OnCmdMsg(unsigned id, int code, platform::CmdUI* ui)
{
    const bool selected = m_map.m_nSelectedCell >= 0;
    bool enabled = true;
    std::function<void()> run;
    switch (id) {
    case ID_SURFACE_UP:
        enabled = m_map.m_pTop && m_map.DisplayedSurface() != m_map.m_pTop;
        run = [this] { OnSurfaceUp(); };
        break;
    case ID_SURFACE_DOWN:
        // The selection is tested first because the cell number is used as an index.
        enabled = selected && m_map.m_cells[static_cast<std::size_t>(m_map.m_nSelectedCell)].open;
        run = [this] { OnSurfaceDown(); };
        break;
    case ID_EXCLUDE_SEGMENTS:
    case ID_INCLUDE_SEGMENTS:
        enabled = m_map.CanExcludeSelection(id == ID_EXCLUDE_SEGMENTS);
        run = [this, id] { id == ID_EXCLUDE_SEGMENTS ? OnExcludeSegments() : OnIncludeSegments(); };
        break;
    case ID_EXPORT_SPREADSHEET:
        enabled = selected;
        run = [this] { OnExportToSpreadsheet(); };
        break;
    case ID_EXPORT_MAPPING:
        // At least one of the four legend items must be among these quantities.
        enabled = selected &&
                  std::any_of(m_map.m_items.begin(), m_map.m_items.end(), [](const SurfaceLegendItem& i) {
                      const std::int32_t p = i.def.ParamID;
                      return p == 47 || p == 48 || p == 50 || (p >= 63 && p <= 67) || p == 69 || p == 70;
                  });
        run = [this] { OnExportForMapping(); };
        break;
    case ID_EXPORT_TOTAL_JOB:
        enabled = selected;
        run = [this] { OnExportTotalJob(); };
        break;
    // The zoom commands are the profile view's, which run this view's zoom operations.
    case ID_ZOOM_IN:
    case ID_ZOOM_OUT:
    case ID_UNZOOM: {
        SyncGraph();
        platform::CmdUI state(id);
        // Zooming out and unzooming share one condition.
        if (id == ID_ZOOM_IN)
            Graph().OnUpdateZoomIn(&state);
        else
            Graph().OnUpdateUnzoom(&state);
        enabled = state.m_bEnabled;
        // Goes to the base class directly; this view's own OnCmdMsg would come back to the same
        // case without end.
        run = [this, id, code, ui] { platform::View::OnCmdMsg(id, code, ui); };
        break;
    }
    case ID_ZOOM_RANGE:
        enabled = m_map.m_nSelFirstCol >= 0;
        run = [this, id, code, ui] { platform::View::OnCmdMsg(id, code, ui); };
        break;
    case ID_LAUNCH_MAPPING:
        run = [this] { OnLaunchMapping(); };
        break;
    case ID_PROPERTIES:
        run = [this] { ShowProperties(); };
        break;
    default:
        // Sent to the document instead, past the handlers of the profile view.
        if (IsProfileOnlyCommand(id, false))
            return GetDocument() && GetDocument()->OnCmdMsg(id, code, ui);
        return platform::View::OnCmdMsg(id, code, ui);
    }
    // A request for the state must not run the command.
    if (code == platform::CN_UPDATE_COMMAND_UI) {
        if (ui)
            ui->Enable(enabled);
        return true;
    }
    if (enabled)
        run();
    return true;
}

void CSurfaceView::OnExportToSpreadsheet()
{
    // The answer is one marker character followed by the path, so fewer than two characters mean
    // that no file was chosen.
    const std::string answer = ExportFileDialog(Str(350, "Surface"));
    if (answer.size() < 2)
        return;
    std::string upper = answer;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    // Compared in upper case, so "map.xls" and "MAP.XLS" both give a worksheet; any other ending
    // gives a text file with tabs.
    const bool worksheet = upper.size() >= 3 && upper.compare(upper.size() - 3, 3, "XLS") == 0;
    // The marker "*": the file is opened with the desktop's application once written.
    if (ExportToFile(answer.substr(1), worksheet) && answer[0] == '*')
        OpenWithShell(answer.substr(1));
}

// Returns true once the file is in place. A file that cannot be opened is reported here, a failure
// while writing in WriteExportFile.
bool CSurfaceView::ExportToFile(const std::string& path, bool worksheet)
{
    std::unique_ptr<CExportTo> writer =
        worksheet ? std::unique_ptr<CExportTo>(std::make_unique<CExcel>()) : std::make_unique<CTabFile>();
    platform::FileException error(platform::FileException::none);
    if (!writer->Open(path, error)) {
        platform::CurrentPrompts().MessageBox(error.what(), "Phonara", 0x10);
        return false;
    }
    return WriteExportFile(*writer,
                           [&] { m_map.ExportToSpreadsheet(*writer, HeaderLines(GetSurfaceDoc())); });
}

void CSurfaceView::OnExportTotalJob()
{
    // Read and cleared again by the export called next.
    m_bTotalJob = 1;
    OnExportForMapping();
}

void CSurfaceView::OnExportForMapping()
{
    // Copied at the start, because the rest of the function works with the value after the guard
    // has taken charge of the flag.
    const bool totalJob = m_bTotalJob != 0;
    // Whatever the way out, the next export is a plain one.
    struct ResetTotalJob {
        // A reference to the member, cleared by the destructor on each return, a cancelled dialog
        // included.
        int& flag;
        ~ResetTotalJob() { flag = 0; }
    } reset{m_bTotalJob};
    platform::FileRequest request;
    request.title = Str(1280, "Export %1 data to");
    // The placeholder is replaced by hand, and a resource text without it stays as it is.
    const std::size_t at = request.title.find("%1");
    if (at != std::string::npos)
        request.title.replace(at, 2, Str(350, "Surface"));
    request.filter = totalJob
                         ? Str(1307, "Universal File Format (*.uff) |*.uff||")
                         : Str(1290, "Worksheet File (*.xls) |*.xls|Universal File Format (*.uff) |*.uff||");
    request.defaultExtension = totalJob ? "uff" : "xls";
    request.open = false;
    request.initialPath = GetMainApp().GetProfileString("MAPEXPORT", "Path", "", false, true);
    auto choice = platform::CurrentPrompts().ChooseSaveFile(request);
    if (!choice || choice->path.empty())
        return;
    // The windows the chooser covered are painted again before the file is written; no other
    // waiting event is dropped.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    const std::string path = choice->path;
    // The folder is remembered for the next export; a path without a slash has none to remember.
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos)
        GetMainApp().WriteProfileString("MAPEXPORT", "Path", path.substr(0, slash).c_str(), false, true);
    std::string upper = path;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    // A total job is written as UFF whatever the file is called.
    const bool worksheet = !totalJob && upper.size() >= 3 && upper.compare(upper.size() - 3, 3, "XLS") == 0;
    std::unique_ptr<CExportTo> writer = worksheet ? CreateExportWriter(path) : std::make_unique<CUFFFile>();
    if (worksheet && !dynamic_cast<CExportTo*>(writer.get()))
        return;
    platform::FileException error(platform::FileException::none);
    if (!writer->Open(path, error)) {
        platform::CurrentPrompts().MessageBox(error.what(), "Phonara", 0x10);
        return;
    }
    WriteExportFile(*writer, [&] {
        if (worksheet) {
            m_map.ExportForMapping(*writer);
        } else if (m_map.m_pTop) {
            // The writer is given copies of the view's settings, with the record path and channel
            // text of the previous export as its starting point.
            CSurfaceUffWriter uff(*m_map.m_pTop, *writer);
            uff.m_nMapSpectrumType = m_nMapSpectrumType;
            uff.m_bAWeighted = m_bAWeighted;
            uff.m_bTotalJob = totalJob;
            uff.m_onRecord = ShowRecordPath;
            ProgramVersion(uff.m_strProgram, uff.m_strVersion);
            uff.m_strRecordPath = m_strRecordPath;
            uff.m_strChannelText = m_strChannelText;
            if (CSurfaceDoc* doc = GetSurfaceDoc())
                if (CMeasurementInfo* info =
                        doc->GetInstrumentData() ? doc->GetInstrumentData()->GetMeasurementInfo() : nullptr)
                    uff.m_strStandardText = info->GetText(94);
            // A total job covers the whole tree from the top surface. Otherwise the segment of the
            // selected cell is written, and without a selection nothing is.
            if (totalJob)
                uff.ExportUff(m_map.m_pTop, kUffTree, -1, -1);
            else if (m_map.m_nSelectedCell >= 0)
                uff.ExportSurfaceUff(m_map.m_cells[static_cast<std::size_t>(m_map.m_nSelectedCell)].segment,
                                     false);
            // Kept for the next export. A write that throws skips these lines, so the earlier
            // texts remain.
            m_strRecordPath = uff.m_strRecordPath;
            m_strChannelText = uff.m_strChannelText;
        }
    });
    // The record paths were shown in the status bar, so it is reset after success and failure
    // alike.
    ShowIdlePrompt();
}

// Collects all that the launch needs into one structure, lets LaunchMapping do the checks and the
// writing, and turns its result into members and messages. The callbacks supply the parts that
// need the user interface: the question, the status bar and the wait cursor.
void CSurfaceView::OnLaunchMapping()
{
    MappingLaunch launch;
    launch.top = m_map.m_pTop;
    launch.selected = m_map.m_nSelectedCell >= 0
                          ? m_map.m_cells[static_cast<std::size_t>(m_map.m_nSelectedCell)].segment
                          : nullptr;
    launch.mapSpectrumType = m_nMapSpectrumType;
    launch.aWeighted = m_bAWeighted;
    // The same status display as in the file export.
    launch.onRecord = ShowRecordPath;
    ProgramVersion(launch.program, launch.version);
    launch.recordPath = m_strRecordPath;
    launch.channelText = m_strChannelText;
    if (CSurfaceDoc* doc = GetSurfaceDoc())
        if (CMeasurementInfo* info =
                doc->GetInstrumentData() ? doc->GetInstrumentData()->GetMeasurementInfo() : nullptr) {
            launch.headerField3 = info->GetText(3);
            launch.headerField5 = info->GetText(5);
        }
    launch.askDiffering = [] {
        return platform::CurrentPrompts().MessageBox(
                   Str(736, "Areas for Segments modified.\nContinue mapping?"), "Phonara",
                   platform::MB_OKCANCEL) == platform::IDOK;
    };
    // Passed as a function, so the profile's command is read only if a backend has to be made.
    auto make = s_makeBackend ? s_makeBackend : [] {
        return CreateProgramMappingBackend(
            GetMainApp().GetProfileString("MAPEXPORT", "Command", "", false, true));
    };
    // The checks and the question run under the plain cursor; the wait cursor comes with the writing.
    bool waiting = false;
    // Captures a local by reference, which is valid because LaunchMapping is called in this same
    // function.
    launch.writing = [&waiting] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        waiting = true;
    };
    const MappingLaunchResult result = LaunchMapping(launch, m_pMappingServer, make);
    // Restores only what was set: a launch that ends before writing has pushed no cursor.
    if (waiting)
        QApplication::restoreOverrideCursor();
    // Taken over whatever the outcome; the average sizes below only if the checks were made.
    m_strRecordPath = result.recordPath;
    m_strChannelText = result.channelText;
    if (result.checked) {
        m_dAvgSegmentWidth = result.avgWidth;
        m_dAvgSegmentHeight = result.avgHeight;
    }
    // Positive results are also the resource numbers of their messages, and -1 stands for a file
    // error that brings its own text.
    if (result.message == 638)
        Message(638, "The Mapping requires that the Surface has at least 3 rows and 3 columns");
    else if (result.message == 639)
        Message(639, "Surface cannot be mapped.\nA least one Area must be defined.");
    else if (result.message == 646)
        Message(646, "Could not Start the Mapping Software.");
    else if (result.message == -1 && !result.fileError.empty())
        platform::CurrentPrompts().MessageBox(result.fileError, "Phonara", 0x10);
}

namespace {

// The quantities the mapping program can be given, by the measurement's standard text.
std::vector<int> MappingChoices(const std::string& standard)
{
    // The measurement keeps its standard as text, so it is compared with the names from the
    // resources. A text that matches none gives an empty list.
    auto is = [&](unsigned id, const char* fallback) { return standard == Str(id, fallback); };
    if (is(267, "None") || is(278, "None") || is(268, "ISO 9614-2") || is(269, "ECMA-160") ||
        is(270, "ANSI S12.12") || is(272, "Press/Intensity"))
        return {47, 48, 50};
    if (is(273, "Press/Reactive"))
        return {48, 63};
    if (is(274, "Press/Velocity"))
        return {48, 64};
    if (is(275, "Velocity/Intensity"))
        return {47, 64};
    if (is(276, "Ch.1/Real"))
        return {48, 65};
    if (is(277, "Dual Channel"))
        return {66, 67};
    if (is(271, "ISO 140"))
        return {47, 48, 50, 69, 70};
    return {};
}

int KeyPlusOne(std::int32_t key)
{
    // Added in 64 bits and limited, so the largest key stays at the 32-bit maximum instead of
    // wrapping to a negative position.
    return static_cast<int>(std::min<std::int64_t>(std::int64_t(key) + 1, INT32_MAX));
}

} // namespace

// Fills an axis page and a legend page from the map, runs the dialog and, after OK, writes
// everything back: legend first, then saved defaults, window and grid, and last a rebuild if the
// legend changed. Cancel returns false; the mapping spectrum may by then have been moved to a
// permitted one.
bool CSurfaceView::ShowProperties(int page, int)
{
    CGraphSurface& graph = Graph();
    CSurfaceDoc* doc = GetSurfaceDoc();
    CInstrumentData* data = doc ? doc->GetInstrumentData() : nullptr;
    CHistorySheet sheet(350u, this);

    // Axis: 1-based positions.
    CSurfaceProperties axis;
    axis.m_nColLower = KeyPlusOne(m_map.m_nMinCol);
    axis.m_nColUpper = KeyPlusOne(m_map.m_nMaxCol);
    axis.m_nRowLower = KeyPlusOne(m_map.m_nMinRow);
    axis.m_nRowUpper = KeyPlusOne(m_map.m_nMaxRow);
    axis.m_nColMin = KeyPlusOne(graph.m_nFirstCol);
    // The last visible column is first + count - 1: a window from 2 over 4 columns ends at 5 and
    // is shown as 6.
    axis.m_nColMax = KeyPlusOne(static_cast<std::int32_t>(
        std::min<std::int64_t>(std::int64_t(graph.m_nFirstCol) + graph.m_nColCount - 1, INT32_MAX)));
    axis.m_nRowMin = KeyPlusOne(graph.m_nFirstRow);
    axis.m_nRowMax = KeyPlusOne(static_cast<std::int32_t>(
        std::min<std::int64_t>(std::int64_t(graph.m_nFirstRow) + graph.m_nRowCount - 1, INT32_MAX)));
    // The page opens on a chosen range only when the window differs from the whole surface.
    axis.m_nColMode = axis.m_nColMin != axis.m_nColLower || axis.m_nColMax != axis.m_nColUpper ? 1 : 0;
    axis.m_nRowMode = axis.m_nRowMin != axis.m_nRowLower || axis.m_nRowMax != axis.m_nRowUpper ? 1 : 0;
    axis.m_bShowGrid = m_map.m_bGrid ? 1 : 0;
    sheet.AddPage(&axis);

    // Legend: a following item is offered for single bands (band -200).
    CParamSelect legend(data);
    legend.m_nFlags = GetModel().m_nLegendFilter;
    legend.m_nLimit = 4;
    legend.m_nHelpId = 389;
    legend.m_bShowColors = 1;
    // Copies, because the items are overwritten after OK while the comparison still needs their
    // old state.
    const std::array<SurfaceLegendItem, 4> opened = m_map.m_items;
    const std::array<std::int32_t, 4> openedFollow = m_map.m_bFollowBand,
                                      openedWeighting = m_map.m_nBandWeighting;
    for (std::size_t i = 0; i < 4; ++i) {
        const SurfaceLegendItem& item = opened[i];
        legend.m_nColor[i] = FindStandardColor(item.color);
        // Id 1 marks an empty slot.
        if (item.def.ParamID == 1)
            continue;
        CParamDef def = item.def;
        // A following item is handed to the page in its general form, with its stored weighting
        // and band -200, not with the band it happens to show now.
        if (openedFollow[i]) {
            def.FreqWeighting = openedWeighting[i];
            def.BandType = def.ParamID == 61 ? 1 : (m_map.m_pTop ? m_map.m_pTop->GetBandType() : 4);
            def.Band = -200;
        }
        legend.m_chosen.push_back(def);
    }
    std::string standard;
    if (CMeasurementInfo* info = data ? data->GetMeasurementInfo() : nullptr)
        standard = info->GetText(94);
    std::vector<int> choices = MappingChoices(standard);
    // A mapping spectrum that the standard does not offer is replaced by the first choice. An
    // empty list leaves it alone.
    if (!choices.empty() && std::find(choices.begin(), choices.end(), m_nMapSpectrumType) == choices.end())
        m_nMapSpectrumType = choices.front();
    legend.SetUFFSpectra(static_cast<int>(choices.size()), choices.data(), m_nMapSpectrumType,
                         m_bAWeighted ? 1 : 0);
    sheet.AddPage(&legend);
    sheet.SetStartPage(page);

    if (sheet.DoModal() != platform::IDOK)
        return false;

    // The legend.
    bool changed = false;
    for (std::size_t i = 0; i < 4; ++i) {
        SurfaceLegendItem& item = m_map.m_items[i];
        // Slots beyond the chosen ones become empty.
        const CParamDef chosen = i < legend.m_chosen.size() ? legend.m_chosen[i] : CParamDef(1);
        if (legend.m_bColorSelected[i] && legend.m_nColor[i] >= 0)
            item.color = GetStandardColor(legend.m_nColor[i]);
        CParamDef previous = opened[i].def;
        // The old item is put into the page's form before it is compared, or each following item
        // would look changed. Its band type is taken from the choice and so does not count as a
        // difference.
        if (openedFollow[i]) {
            previous.FreqWeighting = openedWeighting[i];
            previous.BandType = chosen.BandType;
            previous.Band = -200;
        }
        const bool same = previous.ParamID == chosen.ParamID &&
                          previous.FreqWeighting == chosen.FreqWeighting &&
                          previous.BandType == chosen.BandType && previous.Band == chosen.Band;
        // Band -200 is how the page returns an item that follows the band.
        m_map.m_bFollowBand[i] = chosen.Band == -200 ? 1 : 0;
        item.def = chosen;
        if (m_map.m_bFollowBand[i])
            m_map.m_nBandWeighting[i] = chosen.FreqWeighting;
        // A newly chosen item is shown, even if the one before it in this slot was switched off.
        if (!same) {
            item.bShown = 1;
            changed = true;
        }
    }
    // Must follow the loop, which has just replaced the definitions and the follow flags.
    m_map.ApplyBandChoice();
    int mapType = m_nMapSpectrumType, aWeighted = m_bAWeighted ? 1 : 0;
    legend.GetUFFSpectrum(mapType, aWeighted);
    m_nMapSpectrumType = mapType;
    m_bAWeighted = aWeighted != 0;
    const std::string section = ProfileSection(doc);
    if (legend.m_bSaveAsDefault) {
        std::vector<CParamDef> list;
        for (const SurfaceLegendItem& item : m_map.m_items)
            list.push_back(item.def);
        const std::vector<std::uint8_t> bytes = WriteParamDefList(list);
        GetMainApp().WriteProfileBinary(section, "Surface PDefs", bytes.data(),
                                        static_cast<std::uint32_t>(bytes.size()), false, true);
        for (int i = 0; i < 4; ++i)
            GetMainApp().WriteProfileInt(
                section, "Surface Color" + std::to_string(i),
                static_cast<std::int32_t>(m_map.m_items[static_cast<std::size_t>(i)].color), false, true);
        GetMainApp().WriteProfileInt(section, "Map Spectrum Type", m_nMapSpectrumType, false, true);
    }

    // The window and the grid.
    if (axis.m_nColMode == 1) {
        // Back from positions counted from 1: columns 3 to 7 give first 2 and count 5.
        graph.m_nFirstCol = axis.m_nColMin - 1;
        graph.m_nColCount = axis.m_nColMax - axis.m_nColMin + 1;
    } else {
        // The whole surface again, with the same cap as in SetXRange.
        graph.m_nFirstCol = m_map.m_nMinCol;
        graph.m_nColCount = static_cast<std::int32_t>(
            std::min<std::int64_t>(std::int64_t(m_map.m_nMaxCol) - m_map.m_nMinCol + 1, 1 << 20));
    }
    if (axis.m_nRowMode == 1) {
        graph.m_nFirstRow = axis.m_nRowMin - 1;
        graph.m_nRowCount = axis.m_nRowMax - axis.m_nRowMin + 1;
    } else {
        graph.m_nFirstRow = m_map.m_nMinRow;
        graph.m_nRowCount = static_cast<std::int32_t>(
            std::min<std::int64_t>(std::int64_t(m_map.m_nMaxRow) - m_map.m_nMinRow + 1, 1 << 20));
    }
    m_map.m_bGrid = graph.m_bGrid = axis.m_bShowGrid != 0;
    if (axis.m_bSaveAsDefault)
        GetMainApp().WriteProfileInt(section, "Surface grid", axis.m_bShowGrid, false, true);
    // Saves the window in m_map while the graph still holds it, before any rebuild.
    SaveZoom();
    if (changed) {
        // The window and the selected cell are kept across the rebuild and set again, so changing
        // the legend does not move the view.
        const std::int32_t firstCol = graph.m_nFirstCol, colCount = graph.m_nColCount;
        const std::int32_t firstRow = graph.m_nFirstRow, rowCount = graph.m_nRowCount;
        const std::int32_t selected = m_map.m_nSelectedCell;
        m_map.ResetCurrentToDisplayed();
        m_map.BuildMap();
        m_map.SelectCell(selected);
        // The display document and the legend boxes below the map follow the new items (the hint
        // below reaches the other views only).
        FillDisplayDoc();
        FillLegendBoxes();
        graph.m_nFirstCol = firstCol, graph.m_nColCount = colCount;
        graph.m_nFirstRow = firstRow, graph.m_nRowCount = rowCount;
    }
    Redraw();
    // Every other view of the document hears what changed: 128 a changed map, else 4 the window.
    if (CSurfaceDoc* doc = GetSurfaceDoc()) {
        // A new window or grid alone does not make the document modified; a new legend does.
        if (changed)
            doc->SetModifiedFlag(true);
        doc->UpdateAllViews(this, changed ? kHintRebuild : kHintRedraw, nullptr);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The surface spectrum.

CSurfaceSpectrumView::CSurfaceSpectrumView(QWidget* parent)
    : CSpectrumView(parent),
      m_band(std::make_unique<SurfaceViewBand>(
          std::array<QCheckBox*, 4>{GetLegendBox(0), GetLegendBox(1), GetLegendBox(2), GetLegendBox(3)},
          GetReadoutLabel(), [this](int i, bool shown) { OnLegendClicked(i, shown); }))
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setMouseTracking(false);
    setMinimumSize(20, 20);
    // The display document draws through the surface spectrum graph.
    GetDisplayDoc().SetGraph(std::make_unique<CGraphSurfaceSpectrum>(&GetDisplayDoc()));
    m_band->Layout(GraphRect().bottom, width());
    // The spectrum view's state as this pane starts: the surface legend's filter, levels from -20 dB
    // for "Show All", autoscaled, as bars; the legend items in the surface colours.
    CSpectrumModel& state = GetSpectrumModel();
    // These settings are this pane's start values; the slots start as id 1, which means empty,
    // until LoadDataSettings fills them.
    state.m_nDisplayFlags = paramselect::kSurfaceMap;
    state.m_showAllRange = {kShowAllMin, kShowAllMax};
    state.m_autoscaleRange = {20.0, 130.0};
    state.m_nYMode = CSpectrumModel::yAutoscale;
    state.m_bBar = 1;
    // Red is in the lowest byte, so 128 is dark red and 255 bright red. BuildSpectrum starts from
    // the same four before it reads the stored ones.
    const std::array<std::uint32_t, 4> colors{128, 32768, 255, 0};
    for (std::size_t i = 0; i < 4; ++i) {
        state.m_slots[i] = SpectrumSlot{};
        state.m_slots[i].def = CParamDef(1);
        state.m_slots[i].color = colors[i];
    }
}

// The chosen items in slot order, with empty slots left out. The cast is needed only because the
// model's accessor is not const; nothing is changed.
std::vector<CParamDef> CSurfaceSpectrumView::Items() const
{
    std::vector<CParamDef> items;
    for (const SpectrumSlot& slot : const_cast<CSurfaceSpectrumView*>(this)->GetSpectrumModel().m_slots)
        if (slot.def.ParamID != 1)
            items.push_back(slot.def);
    return items;
}

// The model takes any value, negative ones for no cursor; the display document is moved only to a
// real bar.
void CSurfaceSpectrumView::SetCursor(std::int32_t bar)
{
    GetSpectrumModel().m_nCursor = bar;
    if (bar >= 0)
        GetDisplayDoc().SetIndexRange(0, 0, bar, bar);
}

// Holds because the constructor installs a CGraphSurfaceSpectrum.
CGraphSurfaceSpectrum& CSurfaceSpectrumView::Graph() const
{
    return *static_cast<CGraphSurfaceSpectrum*>(GetDisplayDoc().GetGraph());
}

void CSurfaceSpectrumView::FillDisplayDoc()
{
    CDisplayDoc& display = GetDisplayDoc();
    CGraphSurfaceSpectrum& graph = Graph();
    // Gives the graph the visible bars before its data is set up.
    SyncGraph();
    SetupSurfaceSpectrumGraph(display, graph, m_data);
    // A band the job leaves out is marked excluded in its status word too.
    for (std::size_t i = 0; i < graph.m_status.size() && i < m_data.excluded.size(); ++i)
        if (m_data.excluded[i])
            graph.m_status[i] |= 0x1;
    if (platform::Document* owner = GetDocument())
        display.SetTitle(owner->GetTitle());
    // Needed a second time: the axis limits and the cursor can be set only once the display
    // document has active data, which the setup has just supplied.
    SyncGraph();
}

// Copies the visible bars, grid, level range and cursor from the view to the graph. The opposite
// way is TakeGraphWindow.
void CSurfaceSpectrumView::SyncGraph()
{
    const CSpectrumModel& state = GetSpectrumModel();
    CGraphSurfaceSpectrum& graph = Graph();
    CDisplayDoc& display = GetDisplayDoc();
    graph.m_nFirstBar = state.m_nVisFirst;
    graph.m_nLastBar = state.m_nVisLast;
    display.SetGrid(state.m_bGrid);
    if (m_data.HasBars() && display.GetActiveData()) {
        const std::int32_t first = graph.VisibleFirst(m_data);
        // Bars are centred on whole numbers, so the axis runs half a bar further on each side:
        // first 3 with 5 bars gives 2.5 to 7.5.
        display.SetAxisMin(3, first - 0.5);
        display.SetAxisMax(3, first + graph.VisibleCount(m_data) - 0.5);
        display.SetAxisMin(2, m_data.bottom);
        display.SetAxisMax(2, m_data.top);
        // The view's cursor is the one drawn.
        if (state.m_nCursor >= 0 && state.m_nCursor < m_data.BarCount())
            display.SetIndexRange(0, 0, state.m_nCursor, state.m_nCursor);
    }
}

// Has to follow each call that changes the graph's window; otherwise the next SyncGraph would
// overwrite the new window with the old one.
void CSurfaceSpectrumView::TakeGraphWindow()
{
    CSpectrumModel& state = GetSpectrumModel();
    state.m_nVisFirst = Graph().m_nFirstBar;
    state.m_nVisLast = Graph().m_nLastBar;
    state.m_nXMode = m_data.HasBars() && Graph().IsZoomed(m_data) ? 2 : 0;
}

CSurfaceSpectrumView::~CSurfaceSpectrumView()
{
    // The bar cursor is kept under this view's own record as it moves: the spectrum view's record is
    // not written.
    if (platform::Document* owner = GetDocument()) {
        // Detached here, before the base class destructors run, so that they find no document to
        // write to.
        owner->RemoveView(this);
        OnDocumentDestroyed();
    }
}

void CSurfaceSpectrumView::OnDocumentClosing()
{
    platform::View::OnDocumentClosing();
}

bool CSurfaceSpectrumView::event(QEvent* e)
{
    return platform::View::event(e);
}

// Skips the spectrum view's handling; a drag is evaluated when the button is let go.
void CSurfaceSpectrumView::mouseMoveEvent(QMouseEvent* e)
{
    QWidget::mouseMoveEvent(e);
}

void CSurfaceSpectrumView::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The profile view's double click: the properties, on the page of the region hit.
    if (e->button() == Qt::LeftButton)
        OnLButtonDblClk(0, e->position().toPoint());
}

// Uses the plot rectangle of the last drawing.
int CSurfaceSpectrumView::HitTestRegion(QPoint point) const
{
    return PlotRegion(Graph().m_plot, point);
}

void CSurfaceSpectrumView::keyReleaseEvent(QKeyEvent* e)
{
    QWidget::keyReleaseEvent(e);
}

// The bar's band choice, which reaches the map as the first index of the cursor range. It reads
// the band range that BuildSpectrum has put in the model.
std::int32_t CSurfaceSpectrumView::GetBandOfBar(std::int32_t bar) const
{
    const SpectrumBarAxis& bands = const_cast<CSurfaceSpectrumView*>(this)->GetSpectrumModel().GetAxis();
    return SurfaceBarBandChoice(bar, bands.bandCount, bands.firstBand);
}

// The visible bars are passed to the graph at each paint, so a repaint is enough.
void CSurfaceSpectrumView::ApplyXRange()
{
    update();
}

// The pane above the legend band. There are no scroll bars here, so the width is the full one.
platform::Rect CSurfaceSpectrumView::GraphRect() const
{
    return platform::Rect{0, 0, width(), std::max(height() - SurfaceViewBand::kHeight, 0)};
}

void CSurfaceSpectrumView::resizeEvent(QResizeEvent* e)
{
    platform::View::resizeEvent(e);
    m_band->Layout(GraphRect().bottom, width());
}

// Box i belongs to set i; unused boxes are passed on as not present.
void CSurfaceSpectrumView::FillLegendBoxes()
{
    for (std::size_t i = 0; i < 4; ++i) {
        const bool used = i < m_data.sets.size();
        m_band->SetBox(static_cast<int>(i), used, used ? m_data.sets[i].title : std::string(),
                       used ? m_data.sets[i].color : 0, used && m_data.sets[i].shown);
    }
}

// The flag is set in three places: the slot keeps it for the next build, the data set for the
// drawing, and m_data for the legend boxes.
void CSurfaceSpectrumView::OnLegendClicked(int i, bool shown)
{
    const auto k = static_cast<std::size_t>(i & 3);
    GetSpectrumModel().m_slots[k].bShown = shown ? 1 : 0;
    std::size_t at = 0;
    for (CZRDataSet* set : GetDisplayDoc().GetDataItems())
        if (auto* data = dynamic_cast<CDataSet*>(set); data && at++ == k)
            data->m_bShown = shown ? 1 : 0;
    if (k < m_data.sets.size())
        m_data.sets[k].shown = shown;
    update();
    setFocus();
}

// Null without a surface document, which most operations here take as a reason to do nothing.
CTopSurface* CSurfaceSpectrumView::Top() const
{
    auto* doc = dynamic_cast<CSurfaceDoc*>(GetDocument());
    return doc ? doc->GetTopSurface() : nullptr;
}

void CSurfaceSpectrumView::OnInitialUpdate()
{
    LoadDataSets();
    auto* doc = dynamic_cast<CSurfaceDoc*>(GetDocument());
    // Set before the bars are built: BuildSpectrum keeps a cursor that fits and would otherwise
    // choose its default bar.
    const std::int32_t saved = SavedSpectrumCursor(doc);
    if (saved >= 0)
        SetCursor(saved);
    SetupGraph(-1, -1);
}

// Loads the legend list under the standard's entry into the slots, with the remaining slots empty.
// m_strListEntry is kept because the properties save the list under the same entry.
void CSurfaceSpectrumView::LoadDataSettings()
{
    auto* doc = dynamic_cast<CSurfaceDoc*>(GetDocument());
    CTopSurface* top = Top();
    m_strListEntry = SurfaceSpecParamKey(top ? top->m_nStandard : 5, "Spectrum PDefs");
    std::unique_ptr<std::uint8_t[]> stored;
    std::uint32_t bytes = 0;
    GetMainApp().GetProfileBinary(ProfileSection(doc), m_strListEntry, stored, bytes, false, true);
    const std::vector<CParamDef> items = SurfaceSpectrumItems(stored.get(), bytes, HoldsOf(doc));
    CSpectrumModel& state = GetSpectrumModel();
    for (std::size_t i = 0; i < 4; ++i)
        state.m_slots[i].def = i < items.size() ? items[i] : CParamDef(1);
    state.m_bGrid = GetMainApp().GetProfileInt("Spectrum", "Spectrum grid", 1, false, true) != 0 ? 1 : 0;
    GetDisplayDoc().SetGrid(state.m_bGrid);
}

void CSurfaceSpectrumView::Rebuild()
{
    BuildSpectrum(-1, -1);
}

// Builds the bars for the current surface, which is the segment selected in the map, and brings
// the model, graph and legend in line with them. The range arguments are not used.
void CSurfaceSpectrumView::BuildSpectrum(std::int32_t, std::int32_t)
{
    // Cleared first, so a paint does not try again and again when there is no surface.
    m_bSetupPending = false;
    CTopSurface* top = Top();
    if (!top)
        return;
    CSurface* segment = top->GetCurrentSurface();
    if (!segment)
        return;
    auto* doc = dynamic_cast<CSurfaceDoc*>(GetDocument());
    std::array<std::uint32_t, 4> colors{128, 32768, 255, 0};
    const std::string section = ProfileSection(doc);
    for (int i = 0; i < 4; ++i)
        colors[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(GetMainApp().GetProfileInt(
            section, "Spectrum Color" + std::to_string(i),
            static_cast<std::int32_t>(colors[static_cast<std::size_t>(i)]), false, true));
    // A blue first colour stored for surfaces becomes dark red: the blue marks inward bands.
    if (section == "Doc22" && colors[0] == 16711680u) {
        colors[0] = 128;
        GetMainApp().WriteProfileInt(section, "Spectrum Color0", 128, false, true);
    }
    CSpectrumModel& state = GetSpectrumModel();
    // The slots get the colours too, because the properties save them from there.
    for (std::size_t i = 0; i < 4; ++i)
        state.m_slots[i].color = colors[i];
    m_data = BuildSurfaceSpectrum(*top, *segment, Items(), colors, HoldsOf(doc));
    // Switched-off items stay off when another segment is selected.
    for (std::size_t i = 0; i < m_data.sets.size() && i < state.m_slots.size(); ++i)
        m_data.sets[i].shown = state.m_slots[i].bShown != 0;
    FillDisplayDoc();
    // The bands, the data range and the visible bars within it.
    state.SetBandRange(m_data.firstBand, m_data.bandCount);
    state.SetBarLabels(m_data.labels);
    state.m_nFullFirst = 0;
    // Bars count from 0, so 21 bands with gap and totals end at 23; an empty spectrum gives -1.
    state.m_nFullLast = m_data.BarCount() - 1;
    FillLegendBoxes();
    // The automatic range is kept here before ApplyLevelRange may overwrite the one in m_data.
    m_dAutoBottom = m_data.bottom;
    m_dAutoTop = m_data.top;
    ApplyLevelRange();
    Graph().m_pMeasurement = doc ? doc->GetInstrumentData() : nullptr;
    SyncGraph();
    // A cursor outside the bars goes to the first total, the last bar but one: with 24 bars that
    // is bar 22.
    if (const std::int32_t cursor = GetSpectrumModel().m_nCursor; m_data.HasBars())
        SetCursor(cursor < 0 || cursor >= m_data.BarCount() ? m_data.BarCount() - 2 : cursor);
    // Comes last, once the graph has the new bars and the visible range.
    TakeGraphWindow();
    update();
}

// Records the pane at another size through the same graph. The colour setting of the display
// document is noted and put back, since the screen uses it too.
platform::Picture CSurfaceSpectrumView::Record(int width, int height, int resolution, bool colors)
{
    SyncGraph();
    CDisplayDoc& display = GetDisplayDoc();
    CGraphSurfaceSpectrum& graph = Graph();
    const std::int32_t colorOutput = display.GetColorOutput();
    display.SetColorOutput(colors ? 1 : 0);
    platform::PictureRecorder recorder(width, height, resolution, resolution);
    const platform::Rect target{0, 0, width, height};
    graph.FillBackground(recorder, target);
    graph.Draw(recorder, target);
    graph.DrawSelectionAndCursor(recorder, target, true);
    display.SetColorOutput(colorOutput);
    // The screen's mapping comes back with the next painting.
    update();
    return recorder.Close();
}

bool CSurfaceSpectrumView::RenderMetafile(platform::Picture& picture, platform::Size size)
{
    int width = 0, height = 0, resolution = 0;
    // A zero size is replaced by the report's, as in the map.
    if (!Top() || !PictureSize(size, width, height, resolution))
        return false;
    picture = Record(width, height, resolution, true);
    return !picture.IsEmpty();
}

bool CSurfaceSpectrumView::RenderPicture(platform::Picture& picture, bool colors)
{
    int width = 0, height = 0, resolution = 96;
    if (!Top() || !ReportPictureSize(width, height, resolution))
        return false;
    picture = Record(width, height, resolution, colors);
    return !picture.IsEmpty();
}

// Built like the map's handler: each case gives the state and the action, and the end uses one of
// them.
bool CSurfaceSpectrumView::OnCmdMsg(unsigned id, int code, platform::CmdUI* ui)
{
    // Commands act on the bars of the selected segment (their enabling does not build them).
    if (code == platform::CN_COMMAND)
        BuildIfPending();
    bool enabled = true;
    std::function<void()> run;
    switch (id) {
    // The zoom commands are the profile view's, which run this view's zoom operations.
    case ID_ZOOM_IN:
        // With a single bar visible there is nothing left to zoom into.
        enabled = m_data.HasBars() && Graph().VisibleCount(m_data) > 1;
        run = [this, id, code, ui] { platform::View::OnCmdMsg(id, code, ui); };
        break;
    case ID_ZOOM_OUT:
    case ID_UNZOOM:
        enabled = m_data.HasBars() && Graph().IsZoomed(m_data);
        run = [this, id, code, ui] { platform::View::OnCmdMsg(id, code, ui); };
        break;
    case ID_ZOOM_RANGE:
        enabled = m_data.HasBars();
        run = [this, id, code, ui] { platform::View::OnCmdMsg(id, code, ui); };
        break;
    case ID_PROPERTIES:
        run = [this] { ShowProperties(); };
        break;
    case ID_EXPORT_SPREADSHEET:
        enabled = m_data.HasBars();
        run = [this] { OnExportToSpreadsheet(); };
        break;
    case ID_EXCLUDE_BANDS:
    case ID_INCLUDE_BANDS:
        // The two ends are put in order first, so the direction of the selection does not matter.
        // Enabled when at least one band in it would change.
        enabled =
            Top() && CanSetBandsExcluded(*Top(), std::min(m_nSelFirstBar, m_nSelLastBar),
                                         std::max(m_nSelFirstBar, m_nSelLastBar), id == ID_EXCLUDE_BANDS);
        run = [this, id] { id == ID_EXCLUDE_BANDS ? OnExcludeBands() : OnIncludeBands(); };
        break;
    default:
        if (IsProfileOnlyCommand(id, true))
            return GetDocument() && GetDocument()->OnCmdMsg(id, code, ui);
        // Zoom operations reach this view's ZoomIn, ZoomOut, Unzoom and ZoomToSelection through
        // the base class.
        return platform::View::OnCmdMsg(id, code, ui);
    }
    if (code == platform::CN_UPDATE_COMMAND_UI) {
        if (ui)
            ui->Enable(enabled);
        return true;
    }
    if (enabled)
        run();
    return true;
}

// Sets the drawn range by mode: 0 takes the full range, 2 the user's, and anything else the
// automatic one. A user range whose top is not above its bottom also falls back to the automatic
// one.
void CSurfaceSpectrumView::ApplyLevelRange()
{
    if (!m_data.HasBars())
        return;
    if (m_nRangeMode == 0) {
        m_data.bottom = GetSpectrumModel().m_showAllRange.min;
        m_data.top = GetSpectrumModel().m_showAllRange.max;
    } else if (m_nRangeMode == 2 && m_dUserMax > m_dUserMin) {
        m_data.bottom = m_dUserMin;
        m_data.top = m_dUserMax;
    } else {
        m_data.bottom = m_dAutoBottom;
        m_data.top = m_dAutoTop;
    }
}

// Follows the pattern of the four zoom operations: model to graph, change in the graph, graph to
// model, repaint.
void CSurfaceSpectrumView::ZoomIn()
{
    SyncGraph();
    Graph().ZoomWindowIn(m_data);
    TakeGraphWindow();
    update();
}

void CSurfaceSpectrumView::ZoomOut()
{
    SyncGraph();
    Graph().ZoomWindowOut(m_data);
    TakeGraphWindow();
    update();
}

void CSurfaceSpectrumView::Unzoom()
{
    SyncGraph();
    Graph().UnzoomWindow();
    TakeGraphWindow();
    update();
}

void CSurfaceSpectrumView::ZoomToSelection()
{
    SyncGraph();
    // The bars come from the last drag or from the last Delete or Insert key.
    Graph().ZoomWindowTo(m_data, m_nSelFirstBar, m_nSelLastBar);
    TakeGraphWindow();
    update();
}

// Offers level range, grid and legend, and after OK stores them in the model, the view and, if
// asked, the profile. Only a changed legend needs a new build; a new range is applied to the bars
// at hand.
bool CSurfaceSpectrumView::ShowProperties(int page, int)
{
    auto* doc = dynamic_cast<CSurfaceDoc*>(GetDocument());
    CInstrumentData* data = doc ? doc->GetInstrumentData() : nullptr;
    CHistorySheet sheet(1301u, this);
    CSpecProperties axis;
    axis.m_dShowAllMin = GetSpectrumModel().m_showAllRange.min;
    axis.m_dShowAllMax = GetSpectrumModel().m_showAllRange.max;
    axis.m_dAutoMin = m_dAutoBottom;
    axis.m_dAutoMax = m_dAutoTop;
    // Outside the user mode the page starts from the range drawn now, so switching over changes
    // nothing until it is edited.
    axis.m_dUserMin = m_nRangeMode == 2 ? m_dUserMin : m_data.bottom;
    axis.m_dUserMax = m_nRangeMode == 2 ? m_dUserMax : m_data.top;
    axis.m_nRangeMode = m_nRangeMode;
    axis.m_bGrid = GetSpectrumModel().m_bGrid != 0 ? 1 : 0;
    axis.m_bBar = 1;
    axis.m_bContour = 0;
    axis.m_bSurface = 1;
    axis.m_bDose = 0;
    sheet.AddPage(&axis);
    CParamSelect legend(data);
    legend.m_nFlags = GetSpectrumModel().m_nDisplayFlags;
    legend.m_nLimit = 4;
    legend.m_nHelpId = 390;
    legend.m_chosen = Items();
    // The page works on m_chosen, so the old list is kept apart for the comparison.
    const std::vector<CParamDef> opened = legend.m_chosen;
    sheet.AddPage(&legend);
    sheet.SetStartPage(page);
    if (sheet.DoModal() != platform::IDOK)
        return false;

    const std::string section = ProfileSection(doc);
    bool rebuild = false;
    std::vector<CParamDef> chosen = legend.m_chosen;
    // The model has four slots.
    if (chosen.size() > 4)
        chosen.resize(4);
    if (chosen != opened) {
        for (std::size_t i = 0; i < 4; ++i)
            GetSpectrumModel().m_slots[i].def = i < chosen.size() ? chosen[i] : CParamDef(1);
        rebuild = true;
    }
    // Saves the list and the colours now in the slots, whether or not the list was changed.
    if (legend.m_bSaveAsDefault) {
        const std::vector<std::uint8_t> bytes = WriteParamDefList(chosen);
        GetMainApp().WriteProfileBinary(section, m_strListEntry, bytes.data(),
                                        static_cast<std::uint32_t>(bytes.size()), false, true);
        for (int i = 0; i < 4; ++i)
            GetMainApp().WriteProfileInt(
                section, "Spectrum Color" + std::to_string(i),
                static_cast<std::int32_t>(GetSpectrumModel().m_slots[static_cast<std::size_t>(i)].color),
                false, true);
    }
    GetSpectrumModel().m_bGrid = axis.m_bGrid != 0 ? 1 : 0;
    GetDisplayDoc().SetGrid(GetSpectrumModel().m_bGrid);
    m_nRangeMode = axis.m_nRangeMode;
    // The user's limits are taken only in that mode and are kept when another is chosen.
    if (m_nRangeMode == 2) {
        m_dUserMin = axis.m_dUserMin;
        m_dUserMax = axis.m_dUserMax;
    }
    if (axis.m_bSaveAsDefault)
        GetMainApp().WriteProfileInt(section, "Spectrum grid", axis.m_bGrid, false, true);
    // Rebuild applies the level range itself, so one of the two is enough.
    if (rebuild)
        Rebuild();
    else
        ApplyLevelRange();
    update();
    return true;
}

// A cursor message from another view only marks the bars as out of date; moving quickly across the
// map then costs one build per paint. The messages listed below build at once, and the others just
// repaint.
void CSurfaceSpectrumView::OnUpdate(platform::View* sender, std::intptr_t hint, platform::ArchiveObject*)
{
    if (sender == this)
        return;
    // Another view selected a segment: the bars are built again at the next paint.
    if (hint == kHintCursor && sender) {
        m_bSetupPending = true;
        update();
        return;
    }
    if (hint == kHintCursor || hint == kHintCurrentSurface || hint == 0 || hint == kHintRebuild ||
        hint == CSurfaceView::kHintPrintRefresh)
        Rebuild();
    else
        update();
}

// Moves the cursor to a bar, brings it into view, stores it and tells the other views. A bar
// outside the spectrum is ignored, so the arrow keys stop at both ends.
void CSurfaceSpectrumView::SetCursorBar(std::int32_t bar)
{
    if (!m_data.HasBars() || bar < 0 || bar >= m_data.BarCount())
        return;
    SetCursor(bar);
    // A cursor leaving the zoomed window takes the window with it.
    SyncGraph();
    CGraphSurfaceSpectrum& graph = Graph();
    if (graph.IsZoomed(m_data)) {
        // The window keeps its width and moves just far enough: if it shows bars 5 to 8, bar 9
        // gives 6 to 9 and bar 4 gives 4 to 7.
        const std::int32_t first = graph.VisibleFirst(m_data), count = graph.VisibleCount(m_data);
        if (bar < first)
            graph.ZoomWindowTo(m_data, bar, bar + count - 1);
        else if (bar >= first + count)
            graph.ZoomWindowTo(m_data, bar - count + 1, bar);
    }
    TakeGraphWindow();
    update();
    // Stored before the other views hear of it.
    SaveSpectrumCursor(dynamic_cast<CSurfaceDoc*>(GetDocument()), bar);
    // The display document's cursor move sends the bar's band choice to the document's views.
    if (CGraphHistory* graph = GetGraph())
        graph->SetCursorIndex(bar);
}

void CSurfaceSpectrumView::OnExcludeBands()
{
    SetBandsExcluded(true);
}

void CSurfaceSpectrumView::OnIncludeBands()
{
    SetBandsExcluded(false);
}

// Writes the mask of the top surface, which belongs to the whole job and not to the segment shown,
// and then has all views build again.
void CSurfaceSpectrumView::SetBandsExcluded(bool excluded)
{
    CTopSurface* top = Top();
    if (!top)
        return;
    ::SetBandsExcluded(*top, std::min(m_nSelFirstBar, m_nSelLastBar), std::max(m_nSelFirstBar, m_nSelLastBar),
                       excluded);
    // The map is rebuilt on the surface it displays, not on the selected segment.
    CSurfaceSplitFrame* frame = FrameOf(this);
    if (frame && frame->m_pMap && frame->m_pMap->Map().m_pTop == top) {
        // With a map on the same top surface, that map knows which surface it displays.
        frame->m_pMap->Map().ResetCurrentToDisplayed();
    } else if (CSurface* current = top->GetCurrentSurface()) {
        // Without one, the parent of the current segment is taken, or the top surface if it has
        // none.
        top->SetCurrentSurface(current->GetParent() ? current->GetParent() : top);
    }
    if (auto* doc = dynamic_cast<CSurfaceDoc*>(GetDocument())) {
        doc->SetModifiedFlag(true);
        // Sent without a sender, so this view takes part as well and the map treats it as a new
        // current surface.
        doc->UpdateAllViews(nullptr, kHintCurrentSurface, nullptr);
    }
}

// Does the postponed build before anything reads the bars. While a print item is rendered it stays
// pending, because the current surface is then the item's.
void CSurfaceSpectrumView::BuildIfPending()
{
    auto* doc = dynamic_cast<CSurfaceDoc*>(GetDocument());
    if (m_bSetupPending && !(doc && doc->IsPrintingItem()))
        Rebuild();
}

// Builds if needed, fills the strip behind the legend and draws the bars above it, clipped to
// their own area.
void CSurfaceSpectrumView::paintEvent(QPaintEvent*)
{
    BuildIfPending();
    QPainter painter(this);
    const platform::Rect graph = GraphRect();
    painter.fillRect(QRect(0, graph.bottom, width(), height() - graph.bottom), palette().window());
    painter.setClipRect(QRect(0, 0, graph.right, graph.bottom));
    platform::PainterContext dc(painter, platform::DeviceKind::Display);
    SyncGraph();
    CGraphSurfaceSpectrum& spectrum = Graph();
    spectrum.FillBackground(dc, graph);
    spectrum.Draw(dc, graph);
    spectrum.DrawSelectionAndCursor(dc, graph, true);
    std::string readout;
    spectrum.GetReadOutText(readout);
    m_band->SetReadout(readout);
}

void CSurfaceSpectrumView::mousePressEvent(QMouseEvent* e)
{
    setFocus();
    // The bar under the mouse has to be looked up in the bars of the segment selected now.
    BuildIfPending();
    if (e->button() != Qt::LeftButton || e->position().y() >= GraphRect().bottom)
        return;
    SyncGraph();
    // Remembered as the start of a drag until the button is let go. The release handler and the
    // key handler take a negative value as no drag.
    m_pressBar = Graph().BarFromPoint(static_cast<int>(e->position().x()));
    SetCursorBar(m_pressBar);
}

// Two different bars make a selection and open its menu; a press and release on the same bar is a
// plain click, already handled by the press.
void CSurfaceSpectrumView::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || m_pressBar < 0)
        return;
    SyncGraph();
    const std::int32_t end = Graph().BarFromPoint(static_cast<int>(e->position().x()));
    const std::int32_t first = m_pressBar;
    // Cleared before the early returns and before the menu opens, so that keys are accepted again.
    m_pressBar = -1;
    if (end < 0 || end == first)
        return;
    // Ordered here, so a drag to the left selects the same bars as one to the right.
    m_nSelFirstBar = std::min(first, end);
    m_nSelLastBar = std::max(first, end);
    // "SURFACEBARSELECTION"
    RunCommandMenu(*this,
                   {{"&Zoom range", ID_ZOOM_RANGE},
                    {"Exclude Bands", ID_EXCLUDE_BANDS},
                    {"&Include Bands", ID_INCLUDE_BANDS}},
                   e->globalPosition().toPoint());
}

void CSurfaceSpectrumView::contextMenuEvent(QContextMenuEvent* e)
{
    ShowContextMenu(e->pos());
}

// Enabling is asked of OnCmdMsg for each entry when the menu opens.
void CSurfaceSpectrumView::ShowContextMenu(QPoint point)
{
    // "BAR"
    RunCommandMenu(*this,
                   {{"Zoom &in\tCtrl+Up Arrow", ID_ZOOM_IN},
                    {"Zoom &out\tCtrl+Dn Arrow", ID_ZOOM_OUT},
                    {"&Unzoom", ID_UNZOOM},
                    {"", 0},
                    {"Export to Spreadsheet...", ID_EXPORT_SPREADSHEET},
                    {"", 0},
                    {"&Properties", ID_PROPERTIES}},
                   mapToGlobal(point));
}

void CSurfaceSpectrumView::OnExportToSpreadsheet()
{
    const std::string answer = ExportFileDialog(Str(1301, "Spectrum"));
    // One marker character and the path; anything shorter is no answer.
    if (answer.size() < 2)
        return;
    const std::string path = answer.substr(1);
    std::unique_ptr<CExportTo> writer = CreateExportWriter(path);
    platform::FileException error(platform::FileException::none);
    if (!writer->Open(path, error)) {
        platform::CurrentPrompts().MessageBox(error.what(), "Phonara", 0x10);
        return;
    }
    const bool written = WriteExportFile(*writer, [&] {
        ExportSurfaceSpectrum(*writer, m_data, HeaderLines(dynamic_cast<CSurfaceDoc*>(GetDocument())), "dB");
    });
    // The marker "*" asks for the file to be opened, which makes sense only once it is written.
    if (written && answer[0] == '*')
        OpenWithShell(path);
}

void CSurfaceSpectrumView::keyPressEvent(QKeyEvent* e)
{
    // The keys below work on bar numbers, so the bars must be current.
    BuildIfPending();
    // Keys are not taken while a drag over the bars holds the mouse.
    if ((m_pressBar >= 0 && (QGuiApplication::mouseButtons() & Qt::LeftButton)) ||
        QWidget::mouseGrabber() == this)
        return;
    CTopSurface* top = Top();
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab ||
        (enter && (e->modifiers() & Qt::AltModifier))) {
        // The profile view's keys: Tab to the next pane, Alt+Enter the properties.
        CHistoryView::OnKeyDown(enter ? 0x0D : 0x09, 1, 0);
        return;
    }
    switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (e->modifiers() & Qt::ControlModifier)
            e->key() == Qt::Key_Up ? ZoomIn() : ZoomOut();
        // Up and Down are used up even without Ctrl, where they do nothing.
        return;
    case Qt::Key_Left:
        // Bar -1 is refused by SetCursorBar, so Left on the first bar has no effect.
        SetCursorBar(GetSpectrumModel().m_nCursor - 1);
        return;
    case Qt::Key_Right:
        SetCursorBar(GetSpectrumModel().m_nCursor + 1);
        return;
    // The keys work on the bar under the cursor, and only if it lies within the band mask; on the
    // gap and the totals nothing happens.
    case Qt::Key_Delete:
    case Qt::Key_Insert:
        if (const std::int32_t cursor = GetSpectrumModel().m_nCursor;
            top && cursor >= 0 && cursor < top->GetBandCount()) {
            m_nSelFirstBar = m_nSelLastBar = cursor;
            e->key() == Qt::Key_Delete ? OnExcludeBands() : OnIncludeBands();
        }
        return;
    default:
        QWidget::keyPressEvent(e);
    }
}

// ---------------------------------------------------------------------------------------------
// The frame.

bool CSurfaceSplitFrame::OnCreateClient(platform::CreateContext& context)
{
    // The panes wait for the frame's placement, unless they are laid out afresh below.
    m_bFirstActivation = 1;
    // A frame not yet sized is laid out as 600 by 400.
    const QSize client = size().isEmpty() ? QSize(600, 400) : size();
    m_defaultSize = client;
    // A layout the document keeps from an earlier frame, as shares of the client area.
    bool savedLayout = false;
    m_pDoc = dynamic_cast<CInstrumentDoc*>(context.m_pCurrentDoc);
    if (m_pDoc && GetMainApp().GetProfileInt("General", "SaveWindowsPlacement", 1, false, true) != 0) {
        const CSplitPosition& saved = m_pDoc->GetSplitPosition();
        if (!saved.m_bUnset) {
            savedLayout = true;
            // Shares are turned into pixels: 0.4 of a height of 400 gives 160.
            m_layout.topHeight = static_cast<int>(std::lround(saved.m_topFraction * client.height()));
            m_layout.mapWidth = static_cast<int>(std::lround(saved.m_sideFraction * client.width()));
            // A pane shown again later takes the kept share; a share of nothing (its row or column was
            // hidden) gives it the first split's share instead.
            const SurfaceFrameLayout first = InitialSurfaceFrameLayout(client.height(), client.width());
            // Only a share strictly between 0 and 1 is taken over.
            m_topRatio = saved.m_topFraction > 0.0 && saved.m_topFraction < 1.0
                             ? saved.m_topFraction
                             : double(first.topHeight) / std::max(client.height(), 1);
            m_mapRatio = saved.m_sideFraction > 0.0 && saved.m_sideFraction < 1.0
                             ? saved.m_sideFraction
                             : double(first.mapWidth) / std::max(client.width(), 1);
            // The flags are stored in the order map, text, spectrum, the same as in
            // GetSplitPosition.
            m_bMapShown = saved.m_paneFlags[0] != 0;
            m_bTextShown = saved.m_paneFlags[1] != 0;
            m_bSpectrumShown = saved.m_paneFlags[2] != 0;
            // At least one pane has to show, so a layout with none gets the map.
            if (!m_bMapShown && !m_bTextShown && !m_bSpectrumShown)
                m_bMapShown = true;
        }
    }
    if (!savedLayout) {
        // The first split: the panes follow size changes from the start.
        m_layout = InitialSurfaceFrameLayout(client.height(), client.width());
        m_topRatio = double(m_layout.topHeight) / std::max(client.height(), 1);
        m_mapRatio = double(m_layout.mapWidth) / std::max(client.width(), 1);
        // Lets ApplySizes use the shares at once instead of waiting for the frame's placement.
        m_bFirstActivation = 0;
    }
    // The outer splitter has two rows. Its upper one holds the inner splitter with map and text
    // side by side, its lower one the spectrum.
    m_pOuter = new platform::SplitterWnd(this);
    if (!m_pOuter->CreateStatic(2, 1))
        return false;
    setWidget(m_pOuter);
    m_pTop = new platform::SplitterWnd(nullptr);
    if (!m_pTop->CreateStatic(1, 2))
        return false;
    m_pOuter->SetPane(0, 0, m_pTop);
    // The caller may name another class for the map pane; it must still be a CSurfaceView, or the
    // check below fails.
    auto mapClass = context.m_pNewViewClass ? context.m_pNewViewClass : [](QWidget* p) -> platform::View* {
        return new CSurfaceView(p);
    };
    m_pSpectrum = dynamic_cast<CSurfaceSpectrumView*>(m_pOuter->CreateView(
        1, 0, [](QWidget* p) -> platform::View* { return new CSurfaceSpectrumView(p); }, QSize(-1, -1),
        context, this));
    m_pMap = dynamic_cast<CSurfaceView*>(
        m_pTop->CreateView(0, 0, mapClass, QSize(m_layout.mapWidth, m_layout.topHeight), context, this));
    m_pText = dynamic_cast<CSurfaceTextView*>(m_pTop->CreateView(
        0, 1, [](QWidget* p) -> platform::View* { return new CSurfaceTextView(p); },
        QSize(0, m_layout.topHeight), context, this));
    // The rest of the frame uses the three panes without testing them, so creation fails if one is
    // missing.
    if (!m_pSpectrum || !m_pMap || !m_pText)
        return false;
    // Called when a splitter bar is let go; the argument false makes the frame read the new sizes.
    m_pOuter->m_onStopTracking = [this] { RecalcLayout(false); };
    m_pTop->m_onStopTracking = [this] { RecalcLayout(false); };
    SetFrameIcon(782);
    SetActiveView(m_pMap);
    // The splitters hold the rows and columns of the client area before they show.
    m_pOuter->resize(client);
    ApplyPanes();
    ActivateVisibleView(m_pMap);
    return true;
}

// Describes the layout as it would be stored now. It starts from the remembered shares and
// replaces a share by the measured one where both neighbours show: an upper row of 160 in a height
// of 400 gives 0.4.
void CSurfaceSplitFrame::GetSplitPosition(CSplitPosition& position) const
{
    position.m_bUnset = 0;
    position.m_topFraction = m_topRatio;
    position.m_sideFraction = m_mapRatio;
    // The shares as they show now: row 0 over the client height (nothing when map and text are
    // hidden, the remembered one when the spectrum is), column 0 over the client width (the
    // remembered one when map or text is hidden).
    if (m_pOuter && m_pOuter->height() > 0 && m_pOuter->width() > 0) {
        if (!m_bMapShown && !m_bTextShown)
            position.m_topFraction = 0.0;
        else if (m_bSpectrumShown)
            position.m_topFraction = double(m_pOuter->sizes().value(0)) / m_pOuter->height();
        if (m_bMapShown && m_bTextShown && m_pTop && m_pMap)
            position.m_sideFraction = double(InnerRow()->sizes().value(0)) / m_pOuter->width();
    }
    position.m_paneFlags[0] = m_bMapShown;
    position.m_paneFlags[1] = m_bTextShown;
    position.m_paneFlags[2] = m_bSpectrumShown;
}

// Writes the layout to the document, unless saving placements is switched off. It is compared
// first, so closing an untouched frame does not mark the document modified.
void CSurfaceSplitFrame::StoreLayout()
{
    if (!m_pDoc || GetMainApp().GetProfileInt("General", "SaveWindowsPlacement", 1, false, true) == 0)
        return;
    CSplitPosition& position = m_pDoc->GetSplitPosition();
    CSplitPosition now;
    GetSplitPosition(now);
    const bool changed =
        position.m_bUnset || position.m_topFraction != now.m_topFraction ||
        position.m_sideFraction != now.m_sideFraction || position.m_paneFlags[0] != now.m_paneFlags[0] ||
        position.m_paneFlags[1] != now.m_paneFlags[1] || position.m_paneFlags[2] != now.m_paneFlags[2];
    if (!changed)
        return;
    GetSplitPosition(position);
    m_pDoc->SetModifiedFlag(true);
}

void CSurfaceSplitFrame::closeEvent(QCloseEvent* e)
{
    // Done before the base class closes, while the panes still have their sizes.
    StoreLayout();
    CBaseSplitFrame::closeEvent(e);
}

// Takes the sizes on the screen into m_layout and the shares. With flags it also treats a pane of
// size 0 as hidden, which is right after a drag; before a toggle the flags are already known and
// stay.
void CSurfaceSplitFrame::ReadPaneSizes(bool flags)
{
    // Panes not laid out yet tell nothing.
    if (!m_pOuter->isVisible() || m_pOuter->height() <= 0 || m_pOuter->width() <= 0)
        return;
    const bool was[3] = {m_bMapShown, m_bTextShown, m_bSpectrumShown};
    // Read once, before anything is changed that could move the splitters.
    const QList<int> rows = m_pOuter->sizes(), columns = InnerRow()->sizes();
    const int top = m_pTop->isHidden() || m_pTop->parentWidget()->isHidden() ? 0 : rows.value(0);
    const int bottom = m_pSpectrum->isHidden() || m_pSpectrum->parentWidget()->isHidden() ? 0 : rows.value(1);
    const int map = m_pMap->isHidden() ? 0 : columns.value(0),
              text = m_pText->isHidden() ? 0 : columns.value(1);
    if (top > 0) {
        if (flags) {
            m_bMapShown = map > 0;
            m_bTextShown = text > 0;
        }
        // The top row's height is the spectrum's partner only while both rows show.
        if (bottom > 0 && m_pOuter->height() > 0) {
            m_layout.topHeight = top;
            m_topRatio = double(top) / m_pOuter->height();
        }
        // The map's width is remembered only while text stands beside it; alone it fills the row
        // and would spoil the share.
        if (map > 0 && text > 0 && m_pTop->width() > 0) {
            m_layout.mapWidth = map;
            m_mapRatio = double(map) / m_pTop->width();
        }
    } else if (flags) {
        m_bMapShown = m_bTextShown = false;
    }
    if (flags)
        m_bSpectrumShown = bottom > 0;
    // One pane always shows: splitters that show none keep the flags as they were.
    if (flags && !m_bMapShown && !m_bTextShown && !m_bSpectrumShown) {
        m_bMapShown = was[0];
        m_bTextShown = was[1];
        m_bSpectrumShown = was[2];
    }
}

// After a drag the sizes decide which panes show, and ApplyPanes then hides the ones shut. The
// active view is checked in either case.
void CSurfaceSplitFrame::RecalcLayout(bool notify)
{
    if (!notify) {
        // A pane dragged shut is hidden: its flag, its command's check and the active view follow.
        ReadPaneSizes(true);
        ApplyPanes();
    }
    ActivateVisibleView(GetActiveView());
}

// Gives both splitters their sizes from the remembered ones. A splitter is set only if both its
// sides show, since a single pane takes all the room by itself.
void CSurfaceSplitFrame::ApplySizes()
{
    if (!m_pOuter || !m_pTop)
        return;
    // At least 1, so that an area not yet laid out gives usable sizes.
    const int h = std::max(m_pOuter->height(), 1), w = std::max(m_pOuter->width(), 1);
    // Until the frame's placement is applied, the top row and the map column keep the sizes they
    // were made with; then they are the frame's shares.
    if (!m_bFirstActivation) {
        // With a share of 0.4, a height of 400 gives 160 and one of 600 gives 240, so the
        // proportions survive each resize.
        m_layout.topHeight = static_cast<int>(std::lround(m_topRatio * h));
        m_layout.mapWidth = static_cast<int>(std::lround(m_mapRatio * w));
    }
    // The other pane takes what is left beside the bar.
    if (m_bSpectrumShown && (m_bMapShown || m_bTextShown))
        m_pOuter->setSizes(
            {m_layout.topHeight, std::max(h - m_pOuter->handleWidth() - m_layout.topHeight, 1)});
    if (m_bMapShown && m_bTextShown)
        InnerRow()->setSizes(
            {m_layout.mapWidth, std::max(w - InnerRow()->handleWidth() - m_layout.mapWidth, 1)});
}

// The base class lays out the splitters first; only then is their new size known.
void CSurfaceSplitFrame::resizeEvent(QResizeEvent* e)
{
    CBaseSplitFrame::resizeEvent(e);
    ApplySizes();
}

// The splitter is found as the map's parent, so the map must not be put into another widget. Null
// if the parent is not a splitter.
QSplitter* CSurfaceSplitFrame::InnerRow() const
{
    return qobject_cast<QSplitter*>(m_pMap->parentWidget());
}

void CSurfaceSplitFrame::ApplyPanes()
{
    // Each pane and the splitter rows that hold it: a row whose panes are all hidden hides itself,
    // and must show before the outer splitter can give it room again.
    const bool top = m_bMapShown || m_bTextShown;
    // Hides and shows the panes first, then the widgets around them, and sets the sizes last,
    // because a hidden row takes no room.
    m_pMap->setVisible(m_bMapShown);
    m_pText->setVisible(m_bTextShown);
    for (QWidget* row :
         {static_cast<QWidget*>(InnerRow()), static_cast<QWidget*>(m_pTop), m_pTop->parentWidget()})
        row->setVisible(top);
    m_pSpectrum->setVisible(m_bSpectrumShown);
    m_pSpectrum->parentWidget()->setVisible(m_bSpectrumShown);
    // A pane shown again takes its remembered size, whatever size it had when it was dragged shut.
    ApplySizes();
}

// Visible within the frame, which holds even while the frame itself is not on the screen yet, and
// with room of its own.
bool CSurfaceSplitFrame::PaneHasArea(const QWidget* pane) const
{
    return pane && pane->isVisibleTo(this) && pane->width() > 0 && pane->height() > 0;
}

// Makes a pane active if it can be seen. If it cannot and is the active one, the first pane shown
// takes over in the order map, text, spectrum; if it is not active, nothing changes.
void CSurfaceSplitFrame::ActivateVisibleView(platform::View* pane)
{
    if (!pane)
        return;
    if (!PaneHasArea(pane)) {
        if (GetActiveView() != pane)
            return;
        platform::View* shown = m_bMapShown        ? static_cast<platform::View*>(m_pMap)
                                : m_bTextShown     ? static_cast<platform::View*>(m_pText)
                                : m_bSpectrumShown ? static_cast<platform::View*>(m_pSpectrum)
                                                   : nullptr;
        if (!shown)
            return;
        pane = shown;
    }
    // Compared before SetActiveView replaces the active view.
    const bool changed = pane != GetActiveView();
    SetActiveView(pane);
    // The keyboard follows the activation while it works in this frame.
    QWidget* focus = QApplication::focusWidget();
    // The keyboard moves only if it is in this frame and outside the new pane, so activating a
    // pane does not take it from another window.
    if (changed && focus && isAncestorOf(focus) && !pane->isAncestorOf(focus))
        pane->setFocus(Qt::OtherFocusReason);
}

void CSurfaceSplitFrame::ApplyPaneVisibility(bool map)
{
    ApplyPanes();
    ActivateVisibleView(map ? static_cast<platform::View*>(m_pMap) : static_cast<platform::View*>(m_pText));
}

// Shows or hides the map, unless it is the last pane shown. The sizes are read first, so the pane
// comes back as large as it was.
void CSurfaceSplitFrame::OnToggleSurface()
{
    if (m_bMapShown && !m_bTextShown && !m_bSpectrumShown)
        return;
    ReadPaneSizes(false);
    m_bMapShown = !m_bMapShown;
    ApplyPaneVisibility(true);
}

// The same for the text pane, which becomes the active view when it is shown.
void CSurfaceSplitFrame::OnToggleText()
{
    if (m_bTextShown && !m_bMapShown && !m_bSpectrumShown)
        return;
    ReadPaneSizes(false);
    m_bTextShown = !m_bTextShown;
    ApplyPaneVisibility(false);
}

// The same for the lower row, which has no partner beside it.
void CSurfaceSplitFrame::OnToggleSpectrum()
{
    if (m_bSpectrumShown && !m_bMapShown && !m_bTextShown)
        return;
    ReadPaneSizes(false);
    m_bSpectrumShown = !m_bSpectrumShown;
    ApplyPanes();
    ActivateVisibleView(m_pSpectrum);
}

// Reports and runs the pane commands. A pane's command is checked while it shows and disabled when
// it is the only one left, in line with the test in the toggle functions.
bool CSurfaceSplitFrame::OnCmdMsg(unsigned id, int code, platform::CmdUI* ui)
{
    const int shown = int(m_bMapShown) + int(m_bTextShown) + int(m_bSpectrumShown);
    bool enabled = true;
    int check = 0;
    std::function<void()> run;
    switch (id) {
    case ID_TOGGLE_SURFACE:
        enabled = !(m_bMapShown && shown == 1);
        check = m_bMapShown;
        run = [this] { OnToggleSurface(); };
        break;
    case ID_TOGGLE_TEXT:
        enabled = !(m_bTextShown && shown == 1);
        check = m_bTextShown;
        run = [this] { OnToggleText(); };
        break;
    case ID_TOGGLE_SPECTRUM:
        enabled = !(m_bSpectrumShown && shown == 1);
        check = m_bSpectrumShown;
        run = [this] { OnToggleSpectrum(); };
        break;
    // Disabled and without an action, which is why the end tests run as well.
    case ID_TOGGLE_PROFILE:
        enabled = false;
        break;
    default:
        return CBaseSplitFrame::OnCmdMsg(id, code, ui);
    }
    if (code == platform::CN_UPDATE_COMMAND_UI) {
        if (ui) {
            ui->Enable(enabled);
            ui->SetCheck(check);
        }
        return true;
    }
    if (enabled && run)
        run();
    return true;
}

// ---------------------------------------------------------------------------------------------
// The "Axis" page.

CSurfaceProperties::CSurfaceProperties() : platform::PropertyPage(1684) {}

// Adds a pair of arrow buttons beside each edit field and sets which of them can be used.
bool CSurfaceProperties::OnInitDialog()
{
    // Both lists have the same order, columns before rows and lower before upper; ApplyMode counts
    // on the first two being the columns.
    const int spinIds[4] = {kColMinSpin, kColMaxSpin, kRowMinSpin, kRowMaxSpin};
    const int editIds[4] = {kColMinEdit, kColMaxEdit, kRowMinEdit, kRowMaxEdit};
    for (int i = 0; i < 4; ++i) {
        // Buttons made earlier are kept if the page is initialised again.
        if (m_spins[i])
            continue;
        auto* box = new QWidget(this);
        box->setObjectName(QString("ctrl%1").arg(spinIds[i]));
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        for (int delta : {1, -1}) {
            auto* button = new QToolButton(box);
            button->setArrowType(delta > 0 ? Qt::UpArrow : Qt::DownArrow);
            button->setAutoRepeat(true);
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            button->setObjectName(delta > 0 ? "up" : "down");
            const int id = spinIds[i];
            // The box is the context of the connection, so it ends with the buttons.
            QObject::connect(button, &QToolButton::clicked, box, [this, id, delta] { OnSpin(id, delta); });
            layout->addWidget(button);
        }
        m_spins[i] = box;
    }
    platform::PropertyPage::OnInitDialog();
    for (int i = 0; i < 4; ++i)
        if (QWidget* edit = GetDlgItem(editIds[i])) {
            // Placed directly to the right of the field and as high as it: a height of 20 gives a
            // width of 15, and 12 is the least.
            const QRect g = edit->geometry();
            m_spins[i]->setGeometry(g.right() + 1, g.top(), std::max(12, g.height() * 3 / 4), g.height());
        }
    ApplyMode(true);
    ApplyMode(false);
    return true;
}

// Moves the values between members and controls. The mode buttons come first because they decide
// whether the fields count.
void CSurfaceProperties::DoDataExchange(platform::DataExchange& dx)
{
    platform::DDX_Radio(dx, kColAll, m_nColMode);
    platform::DDX_Radio(dx, kRowAll, m_nRowMode);
    if (dx.m_bSaveAndValidate) {
        if (m_nColMode == 1) {
            platform::DDX_Text(dx, kColMinEdit, m_nColMin);
            platform::DDV_MinMaxInt(dx, m_nColMin, m_nColLower, m_nColUpper);
            platform::DDX_Text(dx, kColMaxEdit, m_nColMax);
            // The upper end is checked against the lower one just read, so a range that passes is
            // never reversed.
            platform::DDV_MinMaxInt(dx, m_nColMax, m_nColMin, m_nColUpper);
        }
        if (m_nRowMode == 1) {
            platform::DDX_Text(dx, kRowMinEdit, m_nRowMin);
            platform::DDV_MinMaxInt(dx, m_nRowMin, m_nRowLower, m_nRowUpper);
            platform::DDX_Text(dx, kRowMaxEdit, m_nRowMax);
            platform::DDV_MinMaxInt(dx, m_nRowMax, m_nRowMin, m_nRowUpper);
        }
    } else {
        // In the mode for the whole surface the fields show its limits while the members keep the
        // chosen range.
        SetDlgItemText(kColMinEdit, QString::number(m_nColMode == 1 ? m_nColMin : m_nColLower));
        SetDlgItemText(kColMaxEdit, QString::number(m_nColMode == 1 ? m_nColMax : m_nColUpper));
        SetDlgItemText(kRowMinEdit, QString::number(m_nRowMode == 1 ? m_nRowMin : m_nRowLower));
        SetDlgItemText(kRowMaxEdit, QString::number(m_nRowMode == 1 ? m_nRowMax : m_nRowUpper));
    }
    platform::DDX_Check(dx, 1152, m_bShowGrid);
    platform::DDX_Check(dx, 1209, m_bSaveAsDefault);
}

// Fields and arrows can be used only in the mode for a chosen range; the arrows are found by their
// place in the list, 0 and 1 for columns, 2 and 3 for rows.
void CSurfaceProperties::ApplyMode(bool columns)
{
    const bool user = (columns ? m_nColMode : m_nRowMode) == 1;
    for (int id : columns ? std::array<int, 2>{kColMinEdit, kColMaxEdit}
                          : std::array<int, 2>{kRowMinEdit, kRowMaxEdit})
        if (QWidget* w = GetDlgItem(id))
            w->setEnabled(user);
    for (int i : columns ? std::array<int, 2>{0, 1} : std::array<int, 2>{2, 3})
        if (m_spins[i])
            m_spins[i]->setEnabled(user);
}

void CSurfaceProperties::OnColumnMode()
{
    // Kept before the update, which overwrites the member with the button just clicked.
    const int stored = m_nColMode;
    if (!UpdateData(true)) {
        // If the fields do not hold a valid range, the button of the old mode is set again, so the
        // page keeps showing what is stored.
        if (auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(stored == 1 ? kColUser : kColAll)))
            button->setChecked(true);
        return;
    }
    ApplyMode(true);
    // Fills the fields with the limits of the mode now chosen.
    UpdateData(false);
}

// Does for the rows what OnColumnMode does for the columns.
void CSurfaceProperties::OnRowMode()
{
    const int stored = m_nRowMode;
    if (!UpdateData(true)) {
        if (auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(stored == 1 ? kRowUser : kRowAll)))
            button->setChecked(true);
        return;
    }
    ApplyMode(false);
    UpdateData(false);
}

// Takes the typed values over first, so a step starts from what the field shows; text that is not
// valid stops it. The result stays within the surface: at the upper limit another step up changes
// nothing.
void CSurfaceProperties::OnSpin(int spinId, int delta)
{
    if (!UpdateData(true))
        return;
    int* value = spinId == kColMinSpin   ? &m_nColMin
                 : spinId == kColMaxSpin ? &m_nColMax
                 : spinId == kRowMinSpin ? &m_nRowMin
                                         : &m_nRowMax;
    const bool column = spinId == kColMinSpin || spinId == kColMaxSpin;
    *value =
        std::clamp(*value + delta, column ? m_nColLower : m_nRowLower, column ? m_nColUpper : m_nRowUpper);
    UpdateData(false);
}

// The low word is the control and the high word the notification. The code is tested too, since a
// control also sends other messages.
bool CSurfaceProperties::OnCommand(platform::WPARAM wp, platform::LPARAM lp)
{
    const int id = int(wp & 0xFFFF);
    const unsigned code = unsigned(wp >> 16) & 0xFFFF;
    if (code == platform::BN_CLICKED && (id == kColAll || id == kColUser)) {
        OnColumnMode();
        return true;
    }
    if (code == platform::BN_CLICKED && (id == kRowAll || id == kRowUser)) {
        OnRowMode();
        return true;
    }
    return platform::PropertyPage::OnCommand(wp, lp);
}

// ---------------------------------------------------------------------------------------------
// The mapping program as an outside process.

namespace {

// Runs the mapping program as a child process. Texts and weighting are only collected; the first
// Map starts the program with them as arguments, and later ones are sent to the running program on
// its standard input.
class ProgramMappingBackend : public MappingBackend {
public:
    explicit ProgramMappingBackend(std::string command) : m_command(std::move(command)) {}
    ~ProgramMappingBackend() override
    {
        // Closing the input tells the program that no more maps follow; a wait of 0 does not hold
        // up the window.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            m_process.waitForFinished(0);
        }
    }
    // Starts nothing: a configured command is enough, and whether it can run shows at the first
    // Map.
    bool Connect() override { return !m_command.empty(); }
    bool IsAlive() override { return m_process.state() != QProcess::NotRunning; }
    // Counts from 1: text 1 goes to slot 0 and text 6 to slot 5. Any other index is refused.
    bool SetText(int index, const std::string& text) override
    {
        if (index < 1 || index > 6)
            return false;
        m_texts[static_cast<std::size_t>(index - 1)] = text;
        return true;
    }
    bool SetAWeighting(bool on) override
    {
        m_aWeighted = on;
        return true;
    }
    // Makes one fixed order of 13 arguments: six texts, the weighting flag, folder, rows, columns,
    // width, height and file. Texts that were not set are sent empty, so the later arguments keep
    // their places.
    bool Map(const std::string& folder, std::int32_t rows, std::int32_t columns, double width, double height,
             const std::string& file) override
    {
        QStringList arguments;
        for (const std::string& text : m_texts)
            arguments << QString::fromStdString(text);
        arguments << (m_aWeighted ? QStringLiteral("1") : QStringLiteral("0"))
                  << QString::fromStdString(folder) << QString::number(rows) << QString::number(columns)
                  << QString::number(width, 'g', 17) << QString::number(height, 'g', 17)
                  << QString::fromStdString(file);
        if (m_process.state() != QProcess::NotRunning) {
            // The running program takes further maps on its standard input, one line of
            // tab-separated arguments each.
            const QByteArray line = arguments.join(QLatin1Char('\t')).toUtf8() + '\n';
            // True when the whole line was accepted for sending, which does not say that the
            // program has read it.
            return m_process.write(line) == line.size();
        }
        m_process.setProgram(QString::fromStdString(m_command));
        m_process.setArguments(arguments);
        m_process.start();
        // Waits up to five seconds for the start; a command that cannot be run gives false.
        return m_process.waitForStarted(5000);
    }

private:
    std::string m_command;
    std::array<std::string, 6> m_texts;
    bool m_aWeighted = false;
    // Lives as long as the backend, so the program can be used again while the backend is kept.
    QProcess m_process;
};

} // namespace

// An empty command still gives a backend, whose Connect then returns false.
std::unique_ptr<MappingBackend> CreateProgramMappingBackend(const std::string& command)
{
    return std::make_unique<ProgramMappingBackend>(command);
}
