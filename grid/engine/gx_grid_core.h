// The engine of one grid view: its parameter object, the rows and columns shown, the current cell,
// the scroll state and the sizes. It has no window of its own: it draws and scrolls through the
// CGXGridWindow it is given, so it runs headless as well as in the Qt grid window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "grid/engine/gx_grid_window.h"
#include "grid/engine/gx_range.h"

class CGXGridParam;
class CGXData;
class CGXStyle;
class CGXLibraryState;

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

inline constexpr ROWCOL GX_INVALID = 0xFFFFFFFFu;
// Counts may not pass this (one below "none").
inline constexpr ROWCOL GX_MAXROWCOL = 0xFFFFFFFEu;

class CGXGridCore {
public:
    explicit CGXGridCore(CGXGridWindow* window = nullptr, void* document = nullptr, std::uint32_t flag = 0);
    virtual ~CGXGridCore();
    CGXGridCore(const CGXGridCore&) = delete;
    CGXGridCore& operator=(const CGXGridCore&) = delete;

    // --- Construction, the parameter object and the initial update ---
    // With no object a new one is created; an owned previous object is deleted.
    void SetParam(CGXGridParam* param, bool owns = true);
    CGXGridParam* GetParam() const { return m_pParam; }
    CGXGridWindow* GridWnd() const { return m_pGridWnd; }
    void SetGridWnd(CGXGridWindow* window) { m_pGridWnd = window; }
    virtual void OnGridInitialUpdate();
    bool IsInitialized() const { return m_bInitDone; }
    bool IsPrinting() const { return m_bPrinting; }
    virtual void SetModifiedFlag(bool) {}
    virtual bool IsReadOnly() const;
    void SetGridRect(bool set, const GXRect* rect = nullptr);
    virtual GXRect GetGridRect() const;
    CGXData* GetData() const;
    // A style from the pool of freed ones, or a new one.
    CGXStyle* CreateStyle();
    // Frees the style's attributes and keeps it while the pool holds at most 500, else deletes it.
    void RecycleStyle(CGXStyle* style);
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
    virtual bool InsertRows(ROWCOL first, ROWCOL count, const int* heights = nullptr,
                            const CGXStyle* const* cellStyles = nullptr,
                            const CGXStyle* const* rowStyles = nullptr, ROWCOL columns = 0,
                            int flags = GX_INVALIDATE, int undoType = 0);
    // widths: one per column; cellStyles: entry i * count + k is row i, column first + k.
    virtual bool InsertCols(ROWCOL first, ROWCOL count, const int* widths = nullptr,
                            const CGXStyle* const* cellStyles = nullptr,
                            const CGXStyle* const* colStyles = nullptr, ROWCOL rows = 0,
                            int flags = GX_INVALIDATE, int undoType = 0);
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
    virtual bool MoveRows(ROWCOL, ROWCOL, ROWCOL, int = GX_INVALIDATE, int = 0) { return false; }
    virtual bool MoveCols(ROWCOL, ROWCOL, ROWCOL, int = GX_INVALIDATE, int = 0) { return false; }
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
    bool IsFrozenRow(ROWCOL row) const { return row >= 1 && row <= GetFrozenRows(); }
    bool IsFrozenCol(ROWCOL col) const { return col >= 1 && col <= GetFrozenCols(); }
    // Front ends of the freeze-menu feature: FALSE and nothing without it.
    virtual bool CanFreezeRows() { return false; }
    virtual bool CanFreezeCols() { return false; }
    virtual bool CanUnfreezeRows() { return false; }
    virtual bool CanUnfreezeCols() { return false; }
    virtual void FreezeRows() {}
    virtual void FreezeCols() {}
    virtual void UnfreezeRows() {}
    virtual void UnfreezeCols() {}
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
    virtual bool IsRowHidden(ROWCOL) { return false; }
    virtual bool IsColHidden(ROWCOL) { return false; }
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
    // The rectangle of a cell by displayed row and column.
    GXRect CalcRectFromClientRowCol(ROWCOL clientRow, ROWCOL clientCol);
    // Absolute row (column) under the rectangle's bottom (right) edge; the count when past the end.
    ROWCOL CalcBottomRowFromRect(const GXRect& rect, bool* pastEnd = nullptr);
    ROWCOL CalcRightColFromRect(const GXRect& rect, bool* pastEnd = nullptr);
    ROWCOL GetLastVisibleRow();
    ROWCOL GetLastVisibleCol();
    virtual int GetZoom() const;
    // Measures the size units from the standard style's font (15 and 10 without a font).
    virtual void UpdateFontMetrics();
    int GetRowUnit() const { return m_bPrinting ? m_nPrintRowUnit : m_nRowUnit; }
    int GetColUnit() const { return m_bPrinting ? m_nPrintColUnit : m_nColUnit; }
    void SetSizeUnits(int rowUnit, int colUnit);

