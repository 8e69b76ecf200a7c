/*
 * Shows the level distribution inside the history view's window, with CStatisticsModel holding the
 * state and CGraphStatistics drawing it. SetupGraph is the centre: it has the model prepare its
 * data, rebuilds the display document's items and applies ranges, cursor and grid. Hints from the
 * document arrive in OnUpdate and may lead to a new set-up, while hints from the view's own
 * display document arrive in OnStatDisplayUpdate, which copies cursor and window back into the
 * model. The property sheet works on copies that ApplySheet stores after OK.
 */
#include "views/ui/statistics_view.h"

#include <QCheckBox>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <algorithm>

#include "app/main_app.h"
#include "app/utilities.h"
#include "graph/display_doc.h"
#include "graph/graph_statistics.h"
#include "platform/qt/qt_scroll_bar.h"
#include "platform/qt/resources.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/marker_list.h"
#include "values/axis.h"
#include "graph/data_set.h"
#include "views/ui/history_sheet.h"
#include "views/ui/stat_axis_properties.h"
#include "views/ui/stat_legend.h"
#include "views/ui/stat_ln_properties.h"
#include "project/view_settings.h"
#include "views/ui/view_ui_helpers.h"

namespace {

// Positions of the two popups within menu resource 187.
constexpr std::size_t kStatisticsMenu = 3;
constexpr std::size_t kStatSelectionMenu = 4;

// The lowest byte is red and the third is blue: 0x00C08040 gives red 64, green 128, blue 192.
QColor ColorOf(std::uint32_t colorref)
{
    return QColor(int(colorref & 0xFF), int((colorref >> 8) & 0xFF), int((colorref >> 16) & 0xFF));
}

} // namespace

CStatisticsView::CStatisticsView(QWidget* parent) : CHistoryView(parent)
{
    CDisplayDoc& doc = GetDisplayDoc();
    // The statistics view does not tell other views about its cursor: it takes the display
    // document's hints itself and passes on to the base only what the base does for it.
    const std::vector<platform::DocumentView*> listeners = doc.GetViews();
    // Walks a copy of the list, because RemoveView changes the document's own list during the
    // loop.
    for (platform::DocumentView* listener : listeners)
        doc.RemoveView(listener);
    doc.AddView(&m_statListener);
    doc.SetGraph(std::make_unique<CGraphStatistics>(&doc));
    doc.SetGraphKind(2);
    // At most two data sets are shown, so only the legend boxes 0 and 1 are used.
    GetLegendBox(2)->hide();
    GetLegendBox(3)->hide();
    RegisterStatCommands();
}

CStatisticsView::~CStatisticsView()
{
    // The base's destructor would store a profile record from this view: store ours and let go.
    if (GetDocument()) {
        // Must happen here: once the base's destructor runs, a virtual call no longer reaches this
        // class's SaveViewSettings, and m_stat is gone.
        SaveViewSettings();
        AttachDocument(nullptr);
    }
    // The listener is a member and dies before the base does, so the display document must not
    // keep a pointer to it.
    GetDisplayDoc().RemoveView(&m_statListener);
}

// Answers null when the display document holds no graph or one of another type; callers test for
// it.
CGraphStatistics* CStatisticsView::GetStatGraph() const
{
    return dynamic_cast<CGraphStatistics*>(GetDisplayDoc().GetGraph());
}

// Null without a document or with one that is not an instrument document. Settings are then not
// saved, and an export goes without measurement info.
CInstrumentDoc* CStatisticsView::GetStatDoc() const
{
    return dynamic_cast<CInstrumentDoc*>(GetDocument());
}

