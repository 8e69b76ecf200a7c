// Resizing rows and columns by dragging their boundaries, and the size a cell's content needs.
#pragma once

#include "grid/engine/gx_abstract_imp.h"
#include "grid/engine/gx_grid_core.h"

// The user-resize feature: a press on a boundary starts tracking it, mouse moves show the moving
// line (an inverted line, a drag line, or the new size in the header rows), the release applies the
// size (hiding a column or row dragged below 1 pixel) and a double click restores the default size
// or shows hidden columns and rows again. Its tracking state is its own (one per grid).
class CGXGridUserResizeCellsImp : public CGXAbstractGridUserResizeCellsImp {
public:
    bool OnResizeMouseMove(CGXGridCore* grid, int x, int y) override;
    bool OnResizeButtonDown(CGXGridCore* grid, int x, int y, int hit, ROWCOL row, ROWCOL col) override;
    bool OnResizeButtonUp(CGXGridCore* grid, int x, int y) override;
    bool OnResizeDblClk(CGXGridCore* grid, int hit, ROWCOL row, ROWCOL col) override;
    bool StartTracking(CGXGridCore* grid, ROWCOL row, ROWCOL col, int direction) override;
    void MoveTracking(CGXGridCore* grid, ROWCOL row, ROWCOL col, int direction, int size) override;
    void CancelTracking(CGXGridCore* grid) override;
    void EndTracking(CGXGridCore* grid, ROWCOL row, ROWCOL col, int direction, int size) override;
    bool IsTracking(const CGXGridCore*) const override { return m_bTracking; }

    // The tracking state, for the grid's owner and tests.
    struct State {
        bool moved = false;
        int direction = 0; // 1 rows, 2 columns
        ROWCOL row = 0, col = 0;
        GXRect fixedLine, startLine, currentLine;
        int startSize = 0;
        bool hadEntry = false, wasHidden = false;
        bool live = false, headerFeedback = false, dragLine = false, invertLine = false, startRedraw = false;
    };
    const State& GetState() const { return m_state; }

private:
    // The size the line's offset from its start gives.
    int SizeFromLine(const GXRect& line) const;
    void PutBackStartSize(CGXGridCore* grid);
    void InvalidateHeaderPart(CGXGridCore* grid);
    void StoreSize(CGXGridCore* grid, int size);
    void ShowLine(CGXGridCore* grid, const GXRect& line);

    bool m_bTracking = false;
    State m_state;
};

// The size a cell's text (or bitmap) needs: the height for its present width (vertical) or the
// width for its present height.
class CGXCalcSizeImp : public CGXAbstractCalcSizeImp {
public:
    platform::Size CalcSize(CGXGridCore* grid, CGXControl* control, platform::DrawingContext& dc, ROWCOL row,
                            ROWCOL col, const CGXStyle& style, bool vertical) override;
};

// Resizing rows (columns) to fit their cells' contents: each row of a range gets the height its
// highest cell needs (limited to what the grid can show), in one undo step; a cancelled long
// operation puts the rows back. Flags: the redraw flags, and 8 to let rows only grow.
class CGXGridResizeToFitImp : public CGXAbstractGridResizeToFitImp {
public:
    bool ResizeRowHeightsToFit(CGXGridCore* grid, const CGXRange& range, bool resizeCovered,
                               int flags) override;
    bool ResizeColWidthsToFit(CGXGridCore* grid, const CGXRange& range, bool resizeCovered,
                              int flags) override;

private:
    bool Fit(CGXGridCore* grid, const CGXRange& range, bool resizeCovered, int flags, bool rows);
};
