// Dragging selected whole rows or columns by their headers to a new place.
#pragma once

#include "grid/engine/gx_abstract_imp.h"
#include "grid/engine/gx_grid_core.h"

class CGXGridUserDragSelectRangeImp : public CGXAbstractGridUserDragSelectRangeImp {
public:
    bool OnDragButtonDown(CGXGridCore* grid, const platform::Point& point, unsigned flags, int hit,
                          ROWCOL row, ROWCOL col) override;
    bool OnDragMouseMove(CGXGridCore* grid, const platform::Point& point) override;
    bool OnDragButtonUp(CGXGridCore* grid, const platform::Point& point) override;
    // Start, move and drop take the point of the gesture.
    bool StartDragRowsCols(CGXGridCore* grid, unsigned flags, int x, int y) override;
    bool MoveDragRowsCols(CGXGridCore* grid, unsigned flags, int x, int y) override;
    bool DropRowsCols(CGXGridCore* grid, unsigned flags, int x, int y) override;
    void CancelDragRowsCols(CGXGridCore* grid) override;

    // Moves the dragged block for a drop before target (rows or columns as dragged); false when
    // the drop changes nothing or is refused.
    bool Drop(CGXGridCore* grid, ROWCOL target);

    bool IsDragging() const { return m_bDragging; }
    int Direction() const { return m_nDirection; } // 2 rows, 1 columns
    ROWCOL Target() const { return m_nTarget; }

private:
    // The row (column) before which a drop at the point goes: the count + 1 below the last one.
    ROWCOL TargetAt(CGXGridCore* grid, int x, int y) const;

    bool m_bDragging = false;
    int m_nDirection = 0;
    ROWCOL m_nStartRow = 0, m_nStartCol = 0;
    ROWCOL m_nFirst = 0, m_nLast = 0, m_nTarget = 0;
    bool m_bDropAllowed = false;
};