void CStatisticsView::RegisterStatCommands()
{
    // One test serves all three commands: they are enabled only while the display document has
    // active data.
    auto shown = [this](platform::CmdUI& ui) { ui.Enable(GetDisplayDoc().GetActiveData() != nullptr); };
    HandleCommand(32780, [this] { ShowProperties(0, 0); });
    HandleUpdate(32780, shown);
    HandleCommand(33106, [this] { ShowProperties(0, 0); });
    HandleUpdate(33106, shown);
    HandleCommand(33061, [this] {
        const std::string answer = ExportFileDialog(LoadResourceString(342));
        // The first character is a flag and the path follows it, so a shorter answer holds no
        // path. With "*levels.xls" the file levels.xls is written as a worksheet and then opened;
        // another first character writes it without opening.
        if (answer.size() < 2)
            return;
        // Only this copy is put in upper case, for the test of the ending; the path keeps its
        // spelling. The unsigned char parameter matters because toupper is undefined for negative
        // values.
        std::string upper = answer;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return std::toupper(c); });
        const bool worksheet = upper.size() >= 3 && upper.compare(upper.size() - 3, 3, "XLS") == 0;
        if (ExportToFile(answer.substr(1), worksheet) && answer[0] == '*')
            OpenWithShell(answer.substr(1));
    });
    HandleUpdate(33061, shown);
}

// ---- data sets and set-up ----

void CStatisticsView::LoadDataSets()
{
    m_stat.LoadSettings();
    GetLegendBox(2)->hide();
    GetLegendBox(3)->hide();
    ChooseSource();
}

// Virtual, so a derived view can choose differently; without instrument data the model keeps its
// source.
void CStatisticsView::ChooseSource()
{
    if (CInstrumentData* data = GetInstrumentData())
        m_stat.ChooseSource(*data);
}

void CStatisticsView::OnInitialUpdate()
{
    // The order counts: settings and source first, then what the document stored for this view,
    // then the set-up that builds the graph from both.
    LoadDataSets();
    if (CInstrumentDoc* doc = GetStatDoc())
        m_stat.RestoreViewSettings(*doc);
    SetupGraph(-1, -1);
    OnUpdate(nullptr, 0, nullptr);
    // A spectrum pane set up before this one has sent its band already: ask for it again.
    if (m_stat.m_bFollow)
        if (CInstrumentDoc* doc = GetStatDoc())
            doc->UpdateAllViews(this, kHintSendBand);
}

