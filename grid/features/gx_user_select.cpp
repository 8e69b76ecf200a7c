// Selecting with the mouse and the keyboard.
#include "grid/features/gx_user_select.h"

#include <algorithm>
#include <vector>

#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_range.h"

namespace {

// These equal the Win32 values: the MK_ bits are tested in the flags of the mouse calls, while
// VK_SHIFT is a key code handed to IsKeyDown.
constexpr unsigned MK_SHIFT = 0x0004, MK_CONTROL = 0x0008;
constexpr int VK_SHIFT = 0x10;

// A range with its open ends filled in: whole rows get columns 0 to the count, and so on.
CGXRange Completed(CGXGridCore* grid, const CGXRange& r)
{
    // The ends are filled in on a copy, so the caller's range keeps its kind (rows, columns or
    // table).
    CGXRange c = r;
    c.ExpandRange(0, 0, grid->GetRowCount(), grid->GetColCount());
    return c;
}

// The range a selection stores for (top, left, bottom, right): rows where left and right are 0,
// columns where top and bottom are, the table where all four are.
CGXRange SelectionRange(ROWCOL top, ROWCOL left, ROWCOL bottom, ROWCOL right)
{
    CGXRange r;
    // Zeros mark the open ends: (3, 0, 5, 0) gives rows 3 to 5, (0, 2, 0, 4) gives columns 2 to 4,
    // and four zeros give the table.
    if (left == 0 && right == 0)
        top == 0 && bottom == 0 ? r.SetTable() : r.SetRows(top, bottom);
    else if (top == 0 && bottom == 0)
        r.SetCols(left, right);
    else
        r.SetCells(top, left, bottom, right);
    return r;
}

// The corners may come in any order, since a drag can run up or left of its anchor: (5, 2) and (3,
// 4) give top 3, left 2, bottom 5, right 4.
CGXRange CellBlock(ROWCOL r1, ROWCOL c1, ROWCOL r2, ROWCOL c2)
{
    return CGXRange(std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2));
}

// No floating or merging is evaluated in the middle of a selection redraw.
class EvaluationPause {
public:
    explicit EvaluationPause(CGXGridCore* grid)
        : m_grid(grid), m_float(grid->m_bLockEvalFloatCells), m_merge(grid->m_bLockEvalMergeCells)
    {
        grid->m_bLockEvalFloatCells = grid->m_bLockEvalMergeCells = true;
    }
    ~EvaluationPause()
    {
        // The earlier values are put back rather than cleared, because during a drag
        // HoldEvaluation has already set both flags and a redraw must leave them set.
        m_grid->m_bLockEvalFloatCells = m_float;
        m_grid->m_bLockEvalMergeCells = m_merge;
    }
    // A copy would restore the flags a second time, at the end of its own scope.
    EvaluationPause(const EvaluationPause&) = delete;
    EvaluationPause& operator=(const EvaluationPause&) = delete;

private:
    CGXGridCore* m_grid;
    bool m_float, m_merge;
};

} // namespace

