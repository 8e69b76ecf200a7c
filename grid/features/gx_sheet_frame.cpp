// The selection frame with its handle, and filling by dragging the handle.
#include "grid/features/gx_sheet_frame.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

#include "grid/engine/gx_control.h"
#include "grid/engine/gx_drawing_and_formatting.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_style.h"
#include "grid/features/gx_command_factory.h"
#include "grid/features/gx_user_select.h"

namespace {

// Frame pieces reach this far outside the range's rectangle.
constexpr int kOutside = 3;

// Rectangles that do not meet give crossed edges: {0, 0, 10, 10} and {20, 0, 30, 10} give {20, 0,
// 10, 10}. AddUncovered and Invert therefore test the result with IsEmpty before they use it.
GXRect Intersect(const GXRect& a, const GXRect& b)
{
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// Adds to `out` the part of `r` that no rectangle already in `out` covers, as rectangles of their
// own, so that inverting every rectangle of `out` inverts each pixel of the union once.
void AddUncovered(std::vector<GXRect>& out, const GXRect& r, std::size_t from = 0)
{
    // Ends the recursion for the empty strips that arise where the covering rectangle reaches an
    // edge of `r`.
    if (r.IsEmpty())
        return;
    for (std::size_t i = from; i < out.size(); ++i) {
        // A copy, not a reference: the calls below push into `out`, which can move its elements.
        // The pieces go on from i + 1, since `r`, and so each part of it, misses the rectangles
        // tested before.
        const GXRect e = out[i];
        const GXRect c = Intersect(r, e);
        if (c.IsEmpty())
            continue;
        // The pieces of `r` above, below, left and right of what `e` covers.
        AddUncovered(out, {r.left, r.top, r.right, c.top}, i + 1);
        AddUncovered(out, {r.left, c.bottom, r.right, r.bottom}, i + 1);
        // The side pieces keep to the height of `c`, because the full-width pieces above and below
        // already hold the corners. With r = {0, 0, 10, 10} and e = {4, 4, 6, 6} the pieces have
        // 40 + 40 + 8 + 8 = 96 pixels, the 100 of `r` less the 4 covered.
        AddUncovered(out, {r.left, c.top, c.left, c.bottom}, i + 1);
        AddUncovered(out, {c.right, c.top, r.right, c.bottom}, i + 1);
        return;
    }
    out.push_back(r);
}

// The pieces must not overlap, as a pixel inverted twice looks untouched again.
void Invert(platform::DrawingContext& dc, const std::vector<GXRect>& pieces, const GXRect& clip)
{
    for (const GXRect& p : pieces) {
        const GXRect c = Intersect(p, clip);
        if (!c.IsEmpty())
            dc.InvertRect(GXToRect(c));
    }
}

// The range as real cells: whole rows, columns or the table become the cells after the headers.
CGXRange RealCells(CGXGridCore* grid, const CGXRange& r, int& code)
{
    // The code is taken from `r` before the expansion, which turns rows and columns into plain
    // cells. It later places the handle: 2 at the bottom left, 7 at the top right, 0 at the bottom
    // right.
    code = r.IsRows() ? 2 : r.IsCols() ? 7 : 0;
    CGXRange c = r;
    c.ExpandRange(grid->GetHeaderRows() + 1, grid->GetHeaderCols() + 1, grid->GetRowCount(),
                  grid->GetColCount());
    return c;
}

} // namespace

GXRect CGXGridExcelLikeFrameImp::FrameRect(CGXGridCore* grid) const
{
    // An empty rectangle means that there is no frame, and the callers take it as nothing to paint
    // or invalidate.
    if (!m_bShown || !m_range.IsValid() || m_range.top > m_range.bottom || m_range.left > m_range.right)
        return {};
    GXRect r = grid->CalcRectFromRowColEx(m_range.top, m_range.left, m_range.bottom, m_range.right);
    // With the grid lines at the right and bottom of the cells the frame sits one pixel up and left,
    // on the lines that bound the range.
    if (r.IsEmpty() || !grid->GetParam() || !grid->GetParam()->m_bLinesAtRightBottom)
        return r;
    return {r.left - 1, r.top - 1, r.right - 1, r.bottom - 1};
}

void CGXGridExcelLikeFrameImp::InvalidateFrame(CGXGridCore* grid, const GXRect& r)
{
    // The bands reach 3 pixels to both sides of each edge. That holds the 2 pixels the frame
    // inverts outside, the 1 inside, and the handle, which runs from 2 pixels before the corner to
    // 3 after it. If the frame is drawn wider, kOutside must grow with it, or remains stay on the
    // screen.
    if (r.IsEmpty() || !grid->GridWnd())
        return;
    // Only the bands along the edges (and the handle's corner) are painted again.
    const GXRect pieces[] = {
        {r.left - kOutside, r.top - kOutside, r.right + kOutside, r.top + kOutside},
        {r.left - kOutside, r.bottom - kOutside, r.right + kOutside, r.bottom + kOutside},
        {r.left - kOutside, r.top, r.left + kOutside, r.bottom},
        {r.right - kOutside, r.top, r.right + kOutside, r.bottom},
    };
    for (const GXRect& p : pieces)
        grid->GridWnd()->Invalidate(&p, false);
}

// Inverts the part of the frame that lies in `clip`. This needs cells freshly painted below it: a
// second pass over the same pixels without a repaint would take the frame away again.
void CGXGridExcelLikeFrameImp::DrawFramePiece(CGXGridCore* grid, platform::DrawingContext& dc,
                                              const GXRect& clip, const CGXRange&, unsigned)
{
    CGXGridParam* param = grid->GetParam();
    if (!param || !param->m_bSelectionFrame || m_bLocked || grid->IsPrinting())
        return;
    // The frame follows the selection as it is now (rows moved under it, for one).
    Follow(grid);
    if (!m_bShown)
        return;
    const GXRect r = FrameRect(grid);
    if (r.IsEmpty())
        return;
    const GXRect g = grid->GetGridRect();
    const GXRect area = Intersect(clip, g);
    // An edge whose row or column has scrolled away stays open.
    const ROWCOL topRow = grid->GetTopRow(), leftCol = grid->GetLeftCol();
    // With 1 frozen row and row 10 at the top, a range from row 5 to 12 has no top edge, as 5 is
    // neither frozen nor at or after row 10. The bottom and right edges are judged by pixels
    // instead, against the grid's rectangle.
    const bool top = m_range.top <= grid->GetFrozenRows() || m_range.top >= topRow;
    const bool left = m_range.left <= grid->GetFrozenCols() || m_range.left >= leftCol;
    const bool bottom = r.bottom <= g.bottom;
    const bool right = r.right <= g.right;
    // The frame inverts what lies under it: a 2-pixel band just outside each edge and a 1-pixel line
    // just inside it, every pixel once.
    std::vector<GXRect> bands;
    if (top) {
        // The outer bands run 2 pixels past the corners, so a horizontal and a vertical one share
        // a 2 x 2 square there; AddUncovered keeps that square from being inverted twice.
        AddUncovered(bands, {r.left - 2, r.top - 2, r.right + 2, r.top});
        AddUncovered(bands, {r.left, r.top, r.right, r.top + 1});
    }
    if (bottom) {
        AddUncovered(bands, {r.left - 2, r.bottom, r.right + 2, r.bottom + 2});
        AddUncovered(bands, {r.left, r.bottom - 1, r.right, r.bottom});
    }
    if (left) {
        AddUncovered(bands, {r.left - 2, r.top - 2, r.left, r.bottom + 2});
        AddUncovered(bands, {r.left, r.top, r.left + 1, r.bottom});
    }
    if (right) {
        AddUncovered(bands, {r.right, r.top - 2, r.right + 2, r.bottom + 2});
        AddUncovered(bands, {r.right - 1, r.top, r.right, r.bottom});
    }
    Invert(dc, bands, area);
    // The handle: a plus of 5 x 5 pixels centred on the corner the code names, inverted over the
    // frame so that it stands out of the bands.
    const int hx = m_nCode == 2 ? r.left : r.right;
    const int hy = m_nCode == 7 ? r.top : r.bottom;
    // The handle shows only where a fill can start: values (1) or whole styles (2).
    if ((m_nCode == 7 ? top : bottom) && (m_nCode == 2 ? left : right) && (param->m_nFillHandleMode & 3) != 0) {
        // The plus is a 5 x 3 and a 3 x 5 rectangle whose common 3 x 3 middle counts once, 21
        // pixels in all. It needs a list of its own: added to `bands`, it would lose the pixels it
        // shares with the frame.
        std::vector<GXRect> plus;
        AddUncovered(plus, {hx - 2, hy - 1, hx + 3, hy + 2});
        AddUncovered(plus, {hx - 1, hy - 2, hx + 2, hy + 3});
        Invert(dc, plus, area);
    }
}

// Chooses what the frame surrounds: the last selected range, else the current cell, else nothing.
// It changes the range without invalidating, so a caller that needs the old place repainted must
// take FrameRect before the call.
void CGXGridExcelLikeFrameImp::Follow(CGXGridCore* grid)
{
    CGXGridParam* param = grid->GetParam();
    // After an unlock the frame stays on the first range as long as the number of ranges, the
    // first and the last are as they were then. The first difference found ends this until the
    // next unlock.
    if (m_bKeepFirst) {
        CGXRangeList* list = param ? &param->m_selRects : nullptr;
        if (list && !list->IsEmpty() && list->GetCount() == m_nKeptCount && list->GetHead() == m_keptHead &&
            list->GetTail() == m_keptTail)
            return;
        m_bKeepFirst = false;
    }
    CGXRange range;
    ROWCOL row = 0, col = 0;
    if (param && !param->m_selRects.IsEmpty())
        range = param->m_selRects.GetTail();
    else if (grid->GetCurrentCell(row, col))
        range.SetCells(row, col, row, col);
    m_bShown = range.IsValid();
    if (m_bShown)
        m_range = RealCells(grid, range, m_nCode);
}

// Nothing is inverted here; the bands are marked for repainting and DrawFramePiece draws them over
// the new cells.
void CGXGridExcelLikeFrameImp::DrawSelectionFrame(CGXGridCore* grid, platform::DrawingContext*, unsigned)
{
    InvalidateFrame(grid, FrameRect(grid));
}

void CGXGridExcelLikeFrameImp::UpdateSelectionFrame(CGXGridCore* grid, platform::DrawingContext*, unsigned)
{
    CGXGridParam* param = grid->GetParam();
    if (!param || !param->m_bSelectionFrame || m_bLocked)
        return;
    // Must be read before Follow moves the range, or the old frame would stay on the screen.
    const GXRect old = FrameRect(grid);
    Follow(grid);
    const GXRect now = FrameRect(grid);
    if (old == now)
        return;
    InvalidateFrame(grid, old);
    InvalidateFrame(grid, now);
}

void CGXGridExcelLikeFrameImp::RedrawSelectionFrame(CGXGridCore* grid, platform::DrawingContext*, unsigned)
{
    if (m_bShown)
        InvalidateFrame(grid, FrameRect(grid));
}

// Returns the lock state from before the call, so that a caller can put it back. Without the
// selection frame, or when the state is already the wanted one, nothing changes.
bool CGXGridExcelLikeFrameImp::LockSelectionFrame(CGXGridCore* grid, bool lock, bool)
{
    CGXGridParam* param = grid->GetParam();
    const bool old = m_bLocked;
    if (!param || !param->m_bSelectionFrame || old == lock)
        return old;
    m_bLocked = lock;
    if (lock) {
        // DrawFramePiece draws nothing while locked, so this repaint removes the frame.
        InvalidateFrame(grid, FrameRect(grid));
        return old;
    }
    // Unlocked: the frame goes around the first selected range (the current cell without one).
    const GXRect before = FrameRect(grid);
    m_bKeepFirst = false;
    CGXRangeList& list = param->m_selRects;
    if (list.IsEmpty()) {
        Follow(grid);
    } else {
        m_range = RealCells(grid, list.GetHead(), m_nCode);
        m_bShown = true;
        m_bKeepFirst = true;
        // The state Follow compares with, to tell whether the selection has changed since the
        // unlock.
        m_nKeptCount = list.GetCount();
        m_keptHead = list.GetHead();
        m_keptTail = list.GetTail();
    }
    InvalidateFrame(grid, before);
    InvalidateFrame(grid, FrameRect(grid));
    return old;
}

// ---- fill ----

bool CGXGridExcelLikeFillImp::StartFill(CGXGridCore* grid, const platform::Point& point, unsigned flags, int,
                                        ROWCOL row, ROWCOL col)
{
    CGXGridParam* param = grid->GetParam();
    if (!param || param->m_nFillHandleMode == 0)
        return false;
    CGXRange source;
    // The source is the selected range that holds the cell, or the cell itself if it is the
    // current one. A press elsewhere starts no fill.
    auto pos = param->m_selRects.FindRange(row, col);
    ROWCOL curRow = 0, curCol = 0;
    if (pos != param->m_selRects.end())
        source = *pos;
    else if (grid->GetCurrentCell(curRow, curCol) && curRow == row && curCol == col)
        source.SetCells(row, col, row, col);
    else
        return false;
    if ((grid->IsFrozenRow(row) && row < grid->GetTopRow()) ||
        (grid->IsFrozenCol(col) && col < grid->GetLeftCol()))
        return false;
    // Whole rows, whole columns and the table cannot be a source, and the grid can refuse a range
    // of cells through CanStartFill.
    if (!source.IsCells() || !grid->CanStartFill(source, flags, point))
        return false;
    // Text still being edited goes into the grid first, since the fill reads its values from
    // there.
    if (grid->IsActiveCurrentCell())
        grid->TransferCurrentCell(true);
    // OnFillMouseMove and EndFill do nothing without this flag. The target starts out invalid, so
    // a release without a move fills nothing.
    grid->m_nMouseAction |= CGXGridCore::GX_MOUSEACTION_FILL;
    m_source = source;
    m_target = CGXRange();
    grid->ClearOverlay(CGXGridCore::GX_OVERLAY_FILLFRAME);
    return true;
}

bool CGXGridExcelLikeFillImp::OnFillMouseMove(CGXGridCore* grid, const platform::Point& point, ROWCOL row,
                                              ROWCOL col)
{
    if (!(grid->m_nMouseAction & CGXGridCore::GX_MOUSEACTION_FILL) || !m_source.IsValid())
        return false;
    const int x = point.x, y = point.y;
    const CGXRange& s = m_source;
    const GXRect src = grid->CalcRectFromRowColEx(s.top, s.left, s.bottom, s.right);
    const GXRect cell = grid->CalcRectFromRowColEx(row, col, row, col);
    // The direction: the larger distance beyond an edge, a tie going across.
    const int dy = y < src.top ? src.top - y : y >= src.bottom ? y - src.bottom + 1 : 0;
    // The right and bottom edges lie just outside the source: with src.right at 100, x = 99 is
    // inside and x = 100 is 1 pixel beyond.
    const int dx = x < src.left ? src.left - x : x >= src.right ? x - src.right + 1 : 0;
    CGXRange target = s;
    // Inside the source the drag shrinks it along one axis, the one where the pointer is farther
    // from the last row or column; a tie shrinks the columns. For rows 1 to 5 and columns 1 to 5
    // with the pointer on row 3, column 4, the distances are 2 and 1, so the target is rows 1 to 3
    // and FillCells later clears rows 4 and 5.
    if (dx == 0 && dy == 0) {
        const ROWCOL colDistance = s.right >= col ? s.right - col : col - s.right;
        const ROWCOL rowDistance = s.bottom >= row ? s.bottom - row : row - s.bottom;
        if (colDistance < rowDistance)
            target.bottom = std::clamp(row, s.top, s.bottom);
        else
            target.right = std::clamp(col, s.left, s.right);
    } else if (dy > dx) {
        // A row joins the target once the pointer has passed its middle. Dragging down from a
        // source ending at row 5, with row 8 at y 100 to 120, y = 105 gives row 7 as the last and
        // y = 112 gives row 8. Upwards it is the upper half that counts, and columns work the same
        // way.
        const bool upperHalf = y < cell.top + cell.Height() / 2;
        const bool lowerHalf = !upperHalf;
        if (y >= src.bottom) {
            ROWCOL bottom = row > s.bottom && upperHalf ? row - 1 : row;
            // Outside the source the target can only grow, so it still holds the whole source.
            target.bottom = std::max(bottom, s.bottom);
        } else {
            ROWCOL top = row < s.top && lowerHalf ? row + 1 : row;
            target.top = std::min(top, s.top);
        }
    } else {
        const bool leftHalf = x < cell.left + cell.Width() / 2;
        if (x >= src.right) {
            ROWCOL right = col > s.right && leftHalf ? col - 1 : col;
            target.right = std::max(right, s.right);
        } else {
            ROWCOL left = col < s.left && !leftHalf ? col + 1 : col;
            target.left = std::min(left, s.left);
        }
    }
    // Header rows and columns are never filled, even with the pointer over them.
    target.top = std::max<ROWCOL>(target.top, grid->GetHeaderRows() + 1);
    target.left = std::max<ROWCOL>(target.left, grid->GetHeaderCols() + 1);
    DrawFillFrame(grid, target, true, true);
    return true;
}

// Also forgets the target, so that EndFill fills nothing until another move sets one.
void CGXGridExcelLikeFillImp::EraseFillFrame(CGXGridCore* grid)
{
    DrawFillFrame(grid, CGXRange(), true, false);
}

// Keeps the shown frame and m_target in step: EndFill fills the range that was last shown here. An
// invalid range, or `draw` false, shows none.
void CGXGridExcelLikeFillImp::DrawFillFrame(CGXGridCore* grid, const CGXRange& range, bool eraseOld,
                                            bool draw)
{
    // Mouse moves within the same target leave the frame alone.
    if (eraseOld && draw && range.IsValid() && range == m_target)
        return;
    // A refused range takes the old frame away without a new one, so releasing the button there
    // changes nothing.
    if (range.IsValid() && !grid->CanFillRange(range, m_source))
        draw = false;
    if (eraseOld || draw) {
        m_target = CGXRange();
        grid->ClearOverlay(CGXGridCore::GX_OVERLAY_FILLFRAME);
    }
    if (!draw || !range.IsValid())
        return;
    m_target = range;
    GXRect r = grid->CalcRectFromRowColEx(range.top, range.left, range.bottom, range.right);
    // Only the drawn rectangle is cut to the visible grid; m_target keeps the full range.
    r = Intersect(r, grid->GetGridRect());
    // Clear of the grid lines that are shown: the right (bottom) edge moves inwards, or with the lines
    // at the right and bottom of the cells the left (top) edge moves outwards.
    const CGXGridParam* param = grid->GetParam();
    const CGXProperties* properties = param ? param->GetProperties() : nullptr;
    const bool linesRightBottom = param && param->m_bLinesAtRightBottom;
    if (!properties || properties->m_bDisplayVertLines)
        (linesRightBottom ? r.left : r.right) -= 1;
    if (!properties || properties->m_bDisplayHorzLines)
        (linesRightBottom ? r.top : r.bottom) -= 1;
    grid->SetOverlay(CGXGridCore::GX_OVERLAY_FILLFRAME, r);
}

void CGXGridExcelLikeFillImp::EndFill(CGXGridCore* grid, const platform::Point&)
{
    if (!(grid->m_nMouseAction & CGXGridCore::GX_MOUSEACTION_FILL))
        return;
    // Copied first, because m_target is reset before the cells are filled.
    const CGXRange target = m_target;
    grid->ClearOverlay(CGXGridCore::GX_OVERLAY_FILLFRAME);
    grid->m_nMouseAction &= ~CGXGridCore::GX_MOUSEACTION_FILL;
    m_target = CGXRange();
    if (target.IsValid()) {
        grid->SetSelection(nullptr);
        // The grid's call takes the target first and then the source, the other way round from
        // FillCells of this class.
        grid->FillCells(target, m_source);
        grid->SelectFilledRange(target);
    }
}

// Clears the cells cut off when the target is smaller than the source, or repeats the source into
// the new cells when it is larger. The ranges are expected to differ along one axis; a target
// larger in both is left alone.
void CGXGridExcelLikeFillImp::FillCells(CGXGridCore* grid, const CGXRange& source, const CGXRange& target)
{
    CGXGridParam* param = grid->GetParam();
    if (!param || source == target || !(param->m_nFillHandleMode & 3))
        return;
    // Styles win when both bits of the mode are set.
    const bool styles = (param->m_nFillHandleMode & 2) != 0;
    // Everything the fill changes goes into one new block command: the commands added while the
    // block-append flag is set go into the newest block, and transactions of the steps stay inside it.
    bool appending = false;
    // A new block is opened only with undo enabled and no transaction or block under way;
    // otherwise the steps go into what is already open.
    if (grid->m_pCommandFactory && param->IsEnableUndo() && param->m_nUndoCounter == 0 &&
        !grid->m_bBlockCmdExecuting) {
        if (std::unique_ptr<CGXCommand> block = grid->m_pCommandFactory->CreateBlockCmd("")) {
            // The block must be added before the flag is set, or it would itself go into the block
            // before it.
            grid->AddCommand(std::move(block), 0);
            grid->m_bBlockCmdExecuting = true;
            param->m_nUndoCounter = 1;
            appending = true;
        }
    }
    const bool open = param->m_nUndoCounter != 0;
    // Raises the counter around a step, so that a transaction ended inside the step cannot bring
    // it to 0 and close the whole. From 1 it goes to 2 and back to 1; if the step has already
    // lowered it to 1, it is not lowered again.
    auto inner = [&](auto&& work) {
        if (open)
            ++param->m_nUndoCounter;
        work();
        if (open && param->m_nUndoCounter > 1)
            --param->m_nUndoCounter;
    };
    const ROWCOL sourceRows = source.bottom - source.top + 1, sourceCols = source.right - source.left + 1;
    const ROWCOL targetRows = target.bottom - target.top + 1, targetCols = target.right - target.left + 1;
    if (targetRows < sourceRows) {
        CGXRangeList list;
        // A source of rows 2 to 6 with a target of rows 2 to 4 clears rows 5 and 6.
        list.AddTail(CGXRange(target.bottom + 1, target.left, source.bottom, target.right));
        inner([&] { grid->ClearCells(list, styles); });
    } else if (targetCols < sourceCols) {
        CGXRangeList list;
        list.AddTail(CGXRange(target.top, target.right + 1, source.bottom, source.right));
        inner([&] { grid->ClearCells(list, styles); });
    } else {
        auto fillCell = [&](ROWCOL r, ROWCOL c, ROWCOL sr, ROWCOL sc) {
            if (styles) {
                CGXStyle style;
                grid->ComposeStyleRowCol(sr, sc, &style, false);
                inner([&] { grid->SetStyleRange(CGXRange(r, c, r, c), style, 0, 0, GX_UPDATENOW); });
            } else {
                const std::string text = grid->GetCopyTextRowCol(sr, sc);
                inner([&] { grid->SetControlTextRowCol(r, c, text, GX_UPDATENOW); });
            }
        };
        if (targetCols == sourceCols && targetRows > sourceRows) {
            // Only the rows outside the source are written. Source rows 2 to 3 with target 2 to 7
            // fill rows 4, 5, 6, 7 from 2, 3, 2, 3. Upwards the pattern starts at the target's
            // top: source 5 to 6 with target 2 to 6 fills rows 2, 3, 4 from 5, 6, 5.
            const bool down = target.bottom > source.bottom;
            const ROWCOL first = down ? source.bottom + 1 : target.top;
            const ROWCOL last = down ? target.bottom : source.top - 1;
            ROWCOL sr = source.top;
            for (ROWCOL r = first; r <= last && r != 0; ++r) {
                for (ROWCOL c = target.left; c <= target.right; ++c)
                    fillCell(r, c, sr, c);
                sr = sr >= source.bottom ? source.top : sr + 1;
                // Leaves before the count can step past the largest ROWCOL and start again at 0.
                if (r == last)
                    break;
            }
        } else if (targetRows == sourceRows && targetCols > sourceCols) {
            // The same as for rows, with the source columns repeated from left to right.
            const bool right = target.right > source.right;
            const ROWCOL first = right ? source.right + 1 : target.left;
            const ROWCOL last = right ? target.right : source.left - 1;
            ROWCOL sc = source.left;
            for (ROWCOL c = first; c <= last && c != 0; ++c) {
                for (ROWCOL r = target.top; r <= target.bottom; ++r)
                    fillCell(r, c, r, sc);
                sc = sc >= source.right ? source.left : sc + 1;
                if (c == last)
                    break;
            }
        }
    }
    // Only the call that opened the block closes it; inside an outer transaction the counter and
    // the flag stay as they were found.
    if (appending) {
        grid->m_bBlockCmdExecuting = false;
        param->m_nUndoCounter = 0;
    }
}

void CGXGridExcelLikeFillImp::SelectFilledRange(CGXGridCore* grid, const CGXRange& range)
{
    CGXGridParam* param = grid->GetParam();
    if (!param)
        return;
    // A new range at the end of the selection, set and shown by the selection feature.
    param->m_selRects.AddTail(CGXRange());
    CGXRangeList::Position pos = std::prev(param->m_selRects.end());
    grid->SetSelection(&pos, range.top, range.left, range.bottom, range.right);
}

void CGXGridCore::InstallExcelLikeFrame()
{
    CGXGridCore& grid = *this;
    if (!grid.m_pExcelLikeFrameImp) {
        auto* imp = new CGXGridExcelLikeFrameImp;
        // The grid takes over deleting the object; m_pExcelLikeFrameImp is just a pointer to it,
        // and its being set keeps a second call from making another.
        grid.AddAutoDeleteObject(imp);
        grid.m_pExcelLikeFrameImp = imp;
    }
    grid.InstallUserSelectRange();
}

void CGXGridCore::InstallExcelLikeFill()
{
    CGXGridCore& grid = *this;
    if (!grid.m_pExcelLikeFillImp)
        grid.SetFillHandlePlugin(new CGXGridExcelLikeFillImp, true);
    // The fill starts from the handle the frame draws, and the frame in turn installs the range
    // selection it follows, so this one call sets up all three.
    grid.InstallExcelLikeFrame();
}