// Rebuilds everything shown from the model. The two arguments are ignored, since the visible
// window comes from the model's ranges. If data or graph is missing, or the model's Setup fails,
// the method returns before touching what is on display.
void CStatisticsView::SetupGraph(std::int32_t, std::int32_t)
{
    CInstrumentData* data = GetInstrumentData();
    CGraphStatistics* graph = GetStatGraph();
    if (!data || !graph || !m_stat.Setup(*data, GetDocKind()))
        return;
    CDisplayDoc& doc = GetDisplayDoc();
    doc.RemoveAllDataItems();
    for (int i = 0; i < 2; ++i) {
        QCheckBox* box = GetLegendBox(i);
        // What the user switched with the legend box stays so.
        if (box->isEnabled())
            m_stat.m_shown[static_cast<std::size_t>(i)] = box->isChecked() ? 1 : 0;
        // A box stays disabled until a data set claims it below. That also tells the next set-up
        // that its unchecked state was not the user's choice, so m_shown keeps its value.
        box->setChecked(false);
        box->setEnabled(false);
        box->setText(QString());
    }
    graph->SetTitlesAndLn(m_stat.m_strTitle, m_stat.m_lnLevels.data(), m_stat.m_lnPercent.data(),
                          CStatisticsModel::kLnCount, m_stat.m_strTimeText);
    for (std::int32_t which = 0; which < 2; ++which) {
        std::unique_ptr<CDataSet> set = m_stat.MakeDataSet(which);
        if (!set)
            continue;
        // The entry, not the loop index, selects legend box, shown flag and colour; only the
        // caption goes by the loop index.
        const std::int32_t entry = m_stat.EntryOf(which);
        CDataSet* raw = set.release(); // the display document owns it from here on
        // A refused set still belongs to this method and is deleted here; its legend box then
        // stays unchecked and disabled.
        if (!doc.AddDataItem(raw)) {
            delete raw;
            continue;
        }
        QCheckBox* box = GetLegendBox(entry);
        box->setVisible(true);
        box->setChecked(m_stat.m_shown[static_cast<std::size_t>(entry)] != 0);
        box->setEnabled(true);
        box->setText(QString::fromStdString(LoadResourceString(which == 0 ? 329 : 330)));
        QPalette palette = box->palette();
        palette.setColor(QPalette::WindowText, ColorOf(m_stat.m_colors[static_cast<std::size_t>(entry)]));
        box->setPalette(palette);
    }
    // The first set added becomes the active one. With none added, the cursor step below is
    // skipped, and commands that test for active data are disabled.
    if (!doc.GetDataItems().empty())
        doc.SetActiveData(doc.GetDataItems().front());
    doc.SetGraphKind(2);
    graph->SetIntervalMode(true);
    // Gives the graph the full extent of the data, while ApplyXRange below sets the part of it
    // that is visible.
    graph->SetDataRange(m_stat.m_nFullFirst, m_stat.m_nFullLast);
    graph->BindData();
    ApplyXRange();
    graph->SetupScrollBar(&GetScrollBar());
    if (doc.GetActiveData()) {
        doc.ShowCursor(1);
        // Start and end are both the cursor index, so a single position is marked instead of a
        // stretch.
        doc.SetIndexRange(0, 0, m_stat.m_nCursor, m_stat.m_nCursor);
    }
    doc.SetGrid(m_stat.m_bGrid);
    ApplyYRange();
    doc.SetAxisStyle(2, 1);
    doc.SetTitle(GetDocument() ? GetDocument()->GetTitle() : std::string());
    // The cached picture is drawn again, the scroll bar and the band laid out.
    CHistoryView::OnUpdate(this, 4, nullptr);
}

void CStatisticsView::ApplyXRange()
{
    const CStatisticsModel::Range range = m_stat.GetXRange();
    // Axis 3 carries the x range and axis 2, in ApplyYRange, the y range.
    GetDisplayDoc().SetAxisMin(3, range.min);
    GetDisplayDoc().SetAxisMax(3, range.max);
}

void CStatisticsView::ApplyYRange()
{
    const CStatisticsModel::Range range = m_stat.GetYRange();
    GetDisplayDoc().SetAxisMin(2, range.min);
    GetDisplayDoc().SetAxisMax(2, range.max);
}

// Scrolling and zooming change the graph, not the model, so this runs before the model is saved or
// exported. When the graph reports no range the model keeps its last window.
void CStatisticsView::ReadWindowFromGraph()
{
    std::int32_t first = 0, last = 0;
    if (CGraphStatistics* graph = GetStatGraph(); graph && graph->GetVisibleRange(first, last)) {
        m_stat.m_nFirstVisible = first;
        m_stat.m_nLastVisible = last;
    }
}

void CStatisticsView::SaveViewSettings()
{
    CInstrumentDoc* doc = GetStatDoc();
    if (!doc)
        return;
    // Without active data the graph has no window or cursor worth reading, so the model's present
    // values are stored.
    if (GetDisplayDoc().GetActiveData()) {
        ReadWindowFromGraph();
        if (CGraphStatistics* graph = GetStatGraph())
            m_stat.m_nCursor = graph->GetCursorIndex();
    }
    m_stat.SaveViewSettings(*doc);
}

bool CStatisticsView::ExportToFile(const std::string& path, bool worksheet)
{
    CInstrumentDoc* doc = GetStatDoc();
    if (!GetDisplayDoc().GetActiveData())
        return false;
    ReadWindowFromGraph();
    // Override cursors form a stack in Qt, so each set needs its restore; a return added in
    // between would leave the wait cursor on.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool written =
        ExportStatisticsToFile(m_stat, doc ? doc->GetMeasurementInfo() : nullptr, path, worksheet);
    QGuiApplication::restoreOverrideCursor();
    return written;
}

