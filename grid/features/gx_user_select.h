// Selecting cells, rows, columns and the table with the mouse and the keyboard, and redrawing only
// the cells whose selected state changed.
#pragma once

#include "grid/engine/gx_abstract_imp.h"
#include "grid/engine/gx_grid_core.h"

class CGXGridUserSelectRangeImp : public CGXAbstractGridUserSelectRangeImp {
public:
    bool MoveCurrentCellEx(CGXGridCore* grid, int direction, ROWCOL count) override;
    bool OnStartSelection(CGXGridCore* grid, ROWCOL& row, ROWCOL& col, unsigned flags,
                          const platform::Point& point) override;
    bool OnMoveSelection(CGXGridCore* grid, ROWCOL& row, ROWCOL& col) override;
    bool OnEndSelection(CGXGridCore* grid, unsigned flags, int x, int y) override;
    void SelectRange(CGXGridCore* grid, const CGXRange& range, bool select, bool redraw) override;
    bool StoreSelectRange(CGXGridCore* grid, const CGXRange& range, bool select) override;
    void UpdateSelectRange(CGXGridCore* grid, const CGXRange& range, const CGXRangeList* oldList,
                           bool createHint) override;
    void SetSelection(CGXGridCore* grid, CGXRangeList::Position* pos, ROWCOL top, ROWCOL left, ROWCOL bottom,
                      ROWCOL right) override;
    void UpdateChangedSelection(CGXGridCore* grid, const CGXRange* oldRange, const CGXRange* newRange,
                                bool allRows, bool allCols) override;
    void RedrawRangeChange(CGXGridCore* grid, CGXRangeList::Position pos, ROWCOL top, ROWCOL left,
                           ROWCOL bottom, ROWCOL right, bool createHint) override;
    void RedrawSelection(CGXGridCore* grid, bool createHint) override;
    bool OnClickedRowCol(CGXGridCore* grid, ROWCOL row, ROWCOL col, unsigned flags, int x, int y) override;

    // The range being built (none: the list's end), its anchor and end.
    bool HasActiveRange() const { return m_bActive; }
    ROWCOL AnchorRow() const { return m_anchorRow; }
    ROWCOL AnchorCol() const { return m_anchorCol; }
    bool IsMouseSelecting() const { return m_bMouseSelecting; }

private:
    // Replaces the active range (appended when none) by range, redrawing what changed.
    void SetActive(CGXGridCore* grid, const CGXRange& range);
    void ClearSelection(CGXGridCore* grid);
    CGXRange* Active(CGXGridCore* grid);
    // While the user drags a selection floating and merged cells are not evaluated; when the drag
    // ends, what waited is evaluated for the shown cells and drawn.
    void HoldEvaluation(CGXGridCore* grid, bool hold);
    bool m_bHoldingEvaluation = false;

    bool m_bActive = false;
    ROWCOL m_anchorRow = 0, m_anchorCol = 0, m_endRow = 0, m_endCol = 0;
    bool m_bMouseSelecting = false, m_bClickedSelected = false, m_bCtrlPress = false;
};

// Invalidates the displayed cells of area whose selected state differs between before and the
// grid's present selection; answers how many cells changed.
std::size_t GXRedrawSelectionDifference(CGXGridCore* grid, const CGXRangeList& before, const CGXRange& area);
