// Dragging selected rows and columns.
#include "grid/features/gx_drag_rows.h"

#include <algorithm>
#include <memory>

#include "grid/engine/gx_drag_line_wnd.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_range.h"
#include "grid/features/gx_cut_paste.h"
#include "grid/features/gx_user_select.h"
#include "platform/messages.h"

namespace {
// Zero is the third state of m_nDirection: it stands for no direction chosen, and Drop refuses to
// move anything while it holds.
constexpr int kDragRows = 2, kDragCols = 1;
constexpr unsigned kCursorDrop = 20194, kCursorNoDrop = 20208;
} // namespace

// Decides from the pressed cell whether a drag of rows or of columns begins, and returns true only
// once DragSelectStart has accepted it. A press on an ordinary cell returns false, because the
// cell must lie in the header columns (rows) or the header rows (columns).
bool CGXGridUserDragSelectRangeImp::OnDragButtonDown(CGXGridCore* grid, const platform::Point& point,
                                                     unsigned flags, int hit, ROWCOL row, ROWCOL col)
{
    CGXGridParam* param = grid->GetParam();
    if (!param || (hit != GX_HITCELL && hit != GX_HITHEADER))
        return false;
    const CGXRangeList& selection = param->m_selRects;
    // A selection holding cell (0, 0) cannot be dragged, nor can a press outside the selection
    // start a drag.
    if (selection.IsCellInList(0, 0) || !selection.IsCellInList(row, col))
        return false;
    const ROWCOL headerRows = grid->GetHeaderRows(), headerCols = grid->GetHeaderCols();
    int direction = 0;
    // Row 0 of the column must be selected too, which a block of cells starting below it does not
    // satisfy. With one header row and one header column, a press at (0, 3) can drag columns and
    // one at (3, 0) rows, while (1, 1) in the corner drags neither.
    if (row <= headerRows && col > headerCols && selection.IsCellInList(0, col) && param->IsEnableMoveCols())
        direction = kDragCols;
    else if (col <= headerCols && row > headerRows && selection.IsCellInList(row, 0) &&
             param->IsEnableMoveRows())
        direction = kDragRows;
    else
        return false;
    // Exactly one of the two start numbers is nonzero from here on, since the dragged line lies
    // beyond the headers. StartDragRowsCols reads the direction from them, so they are set before
    // DragSelectStart is called.
    m_bDragging = true;
    m_nStartRow = direction == kDragRows ? row : 0;
    m_nStartCol = direction == kDragCols ? col : 0;
    if (!grid->DragSelectStart(flags, point.x, point.y)) {
        // Cleared before the message is sent, so that a CancelDragRowsCols run after this point
        // finds no drag in progress.
        m_nDirection = 0;
        m_bDragging = false;
        // The grid abandons the mouse mode of the refused drag.
        if (grid->GridWnd())
            grid->GridWnd()->SendMessage(platform::WM_CANCELMODE, 0, 0);
        return false;
    }
    // With the capture the window keeps getting mouse moves and the button release outside its
    // area. Scrolling is enabled only along the axis of the move, and not for a block picked up in
    // the frozen part.
    if (grid->GridWnd() && !grid->GridWnd()->HasCapture()) {
        if (grid->m_pAutoScrollPlugin) {
            const bool vertical = direction == kDragRows && !grid->IsFrozenRow(row);
            const bool horizontal = direction == kDragCols && !grid->IsFrozenCol(col);
            if (vertical || horizontal)
                grid->AutoScroll(false, vertical, horizontal);
        }
        grid->GridWnd()->SetCapture();
    }
    return true;
}

bool CGXGridUserDragSelectRangeImp::StartDragRowsCols(CGXGridCore* grid, unsigned, int, int)
{
    CGXGridParam* param = grid->GetParam();
    if (!param)
        return false;
    const ROWCOL row = std::max<ROWCOL>(m_nStartRow, 1), col = std::max<ROWCOL>(m_nStartCol, 1);
    // The axis not dragged is looked up as 0: a drag from row 5 searches for the selected range
    // holding (5, 0). The whole range found becomes the block, not just the pressed line.
    auto pos = param->m_selRects.FindRange(m_nStartRow ? row : 0, m_nStartCol ? col : 0);
    if (pos == param->m_selRects.end())
        return false;
    if (m_nStartRow) {
        if (!pos->IsRows() || !grid->CanDragSelectRows())
            return false;
        m_nDirection = kDragRows;
        m_nFirst = std::max<ROWCOL>(pos->top, 1);
        m_nLast = pos->bottom;
    } else if (m_nStartCol) {
        if (!pos->IsCols() || !grid->CanDragSelectCols())
            return false;
        m_nDirection = kDragCols;
        m_nFirst = std::max<ROWCOL>(pos->left, 1);
        m_nLast = pos->right;
    } else {
        return false;
    }
    // TargetAt never returns 0, so the first mouse move always counts as a new target and draws
    // the line.
    m_nTarget = 0;
    m_bDropAllowed = false;
    grid->SetForcedCursor(kCursorDrop);
    // Floating and merged cells are not evaluated again while the block is dragged.
    grid->m_bLockEvalFloatCells = grid->m_bLockEvalMergeCells = true;
    return true;
}

