/*
 * Prints a grid page by page in three steps that share the member band lists. OnGridBeginPrinting
 * works out the printable rectangle, chooses the range and cuts it into row and column bands,
 * whose product is the page count. OnGridPrint then turns the current page number into one row
 * band and one column band, points the grid's print top row and left column at their starts, and
 * draws headers, frozen lines and cells. OnGridEndPrinting empties the bands, after which
 * OnGridPrint does nothing. Header and footer blocks are printed through token substitution, which
 * relies on the grid remembered by Attach for its fonts.
 */
#include "grid/features/gx_grid_print.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <optional>

#include "grid/engine/gx_control.h"
#include "grid/engine/gx_data.h"
#include "grid/engine/gx_drawing_and_formatting.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_styles_map.h"
#include "grid/features/gx_wait_cursor.h"
#include "platform/drawing_context.h"
#include "platform/gdi.h"
#include "platform/print_info.h"

namespace {

// Has to equal the 0xFFFFFFFF that GXCalcPageBands compares with, since the results of NextRowBand
// and NextColBand are handed straight to it.
constexpr ROWCOL kNone = GX_INVALID;

// The page in logical units: (0, 0, HORZRES, VERTRES) mapped back from device pixels.
platform::Rect PageRect(platform::DrawingContext& dc)
{
    return dc.DPtoLP(platform::Rect{0, 0, dc.GetDeviceCaps(platform::HORZRES), dc.GetDeviceCaps(platform::VERTRES)});
}

// The page less the margins, in logical units. The grid's margin operation moves the page's edges
// in device pixels; each edge then moves by the logical length of its move, so that margins of whole
// logical units stay whole.
platform::Rect PrintableRect(CGXGridCore* grid, platform::DrawingContext& dc, platform::PrintInfo& info)
{
    const platform::Rect device{0, 0, dc.GetDeviceCaps(platform::HORZRES),
                                dc.GetDeviceCaps(platform::VERTRES)};
    // The margin operation changes drawRect in place, so it starts from the full page on each
    // call; otherwise margins would add up from page to page.
    info.drawRect = device;
    grid->AddPrintMargins(dc, info);
    const platform::Point origin = dc.DPtoLP(platform::Point{0, 0});
    // Turns a device distance into a logical one. Subtracting the mapped origin leaves a pure
    // length, free of any offset the mapping gives to point (0, 0).
    auto logical = [&](int dx, int dy) {
        const platform::Point p = dc.DPtoLP(platform::Point{dx, dy});
        return platform::Point{p.x - origin.x, p.y - origin.y};
    };
    const platform::Point leftTop = logical(info.drawRect.left - device.left, info.drawRect.top - device.top);
    // Right and bottom moves are measured inwards, so they are positive for a normal margin and
    // are subtracted from the page edges below.
    const platform::Point rightBottom =
        logical(device.right - info.drawRect.right, device.bottom - info.drawRect.bottom);
    const platform::Rect page = PageRect(dc);
    return {page.left + leftTop.x, page.top + leftTop.y, page.right - rightBottom.x,
            page.bottom - rightBottom.y};
}

// Selects the standard style's font and measures it; the old font comes back.
struct StandardFont {
    // Stays empty until the caller's LoadFont has returned, so a Restore after an earlier failure
    // selects nothing.
    std::optional<platform::Font> old;
    platform::DrawingContext* dc = nullptr;
    // Must be called on both the normal and the exception path, as there is no destructor to do
    // it. A second call has no effect because the font is forgotten after the first.
    void Restore()
    {
        if (old && dc)
            dc->SelectFont(*old);
        old.reset();
    }
};

// The first row (column) that does not fit whole on a page whose band begins at start, below
// (beside) the header and frozen rows (columns), or GX_INVALID when every remaining one fits.
ROWCOL NextRowBand(CGXGridCore* grid, ROWCOL& top, ROWCOL start, int bottom)
{
    // The reference is the grid's own print top row, so measuring a band also moves the grid to
    // it. Callers must set that row again once they have finished measuring.
    top = start;
    // Summed in 64 bits, because the heights of very many rows could exceed an int.
    std::int64_t y = grid->GetGridRect().top;
    const ROWCOL frozen = grid->GetFrozenRows();
    for (ROWCOL row = 0; row <= frozen; ++row)
        y += grid->GetRowHeight(row);
    const ROWCOL count = grid->GetRowCount();
    // A row ending exactly at bottom still fits. With the header and frozen rows ending at 40,
    // rows of 20 and bottom 100, three rows fit and start + 3 is returned. A first row taller than
    // the page returns start itself, so callers must force an advance of one. The kNone test ends
    // the loop should the count be the largest value, where ++row would wrap to 0.
    for (ROWCOL row = start; row <= count && row != kNone; ++row) {
        y += grid->GetRowHeight(row);
        if (y > bottom)
            return row;
    }
    return kNone;
}

// Works as NextRowBand does, across the page: it moves the grid's print left column to start and
// counts column 0 and the frozen columns into every page.
ROWCOL NextColBand(CGXGridCore* grid, ROWCOL& left, ROWCOL start, int right)
{
    left = start;
    std::int64_t x = grid->GetGridRect().left;
    const ROWCOL frozen = grid->GetFrozenCols();
    for (ROWCOL col = 0; col <= frozen; ++col)
        x += grid->GetColWidth(col);
    const ROWCOL count = grid->GetColCount();
    for (ROWCOL col = start; col <= count && col != kNone; ++col) {
        x += grid->GetColWidth(col);
        if (x > right)
            return col;
    }
    return kNone;
}

// The list must already hold an entry, as back() is read. With starts {1}, breaks {5, 9, 30} and
// last 20 the result is {1, 5, 9, 21}. When no break lies past last, the list is left open and
// GXCalcPageBands closes it.
void AppendUserBreaks(std::vector<std::uint32_t>& starts, const std::vector<std::uint32_t>& breaks,
                      std::size_t& nextBreak, std::uint32_t last)
{
    for (; nextBreak < breaks.size(); ++nextBreak) {
        const std::uint32_t b = breaks[nextBreak];
        if (b > last) {
            starts.push_back(last + 1);
            // The return skips the loop's own increment, so the break that closed the list is
            // counted as used here.
            ++nextBreak;
            return;
        }
        // The strict comparison keeps the starts ascending and drops duplicate breaks, which would
        // otherwise make empty bands.
        if (b > starts.back())
            starts.push_back(b);
    }
}

} // namespace

