/*
 * Keeps row and column headers looking pressed for the current cell and for a row or column being
 * resized. DrawHeaderMark only invalidates header cells, and GetHeaderPressedState works out the
 * pressed look afresh from the grid's present state, so no mark is stored that could go stale.
 * Both follow the same two properties for marking the current cell.
 */
#include "grid/features/gx_mark_headers.h"
#include "grid/features/gx_resize_cells.h"

#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_properties.h"

void CGXGridMarkEditHeaderImp::DrawHeaderMark(CGXGridCore* grid, std::uint32_t row, std::uint32_t col,
                                              int kind, int flags)
{
    CGXGridParam* param = grid->GetParam();
    const CGXProperties* properties = param ? param->GetProperties() : nullptr;
    if (!properties || param->m_bLockUpdate || !grid->IsInitialized())
        return;
    // Checks only the near edge and the table's size; the far edge of the view is tested
    // separately below. A row scrolled out of sight can still have its column header marked, so
    // only a cell failing both ways is dropped.
    const bool rowShown = grid->IsFrozenRow(row) || (row >= grid->GetTopRow() && row <= grid->GetRowCount());
    const bool colShown = grid->IsFrozenCol(col) || (col >= grid->GetLeftCol() && col <= grid->GetColCount());
    if (!rowShown && !colShown)
        return;
    if (row > grid->GetLastVisibleRow() && col > grid->GetLastVisibleCol())
        return;
    // Either flag, GX_UPDATENOW or GX_SMART, asks for an immediate update.
    const int redraw = GX_INVALIDATE | (flags & (GX_UPDATENOW | GX_SMART) ? GX_UPDATENOW : 0);
    // The grid knows the header cells are being marked while they are invalidated.
    const auto marked = [grid, redraw](ROWCOL top, ROWCOL left, ROWCOL bottom, ROWCOL right) {
        // The earlier value is put back rather than false, so a call made while headers are
        // already being marked leaves the flag set.
        const bool was = grid->m_bMarkingHeaders;
        grid->m_bMarkingHeaders = true;
        grid->RedrawRowCol(top, left, bottom, right, redraw);
        grid->m_bMarkingHeaders = was;
    };
    // Kind 0 marks both headers, 2 the row header only and 1 the column header only.
    if ((kind == 0 || kind == 2) && properties->m_bMarkRowHeader && rowShown &&
        row <= grid->GetLastVisibleRow())
        marked(row, 0, row, grid->GetHeaderCols());
    if ((kind == 0 || kind == 1) && properties->m_bMarkColHeader && colShown &&
        col <= grid->GetLastVisibleCol())
        marked(0, col, grid->GetHeaderRows(), col);
}

bool CGXGridMarkEditHeaderImp::GetHeaderPressedState(CGXGridCore* grid, CGXControl*, std::uint32_t row,
                                                     std::uint32_t col)
{
    CGXGridParam* param = grid->GetParam();
    const CGXProperties* properties = param ? param->GetProperties() : nullptr;
    if (!properties)
        return false;
    // A covered header heads every row and column it covers.
    CGXRange cells(row, col, row, col);
    grid->GetCoveredCellsRowCol(row, col, cells);
    ROWCOL curRow = 0, curCol = 0;
    // A current cell that lies in the headers themselves presses none of them.
    if (grid->GetCurrentCell(curRow, curCol) && curRow > grid->GetHeaderRows() &&
        curCol > grid->GetHeaderCols()) {
        // A header covering rows 3 to 5 is pressed while the current row is 4. The special mode
        // test holds back row headers only.
        if (row != 0 && curRow >= cells.top && curRow <= cells.bottom && !param->IsSpecialMode(1 | 2) &&
            properties->m_bMarkRowHeader)
            return true;
        if (col != 0 && curCol >= cells.left && curCol <= cells.right && properties->m_bMarkColHeader)
            return true;
    }
    // The header of a row or column whose size is being dragged.
    const auto* resize = dynamic_cast<const CGXGridUserResizeCellsImp*>(grid->m_pUserResizeCellsImp);
    if (!resize || !resize->IsTracking(grid))
        return false;
    const CGXGridUserResizeCellsImp::State& tracked = resize->GetState();
    // Direction 2 tracks a column and 1 a row, so only the matching index is compared with the
    // covered range.
    if (tracked.direction == 2)
        return tracked.col >= cells.left && tracked.col <= cells.right && !param->IsEnableTrackColWidth(16);
    if (tracked.direction == 1)
        return tracked.row >= cells.top && tracked.row <= cells.bottom && !param->IsEnableTrackRowHeight(16);
    return false;
}

void CGXGridCore::InstallMarkEditHeader()
{
    // A repeated call keeps the implementation already there.
    if (m_pMarkEditHeaderImp)
        return;
    auto* imp = new CGXGridMarkEditHeaderImp;
    m_pMarkEditHeaderImp = imp;
    AddAutoDeleteObject(imp);
}