// Gives the line before which the block would be inserted. A point past the last line gives the
// count plus one, so 21 in a grid of 20 rows means after row 20.
ROWCOL CGXGridUserDragSelectRangeImp::TargetAt(CGXGridCore* grid, int x, int y) const
{
    // At least the first row (column) shown after the headers.
    if (m_nDirection == kDragRows) {
        const ROWCOL r = grid->CalcClientRowFromPt(y);
        if (r == GX_INVALID)
            return grid->GetRowCount() + 1;
        return std::max({grid->GetRow(r), grid->GetRow(grid->GetHeaderRows() + 1), ROWCOL{1}});
    }
    const ROWCOL c = grid->CalcClientColFromPt(x);
    if (c == GX_INVALID)
        return grid->GetColCount() + 1;
    return std::max({grid->GetCol(c), grid->GetCol(grid->GetHeaderCols() + 1), ROWCOL{1}});
}

bool CGXGridUserDragSelectRangeImp::OnDragMouseMove(CGXGridCore* grid, const platform::Point& point)
{
    if (!m_bDragging)
        return false;
    grid->DragSelectMove(0, point.x, point.y);
    return true;
}

bool CGXGridUserDragSelectRangeImp::MoveDragRowsCols(CGXGridCore* grid, unsigned, int x, int y)
{
    const ROWCOL target = std::max<ROWCOL>(TargetAt(grid, x, y), 1);
    const bool rows = m_nDirection == kDragRows;
    // The line stays where it is while the target does not change (it scrolls with the cells).
    if (target == m_nTarget)
        return m_bDropAllowed;
    // Hidden before the question is asked, so a refused target shows no line; an allowed one
    // brings it back at the end.
    if (grid->m_pDragLineWnd)
        grid->m_pDragLineWnd->ShowWindow(false);
    m_nTarget = target;
    // Whether the block may go there: asked at every new target and again at the drop.
    m_bDropAllowed = rows ? grid->OnDragSelectRows(m_nFirst, m_nLast, target)
                          : grid->OnDragSelectCols(m_nFirst, m_nLast, target);
    if (!m_bDropAllowed) {
        grid->SetForcedCursor(kCursorNoDrop);
        return false;
    }
    grid->SetForcedCursor(kCursorDrop);
    if (grid->GridWnd() && grid->IsInitialized())
        grid->GridWnd()->UpdateWindow();
    // The insertion line lies on the edge before the target, on the grid line there: the top edge of
    // the target row across the grid (the left edge of the target column down the grid).
    const CGXGridParam* param = grid->GetParam();
    // When grid lines are drawn at the right and bottom of cells, the line before the target
    // belongs to the previous cell, one pixel back: an edge at 100 gives 99.
    const int lineSide = param && param->m_bLinesAtRightBottom ? 1 : 0;
    const GXRect g = grid->GetGridRect();
    GXRect line;
    if (rows) {
        const ROWCOL count = grid->GetRowCount();
        // The target after the last row has no top edge of its own, so the last row's top plus its
        // height is used: 380 + 20 = 400.
        const ROWCOL client = grid->GetClientRow(std::min(target, count));
        int edge = grid->CalcTopOfClientRow(client);
        if (target > count)
            edge += grid->GetRowHeight(count);
        // The inner max keeps the upper limit from falling below the lower one when the grid
        // rectangle has no height, which std::clamp requires.
        const int y = std::clamp(edge - lineSide, g.top, std::max(g.top, g.bottom - 1));
        line = {g.left, y, g.right, y + 1};
    } else {
        const ROWCOL count = grid->GetColCount();
        const ROWCOL client = grid->GetClientCol(std::min(target, count));
        int edge = grid->CalcLeftOfClientCol(client);
        if (target > count)
            edge += grid->GetColWidth(count);
        const int x = std::clamp(edge - lineSide, g.left, std::max(g.left, g.right - 1));
        line = {x, g.top, x + 1, g.bottom};
    }
    // The window is made once per drag; its pen has the dragging-line colour.
    if (!grid->m_pDragLineWnd) {
        grid->m_pDragLineWnd = std::make_unique<CGXDragLineWnd>(grid);
        grid->m_pDragLineWnd->Create();
        const CGXProperties* properties = param ? param->GetProperties() : nullptr;
        grid->m_pDragLineWnd->m_pen = CGXPen(0, 1, properties ? properties->GetColor(3) : 0);
    }
    grid->m_pDragLineWnd->MoveWindow(line);
    grid->m_pDragLineWnd->ShowWindow(true);
    grid->m_pDragLineWnd->UpdateWindow();
    return true;
}