// Compares two states of the selection cell by cell: before is the old list, and the grid's own
// list must already hold the new one. An invalid area gives 0, and without a window the cells are
// still counted.
std::size_t GXRedrawSelectionDifference(CGXGridCore* grid, const CGXRangeList& before, const CGXRange& area)
{
    CGXGridParam* param = grid->GetParam();
    CGXGridWindow* wnd = grid->GridWnd();
    if (!param || !area.IsValid())
        return 0;
    const CGXRange a = Completed(grid, area);
    const CGXRangeList& after = param->m_selRects;
    const GXRect g = grid->GetGridRect();
    // The displayed rows and columns of the area, with their edges, found once.
    struct Line {
        ROWCOL index;
        int from, to;
    };
    // Walks the display positions from the grid's near edge to its far edge, adding up sizes to
    // get each line's pixel span. Lines of height 20, 20, 0 and 20 from position 0 give 0-20,
    // 20-40, nothing, and 40-60.
    auto collect = [&](bool rows) {
        std::vector<Line> lines;
        const ROWCOL last = rows ? grid->GetRowCount() : grid->GetColCount();
        int pos = rows ? g.top : g.left;
        const int end = rows ? g.bottom : g.right;
        const ROWCOL frozen = rows ? grid->GetFrozenRows() : grid->GetFrozenCols();
        for (ROWCOL i = 0; pos < end; ++i) {
            const ROWCOL line = rows ? grid->GetRow(i) : grid->GetCol(i);
            if (line > last || line == GX_INVALID)
                break;
            const int size = rows ? grid->GetRowHeight(line) : grid->GetColWidth(line);
            // Lines without size take no room: a run of them past the frozen lines is passed at once.
            if (size == 0 && i > frozen) {
                i += (rows ? grid->LastOfZeroHeightRows(line, last) : grid->LastOfZeroWidthCols(line, last)) -
                     line;
                continue;
            }
            const ROWCOL lo = rows ? a.top : a.left, hi = rows ? a.bottom : a.right;
            // Lines outside the area are not collected but still add to pos below, or the edges of
            // the later ones would be wrong.
            if (line >= lo && line <= hi && size > 0)
                lines.push_back({line, pos, pos + size});
            pos += size;
        }
        return lines;
    };
    const std::vector<Line> rows = collect(true), cols = collect(false);
    std::size_t changed = 0;
    for (const Line& r : rows) {
        // Runs of changed cells along the row go out as one rectangle each.
        int runFrom = 0, runTo = 0;
        bool inRun = false;
        // Closes the open run, if there is one, so calling it between runs does nothing.
        auto flush = [&] {
            if (inRun && wnd) {
                const GXRect rect{runFrom, r.from, runTo, r.to};
                wnd->Invalidate(&rect, false);
            }
            inRun = false;
        };
        for (const Line& c : cols) {
            // Only being selected or not counts, not by how many ranges: a cell in two ranges
            // before and in one after is left alone.
            if (before.IsCellInList(r.index, c.index) != after.IsCellInList(r.index, c.index)) {
                ++changed;
                if (!inRun) {
                    runFrom = c.from;
                    inRun = true;
                }
                // The right edge moves with each changed cell. Changed neighbours at 0-50 and
                // 50-100 give one rectangle from 0 to 100.
                runTo = c.to;
            } else {
                flush();
            }
        }
        // A run that reaches the last column has no unchanged cell after it to close it.
        flush();
    }
    return changed;
}

// The active range is by convention the tail of the selection list. When the list has been emptied
// by other code the flag is dropped here, so callers should ask again after changing the list
// instead of keeping the pointer.
CGXRange* CGXGridUserSelectRangeImp::Active(CGXGridCore* grid)
{
    CGXGridParam* param = grid->GetParam();
    if (!m_bActive || !param || param->m_selRects.IsEmpty()) {
        m_bActive = false;
        return nullptr;
    }
    return &param->m_selRects.GetTail();
}

void CGXGridUserSelectRangeImp::HoldEvaluation(CGXGridCore* grid, bool hold)
{
    // Asking for the present state does nothing, so a release may be requested at any time, even
    // with no drag under way.
    if (hold == m_bHoldingEvaluation)
        return;
    m_bHoldingEvaluation = hold;
    grid->m_bLockEvalFloatCells = grid->m_bLockEvalMergeCells = hold;
    if (hold)
        return;
    // The shown cells catch up: the frozen lines and the scrolled part, each part's changes drawn.
    const ROWCOL frozenRows = grid->GetFrozenRows(), frozenCols = grid->GetFrozenCols();
    // Two row bands and two column bands make up to four parts. The scrolled band starts below the
    // frozen one, so no cell is evaluated twice: with 2 frozen rows and a top row of 1 it starts
    // at row 3.
    const ROWCOL rows[2][2] = {{0, frozenRows},
                               {std::max(grid->GetTopRow(), frozenRows + 1), grid->GetLastVisibleRow()}};
    const ROWCOL cols[2][2] = {{0, frozenCols},
                               {std::max(grid->GetLeftCol(), frozenCols + 1), grid->GetLastVisibleCol()}};
    for (const auto& r : rows)
        for (const auto& c : cols) {
            // A band is empty when its start lies past its end, for instance when the frozen lines
            // fill the view.
            if (r[0] > r[1] || c[0] > c[1])
                continue;
            const CGXRange part(r[0], c[0], r[1], c[1]);
            CGXRange changed;
            bool any = grid->EvalMergeCells(part, false, &changed);
            // The call stands to the left of the || so that floating is evaluated even when
            // merging has already reported a change.
            any = grid->EvalFloatCells(part, false, &changed) || any;
            if (any && changed.IsValid())
                grid->RedrawRange(changed);
        }
}

