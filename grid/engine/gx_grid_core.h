// The engine of one grid view: its parameter object, the rows and columns shown, the current cell,
// the scroll state and the sizes. It has no window of its own: it draws and scrolls through the
// CGXGridWindow it is given, so it runs headless as well as in the Qt grid window.
#pragma once

#include <cstdint>
#include <typeinfo>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "grid/engine/gx_abstract_imp.h"
#include "grid/engine/gx_grid_window.h"
#include "grid/engine/gx_range.h"
#include "grid/engine/gx_style.h"
#include "platform/drawing_context.h"
#include "platform/system_metrics.h"

class CGXGridParam;
class CGXData;
class CGXStyle;
class CGXLibraryState;
class CGXControl;
class CGXGridCore;
class CGXBrush;
class CGXPen;
class CGXDragLineWnd;
namespace platform {
class DrawingContext;
class Document;
struct PrintInfo;
class DocumentView;
class ArchiveObject;
} // namespace platform

class CGXStylesMap;
class CGXProperties;
class CGXStylePtrArray;
class CGXSpanCellPool;
class CGXLongOperation;

// Makes cell controls by control id, names the controls and user attributes in a styles map,
// installs the features and registers the window classes (the library installs one at start-up;
// none headless).
class CGXControlFactory {
public:
    virtual ~CGXControlFactory() = default;
    virtual CGXControl* CreateControl(unsigned id, CGXGridCore* grid) = 0;
    virtual void RegisterAllControls(CGXStylesMap& map);
    virtual void RegisterAllUserAttributes(CGXStylesMap& map);
    virtual void InitializeGridFeatures(CGXGridCore& grid);
    virtual void InitializeLibraryFeatures();
    virtual void RegisterWndClasses();
    virtual void UnregisterWndClasses();
};
CGXControlFactory* GXGetControlFactory();
void GXSetControlFactory(std::unique_ptr<CGXControlFactory> factory);

// Per displayed cell flags of the block drawing.
inline constexpr unsigned GX_CF_BORDERLEFT = 0x0001, GX_CF_BORDERRIGHT = 0x0002, GX_CF_BORDERTOP = 0x0004,
                          GX_CF_BORDERBOTTOM = 0x0008, GX_CF_SELECTED = 0x0010, GX_CF_BACKGROUND = 0x0020,
                          GX_CF_SPANNED = 0x0040, GX_CF_HORZLINE = 0x0200, GX_CF_VERTLINE = 0x0400,
                          GX_CF_FROZENCOL = 0x0800, GX_CF_FROZENROW = 0x1000;

// The state of one block drawing, reachable while it runs.
struct GXDrawingContext {
    ROWCOL nRows = 0, nCols = 0;
    ROWCOL topRow = 0, leftCol = 0, frozenRows = 0, frozenCols = 0, headerRows = 0, headerCols = 0;
    std::vector<int> rowHeight, rowY, colWidth, colX;
    std::vector<ROWCOL> row, col; // one longer: the row (column) after the block, 0 when none
    std::vector<const CGXStyle*> styles;
    std::vector<unsigned> flags;
    CGXControl* currentControl = nullptr;
    GXRect currentRect;
    bool drawSelection = false, color = true;
    std::uint32_t standardBackground = 0xFFFFFF;
    platform::DrawingContext* dc = nullptr;
    GXRect clip;
    std::size_t Index(ROWCOL r, ROWCOL c) const { return static_cast<std::size_t>(r) * nCols + c; }
};

// Redraw flags of the row, column and current-cell operations.
inline constexpr int GX_INVALIDATE = 1;
inline constexpr int GX_UPDATENOW = 2;
inline constexpr int GX_SMART = 4;
// Extra flags of SetCurrentCell.
inline constexpr int GX_SCROLLINVIEW = 8;
inline constexpr int GX_CC_ACTIVATE = 0x10;
inline constexpr int GX_CC_NOFOCUS = 0x20;
inline constexpr int GX_CC_NOHINT = 0x40;
inline constexpr int GX_CC_KEEPSELECTION = 0x80;
// Move directions of MoveCurrentCell.
// Hit codes.
inline constexpr int GX_HITNONE = 0, GX_HITCOLBORDER = 1, GX_HITROWBORDER = 2, GX_HITCELL = 3,
                     GX_HITHEADER = 4, GX_HITSELEDGE = 5, GX_HITFILLHANDLE = 6, GX_HITHIDDENCOL = 7,
                     GX_HITHIDDENROW = 8;

inline constexpr int GX_UP = 1;
inline constexpr int GX_LEFT = 2;
inline constexpr int GX_DOWN = 3;
inline constexpr int GX_RIGHT = 4;
inline constexpr int GX_MOSTBOTTOM_PAGE = 5; // page down
inline constexpr int GX_MOSTTOP_PAGE = 6;    // page up
inline constexpr int GX_TOP = 7;
inline constexpr int GX_BOTTOM = 8;
inline constexpr int GX_MOSTLEFT = 9;
inline constexpr int GX_MOSTRIGHT = 10;
inline constexpr int GX_TOPLEFT = 11;
inline constexpr int GX_BOTTOMRIGHT = 12;

inline constexpr unsigned GX_SB_LINEUP = 0, GX_SB_LINEDOWN = 1, GX_SB_PAGEUP = 2, GX_SB_PAGEDOWN = 3,
                          GX_SB_THUMBPOSITION = 4, GX_SB_THUMBTRACK = 5, GX_SB_TOP = 6, GX_SB_BOTTOM = 7,
                          GX_SB_ENDSCROLL = 8;

inline constexpr ROWCOL GX_INVALID = 0xFFFFFFFFu;
// Counts may not pass this (one below "none").
inline constexpr ROWCOL GX_MAXROWCOL = 0xFFFFFFFEu;

// The splitter window that shows a grid as one of its panes: it decides whether the pane leaves out
// the frozen rows and columns (asked at each size change of the pane).
class CGXGridPaneOwner {
public:
    virtual ~CGXGridPaneOwner() = default;
    virtual void GetFrozenSuppression(const CGXGridCore* pane, bool& hideRows, bool& hideCols) = 0;
};

class CGXGridCore {
public:
    explicit CGXGridCore(CGXGridWindow* window = nullptr, platform::Document* document = nullptr,
                         std::uint32_t flag = 0);
    virtual ~CGXGridCore();
    CGXGridCore(const CGXGridCore&) = delete;
    CGXGridCore& operator=(const CGXGridCore&) = delete;

    // --- Construction, the parameter object and the initial update ---
    // With no object a new one is created; an owned previous object is deleted.
    void SetParam(CGXGridParam* param, bool owns = true);
    CGXGridParam* GetParam() const { return m_pParam; }
    CGXGridWindow* GetGridWnd() const { return m_pGridWnd; }
    CGXGridWindow* GridWnd() const { return m_pGridWnd; } // the same window, by its short name
    void SetGridWnd(CGXGridWindow* window) { m_pGridWnd = window; }
    virtual void OnGridInitialUpdate();
    bool IsInitialized() const { return m_bInitDone; }
    bool IsPrinting() const { return m_bPrinting; }
    // Set while the print feature prints a selection: no frozen rows or columns are repeated.
    bool m_bPrintSelection = false;
    // Reaches the document only while the hint switch is on.
    virtual void SetModifiedFlag(bool modified);
    platform::Document* GetDocument() const { return m_pDocument; }
    // The document whose views show this grid's data (hints go through it); none for a plain window.
    void SetDocument(platform::Document* document) { m_pDocument = document; }
    void SetHintSwitch(bool on) { m_bHintSwitch = on; }
    bool GetHintSwitch() const { return m_bHintSwitch; }
    // Whether an update asked to create a hint sends it: only while the hint switch is on and the
    // update-hint feature is installed.
    bool SendsHint(bool createHint) const { return createHint && m_bHintSwitch && m_pUpdateHintImp; }
    std::uint32_t GetHintId() const { return m_nHintId; }
    // The grid's view id: its hints carry it, and a grid takes only hints with its own id or with
    // the id of every view (-1). Views of one grid share the id; other grids of a document differ.
    void SetViewID(std::int32_t id) { m_nViewID = id; }
    std::int32_t GetViewID() const { return m_nViewID; }
    // The document view this grid shows in: its hints name it as the sender, so it is not told.
    void SetHintView(platform::DocumentView* view) { m_pHintView = view; }
    platform::DocumentView* GetHintView() const { return m_pHintView; }
    virtual bool IsReadOnly() const;
    // Stores the switch and, when a rectangle is given, copies it.
    void SetGridRect(bool set, const GXRect* rect = nullptr);
    virtual GXRect GetGridRect() const;
    CGXData* GetData() const;
    // A style from the pool of freed ones (the one freed last), or a new one.
    virtual CGXStyle* CreateStyle();
    // Frees the style's attributes and keeps it while the pool holds fewer than 500, else deletes it.
    virtual void RecycleStyle(CGXStyle* style);
    std::size_t GetStylePoolSize() const { return m_stylePool.size(); }

