/*
 * Shows the parameters of a measurement at the document's cursor in a grid, and exports them or
 * lets the user change the columns. Texts and column choice live in m_cells; BuildVisibleColumns
 * copies the resulting column ids for the grid, and LayoutGrid then rebuilds the table from them.
 * Hints from the document's other views arrive in OnUpdate, which moves the cursor and repaints,
 * or lays the table out again. Screen, copy and export take their texts through the same virtual
 * GetColumnHeader and GetCellText, so a derived view changes them together. The cursor pair is
 * kept in a named record of the document.
 */
#include "views/ui/profile_text_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cctype>

#include "app/excel.h"
#include "app/main_app.h"
#include "app/tab_file.h"
#include "app/utilities.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_style.h"
#include "platform/exceptions.h"
#include "platform/messages.h"
#include "platform/prompts.h"
#include "platform/qt/mdi_child_wnd.h"
#include "platform/qt/resources.h"
#include "platform/sys_colors.h"
#include "project/collection_export.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/range.h"
#include "views/profile_commands.h"
#include "views/ui/history_sheet.h"
#include "views/ui/history_view.h"
#include "views/ui/param_select.h"
#include "views/ui/scaling_properties.h"
#include "views/ui/spectrum_view.h"
#include "project/view_settings.h"
#include "views/ui/view_ui_helpers.h"

namespace {

constexpr int kColorActiveCaption = 2;
constexpr int kColorButtonFace = 15;
// SM_CYDLGFRAME: the height of the top strip.
constexpr int kStripHeight = 3;

// A COLORREF holds red in its lowest byte: 0x00FF8000 gives red 0, green 128, blue 255.
QColor ColorOf(std::uint32_t colorref)
{
    return QColor(int(colorref & 0xFF), int((colorref >> 8) & 0xFF), int((colorref >> 16) & 0xFF));
}

// Both loading and saving of the cursor record depend on this setting, which counts as on when it
// has no stored value.
bool SaveCursorSettings()
{
    return GetMainApp().GetProfileInt("General", "SaveCursorSettings", 1, false, true) != 0;
}

} // namespace

std::function<void(unsigned)> CProfileTextView::s_offerToMainFrame;
std::function<unsigned(QMenu&, QPoint)> CProfileTextView::s_runMenu = [](QMenu& menu,
                                                                         QPoint global) -> unsigned {
    // exec answers null when the menu is dismissed, which becomes 0, the value ShowContextMenu
    // takes as no choice.
    QAction* chosen = menu.exec(global);
    return chosen ? chosen->data().toUInt() : 0u;
};

std::function<void(const std::string&)> CProfileTextView::s_openWithShell = [](const std::string& path) {
    OpenWithShell(path);
};

bool CProfileTextView::CTextGridObject::OnRightClick(int, unsigned, int x, int y)
{
    // The grid's point is taken to the screen from the view's window.
    m_view.ShowContextMenu(m_view.mapToGlobal(QPoint(x, y)));
    return true;
}

bool CProfileTextView::CTextGridObject::OnDoubleClick(int, unsigned, int, int)
{
    m_view.ShowProperties();
    return true;
}

// The event filter lets the view see the space bar before the grid does. OnCreateView called from
// here runs this class's version, even when a derived view is being built.
CProfileTextView::CProfileTextView(QWidget* parent) : CZRGridBaseView(parent)
{
    m_strReportTag = "103";
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_pGrid->installEventFilter(this);
    RegisterCommands();
    OnCreateView();
}

CProfileTextView::~CProfileTextView()
{
    // A view closed before its document keeps its cursor; a destroyed document let go of the view.
    if (GetDocument())
        SaveViewSettings();
    // Stops grid events from being filtered through a view that is being torn down.
    m_pGrid->removeEventFilter(this);
}

int CProfileTextView::OnCreateView()
{
    if (CZRGridBaseView::OnCreateView() == -1)
        return -1;
    PlaceGrid();
    return 0;
}

CInstrumentDoc* CProfileTextView::GetInstrumentDoc() const
{
    return dynamic_cast<CInstrumentDoc*>(GetDocument());
}

// Without an instrument document the kind is 0, and GetInstrumentData below answers null; callers
// must cope with both.
std::int32_t CProfileTextView::GetDocKind() const
{
    CInstrumentDoc* doc = GetInstrumentDoc();
    return doc ? doc->GetDocKind() : 0;
}