void CGXGridUserSelectRangeImp::SetActive(CGXGridCore* grid, const CGXRange& range)
{
    CGXGridParam* param = grid->GetParam();
    if (!param)
        return;
    CGXRange* active = Active(grid);
    // Copied before the assignment below, because active points into the list and its old value
    // would be lost.
    const CGXRange old = active ? *active : CGXRange();
    if (!active) {
        active = &param->m_selRects.AddTail(CGXRange());
        m_bActive = true;
    }
    *active = range;
    // The list must already hold the new range here: UpdateChangedSelection recognises it at the
    // tail and swaps the old one back in to find what changed. A newly appended range has no old
    // value, so null is passed.
    grid->UpdateChangedSelection(old.IsValid() ? &old : nullptr, &range, false, false);
    // The other views of the grid redraw the same change.
    if (grid->SendsHint(true))
        grid->m_pUpdateHintImp->HintChangedSelection(grid, old.IsValid() ? &old : nullptr, &range);
}

void CGXGridUserSelectRangeImp::ClearSelection(CGXGridCore* grid)
{
    CGXGridParam* param = grid->GetParam();
    if (!param)
        return;
    m_bActive = false;
    if (param->m_selRects.IsEmpty())
        return;
    // Drawn before the list is emptied, since RedrawSelection finds the cells to invalidate in the
    // list and returns at once when it is empty.
    grid->RedrawSelection(true);
    param->m_selRects.DeleteAll();
    grid->UpdateSelectionFrame(nullptr);
}

// Moves the current cell by keyboard and lets the selection follow. Special modes 1 and 2 select
// whole rows. Otherwise a move with Shift stretches a block from the anchor to the new current
// cell, and a move without it only ends the active range.
bool CGXGridUserSelectRangeImp::MoveCurrentCellEx(CGXGridCore* grid, int direction, ROWCOL count)
{
    CGXGridParam* param = grid->GetParam();
    if (!param)
        return false;
    const bool shift = grid->GridWnd() && grid->GridWnd()->IsKeyDown(VK_SHIFT);
    const bool extend = shift && param->IsEnableSelection(64);
    ROWCOL row = 0, col = 0;
    const bool current = grid->GetCurrentCell(row, col);
    if (param->IsSpecialMode(2) && current) {
        // Unless a range is being extended, the anchor is set to the cell the move starts from, so
        // it must be read before the move.
        if (!(Active(grid) && extend)) {
            ClearSelection(grid);
            m_anchorRow = row;
            m_anchorCol = col;
        }
        if (!grid->MoveCurrentCell(direction, count, false))
            return false;
        grid->GetCurrentCell(row, col);
        CGXRange rows;
        // Always built from the anchor, so turning back shrinks the range: from anchor row 4 a
        // move to 7 gives rows 4 to 7, and a later one to row 2 gives rows 2 to 4.
        rows.SetRows(extend ? std::min(m_anchorRow, row) : row, extend ? std::max(m_anchorRow, row) : row);
        // The anchor follows a plain move, so the next extended move starts at the row now
        // current.
        if (!extend)
            m_anchorRow = row;
        SetActive(grid, rows);
        return true;
    }
    if (param->IsSpecialMode(1) && current) {
        if (!grid->MoveCurrentCell(direction, count, false))
            return false;
        grid->GetCurrentCell(row, col);
        CGXRange rows;
        rows.SetRows(row, row);
        m_anchorRow = m_endRow = row;
        m_anchorCol = m_endCol = col;
        SetActive(grid, rows);
        return true;
    }
    if (param->IsSpecialMode(3))
        return false;
    if (!extend) {
        const bool ok = grid->MoveCurrentCell(direction, count, true);
        // The stored ranges are not touched here, but the next move with Shift starts a new range
        // instead of extending the last one.
        m_bActive = false;
        return ok;
    }
    if (!current)
        return false;
    if (!Active(grid)) {
        // All three questions must be answered with yes before the old selection is cleared, so a
        // refusal leaves it as it was.
        if (!grid->CanStartSelection(row, col, 0, 0, 0) ||
            !grid->CanChangeSelection(nullptr, true, true, static_cast<int>(row), static_cast<int>(col)) ||
            !grid->OnSelectionNotify(nullptr, 1, 0))
            return false;
        ClearSelection(grid);
        grid->OnChangedSelection(nullptr, true, false);
        // An empty range is appended as a placeholder so that Active finds a tail below. The flag
        // has to be set after ClearSelection, which resets it.
        param->m_selRects.AddTail(CGXRange());
        m_bActive = true;
        m_anchorRow = row;
        m_anchorCol = col;
    }
    CGXRange* active = Active(grid);
    if (!grid->OnSelectionNotify(active, 2, 1) || !grid->MoveCurrentCell(direction, count, false))
        return false;
    grid->GetCurrentCell(row, col);
    // With the anchor at (2, 2) and the current cell moved to (4, 3), the block is rows 2 to 4 and
    // columns 2 to 3.
    const CGXRange block = CellBlock(m_anchorRow, m_anchorCol, row, col);
    SetActive(grid, block);
    m_endRow = row;
    m_endCol = col;
    grid->OnChangedSelection(&block, false, true);
    return true;
}