    // --- Rows and columns ---
    virtual ROWCOL GetRowCount() const;
    virtual ROWCOL GetColCount() const;
    virtual bool SetRowCount(ROWCOL count, int flags = GX_INVALIDATE);
    virtual bool SetColCount(ROWCOL count, int flags = GX_INVALIDATE);
    virtual bool StoreRowCount(ROWCOL count);
    virtual bool StoreColCount(ROWCOL count);
    virtual void UpdateChangedRowCount(ROWCOL oldCount, int flags, bool createHint);
    virtual void UpdateChangedColCount(ROWCOL oldCount, int flags, bool createHint);
    // heights: one per row; cellStyles: count * columns entries in row order; rowStyles: one per row.
    // dataUndoInfo: the data store's own undo information that goes with the cell styles (an undone
    // removal's); the insertion takes it over (GetDataUndoInfo, FreeDataUndoInfo).
    virtual bool InsertRows(ROWCOL first, ROWCOL count, const int* heights = nullptr,
                            const CGXStyle* const* cellStyles = nullptr,
                            const CGXStyle* const* rowStyles = nullptr, ROWCOL columns = 0,
                            int flags = GX_INVALIDATE, int undoType = 0, void* dataUndoInfo = nullptr);
    // widths: one per column; cellStyles: entry i * count + k is row i, column first + k.
    virtual bool InsertCols(ROWCOL first, ROWCOL count, const int* widths = nullptr,
                            const CGXStyle* const* cellStyles = nullptr,
                            const CGXStyle* const* colStyles = nullptr, ROWCOL rows = 0,
                            int flags = GX_INVALIDATE, int undoType = 0, void* dataUndoInfo = nullptr);
    virtual bool StoreInsertRows(ROWCOL first, ROWCOL count, bool force);
    virtual bool StoreInsertCols(ROWCOL first, ROWCOL count, bool force);
    virtual void UpdateInsertRows(ROWCOL first, ROWCOL count, int flags, bool createHint);
    virtual void UpdateInsertCols(ROWCOL first, ROWCOL count, int flags, bool createHint);
    virtual bool RemoveRows(ROWCOL first, ROWCOL last, int flags = GX_INVALIDATE, int undoType = 0);
    virtual bool RemoveCols(ROWCOL first, ROWCOL last, int flags = GX_INVALIDATE, int undoType = 0);
    virtual bool StoreRemoveRows(ROWCOL first, ROWCOL last, bool force);
    virtual bool StoreRemoveCols(ROWCOL first, ROWCOL last, bool force);
    virtual void UpdateRemoveRows(ROWCOL first, ROWCOL last, const int* oldHeights, int flags,
                                  bool createHint);
    virtual void UpdateRemoveCols(ROWCOL first, ROWCOL last, const int* oldWidths, int flags,
                                  bool createHint);
    // Front ends of the move-rows/columns feature: nothing without it.
    virtual bool MoveRows(ROWCOL first, ROWCOL last, ROWCOL dest, int flags = GX_INVALIDATE, int cmdType = 0);
    virtual bool MoveCols(ROWCOL first, ROWCOL last, ROWCOL dest, int flags = GX_INVALIDATE, int cmdType = 0);
    virtual bool SetFrozenRows(ROWCOL frozen, ROWCOL header = 0, int flags = GX_INVALIDATE, int undoType = 0);
    virtual bool SetFrozenCols(ROWCOL frozen, ROWCOL header = 0, int flags = GX_INVALIDATE, int undoType = 0);
    virtual bool StoreFrozenRows(ROWCOL frozen, ROWCOL header);
    virtual bool StoreFrozenCols(ROWCOL frozen, ROWCOL header);
    virtual void UpdateFrozenRows(ROWCOL oldFrozen, ROWCOL oldHeader, int flags, bool createHint);
    virtual void UpdateFrozenCols(ROWCOL oldFrozen, ROWCOL oldHeader, int flags, bool createHint);
    virtual ROWCOL GetFrozenRows() const;
    virtual ROWCOL GetFrozenCols() const;
    virtual ROWCOL GetHeaderRows() const;
    virtual ROWCOL GetHeaderCols() const;
    // The pane this grid shows in may leave the frozen rows (columns) out: they then count as 0.
    void ShowFrozenRowsCols(bool rows, bool cols);
    // The splitter whose pane this grid is (not owned; none by default).
    void SetPaneOwner(CGXGridPaneOwner* owner) { m_pPaneOwner = owner; }
    bool IsFrozenRow(ROWCOL row) const { return row >= 1 && row <= GetFrozenRows(); }
    bool IsFrozenCol(ROWCOL col) const { return col >= 1 && col <= GetFrozenCols(); }
    // Front ends of the freeze-menu feature: FALSE and nothing without it.
    virtual bool CanFreezeRows();
    virtual bool CanFreezeCols();
    virtual bool CanUnfreezeRows();
    virtual bool CanUnfreezeCols();
    virtual void FreezeRows();
    virtual void FreezeCols();
    virtual void UnfreezeRows();
    virtual void UnfreezeCols();
    virtual bool SetTopRow(ROWCOL row, int flags = GX_INVALIDATE, bool createHint = true);
    virtual bool SetLeftCol(ROWCOL col, int flags = GX_INVALIDATE, bool createHint = true);
    bool SetTopLeftRowCol(ROWCOL row, ROWCOL col, int flags = GX_INVALIDATE);
    ROWCOL GetTopRow() const { return m_bPrinting ? m_nPrintTopRow : m_nTopRow; }
    ROWCOL GetLeftCol() const { return m_bPrinting ? m_nPrintLeftCol : m_nLeftCol; }
    virtual bool OnTopRowChange(ROWCOL) { return true; }
    virtual void OnTopRowChanged() {}
    virtual bool OnLeftColChange(ROWCOL) { return true; }
    virtual void OnLeftColChanged() {}
    ROWCOL GetClientRow(ROWCOL row) const;
    ROWCOL GetClientCol(ROWCOL col) const;
    ROWCOL GetRow(ROWCOL index) const;
    ROWCOL GetCol(ROWCOL index) const;

    // --- Geometry ---
    virtual int GetRowHeight(ROWCOL row);
    virtual int GetColWidth(ROWCOL col);
    virtual int GetDefaultRowHeight();
    virtual int GetDefaultColWidth();
    virtual bool StoreRowHeight(ROWCOL row, int pixels);
    virtual bool StoreColWidth(ROWCOL col, int pixels);
    virtual bool StoreDefaultRowHeight(int pixels);
    virtual bool StoreDefaultColWidth(int pixels);
    virtual bool SetRowHeight(ROWCOL first, ROWCOL last, int size, const int* sizes = nullptr,
                              int flags = GX_INVALIDATE, int cmdType = 0);
    virtual bool SetColWidth(ROWCOL first, ROWCOL last, int size, const int* sizes = nullptr,
                             int flags = GX_INVALIDATE, int cmdType = 0);
    virtual bool SetDefaultRowHeight(int size, int flags = GX_INVALIDATE, int cmdType = 0);
    virtual bool SetDefaultColWidth(int size, int flags = GX_INVALIDATE, int cmdType = 0);
    virtual void UpdateChangedRowHeights(ROWCOL first, ROWCOL last, const int* oldSizes, int flags,
                                         bool createHint);
    virtual void UpdateChangedColWidths(ROWCOL first, ROWCOL last, const int* oldSizes, int flags,
                                        bool createHint);
    void CopyRowHeights(ROWCOL first, ROWCOL last, std::vector<int>& sizes);
    void CopyColWidths(ROWCOL first, ROWCOL last, std::vector<int>& sizes);
    // Front ends of the hide-cells feature: nothing is hidden without it.
    virtual bool IsRowHidden(ROWCOL row);
    virtual bool IsColHidden(ROWCOL col);
    // Runs of rows (columns) without size, told by the hidden lines' runs, not line by line: the
    // first (last) line of the run that holds the given line, not past the limit. The given line
    // itself when it has a size.
    ROWCOL FirstOfZeroHeightRows(ROWCOL row, ROWCOL floor);
    ROWCOL LastOfZeroHeightRows(ROWCOL row, ROWCOL ceiling);
    ROWCOL FirstOfZeroWidthCols(ROWCOL col, ROWCOL floor);
    ROWCOL LastOfZeroWidthCols(ROWCOL col, ROWCOL ceiling);
    // Sums over absolute rows (columns); a maximum other than 0 stops after the first one past it.
    int GetRowsHeight(ROWCOL first, ROWCOL last, int maximum = 0);
    int GetColsWidth(ROWCOL first, ROWCOL last, int maximum = 0);
    int GetClientRowsHeight(ROWCOL first, ROWCOL last, int maximum = 0);
    int GetClientColsWidth(ROWCOL first, ROWCOL last, int maximum = 0);
    int CalcTopOfClientRow(ROWCOL index);
    int CalcLeftOfClientCol(ROWCOL index);
    // Displayed index under a point, or GX_INVALID below (right of) the last one.
    ROWCOL CalcClientRowFromPt(int y, int* edge = nullptr);
    ROWCOL CalcClientColFromPt(int x, int* edge = nullptr);
    // The rectangle of a cell by displayed row and column; keeps the sums for the next call.
    GXRect CalcRectFromClientRowCol(ROWCOL clientRow, ROWCOL clientCol);
    // Continues from the kept sums when neither the row nor the column goes back.
    GXRect CalcNextRectFromClientRowCol(ROWCOL clientRow, ROWCOL clientCol);
    // Displayed row and column under a point and optionally the cell's rectangle: FALSE for a
    // negative coordinate or a point past the last row or column. The Ex form gives the last
    // displayed row (column) for a point past the end.
    bool CalcClientRowColFromPt(int x, int y, ROWCOL& clientRow, ROWCOL& clientCol, GXRect* cell = nullptr);
    bool CalcClientRowColFromPtEx(int x, int y, ROWCOL& clientRow, ROWCOL& clientCol);
    // Absolute row (column) under the rectangle's bottom (right) edge; the count when past the end.
    ROWCOL CalcBottomRowFromRect(const GXRect& rect, bool* pastEnd = nullptr);
    ROWCOL CalcRightColFromRect(const GXRect& rect, bool* pastEnd = nullptr);
    ROWCOL CalcBottomRowFromRectEx(const GXRect& rect, bool& pastEnd)
    {
        return CalcBottomRowFromRect(rect, &pastEnd);
    }
    ROWCOL CalcRightColFromRectEx(const GXRect& rect, bool& pastEnd)
    {
        return CalcRightColFromRect(rect, &pastEnd);
    }
    void CalcBottomRightFromRect(const GXRect& rect, ROWCOL& bottom, ROWCOL& right);
    // The grid rectangle below a row (right of a column): its top (left) edge is that row's
    // bottom (that column's right) edge; empty when the row (column) lies below (right of) it.
    GXRect CalcRectBelowRow(ROWCOL row);
    GXRect CalcRectRightOfCol(ROWCOL col);
    ROWCOL GetLastVisibleRow();
    ROWCOL GetLastVisibleCol();
    virtual int GetZoom() const;
    // Measures the size units from the standard style's font (15 and 10 without a font).
    virtual void UpdateFontMetrics();
    int GetRowHeightUnit() const { return m_bPrinting ? m_nPrintRowUnit : m_nRowUnit; }
    int GetColWidthUnit() const { return m_bPrinting ? m_nPrintColUnit : m_nColUnit; }
    void SetSizeUnits(int rowUnit, int colUnit);

    // --- Current cell ---
    virtual bool SetCurrentCell(ROWCOL row, ROWCOL col, int flags = GX_SCROLLINVIEW | GX_UPDATENOW);
    bool GetCurrentCell(ROWCOL& row, ROWCOL& col, bool whilePrinting = false);
    bool IsCurrentCell(ROWCOL row = GX_INVALID, ROWCOL col = GX_INVALID, bool whilePrinting = false) const;
    void SetCurrentCellState(bool exists, ROWCOL row, ROWCOL col);
    virtual void ResetCurrentCell(bool store = true);
    virtual bool TransferCurrentCell(bool store = true, int flags = GX_UPDATENOW, bool createHint = true);
    // Hides the current cell's control.
    virtual void HideCurrentCell();
    // Scrolls for a move of the current cell by keys (DoScroll).
    virtual bool ScrollForMove(int direction, ROWCOL count);
    virtual bool CanSelectCurrentCell(bool selecting, ROWCOL row, ROWCOL col, ROWCOL oldRow, ROWCOL oldCol);
    // The base keeps every cell enabled; a grid with disabled cells overrides it.
    virtual bool IsCellEnabled(ROWCOL, ROWCOL) { return true; }
    virtual bool MoveCurrentCell(int direction, ROWCOL count = 1, bool allowSelection = true);
    virtual bool MoveCurrentCellEx(int direction, ROWCOL count = 1);
    // Nearest enabled cell from (row, col) in a direction (1 up, 2 left, 3 down, 4 right).
    virtual bool FindNextCell(int direction, ROWCOL& row, ROWCOL& col);
    virtual void PrepareRowCol(ROWCOL, ROWCOL) {}
    virtual bool OnValidateCell(ROWCOL, ROWCOL) { return true; }
    virtual bool OnLeftCell(ROWCOL, ROWCOL, ROWCOL, ROWCOL) { return true; }
    virtual void OnInitCurrentCell(ROWCOL row, ROWCOL col);
    virtual void OnMovedCurrentCell(ROWCOL, ROWCOL) {}
    // Tells the library state's activation listeners (their first operation).
    virtual void OnGridActivated();
    virtual void SetWarningText(const std::string& text) { m_sWarningText = text; }
    const std::string& GetWarningText() const { return m_sWarningText; }
    virtual void DisplayWarningText();
    // What a modal box over the grid needs: before it, typed-ahead keys of the focus window dropped
    // and the current cell scrolled into view (answers that window); after it, the focus given back.
    GXWindowHandle BeginModalInterruption();
    void EndModalInterruption(GXWindowHandle focus);