CInstrumentData* CProfileTextView::GetInstrumentData() const
{
    CInstrumentDoc* doc = GetInstrumentDoc();
    return doc ? doc->GetInstrumentData() : nullptr;
}

// Copies the document's current choices into the cells. Export, copy and layout each call it
// first, because the cells format from this copy and do not follow the document by themselves.
void CProfileTextView::TakeFFTChoices()
{
    if (CInstrumentDoc* doc = GetInstrumentDoc())
        m_cells.m_fft = DocumentFFTChoices(*doc);
}

// ---- commands ----

void CProfileTextView::RegisterCommands()
{
    HandleCommand(kExport, [this] {
        const std::string answer = ExportFileDialog(LoadResourceString(222));
        // The first character is a flag and the rest is the path: "*out.xls" exports to "out.xls"
        // and opens it afterwards. Fewer than two characters means there is no path, so nothing is
        // exported.
        if (answer.size() < 2)
            return;
        ExportTo(answer.substr(1), answer[0] == '*');
    });
    HandleUpdate(kExport, [this](platform::CmdUI& ui) { ui.Enable(!m_cells.m_columns.empty()); });
    HandleCommand(kProperties, [this] { ShowProperties(); });
    HandleUpdate(57635, [this](platform::CmdUI& ui) {
        QWidget* focus = QApplication::focusWidget();
        // Disabled only while the focus is on this view, a grid view or a grid window; otherwise
        // the state is left as it was.
        if (focus &&
            (focus == this || dynamic_cast<CZRGridBaseView*>(focus) || dynamic_cast<CZRGXGridWnd*>(focus)))
            ui.Enable(false);
    });
    HandleCommand(33492, [] {});
    HandleUpdate(33492, [](platform::CmdUI& ui) { ui.Enable(false); });
    HandleCommand(33493, [this] { StopSound(); });
    // One handler per direction: 33128 raises the volume by 4096, 33129 lowers it by 4096. Without
    // a changeVolume function in the mixer the command does nothing.
    for (int step : {4096, -4096})
        HandleCommand(step > 0 ? 33128 : 33129, [step] {
            if (const CPlaybackMixer& mixer = GetPlaybackMixer(); mixer.changeVolume)
                mixer.changeVolume(step);
        });
    for (unsigned id : {33493u, 33128u, 33129u})
        HandleUpdate(id, [this](platform::CmdUI& ui) { ui.Enable(IsSoundPlaying()); });
}

// The flag is read under the playback lock, but the answer is a snapshot: playback may end right
// after the lock is released.
bool CProfileTextView::IsSoundPlaying() const
{
    CMainApp& app = GetMainApp();
    std::lock_guard<std::mutex> lock(app.m_playbackLock);
    return app.m_bPlaying != 0;
}

void CProfileTextView::StopSound()
{
    playback::CloseSound();
}

// Writes the table to a file. The last three letters of the path, in either case, choose the
// writer: "table.Xls" goes to CExcel, "table.txt" to CTabFile. A failed open or write is reported
// to the user and ends the export before the file could be shown.
void CProfileTextView::ExportTo(const std::string& path, bool open)
{
    CInstrumentData* data = GetInstrumentData();
    std::string upper = path;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    std::unique_ptr<CExportTo> writer;
    if (upper.size() >= 3 && upper.compare(upper.size() - 3, 3, "XLS") == 0)
        writer = std::make_unique<CExcel>();
    else
        writer = std::make_unique<CTabFile>();
    platform::FileException error(platform::FileException::none);
    auto report = [](const std::string& text) {
        platform::CurrentPrompts().MessageBox(text, std::string(),
                                              platform::MB_OK | platform::MB_ICONEXCLAMATION);
    };
    if (!writer->Open(path, error)) {
        report(ExportFileErrorMessage(error));
        return;
    }
    TakeFFTChoices();
    try {
        m_cells.WriteExport(*writer, data ? data->GetMeasurementInfo() : nullptr, HeaderTexts(), CellTexts());
        // Closing stays inside the try block, so a file error thrown here also discards the output
        // and is reported.
        writer->Close();
    } catch (const platform::FileException& failure) {
        writer->Discard();
        report(ExportFileErrorMessage(failure));
        return;
    }
    // The writer is destroyed before the shell opens the file, so this object no longer holds it.
    writer.reset();
    if (open && IsOpenableExport(path) && s_openWithShell)
        s_openWithShell(path);
}

