// Painting of the grid: the paint entry (direct or through an off-screen context), the block
// drawing of displayed cells with background runs, cells drawn by their controls, borders and grid
// lines, the area past the last row and column, the selection and the current cell's frame.
#include <algorithm>

#include "grid/engine/gx_control.h"
#include "grid/engine/gx_drawing_and_formatting.h"
#include "grid/engine/gx_font.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_style.h"
#include "grid/features/gx_long_operation.h"
#include "platform/document.h"
#include "platform/print_info.h"
#include "platform/drawing_context.h"

using platform::DrawingContext;

namespace {

bool IsPrinter(const DrawingContext& dc)
{
    return dc.GetDeviceKind() == platform::DeviceKind::Printer;
}

// Restores the drawing state when a block drawing ends, also by an exception.
struct DrawingScope {
    // Held for the life of one block drawing. While nesting is above zero, GetGridDC hands out the
    // context being painted, and ReleaseGridDC and FreeDrawingObjects return without doing
    // anything, so cached fonts, brushes and pens stay valid until the block is finished.
    CGXGridCore* grid;
    int& nesting;
    GXDrawingContext*& slot;
    // The slot's earlier value is kept because block drawings can nest: the inner one puts the
    // outer one's context back instead of clearing the slot.
    GXDrawingContext* previous;
    DrawingScope(CGXGridCore* g, int& n, GXDrawingContext*& s, GXDrawingContext* ctx)
        : grid(g), nesting(n), slot(s), previous(s)
    {
        ++nesting;
        slot = ctx;
    }
    ~DrawingScope()
    {
        slot = previous;
        --nesting;
    }
};

// The spanned-cells feature claims the cells of spans: it prepares and draws them itself.
bool SpannedCellsClaimBeforePreparation(CGXGridCore& grid, GXDrawingContext& ctx, ROWCOL r, ROWCOL c)
{
    // True makes the preparation loop flag the cell GX_CF_SPANNED and leave its style pointer
    // null, and that null pointer later keeps the cell out of the normal drawing and out of the
    // line runs. Without the feature the answer is false.
    return grid.m_pDrawSpannedCellsImp && grid.m_pDrawSpannedCellsImp->PrepareSpannedCell(&grid, ctx, r, c);
}
bool SpannedCellsClaimBeforeDrawing(CGXGridCore& grid, GXDrawingContext& ctx, ROWCOL r, ROWCOL c)
{
    return grid.m_pDrawSpannedCellsImp &&
           grid.m_pDrawSpannedCellsImp->DrawSpannedCell(&grid, ctx, r, c, ctx.flags[ctx.Index(r, c)]);
}
// True means that the feature has drawn the block itself. OnDrawTopLeftBottomRight then returns
// straight after the preparation, so backgrounds, cells, lines, the area past the end and the
// selection are skipped.
bool OldDrawingDrewBlock(CGXGridCore& grid, GXDrawingContext& ctx)
{
    return grid.m_pOldDrawingImp && grid.m_pOldDrawingImp->DrawCellsOldStyle(&grid, ctx);
}

// Packs two 32-bit words into one cache key without overlap: high 1 and low 2 give 0x100000002.
// The widening cast has to come before the shift, since shifting a 32-bit value by 32 is
// undefined.
std::uint64_t KeyOf(std::uint32_t high, std::uint32_t low)
{
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

} // namespace

platform::Font GXPlatformFont(const CGXFont& font, int zoom)
{
    const GXLOGFONT lf = font.GetLogFont(zoom);
    platform::Font f(lf.lfHeight, lf.lfWeight, lf.lfItalic != 0, lf.lfFaceName);
    f.underline = lf.lfUnderline != 0;
    f.strikeOut = lf.lfStrikeOut != 0;
    f.escapement = lf.lfEscapement;
    f.orientation = lf.lfOrientation;
    return f;
}

// Returns the previous setting, so a caller can switch buffering for one operation and put the old
// value back afterwards.
bool CGXGridCore::SetBufferedDrawing(bool buffered)
{
    const bool old = m_bBufferedDrawing;
    m_bBufferedDrawing = buffered;
    return old;
}

// Measures whatever font is selected in dc, so the caller has to select the standard font first. A
// proportional font gets one and a half times its average width, multiplied before the integer
// division: an average of 7 gives 21 / 2 = 10, while a fixed-pitch font of 7 stays 7.
void CGXGridCore::MeasureStandardFont(DrawingContext& dc, int& charWidth, int& lineHeight)
{
    const platform::TextMetrics tm = dc.GetTextMetrics();
    lineHeight = tm.height + tm.externalLeading;
    // The pitch bit set names a proportional font.
    charWidth = (tm.pitchAndFamily & platform::TMPF_FIXED_PITCH) ? tm.aveCharWidth * 3 / 2 : tm.aveCharWidth;
}

// Stores nothing and returns 0 whatever the name and range are; DeleteRangeName below answers in
// the same way.
int CGXGridCore::SetRangeName(const std::string&, const CGXRange&, CGXNoObject*, int, int)
{
    return 0;
}

int CGXGridCore::DeleteRangeName(const std::string&, CGXNoObject*, int)
{
    return 0;
}

// Selects the style's font and returns the font that was selected before, which the caller needs
// to restore the context. No value means that nothing was selected: either the style has no font,
// or it describes the same font as compare. Passing compare therefore makes sense only when its
// font is already selected in dc.
std::optional<platform::Font> CGXGridCore::LoadFont(DrawingContext& dc, const CGXStyle& style,
                                                    const CGXStyle* compare)
{
    const CGXFont* font = style.GetFontPtr();
    if (!font)
        return std::nullopt;
    if (compare) {
        const CGXFont* other = compare->GetFontPtr();
        if (other && font->GetLogFont() == other->GetLogFont())
            return std::nullopt;
    }
    return GetZoomedFont(dc, *font);
}

// The zoom is applied to a copy, so the style's font keeps its own size: size 10 at zoom 150
// becomes 15. A font that doesn't include a size has nothing to scale and is used as it is. Like
// LoadFont, this returns the font selected before.
platform::Font CGXGridCore::GetZoomedFont(DrawingContext& dc, const CGXFont& font)
{
    const int zoom = GetZoom();
    if (zoom == 100 || !font.GetIncludeSize())
        return dc.SelectFont(GetFontObject(font));
    CGXFont zoomed(font);
    zoomed.SetSize(font.GetSize() * zoom * 0.01);
    return dc.SelectFont(GetFontObject(zoomed));
}

// The returned reference points into m_fontCache and is valid until FreeDrawingObjects clears the
// cache. Entries are built at 100 percent because GetZoomedFont has already put the zoom into the
// size; scaling here as well would apply it twice.
const platform::Font& CGXGridCore::GetFontObject(const CGXFont& font)
{
    // The reference bit (bit 0) is no part of the description.
    const std::uint64_t key = KeyOf(font.m_b, font.m_a) >> 1;
    auto it = m_fontCache.find(key);
    if (it == m_fontCache.end())
        it = m_fontCache.emplace(key, GXPlatformFont(font, 100)).first;
    return it->second;
}

// Two brushes with the same pair of packed words share one entry. The colour is resolved when the
// entry is made, so a cached brush keeps that colour until FreeDrawingObjects clears the cache;
// the returned reference ends at the same moment.
const platform::Brush& CGXGridCore::LookupOrCreateBrush(const CGXBrush& brush)
{
    const std::uint64_t key = KeyOf(brush.m_w1, brush.m_w0);
    auto it = m_brushCache.find(key);
    if (it == m_brushCache.end()) {
        const GXLOGBRUSH lb = brush.GetLogBrush();
        platform::Brush b;
        b.style = static_cast<int>(lb.lbStyle);
        b.color = GXColorToRGB(lb.lbColor);
        b.hatch = static_cast<int>(lb.lbHatch);
        // For this style lbHatch selects a pattern bitmap. If the lookup finds none, the brush is
        // still cached, with an empty pattern.
        if (lb.lbStyle == 3)
            if (const auto* bits = GXGetDrawingAndFormatting()->GetPatternBitmap(lb.lbHatch))
                b.pattern = *bits;
        it = m_brushCache.emplace(key, b).first;
    }
    return it->second;
}

// Works like LookupOrCreateBrush, with the same limit on the life of the reference. The geometric
// pen gets square end caps and a width of at least 1, so a stored width of 0 becomes 1; the
// ordinary pen takes its width unchanged.
const platform::Pen& CGXGridCore::LookupOrCreatePen(const CGXPen& pen)
{
    const std::uint64_t key = KeyOf(pen.m_w1, pen.m_w0);
    auto it = m_penCache.find(key);
    if (it == m_penCache.end()) {
        const GXLOGPEN lp = pen.GetLogPen();
        // A system without geometric pens gets an ordinary one.
        const CGXLibraryState* state = GXGetLibraryState();
        const std::uint32_t color = GXColorToRGB(lp.lopnColor);
        it = m_penCache
                 .emplace(key, state && state->m_bWin32s
                                   ? platform::Pen(lp.lopnStyle, lp.lopnWidth, color)
                                   : platform::Pen::Geometric(lp.lopnStyle | platform::PS_ENDCAP_SQUARE,
                                                              std::max<std::int32_t>(1, lp.lopnWidth), color))
                 .first;
    }
    return it->second;
}

// Does nothing while a block is being drawn, because the drawing code holds references into these
// caches. It also does nothing while m_bKeepGDIObjects is set, which RefreshChangedCells uses to
// keep the objects across its two updates.
void CGXGridCore::FreeDrawingObjects()
{
    if (m_nDrawingNesting > 0 || m_bKeepGDIObjects)
        return;
    ReleaseGridDC();
    // An empty cache is left alone: clearing a table costs its buckets, and every store frees them.
    if (!m_fontCache.empty())
        m_fontCache.clear();
    if (!m_brushCache.empty())
        m_brushCache.clear();
    if (!m_penCache.empty())
        m_penCache.clear();
}

// Gives a context for measuring outside a paint and reuses the one being painted during a block
// drawing, so both see the same device. The window context is created on first use and kept until
// ReleaseGridDC. Callers must handle null, returned when no client context can be created, and
// must not free the result.
DrawingContext* CGXGridCore::GetGridDC()
{
    if (m_nDrawingNesting > 0 && m_pDrawCtx && m_pDrawCtx->dc)
        return m_pDrawCtx->dc;
    if (!m_pGridDC) {
        m_pGridDC = CreateGridClientDC();
        if (!m_pGridDC)
            return nullptr;
        OnPrepareDC(*m_pGridDC, false);
        // LoadFont may select nothing and return no value, so the old entry is emptied first;
        // otherwise ReleaseGridDC could select a font that belonged to an earlier context.
        m_gridDCOldFont.reset();
        if (m_pParam && m_pParam->GetStylesMap())
            m_gridDCOldFont = LoadFont(*m_pGridDC, GetStandardStyle());
    }
    return m_pGridDC.get();
}

// During a block drawing or a long operation the context is kept, so a release asked for then has
// no effect and a later call has to do it. The font selected before GetGridDC loaded the standard
// one is put back before the context goes.
void CGXGridCore::ReleaseGridDC()
{
    if (m_nDrawingNesting > 0 || CGXLongOperation::GetNestingLevel() > 0 || !m_pGridDC)
        return;
    if (m_gridDCOldFont)
        m_pGridDC->SelectFont(*m_gridDCOldFont);
    m_gridDCOldFont.reset();
    m_pGridDC.reset();
}

// Runs one paint from start to end: it leaves early when drawing isn't possible yet, lets the data
// source prepare, settles the scroll bars, picks the window or an off-screen target, draws the
// cells through OnDrawTopLeftBottomRight, then the selection frame and overlays, and finally
// copies an off-screen image to the window.
void CGXGridCore::OnGridDraw(DrawingContext& dc)
{
    // Before the initial update there is nothing to draw: the initial update invalidates the window.
    if (!m_bInitDone)
        return;
    ReservedFeatureB9(0, 0, 1, 0);
    m_pLastFocus = nullptr;
    if (!m_pParam || m_pParam->m_bLockUpdate)
        return;
    platform::Rect clipBox;
    dc.GetClipBox(clipBox);
    if (clipBox.IsEmpty())
        return;
    // A window paint that arrives during printing is noted in m_bPaintPending and dropped, so it
    // can't disturb the state the print run uses.
    if (m_bPrinting) {
        m_bPaintPending = true;
        return;
    }
    // A data source may fetch the rows and columns about to be painted in one go.
    {
        // Estimates how far to prepare beyond the edge of the clip. A clip 200 high with default
        // rows of 20 gives 10 more rows, so if row 50 lies at the bottom edge, rows up to 60 are
        // prepared. A default size of zero gives no extra rows or columns instead of a division by
        // zero.
        const int height = GetDefaultRowHeight(), width = GetDefaultColWidth();
        const ROWCOL moreRows = height > 0 ? static_cast<ROWCOL>(clipBox.Height() / height) : 0;
        const ROWCOL moreCols = width > 0 ? static_cast<ROWCOL>(clipBox.Width() / width) : 0;
        // The bottom and right edges are exclusive, hence the - 1. GX_INVALID means that the point
        // lies past the last row or column, and the full count is taken instead.
        const ROWCOL r = CalcClientRowFromPt(clipBox.bottom - 1), c = CalcClientColFromPt(clipBox.right - 1);
        const ROWCOL row = r == GX_INVALID ? GetRowCount() : GetRow(r);
        const ROWCOL col = c == GX_INVALID ? GetColCount() : GetCol(c);
        // The sum is formed in 64 bits so that it can't wrap round before it is capped at
        // GX_MAXROWCOL.
        PrepareRowCol(std::min<std::uint64_t>(GX_MAXROWCOL, std::uint64_t{row} + moreRows),
                      std::min<std::uint64_t>(GX_MAXROWCOL, std::uint64_t{col} + moreCols));
    }
    // The scroll bars follow the counts; a changed layout is drawn by the next paint.
    if (m_pGridWnd) {
        // Slots 0 and 1 hold the vertical range, 2 and 3 the horizontal one. The client rectangle
        // is compared as well, since a scroll bar that appears or goes away changes the room for
        // cells. On a difference the paint stops here, before anything has been drawn with the old
        // layout.
        int before[4], after[4];
        m_pGridWnd->GetScrollRange(GX_SB_VERT, before[0], before[1]);
        m_pGridWnd->GetScrollRange(GX_SB_HORZ, before[2], before[3]);
        const GXRect clientBefore = m_pGridWnd->GetClientRect();
        UpdateScrollbars(true, true);
        m_pGridWnd->GetScrollRange(GX_SB_VERT, after[0], after[1]);
        m_pGridWnd->GetScrollRange(GX_SB_HORZ, after[2], after[3]);
        if (!std::equal(before, before + 4, after) || !(m_pGridWnd->GetClientRect() == clientBefore)) {
            Invalidate(nullptr, false);
            return;
        }
    }
    GXRect clip = GXFromRect(clipBox);
    const GXRect grid = GetGridRect();
    // The result can be empty when the clip touches only the surroundings of the grid. Cells and
    // overlays are then skipped, but an off-screen image is still copied to the window.
    clip = {std::max(clip.left, grid.left), std::max(clip.top, grid.top), std::min(clip.right, grid.right),
            std::min(clip.bottom, grid.bottom)};

    FreeObjectCache();
    // These rectangles are kept out of the final copy from the off-screen context. The list is
    // emptied here, after an exception and at the end, so that rectangles of one paint don't block
    // parts of the next.
    m_excludeRects.clear();

    DrawingContext* target = &dc;
    std::unique_ptr<DrawingContext> memory;
    if (m_bBufferedDrawing) {
        // If no compatible context can be made, target stays the window's context and the same
        // code paints directly.
        memory = dc.CreateCompatible(clipBox.Width(), clipBox.Height());
        if (memory) {
            OnPrepareDC(*memory, false);
            // Shifts the origin so that the drawing code can go on using window coordinates: with
            // a clip starting at (40, 16), the point (40, 16) lands on pixel (0, 0) of the
            // off-screen bitmap, which is just as large as the clip box.
            memory->SetViewportOrg(-clipBox.left, -clipBox.top);
            memory->SetBrushOrg(clipBox.left % 8, clipBox.top % 8);
            // What lies outside the grid keeps the window's background.
            GXPatBlt(*memory, clipBox, 0xFFFFFF);
            target = memory.get();
        }
    }
    // Covers the font, the clip region and whatever else the drawing changes. Both the normal path
    // and the exception path restore to this level.
    const int saved = target->SaveDC();
    try {
        // The window's size units are measured from the standard font in the context painted on.
        int colUnit = 0, rowUnit = 0;
        if (LoadFont(*target, GetStandardStyle()))
            GetFontMetrics(*target, colUnit, rowUnit);
        // Mind the order: GetFontMetrics delivers the column unit first, while SetSizeUnits takes
        // the row unit first. The units start at 0, so a standard style without a font, or metrics
        // that give nothing, falls through to UpdateFontMetrics.
        if (colUnit > 0 && rowUnit > 0)
            SetSizeUnits(rowUnit, colUnit);
        else
            UpdateFontMetrics();
        if (!clip.IsEmpty()) {
            // These lines lie outside the grid rectangle and must be drawn before the clip is
            // narrowed to the grid below, or they would be cut away. The buffered case draws its
            // frame after RestoreDC instead.
            if (m_bGridRectSet && !memory) {
                // A one-pixel black frame just outside the grid rectangle.
                GXPatBltXY(*target, grid.left - 1, grid.top - 1, grid.Width() + 2, 1, 0);
                GXPatBltXY(*target, grid.left - 1, grid.bottom, grid.Width() + 2, 1, 0);
                GXPatBltXY(*target, grid.left - 1, grid.top, 1, grid.Height(), 0);
                GXPatBltXY(*target, grid.right, grid.top, 1, grid.Height(), 0);
            }
            target->IntersectClipRect(GXToRect(grid));
            ROWCOL r1 = CalcClientRowFromPt(clip.top), c1 = CalcClientColFromPt(clip.left);
            ROWCOL r2 = CalcClientRowFromPt(clip.bottom - 1), c2 = CalcClientColFromPt(clip.right - 1);
            // An invalid start row or column means that the clip begins past the last one, so
            // there are no cells to draw. An invalid end only means that the clip reaches past the
            // last one; it is replaced by the last visible line, and the max with the start keeps
            // the range from running backwards.
            if (r1 != GX_INVALID && c1 != GX_INVALID) {
                if (r2 == GX_INVALID)
                    r2 = std::max(r1, GetClientRow(std::min(GetRowCount(), GetLastVisibleRow())));
                if (c2 == GX_INVALID)
                    c2 = std::max(c1, GetClientCol(std::min(GetColCount(), GetLastVisibleCol())));
                // The selection frame inverts: in changed-cells mode it is taken away first.
                const CGXRange selection =
                    m_pParam->m_selRects.IsEmpty() ? CGXRange() : m_pParam->m_selRects.GetTail();
                // Unchanged cells keep their old pixels, frame included. Inverting the frame here
                // and again after the cells leaves it intact on those cells and puts it on freshly
                // drawn ones once. A full paint covers the old frame with new cells and needs just
                // the second call.
                if (m_bRefreshOnlyChangedCells)
                    DrawSelectionFrameRect(*target, clip, selection, 0);
                OnDrawTopLeftBottomRight(r1, c1, r2, c2, *target);
                DrawSelectionFrameRect(*target, clip, selection, 0);
            } else {
                // Nothing but the area past the last row or column.
                GXPatBlt(*target, GXToRect(clip), ColorOf(4, IsPrinter(*target)));
            }
            DrawOverlays(*target, clip);
        }
    } catch (...) {
        target->RestoreDC(saved);
        m_excludeRects.clear();
        ReleaseGridDC();
        throw;
    }
    // This also lifts the clip to the grid rectangle, which the frame below needs because its left
    // and top lines lie one pixel outside it.
    target->RestoreDC(saved);
    if (m_bGridRectSet && memory && !clip.IsEmpty()) {
        // Drawn after the cells: the left and top lines just outside the grid rectangle, the right
        // and bottom ones on its last pixel column and row.
        GXPatBltXY(*target, grid.left - 1, grid.top - 1, grid.Width() + 1, 1, 0);
        GXPatBltXY(*target, grid.left - 1, grid.top, 1, grid.Height(), 0);
        GXPatBltXY(*target, grid.left - 1, grid.bottom - 1, grid.Width() + 1, 1, 0);
        GXPatBltXY(*target, grid.right - 1, grid.top - 1, 1, grid.Height() + 1, 0);
    }
    if (memory) {
        // The excluded rectangles hold cells that weren't drawn in a changed-cells refresh, so the
        // off-screen image has no content for them; copying it there would wipe what the window
        // shows. The save and restore keep the caller's clip region unchanged.
        const int windowSaved = dc.SaveDC();
        for (const GXRect& r : m_excludeRects)
            dc.ExcludeClipRect(GXToRect(r));
        // The source position equals the target position because the off-screen origin was shifted
        // by the corner of the clip box.
        dc.BitBlt(clipBox.left, clipBox.top, clipBox.Width(), clipBox.Height(), *memory, clipBox.left,
                  clipBox.top, platform::SRCCOPY);
        dc.RestoreDC(windowSaved);
    }
    m_excludeRects.clear();
    ReleaseGridDC();
}

// Index 4 is the colour of the area past the last row and column. It is white on a printer
// whatever the properties say, and white when there are no properties; the other indexes fall back
// to black.
std::uint32_t CGXGridCore::ColorOf(int index, bool printing) const
{
    if (index == 4 && printing)
        return 0xFFFFFF;
    CGXProperties* properties = m_pParam ? m_pParam->GetProperties() : nullptr;
    return GXColorToRGB(properties ? properties->GetColor(index) : (index == 4 ? 0xFFFFFFu : 0u));
}

// Draws the cells between two client positions in stages: it collects the visible rows and
// columns, prepares a style and a set of flags for the cells, then draws row by row, fills the
// area past the end, adds the vertical lines and inverts the selection. The flags link the stages,
// so the preparation has to be finished before the first row is drawn.
void CGXGridCore::OnDrawTopLeftBottomRight(ROWCOL rowFrom, ROWCOL colFrom, ROWCOL rowTo, ROWCOL colTo,
                                           DrawingContext& dc)
{
    GXDrawingContext ctx;
    ctx.dc = &dc;
    platform::Rect clipBox;
    dc.GetClipBox(clipBox);
    ctx.clip = GXFromRect(clipBox);
    ctx.topRow = GetTopRow();
    ctx.leftCol = GetLeftCol();
    ctx.frozenRows = GetFrozenRows();
    ctx.frozenCols = GetFrozenCols();
    ctx.headerRows = GetHeaderRows();
    ctx.headerCols = GetHeaderCols();
    const bool printer = IsPrinter(dc);
    CGXProperties* properties = m_pParam->GetProperties();
    // Black and white applies only when the target is a printer and both printing and the
    // black-and-white property are on. Fills, borders and grid lines test this flag to choose
    // black and white instead of their own colours.
    ctx.color = !(printer && properties && properties->m_bPrinting && properties->m_bBlackWhite);
    ctx.drawSelection = !m_bPrinting && !m_pParam->m_selRects.IsEmpty();
    const CGXStyle& standard = GetStandardStyle();
    ctx.standardBackground = ctx.color ? standard.GetInterior().GetColor() : 0xFFFFFF;

    // Row and column arrays, cut where the counts end.
    const ROWCOL rowCount = GetRowCount(), colCount = GetColCount();
    const GXRect first = CalcRectFromClientRowCol(rowFrom, colFrom);
    const GXRect grid = GetGridRect();
    // A long run of hidden rows (columns) in the scrolled part takes no room and is passed whole:
    // the arrays hold the lines that follow it, not one entry a hidden line.
    constexpr ROWCOL kLongHiddenRun = 64;
    int y = first.top;
    ROWCOL nextRowIndex = rowFrom;
    for (ROWCOL i = rowFrom; i <= rowTo; ++i) {
        const ROWCOL row = GetRow(i);
        if (row > rowCount || y >= grid.bottom)
            break;
        const int h = GetRowHeight(row);
        // Runs are skipped only past the frozen rows. If client position 20 shows row 100 and rows
        // 100 to 199 have height 0, end - row is 99, i moves on to 119 and the loop continues at
        // position 120. nextRowIndex follows along, so the entry after the block is still right.
        // Columns below work the same way.
        if (h == 0 && i > ctx.frozenRows) {
            const ROWCOL end = LastOfZeroHeightRows(row, rowCount);
            if (end - row >= kLongHiddenRun) {
                i += end - row;
                nextRowIndex = i + 1;
                if (i >= rowTo)
                    break;
                continue;
            }
        }
        ctx.row.push_back(row);
        ctx.rowY.push_back(y);
        ctx.rowHeight.push_back(h);
        y += h;
        nextRowIndex = i + 1;
        // Leaving before the increment ends the loop also when rowTo is the largest ROWCOL, where
        // i <= rowTo would stay true after i wraps to 0.
        if (i == rowTo)
            break;
    }
    int x = first.left;
    ROWCOL nextColIndex = colFrom;
    for (ROWCOL i = colFrom; i <= colTo; ++i) {
        const ROWCOL col = GetCol(i);
        if (col > colCount || x >= grid.right)
            break;
        const int w = GetColWidth(col);
        if (w == 0 && i > ctx.frozenCols) {
            const ROWCOL end = LastOfZeroWidthCols(col, colCount);
            if (end - col >= kLongHiddenRun) {
                i += end - col;
                nextColIndex = i + 1;
                if (i >= colTo)
                    break;
                continue;
            }
        }
        ctx.col.push_back(col);
        ctx.colX.push_back(x);
        ctx.colWidth.push_back(w);
        x += w;
        nextColIndex = i + 1;
        if (i == colTo)
            break;
    }
    ctx.nRows = static_cast<ROWCOL>(ctx.row.size());
    ctx.nCols = static_cast<ROWCOL>(ctx.col.size());
    const bool lastRowInBlock = ctx.nRows > 0 && ctx.row.back() == rowCount;
    const bool lastColInBlock = ctx.nCols > 0 && ctx.col.back() == colCount;
    const ROWCOL nextRow = GetRow(nextRowIndex), nextCol = GetCol(nextColIndex);
    // One extra entry follows the nRows real ones: the next row after the block, or 0 when there
    // is none. Loops therefore have to run to nRows and not to row.size(). The column array is
    // closed in the same way.
    ctx.row.push_back(ctx.nRows > 0 && ctx.row.back() < rowCount && nextRow <= rowCount ? nextRow : 0);
    ctx.col.push_back(ctx.nCols > 0 && ctx.col.back() < colCount && nextCol <= colCount ? nextCol : 0);
    const int blockRight = x, blockBottom = y;

    // The slot holds the address of ctx, so scope is declared after it and destroyed before it.
    // From here until the return, helpers such as DrawBorder and DrawGridLine find the
    // black-and-white setting through m_pDrawCtx.
    DrawingScope scope(this, m_nDrawingNesting, m_pDrawCtx, &ctx);

    ROWCOL curRow = 0, curCol = 0;
    const bool hasCurrent = GetCurrentCell(curRow, curCol);
    const bool linesRightBottom = m_pParam->m_bLinesAtRightBottom;
    const bool horzLines =
        properties ? (m_bPrinting ? properties->m_bPrintHorzLines : properties->m_bDisplayHorzLines) : true;
    const bool vertLines =
        properties ? (m_bPrinting ? properties->m_bPrintVertLines : properties->m_bDisplayVertLines) : true;
    // The style kept for the current cell is dropped when its row is in the block, so that the
    // preparation looks it up afresh. The search ends one short to leave out the extra closing
    // entry, which may name a row outside the block.
    if (hasCurrent && !m_bKeepCurrentCellStyle &&
        std::find(ctx.row.begin(), ctx.row.end() - 1, curRow) != ctx.row.end() - 1)
        FreeCurrentCellStyle();

    // Floating text of the cells the data store changed is evaluated again with the block.
    if (GetFloatCellsMode() == 1)
        for (ROWCOL r = 0; r < ctx.nRows; ++r)
            for (ROWCOL c = 0; c < ctx.nCols; ++c)
                if (IsCellChangedByData(ctx.row[r], ctx.col[c]))
                    DelayFloatCells(CGXRange(ctx.row[r], ctx.col[c], ctx.row[r], ctx.col[c]));
    // The spans have to be known before the preparation, which asks the feature about the cells
    // one at a time.
    if (ctx.nRows > 0 && ctx.nCols > 0)
        EvalSpannedCells(
            CGXRange(ctx.row.front(), ctx.col.front(), ctx.row[ctx.nRows - 1], ctx.col[ctx.nCols - 1]),
            ctx.frozenRows, ctx.frozenCols, ctx.topRow, ctx.leftCol, rowCount, colCount, 0);

    // Cell preparation. In changed-cells mode a row is prepared from its first changed cell on;
    // the cells before it keep their pixels. firstDrawn[r] is the first prepared column of row r
    // (nCols when the row is not drawn at all).
    ctx.styles.assign(static_cast<std::size_t>(ctx.nRows) * ctx.nCols, nullptr);
    ctx.flags.assign(ctx.styles.size(), 0);
    std::vector<ROWCOL> firstDrawn(ctx.nRows, 0);
    // Frozen lines count only beyond the headers: with 3 frozen rows and 1 header row the value is
    // 3, with 1 and 1 it is 0 and no separate line marks the frozen edge.
    const ROWCOL lastFrozenRow = ctx.frozenRows > ctx.headerRows ? ctx.frozenRows : 0;
    const ROWCOL lastFrozenCol = ctx.frozenCols > ctx.headerCols ? ctx.frozenCols : 0;
    for (ROWCOL r = 0; r < ctx.nRows; ++r) {
        if (m_bRefreshOnlyChangedCells) {
            ROWCOL c = 0;
            // With six columns and the first change in the third, the first two cells are excluded
            // and the last four are drawn, changed or not. If nothing in the row has changed, c
            // ends at nCols, no cell is prepared and the row is passed over when drawing.
            while (c < ctx.nCols && !IsCellChangedByData(ctx.row[r], ctx.col[c])) {
                AddExcludeRect({ctx.colX[c], ctx.rowY[r], ctx.colX[c] + ctx.colWidth[c],
                                ctx.rowY[r] + ctx.rowHeight[r]});
                ++c;
            }
            firstDrawn[r] = c;
        }
        for (ROWCOL c = firstDrawn[r]; c < ctx.nCols; ++c) {
            const std::size_t k = ctx.Index(r, c);
            // A cell that already carries the flag isn't asked about again.
            if (!(ctx.flags[k] & GX_CF_SPANNED) && SpannedCellsClaimBeforePreparation(*this, ctx, r, c))
                ctx.flags[k] |= GX_CF_SPANNED;
            if (ctx.flags[k] & GX_CF_SPANNED)
                continue;
            const CGXStyle& style = LookupStyleRowCol(ctx.row[r], ctx.col[c]);
            // Only the address is kept, not a copy, so the looked-up style has to stay in place
            // until the block has been drawn.
            ctx.styles[k] = &style;
            // Hidden cells keep their style but have no flags, so they get no lines, no selection
            // and no background of their own from this step.
            if (ctx.rowHeight[r] > 0 && ctx.colWidth[c] > 0) {
                unsigned f = 0;
                if (!(style.GetInterior() == standard.GetInterior()))
                    f |= GX_CF_BACKGROUND;
                const bool bl = style.GetIncludeBorder(0), br = style.GetIncludeBorder(1),
                           bt = style.GetIncludeBorder(2), bb = style.GetIncludeBorder(3);
                f |= (bl ? GX_CF_BORDERLEFT : 0) | (br ? GX_CF_BORDERRIGHT : 0) | (bt ? GX_CF_BORDERTOP : 0) |
                     (bb ? GX_CF_BORDERBOTTOM : 0);
                // A border that the style sets on the grid-line side replaces the grid line there.
                // The frozen flags are set only together with a line flag, so such a border also
                // replaces the frozen edge's line for that cell.
                if (!(linesRightBottom ? br : bl)) {
                    f |= GX_CF_VERTLINE;
                    if (lastFrozenCol && ctx.col[c] == lastFrozenCol)
                        f |= GX_CF_FROZENCOL;
                }
                if (!(linesRightBottom ? bb : bt)) {
                    f |= GX_CF_HORZLINE;
                    if (lastFrozenRow && ctx.row[r] == lastFrozenRow)
                        f |= GX_CF_FROZENROW;
                }
                if (ctx.drawSelection && IsCellInRangeList(ctx.row[r], ctx.col[c], m_pParam->m_selRects))
                    f |= GX_CF_SELECTED;
                ctx.flags[k] = f;
            }
        }
    }
    if (OldDrawingDrewBlock(*this, ctx))
        return;
    // The old-drawing feature fills the backgrounds of the whole block at once, joined across
    // rows; a changed-cells refresh keeps the row-by-row runs, which spare the unchanged cells.
    const bool joinedBackgrounds = m_pOldDrawingImp && !m_bRefreshOnlyChangedCells;
    if (joinedBackgrounds)
        DrawOldBackground(ctx);

    // Row by row: background runs, cells, the current cell's frame, horizontal lines.
    for (ROWCOL r = 0; r < ctx.nRows; ++r) {
        if (ctx.rowHeight[r] <= 0 || firstDrawn[r] >= ctx.nCols)
            continue;
        int bandSaved = 0;
        if (m_bRefreshOnlyChangedCells) {
            // Only the changed part of the row is drawn; the row waits for re-evaluation.
            bandSaved = dc.SaveDC();
            dc.IntersectClipRect(
                {ctx.colX[firstDrawn[r]], ctx.rowY[r], blockRight, ctx.rowY[r] + ctx.rowHeight[r]});
            // Queues the cell next to the block on the right, in column 0 when the block ends at
            // the last column. RefreshChangedCells goes through this queue after painting and
            // empties it.
            m_pParam->m_reevaluate.AddTail(
                CGXRange(ctx.row[r], ctx.col[ctx.nCols], ctx.row[r], ctx.col[ctx.nCols]));
        }
        if (!joinedBackgrounds)
            DrawBackgroundRuns(ctx, r);
        ctx.currentControl = nullptr;
        for (ROWCOL c = firstDrawn[r]; c < ctx.nCols; ++c) {
            const std::size_t k = ctx.Index(r, c);
            if (SpannedCellsClaimBeforeDrawing(*this, ctx, r, c))
                continue;
            const GXRect rect{ctx.colX[c], ctx.rowY[r], ctx.colX[c] + ctx.colWidth[c],
                              ctx.rowY[r] + ctx.rowHeight[r]};
            if (!ctx.styles[k] || rect.IsEmpty())
                continue;
            // Set just for the time of DrawItem: it tells whether this cell's background is still
            // unfilled. DrawBackgroundRuns has cleared the flag for cells that it filled as part
            // of a run.
            m_bDrawBackground = (ctx.flags[k] & GX_CF_BACKGROUND) != 0;
            DrawItem(dc, ctx.row[r], ctx.col[c], rect, *ctx.styles[k]);
            m_bDrawBackground = false;
            OnComputedCellShown(ctx.row[r], ctx.col[c], false);
            // The frame is only noted here. An active control is left out, and the rectangle is
            // reduced by borders and grid lines so that the frame doesn't cover them.
            if (hasCurrent && ctx.row[r] == curRow && ctx.col[c] == curCol) {
                CGXControl* control = GetRegisteredControl(ctx.styles[k]->GetControl());
                if (control && !control->IsActive()) {
                    ctx.currentControl = control;
                    ctx.currentRect = SubtractBorders(rect, *ctx.styles[k], true);
                }
            }
        }
        // Drawn after the row's cells, so a neighbour to the right can't paint over the frame.
        if (ctx.currentControl && !ctx.currentRect.IsEmpty())
            ctx.currentControl->DrawCurrentCellFrame(dc, ctx.currentRect);
        DrawLinesOfRow(ctx, r, true);
        if (bandSaved)
            dc.RestoreDC(bandSaved);
    }

    // The area right of the last column and below the last row.
    if (!m_pParam->m_bOldDrawing) {
        const std::uint32_t past = ColorOf(4, printer);
        // The filling is done only when the block contains the last column; otherwise cells
        // outside this block lie to the right of it. With lines at the left and top edges no cell
        // carries a line after the last column, so it is drawn separately, at the position one
        // past that column. The bottom part follows the same rule.
        if (lastColInBlock && blockRight < grid.right) {
            GXPatBltXY(dc, blockRight, grid.top, grid.right - blockRight, grid.Height() + 5, past);
            if (vertLines && !linesRightBottom)
                DrawGridLineAt(dc, 1, GetClientCol(colCount) + 1, 0);
        }
        if (lastRowInBlock && blockBottom < grid.bottom) {
            GXPatBltXY(dc, grid.left, blockBottom, std::min(blockRight, grid.right) - grid.left + 1,
                       grid.bottom - blockBottom, past);
            if (horzLines && !linesRightBottom)
                DrawGridLineAt(dc, 2, GetClientRow(rowCount) + 1, 0);
        }
    }
    // The vertical lines wait until the rows are done because a joined run spans several rows; a
    // row drawn later would paint over it.
    for (ROWCOL c = 0; c < ctx.nCols; ++c)
        if (ctx.colWidth[c] > 0)
            DrawLinesOfRow(ctx, c, false);
    // Inversion comes last so that it covers cells and lines together. In a changed-cells refresh
    // the unprepared cells have no flags, so their pixels, inverted by an earlier paint, aren't
    // inverted back.
    if (ctx.drawSelection)
        for (ROWCOL r = 0; r < ctx.nRows; ++r)
            for (ROWCOL c = 0; c < ctx.nCols; ++c)
                if (ctx.flags[ctx.Index(r, c)] & GX_CF_SELECTED)
                    DrawInvertCell(dc, ctx.row[r], ctx.col[c],
                                   {ctx.colX[c], ctx.rowY[r], ctx.colX[c] + ctx.colWidth[c],
                                    ctx.rowY[r] + ctx.rowHeight[r]});
}

// Fills neighbouring cells that share the same interior with one rectangle. For interiors A, A, B
// the first two are filled together and lose GX_CF_BACKGROUND, while B stands alone, keeps the
// flag and has its background drawn with the cell itself. It has to run before the row's cells, as
// the fill would otherwise cover their contents.
void CGXGridCore::DrawBackgroundRuns(GXDrawingContext& ctx, ROWCOL r)
{
    if (m_pParam->m_bOldDrawing)
        return;
    for (ROWCOL c = 0; c < ctx.nCols; ++c)
        ctx.flags[ctx.Index(r, c)] |= GX_CF_BACKGROUND;
    ROWCOL c = 0;
    while (c < ctx.nCols) {
        const std::size_t k = ctx.Index(r, c);
        if (!ctx.styles[k] || (ctx.flags[k] & GX_CF_SPANNED)) {
            ++c;
            continue;
        }
        const CGXBrush& brush = ctx.styles[k]->GetInterior();
        ROWCOL end = c + 1;
        while (end < ctx.nCols) {
            const std::size_t j = ctx.Index(r, end);
            // A spanned cell ends the run, since its area belongs to the spanned-cells feature.
            if ((ctx.flags[j] & GX_CF_SPANNED) || (ctx.styles[j] && !(ctx.styles[j]->GetInterior() == brush)))
                break;
            ctx.flags[j] &= ~GX_CF_BACKGROUND;
            ++end;
        }
        // The flag of the first cell is cleared only when a run was really found; the flags of the
        // others were cleared while extending it.
        if (end - c >= 2) {
            ctx.flags[k] &= ~GX_CF_BACKGROUND;
            CGXBrush fill = brush;
            // In black and white a solid interior turns white so that text stays readable, while a
            // patterned one keeps its pattern in black on white.
            if (!ctx.color)
                fill =
                    fill.GetStyle() == 0 ? CGXBrush(0, 0xFFFFFF, 0) : fill.SetColor(0).SetBkColor(0xFFFFFF);
            FillBrushRect(*ctx.dc,
                          {ctx.colX[c], ctx.rowY[r], ctx.colX[end - 1] + ctx.colWidth[end - 1],
                           ctx.rowY[r] + ctx.rowHeight[r]},
                          fill);
        }
        c = end;
    }
}

// Lines of a displayed row (horizontal) or column (vertical): two passes, the near edges then the
// far ones; adjacent cells with the same pen are joined into one run. The cells' borders are drawn
// whether the grid lines of that direction are shown or not.
void CGXGridCore::DrawLinesOfRow(GXDrawingContext& ctx, ROWCOL index, bool horizontal)
{
    DrawingContext& dc = *ctx.dc;
    const bool printer = IsPrinter(dc);
    const bool linesRightBottom = m_pParam->m_bLinesAtRightBottom;
    const CGXProperties* properties = m_pParam->GetProperties();
    const bool linesShown =
        !properties ||
        (horizontal ? (m_bPrinting ? properties->m_bPrintHorzLines : properties->m_bDisplayHorzLines)
                    : (m_bPrinting ? properties->m_bPrintVertLines : properties->m_bDisplayVertLines));
    const unsigned lineStyle = m_pParam->m_wGridLineStyle & 7;
    const ROWCOL n = horizontal ? ctx.nCols : ctx.nRows;
    // These three helpers let one loop walk along a row or down a column. The flags come back as a
    // reference because the border flag of joined cells is cleared through it.
    auto flagsAt = [&](ROWCOL i) -> unsigned& {
        return horizontal ? ctx.flags[ctx.Index(index, i)] : ctx.flags[ctx.Index(i, index)];
    };
    auto styleAt = [&](ROWCOL i) {
        return horizontal ? ctx.styles[ctx.Index(index, i)] : ctx.styles[ctx.Index(i, index)];
    };
    auto cellRect = [&](ROWCOL i) -> GXRect {
        const ROWCOL r = horizontal ? index : i, c = horizontal ? i : index;
        return {ctx.colX[c], ctx.rowY[r], ctx.colX[c] + ctx.colWidth[c], ctx.rowY[r] + ctx.rowHeight[r]};
    };
    const unsigned lineFlag = horizontal ? GX_CF_HORZLINE : GX_CF_VERTLINE;
    const unsigned frozenFlag = horizontal ? GX_CF_FROZENROW : GX_CF_FROZENCOL;
    bool frozen = false;
    for (int pass = 0; pass < 2; ++pass) {
        const int side = horizontal ? (pass == 0 ? 2 : 3) : (pass == 0 ? 0 : 1);
        // This relies on the GX_CF_BORDER flags being bits 0 to 3 in the order left, right, top,
        // bottom, the same numbers the style uses for its sides. Changing the flag values would
        // break the match.
        const unsigned borderFlag = 1u << side;
        // Tells whether this pass handles the edge that carries grid lines: pass 1 with lines at
        // the right and bottom, pass 0 with lines at the left and top.
        const bool gridSide = (pass == 1) == linesRightBottom;
        ROWCOL i = 0;
        while (i < n) {
            const unsigned f = flagsAt(i);
            const CGXStyle* style = styleAt(i);
            const GXRect rect = cellRect(i);
            if (!style || rect.IsEmpty()) {
                ++i;
                continue;
            }
            // A cell's own border is tested before the grid line and takes its place on that edge.
            // The run grows as long as the next cell has a border with an equal pen, and the first
            // cell's interior serves for the whole run.
            if (f & borderFlag) {
                const CGXPen pen = style->GetBorders(side);
                GXRect run = rect;
                ROWCOL j = i + 1;
                while (j < n && (flagsAt(j) & borderFlag) && styleAt(j) &&
                       styleAt(j)->GetBorders(side) == pen) {
                    const GXRect next = cellRect(j);
                    (horizontal ? run.right : run.bottom) = horizontal ? next.right : next.bottom;
                    flagsAt(j) &= ~borderFlag;
                    ++j;
                }
                CGXBrush interior = style->GetInterior();
                DrawBorder(pen, run, side, dc, &interior);
                i = j;
                continue;
            }
            // The last frozen row or column gets a line on its far edge even when grid lines sit
            // on the near edges. With three frozen rows and lines at the top, the third row gets
            // an ordinary line above in pass 0 and the frozen line, in colour 1, below in pass 1.
            const bool frozenEdge = linesShown && pass == 1 && (f & frozenFlag);
            if (linesShown && (((f & lineFlag) && gridSide) || frozenEdge)) {
                if (f & frozenFlag)
                    frozen = true;
                GXRect run = rect;
                ROWCOL j = i + 1;
                while (j < n && !(flagsAt(j) & borderFlag) && styleAt(j) &&
                       (((flagsAt(j) & lineFlag) && gridSide) || (pass == 1 && (flagsAt(j) & frozenFlag)))) {
                    const GXRect next = cellRect(j);
                    (horizontal ? run.right : run.bottom) = horizontal ? next.right : next.bottom;
                    ++j;
                }
                const int colorIndex = frozenEdge ? 1 : 0;
                // Plain grid lines go to DrawGridLine; styled ones and the frozen edge are drawn
                // as borders one pixel wide. A far edge lies at the exclusive limit minus one: a
                // run with bottom 40 gets its line at y 39.
                if (lineStyle != 0 || frozenEdge) {
                    const std::uint32_t color =
                        ctx.color ? m_pParam->GetProperties()->GetColor(colorIndex) : 0;
                    CGXPen pen(lineStyle, 1, color);
                    CGXBrush interior = style->GetInterior();
                    DrawBorder(pen, run, side, dc, &interior);
                } else {
                    if (horizontal)
                        DrawGridLine(dc, run.left, gridSide && linesRightBottom ? run.bottom - 1 : run.top,
                                     run.Width(), 1, 2, index, 0);
                    else
                        DrawGridLine(dc, gridSide && linesRightBottom ? run.right - 1 : run.left, run.top, 1,
                                     run.Height(), 1, index, 0);
                }
                i = j;
                continue;
            }
            ++i;
        }
    }
    (void)frozen;
    (void)printer;
}

// Leaves the cell to the control named in its style. Without a registered control nothing is
// drawn, not even a background that was left to the cell.
void CGXGridCore::DrawItem(DrawingContext& dc, ROWCOL row, ROWCOL col, const GXRect& rect,
                           const CGXStyle& style)
{
    CGXControl* control = GetRegisteredControl(style.GetControl());
    if (!control)
        return;
    // The control of the current cell is set up for that cell before it draws, unless it already
    // is; a repeated Init is avoided on each repaint.
    if (IsCurrentCell(row, col) && !control->IsInitCell(row, col))
        control->Init(row, col);
    control->Draw(dc, rect, row, col, style, &GetStandardStyle());
}

// Normally the current cell is left uninverted inside the selection. It is inverted when frame
// mode 1 is set or when m_bInvertCurrentCell asks for it.
void CGXGridCore::DrawInvertCell(DrawingContext& dc, ROWCOL row, ROWCOL col, const GXRect& rect)
{
    const bool current = IsCurrentCell(row, col);
    const bool invertCurrent = m_pParam && m_pParam->m_wCurrentCellFrameMode == 1;
    if (!current || m_bInvertCurrentCell || invertCurrent)
        dc.InvertRect(GXToRect(rect));
    // In the mode that inverts the current cell with the selection, four inverted bands give it back
    // a frame of its own colour (the control draws no frame in that mode).
    if (current && invertCurrent && !m_pParam->m_bHideCurrentCellFrame) {
        const int l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
        const bool rb = m_pParam->m_bLinesAtRightBottom;
        // Inverting a second time brings back the original pixels, so the bands must not overlap,
        // or a corner would flip once more. For a 60 by 20 cell with lines at the left and top
        // they cover (0,0)-(58,3), (0,3)-(3,18), (0,18)-(58,20) and (58,0)-(60,20), which meet
        // without sharing a pixel.
        const platform::Rect bands[4] = {
            rb ? platform::Rect{l, t, r, t + 2} : platform::Rect{l, t, r - 2, t + 3},
            rb ? platform::Rect{l, t + 2, l + 2, b} : platform::Rect{l, t + 3, l + 3, b - 2},
            rb ? platform::Rect{r - 3, t + 2, r, b - 3} : platform::Rect{l, b - 2, r - 2, b},
            rb ? platform::Rect{l + 2, b - 3, r, b} : platform::Rect{r - 2, t, r, b},
        };
        for (const platform::Rect& band : bands)
            if (!band.IsEmpty())
                dc.InvertRect(band);
    }
    // The request holds for one call and is used up even if that call was for another cell.
    m_bInvertCurrentCell = false;
}

// The flags are tested in a fixed order: 8 inverts whatever else is set, 4 inverts only without 1
// and 2, then 2 draws with the tracking pen over a plain line, and 1 uses colour 2. So 4 inverts,
// 6 takes the tracking branch and 5 the one for 1. Direction 1 is vertical, other values are
// horizontal.
void CGXGridCore::DrawGridLine(DrawingContext& dc, int x, int y, int width, int height, int direction, ROWCOL,
                               unsigned flags)
{
    const bool printer = IsPrinter(dc);
    const bool color = !(m_pDrawCtx && !m_pDrawCtx->color);
    const platform::Rect r{x, y, x + width, y + height};
    if (flags & 8 || (!(flags & 2) && !(flags & 1) && (flags & 4))) {
        dc.InvertRect(r);
    } else if (flags & 2) {
        GXPatBlt(dc, r, color ? ColorOf(0, printer) : 0);
        const platform::Pen old = dc.SelectPen(platform::Pen(static_cast<std::uint32_t>(m_nTrackingPenStyle),
                                                             1, color ? ColorOf(3, printer) : 0));
        // The background mode and the pen are put back afterwards, since the context is shared
        // with the rest of the paint.
        const int oldMode = dc.SetBkMode(platform::OPAQUE);
        dc.MoveTo(x, y);
        if (direction == 1)
            dc.LineTo(x, y + height);
        else
            dc.LineTo(x + width, y);
        dc.SetBkMode(oldMode);
        dc.SelectPen(old);
    } else if (flags & 1) {
        GXPatBlt(dc, r, color ? ColorOf(2, printer) : 0);
    } else if (printer) {
        dc.FillRect(r, LookupOrCreateBrush(CGXBrush(0, color ? ColorOf(0, printer) : 0, 0)));
    } else {
        GXPatBlt(dc, r, color ? ColorOf(0, printer) : 0);
    }
}

GXRect CGXGridCore::CalcGridLineRect(int direction, ROWCOL index)
{
    const GXRect grid = GetGridRect();
    const bool rb = m_pParam && m_pParam->m_bLinesAtRightBottom;
    if (direction == 1) {
        const int x =
            grid.left + GetClientColsWidth(0, index > 0 ? index - 1 : 0, 0) * (index > 0) - (rb ? 1 : 0);
        const ROWCOL lastRow = GetClientRow(std::min(GetRowCount(), GetLastVisibleRow()));
        // The line goes slightly beyond the last row but not beyond the grid: rows 300 high in
        // total give a length of 301, or 302 with lines at the left and top, cut to the grid's
        // height.
        int length = std::min(GetClientRowsHeight(0, lastRow) + 1, grid.Height());
        if (!rb)
            length = std::min(length + 1, grid.Height());
        return {x, grid.top, x + 1, grid.top + length};
    }
    const int y =
        grid.top + GetClientRowsHeight(0, index > 0 ? index - 1 : 0, 0) * (index > 0) - (rb ? 1 : 0);
    const ROWCOL lastCol = GetClientCol(std::min(GetColCount(), GetLastVisibleCol()));
    int length = std::min(GetClientColsWidth(0, lastCol) + 1, grid.Width());
    if (!rb)
        length = std::min(length + 1, grid.Width());
    return {grid.left, y, grid.left + length, y + 1};
}

void CGXGridCore::DrawGridLineAt(DrawingContext& dc, int direction, ROWCOL index, unsigned flags)
{
    const GXRect r = CalcGridLineRect(direction, index);
    if (!r.IsEmpty())
        DrawGridLine(dc, r.left, r.top, r.Width(), r.Height(), direction, index, flags);
}

// Tests the properties directly instead of ctx.color, so it gives the right colours outside a
// block drawing too. The black-and-white rule is the one DrawBackgroundRuns applies to its runs,
// and the two must agree or single cells would differ from joined ones.
void CGXGridCore::DrawCellBackground(DrawingContext& dc, const GXRect& rect, const CGXStyle& style)
{
    const CGXProperties* properties = m_pParam ? m_pParam->GetProperties() : nullptr;
    CGXBrush fill = style.GetInterior();
    if (IsPrinter(dc) && properties && properties->m_bPrinting && properties->m_bBlackWhite)
        fill = fill.GetStyle() == 0 ? CGXBrush(0, 0xFFFFFF, 0) : fill.SetColor(0).SetBkColor(0xFFFFFF);
    FillBrushRect(dc, rect, fill);
}

// Styles 0 and 1 need just one colour and bypass the brush cache. Other styles use a cached brush
// together with the text and background colours of the context.
void CGXGridCore::FillBrushRect(DrawingContext& dc, const GXRect& rect, const CGXBrush& brush)
{
    const std::uint32_t style = brush.GetLogBrush().lbStyle;
    if (style == 1) {
        GXPatBlt(dc, GXToRect(rect), brush.GetBkColor());
        return;
    }
    if (style == 0) {
        // A solid brush: the drawing helpers' fill gives the same pixels in one call.
        GXPatBlt(dc, GXToRect(rect), GXColorToRGB(brush.GetLogBrush().lbColor));
        return;
    }
    const platform::Brush& b = LookupOrCreateBrush(brush);
    // The empty test avoids asking for a bitmap without pixels. If no memory context can be made,
    // the code falls through to the direct fill below.
    if (style == 3 && IsPrinter(dc) && !rect.IsEmpty()) {
        // Patterns go to a printer as a bitmap of the rectangle, stretched to the device.
        if (std::unique_ptr<DrawingContext> memory = dc.CreateCompatible(rect.Width(), rect.Height())) {
            memory->SetTextColor(brush.GetColor());
            memory->SetBkColor(brush.GetBkColor());
            memory->SetBkMode(platform::OPAQUE);
            memory->FillRect({0, 0, rect.Width(), rect.Height()}, b);
            dc.StretchBlt(rect.left, rect.top, rect.Width(), rect.Height(), *memory, 0, 0, rect.Width(),
                          rect.Height(), platform::SRCCOPY);
            return;
        }
    }
    // The pattern takes its two colours from the context, so they are set for this fill and
    // restored in reverse order; text drawn later would otherwise appear in the brush's colours.
    const auto oldBk = dc.SetBkColor(brush.GetBkColor());
    const auto oldText = dc.SetTextColor(brush.GetColor());
    const int oldMode = dc.SetBkMode(platform::OPAQUE);
    dc.FillRect(GXToRect(rect), b);
    dc.SetBkMode(oldMode);
    dc.SetTextColor(oldText);
    dc.SetBkColor(oldBk);
}

// Draws one side of a cell, or of a run of joined cells, inside rect. Sides are 0 left, 1 right, 2
// top and 3 bottom, and pen style 5 draws nothing. There are three ways: a brush supplied by the
// pen, a real pen for styled lines one pixel wide, and a filled strip for the rest.
void CGXGridCore::DrawBorder(const CGXPen& pen, const GXRect& rect, int side, DrawingContext& dc,
                             const CGXBrush* interior)
{
    if (pen.GetStyle() == 5)
        return;
    const int width = std::max<int>(1, static_cast<int>(pen.GetWidth()));
    // The strip is kept within the cell: on the right side of 10 to 30 a width of 3 gives 27 to
    // 30, while a width of 50 gives the whole cell and doesn't reach into the neighbour.
    GXRect strip = rect;
    switch (side) {
    case 0:
        strip.right = std::min(rect.right, rect.left + width);
        break;
    case 1:
        strip.left = std::max(rect.left, rect.right - width);
        break;
    case 2:
        strip.bottom = std::min(rect.bottom, rect.top + width);
        break;
    default:
        strip.top = std::max(rect.top, rect.bottom - width);
        break;
    }
    const bool blackWhite = m_pDrawCtx && !m_pDrawCtx->color;
    const std::uint32_t color = blackWhite ? 0 : GXColorToRGB(pen.GetColor());
    CGXBrush lineBrush;
    if (interior && pen.GetLineBrush(lineBrush, *interior, side >= 2, blackWhite)) {
        FillBrushRect(dc, strip, lineBrush);
        return;
    }
    if (width == 1 && pen.GetStyle() != 0) {
        // A copy is recoloured, so the caller's pen stays as it is, and the black version gets its
        // own cache entry.
        CGXPen linePen = pen;
        if (blackWhite)
            linePen.SetColor(0);
        const platform::Pen old = dc.SelectPen(LookupOrCreatePen(linePen));
        switch (side) {
        case 0:
            dc.MoveTo(rect.left, rect.top);
            dc.LineTo(rect.left, rect.bottom - 1);
            break;
        case 1:
            dc.MoveTo(rect.right - 1, rect.top);
            dc.LineTo(rect.right - 1, rect.bottom - 1);
            break;
        case 2:
            dc.MoveTo(rect.left, rect.top);
            dc.LineTo(rect.right - 1, rect.top);
            break;
        default:
            dc.MoveTo(rect.left, rect.bottom - 1);
            dc.LineTo(rect.right - 1, rect.bottom - 1);
            break;
        }
        dc.SelectPen(old);
        return;
    }
    if (IsPrinter(dc))
        dc.FillRect(GXToRect(strip), LookupOrCreateBrush(CGXBrush(0, color, 0)));
    else
        GXPatBlt(dc, GXToRect(strip), color);
}

// Sides are drawn left, right, top, bottom, so at the corners the horizontal borders cover the
// vertical ones.
void CGXGridCore::DrawBorders(DrawingContext& dc, const GXRect& rect, const CGXStyle& style)
{
    CGXBrush interior = style.GetInterior();
    for (int side = 0; side < 4; ++side)
        if (style.GetIncludeBorder(side))
            DrawBorder(style.GetBorders(side), rect, side, dc, &interior);
}

// Gives the room left for the cell's contents. A cell of 100 by 20 with a left border of width 2,
// and grid lines shown at the right and bottom, shrinks to left 2, right 99, bottom 19. A border
// side with pen style 5 takes no room, and no grid line is counted there either. Tiny cells can
// end up empty, so callers have to check.
GXRect CGXGridCore::SubtractBorders(const GXRect& rect, const CGXStyle& style, bool gridLines)
{
    GXRect r = rect;
    if (style.GetDraw3dFrame() == 1 || style.GetDraw3dFrame() == 2) {
        r.left += 1;
        r.top += 1;
        r.right -= 1;
        r.bottom -= 1;
    }
    CGXProperties* properties = m_pParam ? m_pParam->GetProperties() : nullptr;
    const bool rb = m_pParam && m_pParam->m_bLinesAtRightBottom;
    const bool vert =
        properties ? (m_bPrinting ? properties->m_bPrintVertLines : properties->m_bDisplayVertLines) : true;
    const bool horz =
        properties ? (m_bPrinting ? properties->m_bPrintHorzLines : properties->m_bDisplayHorzLines) : true;
    int* edges[4] = {&r.left, &r.right, &r.top, &r.bottom};
    const int dir[4] = {1, -1, 1, -1};
    for (int side = 0; side < 4; ++side) {
        if (style.GetIncludeBorder(side)) {
            const CGXPen pen = style.GetBorders(side);
            if (pen.GetStyle() != 5)
                *edges[side] += dir[side] * std::max<int>(1, static_cast<int>(pen.GetWidth()));
        } else if (gridLines) {
            const bool shown = side < 2 ? vert : horz;
            const bool lineSide = rb ? (side == 1 || side == 3) : (side == 0 || side == 2);
            if (shown && lineSide)
                *edges[side] += dir[side];
        }
    }
    return r;
}

// The reverse of SubtractBorders with grid lines counted: it turns the size of the contents into
// the size of the cell. Contents of 40 by 15 with a 3D frame and lines at the right and bottom
// give 43 by 18. Both methods must follow the same rules, or a cell sized here would cut off its
// contents when drawn.
void CGXGridCore::AddBorders(int& width, int& height, const CGXStyle& style)
{
    if (style.GetDraw3dFrame() == 1 || style.GetDraw3dFrame() == 2) {
        width += 2;
        height += 2;
    }
    CGXProperties* properties = m_pParam ? m_pParam->GetProperties() : nullptr;
    const bool vert =
        properties ? (m_bPrinting ? properties->m_bPrintVertLines : properties->m_bDisplayVertLines) : true;
    const bool horz =
        properties ? (m_bPrinting ? properties->m_bPrintHorzLines : properties->m_bDisplayHorzLines) : true;
    const bool rb = m_pParam && m_pParam->m_bLinesAtRightBottom;
    for (int side = 0; side < 4; ++side) {
        int& size = side < 2 ? width : height;
        if (style.GetIncludeBorder(side)) {
            const CGXPen pen = style.GetBorders(side);
            if (pen.GetStyle() != 5)
                size += std::max<int>(1, static_cast<int>(pen.GetWidth()));
        } else {
            const bool lineSide = rb ? (side == 1 || side == 3) : (side == 0 || side == 2);
            if (lineSide && (side < 2 ? vert : horz))
                size += 1;
        }
    }
}

// Ranges of whole rows, whole columns or the whole table don't carry usable limits in the open
// direction, so these are filled in from 0 up to the current count. Rows 3 to 5 in a grid of 10
// columns become cells (3, 0) to (5, 10).
void CGXGridCore::RedrawRange(const CGXRange& range, int flags, bool createHint)
{
    CGXRange r = range;
    if (r.IsRows() || r.IsTable()) {
        r.left = 0;
        r.right = GetColCount();
    }
    if (r.IsCols() || r.IsTable()) {
        r.top = 0;
        r.bottom = GetRowCount();
    }
    RedrawRowCol(r.top, r.left, r.bottom, r.right, flags, createHint);
}

bool CGXGridCore::IsCellInRangeList(ROWCOL row, ROWCOL col, const CGXRangeList& list)
{
    return list.IsCellInList(row, col);
}

void CGXGridCore::DrawHeaderMark(ROWCOL row, ROWCOL col, int kind, int flags)
{
    if (m_pMarkEditHeaderImp)
        m_pMarkEditHeaderImp->DrawHeaderMark(this, row, col, kind, flags);
}

// Passes the hint to the document only while m_bHintSwitch is on and a document is set; otherwise
// the call has no effect.
void CGXGridCore::UpdateAllViews(platform::DocumentView* sender, std::intptr_t hint,
                                 platform::ArchiveObject* hintObject)
{
    if (m_bHintSwitch && m_pDocument)
        static_cast<platform::Document*>(m_pDocument)->UpdateAllViews(sender, hint, hintObject);
}

void CGXGridCore::OnHintUpdate(platform::DocumentView* sender, std::intptr_t hint,
                               platform::ArchiveObject* hintObject)
{
    if (m_pUpdateHintImp)
        m_pUpdateHintImp->OnHint(this, sender, hint, hintObject);
}

// Repaints just the cells whose data changed. False has two meanings: either this way of
// refreshing can't be used and nothing was painted here, or the cells were painted but a
// recomputation reported an error.
bool CGXGridCore::RefreshChangedCells(bool recompute, std::string* target, bool createHint)
{
    CGXData* data = GetData();
    if (!data || GetRowCount() == 0 || GetColCount() == 0)
        return false;
    // A probe: the bit is cleared, one cell is asked about, and if the bit is set afterwards the
    // method gives up before painting. The probe uses cell (1, 1), so grids without rows or
    // columns have been turned away above.
    data->m_styleStatus.SetIncludeBit(GX_VALUE, false);
    IsCellChangedByData(1, 1);
    if (data->m_styleStatus.Includes(GX_VALUE))
        return false;
    if (recompute) {
        ResetComputedCells();
        UpdateComputedCells(false);
    }
    {
        // What was invalid before is painted in full first; then only the changed cells.
        const bool keep = m_bKeepGDIObjects, only = m_bRefreshOnlyChangedCells;
        // The flags are saved and put back on both ways out. If m_bRefreshOnlyChangedCells stayed
        // on after an exception, later ordinary paints would leave out cells they ought to draw.
        m_bKeepGDIObjects = true;
        try {
            UpdateNow();
            m_bRefreshOnlyChangedCells = true;
            Redraw(GX_UPDATENOW, false);
        } catch (...) {
            m_bKeepGDIObjects = keep;
            m_bRefreshOnlyChangedCells = only;
            throw;
        }
        m_bKeepGDIObjects = keep;
        m_bRefreshOnlyChangedCells = only;
    }
    if (SendsHint(createHint))
        m_pUpdateHintImp->HintRecalc(this, recompute);
    bool result = true;
    std::string error;
    // The error goes into target when the caller supplied one and is otherwise shown by the grid
    // window. The painting has already taken place at this point.
    if (recompute && GetComputedCellsError(error)) {
        if (target)
            *target = error;
        else if (m_pGridWnd)
            m_pGridWnd->ShowMessage(error);
        ResetComputedCells();
        result = false;
    }
    // The paint above filled this queue, one entry for each row it drew. It is worked through
    // after painting and then emptied, so that entries aren't handled twice by the next refresh.
    CGXRangeList& queued = m_pParam->m_reevaluate;
    for (auto it = queued.begin(); it != queued.end(); ++it)
        OnComputedCellShown(it->top, it->left, false);
    queued.DeleteAll();
    return result;
}

void CGXGridCore::AddPrintMargins(DrawingContext& dc, platform::PrintInfo& info)
{
    CGXProperties* properties = m_pParam ? m_pParam->GetProperties() : nullptr;
    if (!properties)
        return;
    // The margins count in the logical units of the prepared context; the rectangle in pixels.
    platform::Point corners[2] = {{0, 0}, {properties->m_nLeftMargin, properties->m_nTopMargin}};
    platform::Point far[2] = {{0, 0}, {properties->m_nRightMargin, properties->m_nBottomMargin}};
    // Two points are converted and subtracted because a single converted point would contain the
    // origin's offset. If the origin falls on pixel 30 and the margin point on 130, the rectangle
    // moves in by 100, not by 130.
    dc.LPtoDP(corners, 2);
    dc.LPtoDP(far, 2);
    info.drawRect.left += corners[1].x - corners[0].x;
    info.drawRect.top += corners[1].y - corners[0].y;
    info.drawRect.right -= far[1].x - far[0].x;
    info.drawRect.bottom -= far[1].y - far[0].y;
}

// Without a document the header and footer are printed with an empty title; without properties
// nothing is printed.
void CGXGridCore::PrintHeaderFooter(DrawingContext& dc, platform::PrintInfo& info)
{
    CGXProperties* properties = m_pParam ? m_pParam->GetProperties() : nullptr;
    if (!properties)
        return;
    const std::string title = m_pDocument ? m_pDocument->GetTitle() : std::string();
    properties->PrintHeaderFooter(dc, info, title, m_pParam);
}

std::string CGXGridCore::GetPrintHeaderFooterText(int token, unsigned)
{
    CGXProperties* properties = m_pParam ? m_pParam->GetProperties() : nullptr;
    if (!properties)
        return {};
    // GetTokenText needs a second string for its output; its content isn't used here.
    std::string rest;
    return properties->GetTokenText(token, rest);
}