    // --- Scrolling ---
    virtual void SetScrollBarMode(int bar, int mode, bool now = false);
    int IsScrollBarActive(int bar) const { return bar == GX_SB_VERT ? m_nVScrollMode : m_nHScrollMode; }
    virtual void SetScrollRange(int bar, ROWCOL min, ROWCOL max, bool redraw = true);
    virtual ROWCOL SetScrollPos(int bar, ROWCOL pos, bool redraw = true);
    virtual ROWCOL GetScrollPos(int bar) const;
    virtual void GetScrollRange(int bar, ROWCOL& min, ROWCOL& max) const;
    ROWCOL GetScrollScale(int bar) const { return bar == GX_SB_VERT ? m_nVScrollScale : m_nHScrollScale; }
    bool LockScrollbars(bool lock);
    virtual void UpdateScrollbars(bool redraw = true, bool onlyIfCountsChanged = false);
    // Scrolls by count rows (1 up, 3 down) or columns (2 left, 4 right); FALSE when nothing moved.
    virtual bool ScrollGrid(int direction, ROWCOL count);
    // ScrollGrid, then the scroll goes to the other views of the parameter object as a hint.
    virtual bool DoScroll(int direction, ROWCOL count);
    virtual bool ScrollCellInView(ROWCOL row, ROWCOL col, int flags = GX_UPDATENOW, bool floatCell = false);
    // Scroll-bar codes (SB_LINEUP 0 ... SB_ENDSCROLL 8) with the thumb position of the bar, and the
    // scroll-bar control the message comes from (none for the window's own bars).
    virtual bool OnGridVScroll(unsigned code, int position, GXWindowHandle bar = nullptr);
    virtual bool OnGridHScroll(unsigned code, int position, GXWindowHandle bar = nullptr);
    // Starts the auto-scroll timer (id 992, every 10 ms, a first tick posted at once) for a direction
    // (1 up, 2 left, 3 down, 4 right) and speed, capturing the mouse first when asked. The auto-scroll
    // plug-in handles the ticks and stops when it finds the stop request, which button releases and
    // the end of a scroll set.
    void StartAutoScroll(bool capture, int direction, int speed);
    static constexpr unsigned GX_AUTOSCROLL_TIMER = 992;
    bool IsAutoScrolling() const { return m_bAutoScroll; }
    bool IsAutoScrollStopRequested() const { return m_bAutoScrollStop; }
    void SetAutoScrollStop(bool stop) { m_bAutoScrollStop = stop; }
    int GetAutoScrollDirection() const { return m_nAutoScrollDirection; }
    int GetAutoScrollSpeed() const { return m_nAutoScrollSpeed; }

    // --- Redrawing ---
    virtual void Redraw(int flags = GX_INVALIDATE, bool createHint = false);
    // Lets the data recompute (the plain data store has nothing to recompute), redraws when asked and
    // tells the other views (hint 36); FALSE without rows or columns.
    virtual bool Recalc(bool force = false, bool redraw = true, bool createHint = true);
    // With createHint the other views redraw the range too.
    virtual void RedrawRowCol(ROWCOL top, ROWCOL left, ROWCOL bottom, ROWCOL right, int flags = GX_INVALIDATE,
                              bool createHint = false);
    GXRect CalcRectFromRowCol(ROWCOL row, ROWCOL col);
    // Whole rows, whole columns and the table are redrawn over the grid's counts.
    void RedrawRange(const CGXRange& range, int flags = GX_INVALIDATE, bool createHint = false);

    // --- Controls and styles ---
    void RegisterControl(unsigned id, CGXControl* control, bool makeDefault = false);
    virtual CGXControl* GetRegisteredControl(unsigned id);
    virtual CGXControl* GetControl(ROWCOL row, ROWCOL col);
    CGXControl* GetCurrentCellControl();
    bool IsActiveCurrentCell();
    const CGXStyle& GetStandardStyle();
    const CGXStyle& GetRowHeaderStyle();
    const CGXStyle& GetColHeaderStyle();
    virtual bool GetStyleRowCol(ROWCOL row, ROWCOL col, CGXStyle& style, int modifyType = 0, int kind = 0);
    // Whether GetStyleRowCol gives a cell's own style as the grid's store holds it: the grid is of
    // a class that reads styles as this one does (MarkPlainStyleReader; a class derived from it
    // is not, until it says so itself) and its store is a plain CGXData.
    bool ReadsStoredCellStyles() const;
    virtual bool StoreStyleRowCol(ROWCOL row, ROWCOL col, const CGXStyle* style, int modifyType,
                                  int kind = 0);
    virtual void ComposeStyleRowCol(ROWCOL row, ROWCOL col, CGXStyle* style, bool applyStandard = true);
    // What the composition adds to every data cell of a column whose row has no style and that
    // TakesColumnStyle: a cell whose own style holds at most a value composes to this style with
    // the cell's value (and its type). False when the composition of the column's cells depends on
    // more than that (value-only grids, header columns, a value-dependent text colour). The block
    // copy composes through it, so it takes the same steps as ComposeStyleRowCol.
    bool ComposeColumnStyle(ROWCOL col, CGXStyle* style);
    // A data cell that is neither the current cell nor highlighted; with col GX_INVALID, every
    // data cell of the row.
    bool TakesColumnStyle(ROWCOL row, ROWCOL col) const;
    // The composed style of a cell, cached until the next FreeObjectCache.
    virtual const CGXStyle& LookupStyleRowCol(ROWCOL row, ROWCOL col);
    virtual void FreeObjectCache();
    void FreeCurrentCellStyle();
    // Stores a value for the cells of a range (no undo without the undo feature).
    bool SetValueRange(const CGXRange& range, const std::string& text, int modifyType = 0,
                       int flags = GX_INVALIDATE);
    bool SetStyleRange(const CGXRange& range, const CGXStyle& style, int modifyType = 0, int kind = 0,
                       int flags = GX_INVALIDATE);
    std::string GetValueRowCol(ROWCOL row, ROWCOL col);
    // The first value along the composition order (own style, row, column, table, base styles,
    // headers, standard style): what the cell shows.
    std::string GetComposedValueRowCol(ROWCOL row, ROWCOL col);
    // The cells' own stored styles, row by row (null where a cell has none); a memory exception
    // for a range of 0x7FFFFFFF cells or more, or when the array cannot be had. With op the percentage is
    // shown and a confirmed cancel raises the user exception.
    virtual std::vector<std::unique_ptr<CGXStyle>> CreateStyleArray(const CGXRange& range, int kind,
                                                                    CGXLongOperation* op = nullptr);
    // Copies of the stored styles of a range's cells for undo, as CreateStyleArray gives them.
    virtual std::vector<std::unique_ptr<CGXStyle>> GetStyleRangeCopy(const CGXRange& range, int kind,
                                                                     CGXLongOperation* op);
    // Changes a base style of the styles map (false when read-only locked or without a map) and
    // redraws with it; a missing base style raises the not-supported exception.
    virtual bool ChangeBaseStyle(unsigned id, const CGXStyle& style, int modifyType,
                                 int flags = GX_INVALIDATE, int cmdType = 0);
    bool ChangeStandardStyle(const CGXStyle& style, int modifyType, int flags = GX_INVALIDATE,
                             int cmdType = 0);
    bool ChangeRowHeaderStyle(const CGXStyle& style, int modifyType, int flags = GX_INVALIDATE,
                              int cmdType = 0);
    bool ChangeColHeaderStyle(const CGXStyle& style, int modifyType, int flags = GX_INVALIDATE,
                              int cmdType = 0);
    // Redraw with the changed base style, styles map or properties; with sendHint the other views
    // follow.
    virtual void UpdateBaseStyle(unsigned id, int flags = GX_INVALIDATE, bool sendHint = true);
    virtual void UpdateStylesMap(int flags = GX_INVALIDATE, bool sendHint = true);
    virtual void UpdateProperties(int flags = GX_INVALIDATE, bool sendHint = true);
    virtual bool SetControlTextRowCol(ROWCOL row, ROWCOL col, const std::string& text,
                                      int flags = GX_INVALIDATE, const CGXStyle* style = nullptr);
    const CGXStyle* GetPendingStyle() const { return m_pPendingStyle; }
    void SetPendingStyle(const CGXStyle* style) { m_pPendingStyle = style; }
    virtual bool OnStartEditing(ROWCOL, ROWCOL) { return true; }
    virtual bool OnModifyCell(ROWCOL, ROWCOL)
    {
        SetModifiedFlag(true);
        return true;
    }
    virtual bool OnCancelEditing(ROWCOL, ROWCOL) { return true; }
    virtual void OnEndEditing(ROWCOL, ROWCOL) {}
    virtual bool OnCanceledEditing(ROWCOL, ROWCOL) { return true; }
    virtual bool OnDeleteCell(ROWCOL, ROWCOL) { return true; }
    // The mouse was pressed inside the selected text of an active edit cell (the selection is still
    // there while this runs); nothing here.
    virtual void OnMouseDownInSelection(ROWCOL, ROWCOL) {}
    virtual bool OnLButtonClickedRowCol(ROWCOL row, ROWCOL col, unsigned flags, int x, int y);
    virtual bool OnLButtonDblClkRowCol(ROWCOL row, ROWCOL col, unsigned flags, int x, int y);
    // A cell control's child button was clicked.
    virtual void OnClickedButtonRowCol(ROWCOL, ROWCOL) {}

    // --- Painting ---
    // Paints the clip box (in window pixels) of the context; the window calls it for each paint.
    virtual void OnGridDraw(platform::DrawingContext& dc);
    bool SetBufferedDrawing(bool buffered);
    // Measures the font selected into dc: the line height is the text height plus the external
    // leading, the character width the average one, half as wide again for a proportional font.
    virtual void MeasureStandardFont(platform::DrawingContext& dc, int& charWidth, int& lineHeight);
    // Named ranges: no feature keeps them in this grid; both answer 0.
    int SetRangeName(const std::string& name, const CGXRange& range, CGXNoObject* undoInfo = nullptr,
                     int flags = GX_INVALIDATE, int cmdType = 0);
    int DeleteRangeName(const std::string& name, CGXNoObject* undoInfo = nullptr, int cmdType = 0);
    virtual void OnDrawTopLeftBottomRight(ROWCOL rowFrom, ROWCOL colFrom, ROWCOL rowTo, ROWCOL colTo,
                                          platform::DrawingContext& dc);
    virtual void DrawItem(platform::DrawingContext& dc, ROWCOL row, ROWCOL col, const GXRect& rect,
                          const CGXStyle& style);
    virtual void DrawInvertCell(platform::DrawingContext& dc, ROWCOL row, ROWCOL col, const GXRect& rect);
    virtual void DrawGridLine(platform::DrawingContext& dc, int x, int y, int width, int height,
                              int direction, ROWCOL index, unsigned flags);
    GXRect CalcGridLineRect(int direction, ROWCOL index);
    void FillBrushRect(platform::DrawingContext& dc, const GXRect& rect, const CGXBrush& brush);
    // Fills a cell's rectangle with its style's interior (in black-and-white printing a solid brush
    // white, any other black on white).
    virtual void DrawCellBackground(platform::DrawingContext& dc, const GXRect& rect, const CGXStyle& style);
    void DrawBorder(const CGXPen& pen, const GXRect& rect, int side, platform::DrawingContext& dc,
                    const CGXBrush* interior = nullptr);
    void DrawBorders(platform::DrawingContext& dc, const GXRect& rect, const CGXStyle& style);
    virtual GXRect SubtractBorders(const GXRect& rect, const CGXStyle& style, bool gridLines = true);
    virtual void AddBorders(int& width, int& height, const CGXStyle& style);
    bool GetDrawBackground() const { return m_bDrawBackground; }
    bool IsDrawing() const { return m_nDrawingNesting > 0; }
    const GXDrawingContext* GetDrawingContext() const { return m_pDrawCtx; }
    const std::vector<GXRect>& GetExcludeRects() const { return m_excludeRects; }
    void AddExcludeRect(const GXRect& rect) { m_excludeRects.push_back(rect); }
    bool m_bInvertCurrentCell = false;
    bool m_bKeepCurrentCellStyle = false;
    bool m_bCacheCurrentCellStyle = true;
    int m_nTrackingPenStyle = 1;