// Runs the sheet modally and applies the answers only after OK. The pages are locals that the
// sheet refers to by address, so they must stay alive until the results have been read.
void CProfileTextView::ShowProperties()
{
    CInstrumentData* data = GetInstrumentData();
    CInstrumentDoc* doc = GetInstrumentDoc();
    CHistorySheet sheet(344u, nullptr, 0);
    CParamSelect legend(data);
    legend.m_nFlags = m_nLegendFlags;
    legend.m_nHelpId = 391;
    std::vector<CParamDef> setAside;
    // Columns the page does not offer go into setAside; ApplySelection gets them back with the new
    // choice, so they are not lost by passing through the page.
    legend.m_chosen = m_cells.SelectableColumns(setAside);
    sheet.AddPage(&legend);
    CScalingProperties scaling;
    const bool fft = m_cells.m_bFFT && doc;
    if (fft) {
        scaling.m_bShowUnits = m_cells.m_bVibration;
        scaling.m_nScaling = doc->GetScaling();
        scaling.m_nDBEng = doc->GetDBEng();
        scaling.m_nUnitSystem = doc->GetUnit();
        scaling.m_nShowDataAs = doc->GetShowDataAs();
        sheet.AddPage(&scaling);
    }
    if (sheet.DoModal() != platform::IDOK)
        return;
    // The document is touched only if one of the four values differs from its own, which spares an
    // unchanged OK a new scaling.
    if (fft && (scaling.m_nScaling != doc->GetScaling() || scaling.m_nDBEng != doc->GetDBEng() ||
                scaling.m_nUnitSystem != doc->GetUnit() || scaling.m_nShowDataAs != doc->GetShowDataAs())) {
        doc->SetScaling(scaling.m_nScaling, scaling.m_nDBEng, scaling.m_nUnitSystem, scaling.m_nShowDataAs);
        doc->ApplyScaling(scaling.m_bSaveAsDefault != 0);
    }
    m_cells.ApplySelection(legend.m_chosen, setAside);
    if (legend.m_bSaveAsDefault)
        m_cells.SaveParamDefs();
    // The order matters: LayoutGrid reads the column list that BuildVisibleColumns has just
    // renewed.
    BuildVisibleColumns();
    LayoutGrid();
}

// ---- settings ----

void CProfileTextView::LoadViewSettings()
{
    CInstrumentDoc* doc = GetInstrumentDoc();
    if (!doc || !SaveCursorSettings())
        return;
    for (const auto& record : doc->GetViewSettings())
        if (record && record->m_strName == GetRecordName()) {
            // Slot 1 holds the main cursor and slot 0 the second one; SaveViewSettings writes the
            // same order. When no record has this view's name, the cells keep their values.
            m_cells.m_nCursor = record->m_values[1];
            m_cells.m_nCursor2 = record->m_values[0];
            return;
        }
}

void CProfileTextView::SaveViewSettings()
{
    CInstrumentDoc* doc = GetInstrumentDoc();
    if (!doc || !SaveCursorSettings())
        return;
    for (const auto& record : doc->GetViewSettings())
        if (record && record->m_strName == GetRecordName()) {
            // An existing record marks the document modified only when a cursor has moved, so
            // closing an untouched view does not ask for saving on its account.
            if (record->m_values[1] != m_cells.m_nCursor || record->m_values[0] != m_cells.m_nCursor2) {
                record->m_values[1] = m_cells.m_nCursor;
                record->m_values[0] = m_cells.m_nCursor2;
                doc->SetModifiedFlag(true);
            }
            return;
        }
    auto record = std::make_unique<CViewSettings>(GetRecordName());
    record->m_values = {m_cells.m_nCursor2, m_cells.m_nCursor, 0, -1, -1};
    doc->GetViewSettings().push_back(std::move(record));
    doc->SetModifiedFlag(true);
}

void CProfileTextView::OnDocumentClosing()
{
    // Saved before the base class handles the closing, since SaveViewSettings does nothing once
    // GetDocument() answers null.
    SaveViewSettings();
    CZRGridBaseView::OnDocumentClosing();
}

// ---- the table ----

std::string CProfileTextView::GetColumnHeader(int columnId, bool screen) const
{
    return m_cells.GetColumnHeader(columnId, screen);
}