// Handles a mouse press: works out which part of the grid was hit, drops or keeps the old
// selection by the Ctrl and Shift keys, then stores the first range and opens the drag that
// OnMoveSelection and OnEndSelection continue. The result is true when the press was taken.
bool CGXGridUserSelectRangeImp::OnStartSelection(CGXGridCore* grid, ROWCOL& row, ROWCOL& col, unsigned flags,
                                                 const platform::Point& point)
{
    const int x = point.x, y = point.y;
    CGXGridParam* param = grid->GetParam();
    if (!param)
        return false;
    // A drag that never got its OnEndSelection is closed first, or evaluation would stay held.
    m_bMouseSelecting = false;
    HoldEvaluation(grid, false);
    if (row == 0 && col == 0) {
        // The corner cell toggles the table.
        if (param->IsEnableSelection(4) && grid->CanStartSelection(0, 0, flags, x, y) &&
            grid->CanChangeSelection(nullptr, false, false, 0, 0)) {
            CGXRange table;
            table.SetTable();
            grid->SelectRange(table, !param->m_selRects.IsCellInList(0, 0), true);
        }
        return true;
    }
    const ROWCOL headerRows = grid->GetHeaderRows(), headerCols = grid->GetHeaderCols();
    // With one header row and one header column, (5, 1) is a row header, (1, 5) a column header
    // and (5, 5) a cell. Other header corner cells such as (1, 1) are none of these and end in the
    // refusal below.
    const bool rowHeader = col <= headerCols && row > headerRows;
    const bool colHeader = row <= headerRows && col > headerCols;
    const bool cell = row > headerRows && col > headerCols;
    const bool multiList = param->IsSpecialMode(2), singleList = param->IsSpecialMode(1);
    bool ctrl = (flags & MK_CONTROL) && param->IsEnableSelection(16);
    bool shift = (flags & MK_SHIFT) && param->IsEnableSelection(32);
    // Mode 2 takes the keys as they are, without asking whether bits 16 and 32 are enabled; mode 1
    // ignores them, so it keeps to one row.
    if (multiList) {
        ctrl = (flags & MK_CONTROL) != 0;
        shift = (flags & MK_SHIFT) != 0;
    } else if (singleList) {
        ctrl = shift = false;
    }
    if (!param->IsEnableSelection(0xFF) || !grid->CanStartSelection(row, col, flags, x, y) ||
        !grid->CanChangeSelection(nullptr, false, false, static_cast<int>(row), static_cast<int>(col)))
        return false;
    // Noted before the selection is cleared below, since OnEndSelection needs to know whether the
    // cell was selected when the button went down.
    m_bClickedSelected = param->m_selRects.IsCellInList(row, col);
    m_bCtrlPress = ctrl;
    ROWCOL curRow = 0, curCol = 0;
    const bool current = grid->GetCurrentCell(curRow, curCol);
    if (!shift) {
        if (ctrl) {
            // The current cell joins the selection when Ctrl starts one elsewhere: with (2, 2)
            // current and nothing selected, Ctrl and a press on (5, 5) leave both cells selected.
            if (param->m_selRects.IsEmpty() && current && !(curRow == row && curCol == col) && !multiList &&
                !singleList) {
                param->m_selRects.AddTail(CGXRange(curRow, curCol, curRow, curCol));
                const CGXRange only(curRow, curCol, curRow, curCol);
                grid->UpdateChangedSelection(nullptr, &only, false, false);
            }
        } else if (grid->OnSelectionNotify(nullptr, 0, 0)) {
            ClearSelection(grid);
        }
    }
    // Tested after the clearing above, so a press on a part whose kind of selection is not enabled
    // still drops the old selection, and then returns false.
    const bool allowed = (rowHeader && param->IsEnableSelection(1)) ||
                         (colHeader && param->IsEnableSelection(2)) ||
                         (cell && param->IsEnableSelection(8));
    if (!allowed)
        return false;
    if (shift) {
        // Shift takes up the last stored range again, with the anchor it was left with, and
        // replaces it instead of adding another.
        if (!Active(grid) && !param->m_selRects.IsEmpty())
            m_bActive = true;
        if (!Active(grid)) {
            m_anchorRow = current ? curRow : row;
            m_anchorCol = current ? curCol : col;
        }
        m_bMouseSelecting = true;
        HoldEvaluation(grid, true);
        // OnMoveSelection may raise the row and column past the headers, so it gets copies and the
        // caller's values stay as pressed. The press acts as a drag straight to this cell: anchor
        // (2, 2) and (6, 4) give that block.
        ROWCOL r = row, c = col;
        OnMoveSelection(grid, r, c);
        return true;
    }
    m_anchorRow = m_endRow = row;
    m_anchorCol = m_endCol = col;
    // With no active range SetActive appends, so the ranges kept by Ctrl stay in the list beside
    // the new one.
    m_bActive = false;
    m_bMouseSelecting = true;
    HoldEvaluation(grid, true);
    CGXRange range;
    if (multiList || singleList || rowHeader)
        range.SetRows(row, row);
    else if (colHeader)
        range.SetCols(col, col);
    else
        range.SetCells(row, col, row, col);
    // A refusal stores nothing, but the drag stays open and the next move asks again with its own
    // range.
    if (grid->OnSelectionNotify(&range, 1, 0))
        SetActive(grid, range);
    return true;
}