    // --- Keys and mouse ---
    // sender: the window the key came to; the current cell's control is offered only keys that came
    // to the grid window itself, so that it never gets its own window's keys back.
    virtual bool ProcessKeys(GXWindowHandle sender, unsigned message, unsigned key, unsigned repeat,
                             unsigned flags);
    // Whether a window is the grid window (none is not).
    bool IsGridWindow(GXWindowHandle window) const
    {
        return window && m_pGridWnd && window == m_pGridWnd->GetHandle();
    }
    virtual bool OnGridKeyDown(unsigned key, unsigned repeat, unsigned flags);
    virtual bool OnGridKeyUp(unsigned, unsigned, unsigned) { return false; }
    // Characters arrive whole (UTF-8).
    virtual bool OnGridChar(const std::string& text, unsigned repeat, unsigned flags);
    virtual bool OnGridSysKeyDown(unsigned key, unsigned repeat, unsigned flags);
    // Grid-side clipboard and undo front ends: neutral without the features.
    virtual bool Copy();
    virtual bool Cut();
    virtual bool Paste();
    virtual bool Clear(bool ctrl);
    virtual bool CanCopy();
    virtual bool CanCut();
    virtual bool CanPaste();
    virtual bool CanClear();
    virtual bool Undo();
    virtual bool Redo();
    virtual bool IsClipboardDataAvailable();
    // Mouse: a press starts tracking; moves extend it; a release ends it (x, y in window pixels).
    virtual bool OnGridLButtonDown(unsigned flags, int x, int y);
    virtual bool OnGridLButtonDblClk(unsigned flags, int x, int y);
    virtual bool OnGridMouseMove(unsigned flags, int x, int y);
    virtual bool OnGridLButtonUp(unsigned flags, int x, int y);
    virtual bool OnGridRButtonDown(unsigned flags, int x, int y);
    virtual bool OnGridCancelMode();
    bool IsTracking() const { return m_bTracking; }
    // Whether a mouse button is being tracked; captures the mouse for the grid window.
    bool IsTrackingMouse() const { return m_bTracking; }
    void SetGridCapture()
    {
        if (m_pGridWnd)
            m_pGridWnd->SetCapture();
    }
    // The window's direct parent when its class is one of the library state's listed classes that
    // share their scroll bars with the grids inside them; none otherwise.
    GXWindowHandle GetSplitterParent() const;
    // The last data row and column reached by the drag under way.
    ROWCOL GetTrackRow() const { return m_nTrackRow; }
    ROWCOL GetTrackCol() const { return m_nTrackCol; }
    // Cell under a window point (absolute row and column); false outside the cells.
    bool HitTest(int x, int y, ROWCOL& row, ROWCOL& col);
    // The hit code of a point (GX_HIT...), with the cell (absolute row and column; the count plus
    // one for a point beyond the last) and its rectangle.
    virtual int HitTest(int x, int y, ROWCOL& row, ROWCOL& col, GXRect* cellRect);
    static constexpr int kHitMargin = 8;