    // --- Current cell ---
    virtual bool SetCurrentCell(ROWCOL row, ROWCOL col, int flags = GX_SCROLLINVIEW | GX_UPDATENOW);
    bool GetCurrentCell(ROWCOL& row, ROWCOL& col, bool whilePrinting = false);
    bool IsCurrentCell(ROWCOL row = GX_INVALID, ROWCOL col = GX_INVALID, bool whilePrinting = false) const;
    void SetCurrentCellState(bool exists, ROWCOL row, ROWCOL col);
    virtual void ResetCurrentCell(bool store = true);
    virtual bool TransferCurrentCell(bool store = true, int flags = GX_UPDATENOW, bool createHint = true);
    virtual bool CanSelectCurrentCell(bool selecting, ROWCOL row, ROWCOL col, ROWCOL oldRow, ROWCOL oldCol);
    // The base keeps every cell enabled; a grid with disabled cells overrides it.
    virtual bool IsCellEnabled(ROWCOL, ROWCOL) { return true; }
    virtual bool MoveCurrentCell(int direction, ROWCOL count = 1, bool allowSelection = true);
    bool MoveCurrentCellEx(int direction, ROWCOL count = 1);
    // Nearest enabled cell from (row, col) in a direction (1 up, 2 left, 3 down, 4 right).
    virtual bool FindNextCell(int direction, ROWCOL& row, ROWCOL& col);
    virtual void PrepareRowCol(ROWCOL, ROWCOL) {}
    virtual bool OnValidateCell(ROWCOL, ROWCOL) { return true; }
    virtual bool OnLeftCell(ROWCOL, ROWCOL, ROWCOL, ROWCOL) { return true; }
    virtual void OnInitCurrentCell(ROWCOL row, ROWCOL col);
    virtual void OnMovedCurrentCell(ROWCOL, ROWCOL) {}
    virtual void OnGridActivated() {}
    void SetWarningText(const std::string& text) { m_sWarningText = text; }
    const std::string& GetWarningText() const { return m_sWarningText; }
    virtual void DisplayWarningText();

    // --- Scrolling ---
    virtual void SetScrollBarMode(int bar, int mode, bool now = false);
    int IsScrollBarActive(int bar) const { return bar == GX_SB_VERT ? m_nVScrollMode : m_nHScrollMode; }
    virtual void SetScrollRange(int bar, ROWCOL min, ROWCOL max, bool redraw = true);
    virtual ROWCOL SetScrollPos(int bar, ROWCOL pos, bool redraw = true);
    virtual ROWCOL GetScrollPos(int bar) const;
    virtual void GetScrollRange(int bar, ROWCOL& min, ROWCOL& max) const;
    ROWCOL GetScrollScale(int bar) const { return bar == GX_SB_VERT ? m_nVScrollScale : m_nHScrollScale; }
    bool LockScrollbars(bool lock);
    virtual void UpdateScrollbars(bool redraw = true, bool fromInitialUpdate = false);
    // Scrolls by count rows (1 up, 3 down) or columns (2 left, 4 right); FALSE when nothing moved.
    virtual bool ScrollGrid(int direction, ROWCOL count, int flags = GX_UPDATENOW);
    virtual bool ScrollCellInView(ROWCOL row, ROWCOL col, int flags = GX_UPDATENOW, bool floatCell = false);

    // --- Redrawing ---
    virtual void Redraw(int flags = GX_INVALIDATE, bool createHint = false);
    virtual void RedrawRowCol(ROWCOL top, ROWCOL left, ROWCOL bottom, ROWCOL right,
                              int flags = GX_INVALIDATE);
    GXRect CalcRectFromRowCol(ROWCOL row, ROWCOL col);

protected:
    int RowFactor() const;
    int ColFactor() const;
    void Invalidate(const GXRect* rect, bool erase = false);
    void UpdateNow();
    void ForgetLastVisible() { m_nLastVisibleRow = m_nLastVisibleCol = GX_INVALID; }
    bool ScrollRows(int direction, ROWCOL count, int flags);
    bool ScrollCols(int direction, ROWCOL count, int flags);

    CGXGridWindow* m_pGridWnd;
    void* m_pDocument;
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
    int m_nVScrollMode = 0, m_nHScrollMode = 0;
    ROWCOL m_nVScrollScale = 2, m_nHScrollScale = 2;
    bool m_bScrollbarsLocked = false, m_bUpdatingScrollbars = false;
    bool m_bScrollRangeWritten = false;
    bool m_bGridRectSet = false;
    GXRect m_rectGrid;
    GXRect m_rectPrint;
    std::vector<std::unique_ptr<CGXStyle>> m_stylePool;
    CGXRange m_selectionWork;
    bool m_bSelectionWork = false;
};