// Rebuilds the whole range from the anchor on each move. Outside the special modes the anchor's
// place decides the kind: in the header rows it gives columns, in the header columns rows,
// elsewhere a block of cells.
bool CGXGridUserSelectRangeImp::OnMoveSelection(CGXGridCore* grid, ROWCOL& row, ROWCOL& col)
{
    CGXGridParam* param = grid->GetParam();
    if (!m_bMouseSelecting || !param || !param->IsEnableSelection(0xFF))
        return false;
    const ROWCOL headerRows = grid->GetHeaderRows(), headerCols = grid->GetHeaderCols();
    CGXRange range;
    if (param->IsSpecialMode(1)) {
        range.SetRows(row, row);
    } else if (param->IsSpecialMode(2)) {
        range.SetRows(std::min(m_anchorRow, row), std::max(m_anchorRow, row));
    } else if (m_anchorRow <= headerRows) {
        range.SetCols(std::min(m_anchorCol, col), std::max(m_anchorCol, col));
    } else if (m_anchorCol > headerCols) {
        // A block of cells never reaches into the headers: with one header row, row 0 becomes 2.
        // The corrected values go back to the caller through the references.
        row = std::max(row, headerRows + 1);
        col = std::max(col, headerCols + 1);
        range = CellBlock(m_anchorRow, m_anchorCol, row, col);
    } else {
        range.SetRows(std::min(m_anchorRow, row), std::max(m_anchorRow, row));
    }
    m_endRow = row;
    m_endCol = col;
    if (grid->OnSelectionNotify(&range, 1, 0)) {
        CGXRange* active = Active(grid);
        // Moves within the same cell give the same range, and skipping it saves a redraw and a
        // hint to the other views.
        if (!active || !(*active == range))
            SetActive(grid, range);
        grid->OnChangedSelection(&range, true, false);
    }
    return true;
}