    // --- Feature front ends (selection, covered cells, undo, clipboard, find, sort, moves) ---
    // Each forwards to the feature installed in its slot (the grid first, the other arguments
    // unchanged) and answers 0, FALSE, none or nothing when the slot is empty.
    // Adds an implementation object at the head of the list that the core deletes.
    void AddAutoDeleteObject(CGXNoObject* object);
    // Sorting.
    virtual void SortRows(CGXRange range, CGXSortInfoArray& info, int flags = GX_INVALIDATE);
    virtual bool MoveDataRows(const std::vector<ROWCOL>& order, const CGXRange& range,
                              int flags = GX_INVALIDATE, int cmdType = 0);
    virtual bool StoreMoveDataRows(const std::vector<ROWCOL>& order, const CGXRange& range);
    virtual void UpdateMoveDataRows(const CGXRange& range, int flags = GX_INVALIDATE, bool createHint = true);
    virtual void GetRowSortKeys(ROWCOL row, const CGXSortInfoArray& info, std::vector<std::string>& keys);
    virtual void SortCols(CGXRange range, CGXSortInfoArray& info, int flags = GX_INVALIDATE);
    virtual bool MoveDataCols(const std::vector<ROWCOL>& order, const CGXRange& range,
                              int flags = GX_INVALIDATE, int cmdType = 0);
    virtual bool StoreMoveDataCols(const std::vector<ROWCOL>& order, const CGXRange& range);
    virtual void UpdateMoveDataCols(const CGXRange& range, int flags = GX_INVALIDATE, bool createHint = true);
    virtual void GetColSortKeys(ROWCOL col, const CGXSortInfoArray& info, std::vector<std::string>& keys);
    virtual void SortKeys(CGXSortKeyArray& keys);
    // Asks the given control, whatever grid this is, for the text to sort by.
    virtual void GetSortKey(CGXControl* control, ROWCOL row, ROWCOL col, const CGXSortInfo& info,
                            const CGXStyle& style, std::string& text);
    // Dragging selected rows and columns, and moving them.
    virtual bool DragSelectStart(unsigned flags, int x, int y);
    virtual bool DragSelectMove(unsigned flags, int x, int y);
    virtual bool DragSelectEnd(unsigned flags, int x, int y);
    virtual void DragSelectCancel();
    // TRUE unless Ctrl or Shift is down.
    virtual bool CanDragSelectRows();
    virtual bool CanDragSelectCols();
    virtual bool OnDragSelectRows(ROWCOL, ROWCOL, ROWCOL) { return true; }
    virtual bool OnDragSelectCols(ROWCOL, ROWCOL, ROWCOL) { return true; }
    virtual bool OnDropSelectRows(ROWCOL, ROWCOL, ROWCOL) { return true; }
    virtual bool OnDropSelectCols(ROWCOL, ROWCOL, ROWCOL) { return true; }
    // alreadyMoved: the data were moved already (the lines' sizes, states and spans still follow).
    virtual bool StoreMoveRows(ROWCOL first, ROWCOL last, ROWCOL dest, bool alreadyMoved = false);
    virtual bool StoreMoveCols(ROWCOL first, ROWCOL last, ROWCOL dest, bool alreadyMoved = false);
    virtual void UpdateMoveRows(ROWCOL first, ROWCOL last, ROWCOL dest, int flags = GX_INVALIDATE,
                                bool createHint = true);
    virtual void UpdateMoveCols(ROWCOL first, ROWCOL last, ROWCOL dest, int flags = GX_INVALIDATE,
                                bool createHint = true);
    // Selection, the selection frame and the fill handle.
    virtual void SelectRange(const CGXRange& range, bool select = true, bool redraw = true);
    virtual void DrawSelectionFrameRect(platform::DrawingContext& dc, const GXRect& rect,
                                        const CGXRange& range, unsigned flags);
    virtual bool StoreSelectRange(const CGXRange& range, bool select);
    // The last arguments of UpdateSelectRange and RedrawSelection send the selection hints.
    virtual void UpdateSelectRange(const CGXRange& range, const CGXRangeList* oldList,
                                   bool createHint = true);
    virtual void UpdateChangedSelection(const CGXRange* oldRange, const CGXRange* newRange,
                                        bool allRows = false, bool allCols = false);
    virtual void RedrawRangeChange(CGXRangeList::Position pos, ROWCOL top, ROWCOL left, ROWCOL bottom,
                                   ROWCOL right, bool createHint = true);
    virtual void RedrawSelection(bool createHint);
    // The same three under their other names: add or remove a range, redraw what changed against an
    // earlier list, redraw the selected cells.
    virtual bool AddOrRemoveRange(const CGXRange& range, bool add) { return StoreSelectRange(range, add); }
    virtual void RedrawSelectionChanges(const CGXRange& range, const CGXRangeList* oldList, bool createHint)
    {
        UpdateSelectRange(range, oldList, createHint);
    }
    void RedrawSelectedCells(bool createHint) { RedrawSelection(createHint); }
    // Calls OnSelectionChanged with its arguments and answers TRUE.
    virtual bool OnSelectionNotify(const CGXRange* range, int what, int flags);
    virtual void OnChangedSelection(const CGXRange*, bool, bool) {}
    virtual bool CanChangeSelection(CGXRange*, bool, bool, int, int) { return true; }
    // Whether a selection may start at (row, col) with the mouse keys and point given (from the
    // keyboard: no keys, no point).
    virtual bool CanStartSelection(ROWCOL, ROWCOL, unsigned, int, int) { return true; }
    virtual void OnSelectionChanged(const CGXRange*, int, int) {}
    // May the block be dragged by its fill handle (the press's key flags and point)?
    virtual bool CanStartFill(const CGXRange&, unsigned, const platform::Point&) { return true; }
    virtual bool CanFillRange(const CGXRange&, const CGXRange&) { return true; }
    // Fills target from source (the feature takes the source first).
    virtual void FillCells(const CGXRange& target, const CGXRange& source);
    virtual void SelectFilledRange(const CGXRange& range);
    // Covered, floating, merged and spanned cells; a range query answers range or none.
    virtual bool SetCoveredCellsRowCol(ROWCOL top, ROWCOL left, ROWCOL bottom, ROWCOL right,
                                       int flags = GX_INVALIDATE, int cmdType = 0);
    virtual CGXRange* GetCoveredCellsRowCol(ROWCOL row, ROWCOL col, CGXRange& range);
    virtual bool StoreCoveredCellsRowCol(ROWCOL top, ROWCOL left, ROWCOL bottom, ROWCOL right, bool set);
    virtual void UpdateCoveredCellsRowCol(ROWCOL top, ROWCOL left, ROWCOL bottom, ROWCOL right,
                                          int flags = GX_INVALIDATE, bool createHint = true);
    // Without the feature the range as it is.
    virtual CGXRange ExpandCoveredCells(const CGXRange& range);
    virtual bool CanFloatCell(CGXControl* control, ROWCOL row, ROWCOL col, const CGXStyle& style, bool flag);
    virtual bool CanMergeCell(const CGXStyle& style, ROWCOL row, ROWCOL col, const CGXStyle& other,
                              int direction);
    virtual bool CanMergeStyles(const CGXStyle& style, const CGXStyle& other);
    // The covered range, else the merged range, else the floated range of a cell.
    virtual CGXRange* GetCellRangeRowCol(ROWCOL row, ROWCOL col, CGXRange& range);
    // TRUE when the spanned-cells drawing's evaluation changed something.
    virtual bool EvalSpannedCells(const CGXRange& range, ROWCOL frozenRows, ROWCOL frozenCols, ROWCOL topRow,
                                  ROWCOL leftCol, ROWCOL lastRow, ROWCOL lastCol, unsigned flags);
    // Find and replace.
    virtual bool OnFindNext(const std::string& text, bool next, bool matchCase);
    virtual void OnReplaceSel(const std::string& find, bool next, bool matchCase, const std::string& replace);
    virtual void OnReplaceAll(const std::string& find, const std::string& replace, bool matchCase);
    virtual void OnTextNotFound(const std::string& text);
    virtual void OnShowFindReplaceDialog(bool findOnly);
    virtual void OnFindReplace(void* dialog);
    // Searches from the current cell on; the rows after (before) a cell in its column.
    virtual bool FindNext(bool select);
    virtual bool FindText(ROWCOL& row, ROWCOL& col, bool select);
    // Called with each new row of a search (nothing here).
    virtual void OnFindNextRow(ROWCOL row);
    // The row of the current cell when the last search or replace began; set when a search is
    // cancelled.
    ROWCOL m_nFindStartRow = 0;
    bool m_bFindCanceled = false;
    // Undo and redo. Without the factory a menu entry is disabled and a command is dropped.
    virtual void BeginTrans(const std::string& text);
    virtual void CommitTrans();
    virtual void Rollback();
    virtual bool CanUndo(platform::CmdUI* ui);
    virtual bool CanRedo(platform::CmdUI* ui);
    virtual void AddCommand(std::unique_ptr<CGXCommand> command, int cmdType);
    virtual void RemoveCommand(int cmdType);
    virtual void ShowUndoneCell(ROWCOL row, ROWCOL col, bool makeCurrent);
    virtual int SetDataUndoMode(int mode);
    virtual void* GetDataUndoInfo();
    virtual bool ApplyDataUndoInfo(void* info, bool undo, bool refresh);
    virtual void FreeDataUndoInfo(void* info);
    virtual bool ExecuteCommand(CGXCommand* command, int mode);
    // Clipboard, text and style exchange, direct copy and move, clearing.
    virtual bool CopyCells(const CGXRangeList& list);
    virtual bool CopyTextToFile(platform::ByteStream& file, const CGXRangeList& list);
    virtual bool CopyStylesToArchive(platform::Archive& ar, const CGXRangeList& list, unsigned flags);
    // True when the style was filled; false without the feature.
    virtual bool GetStyleForCopy(ROWCOL row, ROWCOL col, CGXStyle& style, bool composed);
    virtual std::string GetCopyTextRowCol(ROWCOL row, ROWCOL col);
    virtual bool CutCells(const CGXRangeList& list, unsigned flags);
    virtual bool ClearCells(const CGXRangeList& list, bool styles);
    virtual bool PasteStylesFromArchive(platform::Archive& ar, const CGXRange& range, bool flag);
    virtual bool PasteTextFromBuffer(const char* text, std::size_t length, const CGXRange& range);
    // Lines and fields per line of a text; 0, 0 and false without the feature.
    virtual bool CalcBufferDimension(const char* text, std::size_t length, ROWCOL& rows, ROWCOL& cols);
    virtual bool PasteTextRowCol(ROWCOL row, ROWCOL col, const std::string& text, int flags,
                                 const CGXStyle* style);
    virtual bool DropCells(void* drop);
    virtual bool PasteCellsFromClipboard(const CGXRangeList& list);
    virtual bool StoreCopyCells(const CGXRange& range, ROWCOL row, ROWCOL col, int flags = 0);
    virtual bool StoreMoveCells(const CGXRange& range, ROWCOL row, ROWCOL col, int flags = 0);
    virtual bool CopyCellsTo(const CGXRange& range, ROWCOL row, ROWCOL col, int flags = GX_INVALIDATE,
                             int cmdType = 0);
    virtual bool MoveCellsTo(const CGXRange& range, ROWCOL row, ROWCOL col, int flags = GX_INVALIDATE,
                             int cmdType = 0);
    virtual bool OnPasteDiffRange();
    // Printing.
    virtual void OnGridBeginPrinting(platform::DrawingContext& dc, platform::PrintInfo& info);
    virtual void OnGridEndPrinting(platform::DrawingContext& dc, platform::PrintInfo& info);
    virtual void OnGridPrint(platform::DrawingContext& dc, platform::PrintInfo& info);
    // The data store's computed-cell hooks (none without a data store).
    virtual bool IsCellChangedByData(ROWCOL row, ROWCOL col);
    virtual void OnComputedCellShown(ROWCOL row, ROWCOL col, bool flag);
    virtual void OnComputedRangeStored(const CGXRange& range);
    virtual void UpdateComputedCells(bool flag);
    virtual void ResetComputedCells();
    virtual bool GetComputedCellsError(std::string& text);
    void LockDataHooks(bool lock) { m_bLockDataHook = lock; }
    bool AreDataHooksLocked() const { return m_bLockDataHook; }
    // Front ends to feature slots that nothing installs: 0, and nothing done. Painting and scrolling
    // call ReservedFeatureB9 first.
    virtual int ReservedFeatureA0() { return 0; }
    virtual int ReservedFeatureA1() { return 0; }
    virtual int ReservedFeatureA2() { return 0; }
    virtual int ReservedFeatureC4() { return 0; }
    virtual int ReservedFeatureC5() { return 0; }
    virtual int ReservedFeatureB0() { return 0; }
    virtual int ReservedFeatureB1() { return 0; }
    virtual int ReservedFeatureB2() { return 0; }
    virtual int ReservedFeatureB3() { return 0; }
    virtual int ReservedFeatureB4() { return 0; }
    virtual int ReservedFeatureB5() { return 0; }
    virtual int ReservedFeatureB6() { return 0; }
    virtual int ReservedFeatureB7() { return 0; }
    virtual int ReservedFeatureB8() { return 0; }
    virtual int ReservedFeatureB9(int = 0, int = 0, int = 0, int = 0) { return 0; }
    // Selection helpers. With no position the whole selection is cleared, else that range replaced
    // (by the selection feature; without it, the list alone).
    void SetSelection(CGXRangeList::Position* pos, ROWCOL top = 0, ROWCOL left = 0, ROWCOL bottom = 0,
                      ROWCOL right = 0);
    // The selection (and, when asked and kept in the selection, the current cell); TRUE when not empty.
    bool CopyRangeList(CGXRangeList& list, bool addCurrentCell);
    // Whether the list holds the cell.
    bool IsCellSelected(ROWCOL row, ROWCOL col, const CGXRangeList& list) const
    {
        return list.IsCellInList(row, col);
    }
    bool GetSelectedCols(std::vector<ROWCOL>& firsts, std::vector<ROWCOL>& lasts, bool includeCurrent);
    bool GetSelectedRows(std::vector<ROWCOL>& firsts, std::vector<ROWCOL>& lasts, bool includeCurrent);
    void DrawSelectionFrame(platform::DrawingContext* dc, unsigned flags = 0);
    // Nothing unless the selection frame is on.
    void UpdateSelectionFrame(platform::DrawingContext* dc, unsigned flags = 0);
    void RefreshSelectionFrame(platform::DrawingContext* dc, unsigned flags = 0);
    // Locks (unlocks) the selection frame; the other views' frames follow (hint 30).
    bool LockSelectionFrame(bool lock, bool redraw = true, bool createHint = true);
    // Installs the fill handle; with autoDelete it is deleted with the core.
    void SetFillHandlePlugin(CGXAbstractGridExcelLikeFillImp* plugin, bool autoDelete);
    // Wrap one range in a list for the list operations.
    bool CopyCellsRange(const CGXRange& range);
    // The single-range copy under its other name: one range, no target (the store operation
    // above takes a target row and column).
    bool StoreCopyCells(const CGXRange& range) { return CopyCellsRange(range); }
    bool CutCellsRange(const CGXRange& range, unsigned flags);
    // Queue a range for re-evaluation of floating text (merged cells); evaluate floating text.
    void DelayFloatCells(const CGXRange& range, ROWCOL maxRowCol = GX_INVALID);
    bool EvalFloatCells(const CGXRange& range, bool noLock = false, CGXRange* changed = nullptr,
                        bool direct = false);
    void DelayMergeCells(const CGXRange& range, ROWCOL lastRow = GX_INVALID, ROWCOL lastCol = GX_INVALID);
    // Redraw a range widened to the floated (merged) span at its top-left cell; with sendHint the
    // other views do the same. Nothing without the feature.
    void RedrawFloatedCells(ROWCOL top, ROWCOL left, ROWCOL bottom, ROWCOL right, int flags = GX_INVALIDATE,
                            bool sendHint = true);
    void RedrawMergedCells(ROWCOL top, ROWCOL left, ROWCOL bottom, ROWCOL right, int flags = GX_INVALIDATE,
                           bool sendHint = true);
    // While set (the user drags a selection), floating text (merged cells) is not evaluated.
    bool m_bLockEvalFloatCells = false;
    bool m_bLockEvalMergeCells = false;
    // The parameter object's float and merge modes (0 off).
    unsigned GetFloatCellsMode() const;
    unsigned GetMergeCellsMode() const;
    // Front ends of the floating-cells feature (nothing, false without it).
    void SetFloatCellsMode(unsigned mode, bool redraw = true);
    // Front ends of the merged-cells feature (nothing, false without it).
    void SetMergeCellsMode(unsigned mode, bool redraw = true);
    bool EvalMergeCells(const CGXRange& range, bool noLock = false, CGXRange* changed = nullptr,
                        bool direct = false);
    // The parameter object's pool of floated spans: the printer's while printing, else the screen's.
    CGXSpanCellPool* GetFloatedCellsPool() const;
    // Front ends of the floating and merged cells: store a span (a single cell removes the span
    // that starts there; direction 0 across, 1 down) and redraw it; the span that holds a cell
    // (direction -1 either); a range widened by every span it meets. Without the feature false,
    // none and the range itself.
    bool UpdateFloatedCellsRange(ROWCOL top, ROWCOL left, ROWCOL bottom, ROWCOL right,
                                 int flags = GX_INVALIDATE);
    CGXRange* GetFloatedCellsRowCol(ROWCOL row, ROWCOL col, CGXRange& range);
    CGXRange ExpandFloatedCells(const CGXRange& range);
    bool UpdateMergedCellsRange(int direction, ROWCOL top, ROWCOL left, ROWCOL bottom, ROWCOL right,
                                int flags = GX_INVALIDATE);
    CGXRange* GetMergedCellsRowCol(ROWCOL row, ROWCOL col, CGXRange& range, int direction = -1);
    CGXRange ExpandMergedCells(const CGXRange& range);
    // The find feature's search inside one cell for the cell's control (current: from the edit's
    // position on; select makes a found cell current).
    bool FindTextInCell(CGXControl* control, const CGXFindReplaceState& state, ROWCOL row, ROWCOL col,
                        bool current, bool select);
    // The two formats that CopyCells puts on the clipboard.
    bool CopyTextToClipboard(const CGXRangeList& list);
    bool CopyStylesToClipboard(const CGXRangeList& list, unsigned flags);
    // The old-drawing feature's backgrounds of a prepared block (nothing without it).
    void DrawOldBackground(GXDrawingContext& ctx);
    // The cell-tip object (none in this program) and whether cell tips are on (off); the tips are
    // hidden when rows or columns change.
    std::unique_ptr<CGXAbstractCellTips> m_pCellTips;
    bool m_bCellTips = false;
    void HideCellTips();
    // The current cell's control's selected text; empty without a current cell.
    void GetCurrentCellSelectedText(std::string& text);

