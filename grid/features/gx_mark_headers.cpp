#include "grid/features/gx_mark_headers.h"

#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_properties.h"

void CGXGridMarkEditHeaderImp::DrawHeaderMark(CGXGridCore* grid, std::uint32_t row, std::uint32_t col, bool,
                                              int flags)
{
    CGXGridParam* param = grid->GetParam();
    const CGXProperties* properties = param ? param->GetProperties() : nullptr;
    if (!properties || param->m_bLockUpdate || !grid->IsInitialized())
        return;
    const bool rowShown =
        grid->IsFrozenRow(row) || (row >= grid->GetTopRow() && row <= grid->GetRowCount());
    const bool colShown =
        grid->IsFrozenCol(col) || (col >= grid->GetLeftCol() && col <= grid->GetColCount());
    if (!rowShown && !colShown)
        return;
    if (row > grid->GetLastVisibleRow() && col > grid->GetLastVisibleCol())
        return;
    const int redraw = GX_INVALIDATE | (flags & (GX_UPDATENOW | GX_SMART) ? GX_UPDATENOW : 0);
    if (properties->m_bMarkRowHeader && rowShown && row <= grid->GetLastVisibleRow())
        grid->RedrawRowCol(row, 0, row, grid->GetHeaderCols(), redraw);
    if (properties->m_bMarkColHeader && colShown && col <= grid->GetLastVisibleCol())
        grid->RedrawRowCol(0, col, grid->GetHeaderRows(), col, redraw);
}

bool CGXGridMarkEditHeaderImp::GetMarkHeaderState(CGXGridCore* grid, CGXControl*, std::uint32_t row,
                                                  std::uint32_t col, const CGXStyle&)
{
    CGXGridParam* param = grid->GetParam();
    const CGXProperties* properties = param ? param->GetProperties() : nullptr;
    ROWCOL curRow = 0, curCol = 0;
    if (!properties || !grid->GetCurrentCell(curRow, curCol) || curRow <= grid->GetHeaderRows() ||
        curCol <= grid->GetHeaderCols())
        return false;
    // A covered header heads every row and column it covers.
    CGXRange cells(row, col, row, col);
    grid->GetCoveredCellsRowCol(row, col, cells);
    if (row != 0 && curRow >= cells.top && curRow <= cells.bottom && !param->IsSpecialMode(1 | 2) &&
        properties->m_bMarkRowHeader)
        return true;
    return col != 0 && curCol >= cells.left && curCol <= cells.right && properties->m_bMarkColHeader;
}

void CGXGridCore::InstallMarkEditHeader()
{
    if (m_pMarkEditHeaderImp)
        return;
    auto* imp = new CGXGridMarkEditHeaderImp;
    m_pMarkEditHeaderImp = imp;
    AddAutoDeleteObject(imp);
}