// ---- hints ----

void CStatisticsView::OnStatDisplayUpdate(std::intptr_t hint, platform::ArchiveObject* object)
{
    CGraphStatistics* graph = GetStatGraph();
    switch (hint) {
    // The menu opens only for a selection reported while OnLButtonUp is running; other selection
    // changes pass without one.
    case CDisplayDoc::kHintSelection:
        if (dynamic_cast<CRange*>(object) && m_bButtonUp)
            ShowStatSelectionMenu(QCursor::pos());
        return;
    case CDisplayDoc::kHintCursor:
        // The user moved the cursor: the view keeps it, the others are not told.
        if (!graph || !GetDisplayDoc().GetActiveData()) {
            update();
            return;
        }
        m_stat.m_nCursor = graph->GetCursorIndex();
        // A true answer means more than the cursor line has changed, so the base also gets a
        // redraw hint.
        if (graph->KeepCursorVisible(&GetScrollBar()))
            OnDisplayUpdate(CDisplayDoc::kHintRedraw, nullptr);
        if (CInstrumentDoc* doc = GetStatDoc())
            doc->SetModifiedFlag(true);
        repaint();
        return;
    case CDisplayDoc::kHintShifted:
    case CDisplayDoc::kHintWindow:
        // The base handles the move first; only then is the window read back into the model.
        OnDisplayUpdate(hint, object);
        ReadWindowFromGraph();
        return;
    default:
        OnDisplayUpdate(hint, object);
        return;
    }
}

void CStatisticsView::OnUpdate(platform::View* sender, std::intptr_t hint, platform::ArchiveObject* object)
{
    switch (hint) {
    case 16:
        // The selection menu answers this view's own graph (the display document's hint).
        return;
    // The sender decides what the range means: from a spectrum view its start is a band, from
    // another sender a time slot. The graph is set up again only if the model reports that it took
    // the value.
    case kHintCursor: {
        auto* range = dynamic_cast<CRange*>(object);
        if (auto* from = dynamic_cast<CHistoryView*>(sender); from && from->IsSpectrumView()) {
            // The spectrum cursor's band: a new band binds that band's distribution.
            if (range && m_stat.TakeSpectrumBand(range->start)) {
                SetupGraph(-1, -1);
                update();
            }
            return;
        }
        if (range && m_stat.TakeTimeSlot(range->start)) {
            SetupGraph(-1, -1);
            ReadWindowFromGraph();
            update();
        }
        return;
    }
    case kHintRestriction:
        // A null object, or one that is not a marker list, reaches the model as null.
        m_stat.SetRestriction(dynamic_cast<CMarkerList*>(object));
        CHistoryView::OnUpdate(this, kHintSetup, nullptr);
        return;
    default:
        CHistoryView::OnUpdate(sender, hint, object);
        return;
    }
}

// ---- menus, mouse, keys ----

void CStatisticsView::ShowContextMenu(QPoint point)
{
    QMenu menu;
    if (!LoadPopupMenu(menu, 187, kStatisticsMenu))
        return;
    // Asks the command handlers for each entry's state, as RegisterStatCommands set them up.
    // Entries without an id, such as separators, are skipped.
    for (QAction* action : menu.actions()) {
        const unsigned id = action->data().toUInt();
        if (id == 0)
            continue;
        platform::CmdUI ui(id);
        OnCmdMsg(id, platform::CN_UPDATE_COMMAND_UI, &ui);
        action->setEnabled(ui.m_bEnabled);
    }
    // An id of 0 means nothing was chosen. The point is in view coordinates and needs converting,
    // whereas ShowStatSelectionMenu gets a global one.
    if (const unsigned id = s_runMenu(menu, mapToGlobal(point)))
        OnCmdMsg(id, platform::CN_COMMAND, nullptr);
}