    // --- Window messages, focus and mouse notifications ---
    // The middle and right buttons (flags MK_*, x and y in window pixels).
    virtual bool OnGridMButtonDown(unsigned flags, int x, int y);
    virtual bool OnGridMButtonUp(unsigned flags, int x, int y);
    virtual bool OnGridMButtonDblClk(unsigned flags, int x, int y);
    virtual bool OnGridRButtonUp(unsigned flags, int x, int y);
    virtual bool OnGridRButtonDblClk(unsigned flags, int x, int y);
    // The right-button release and the left double click at a point: the cell hit hears them
    // (OnRButtonClickedRowCol, OnLButtonDblClkRowCol); true when the grid took the message.
    bool HandleRButtonUp(unsigned flags, const platform::Point& point)
    {
        return OnGridRButtonUp(flags, point.x, point.y);
    }
    bool HandleLButtonDblClk(unsigned flags, const platform::Point& point)
    {
        return OnGridLButtonDblClk(flags, point.x, point.y);
    }
    // Press (4), move (8) and release (0x10) of a tracked button on a cell, with the tracking state in
    // the low 16 bits of the hit flags (GX_HIT_...); false ends the tracking.
    virtual bool OnLButtonHitRowCol(ROWCOL pressedRow, ROWCOL pressedCol, ROWCOL row, ROWCOL col, int x,
                                    int y, unsigned keyFlags, unsigned hitFlags);
    virtual bool OnMButtonHitRowCol(ROWCOL pressedRow, ROWCOL pressedCol, ROWCOL row, ROWCOL col, int x,
                                    int y, unsigned keyFlags, unsigned hitFlags);
    virtual bool OnRButtonHitRowCol(ROWCOL pressedRow, ROWCOL pressedCol, ROWCOL row, ROWCOL col, int x,
                                    int y, unsigned keyFlags, unsigned hitFlags);
    virtual bool OnMButtonClickedRowCol(ROWCOL, ROWCOL, unsigned, int, int) { return false; }
    virtual bool OnRButtonClickedRowCol(ROWCOL, ROWCOL, unsigned, int, int) { return false; }
    virtual bool OnMButtonDblClkRowCol(ROWCOL, ROWCOL, unsigned, int, int) { return false; }
    virtual bool OnRButtonDblClkRowCol(ROWCOL, ROWCOL, unsigned, int, int) { return false; }
    virtual bool OnMouseMoveOver(ROWCOL, ROWCOL, unsigned, int, int) { return false; }
    // The pressed cell of the tracking under way and its state (low byte 1 while tracking, 0x80 Ctrl
    // at the press, 0x100 the press hit the bound current cell).
    ROWCOL GetPressRow() const { return m_nPressRow; }
    ROWCOL GetPressCol() const { return m_nPressCol; }
    unsigned GetHitState() const { return m_nHitState; }
    // Focus and activation; the windows are the ones that lose or gain the focus.
    virtual void OnGridSetFocus(GXWindowHandle oldWindow);
    virtual void OnGridKillFocus(GXWindowHandle newWindow);
    virtual bool OnActivateGrid(bool activate);
    bool IsGridActive() const { return m_bGridActive; }
    virtual bool OnGridMouseActivate(GXWindowHandle desktop, unsigned hitTest, unsigned message, int& result);
    // Size (SIZE_* type, client width and height) and show changes.
    virtual bool OnGridSize(unsigned type, int cx, int cy);
    virtual bool OnGridShowWindow(bool show, int status);
    // WM_SETCURSOR: true over the client area (hit test 1) of the initialised grid window.
    virtual bool OnGridSetCursorMessage(GXWindowHandle window, unsigned hitTest, unsigned message);
    virtual void OnGridTimer(unsigned) {}
    virtual void OnGridSysColorChange();
    virtual void OnGridWinIniChange(const std::string& section);
    // WM_DESTROY: the find/replace state forgets this grid and closes the dialog it owns; FALSE.
    virtual bool OnGridDestroy();
    // WM_CTLCOLOR for the current cell's child windows: sets the text and background colours in the
    // context and answers the brush of the cell's interior; null when there is no current cell.
    virtual const CGXBrush* OnGridCtlColor(platform::DrawingContext* dc, GXWindowHandle window,
                                           unsigned kind);
    virtual bool OnGridCommand(std::uintptr_t wParam, std::intptr_t lParam);
    virtual bool OnGridPreTranslateMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    // Every message goes to the plug-ins first (RouteToPlugins); true with their result when one handled it.
    virtual bool OnGridWindowProc(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                                  std::intptr_t& result);
    // Offers the message to each plug-in in turn until one handles it (true, *result holds the answer)
    // or one keeps it from the rest; false before the initial update.
    virtual bool RouteToPlugins(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                                std::intptr_t* result);
    // Appends a plug-in (owned) and attaches it to the grid window; answers the attachment.
    bool AddPlugin(CGXPluginComponent* plugin);
    // Shared scroll bar of a splitter parent for a bar the window has none of its own (null: none).
    virtual GXWindowHandle GetScrollBarCtrl(int bar) const;
    // Private messages of the grid window.
    virtual void OnNavigateMessage(unsigned kind, std::uint32_t record);
    virtual bool OnValidateGridMessage(bool skip);
    virtual bool OnQueryParamFlagMessage();
    virtual void OnTabNameMessage(std::uintptr_t wParam);
    // The paint-rectangle message: a copy of the rectangle (null forgets it and invalidates all).
    void SetPaintRect(const GXRect* rect);
    const std::optional<GXRect>& GetPaintRect() const { return m_paintRect; }
    // Frame metrics read at construction (SM_CXFRAME, SM_CYFRAME, SM_CXBORDER, SM_CYBORDER).
    int GetFrameWidth() const { return m_nFrameX; }
    int GetFrameHeight() const { return m_nFrameY; }
    // Keys the base leaves to the window's default handling.
    virtual bool OnGridSysKeyUp(unsigned, unsigned, unsigned) { return false; }
    virtual bool OnGridSysChar(unsigned, unsigned, unsigned) { return false; }
    virtual bool OnGridDeadChar(unsigned, unsigned, unsigned) { return false; }
    virtual bool OnGridSysDeadChar(unsigned, unsigned, unsigned) { return false; }
    virtual bool OnGridDoubleByteChar(const std::string&, unsigned, unsigned) { return false; }
    // The dialog code with arrows, Tab and characters added.
    virtual unsigned OnGridGetDlgCode(unsigned code) { return code | 0x83u; }

    // --- Tracking, hiding, zoom and cursors ---
    // Hide-cells front ends: nothing changes without the feature.
    virtual bool HideRows(ROWCOL first, ROWCOL last, bool hide = true, const bool* hideFlags = nullptr,
                          int flags = GX_INVALIDATE, int cmdType = 0);
    virtual bool HideCols(ROWCOL first, ROWCOL last, bool hide = true, const bool* hideFlags = nullptr,
                          int flags = GX_INVALIDATE, int cmdType = 0);
    virtual bool StoreHideRow(ROWCOL row, bool hide);
    virtual bool StoreHideCol(ROWCOL col, bool hide);
    // Resize-to-fit front ends: FALSE without the feature.
    virtual bool ResizeRowHeightsToFit(const CGXRange& range, bool resizeCovered = true,
                                       int flags = GX_INVALIDATE);
    virtual bool ResizeColWidthsToFit(const CGXRange& range, bool resizeCovered = true,
                                      int flags = GX_INVALIDATE);
    // User-resize front ends (direction 1 rows, 2 columns; size x for columns, y for rows): FALSE and
    // nothing without the feature.
    virtual bool StartTracking(ROWCOL row, ROWCOL col, int direction);
    virtual void MoveTracking(ROWCOL row, ROWCOL col, int direction, int size);
    virtual void EndTracking(ROWCOL row, ROWCOL col, int direction, int size);
    virtual void CancelTracking();
    virtual bool CanTrackColWidth(ROWCOL col);
    virtual bool CanTrackRowHeight(ROWCOL row);
    // Told while the user drags a boundary; TRUE goes on.
    virtual bool OnTrackColWidth(ROWCOL) { return true; }
    virtual bool OnTrackColWidthMove(ROWCOL, int) { return true; }
    virtual bool OnTrackColWidthEnd(ROWCOL, int) { return true; }
    virtual bool OnTrackRowHeight(ROWCOL) { return true; }
    virtual bool OnTrackRowHeightMove(ROWCOL, int) { return true; }
    virtual bool OnTrackRowHeightEnd(ROWCOL, int) { return true; }
    // The selection frame under a point of a cell: 0, GX_HITSELEDGE or GX_HITFILLHANDLE.
    virtual int HitTestSelectionFrame(ROWCOL row, ROWCOL col, int x, int y, const GXRect& cellRect);
    // Cursors: a resource id (0 the grid's default) with the system cursor to use without it.
    virtual bool OnGridSetCursor(int x, int y);
    // System cursors by their numbers: 32512 the arrow, 32644 west-east, 32645 north-south.
    virtual bool SetGridCursor(unsigned id, int systemCursor = 32512);
    virtual void SetForcedCursor(unsigned id);
    unsigned GetForcedCursor() const { return m_nForcedCursor; }
    bool m_bDragSelection = false;
    // Zoom in percent.
    virtual void SetZoom(int zoom, int flags = GX_INVALIDATE);
    virtual void StoreZoom(int zoom, bool createHint = true);
    virtual void UpdateZoom(int oldZoom, int flags, bool createHint = true);
    // The column and row units of the font selected into the context.
    virtual void GetFontMetrics(platform::DrawingContext& dc, int& colUnit, int& rowUnit);
    // The rectangle of a block of cells by absolute rows and columns (either order); empty when it
    // has scrolled away wholly. Unless unbounded, sums stop past twice the grid's size.
    GXRect CalcRectFromRowColEx(ROWCOL top, ROWCOL left, ROWCOL bottom, ROWCOL right, bool unbounded = false);
    // The same, the range (or the cell) widened first to the covered cells it touches.
    GXRect CalcCoveredRect(const CGXRange& range);
    GXRect CalcCoveredRectFromRowCol(ROWCOL row, ROWCOL col);
    // The rectangle of a range widened to the floated, then the merged, then the covered cells it
    // meets.
    GXRect CalcRectFromRange(const CGXRange& range);

    // --- Overlays: lines and frames that mouse gestures show over the cells ---
    // The grid keeps each overlay's rectangle and paints it after the cells of every paint that
    // meets it; a change invalidates only the old and the new rectangle. (The drag line and the
    // insertion line of dragged rows or columns are a child window: m_pDragLineWnd.)
    enum GXOverlayKind { GX_OVERLAY_TRACKLINE, GX_OVERLAY_FILLFRAME, GX_OVERLAY_COUNT };
    void SetOverlay(int kind, const GXRect& rect);
    void ClearOverlay(int kind) { SetOverlay(kind, GXRect{}); }
    const GXRect& GetOverlay(int kind) const { return m_overlays[kind]; }
    // Paints the overlays that meet the clip rectangle.
    void DrawOverlays(platform::DrawingContext& dc, const GXRect& clip);
    // The window's pixels moved by dx, dy: the overlays' pixels moved with them are painted again,
    // and a shown drag line lying across the scroll goes with its row (column).
    void ScrolledOverlays(int dx, int dy);
    // The rows (columns) of the scrolling part all changed: a drag line across them is hidden.
    void ReplacedScrollingPart(bool rows);
    // The drag-line window of a resize or of dragged rows or columns (none while neither runs).
    std::unique_ptr<CGXDragLineWnd> m_pDragLineWnd;

    // --- Painting: changed cells, caches, headers and printing ---
    // Repaints only the cells that the data store reports as changed. FALSE when the data store
    // has a status value for cell 1,1 or, after recomputing, an error text (copied to target when
    // one is given, else shown).
    virtual bool RefreshChangedCells(bool recompute = false, std::string* target = nullptr,
                                     bool createHint = true);
    // The drawing's context while a drawing runs, else the cached client context (with the
    // standard style's zoomed font selected); none when the window gives no context.
    platform::DrawingContext* GetGridDC();
    void ReleaseGridDC();
    // A new context over the window's client area, for measuring outside painting; none headless.
    virtual std::unique_ptr<platform::DrawingContext> CreateGridClientDC() { return nullptr; }
    // Selects the style's font, zoomed; with a comparison style nothing is selected (none answered)
    // when the style has no font or both build the same font. Answers the old font.
    virtual std::optional<platform::Font> LoadFont(platform::DrawingContext& dc, const CGXStyle& style,
                                                   const CGXStyle* compare = nullptr);
    // Selects a copy of the font sized by the zoom; answers the old font.
    platform::Font GetZoomedFont(platform::DrawingContext& dc, const CGXFont& font);
    // The drawing objects built from font, brush and pen records, cached until FreeObjectCache.
    const platform::Font& GetFontObject(const CGXFont& font);
    const platform::Brush& LookupOrCreateBrush(const CGXBrush& brush);
    const platform::Pen& LookupOrCreatePen(const CGXPen& pen);
    std::size_t GetCachedDrawingObjectCount() const
    {
        return m_fontCache.size() + m_brushCache.size() + m_penCache.size();
    }
    // Drops the cached fonts, brushes and pens and the client context (unless kept by scrolling).
    void FreeDrawingObjects();
    // The line before a displayed column (direction 1) or row (2) across the used part of the grid.
    void DrawGridLineAt(platform::DrawingContext& dc, int direction, ROWCOL index, unsigned flags);
    // Front end of the mark-edit-header feature; nothing without it.
    // The headers of a cell marked as the current cell's (kind 0 both, 1 the column header only, 2 the
    // row header only; other kinds none).
    virtual void DrawHeaderMark(ROWCOL row, ROWCOL col, int kind, int flags);
    // Moves the edges of the print information's drawing rectangle inwards by the margins.
    virtual void AddPrintMargins(platform::DrawingContext& dc, platform::PrintInfo& info);
    // The properties' text of a header or footer token (index as registered: 0 "$F" ... 5 "$R").
    virtual std::string GetPrintHeaderFooterText(int token, unsigned flags);
    // Prints the page's header and footer through the properties object, with the grid's document
    // when it has one.
    virtual void PrintHeaderFooter(platform::DrawingContext& dc, platform::PrintInfo& info);
    // Forwards to the grid's document (a platform::Document, when one was given) while hints are on.
    virtual void UpdateAllViews(platform::DocumentView* sender, std::intptr_t hint,
                                platform::ArchiveObject* hintObject);
    // Passes a received hint object to the update-hint feature; nothing without it.
    virtual void OnHintUpdate(platform::DocumentView* sender, std::intptr_t hint,
                              platform::ArchiveObject* hintObject);
    // The receiving end a view's update handler calls: the same as OnHintUpdate.
    void OnGridUpdate(platform::DocumentView* sender, std::intptr_t hint, platform::ArchiveObject* hintObject)
    {
        OnHintUpdate(sender, hint, hintObject);
    }
    virtual bool IsCellInRangeList(ROWCOL row, ROWCOL col, const CGXRangeList& list);
    bool m_bKeepGDIObjects = false;
    bool m_bRefreshOnlyChangedCells = false;
    // Set only while the header-marking feature invalidates the header cells of the current cell.
    bool m_bMarkingHeaders = false;
    // Rows and columns whose composed styles outlive FreeObjectCache (first and last row, first and
    // last column; all 0 when none is kept), set while the grid scrolls.
    ROWCOL m_nKeepRow1 = 0, m_nKeepRow2 = 0, m_nKeepCol1 = 0, m_nKeepCol2 = 0;