bool CGXGridUserSelectRangeImp::OnEndSelection(CGXGridCore* grid, unsigned, int, int)
{
    CGXGridParam* param = grid->GetParam();
    if (!m_bMouseSelecting || !param)
        return false;
    m_bMouseSelecting = false;
    // The drag's last changes are drawn first; then floating and merging catch up.
    struct Release {
        CGXGridUserSelectRangeImp* imp;
        CGXGridCore* grid;
        ~Release() { imp->HoldEvaluation(grid, false); }
    } release{this, grid};
    const bool list = param->IsSpecialMode(3);
    // A drag that came back to its starting cell also counts as a click.
    if (!list && m_endRow == m_anchorRow && m_endCol == m_anchorCol) {
        // A click without dragging.
        if (m_bClickedSelected && param->m_bKeepSelection) {
            const CGXRange one(m_anchorRow, m_anchorCol, m_anchorRow, m_anchorCol);
            if (grid->OnSelectionNotify(&one, 0, 0))
                SetActive(grid, one);
            return true;
        }
        // Without m_bKeepSelection a plain click on a cell leaves nothing selected: the one-cell
        // range stored by the press is removed again.
        if (!param->m_bKeepSelection && !m_bCtrlPress) {
            CGXRange* active = Active(grid);
            // A header click keeps the row or column it selected.
            if (!(active && (active->IsRows() || active->IsCols())))
                ClearSelection(grid);
        }
        return true;
    }
    if (CGXRange* active = Active(grid))
        grid->OnChangedSelection(active, false, false);
    return true;
}

// Lets Ctrl and a click on a header deselect a row or column that was already selected. The result
// is true only when something was deselected.
bool CGXGridUserSelectRangeImp::OnClickedRowCol(CGXGridCore* grid, ROWCOL row, ROWCOL col, unsigned flags,
                                                int, int)
{
    CGXGridParam* param = grid->GetParam();
    if (!param || !(flags & MK_CONTROL))
        return false;
    const ROWCOL headerRows = grid->GetHeaderRows(), headerCols = grid->GetHeaderCols();
    // Whether a range other than the active one selects the row (column).
    auto selectedElsewhere = [&](bool rows) {
        const CGXRange* active = Active(grid);
        for (auto it = param->m_selRects.begin(); it != param->m_selRects.end(); ++it) {
            // The press has just added this very row or column as the active range; counting it
            // would make every Ctrl click on a header look like a second one.
            if (active && &*it == active)
                continue;
            // With the open ends filled in, the table counts for both rows and columns, and a
            // range of whole columns covers each row.
            const CGXRange c = Completed(grid, *it);
            if (rows ? (c.IsValid() && c.top <= row && row <= c.bottom)
                     : (c.IsValid() && c.left <= col && col <= c.right))
                return true;
        }
        return false;
    };
    CGXRange range;
    if (col <= headerCols && row > headerRows && selectedElsewhere(true))
        range.SetRows(row, row);
    else if (row <= headerRows && col > headerCols && selectedElsewhere(false))
        range.SetCols(col, col);
    else
        return false;
    grid->SelectRange(range, false, true);
    m_bActive = false;
    return true;
}

void CGXGridUserSelectRangeImp::SelectRange(CGXGridCore* grid, const CGXRange& range, bool select,
                                            bool redraw)
{
    CGXGridParam* param = grid->GetParam();
    if (!param)
        return;
    // A full copy taken before the change, since the redraw compares it with the list afterwards.
    const CGXRangeList before = param->m_selRects;
    if (grid->AddOrRemoveRange(range, select)) {
        grid->OnChangedSelection(&range, false, false);
        if (redraw)
            grid->RedrawSelectionChanges(range, &before, true);
    }
}