void AppendUserColBreaks(std::vector<std::uint32_t>& starts, const std::vector<std::uint32_t>& breaks,
                         std::size_t& nextBreak, std::uint32_t last)
{
    AppendUserBreaks(starts, breaks, nextBreak, last);
}

void AppendUserRowBreaks(std::vector<std::uint32_t>& starts, const std::vector<std::uint32_t>& breaks,
                         std::size_t& nextBreak, std::uint32_t last)
{
    AppendUserBreaks(starts, breaks, nextBreak, last);
}

// With 2 row bands and 3 column bands, page 4 has index 3: order 0 gives row band 1, column band
// 0, and any other order gives row band 1, column band 1.
GXPagePosition GXPageToBands(int page, int pageOrder, std::size_t rowBands, std::size_t colBands)
{
    GXPagePosition p;
    // Leaves both bands at 0 and keeps the divisions below from dividing by zero.
    if (page < 1 || rowBands == 0 || colBands == 0)
        return p;
    const std::size_t index = static_cast<std::size_t>(page - 1);
    if (pageOrder == 0) {
        p.rowBand = index / colBands;
        p.colBand = index % colBands;
    } else {
        p.rowBand = index % rowBands;
        p.colBand = index / rowBands;
    }
    // A page number past the end is pulled back to an existing band, so the result can index the
    // band lists.
    p.rowBand = std::min(p.rowBand, rowBands - 1);
    p.colBand = std::min(p.colBand, colBands - 1);
    return p;
}

// Returns a modifiable reference, so an assignment through it changes the name printed from then
// on.
std::string& GXPrintApplicationName()
{
    static std::string name = "Phonara";
    return name;
}

CGXGridPrintImp::~CGXGridPrintImp()
{
    // OnGridEndPrinting clears m_pGrid, so the grid is detached here only when a print run was
    // begun and not ended.
    if (m_pGrid)
        GXGetLibraryState()->DetachGrid(m_pGrid);
}

void CGXGridPrintImp::Attach(CGXGridCore* grid)
{
    // Kept for the header and footer methods, which receive no grid and need one to create fonts.
    m_pGrid = grid;
    // The printing grid answers its properties' tokens and header and footer: it goes first among
    // the grids that use them (and stays a user after printing, as it was before).
    if (CGXProperties* properties = grid->GetParam() ? grid->GetParam()->GetProperties() : nullptr)
        GXGetLibraryState()->AttachGrid(properties, grid, true);
}