    // --- Style access: styles map and properties ---
    // With addName set, the id's control name goes into the styles map.
    void RegisterControl(unsigned id, CGXControl* control, bool makeDefault, bool addName);
    // The styles map's style of the id; the not-supported exception when the map has none.
    const CGXStyle& GetBaseStyle(unsigned id);
    // Stores the style into every cell of the range (kind -1: row, column or table styles), or,
    // with restore, the saved styles of the range's cells row by row (a null entry removes the
    // cell's style; the visit stops at the array's end). The stores' answers ORed.
    // A long operation: ESC cancels it (the user may roll back what was stored) and a range too
    // large for undo information asks first. dataUndoInfo is the data store's own undo information
    // kept with the restored styles.
    virtual bool SetStyleRange(const CGXRange& range, const CGXStyle* style, int modifyType, int kind,
                               const std::vector<std::unique_ptr<CGXStyle>>* restore, int flags, int cmdType,
                               void* dataUndoInfo = nullptr);
    bool SetValueRange(const CGXRange& range, const std::string& text, int modifyType, int kind, int flags);
    // Redraws a changed range widened by the floating and merged cells reaching into it, unless
    // updates are locked or the window is hidden.
    virtual void UpdateStyleRange(const CGXRange& range, const CGXStyle* style, int modifyType, int kind,
                                  int flags = GX_INVALIDATE, bool sendHint = true);
    // The range widened by the floating and merged cells that reach into its visible part; false
    // when nothing widened it.
    bool EvalVisibleFloatMergeCells(const CGXRange& range, CGXRange& widened);
    // Copy the map (the properties) into the parameter object's and redraw; false without one or
    // when read-only locked.
    virtual bool ChangeStylesMap(const CGXStylesMap& map, int flags = GX_INVALIDATE, int cmdType = 0);
    virtual bool ChangeProperties(const CGXProperties& properties, int flags = GX_INVALIDATE,
                                  int cmdType = 0);

    // --- Object: printing mode, device preparation, read-only ---
    // Enters or leaves printing: stores an active current cell first; with prepare, the print
    // rectangle, size units and top-left cell are set up for the window.
    virtual void SetPrinting(bool printing, bool prepare = false);
    // Printing: maps the screen's logical resolution onto the device's.
    virtual void OnPrepareDC(platform::DrawingContext& dc, bool printing);
    virtual bool SetReadOnly(bool readOnly);
    virtual bool StoreReadOnly(bool readOnly);
    // Re-binds an active current cell; answers the update-hint feature's answer (FALSE without).
    virtual bool UpdateReadOnly(bool oldReadOnly, bool createHint);
    const GXRect& GetPrintRect() const { return m_rectPrint; }
    // Whether a printout that begins asks the grid to fetch its rows (PrepareRowCol with the last row
    // and column): 1 always, 2 not for a preview, other values never.
    std::uint32_t m_nPrintPrepareMode = 2;

protected:
    int RowFactor() const;
    int ColFactor() const;
    void Invalidate(const GXRect* rect, bool erase = false);
    void UpdateNow();
    // The merged blocks across the frozen rows' (columns') edge in the lines shown along it, and
    // their repaint after a scroll moved the window contents under them.
    std::vector<CGXRange> MergedAcrossFrozenEdge(bool rows);
    void RepaintMergedAcrossFrozenEdge(const std::vector<CGXRange>& across);
    std::uint32_t ColorOf(int index, bool printing) const;
    void DrawBackgroundRuns(GXDrawingContext& ctx, ROWCOL row);
    void DrawLinesOfRow(GXDrawingContext& ctx, ROWCOL index, bool horizontal);
    void ForgetLastVisible()
    {
        m_nLastVisibleRow = m_nLastVisibleCol = GX_INVALID;
        m_nRectRow = m_nRectCol = GX_INVALID;
    }
    bool ScrollRows(int direction, ROWCOL count);
    bool ScrollCols(int direction, ROWCOL count);
    // Moves the current cell with its row or column, re-binding a bound control to it.
    void MoveCurrentCellWithRowCol(ROWCOL row, ROWCOL col);
    void FollowWithSelection(ROWCOL row, ROWCOL col, int flags, bool inSelection);
    // Hides an active current-cell control whose cell leaves the part of the area that stays
    // visible when the content moves by delta pixels across (vertical false) or down. True when the
    // cell covers a block: what of it stays in view is painted again after the move, and the control
    // with it.
    bool HideControlScrolledAway(bool vertical, int delta, const GXRect& area);
    // After a scroll: the part in view of the active control's covered block is painted again.
    void PlaceControlAfterScroll(bool place);
    // After a vertical (horizontal) scroll: the hint feature hears the new top row (left column), so
    // that the views that scroll with this one follow. Its answer, or none when no hint is sent.
    std::optional<bool> SendScrollHint(bool vertical, bool createHint, ROWCOL index, int flags);
    // Whether a span pool's spans along rows are dropped from a moved column on (and evaluated
    // again) instead of shifted.
    bool RebuildsRowSpansFrom(const CGXSpanCellPool* pool) const;

    CGXGridWindow* m_pGridWnd;
    platform::Document* m_pDocument;
    std::uint32_t m_nConstructionFlag;
    CGXLibraryState* m_pAppData;
    CGXGridParam* m_pParam = nullptr;
    bool m_bOwnParam = false;
    bool m_bInitDone = false;
    bool m_bPrinting = false;
    bool m_bClipRowHeight = true, m_bClipColWidth = true;
    int m_nZoom = 100;
    int m_nRowUnit = 15, m_nColUnit = 10;
    int m_nPrintRowUnit = 15, m_nPrintColUnit = 10;
    ROWCOL m_nTopRow = 1, m_nLeftCol = 1;
    ROWCOL m_nPrintTopRow = 1, m_nPrintLeftCol = 1;
    ROWCOL m_nCurrentRow = 0, m_nCurrentCol = 0;
    bool m_bCurrentCell = false;
    ROWCOL m_nLastInitRow = GX_INVALID, m_nLastInitCol = GX_INVALID;
    bool m_bValidating = false, m_bMoveRefused = false;
    bool m_bCurrentCellChanging = false;
    std::string m_sWarningText;
    ROWCOL m_nLastVisibleRow = GX_INVALID, m_nLastVisibleCol = GX_INVALID;
    // Running sums of the cell rectangle calculations: the last cell's displayed row and column
    // and its edges.
    ROWCOL m_nRectRow = GX_INVALID, m_nRectCol = GX_INVALID;
    GXRect m_rectLastCell;
    int m_nVScrollMode = 0, m_nHScrollMode = 0;
    ROWCOL m_nVScrollScale = 2, m_nHScrollScale = 2;
    bool m_bScrollbarsLocked = false, m_bUpdatingScrollbars = false;
    bool m_bScrollRangeWritten = false;
    // Set by the first current cell: from then on a hidden pane of a splitter window keeps its
    // scroll bars up to date too.
    bool m_bSplitterUpdate = false;
    // Set, a scroll leaves updating the window to whoever set it.
    bool m_bDeferScrollUpdate = false;
    // Counts seen by the last scroll-bar update, and whether it left each bar shown.
    ROWCOL m_nScrollbarRows = GX_INVALID, m_nScrollbarCols = GX_INVALID;
    bool m_bVScrollShown = false, m_bHScrollShown = false;
    bool m_bHintSwitch = false;
    std::uint32_t m_nHintId = 0;
    std::int32_t m_nViewID = 0;
    platform::DocumentView* m_pHintView = nullptr;
    bool m_bShowFrozenRows = true, m_bShowFrozenCols = true;
    bool m_bMoveRunning = false;
    bool m_bGridRectSet = false;
    GXRect m_rectGrid;
    GXRect m_rectPrint;
    std::vector<std::unique_ptr<CGXStyle>> m_stylePool;
    CGXRange m_selectionWork;
    bool m_bSelectionWork = false;

    // Controls and styles.
    std::map<unsigned, std::unique_ptr<CGXControl>> m_controls;
    CGXControl* m_pDefaultControl = nullptr;
    unsigned m_nLastControlId = 0xFFFFFFFFu;
    CGXControl* m_pLastControl = nullptr;
    CGXControl* m_pCurrentCellControl = nullptr;
    std::unique_ptr<CGXStyle> m_pCurrentCellStyle;
    const CGXStyle* m_pPendingStyle = nullptr;
    bool m_bValueOnly = false; // composition stops at the cell's own value
    void InvalidateStyleCache(ROWCOL row, ROWCOL col, int kind);
    std::unordered_map<std::uint64_t, CGXStyle*> m_styleCache;

    // Painting.
    bool m_bBufferedDrawing = false;
    int m_nDrawingNesting = 0;
    GXDrawingContext* m_pDrawCtx = nullptr;
    std::vector<GXRect> m_excludeRects;
    bool m_bDrawBackground = false;
    bool m_bPaintPending = false;

    // Mouse tracking.
    GXRect m_overlays[GX_OVERLAY_COUNT];
    bool m_bTracking = false;
    ROWCOL m_nTrackRow = 0, m_nTrackCol = 0;