std::string CProfileTextView::GetCellText(int row, int columnId, CExportTo* writer, bool screen) const
{
    return m_cells.GetCellText(row, columnId, writer, screen);
}

// The function captures the view and calls the virtual method, so an override in a derived view is
// used. It must not outlive the view.
CProfileTextCells::HeaderTextFn CProfileTextView::HeaderTexts() const
{
    return [this](int columnId, bool screen) { return GetColumnHeader(columnId, screen); };
}

CProfileTextCells::CellTextFn CProfileTextView::CellTexts() const
{
    return [this](int row, int columnId, CExportTo* writer, bool screen) {
        return GetCellText(row, columnId, writer, screen);
    };
}

bool CProfileTextView::FillTableLines(std::vector<std::string>& lines, std::vector<int>& rightAligned)
{
    TakeFFTChoices();
    m_cells.FillTableLines(lines, rightAligned, HeaderTexts(), CellTexts());
    return true;
}

void CProfileTextView::BuildVisibleColumns()
{
    m_cells.BuildVisibleColumns();
    m_visibleColumns = m_cells.m_visible;
}

int CProfileTextView::GetColumnId(int index)
{
    // The cast turns a negative index into a huge one, so a single test covers both ends: -1
    // becomes 4294967295 and is answered with -1.
    if (static_cast<unsigned>(index) >= m_visibleColumns.size())
        return -1;
    return m_visibleColumns[static_cast<std::size_t>(index)];
}

CGridObject* CProfileTextView::GetRowObject(int rowIndex)
{
    if (static_cast<unsigned>(rowIndex) > 2u)
        return nullptr;
    // One object serves all three rows, 0 to 2. Asking for another row changes the object already
    // handed out, so a caller must finish with one row before it asks for the next.
    m_rowObject.m_nRow = rowIndex;
    return &m_rowObject;
}

namespace {

// Laying out the table is the view's own doing, not a change of the user's: while it runs the grid
// records no undo step, and the steps kept for the former table go with it.
class LayoutWithoutUndo {
public:
    explicit LayoutWithoutUndo(CGXGridParam* param) : m_pParam(param)
    {
        if (m_pParam) {
            m_bUndo = m_pParam->IsEnableUndo();
            m_pParam->EnableUndo(false);
        }
    }
    ~LayoutWithoutUndo()
    {
        if (m_pParam) {
            // The lists are emptied while recording is still off, then the former setting comes
            // back. Steps recorded for the old columns would not fit the new table.
            m_pParam->EmptyUndoList();
            m_pParam->EmptyRedoList();
            m_pParam->EnableUndo(m_bUndo);
        }
    }
    // A copy would empty the lists and restore the setting a second time.
    LayoutWithoutUndo(const LayoutWithoutUndo&) = delete;
    LayoutWithoutUndo& operator=(const LayoutWithoutUndo&) = delete;

private:
    CGXGridParam* m_pParam;
    bool m_bUndo = true;
};

} // namespace

// Rebuilds the whole grid from m_visibleColumns: it drops the former rows and columns, sets the
// headers, then fills and sizes the table. Call BuildVisibleColumns first if the choice of columns
// has changed.
void CProfileTextView::LayoutGrid()
{
    TakeFFTChoices();
    CZRGXGridWnd& grid = *m_pGrid;
    // Needs a name to live until the end of the method; an unnamed temporary would switch undo
    // back on at once.
    const LayoutWithoutUndo noUndo(grid.GetParam());
    grid.SetRowCount(0, GX_UPDATENOW);
    grid.SetColCount(0, GX_UPDATENOW);
    const ROWCOL columns = static_cast<ROWCOL>(m_visibleColumns.size());
    grid.SetColCount(columns, GX_UPDATENOW);
    for (ROWCOL i = 1; i <= columns; ++i) {
        // Grid columns count from 1 because column 0 holds the row headers, while the list counts
        // from 0: grid column 1 shows m_visibleColumns[0].
        std::string header = GetColumnHeader(m_visibleColumns[i - 1], true);
        std::string text;
        for (char c : header) {
            // Each space starts a new line, so "Peak Level" is shown as "Peak" above "Level".
            if (c == ' ')
                text += "\r\n";
            else
                text += c;
        }
        CGXStyle style;
        style.SetValue(text);
        style.SetHorizontalAlignment(1);
        style.SetWrapText(true);
        grid.SetStyleRange(CGXRange(0, i, 0, i), style, 0, 0, GX_UPDATENOW);
    }
    if (CGXGridParam* param = grid.GetParam())
        param->EnableTrackColWidth(2);
    // The header height is fitted after the wrapped texts are in place, and the column widths
    // below only after RefreshRows has restored the data rows, so that their texts count too.
    grid.ResizeRowHeightsToFit(0, 0, 0, columns);
    RefreshRows();
    grid.ResizeColWidthsToFit(0, 1, grid.GetRowCount(), columns);
}