// Needs m_range and the grid's m_rectPrint to be set, and a non-null param. The current screen
// line is passed along so that the band showing it can be found for the preview.
void CGXGridPrintImp::CalcBands(CGXGridCore* grid, bool rows)
{
    CGXProperties* properties = grid->GetParam()->GetProperties();
    const GXRect print = grid->m_rectPrint;
    if (rows) {
        // Frozen rows are repeated on every page, so the bands begin after them: with 2 frozen
        // rows, a range from row 1 starts at row 3. A range wholly inside the frozen rows makes
        // first greater than its end and yields one page of headers.
        const ROWCOL first = std::max(m_range.top, grid->GetFrozenRows() + 1);
        static const std::vector<std::uint32_t> none;
        const auto& breaks = properties ? properties->m_pageBreaks2 : none;
        m_rows = GXCalcPageBands(
            first, m_range.bottom, breaks, grid->m_nTopRow,
            [&](ROWCOL start) { return NextRowBand(grid, grid->m_nPrintTopRow, start, print.bottom); },
            AppendUserRowBreaks);
        // Cutting the bands has moved the print top row along with each measured start; this puts
        // it back to the first band.
        grid->m_nPrintTopRow = first;
    } else {
        const ROWCOL first = std::max(m_range.left, grid->GetFrozenCols() + 1);
        static const std::vector<std::uint32_t> none;
        const auto& breaks = properties ? properties->m_pageBreaks1 : none;
        m_cols = GXCalcPageBands(
            first, m_range.right, breaks, grid->m_nLeftCol,
            [&](ROWCOL start) { return NextColBand(grid, grid->m_nPrintLeftCol, start, print.right); },
            AppendUserColBreaks);
        grid->m_nPrintLeftCol = first;
    }
}