    // Feature front ends.
public:
    // The feature slots, in order (null: the feature is absent).
    CGXNoObject* m_pFeatureSlot1 = nullptr;
    CGXAbstractGridPrintImp* m_pPrintImp = nullptr;
    CGXAbstractGridSortImp* m_pSortImp = nullptr;
    CGXAbstractGridOldDrawingImp* m_pOldDrawingImp = nullptr;
    CGXAbstractGridCoveredCellsImp* m_pCoveredCellsImp = nullptr;
    CGXAbstractDrawSpannedCellsImp* m_pDrawSpannedCellsImp = nullptr;
    CGXAbstractGridFloatCellsImp* m_pFloatCellsImp = nullptr;
    CGXAbstractGridMergeCellsImp* m_pMergeCellsImp = nullptr;
    CGXAbstractCommandFactory* m_pCommandFactory = nullptr;
    CGXAbstractCalcSizeImp* m_pCalcSizeImp = nullptr;
    CGXAbstractGridUpdateHintImp* m_pUpdateHintImp = nullptr;
    CGXAbstractGridResizeToFitImp* m_pResizeToFitImp = nullptr;
    CGXAbstractGridHideCellsImp* m_pHideCellsImp = nullptr;
    CGXAbstractGridFindReplaceImp* m_pFindReplaceImp = nullptr;
    CGXAbstractGridUserSelectRangeImp* m_pUserSelectRangeImp = nullptr;
    CGXAbstractGridExcelLikeFrameImp* m_pExcelLikeFrameImp = nullptr;
    CGXAbstractGridExcelLikeFillImp* m_pExcelLikeFillImp = nullptr;
    CGXAbstractGridUserDragSelectRangeImp* m_pUserDragSelectRangeImp = nullptr;
    CGXAbstractGridMoveRowsColsImp* m_pMoveRowsColsImp = nullptr;
    CGXAbstractGridUserResizeCellsImp* m_pUserResizeCellsImp = nullptr;
    CGXAbstractGridOptimizedUpdateImp* m_pOptimizedUpdateImp = nullptr;
    CGXAbstractGridMarkEditHeaderImp* m_pMarkEditHeaderImp = nullptr;
    CGXAbstractGridFreezeMenuHelperImp* m_pFreezeMenuHelperImp = nullptr;
    CGXAbstractGridDirectCopyMoveCellsImp* m_pDirectCopyMoveCellsImp = nullptr;
    CGXAbstractGridTextDataExchangeImp* m_pTextDataExchangeImp = nullptr;
    CGXAbstractGridStyleDataExchangeImp* m_pStyleDataExchangeImp = nullptr;
    CGXAbstractGridCutPasteImp* m_pCutPasteImp = nullptr;
    CGXAbstractGridClearCellsImp* m_pClearCellsImp = nullptr;
    CGXNoObject* m_pFeatureSlot29 = nullptr;
    CGXNoObject* m_pFeatureSlot30 = nullptr;
    std::unique_ptr<CGXNoObject> m_pFeatureSlot31; // never installed; deleted with the core
    CGXNoObject* m_pFeatureSlot32 = nullptr;
    CGXNoObject* m_pFeatureSlot33 = nullptr;
    CGXNoObject* m_pFeatureSlot34 = nullptr;
    CGXPluginComponent* m_pAutoScrollPlugin = nullptr;
    // The mouse gesture under way that no tracking of a cell covers (GX_MOUSEACTION_FILL: the fill
    // handle is being dragged).
    static constexpr unsigned GX_MOUSEACTION_FILL = 0x200;
    unsigned m_nMouseAction = 0;
    // Auto scroll following the pointer: the start request and the directions allowed, taken over by
    // the auto-scroll plug-in on its next tick.
    bool m_bAutoScrollStart = false, m_bAutoScrollVert = false, m_bAutoScrollHorz = false;
    // Starts an auto scroll that follows the pointer in the directions allowed.
    void AutoScroll(bool capture, bool vertical, bool horizontal);
    // Auto-scroll state: running, the stop request, the fixed direction (-1 follows the pointer; 1 up,
    // 2 left, 3 down, 4 right) and speed.
    bool m_bAutoScroll = false;
    bool m_bAutoScrollStop = false;
    int m_nAutoScrollDirection = -1;
    int m_nAutoScrollSpeed = -1;
    // Keyboard auto scroll: the option that lets an arrow key that moved the current cell start one
    // (off), whether one runs, and its key with the key's data word (bits 16 to 31 of the message).
    bool m_bKeyboardAutoScroll = false;
    bool m_bAutoScrollKeyboard = false;
    unsigned m_nAutoScrollKey = 0, m_nAutoScrollKeyData = 0;
    // Set while SetCurrentCell runs: a focus loss meanwhile (the new cell's editor taking the
    // focus) does not stop an auto scroll.
    bool m_bSettingCurrentCell = false;
    // The copy options the clipboard feature reads, and the record-browser grid's options.
    std::uint32_t m_nClipboardFlags = 0x38;
    // Text between copied cells (a TAB when empty) and the characters that separate pasted fields (a
    // TAB when empty); the size of the last block copied; the kind that pasted styles are stored as.
    std::string m_sCopySeparator, m_sPasteSeparators;
    ROWCOL m_nLastCopiedRows = 0, m_nLastCopiedCols = 0;
    int m_nStylePasteKind = 0;
    std::uint32_t m_nBrowserOptions = 0xD8;
    // The class of the data store that the initial update creates when the parameter object has none:
    // CGXData or a class derived from it with a run-time class record that creates it.
    const platform::ArchiveClass* m_pDataClass;
    // The run-time class of the grid's styles, taken at the initial update from the first scratch
    // style (CreateStyle) and handed to a new styles map.
    const platform::ArchiveClass* m_pStyleClass = nullptr;
    // Undo state the command factory keeps in the grid: a block command is executing; the current
    // cell to restore once it ends; the last transaction's text and the cached menu formats.
    bool m_bBlockCmdExecuting = false;
    bool m_bRestoreCellPending = false;
    ROWCOL m_nRestoreRow = 0, m_nRestoreCol = 0;
    bool m_bRestoreSetCurrent = false;
    std::string m_sTransText, m_sUndoFormat, m_sRedoFormat;
    // Cell controls with popups: while set, the grid ignores focus changes (it neither stores nor
    // deactivates its current cell); the drop-down-open flag says a cell's list is open.
    void SetIgnoreFocusChange(bool ignore) { m_bLockFocus = ignore; }
    bool IsIgnoringFocusChange() const { return m_bLockFocus; }
    bool m_bDropDownCell = false;
    // Installs the undo feature (nothing when it is there already).
    void InstallCommandFactory();
    // Installs find and replace (nothing when it is there already).
    void InstallFindReplace();
    // Installs sorting (when its slot is empty) and the library's sort data moves.
    void InstallSort();
    // Installs covered cells (when their slot is empty) and gives the parameter object its pool.
    void InstallCoveredCells();
    // Installs merged cells (when their slot is empty) and the library's span and delayed pools.
    void InstallMergeCells();
    // Installs the freeze commands (nothing when they are there already).
    void InstallFreezeMenuHelper();
    // A grid in a splitter pane hides its header rows and columns unless this is set.
    bool m_bKeepHeadersInPane = false;
    // Installs the marking of the current cell's headers (nothing when it is there already).
    void InstallMarkEditHeader();
    // Installs the update hints (nothing when they are there already).
    void InstallUpdateHint();
    // Installs the drawing of cells that span several rows or columns.
    void InstallDrawSpannedCells();
    // Installs the updates that scroll what stayed and repaint only what changed.
    void InstallOptimizedUpdate();
    // Installs floating cells (when their slot is empty), the span pools and the spanned drawing.
    void InstallFloatCells();

    // Installs printing (nothing when it is there already).
    void InstallPrint();
    // The other feature installers, each doing nothing when its feature is there already. Direct
    // copying and moving also installs the data store's copying and moving of cells; the user resize
    // and resizing to fit install the size calculation; the sheet-like frame installs the user
    // selection; the fill installs the frame; dragging selections installs the user selection and
    // the moving of rows and columns; the auto scroll adds its plug-in.
    void InstallDirectCopyMoveCells();
    void InstallTextDataExchange();
    void InstallStyleDataExchange();
    void InstallCutPaste();
    void InstallClearCells();
    void InstallMoveRowsCols();
    void InstallUserDragSelectRange();
    void InstallHideCells();
    void InstallOldDrawing();
    void InstallUserResizeCells();
    void InstallResizeToFit();
    void InstallCalcSize();
    void InstallExcelLikeFrame();
    void InstallExcelLikeFill();
    void InstallUserSelectRange();
    void InstallAutoScroll();
    // Whether an operation called with this command mode records its inverse.
    bool RecordsUndo(int cmdType) const;
    // The store step of InsertRows (InsertCols) with the data store's undo information and recording
    // mode around it; refresh: the store asked for its changed cells to be refreshed.
    bool StoreInsertLines(bool rows, ROWCOL first, ROWCOL count, int cmdType, void* dataUndoInfo,
                          bool& refresh);
    // RemoveRows (rows) and RemoveCols.
    bool RemoveLines(bool rows, ROWCOL first, ROWCOL last, int flags, int cmdType);
    // The steps of a composition after the cell's own style and its row's: the column, the table,
    // the base styles, the header styles, numbered headers and the standard style.
    void ApplyOuterStyles(ROWCOL row, ROWCOL col, CGXStyle* style, bool applyStandard, ROWCOL headerRows,
                          ROWCOL headerCols);

protected:
    // Said by the constructor of a class that neither overrides GetStyleRowCol nor derives from a
    // class that does: its grids read stored cell styles in place (ReadsStoredCellStyles).
    void MarkPlainStyleReader(const std::type_info& type) { m_plainStyleReader = &type; }

private:
    const std::type_info* m_plainStyleReader = &typeid(CGXGridCore);
    // A new data store of the data store class.
    CGXData* CreateDataStore() const;
    // The scratch styles of values stored into and read from cells, made by the initial update.
    std::unique_ptr<CGXStyle> m_pStyleValueStore, m_pStyleValueRead;

protected:
    // The installed implementations, deleted with the core (newest first).
    std::list<std::unique_ptr<CGXNoObject>> m_implList;
    bool m_bLockDataHook = false;

    // Window messages.
    // On mouse moves the grid chooses the cursor without asking the cell's control first.
    bool m_bCursorFromGrid = true;
    std::uint16_t m_nHitState = 0;
    unsigned m_nMouseFlags = 0;
    ROWCOL m_nPressRow = 0, m_nPressCol = 0;
    bool m_bMovedOff = false;
    bool m_bGridActive = false, m_bLockFocus = false;
    bool m_bRefreshOnSetFocus = false, m_bFocusLost = false;
    int m_nFrameX = platform::GetSystemMetrics(platform::SM_CXFRAME);
    int m_nFrameY = platform::GetSystemMetrics(platform::SM_CYFRAME);
    int m_nBorderX = platform::GetSystemMetrics(platform::SM_CXBORDER);
    int m_nBorderY = platform::GetSystemMetrics(platform::SM_CYBORDER);
    int m_nLastCx = 0, m_nLastCy = 0;
    GXRect m_rectLastWindow;
    bool m_bLastMaximized = false;
    std::optional<GXRect> m_paintRect;
    GXWindowHandle m_pLastFocus = nullptr;
    CGXGridPaneOwner* m_pPaneOwner = nullptr;
    // After a refused validation: when no warning is pending and the control was active, the focus
    // goes back to the window that had it (and the grid is active when that lies in the grid).
    void RestoreFocusAfterValidation(GXWindowHandle focus, bool controlWasActive);
    // Discards the keys typed ahead for the focus window when it lies in the grid.
    void DiscardKeysTypedAhead();
    // The bytes of a character from another window that wait for the rest of it (UTF-8).
    std::string m_pendingChar;
    std::vector<std::unique_ptr<CGXPluginComponent>> m_plugins;
    bool TrackButton(unsigned button, unsigned flags, int x, int y, int hit, ROWCOL row, ROWCOL col);
    bool ButtonUp(unsigned button, unsigned flags, int x, int y);
    bool ButtonDblClk(unsigned button, unsigned flags, int x, int y);
    bool CallHit(unsigned button, ROWCOL row, ROWCOL col, int x, int y, unsigned keyFlags, unsigned hitFlags);
    bool PressPrologue(unsigned button, unsigned flags);

    // Tracking, hiding, zoom and cursors.
    unsigned m_nForcedCursor = 0;
    int m_nDefaultCursor = 32512; // the system arrow

    // Painting caches and printing.
    std::unordered_map<std::uint64_t, platform::Font> m_fontCache;
    std::unordered_map<std::uint64_t, platform::Brush> m_brushCache;
    std::unordered_map<std::uint64_t, platform::Pen> m_penCache;
    std::unique_ptr<platform::DrawingContext> m_pGridDC;
    std::optional<platform::Font> m_gridDCOldFont;

    // Object state.

    friend class CGXControl;
    friend class CGXGridOldDrawingImp;
    friend class CGXGridMoveRowsColsImp;
    friend class CGXGridPrintImp;

    friend struct GXUpdateAxis;
};