// Selecting appends without merging, so ranges may overlap. Deselecting must therefore cut the
// range out of every entry, replacing each one it touches by up to four pieces. A piece is whole
// rows or columns only where the original allows it.
bool CGXGridUserSelectRangeImp::StoreSelectRange(CGXGridCore* grid, const CGXRange& range, bool select)
{
    CGXGridParam* param = grid->GetParam();
    if (!param || !range.IsValid())
        return false;
    CGXRangeList& list = param->m_selRects;
    if (select) {
        list.AddTail(range);
        return true;
    }
    const ROWCOL rows = grid->GetRowCount(), cols = grid->GetColCount();
    CGXRange removed = range;
    // Open ends start at 1 here, not 0, so the pieces of a cut table begin at row 1 or column 1.
    removed.ExpandRange(1, 1, rows, cols);
    for (auto it = list.begin(); it != list.end();) {
        const CGXRange s = *it;
        CGXRange sel = s;
        sel.ExpandRange(s.IsTable() || s.IsCols() ? 1 : s.top, s.IsTable() || s.IsRows() ? 1 : s.left, rows,
                        cols);
        CGXRange cut;
        if (!cut.IntersectRange(sel, removed) || cut.top > cut.bottom || cut.left > cut.right) {
            ++it;
            continue;
        }
        // Rows cut from rows leave rows: rows 2 to 8 without 4 to 5 become rows 2 to 3 and 6 to 8.
        // The table can leave both kinds.
        const bool keepRows = (range.IsRows() && s.IsRows()) || s.IsTable();
        const bool keepCols = (range.IsCols() && s.IsCols()) || s.IsTable();
        std::vector<CGXRange> parts;
        auto rowsPart = [&](ROWCOL t, ROWCOL b) {
            CGXRange p(t, sel.left, b, sel.right);
            if (keepRows)
                p.SetRows(t, b);
            parts.push_back(p);
        };
        auto colsPart = [&](ROWCOL l, ROWCOL r) {
            CGXRange p(cut.top, l, cut.bottom, r);
            if (keepCols)
                p.SetCols(l, r);
            parts.push_back(p);
        };
        // Above and below take the full width, left and right only the cut's rows. Cells (2, 2) to
        // (6, 6) without (3, 3) to (4, 4) leave row 2, rows 5 to 6, and in rows 3 to 4 column 2
        // and columns 5 to 6.
        if (cut.top > sel.top)
            rowsPart(sel.top, cut.top - 1);
        if (cut.bottom < sel.bottom)
            rowsPart(cut.bottom + 1, sel.bottom);
        if (cut.left > sel.left)
            colsPart(sel.left, cut.left - 1);
        if (cut.right < sel.right)
            colsPart(cut.right + 1, sel.right);
        // The loop steps on before the old entry is deleted. The appended pieces may be visited
        // later, but they lie outside the removed range and are passed over. A range wholly
        // covered has no pieces and just disappears.
        it = std::next(it);
        auto pos = std::prev(it);
        for (const CGXRange& p : parts)
            list.AddTail(p);
        list.DeleteAt(pos);
    }
    return true;
}

void CGXGridUserSelectRangeImp::UpdateSelectRange(CGXGridCore* grid, const CGXRange& range,
                                                  const CGXRangeList* oldList, bool createHint)
{
    const EvaluationPause pause(grid);
    CGXGridParam* param = grid->GetParam();
    if (!param)
        return;
    if (!param->m_bLockUpdate && oldList) {
        // Cutting up a table can change cells outside the range, such as the corner cell, so then
        // the whole table is compared.
        CGXRange area = range;
        if (!oldList->IsEmpty() && oldList->begin()->IsTable())
            area.SetTable();
        GXRedrawSelectionDifference(grid, *oldList, area);
    }
    grid->UpdateSelectionFrame(nullptr);
    if (param->m_selRects.IsEmpty()) {
        m_bActive = false;
    } else {
        // The last range becomes the one that Shift extends, anchored at its top left. Rows 4 to 6
        // give the anchor (4, 0), whose column 0 makes OnMoveSelection go on with rows.
        m_bActive = true;
        const CGXRange c = Completed(grid, param->m_selRects.GetTail());
        m_anchorRow = m_endRow = c.top;
        m_anchorCol = m_endCol = c.left;
    }
    if (grid->SendsHint(createHint))
        grid->m_pUpdateHintImp->HintSelectionList(grid, range, oldList);
}

void CGXGridUserSelectRangeImp::UpdateChangedSelection(CGXGridCore* grid, const CGXRange* oldRange,
                                                       const CGXRange* newRange, bool, bool)
{
    const EvaluationPause pause(grid);
    CGXGridParam* param = grid->GetParam();
    if (!param || param->m_bLockUpdate) {
        grid->UpdateSelectionFrame(nullptr);
        return;
    }
    // The selection as it was: the present list with the new range put back to the old one.
    CGXRangeList before;
    bool replaced = false;
    for (const CGXRange& r : param->m_selRects) {
        // The address check picks out the tail itself, so an equal range earlier in the list is
        // kept as it is.
        if (!replaced && newRange && &r == &param->m_selRects.GetTail() && r == *newRange) {
            replaced = true;
            if (oldRange)
                before.AddTail(*oldRange);
            continue;
        }
        before.AddTail(r);
    }
    CGXRange area;
    // Open ends must be filled in before the union, as rows and a block of cells have no common
    // numbers otherwise. Only the differing cells are drawn: widening columns 2-4 to 2-5 draws
    // column 5 alone.
    if (oldRange && newRange)
        area.UnionRange(Completed(grid, *oldRange), Completed(grid, *newRange));
    else if (newRange)
        area = *newRange;
    else if (oldRange)
        area = *oldRange;
    GXRedrawSelectionDifference(grid, before, area);
    grid->UpdateSelectionFrame(nullptr);
}