void CGXGridPrintImp::OnGridBeginPrinting(CGXGridCore* grid, platform::DrawingContext& dc, platform::PrintInfo& info)
{
    CGXGridParam* param = grid->GetParam();
    if (!param)
        return;
    Attach(grid);
    // Mode 1 prepares for printing and preview alike, mode 2 only for real printing. It has to
    // come before the bands are cut, because they are built from the row and column counts.
    if (grid->m_nPrintPrepareMode == 1 || (grid->m_nPrintPrepareMode == 2 && !info.preview))
        grid->PrepareRowCol(GX_MAXROWCOL, GX_MAXROWCOL);
    const CGXWaitCursor wait;
    grid->OnPrepareDC(dc, true);
    m_rows = {};
    m_cols = {};
    // Read before the steps below overwrite the print position; these values say where a printout
    // of the visible part begins.
    const ROWCOL screenTop = grid->m_bPrinting ? grid->m_nPrintTopRow : grid->m_nTopRow;
    const ROWCOL screenLeft = grid->m_bPrinting ? grid->m_nPrintLeftCol : grid->m_nLeftCol;
    grid->m_bPaintPending = false;
    grid->SetPrinting(true, false);

    // Floating and merged text is laid out again with printer metrics in pools of its own.
    CGXLibraryState* state = GXGetLibraryState();
    // A pool left from an earlier begin is reused, and OnGridEndPrinting releases it.
    if (state->m_pSpanCellPoolImp && !param->m_pFloatedPrinter)
        param->m_pFloatedPrinter.reset(state->m_pSpanCellPoolImp->CreateSpanCellPool());
    if (state->m_pDelayedRangePoolImp && !param->m_pFloatDelayedPrinter)
        param->m_pFloatDelayedPrinter.reset(state->m_pDelayedRangePoolImp->CreateDelayedRangePool());
    grid->DelayFloatCells(CGXRange().SetTable());

    StandardFont font;
    font.dc = &dc;
    try {
        grid->FreeObjectCache();
        font.old = grid->LoadFont(dc, grid->GetStandardStyle());
        grid->MeasureStandardFont(dc, m_nCharWidth, m_nLineHeight);

        CGXProperties* properties = param->GetProperties();
        info.drawRect = PrintableRect(grid, dc, info);
        // Band cutting reads its limits from this rectangle, so it must be set before NextRowBand,
        // NextColBand or CalcBands runs.
        grid->m_rectPrint = GXFromRect(info.drawRect);
        const GXRect print = grid->m_rectPrint;

        // Printing the selection with nothing selected prints a single page, starting at the first
        // row and column on screen.
        const bool visiblePart = info.printSelection && param->m_selRects.IsEmpty();
        if (visiblePart) {
            grid->m_bPrintSelection = false;
            grid->m_nPrintTopRow = screenTop;
            grid->m_nPrintLeftCol = screenLeft;
            const ROWCOL r = NextRowBand(grid, grid->m_nPrintTopRow, screenTop, print.bottom);
            const ROWCOL c = NextColBand(grid, grid->m_nPrintLeftCol, screenLeft, print.right);
            // The max keeps at least one row on the page: if row 10 alone is too tall, r is 10 and
            // the starts become {10, 11}. When everything fits, the closing entry is one past the
            // last row.
            m_rows.starts = {screenTop, r == kNone ? grid->GetRowCount() + 1 : std::max(r, screenTop + 1)};
            m_cols.starts = {screenLeft, c == kNone ? grid->GetColCount() + 1 : std::max(c, screenLeft + 1)};
            m_range = CGXRange(screenTop, screenLeft, m_rows.starts[1] - 1, m_cols.starts[1] - 1);
            info.maxPage = 1;
        } else {
            if (info.printSelection) {
                // Only the last range in the selection list is printed.
                m_range = param->m_selRects.GetTail();
                grid->m_bPrintSelection = true;
            } else {
                m_range = CGXRange().SetTable();
                grid->m_bPrintSelection = false;
            }
            // Open ends run from the first scrollable line to the last.
            if (m_range.IsRows() || m_range.IsTable()) {
                m_range.left = grid->GetFrozenCols() + 1;
                m_range.right = grid->GetColCount();
            }
            if (m_range.IsCols() || m_range.IsTable()) {
                m_range.top = grid->GetFrozenRows() + 1;
                m_range.bottom = grid->GetRowCount();
            }
            // A selection may reach past the grid's last line, and the bands must end at existing
            // rows and columns.
            m_range.bottom = std::min(m_range.bottom, grid->GetRowCount());
            m_range.right = std::min(m_range.right, grid->GetColCount());
            CalcBands(grid, false);
            CalcBands(grid, true);
            const std::size_t colBands = m_cols.Bands(), rowBands = m_rows.Bands();
            // The product is formed in size_t and capped, since maxPage is an int.
            info.maxPage = static_cast<int>(std::min<std::size_t>(colBands * rowBands, 0x7FFFFFFF));
            char text[32];
            std::snprintf(text, sizeof text, " / %u", static_cast<unsigned>(info.maxPage));
            // Appended to the text already there; 2 row bands and 3 column bands add " / 6".
            info.pageDesc += text;
            if (info.preview) {
                const auto r = static_cast<std::size_t>(m_rows.screenIndex),
                           c = static_cast<std::size_t>(m_cols.screenIndex);
                // Opens the preview on the page holding the screen's first cell, as the inverse of
                // GXPageToBands. With 2 row bands, 3 column bands, r = 1 and c = 0, order 0 gives
                // page 4 and the other order gives page 2. Both formulas must change together.
                info.currentPage = static_cast<int>(properties && properties->m_nPageOrder != 0
                                                        ? r + c * rowBands + 1
                                                        : c + r * colBands + 1);
            }
        }
    } catch (...) {
        // The font and the printing state are put back before the exception travels on, as on the
        // normal path.
        font.Restore();
        grid->SetPrinting(false);
        throw;
    }
    font.Restore();
    grid->SetPrinting(false);
}