void CStatisticsView::ShowStatSelectionMenu(QPoint global)
{
    QMenu menu;
    if (!LoadPopupMenu(menu, 187, kStatSelectionMenu))
        return;
    if (const unsigned id = s_runMenu(menu, global))
        OnCmdMsg(id, platform::CN_COMMAND, nullptr);
}

void CStatisticsView::OnLButtonUp(unsigned flags, QPoint point)
{
    // The base finishes the selection inside this call and its hint comes back before the call
    // returns, so the flag marks just that stretch.
    m_bButtonUp = true;
    CHistoryView::OnLButtonUp(flags, point);
    m_bButtonUp = false;
}

void CStatisticsView::OnLButtonDblClk(unsigned, QPoint point)
{
    CGraphStatistics* graph = GetStatGraph();
    // While the view holds the mouse a drag is under way, and a modal sheet must not open over it.
    if (!graph || !GetDisplayDoc().GetActiveData() || QWidget::mouseGrabber() == this)
        return;
    switch (graph->HitTest(point.x(), point.y(), GraphRect())) {
    // Plot and empty area open the legend page (1), the left axis opens the axis page (0) with the
    // focus on the percentages, and other regions open the axis page as it is.
    case CGraph::regionNone:
    case CGraph::regionPlot:
        ShowProperties(1, 0);
        break;
    case CGraph::regionLeftAxis:
        ShowProperties(0, 1);
        break;
    default:
        ShowProperties(0, 0);
        break;
    }
}

bool CStatisticsView::OnKeyDown(unsigned vk, unsigned repeat, unsigned flags)
{
    return CHistoryView::OnKeyDown(vk, repeat, flags); // the space bar only stops a playing sound
}

// ---- properties ----

bool CStatisticsView::ShowProperties(int page, int focus)
{
    CStatAxisProperties axis;
    CStatLegend legend;
    CStatLnProperties ln;
    // The page gets the limits of every mode, not just the current one, so it can show the right
    // pair on a radio click without asking the model.
    axis.m_dUserLevelMin = m_stat.m_userRange.min;
    axis.m_dUserLevelMax = m_stat.m_userRange.max;
    axis.m_dShowAllMin = m_stat.m_showAllRange.min;
    axis.m_dShowAllMax = m_stat.m_showAllRange.max;
    axis.m_dAutoscaleMin = m_stat.m_autoscaleRange.min;
    axis.m_dAutoscaleMax = m_stat.m_autoscaleRange.max;
    axis.m_dUserPercentMin = m_stat.m_userPercent.min;
    axis.m_dUserPercentMax = m_stat.m_userPercent.max;
    axis.m_dStandardPercentMin = m_stat.m_standardPercent.min;
    axis.m_dStandardPercentMax = m_stat.m_standardPercent.max;
    axis.m_nLevelMode = m_stat.m_nLevelMode;
    axis.m_nPercentMode = m_stat.m_nPercentMode;
    axis.m_bGrid = m_stat.m_bGrid;
    // Index 0 is the level colour and 1 the cumulative colour; the page works with positions in
    // the standard colour table.
    legend.m_nLevelColor = FindStandardColor(m_stat.m_colors[0]);
    legend.m_nCumulativeColor = FindStandardColor(m_stat.m_colors[1]);
    for (int i = 0; i < CStatisticsModel::kLnCount; ++i)
        ln.m_dPercent[i] = m_stat.m_lnPercent[static_cast<std::size_t>(i)];

    // Declared after the pages, so it is destroyed before them and never holds a page that is
    // gone.
    CHistorySheet sheet(342, this);
    sheet.AddPage(&axis);
    sheet.AddPage(&legend);
    sheet.AddPage(&ln);
    sheet.SetStartPage(page);
    // The focus goes to the minimum edit when the user's percentages are in force, otherwise to
    // the first percentage radio button, as the edits are then disabled.
    if (page == 0 && focus)
        sheet.m_nFocusId = m_stat.m_nPercentMode == CStatisticsModel::percentUser ? 1076 : 1211;
    if (sheet.DoModal() != platform::IDOK)
        return false;
    // OK without active data still answers true, but nothing is applied.
    if (!GetDisplayDoc().GetActiveData())
        return true;
    SheetResult result;
    result.levelColor = legend.m_nLevelColor;
    result.cumulativeColor = legend.m_nCumulativeColor;
    result.legendSaveDefault = legend.m_bSaveAsDefault;
    for (int i = 0; i < CStatisticsModel::kLnCount; ++i)
        result.percent[i] = ln.m_dPercent[i];
    result.percentMode = axis.m_nPercentMode;
    result.levelMode = axis.m_nLevelMode;
    result.userLevel = {axis.m_dUserLevelMin, axis.m_dUserLevelMax};
    result.userPercent = {axis.m_dUserPercentMin, axis.m_dUserPercentMax};
    result.grid = axis.m_bGrid;
    result.axisSaveDefault = axis.m_bSaveAsDefault;
    ApplySheet(result);
    return true;
}