// Repaints the cells without storing texts in the grid; they are asked for again through
// GetRowObject.
void CProfileTextView::RefreshRows()
{
    CZRGXGridWnd& grid = *m_pGrid;
    grid.SetRowCount(CProfileTextCells::kRowCount, GX_UPDATENOW);
    // The rows from the header row down, in every column but the row headers'.
    const ROWCOL columns = grid.GetColCount();
    if (columns > 0) {
        grid.RedrawRowCol(0, 1, CProfileTextCells::kRowCount, columns, GX_INVALIDATE);
        // Rows 0 to kRowCount make kRowCount + 1 rows, so five columns add 5 * (kRowCount + 1) to
        // the counter. Without columns nothing is repainted or counted.
        m_nRowRefreshes += static_cast<std::int64_t>(CProfileTextCells::kRowCount + 1) * columns;
    }
}

// ---- framework ----

void CProfileTextView::OnInitialUpdate()
{
    // The saved cursor is loaded before InitCursor runs, which also needs the data bound first.
    // Column definitions must be loaded before the visible list is built, and that list before the
    // layout.
    LoadViewSettings();
    CZRGXGridWnd& grid = *m_pGrid;
    // The framework may run this method again for the same view; the grid itself is initialized
    // just once.
    if (!m_bInitialized) {
        grid.Initialize();
        m_bInitialized = true;
    }
    if (CGXGridParam* param = grid.GetParam())
        param->EnableSelection(0);
    m_cells.Bind(GetInstrumentData(), GetDocKind());
    m_cells.InitCursor();
    m_cells.DetectFFT();
    m_cells.LoadParamDefs(m_cells.m_strEntry);
    BuildVisibleColumns();
    LayoutGrid();
}

void CProfileTextView::OnUpdate(platform::View* sender, std::intptr_t hint, platform::ArchiveObject* object)
{
    switch (hint) {
    case kHintCursor: {
        // A cursor of -1 means the table shows no cursor position, so cursor hints leave it alone.
        if (!sender || !object || m_cells.m_nCursor == -1)
            return;
        // Cursor hints from spectrum views, including a history view showing a spectrum, are
        // dropped; otherwise their range start would become this table's cursor.
        if (dynamic_cast<CSpectrumView*>(sender))
            return;
        if (auto* history = dynamic_cast<CHistoryView*>(sender); history && history->IsSpectrumView())
            return;
        auto* range = dynamic_cast<CRange*>(object);
        if (!range)
            return;
        // An unchanged position causes no repaint, which matters because these hints can come in
        // quick succession.
        if (range->start != m_cells.m_nCursor) {
            m_cells.m_nCursor = range->start;
            RefreshRows();
        }
        return;
    }
    case kHintUnhighlight:
        m_bActive = false;
        update(0, 0, width(), kStripHeight);
        return;
    case kHintSaveSettings:
        SaveViewSettings();
        return;
    case kHintScaling:
        // A hint with an object also renews the column list; without one only the headers, texts
        // and sizes are redone for the same columns.
        if (object)
            BuildVisibleColumns();
        LayoutGrid();
        return;
    default:
        CZRGridBaseView::OnUpdate(sender, hint, object);
        return;
    }
}

void CProfileTextView::OnActivateView(bool activate)
{
    m_bActive = activate;
    update();
}

void CProfileTextView::PlaceGrid()
{
    // The grid takes all but the top strip. A view 2 pixels high would give 2 - 3 = -1, so the
    // height is held at 0.
    m_pGrid->setGeometry(0, kStripHeight, width(), std::max(height() - kStripHeight, 0));
}

void CProfileTextView::resizeEvent(QResizeEvent* e)
{
    CZRGridBaseView::resizeEvent(e);
    PlaceGrid();
    m_pGrid->update();
}