void CGXGridPrintImp::OnGridPrint(CGXGridCore* grid, platform::DrawingContext& dc, platform::PrintInfo& info)
{
    CGXGridParam* param = grid->GetParam();
    // The band lists are empty before OnGridBeginPrinting and after OnGridEndPrinting, and starts
    // must not be indexed then.
    if (!param || m_rows.Bands() == 0 || m_cols.Bands() == 0)
        return;
    Attach(grid);
    // Cleared first, so that the test at the end reacts only to a paint held back during this
    // page.
    grid->m_bPaintPending = false;
    grid->SetPrinting(true, false);
    StandardFont font;
    font.dc = &dc;
    // Non-zero only between SaveDC and RestoreDC, which tells the catch block whether a saved
    // state is still open.
    int saved = 0;
    try {
        grid->FreeObjectCache();
        font.old = grid->LoadFont(dc, grid->GetStandardStyle());
        grid->MeasureStandardFont(dc, m_nCharWidth, m_nLineHeight);
        CGXProperties* properties = param->GetProperties();
        info.drawRect = PrintableRect(grid, dc, info);
        grid->m_rectPrint = GXFromRect(info.drawRect);
        const int order = properties ? properties->m_nPageOrder : 0;

        GXPagePosition page = GXPageToBands(info.currentPage, order, m_rows.Bands(), m_cols.Bands());
        // Set before the growth check, because the prepared area below is counted from this row
        // and column.
        grid->m_nPrintTopRow = m_rows.starts[page.rowBand];
        grid->m_nPrintLeftCol = m_cols.starts[page.colBand];

        // A data source may have grown while the pages were counted: the last bands are cut again.
        if (!info.printSelection) {
            // At least 1, as both sizes are divisors below.
            const int rowHeight = std::max(1, grid->GetDefaultRowHeight());
            const int colWidth = std::max(1, grid->GetDefaultColWidth());
            // Asks for rows up to about two page heights and columns up to about four page widths
            // beyond the page's start, at default sizes. With a height of 1000, rows of 20 and top
            // row 50, that is row 150.
            grid->PrepareRowCol(
                static_cast<ROWCOL>(std::min<std::uint64_t>(
                    GX_MAXROWCOL, 2u * static_cast<unsigned>(grid->m_rectPrint.Height()) / rowHeight + grid->m_nPrintTopRow)),
                static_cast<ROWCOL>(std::min<std::uint64_t>(
                    GX_MAXROWCOL, 4u * static_cast<unsigned>(grid->m_rectPrint.Width()) / colWidth + grid->m_nPrintLeftCol)));
            bool grew = false;
            // The closing entry is one past the last known row, so a count that reaches it means
            // new rows. With 40 rows to a page, starts {1, 41, 61} and 90 rows now, the list is
            // cut again from 41 and becomes {1, 41, 81, 91}.
            if (grid->GetRowCount() >= m_rows.starts.back() && m_rows.starts.size() >= 2) {
                const ROWCOL from = m_rows.starts[m_rows.starts.size() - 2];
                m_range.bottom = grid->GetRowCount();
                GXPageBands tail = GXCalcPageBands(from, m_range.bottom, {}, kNone, [&](ROWCOL start) {
                    return NextRowBand(grid, grid->m_nPrintTopRow, start, grid->m_rectPrint.bottom);
                });
                // Two entries go: the old closing entry and the last band's start, which the tail
                // supplies again as its first entry.
                m_rows.starts.pop_back();
                m_rows.starts.pop_back();
                m_rows.starts.insert(m_rows.starts.end(), tail.starts.begin(), tail.starts.end());
                grew = true;
            }
            // The same for new columns, cut again from the last column band's start.
            if (grid->GetColCount() >= m_cols.starts.back() && m_cols.starts.size() >= 2) {
                const ROWCOL from = m_cols.starts[m_cols.starts.size() - 2];
                m_range.right = grid->GetColCount();
                GXPageBands tail = GXCalcPageBands(from, m_range.right, {}, kNone, [&](ROWCOL start) {
                    return NextColBand(grid, grid->m_nPrintLeftCol, start, grid->m_rectPrint.right);
                });
                m_cols.starts.pop_back();
                m_cols.starts.pop_back();
                m_cols.starts.insert(m_cols.starts.end(), tail.starts.begin(), tail.starts.end());
                grew = true;
            }
            if (grew) {
                info.maxPage = static_cast<int>(std::min<std::size_t>(m_rows.Bands() * m_cols.Bands(), 0x7FFFFFFF));
                // More column bands shift the pages in order 0: page 4 is row band 1, column band
                // 0 with three column bands, but row band 0, column band 3 with four.
                page = GXPageToBands(info.currentPage, order, m_rows.Bands(), m_cols.Bands());
            }
            // Needed even if the page kept its bands, since measuring the tail moved the print
            // position.
            grid->m_nPrintTopRow = m_rows.starts[page.rowBand];
            grid->m_nPrintLeftCol = m_cols.starts[page.colBand];
        }

        // The page's last client row and column: before the next band's start.
        const ROWCOL rowCount = grid->GetRowCount(), colCount = grid->GetColCount();
        // The entry after the band exists because GXPageToBands caps the band index. The min
        // guards against a count that is now smaller than the closing entry.
        const ROWCOL nextRow = std::min<ROWCOL>(rowCount + 1, m_rows.starts[page.rowBand + 1]);
        const ROWCOL nextCol = std::min<ROWCOL>(colCount + 1, m_cols.starts[page.colBand + 1]);
        // A headers-only page has equal starts, such as {3, 3} with 2 frozen rows; nextRow is then
        // not past the top row and drawing stops at the frozen rows.
        const ROWCOL lastClientRow = nextRow > grid->m_nPrintTopRow ? grid->GetClientRow(nextRow - 1)
                                                                    : grid->GetFrozenRows();
        const ROWCOL lastClientCol = nextCol > grid->m_nPrintLeftCol ? grid->GetClientCol(nextCol - 1)
                                                                     : grid->GetFrozenCols();

        int width = grid->GetClientColsWidth(0, lastClientCol);
        int height = grid->GetClientRowsHeight(0, lastClientRow);
        // A reference, so centring and shrinking act on the grid's own print rectangle, while
        // info.drawRect keeps the full area that headers and footers are placed by.
        GXRect& rect = grid->m_rectPrint;
        // Half of the spare width goes to the left: a 700 wide area with 500 of cells shifts by
        // 100. The right edge is still the old one here, so it must be updated afterwards.
        if (properties && properties->m_bCenterHorizontal)
            rect.left += (rect.Width() - width) / 2;
        if (properties && properties->m_bCenterVertical)
            rect.top += (rect.Height() - height) / 2;
        rect.right = rect.left + width;
        rect.bottom = rect.top + height;

        // The header and footer.
        grid->PrintHeaderFooter(dc, info);

        if (properties && properties->m_bPrintFrame) {
            // The last cells then draw a line on their own right and bottom edge, and the frame
            // moves in by one to cover it. The rectangle used for clipping is already fixed and
            // keeps its size.
            if (param->m_bLinesAtRightBottom) {
                --width;
                --height;
            }
            // The frame lies partly outside the cells, so it is drawn before the clip is set. The
            // length of width + 3 runs from left - 1 to the outer edge of the 2 wide right-hand
            // strip, which closes the corners.
            grid->DrawGridLine(dc, rect.left - 1, rect.top - 1, width + 3, 2, 0, 0, 0);
            grid->DrawGridLine(dc, rect.left - 1, rect.top + height, width + 3, 2, 0, 0, 0);
            grid->DrawGridLine(dc, rect.left - 1, rect.top - 1, 2, height + 3, 0, 0, 0);
            grid->DrawGridLine(dc, rect.left + width, rect.top - 1, 2, height + 3, 0, 0, 0);
        }

        saved = dc.SaveDC();
        dc.IntersectClipRect(GXToRect(rect));
        grid->OnDrawTopLeftBottomRight(0, 0, lastClientRow, lastClientCol, dc);
        dc.RestoreDC(saved);
        // Marks the state as restored, so that a later exception does not restore it twice.
        saved = 0;

        // Both are true only on the page that reaches the grid's last row and last column. For a
        // selection ending earlier the flag is left as it is, and maxPage gives the end.
        const bool lastRowShown = nextRow > rowCount, lastColShown = nextCol > colCount;
        if (lastRowShown && lastColShown)
            info.continuePrinting = false;
    } catch (...) {
        if (saved)
            dc.RestoreDC(saved);
        font.Restore();
        grid->SetPrinting(false);
        throw;
    }
    font.Restore();
    grid->SetPrinting(false);
    // Runs after SetPrinting(false), so the held-back redraw is done in screen mode.
    if (grid->m_bPaintPending) {
        grid->m_bPaintPending = false;
        grid->Redraw(GX_UPDATENOW);
    }
}