// Stores the sheet's values in the model and picks the cheaper update. New colours or percentages
// need the data bound again; ranges and grid alone can be set on the display document directly.
std::intptr_t CStatisticsView::ApplySheet(const SheetResult& r)
{
    bool rebind = false;
    // Legend: the colours.
    const std::uint32_t level = GetStandardColor(r.levelColor);
    const std::uint32_t cumulative = GetStandardColor(r.cumulativeColor);
    if (FindStandardColor(m_stat.m_colors[0]) != r.levelColor ||
        FindStandardColor(m_stat.m_colors[1]) != r.cumulativeColor) {
        m_stat.m_colors = {level, cumulative};
        rebind = true;
    }
    // Independent of the test above, so unchanged colours can be saved as defaults too. Table
    // indexes are written, not colour values.
    if (r.legendSaveDefault) {
        GetMainApp().WriteProfileInt("Stat", "Color0", r.levelColor, false, true);
        GetMainApp().WriteProfileInt("Stat", "Color1", r.cumulativeColor, false, true);
    }
    // Ln: all seven when any changed.
    if (!std::equal(m_stat.m_lnPercent.begin(), m_stat.m_lnPercent.end(), r.percent)) {
        // The comparison is exact. The Ln page shows the first percentage with one decimal, so a
        // stored 12.34 read back as 12.3 counts as a change.
        std::copy(r.percent, r.percent + CStatisticsModel::kLnCount, m_stat.m_lnPercent.begin());
        rebind = true;
    }
    // Axis.
    m_stat.m_nPercentMode = r.percentMode;
    m_stat.m_nLevelMode = r.levelMode;
    m_stat.m_userRange = r.userLevel;
    m_stat.m_userPercent = r.userPercent;
    m_stat.m_bGrid = r.grid;
    // Takes no arguments, so the new mode and user range must be stored first; GetXRange below is
    // read after it.
    m_stat.WindowFromUserRange();
    if (r.axisSaveDefault) {
        GetMainApp().WriteProfileInt("Graphs", "Statistics grid", r.grid, false, true);
        CExtraViewSettings record;
        record.m_nMode = m_stat.m_nLevelMode;
        // Levels run along the x axis here, so the default record takes the x range, although it
        // is saved through SaveDefaultYRange.
        const CStatisticsModel::Range range = m_stat.GetXRange();
        record.m_dValue1 = range.min;
        record.m_dValue2 = range.max;
        SaveDefaultYRange(record);
    }
    // Skipped on a rebind, because SetupGraph applies both ranges and the grid itself.
    if (!rebind) {
        ApplyYRange();
        ApplyXRange();
        GetDisplayDoc().SetGrid(m_stat.m_bGrid);
    }
    const std::intptr_t hint = rebind ? kHintSetup : 4;
    CHistoryView::OnUpdate(this, hint, nullptr);
    return hint;
}