bool CGXGridUserDragSelectRangeImp::OnDragButtonUp(CGXGridCore* grid, const platform::Point& point)
{
    if (!m_bDragging)
        return false;
    if (grid->GridWnd() && grid->GridWnd()->HasCapture())
        grid->GridWnd()->ReleaseCapture();
    grid->SetAutoScrollStop(true);
    grid->DragSelectEnd(0, point.x, point.y);
    // Cleared only after DragSelectEnd, so a cancel during that call would still restore the
    // cursor and the evaluation locks.
    m_bDragging = false;
    return true;
}

bool CGXGridUserDragSelectRangeImp::DropRowsCols(CGXGridCore* grid, unsigned, int x, int y)
{
    // The target is worked out afresh from the release point rather than taken from m_nTarget.
    const ROWCOL target = TargetAt(grid, x, y);
    grid->SetForcedCursor(0);
    grid->m_pDragLineWnd.reset();
    return Drop(grid, target);
}

bool CGXGridUserDragSelectRangeImp::Drop(CGXGridCore* grid, ROWCOL target)
{
    // Released before any return, so a refused drop does not leave floating and merged cells
    // unevaluated.
    grid->m_bLockEvalFloatCells = grid->m_bLockEvalMergeCells = false;
    if (target == 0 || m_nDirection == 0)
        return false;
    const bool rows = m_nDirection == kDragRows;
    // The target is asked again, then the drop itself, which a grid may refuse on its own.
    if (rows ? !(grid->OnDragSelectRows(m_nFirst, m_nLast, target) &&
                 grid->OnDropSelectRows(m_nFirst, m_nLast, target))
             : !(grid->OnDragSelectCols(m_nFirst, m_nLast, target) &&
                 grid->OnDropSelectCols(m_nFirst, m_nLast, target)))
        return false;
    target = std::max<ROWCOL>(target, 1);
    // A drop inside the block or just after it changes nothing.
    if (target >= m_nFirst && target <= m_nLast + 1)
        return false;
    // MoveRows and MoveCols want the number the first line has after the move, not the insertion
    // point. Block 3..5 dropped before 9 goes to 9 - 3 = 6, since rows 6..8 close the gap; dropped
    // before 2 it goes to 2. In 20 rows, target 21 gives 18, so the block ends exactly at row 20.
    const ROWCOL height = m_nLast - m_nFirst + 1;
    const ROWCOL dest = target > m_nLast ? target - height : target;
    return rows ? grid->MoveRows(m_nFirst, m_nLast, dest, GX_UPDATENOW, 0)
                : grid->MoveCols(m_nFirst, m_nLast, dest, GX_UPDATENOW, 0);
}

// Nothing needs moving back, because the lines keep their places until Drop. Without a drag in
// progress the cursor and locks are left as they are.
void CGXGridUserDragSelectRangeImp::CancelDragRowsCols(CGXGridCore* grid)
{
    grid->m_pDragLineWnd.reset();
    if (m_bDragging) {
        grid->SetForcedCursor(0);
        grid->m_bLockEvalFloatCells = grid->m_bLockEvalMergeCells = false;
    }
    m_bDragging = false;
}

void CGXGridCore::InstallUserDragSelectRange()
{
    CGXGridCore& grid = *this;
    // A repeated call keeps the existing object. The two installs below run each time; Drop relies
    // on the row and column moves.
    if (!grid.m_pUserDragSelectRangeImp) {
        auto* imp = new CGXGridUserDragSelectRangeImp;
        grid.AddAutoDeleteObject(imp);
        grid.m_pUserDragSelectRangeImp = imp;
    }
    grid.InstallUserSelectRange();
    grid.InstallMoveRowsCols();
}