void CGXGridPrintImp::OnGridEndPrinting(CGXGridCore* grid, platform::DrawingContext&, platform::PrintInfo&)
{
    m_rows = {};
    m_cols = {};
    grid->m_bPrintSelection = false;
    grid->Invalidate(nullptr, true);
    if (CGXGridParam* param = grid->GetParam()) {
        // Drops the printer layouts of floating and merged text; the next begin creates new pools.
        param->m_pFloatedPrinter.reset();
        param->m_pFloatDelayedPrinter.reset();
    }
    // Keeps the destructor from detaching a grid whose printing ended normally.
    m_pGrid = nullptr;
}

void CGXGridPrintImp::PrintHeaderFooter(CGXProperties& properties, platform::DrawingContext& dc,
                                        platform::PrintInfo& info, const std::string& documentTitle,
                                        CGXGridParam* param)
{
    // Grows the list as needed, leaving skipped slots empty. Slot 4 is not filled here because
    // GetTokenValue works out the date when the token is met.
    auto setToken = [&](std::size_t index, std::string value) {
        if (properties.m_tokenTexts.size() <= index)
            properties.m_tokenTexts.resize(index + 1);
        properties.m_tokenTexts[index] = std::move(value);
    };
    setToken(0, documentTitle);
    setToken(1, GXPrintApplicationName());
    setToken(3, std::to_string(info.maxPage));
    // -1 keeps the job's own numbering. Otherwise counting starts at the given number: first page
    // 5, minPage 1 and currentPage 3 print as 7.
    const int page = properties.m_nFirstPage == -1 ? info.currentPage
                                                    : properties.m_nFirstPage + info.currentPage - info.minPage;
    setToken(2, std::to_string(page));
    setToken(5, param ? param->m_sSheetName : std::string());

    CGXStylesMap* styles = param ? param->GetStylesMap() : nullptr;
    GXRect header{info.drawRect.left, properties.m_nDistTop, info.drawRect.right, info.drawRect.top};
    properties.PrintHeaderFooterRows(dc, info, header, properties.m_dataHeader, styles);

    const platform::Rect page_ = PageRect(dc);
    GXRect footer{info.drawRect.left, 0, info.drawRect.right, page_.bottom - properties.m_nDistBottom};
    // The footer grows upwards from its bottom edge but not into the cell area. With bottom 950,
    // text height 60 and cells ending at 900, the top is 900 rather than 890.
    footer.top = std::max(footer.bottom - properties.CalcHeaderFooterHeight(dc, properties.m_dataFooter, styles),
                          info.drawRect.bottom);
    properties.PrintHeaderFooterRows(dc, info, footer, properties.m_dataFooter, styles);
}