void CProfileTextView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int colour = m_bActive ? kColorActiveCaption : kColorButtonFace;
    // Only the strip is painted here, as the grid window covers the rest. WA_OpaquePaintEvent
    // keeps Qt from erasing the background first.
    painter.fillRect(QRect(0, 0, width(), kStripHeight), ColorOf(platform::GetSysColor(colour)));
}

// ---- menus, mouse and keys ----

void CProfileTextView::ShowContextMenu(QPoint global)
{
    QMenu menu;
    if (!LoadPopupMenu(menu, kContextMenu, 0))
        return;
    if (auto* total = dynamic_cast<CTotalDoc*>(GetDocument())) {
        std::vector<CMenuItemEntry> targets;
        // The submenu is added only for a CTotalDoc that has at least one target, so no empty
        // submenu appears.
        if (total->BuildRatingTargetMenu(targets, false, 0) > 0) {
            menu.addSeparator();
            QMenu* insert = menu.addMenu(QString::fromStdString(LoadResourceString(205)));
            for (const CMenuItemEntry& target : targets)
                insert->addAction(QString::fromStdString(target.text))->setData(target.command);
        }
    }
    for (QAction* action : menu.actions()) {
        const unsigned id = action->data().toUInt();
        // Separators and the submenu's own entry carry no command id and are passed over. The
        // others get their state from the same update handlers that serve the command route.
        if (id == 0)
            continue;
        platform::CmdUI ui(id);
        OnCmdMsg(id, platform::CN_UPDATE_COMMAND_UI, &ui);
        action->setEnabled(ui.m_bEnabled);
    }
    const unsigned id = s_runMenu(menu, global);
    if (id == 0)
        return;
    // The normal command route: this view and its document, then the main frame.
    if (!OnCmdMsg(id, platform::CN_COMMAND, nullptr))
        if (s_offerToMainFrame)
            s_offerToMainFrame(id);
}

// The grid passes its messages on with its own point, which the view takes as its own.
void CProfileTextView::OnGridRButtonUp(unsigned flags, QPoint point)
{
    OnRButtonUp(flags, point);
}

void CProfileTextView::OnGridLButtonDblClk(unsigned flags, QPoint point)
{
    OnLButtonDblClk(flags, point);
}

void CProfileTextView::OnRButtonUp(unsigned, QPoint point)
{
    // While the view holds the mouse capture, a right click opens no menu; OnLButtonDblClk applies
    // the same rule to the Properties sheet.
    if (platform::Window::GetCapture() != this)
        ShowContextMenu(mapToGlobal(point));
}

void CProfileTextView::OnLButtonDblClk(unsigned, QPoint)
{
    if (platform::Window::GetCapture() != this)
        ShowProperties();
}

void CProfileTextView::contextMenuEvent(QContextMenuEvent* e)
{
    // A keyboard request has no point: the client point (-1, -1) is taken to the screen.
    if (e->reason() == QContextMenuEvent::Keyboard)
        ShowContextMenu(mapToGlobal(QPoint(-1, -1)));
    // Accepted even when no menu is opened here: requests by mouse are served by OnRButtonUp, and
    // passing the event on could bring up a parent's menu as well.
    e->accept();
}

void CProfileTextView::MoveToNextPane()
{
    FocusNextShownPane(*this);
}

// True means the key is used up. Tab moves to the next pane only when the view lacks the mouse
// capture; otherwise it is reported as not handled, like other keys.
bool CProfileTextView::OnKeyDown(unsigned vk, unsigned, unsigned)
{
    if (vk == 0x20) { // the space bar stops playback and is used up even when nothing plays
        if (IsSoundPlaying())
            StopSound();
        return true;
    }
    if (vk == 0x09 && platform::Window::GetCapture() != this) {
        MoveToNextPane();
        return true;
    }
    return false;
}

bool CProfileTextView::eventFilter(QObject* watched, QEvent* e)
{
    // Keys reach the grid first: the view takes the space bar before it; every other key (Tab too)
    // is the grid's.
    if (watched == m_pGrid && e->type() == QEvent::KeyPress) {
        // OnKeyDown answers true for the space bar in every case, so the grid never receives that
        // key press.
        if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Space)
            return OnKeyDown(0x20u, 1, 0);
    }
    return CZRGridBaseView::eventFilter(watched, e);
}