void CGXGridUserSelectRangeImp::SetSelection(CGXGridCore* grid, CGXRangeList::Position* pos, ROWCOL top,
                                             ROWCOL left, ROWCOL bottom, ROWCOL right)
{
    CGXGridParam* param = grid->GetParam();
    if (!param)
        return;
    // A null position means no selection at all. The cells are redrawn while the list still names
    // them.
    if (!pos) {
        if (!param->m_selRects.IsEmpty())
            grid->RedrawSelectedCells(false);
        param->m_selRects.DeleteAll();
        m_bActive = false;
        return;
    }
    if (param->IsSpecialMode(3))
        left = right = 0;
    if (CGXGridWindow* wnd = grid->GridWnd())
        wnd->UpdateWindow();
    if (top > bottom)
        std::swap(top, bottom);
    if (left > right)
        std::swap(left, right);
    // Must come before the assignment, because RedrawRangeChange reads the old range from the
    // position.
    grid->RedrawRangeChange(*pos, top, left, bottom, right, true);
    **pos = SelectionRange(top, left, bottom, right);
}

// Redraws the step from the range stored at pos to the new one. On return the position holds the
// old range again, so storing the new one is left to the caller. Unlike UpdateChangedSelection, it
// works for any entry, not just the tail.
void CGXGridUserSelectRangeImp::RedrawRangeChange(CGXGridCore* grid, CGXRangeList::Position pos, ROWCOL top,
                                                  ROWCOL left, ROWCOL bottom, ROWCOL right, bool createHint)
{
    const EvaluationPause pause(grid);
    CGXGridParam* param = grid->GetParam();
    if (!param)
        return;
    const CGXRange old = *pos;
    const CGXRange now = SelectionRange(top, left, bottom, right);
    // While the redraw and the other views look, the range is the new one; the caller stores it.
    *pos = now;
    if (param->m_bLockUpdate) {
        grid->UpdateSelectionFrame(nullptr);
    } else {
        CGXRangeList before;
        // Positions are compared, not values, so exactly one entry is put back to its old range.
        for (auto it = param->m_selRects.begin(); it != param->m_selRects.end(); ++it)
            before.AddTail(it == pos ? old : *it);
        CGXRange area = now;
        if (old.IsValid())
            area.UnionRange(Completed(grid, old), Completed(grid, now));
        GXRedrawSelectionDifference(grid, before, area);
        grid->UpdateSelectionFrame(nullptr);
    }
    // Sent while the list still holds the new range, hence before the old one is put back.
    if (grid->SendsHint(createHint))
        grid->m_pUpdateHintImp->HintChangedSelection(grid, old.IsValid() ? &old : nullptr, &now);
    *pos = old;
}

void CGXGridUserSelectRangeImp::RedrawSelection(CGXGridCore* grid, bool createHint)
{
    const EvaluationPause pause(grid);
    CGXGridParam* param = grid->GetParam();
    if (!param || param->m_selRects.IsEmpty())
        return;
    // The other views draw their selected cells unselected too, before the list is emptied.
    if (grid->SendsHint(createHint))
        grid->m_pUpdateHintImp->HintSelectionReset(grid);
    if (param->m_bLockUpdate)
        return;
    // Every selected cell on the screen is drawn again (as it will be without the selection).
    CGXRangeList none;
    // Compared with an empty list, each selected cell counts as changed, so the selection must
    // still be in place when this runs.
    CGXRange table;
    table.SetTable();
    GXRedrawSelectionDifference(grid, none, table);
}

void CGXGridCore::InstallUserSelectRange()
{
    CGXGridCore& grid = *this;
    // A second call keeps the object already installed, along with its anchor and drag state.
    if (grid.m_pUserSelectRangeImp)
        return;
    auto* imp = new CGXGridUserSelectRangeImp;
    grid.AddAutoDeleteObject(imp);
    grid.m_pUserSelectRangeImp = imp;
}