namespace {

// The cell's style completed with the standard style; false when it carries no value.
bool LineStyle(CGXData& block, ROWCOL row, ROWCOL col, CGXStylesMap* styles, CGXStyle& style,
               const CGXStyle*& standard)
{
    // The callers reuse one style object for all lines, so the previous line's attributes must go
    // first.
    style.Free();
    if (!block.GetStyleRowCol(row, col, style, gxCopy, 0) || !style.Includes(GX_VALUE))
        return false;
    standard = nullptr;
    if (styles && styles->LookupStyle(styles->m_wStyleStandard, standard) && standard)
        style.ChangeStyle(*standard, gxApplyNew);
    return true;
}

} // namespace

// A block has three columns of up to ten lines, and the tallest column decides. Two lines of 20 on
// the left and one of 30 in the centre give 40; lines without a value add nothing.
int CGXGridPrintImp::CalcHeaderFooterHeight(CGXProperties&, platform::DrawingContext& dc, CGXData& block,
                                            CGXStylesMap* styles)
{
    int tallest = 0;
    CGXStyle style;
    for (ROWCOL col = 1; col <= 3; ++col) {
        int sum = 0;
        for (ROWCOL row = 1; row <= 10; ++row) {
            const CGXStyle* standard = nullptr;
            if (!LineStyle(block, row, col, styles, style, standard))
                continue;
            std::optional<platform::Font> old;
            // Without an attached grid no font can be made, and the line is measured in the font
            // already selected.
            if (m_pGrid && style.GetFontPtr())
                old = dc.SelectFont(m_pGrid->GetFontObject(*style.GetFontPtr()));
            sum += dc.GetTextExtent("X").cy;
            if (old)
                dc.SelectFont(*old);
        }
        tallest = std::max(tallest, sum);
    }
    return tallest;
}

void CGXGridPrintImp::DrawHeaderFooter(CGXProperties& properties, platform::DrawingContext& dc,
                                       platform::PrintInfo&, const GXRect& rect, CGXData& block,
                                       CGXStylesMap* styles)
{
    // Indexed by col - 1: column 1 is aligned left, 2 centred and 3 right, all within the same
    // rectangle.
    static constexpr unsigned kAlign[3] = {platform::DT_LEFT, platform::DT_CENTER, platform::DT_RIGHT};
    CGXStyle style;
    for (ROWCOL col = 1; col <= 3; ++col) {
        GXRect line = rect;
        line.left += 8;
        line.right -= 8;
        for (ROWCOL row = 1; row <= 10; ++row) {
            const CGXStyle* standard = nullptr;
            if (!LineStyle(block, row, col, styles, style, standard))
                continue;
            std::optional<platform::Font> old;
            const CGXFont* font = style.GetFontPtr();
            const CGXFont* standardFont = standard ? standard->GetFontPtr() : nullptr;
            // A font equal to the standard one is not selected again, because OnGridPrint already
            // has the standard font in the context.
            if (m_pGrid && font && !(standardFont && font->GetLogFont() == standardFont->GetLogFont()))
                old = dc.SelectFont(m_pGrid->GetFontObject(*font));
            // Has to be the same measure as in CalcHeaderFooterHeight, or the footer's computed
            // top would not match the lines drawn.
            const int height = dc.GetTextExtent("X").cy;
            const std::string text = properties.ReplaceTokens(style.GetValue());
            GXGetDrawingAndFormatting()->DrawText(dc, text, GXToRect(line),
                                                  platform::DT_NOPREFIX | platform::DT_NOCLIP | kAlign[col - 1],
                                                  nullptr);
            line.top += height;
            if (old)
                dc.SelectFont(*old);
        }
    }
}

// Scans from the front and appends each token's value to the result, so tokens inside a value are
// not replaced again. "Page $P of $N" on page 3 of 12 becomes "Page 3 of 12".
std::string CGXGridPrintImp::SubstituteTokens(CGXProperties& properties, const std::string& text)
{
    std::string result;
    std::string rest = text;
    while (!rest.empty()) {
        bool matched = false;
        // The first matching name in list order wins, so a name that begins with another, shorter
        // name must stand before it.
        for (std::size_t i = 0; i < properties.m_tokenNames.size(); ++i) {
            const std::string& name = properties.m_tokenNames[i];
            if (name.empty() || rest.size() < name.size())
                continue;
            bool same = true;
            for (std::size_t k = 0; k < name.size() && same; ++k)
                same = std::tolower(static_cast<unsigned char>(rest[k])) ==
                       std::tolower(static_cast<unsigned char>(name[k]));
            if (!same)
                continue;
            // The name is removed before the value is fetched, so that rest begins with a possible
            // {argument}, which the lookup can take off as well.
            rest.erase(0, name.size());
            result += properties.GetTokenText(static_cast<int>(i), rest);
            matched = true;
            break;
        }
        if (!matched) {
            // Text that starts no token moves over one byte at a time.
            result += rest[0];
            rest.erase(0, 1);
        }
    }
    return result;
}

// Slot 4 is the current local time, formatted by an optional argument in strftime syntax; the
// other slots return the text stored by PrintHeaderFooter, or nothing for an index outside the
// list.
std::string CGXGridPrintImp::GetTokenValue(CGXProperties& properties, int index, std::string& rest)
{
    if (index == 4) {
        std::string format = ReadTokenArgument(properties, rest);
        if (format.empty())
            format = "%c";
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char buffer[256];
        const std::size_t n = std::strftime(buffer, 255, format.c_str(), &local);
        // strftime returns 0 when the text does not fit, and the buffer's content is then
        // unspecified, so an empty string is returned instead.
        return n ? std::string(buffer, n) : std::string();
    }
    if (index < 0 || static_cast<std::size_t>(index) >= properties.m_tokenTexts.size())
        return {};
    return properties.m_tokenTexts[static_cast<std::size_t>(index)];
}

// From "{%d.%m}, page" it returns "%d.%m" and leaves ", page" in rest. Without an opening brace at
// the front or any closing brace, rest is unchanged and its text is printed as it stands. An empty
// "{}" is removed and acts like no argument.
std::string CGXGridPrintImp::ReadTokenArgument(CGXProperties&, std::string& rest)
{
    if (rest.empty() || rest[0] != '{')
        return {};
    const std::size_t close = rest.find('}');
    if (close == std::string::npos)
        return {};
    std::string argument = rest.substr(1, close - 1);
    rest.erase(0, close + 1);
    return argument;
}

void CGXGridCore::InstallPrint()
{
    // A second call keeps the existing object, along with any printing state it holds.
    if (m_pPrintImp)
        return;
    auto* imp = new CGXGridPrintImp;
    m_pPrintImp = imp;
    // The auto-delete list takes charge of the object's lifetime, so m_pPrintImp must not be
    // deleted separately.
    AddAutoDeleteObject(imp);
}
